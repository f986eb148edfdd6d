#pragma once

// Small maps built in code for the geometry tests.

#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "support/profile_fixtures.h"

namespace tarvane {

inline Profile presetNamed(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return Profile{};
}

inline ProfileLane laneOf(int32_t type, float width, float height = 0.0f, int32_t dir = 1) {
  return lane(type, width, dir, height);
}

inline Profile profileOf(std::vector<ProfileLane> lanes) {
  Profile p;
  p.lanes = std::move(lanes);
  p.marks.assign(p.lanes.size() + 1, 0);
  p.fitToLanes();
  return p;
}

// A cache as the windowless commands use it.
inline GeoCache windowlessCache() {
  GeoCache cache;
  cache.gpuUpload = false;
  return cache;
}

// One straight road along +x from the origin.
struct StraightRoad {
  Network net;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t road = 0;

  explicit StraightRoad(float length, const Profile& profile = presetNamed("2-lane street"),
                        float y = 0.0f) {
    a = net.addNode(vec3(0.0f, y, 0.0f));
    b = net.addNode(vec3(length, y, 0.0f));
    road = net.addRoad(a, b, profile);
  }
};

// Three roads meeting at the origin: east (starts there), south (+z, ends
// there) and west (starts there), so both kinds of arm appear.
struct TJunction {
  Network net;
  uint32_t centre = 0;
  uint32_t eastNode = 0;
  uint32_t southNode = 0;
  uint32_t westNode = 0;
  uint32_t east = 0;
  uint32_t south = 0;
  uint32_t west = 0;

  explicit TJunction(const Profile& profile = presetNamed("2-lane street"), float arm = 50.0f,
                     float y = 0.0f) {
    centre = net.addNode(vec3(0.0f, y, 0.0f));
    eastNode = net.addNode(vec3(arm, y, 0.0f));
    southNode = net.addNode(vec3(0.0f, y, arm));
    westNode = net.addNode(vec3(-arm, y, 0.0f));
    east = net.addRoad(centre, eastNode, profile);
    south = net.addRoad(southNode, centre, profile);
    west = net.addRoad(centre, westNode, profile);
  }
};

// Roads from the origin in the given directions (degrees, plan angle), each
// starting at the centre.
struct Star {
  Network net;
  uint32_t centre = 0;
  std::vector<uint32_t> roads;
  std::vector<uint32_t> ends;

  Star(const std::vector<float>& degrees, float arm, const Profile& profile) {
    centre = net.addNode(vec3(0.0f));
    for (float d : degrees) {
      const float a = d * 3.14159265f / 180.0f;
      ends.push_back(net.addNode(vec3(arm * std::cos(a), 0.0f, arm * std::sin(a))));
      roads.push_back(net.addRoad(centre, ends.back(), profile));
    }
  }
};

// What the editor marks after a road edit.
inline void markRoadDirty(GeoCache& cache, const Network& net, uint32_t id) {
  cache.dirtyRoads.insert(id);
  if (const Road* r = net.findRoad(id)) {
    cache.dirtyNodes.insert(r->a);
    cache.dirtyNodes.insert(r->b);
  }
  cache.decalsDirty = true;
}

// Two vertex tints are one colour.
inline bool sameTint(vec3 a, vec3 b) { return glm::length(a - b) < 1e-6f; }

inline int32_t countTint(const MeshData& mesh, vec3 tint) {
  int32_t n = 0;
  for (const MeshVertex& v : mesh.solid.vertices)
    if (std::fabs(v.tint.x - tint.x) < 1e-6f && std::fabs(v.tint.y - tint.y) < 1e-6f &&
        std::fabs(v.tint.z - tint.z) < 1e-6f)
      ++n;
  return n;
}

}  // namespace tarvane
