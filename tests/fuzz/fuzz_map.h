#pragma once

// What the export fuzz targets share: a map read from the fuzz input as a
// map file, its geometry built as the windowless commands build it, and a
// scratch folder for the files written.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// Inputs past this are not maps worth the time of a run.
constexpr size_t kFuzzMaxInput = 64 * 1024;
// Longer roads only measure how long their geometry takes to build (a
// road's curve is bounded by its own step count): the exports are the
// targets here.
constexpr float kFuzzMaxRoad = 10000.0f;
constexpr int32_t kFuzzMaxTerrainPoints = 256 * 256;

struct FuzzMap {
  Network net;
  GeoCache cache;
};

// False when the input is no map the targets look at.
inline bool readFuzzMap(const uint8_t* data, size_t size, FuzzMap& out) {
  if (size > kFuzzMaxInput) return false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!mapFromJsonText(out.net, text)) return false;
  const Terrain& t = out.net.terrain;
  return int64_t(t.resX) * int64_t(t.resZ) <= kFuzzMaxTerrainPoints;
}

// Builds the map's geometry as the windowless commands do; false for a map
// with a road longer than the targets look at.
inline bool buildFuzzGeometry(FuzzMap& map) {
  for (const Road& r : map.net.roads)
    if (!(map.net.buildRoadCurve(r).length <= kFuzzMaxRoad)) return false;
  map.cache.gpuUpload = false;
  map.cache.threads = 1;
  map.cache.update(map.net);
  return true;
}

// A folder of this process, removed at its end; in memory where the system
// offers it, as the writers sync every file.
struct FuzzFolder {
  std::string path;
  explicit FuzzFolder(const char* name) {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = (base / ("tarvane-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The folder the exports write to, emptied before every run.
inline std::string fuzzScratch() {
  static const FuzzFolder folder("out");
  std::error_code ec;
  std::filesystem::remove_all(folder.path, ec);
  std::filesystem::create_directories(folder.path, ec);
  return folder.path;
}

}  // namespace tarvane
