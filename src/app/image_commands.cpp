/*
 * Draws pictures for the command line and lists the asset models by loading them. imageCommand
 * checks the argument count before it picks a handler, so the handlers read their required
 * arguments unchecked. Pictures are saved through savePicture and the icon file through
 * replaceFile, both replacing the target whole. The exit code is 2 for a usage error, 1 for a
 * failure and 0 otherwise.
 */
#include "app/image_commands.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/icon_file.h"
#include "export/output_guard.h"
#include "files/map_file.h"
#include "files/project.h"
#include "files/replace_file.h"
#include "model/network.h"
#include "render/app_logo.h"
#include "render/asset_catalog.h"
#include "render/illustrations.h"
#include "render/map_raster.h"
#include "render/model_loader.h"
#include "render/rgba_image.h"
#include "render/sign_atlas.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

// Larger pictures would take gigabytes; smaller ones are no pictures.
constexpr long long kMaxPictureSize = 16384;
constexpr int32_t kPreviewSize = 512;
constexpr int32_t kIconSize = 1024;
constexpr int32_t kIllustrationWidth = 420;
constexpr int32_t kIllustrationHeight = 260;
constexpr int32_t kSignAtlasCell = 128;

int imageUsage() {
  std::fputs("usage: tarvane --preview <scene.json|project dir> <out.png> [pixels] [--dark]\n",
             stderr);
  return 2;
}

// A whole decimal number of 1 to 16384, nothing else in the text.
bool parsePictureSize(const char* text, int32_t& size) {
  // from_chars takes no leading space or plus sign, and a stop before the end refuses "512px". A
  // number too large for the type comes back as an error, so it cannot wrap into the valid range.
  long long value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || stop != end || value < 1 || value > kMaxPictureSize) return false;
  size = int32_t(value);
  return true;
}

// Encodes in memory and replaces the file whole, so a failed write leaves
// any old file as it was and no partial one.
bool savePicture(const RgbaImage& image, const std::string& path) {
  std::vector<uint8_t> png;
  if (!encodePng(image, png)) {
    std::fprintf(stderr, "cannot encode the picture for %s\n", path.c_str());
    return false;
  }
  std::string error;
  if (!replaceFile(path, std::string(png.begin(), png.end()), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

// Joined without a separator, so the relative path must start with "/".
std::string resourceFolder(const char* relative) { return resourceRoot() + relative; }

int previewCommand(int argc, char** argv) {
  int32_t size = kPreviewSize;
  // A fourth argument that starts with "-" is an option, unless it is a
  // (negative) number.
  if (argc >= 5) {
    // "--dark" counts as an option and leaves the size at 512, while "-5" goes on to
    // parsePictureSize and ends in the usage text. An empty argument is no option either and is
    // refused the same way.
    const bool option = argv[4][0] == '-' && !(argv[4][1] >= '0' && argv[4][1] <= '9');
    if (!option && !parsePictureSize(argv[4], size)) return imageUsage();
  }
  const std::string input = argv[2];
  std::error_code ec;
  const fs::file_status status = fs::status(input, ec);
  // A missing path passes this test: it is no directory, so loadMapFile gets it and reports the
  // failure.
  if (ec && status.type() != fs::file_type::not_found) {
    std::fprintf(stderr, "load failed: cannot read %s: %s\n", input.c_str(), ec.message().c_str());
    return 1;
  }
  RgbaImage picture;
  std::string error;
  // Done before loading, so a refused output costs no load or drawing.
  if (!outputsSpareMap(input, {argv[3]}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (fs::is_directory(status)) {
    Project project;
    if (!project.load(input, &error)) {
      std::fprintf(stderr, "load failed: %s\n", error.c_str());
      return 1;
    }
    picture = rasterizeProject(project, size);
  } else {
    Network net;
    if (!loadMapFile(net, input, &error)) {
      std::fprintf(stderr, "load failed: %s\n", error.c_str());
      return 1;
    }
    picture = rasterizeMap(net, size);
  }
  // The flag counts only as the last argument. The test for five arguments keeps the output path,
  // last when there are four, from being taken for it.
  if (argc >= 5 && std::strcmp(argv[argc - 1], "--dark") == 0) picture.flipLightness();
  return savePicture(picture, argv[3]) ? 0 : 1;
}

int illustrationsCommand(char** argv) {
  const std::string folder = argv[2];
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The call's own result is ignored because it is also false for a folder that already exists.
  // The error can be clear while the path is still no folder, and the message then goes without a
  // reason.
  if (ec || !fs::is_directory(folder)) {
    std::fprintf(stderr, "cannot create the folder %s%s%s\n", folder.c_str(), ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return 1;
  }
  // If this picture fails the second is not tried; if the second fails, this one stays.
  if (!savePicture(renderMapIllustration(kIllustrationWidth, kIllustrationHeight),
                   folder + "/map.png"))
    return 1;
  return savePicture(renderProjectIllustration(kIllustrationWidth, kIllustrationHeight),
                     folder + "/project.png")
             ? 0
             : 1;
}

int makeIcoCommand(const std::string& path) {
  std::string bytes, error;
  // The file is touched only once the icon is complete; either step leaves its reason in the same
  // error.
  if (!buildIconFile(resourceFolder("/resources/art"), bytes, &error) ||
      !replaceFile(path, bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int imageCommand(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  // appMain runs image commands without looking at the table's minArgc, so this is where their
  // arguments are counted.
  if (argc < 3 || (command == "--preview" && argc < 4)) return imageUsage();
  if (command == "--preview") return previewCommand(argc, argv);
  if (command == "--illustrations") return illustrationsCommand(argv);
  if (command == "--sign-atlas") {
    const SignAtlas atlas =
        buildSignAtlas(resourceFolder("/resources/fonts/OpenSans-Bold.ttf"), kSignAtlasCell);
    return savePicture(atlas, argv[2]) ? 0 : 1;
  }
  if (command == "--make-icon") {
    int32_t size = kIconSize;
    if (argc >= 4 && !parsePictureSize(argv[3], size)) return imageUsage();
    return savePicture(renderAppIcon(size, resourceFolder("/resources/art")), argv[2]) ? 0 : 1;
  }
  if (command == "--make-ico") return makeIcoCommand(argv[2]);
  return imageUsage();
}

int listAssetsCommand(int argc, char** argv) {
  const std::string folder = resourceFolder("/assets");
  AssetCatalog::scan(folder);  // packs without a verified licence stay out
  const std::string filter = argc >= 3 ? argv[2] : "";
  int loaded = 0, failed = 0;
  for (const AssetEntry& entry : AssetCatalog::entries()) {
    // A case-sensitive match anywhere in the id; the empty filter matches every entry.
    if (entry.id.find(filter) == std::string::npos) continue;
    LoadedModel model;
    std::string error;
    // A model that fails is listed and counted, and the loop goes on, so one run shows all
    // failures; the exit code is then 1.
    if (!loadModel(folder + "/" + entry.filePath, folder + "/" + entry.packFolder, model, &error)) {
      std::printf("FAIL  %-60s %s\n", entry.id.c_str(), error.c_str());
      ++failed;
      continue;
    }
    // The size after the catalogue's scale: bounds 2 units high at scale 0.5 are listed as 1.0 m.
    const glm::vec3 extent = (model.boundsMax - model.boundsMin) * entry.scale;
    size_t triangles = 0;
    for (const ModelMesh& mesh : model.meshes) triangles += mesh.indices.size() / 3;
    std::printf("%6.1f x %6.1f x %6.1f m  %7zu tris  %2zu tex  %s  [%s]\n", extent.x, extent.y,
                extent.z, triangles, model.textures.size(), entry.id.c_str(),
                fs::path(entry.filePath).extension().string().c_str());
    ++loaded;
  }
  // Entries the filter left out count only in the catalogue total, so the first two numbers may
  // add up to less.
  std::printf("%d models loaded, %d failed (of %zu in catalog)\n", loaded, failed,
              AssetCatalog::entries().size());
  return failed > 0 ? 1 : 0;
}

}  // namespace tarvane
