#!/usr/bin/env bash
# Installs the Debian packages the whole stack needs, and those named as
# arguments (scripts/fuzz.sh adds its compiler), only those missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  libimgui-dev libglfw3-dev python3-glad libglm-dev nlohmann-json3-dev
  libpugixml-dev libstb-dev libassimp-dev assimp-utils zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev nettle-dev clang-format
  # The sanitizer build's compiler and its sanitizer runtimes.
  clang-14 libclang-rt-14-dev
  xvfb xauth libgl1-mesa-dri libgl-dev fonts-open-sans fonts-dejavu-core imagemagick
  # Outside readers the OpenDRIVE tests check the writer's files with.
  libxml2-utils xmlstarlet proj-bin sumo sumo-tools
  # icotool lists the images of the application's icon file.
  icoutils
  # Outside readers of the heightmap and semantics files.
  pngcheck jq python3-pil file
  # Outside checker of the Lanelet2 map's OSM structure and of the OpenStreetMap
  # import's fixtures (check-refs, tags-filter, fileinfo).
  osmium-tool
  # Outside readers of underlay rasters: GDAL writes the TIFF layouts the
  # reader is checked on and reads them back; listgeo and tiffinfo list their tags.
  gdal-bin python3-gdal libtiff-tools geotiff-bin
  # Real OpenStreetMap extracts (West Oakland, bzip2-packed, and a second one)
  # the OpenStreetMap import and the OpenDRIVE reader are checked on.
  python-osmnx-doc bzip2
  # Outside reader of the self-test's report archive.
  unzip
  # The file dialogs of the editor and the start screen on Linux.
  zenity
)

PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node and npm run the npm readers of the tests (glTF validator, USDA
# parser, LAS loader; scripts/install-test-tools.sh installs them). A Node from
# another source that brings its own npm serves as well.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
