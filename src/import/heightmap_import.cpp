/*
 * Turns a heightmap file into samples from 0 to 1 and stretches them over the terrain grid by
 * bilinear interpolation. The file is read and checked in full before the map is touched, so a
 * failed read leaves the terrain as it was. The new heights go straight into the terrain's own
 * array, so its height range is refreshed after the loop. Roads and nodes come last, because they
 * take their height from the new ground.
 */
#include "import/heightmap_import.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "diag/input_file.h"
#include "model/network.h"

namespace tarvane {

namespace {

// At this limit the samples alone take 1.6 GB as floats.
constexpr int64_t kHeightmapMaxPixels = 400000000;
// As many 16-bit samples as that, with room for an image file's own data.
constexpr uint64_t kHeightmapFileMaxBytes = 900000000;

// Pixels from stb_image go back through its own free function, also when growing the sample vector
// throws.
struct HeightmapStbFree {
  void operator()(void* p) const { stbi_image_free(p); }
};

void setHeightmapError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Samples normalised to 0..1, row by row.
struct HeightmapImportSamples {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> values;
};

// The format has no header, so the side is the rounded square root of the sample count and must
// square back to it: 32 bytes are 16 samples and a side of 4, while 40 bytes are 20 samples, which
// round to 4 as well but fail as 16 is not 20.
bool readHeightmapRaw(const std::vector<uint8_t>& bytes, HeightmapImportSamples& out,
                      std::string* error) {
  const size_t count = bytes.size() / 2;
  const auto side = int64_t(std::llround(std::sqrt(double(count))));
  if (side < 2 || uint64_t(side * side) != count) {
    setHeightmapError(error, "a RAW heightmap must be square, 16-bit little-endian");
    return false;
  }
  out.width = out.height = int32_t(side);
  out.values.resize(count);
  for (size_t k = 0; k < count; ++k)
    out.values[k] = float(uint32_t(bytes[2 * k]) | uint32_t(bytes[2 * k + 1]) << 8) / 65535.0f;
  return true;
}

bool readHeightmapImage(const std::vector<uint8_t>& bytes, HeightmapImportSamples& out,
                        std::string* error) {
  // stb_image takes an int length; the file size limit already lies below INT32_MAX.
  const int len = bytes.size() > size_t(INT32_MAX) ? INT32_MAX : int(bytes.size());
  int w = 0, h = 0, channels = 0;
  // The declared size first: a small file may ask for a huge picture.
  if (stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
    // Multiplied in 64 bits, since two int sides can overflow an int.
    if (int64_t(w) * int64_t(h) > kHeightmapMaxPixels) {
      setHeightmapError(error, "image too large (over 400 megapixels)");
      return false;
    }
    // The stretch reads each sample with its right and lower neighbours.
    if (w < 2 || h < 2) {
      setHeightmapError(error, "a heightmap image must be at least 2 x 2 pixels");
      return false;
    }
  }
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  // 16-bit files keep their depth: over a range of 100 m an 8-bit step is about 0.39 m, a 16-bit
  // one about 1.5 mm. The final 1 in both loads asks for a single grey channel, so the data holds
  // one sample per pixel.
  if (stbi_is_16_bit_from_memory(bytes.data(), len)) {
    std::unique_ptr<stbi_us, HeightmapStbFree> data(
        stbi_load_16_from_memory(bytes.data(), len, &w, &h, &channels, 1));
    if (!data) {
      setHeightmapError(error, std::string("cannot read image: ") + stbi_failure_reason());
      return false;
    }
    out.values.resize(n);
    for (size_t k = 0; k < n; ++k) out.values[k] = float(data.get()[k]) / 65535.0f;
  } else {
    std::unique_ptr<stbi_uc, HeightmapStbFree> data(
        stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 1));
    if (!data) {
      setHeightmapError(error, std::string("cannot read image: ") + stbi_failure_reason());
      return false;
    }
    out.values.resize(n);
    for (size_t k = 0; k < n; ++k) out.values[k] = float(data.get()[k]) / 255.0f;
  }
  out.width = w;
  out.height = h;
  return true;
}

// Each key replaces its value when present; the first fault stops the reading.
void readHeightmapSidecar(const std::string& path, float& minHeight, float& maxHeight) {
  std::string text;
  if (!readInputFile(path, kSideFileMaxBytes, text, nullptr)) return;
  // A key of the wrong type throws. With minHeight 10 and maxHeight "high", the lower bound
  // becomes 10 and the upper one stays as the options gave it.
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    minHeight = doc.value("minHeight", minHeight);
    maxHeight = doc.value("maxHeight", maxHeight);
  } catch (const nlohmann::json::exception&) {
  }
}

bool readHeightmapSamples(const std::string& path, HeightmapImportSamples& s, std::string* error) {
  // A pipe or folder is refused with the system's words, and so is a file
  // larger than the largest heightmap, before anything is read.
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readInputFile(path, kHeightmapFileMaxBytes, bytes, &reason)) {
    setHeightmapError(error, "cannot read " + reason);
    return false;
  }
  const std::string ext = std::filesystem::path(path).extension().string();
  const bool raw = ext == ".r16" || ext == ".raw";
  try {
    return raw ? readHeightmapRaw(bytes, s, error) : readHeightmapImage(bytes, s, error);
  } catch (const std::bad_alloc&) {
    setHeightmapError(error, "not enough memory to read " + path);
    return false;
  }
}

}  // namespace

std::string heightmapSidecarPath(const std::string& path) {
  return std::filesystem::path(path).replace_extension(".json").string();
}

bool importHeightmap(Network& map, const std::string& path, const HeightmapImportOptions& options,
                     std::string* error, HeightmapImportRange* range) {
  HeightmapImportSamples s;
  if (!readHeightmapSamples(path, s, error)) return false;

  float minHeight = options.minHeight, maxHeight = options.maxHeight;
  if (options.useSidecarRange)
    readHeightmapSidecar(heightmapSidecarPath(path), minHeight, maxHeight);

  Terrain& t = map.terrain;
  float* heights = t.mutableHeights();
  float lowest = INFINITY, highest = -INFINITY;
  // At least 1, so a grid with a single row or column does not divide by zero.
  const float spanX = float(std::max(t.resX - 1, 1)), spanZ = float(std::max(t.resZ - 1, 1));
  for (int32_t j = 0; j < t.resZ; ++j) {
    const float fz = float(j) / spanZ * float(s.height - 1);
    // The last grid row falls exactly on the last image row, which has no row below it. With 3
    // image rows fz is 2 there, iz is held at 1 and tz becomes 1, so row1 supplies the whole
    // value. Columns work the same way.
    const int32_t iz = std::min(s.height - 2, int32_t(fz));
    const float tz = fz - float(iz);
    const float* row0 = s.values.data() + size_t(iz) * size_t(s.width);
    const float* row1 = row0 + s.width;
    for (int32_t i = 0; i < t.resX; ++i) {
      const float fx = float(i) / spanX * float(s.width - 1);
      const int32_t ix = std::min(s.width - 2, int32_t(fx));
      const float tx = fx - float(ix);
      const float v = ((1.0f - tx) * row0[ix] + tx * row0[ix + 1]) * (1.0f - tz) +
                      ((1.0f - tx) * row1[ix] + tx * row1[ix + 1]) * tz;
      // Black gives minHeight and white maxHeight, with no check of their order: a minimum above
      // the maximum turns the relief upside down.
      const float h = v * (maxHeight - minHeight) + minHeight;
      heights[size_t(j) * size_t(t.resX) + size_t(i)] = h;
      lowest = std::min(lowest, h);
      highest = std::max(highest, h);
    }
  }
  t.updateHeightRange();
  if (range) *range = {lowest, highest};

  // Must follow the height loop, as heightAt is asked for the new ground. Only y changes, to 5 cm
  // above it.
  if (options.placeRoads) {
    for (Node& n : map.nodes) n.pos.y = t.heightAt(n.pos.x, n.pos.z) + 0.05f;
    for (Road& r : map.roads)
      for (vec3& p : r.ctrl) p.y = t.heightAt(p.x, p.z) + 0.05f;
  }
  return true;
}

}  // namespace tarvane
