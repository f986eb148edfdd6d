#pragma once

// Small maps built in code for the validator tests.

#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

inline Profile presetProfile(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return Profile{};
}

inline Profile street() { return presetProfile("2-lane street"); }

// A map with its geometry cache as the windowless commands keep it.
struct CheckMap {
  Network net;
  GeoCache cache;

  CheckMap() { cache.gpuUpload = false; }
  uint32_t node(float x, float y, float z) { return net.addNode(vec3(x, y, z)); }
  uint32_t road(vec3 a, vec3 b, const Profile& profile = street()) {
    const uint32_t na = net.addNode(a);
    const uint32_t nb = net.addNode(b);
    return net.addRoad(na, nb, profile);
  }
  void build() {
    cache.allDirty = true;
    cache.update(net);
  }
  std::vector<Finding> run(void (*check)(const Network&, const GeoCache&, std::vector<Finding>&)) {
    build();
    std::vector<Finding> out;
    TopologyScope scope(net);
    check(net, cache, out);
    return out;
  }
};

// Copies, so that a temporary list of findings can be filtered safely.
inline std::vector<Finding> withCode(const std::vector<Finding>& findings,
                                     const std::string& code) {
  std::vector<Finding> out;
  for (const Finding& f : findings)
    if (f.code == code) out.push_back(f);
  return out;
}

inline std::vector<int32_t> fixKinds(const Finding& f) {
  std::vector<int32_t> kinds;
  for (const FixAction& a : f.fixes) kinds.push_back(a.kind);
  return kinds;
}

// Two straight roads crossing at the origin, the second at height y: road 3
// along x and road 6 along z.
inline CheckMap crossingRoads(float y = 0.0f) {
  CheckMap m;
  m.road(vec3(-50.0f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f));
  m.road(vec3(0.0f, y, -50.0f), vec3(0.0f, y, 50.0f));
  m.build();
  return m;
}

}  // namespace tarvane
