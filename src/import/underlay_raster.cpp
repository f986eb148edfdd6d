#include "import/underlay_raster.h"

#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "import/tiff_reader.h"
#include "import/underlay_wkt.h"

namespace tarvane {

namespace {

constexpr int64_t kUnderlayMaxPixels = 400000000;

void setUnderlayError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string underlayLowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string underlayWithExtension(const std::string& path, const std::string& ext) {
  return std::filesystem::path(path).replace_extension(ext).string();
}

// Six numbers in a row from a world file; false when it cannot be opened
// or holds fewer.
bool readWorldFile(const std::string& path, double w[6]) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (int i = 0; i < 6; ++i)
    if (!(in >> w[i])) return false;
  return true;
}

struct UnderlayStbFree {
  void operator()(void* p) const { stbi_image_free(p); }
};

bool decodeUnderlayImage(const std::vector<uint8_t>& bytes, bool elevation, UnderlayRaster& out,
                         std::string* error) {
  out = UnderlayRaster{};
  const int len = bytes.size() > size_t(INT32_MAX) ? INT32_MAX : int(bytes.size());
  int w = 0, h = 0, channels = 0;
  // The size first: a small file may declare a huge picture.
  if (stbi_info_from_memory(bytes.data(), len, &w, &h, &channels) &&
      int64_t(w) * int64_t(h) > kUnderlayMaxPixels) {
    setUnderlayError(error, "image too large (over 400 megapixels)");
    return false;
  }
  if (elevation) {
    std::unique_ptr<stbi_us, UnderlayStbFree> data(
        stbi_load_16_from_memory(bytes.data(), len, &w, &h, &channels, 1));
    if (!data) {
      setUnderlayError(error, std::string("cannot decode the image: ") + stbi_failure_reason());
      return false;
    }
    out.heights.assign(data.get(), data.get() + size_t(w) * size_t(h));
  } else {
    std::unique_ptr<stbi_uc, UnderlayStbFree> data(
        stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4));
    if (!data) {
      setUnderlayError(error, std::string("cannot decode the image: ") + stbi_failure_reason());
      return false;
    }
    out.pixels.assign(data.get(), data.get() + size_t(w) * size_t(h) * 4);
  }
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  in.seekg(0, std::ios::beg);
  out.resize(size_t(size));
  if (!in.read(reinterpret_cast<char*>(out.data()), size)) {
    out.clear();
    return false;
  }
  return true;
}

bool readRaster(const std::string& path, bool elevation, UnderlayRaster& out, std::string* error) {
  const std::string ext = underlayLowerExtension(path);
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes)) {
    setUnderlayError(error, "cannot read " + path);
    return false;
  }
  if (ext == ".tif" || ext == ".tiff") {
    if (!readTiff(TiffReader(bytes), elevation, out, error)) return false;
  } else if (!decodeUnderlayImage(bytes, elevation, out, error)) {
    return false;
  }
  bytes = {};

  if (!out.georeferenced) {
    const std::string e = ext.size() < 3 ? ".x" : ext;
    const std::string candidates[] = {".wld", std::string(".") + e[1] + e.back() + "w", e + "w"};
    for (const std::string& candidate : candidates) {
      double w[6];
      if (!readWorldFile(underlayWithExtension(path, candidate), w)) continue;
      out.georeferenced = true;
      out.geoTransform = {w[4] - (w[0] + w[2]) / 2.0, w[0], w[2],
                          w[5] - (w[1] + w[3]) / 2.0, w[1], w[3]};
      break;
    }
  }
  if (out.epsg == 0) {
    std::ifstream in(underlayWithExtension(path, ".prj"), std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      out.epsg = prjEpsg(text.str());
    }
  }
  return true;
}

}  // namespace tarvane
