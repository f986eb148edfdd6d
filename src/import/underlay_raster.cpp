/*
 * Loads an image or elevation file into an UnderlayRaster. The path's extension decides between
 * the TIFF reader and stb_image; the bytes are read first, a large file in two steps so that its
 * head can be checked before the rest. After decoding, side files with the same base name supply
 * the placement and the coordinate system if the file itself gave none. Failures travel up as
 * false with an optional message, and running out of memory is turned into the same form at the
 * outermost function.
 */
#include "import/underlay_raster.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>

#include "diag/input_file.h"
#include "import/tiff_reader.h"
#include "import/underlay_wkt.h"

namespace tarvane {

namespace {

constexpr int64_t kUnderlayMaxPixels = 400000000;
// Enough of a file to tell whether it is a picture of its kind: a JPEG's
// size comes after its metadata segments, which stay within this.
constexpr uint64_t kUnderlayHeadBytes = 16u << 20;

void setUnderlayError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string underlayLowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII letters,
  // hence the cast.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string underlayWithExtension(const std::string& path, const std::string& ext) {
  return std::filesystem::path(path).replace_extension(ext).string();
}

// Six numbers in a row from a world file; false when it cannot be opened
// or holds fewer.
bool readWorldFile(const std::string& path, double w[6]) {
  std::string text;
  if (!readInputFile(path, kSideFileMaxBytes, text, nullptr)) return false;
  std::istringstream in(text);
  for (int i = 0; i < 6; ++i)
    if (!(in >> w[i])) return false;
  return true;
}

// Lets unique_ptr release stb_image's buffers through the library's own function, also when
// copying into the raster throws.
struct UnderlayStbFree {
  void operator()(void* p) const { stbi_image_free(p); }
};

bool decodeUnderlayImage(const std::vector<uint8_t>& bytes, bool elevation, UnderlayRaster& out,
                         std::string* error) {
  // Cleared first, so a failed decode leaves an empty raster and not the previous one.
  out = UnderlayRaster{};
  // stb_image takes the length as an int, so larger buffers are cut to the largest value it can
  // hold.
  const int len = bytes.size() > size_t(INT32_MAX) ? INT32_MAX : int(bytes.size());
  int w = 0, h = 0, channels = 0;
  // The size first: a small file may declare a huge picture.
  if (stbi_info_from_memory(bytes.data(), len, &w, &h, &channels) &&
      int64_t(w) * int64_t(h) > kUnderlayMaxPixels) {
    setUnderlayError(error, "image too large (over 400 megapixels)");
    return false;
  }
  if (elevation) {
    // Elevation is decoded to one 16-bit channel and stored as heights; the other branch forces
    // four 8-bit channels, whatever the file holds.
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

namespace {

// The head of a file that holds a picture of its kind, or the decoder's
// message for it: a large file that is no such picture is not read whole.
bool underlayHeadFits(const std::vector<uint8_t>& head, bool tiff, std::string* error) {
  if (tiff) {
    // The two TIFF byte orders: "II" with 42 low byte first, or "MM" with 42 high byte first.
    // Without either, readTiff runs on the head to fill in the error, and its raster is thrown
    // away.
    const bool magic = head.size() >= 4 && head[0] == head[1] &&
                       ((head[0] == 'I' && head[2] == 42 && head[3] == 0) ||
                        (head[0] == 'M' && head[2] == 0 && head[3] == 42));
    UnderlayRaster none;
    return magic || readTiff(TiffReader(head), false, none, error);
  }
  int w = 0, h = 0, channels = 0;
  const int len = int(std::min<size_t>(head.size(), INT32_MAX));
  // Parses the header without decoding pixels, so a truncated file is enough here.
  if (stbi_info_from_memory(head.data(), len, &w, &h, &channels)) return true;
  setUnderlayError(error, std::string("cannot decode the image: ") + stbi_failure_reason());
  return false;
}

bool readUnderlayBytes(const std::string& path, bool tiff, std::vector<uint8_t>& bytes,
                       std::string* error) {
  InputFile in;
  std::string reason;
  if (!in.open(path, kUnderlayFileMaxBytes, &reason)) {
    setUnderlayError(error, "cannot read " + reason);
    return false;
  }
  if (in.size() == 0) {
    setUnderlayError(error, "cannot read " + path);
    return false;
  }
  // A file of 40 MiB is first read up to 16 MiB; once its head passes, the buffer grows to full
  // size and the remaining 24 MiB are read behind it.
  bytes.resize(size_t(std::min(in.size(), kUnderlayHeadBytes)));
  uint64_t got = 0;
  if (!in.readSome(reinterpret_cast<char*>(bytes.data()), bytes.size(), got, &reason)) {
    setUnderlayError(error, "cannot read " + reason);
    return false;
  }
  bytes.resize(size_t(got));
  // The file is already complete, so the decoder can judge it directly and the head check is
  // skipped.
  if (got == in.size()) return true;
  if (!underlayHeadFits(bytes, tiff, error)) return false;
  bytes.resize(size_t(in.size()));
  uint64_t rest = 0;
  if (!in.readSome(reinterpret_cast<char*>(bytes.data()) + got, in.size() - got, rest, &reason)) {
    setUnderlayError(error, "cannot read " + reason);
    return false;
  }
  // Cut to the bytes actually read, in case fewer arrived than the size promised.
  bytes.resize(size_t(got + rest));
  return true;
}

bool readRasterFile(const std::string& path, bool elevation, UnderlayRaster& out,
                    std::string* error) {
  const std::string ext = underlayLowerExtension(path);
  const bool tiff = ext == ".tif" || ext == ".tiff";
  std::vector<uint8_t> bytes;
  if (!readUnderlayBytes(path, tiff, bytes, error)) return false;
  if (tiff) {
    if (!readTiff(TiffReader(bytes), elevation, out, error)) return false;
  } else if (!decodeUnderlayImage(bytes, elevation, out, error)) {
    return false;
  }
  bytes = {};

  if (!out.georeferenced) {
    const std::string e = ext.size() < 3 ? ".x" : ext;
    // For ".jpg" these are .wld, .jgw and .jpgw; for ".tiff" they are .wld, .tfw and .tiffw. The
    // first one that yields six numbers wins.
    const std::string candidates[] = {".wld", std::string(".") + e[1] + e.back() + "w", e + "w"};
    for (const std::string& candidate : candidates) {
      double w[6];
      if (!readWorldFile(underlayWithExtension(path, candidate), w)) continue;
      out.georeferenced = true;
      // A world file locates the centre of the top-left pixel, while the transform starts at that
      // pixel's outer corner, so half a column step and half a row step are taken off. With w[0] =
      // 2, w[2] = 0 and w[4] = 1001 the origin is x = 1000; with w[1] = 0, w[3] = -2 and w[5] =
      // 4999 it is y = 5000.
      out.geoTransform = {w[4] - (w[0] + w[2]) / 2.0, w[0], w[2],
                          w[5] - (w[1] + w[3]) / 2.0, w[1], w[3]};
      break;
    }
  }
  // A code found in the raster itself takes precedence; the .prj file is consulted only when there
  // is none.
  if (out.epsg == 0) {
    std::string text;
    if (readInputFile(underlayWithExtension(path, ".prj"), kSideFileMaxBytes, text, nullptr)) {
      out.epsg = prjEpsg(text);
    }
  }
  return true;
}

}  // namespace

bool readRaster(const std::string& path, bool elevation, UnderlayRaster& out, std::string* error) {
  // The raster of a large image may not fit: that is this file's failure.
  try {
    return readRasterFile(path, elevation, out, error);
  } catch (const std::bad_alloc&) {
    // Drops whatever was filled in before the allocation failed, so the caller does not see half a
    // raster.
    out = UnderlayRaster{};
    setUnderlayError(error, "not enough memory to read " + path);
    return false;
  }
}

}  // namespace tarvane
