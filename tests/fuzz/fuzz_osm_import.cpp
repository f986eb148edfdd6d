// The OpenStreetMap import on the input as a file: it imports a map whose
// points are all finite and whose counts agree, or fails with a message and
// the caller's map untouched.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "import/osm_import.h"
#include "model/network.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = writeScratch("fuzz_osm", data, size);
  Network net;
  net.addNode(vec3(0.0f));
  OsmImportStats stats;
  std::string error;
  if (!importOsm(net, path, {}, &error, &stats)) {
    if (error.empty() || net.nodes.size() != 1 || !net.roads.empty()) std::abort();
    return 0;
  }
  if (stats.roads != int32_t(net.roads.size()) || stats.roads < 1) std::abort();
  for (const Node& n : net.nodes)
    if (!std::isfinite(n.pos.x) || !std::isfinite(n.pos.y) || !std::isfinite(n.pos.z)) std::abort();
  for (const Road& r : net.roads) {
    if (!net.findNode(r.a) || !net.findNode(r.b)) std::abort();
    for (const vec3& p : r.ctrl)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  }
  return 0;
}
