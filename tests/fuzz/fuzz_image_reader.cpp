// The underlay image reader on the input as a file whose extension the
// first byte picks (TIFF or one of the images stb reads), in the mode the
// second picks: it reads a raster with one value a pixel or refuses with a
// message.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/underlay_raster.h"

using namespace tarvane;

namespace {

const char* const kExtensions[] = {".tif", ".png", ".jpg", ".bmp", ".gif", ".tga", ".pgm", ".TIFF"};

// One scratch file a extension, made once per process and removed at its end.
struct ScratchFiles {
  std::string paths[std::size(kExtensions)];
  ~ScratchFiles() {
    for (const std::string& path : paths)
      if (!path.empty()) std::remove(path.c_str());
  }
};

const std::string& scratchFor(size_t kind) {
  static ScratchFiles files;
  std::string& path = files.paths[kind];
  if (path.empty()) {
    const std::string ext = kExtensions[kind];
    std::string name = "/tmp/fuzz_image_XXXXXX" + ext;
    const int fd = mkstemps(name.data(), int(ext.size()));
    if (fd < 0) std::abort();
    close(fd);
    path = name;
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t kind = data[0] % std::size(kExtensions);
  const bool elevation = data[1] & 1;
  const std::string& path = scratchFor(kind);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 2 && std::fwrite(data + 2, 1, size - 2, f) != size - 2) std::abort();
  std::fclose(f);
  UnderlayRaster raster;
  std::string error;
  if (!readRaster(path, elevation, raster, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t pixels = size_t(raster.width) * size_t(raster.height);
  if (raster.width < 1 || raster.height < 1) std::abort();
  if (elevation ? raster.heights.size() != pixels : raster.pixels.size() != pixels * 4)
    std::abort();
  return 0;
}
