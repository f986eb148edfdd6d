#pragma once

// A heightmap file (grey PNG of 8 or 16 bits, or square 16-bit RAW) as the
// heights of the open map's terrain, stretched over the whole grid.

#include <string>

namespace tarvane {

class Network;

struct HeightmapImportOptions {
  float minHeight = 0.0f;       // height of black, metres
  float maxHeight = 100.0f;     // height of white
  bool useSidecarRange = true;  // take both from the ".json" beside the file when there
  bool placeRoads = true;       // nodes and control points onto the new ground
};

// The lowest and highest height the import wrote.
struct HeightmapImportRange {
  float lowest = 0.0f;
  float highest = 0.0f;
};

// ".r16" and ".raw" (exactly) are RAW, anything else an image. Errors:
// "cannot read <path>: <reason>" (the system's, "not a regular file" or "too
// large (...)"), "not enough memory to read <path>", "a RAW heightmap must be square, 16-bit
// little-endian", "cannot read image: <reason>", "a heightmap image must be at least 2 x 2 pixels",
// "image too large (over 400 megapixels)"; the terrain is then unchanged. A sidecar that cannot be
// read is no error: what was read before the fault counts.
bool importHeightmap(Network& map, const std::string& path, const HeightmapImportOptions& options,
                     std::string* error = nullptr, HeightmapImportRange* range = nullptr);

// The sidecar's path: the heightmap's with ".json" for its extension.
std::string heightmapSidecarPath(const std::string& path);

}  // namespace tarvane
