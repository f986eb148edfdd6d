#!/usr/bin/env bash
# Installs the npm readers the tests check files with (the Khronos glTF
# validator and a USDA parser for the scene export, loaders.gl's LAS loader
# for the point-cloud reader), at the versions locked in tests/export/tools, into the given folder (by default build/tools). Does
# nothing when they are there already. Needs node and npm (install-deps.sh).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-$here/build/tools}"
mkdir -p "$target"
exec 9>"$target/.install.lock"
flock 9  # tests running in parallel install once

if cmp -s "$here/tests/export/tools/package-lock.json" "$target/package-lock.json" &&
   [ -f "$target/node_modules/gltf-validator/package.json" ] &&
   [ -f "$target/node_modules/@kroxilon/usda-parser/lib/usda-parser.peggy.js" ] &&
   [ -f "$target/node_modules/@loaders.gl/las/dist/index.js" ]; then
  exit 0
fi
cp "$here/tests/export/tools/package.json" "$here/tests/export/tools/package-lock.json" "$target/"
cd "$target"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
