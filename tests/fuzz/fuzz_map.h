#pragma once

// What the export fuzz targets share: a map read from the fuzz input as a
// map file, its geometry built as the windowless commands build it, and a
// scratch folder for the files written.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// Inputs past this are not maps worth the time of a run.
constexpr size_t kFuzzMaxInput = 64 * 1024;
// Plan extents beyond this only measure how long the roadside placement
// takes, which the map commands bound on their own; heights stay free.
constexpr float kFuzzMaxPlan = 1e5f;
constexpr int32_t kFuzzMaxTerrainPoints = 256 * 256;

struct FuzzMap {
  Network net;
  GeoCache cache;
};

// False when the input is no map the targets look at. The geometry is built
// when asked for.
inline bool readFuzzMap(const uint8_t* data, size_t size, FuzzMap& out, bool geometry = true) {
  if (size > kFuzzMaxInput) return false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!mapFromJsonText(out.net, text)) return false;
  auto farOut = [](vec3 p) {
    return !(std::fabs(p.x) <= kFuzzMaxPlan) || !(std::fabs(p.z) <= kFuzzMaxPlan);
  };
  for (const Node& n : out.net.nodes)
    if (farOut(n.pos)) return false;
  for (const Road& r : out.net.roads)
    for (const vec3& p : r.ctrl)
      if (farOut(p)) return false;
  const Terrain& t = out.net.terrain;
  if (int64_t(t.resX) * int64_t(t.resZ) > kFuzzMaxTerrainPoints) return false;
  out.cache.gpuUpload = false;
  out.cache.threads = 1;
  if (geometry) out.cache.update(out.net);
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
