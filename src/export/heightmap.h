#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

struct Terrain;

// The terrain as 16-bit samples in three files: a greyscale PNG at the path,
// the same samples as raw little-endian ".r16" and a ".json" range file,
// both beside it with the path's extension replaced. Sample v stands for
// minHeight + v / 65535 * (maxHeight - minHeight), row 0 at the smallest z;
// heights that are not finite are left out of the range and give 0. All
// three files are written to temporary files first and replace the old ones
// only when every one was written; on failure the error gets
// "cannot write " + the path that failed and no old file changes.
bool exportHeightmap(const Terrain& terrain, const std::string& path, std::string* error = nullptr);

// The files exportHeightmap writes for the path: the PNG (the path itself),
// the ".r16" and the ".json" beside it.
std::vector<std::string> heightmapFiles(const std::string& path);

// The samples of a terrain (resX x resZ, row by row) and the height range
// they cover.
struct HeightmapSamples {
  std::vector<uint16_t> samples;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
};
HeightmapSamples heightmapSamples(const Terrain& terrain);

// A 16-bit greyscale PNG (signature, IHDR, one IDAT, IEND) of width x height
// samples, rows in order; false when the size is not positive, does not
// match the samples or compression fails.
bool encodePng16(int32_t width, int32_t height, const std::vector<uint16_t>& samples,
                 std::string& png);
// encodePng16 written to the path through a temporary file.
bool writePng16(const std::string& path, int32_t width, int32_t height,
                const std::vector<uint16_t>& samples);

}  // namespace tarvane
