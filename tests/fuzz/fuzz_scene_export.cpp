// The 3D scene export of a map read from the fuzz input, in one of the four
// formats (by the input's size), with a small asset folder of its own: one
// ground texture and, where the system has it, the sign font.
#include <filesystem>

#include "export/export_scene.h"
#include "fuzz/fuzz_map.h"
#include "render/asset_catalog.h"
#include "render/rgba_image.h"
#include "render/test_fonts.h"

using namespace tarvane;

namespace {

std::string assetFolder() {
  static const FuzzFolder root("assets");
  static const std::string assets = [] {
    namespace fs = std::filesystem;
    const std::string folder = root.path + "/assets";
    fs::create_directories(folder + "/" + streetKitTexturesFolder());
    RgbaImage::filled(4, 4, 90, 90, 95, 255)
        .savePng(folder + "/" + streetKitTexturesFolder() + "T_Concrete_Asphalt_BaseColor.png");
    std::error_code ec;
    fs::create_directories(root.path + "/resources/fonts", ec);
    fs::copy_file(kFont, root.path + "/resources/fonts/OpenSans-Bold.ttf", ec);
    return folder;
  }();
  return assets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMap map;
  if (!readFuzzMap(data, size, map) || !buildFuzzGeometry(map)) return 0;
  const std::string assets = assetFolder();
  const std::string folder = fuzzScratch();
  static const char* const kFormats[] = {".gltf", ".glb", ".obj", ".usda"};
  SceneOptions options;
  options.mapFile = folder + "/map.json";
  std::string error;
  SceneStats stats;
  exportScene(map.net, map.cache, assets, folder + "/scene" + kFormats[size % 4], options, &error,
              &stats);
  return 0;
}
