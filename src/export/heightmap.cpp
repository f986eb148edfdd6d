/*
 * Spreads a terrain's finite heights over the full 16-bit range and packs the samples as a PNG, as
 * raw bytes and with a JSON text that lets a reader turn them back into heights. heightmapSamples
 * runs first, since the other steps use its samples and range. The PNG is put together chunk by
 * chunk, with zlib for the compression and checksums. All three contents are complete in memory
 * before replaceFiles gets them in one call, so a failed encoding writes no file.
 */
#include "export/heightmap.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "files/replace_file.h"
#include "model/terrain.h"

namespace tarvane {

namespace {

constexpr double kMinSpan = 1e-6;  // metres; keeps a flat terrain from dividing by 0

// High byte first, the order of every PNG integer: 13 becomes 00 00 00 0D.
void putU32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// Length, type, data and the CRC-32 of type and data.
void putChunk(std::string& out, const char type[4], const unsigned char* data, size_t size) {
  // The length counts the data alone, without the type and the CRC.
  putU32(out, uint32_t(size));
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  // crc32 takes at most 4 GiB a call; an IDAT never comes close.
  if (size > 0) crc = crc32(crc, data, uInt(size));
  putU32(out, uint32_t(crc));
}

// The size in metres counts the steps between samples, not the samples: 513 samples at a cell of 2
// span 1024.
std::string rangeFileText(const Terrain& terrain, const HeightmapSamples& s) {
  // Single-precision values keep the digits of their double value.
  const nlohmann::json doc = {
      {"cellSize", double(terrain.cell)},
      {"encoding", "height = minHeight + value/65535 * (maxHeight - minHeight); row 0 = minimum Z"},
      {"format", "Tarvane heightmap"},
      {"maxHeight", double(s.maxHeight)},
      {"minHeight", double(s.minHeight)},
      {"origin", {double(terrain.originX), double(terrain.originZ)}},
      {"resolution", {terrain.resX, terrain.resZ}},
      {"sizeMeters",
       {double(float(terrain.resX - 1) * terrain.cell),
        double(float(terrain.resZ - 1) * terrain.cell)}},
  };
  std::string text = doc.dump(2);
  text.push_back('\n');
  return text;
}

}  // namespace

HeightmapSamples heightmapSamples(const Terrain& terrain) {
  HeightmapSamples out;
  const size_t count =
      terrain.resX > 0 && terrain.resZ > 0 ? size_t(terrain.resX) * size_t(terrain.resZ) : 0;
  // Samples that are not finite, or lie past the end of the heights, keep this 0.
  out.samples.assign(count, 0);
  const float* heights = terrain.heights.data();
  const size_t known = heights ? std::min(count, terrain.heights.size()) : 0;

  bool any = false;
  for (size_t i = 0; i < known; ++i) {
    const float h = heights[i];
    // Must come before the range is touched: a leading NaN would become both bounds, and each
    // later comparison with it would be false.
    if (!std::isfinite(h)) continue;
    if (!any || h < out.minHeight) out.minHeight = h;
    if (!any || h > out.maxHeight) out.maxHeight = h;
    any = true;
  }
  // With no finite height the range stays 0 to 0.
  if (!any) return out;

  const double low = double(out.minHeight);
  const double span = std::max(double(out.maxHeight) - low, kMinSpan);
  for (size_t i = 0; i < known; ++i) {
    const float h = heights[i];
    if (!std::isfinite(h)) continue;
    // For a range of 10 to 20, a height of 15 gives 0.5 * 65535 = 32767.5, stored as 32768. On
    // flat terrain the difference is 0, so every finite height gives 0.
    const double v = std::round((double(h) - low) / span * 65535.0);  // halves away from 0
    out.samples[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
  }
  return out;
}

bool encodePng16(int32_t width, int32_t height, const std::vector<uint16_t>& samples,
                 std::string& png) {
  if (width <= 0 || height <= 0 || samples.size() != size_t(width) * size_t(height)) return false;
  // A filter byte, then two bytes per sample: a width of 3 takes 7 bytes.
  const size_t rowBytes = 1 + 2 * size_t(width);
  const size_t rawSize = rowBytes * size_t(height);
  // Every byte is written below, so the buffer is left uninitialised.
  std::unique_ptr<unsigned char[]> raw(new unsigned char[rawSize]);
  for (size_t r = 0; r < size_t(height); ++r) {
    unsigned char* row = raw.get() + r * rowBytes;
    row[0] = 0;  // filter type None
    const uint16_t* in = samples.data() + r * size_t(width);
    for (size_t x = 0; x < size_t(width); ++x) {
      // PNG stores the high byte first, unlike the ".r16" file.
      row[1 + 2 * x] = uint8_t(in[x] >> 8);
      row[2 + 2 * x] = uint8_t(in[x]);
    }
  }

  unsigned char header[13] = {};
  const uint32_t dims[2] = {uint32_t(width), uint32_t(height)};
  // Width in bytes 0 to 3, height in bytes 4 to 7.
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) header[4 * i + b] = uint8_t(dims[i] >> (24 - 8 * b));
  header[8] = 16;  // bit depth; colour type 0 (greyscale), no interlace
  png.clear();
  png.append("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header, sizeof header);

  // The IDAT data is compressed straight into the file's buffer.
  const size_t idat = png.size();
  uLongf packedSize = compressBound(uLong(rawSize));
  // Room for the length and type (8), the largest possible compressed data, its CRC (4) and the
  // whole IEND chunk (12), so that the later appends need no new allocation.
  png.resize(idat + 8 + packedSize + 4 + 12);
  unsigned char* packed = reinterpret_cast<unsigned char*>(png.data()) + idat + 8;
  // The size goes in as the room available and comes back as the length used.
  if (compress2(packed, &packedSize, raw.get(), uLong(rawSize), 6) != Z_OK) return false;
  raw.reset();
  // Cuts off the unused room, so that the CRC lands right behind the data.
  png.resize(idat + 8 + packedSize);
  std::string lengthAndType;
  putU32(lengthAndType, uint32_t(packedSize));
  lengthAndType.append("IDAT", 4);
  // The length is known only now. Eight bytes replace eight, so the compressed data does not move.
  png.replace(idat, 8, lengthAndType);
  // The CRC starts at the type, four bytes in, as the length is not part of it.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + idat + 4), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(png.data() + idat + 8), uInt(packedSize));
  putU32(png, uint32_t(crc));
  putChunk(png, "IEND", nullptr, 0);
  return true;
}

bool writePng16(const std::string& path, int32_t width, int32_t height,
                const std::vector<uint16_t>& samples) {
  std::string png;
  return encodePng16(width, height, samples, png) && replaceFile(path, png);
}

std::vector<std::string> heightmapFiles(const std::string& path) {
  namespace fs = std::filesystem;
  // exportHeightmap fills its files by index, so this order must stay PNG, raw, JSON.
  return {path, fs::path(path).replace_extension(".r16").string(),
          fs::path(path).replace_extension(".json").string()};
}

bool exportHeightmap(const Terrain& terrain, const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  if (target.has_parent_path()) {
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
  }
  const HeightmapSamples s = heightmapSamples(terrain);

  const std::vector<std::string> names = heightmapFiles(path);
  std::vector<FileText> files(3);
  for (size_t i = 0; i < files.size(); ++i) files[i].path = names[i];
  // A terrain without samples fails here, as a PNG cannot have a side of 0.
  if (!encodePng16(terrain.resX, terrain.resZ, s.samples, files[0].text)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  files[1].text.resize(s.samples.size() * 2);
  for (size_t i = 0; i < s.samples.size(); ++i) {
    // Low byte first on any machine: 0x1234 is stored as 34 12.
    files[1].text[2 * i] = char(s.samples[i] & 0xff);
    files[1].text[2 * i + 1] = char(s.samples[i] >> 8);
  }
  files[2].text = rangeFileText(terrain, s);
  // A path ending in ".r16" names the PNG and the raw file at once: the
  // raw samples win, as they come later.
  return replaceFiles(files, error);
}

}  // namespace tarvane
