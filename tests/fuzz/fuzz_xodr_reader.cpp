// The OpenDRIVE reader on the input, from memory: it reads or refuses with
// its one error type, and whatever it reads evaluates without a fault and
// imports as a map or fails with the caller's map untouched.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/odr_import.h"
#include "import/xodr_map.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XodrMap map;
  try {
    map = readXodrText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const XodrError&) {
    return 0;
  }
  for (const auto& [id, road] : map.roads) {
    if (road.id != id) std::abort();
    for (size_t i = 1; i < road.sections.size(); ++i)
      if (road.sections[i].s < road.sections[i - 1].s) std::abort();
    for (const XodrLaneSection& sec : road.sections)
      if (!sec.lane(0)) std::abort();
    for (int i = 0; i <= 4; ++i) {
      const double s = road.length * i / 4.0;
      referencePose(road, s);
      surfacePoint(road, s, 1.5);
      roadPoint(road, s, -2.0, 0.5);
      if (road.sectionAt(s)) road.sectionEnd(road.sectionAt(s)->s);
      for (const XodrLaneBorder& b : laneBorders(road, s)) laneOuterBorder(road, b.id, s);
    }
  }
  for (const auto& [id, j] : map.junctions)
    for (const XodrConnection& c : j.connections)
      for (size_t i = 1; i < c.laneLinks.size(); ++i)
        if (c.laneLinks[i] < c.laneLinks[i - 1]) std::abort();

  Network net;
  net.addNode(vec3(0.0f));
  OdrImportStats stats;
  std::string error;
  if (importOpenDrive(net, map, "fuzz.xodr", &error, &stats)) {
    if (stats.roads != int32_t(net.roads.size()) || stats.roads < 1) std::abort();
    for (const Road& road : net.roads)
      for (const vec3& p : road.ctrl)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  } else if (net.nodes.size() != 1 || error.empty()) {
    std::abort();
  }
  return 0;
}
