#pragma once

// Small maps for driving a car, built in code, and their geometry caches
// built without a GPU. Each feature is added at a plan offset, so that a
// course can hold several of them apart from one another.

#include <cmath>
#include <cstdint>
#include <memory>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

// A map and its cache. It stays where it is: a drive world points into both.
struct DriveMap {
  Network net;
  GeoCache geo;

  DriveMap() {
    geo.gpuUpload = false;
    geo.threads = 1;
  }
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;
  void update() { geo.update(net); }
};

inline ProfileLane driveLane(int32_t type, float width, int32_t dir, float height) {
  ProfileLane lane = laneOfType(type, width, dir);
  lane.height = height;
  return lane;
}

inline Profile driveProfile(std::initializer_list<ProfileLane> lanes) {
  Profile p;
  p.lanes = lanes;
  p.fitToLanes();
  return p;
}

// Two driving lanes, 3.5 m each, one each way: the carriageway spans t = -3.5 .. 3.5.
inline Profile twoLaneRoad() {
  return driveProfile(
      {driveLane(LaneDriving, 3.5f, -1, 0.0f), driveLane(LaneDriving, 3.5f, 1, 0.0f)});
}

// A straight road from a to b; its id.
inline uint32_t addStraightRoad(Network& net, vec3 a, vec3 b, const Profile& profile) {
  const uint32_t na = net.addNode(a);
  const uint32_t nb = net.addNode(b);
  return net.addRoad(na, nb, profile);
}

// Flat ground of the given plan rectangle: no heights, so every height is 0.
inline void flatTerrain(Network& net, float x0, float z0, float width, float depth, float cell) {
  net.terrain.heights.reset();
  net.terrain.water.reset();
  net.terrain.cell = cell;
  net.terrain.originX = x0;
  net.terrain.originZ = z0;
  net.terrain.resX = int32_t(std::lround(width / cell)) + 1;
  net.terrain.resZ = int32_t(std::lround(depth / cell)) + 1;
}

// Sets the water level of every grid sample in the plan rectangle.
inline void floodRect(Network& net, float x0, float z0, float x1, float z1, float level) {
  Terrain& t = net.terrain;
  float* water = t.mutableWater();
  for (int32_t j = 0; j < t.resZ; ++j)
    for (int32_t i = 0; i < t.resX; ++i) {
      const float x = t.originX + float(i) * t.cell;
      const float z = t.originZ + float(j) * t.cell;
      if (x >= x0 && x <= x1 && z >= z0 && z <= z1)
        water[size_t(j) * size_t(t.resX) + size_t(i)] = level;
    }
}

// ---- Features; each returns its main road ----

// A 60 m road along +x with a 0.12 m fence on its right edge (t = 3.5).
inline uint32_t addWallSite(Network& net, vec3 at) {
  const uint32_t road = addStraightRoad(net, at, at + vec3(60.0f, 0.0f, 0.0f), twoLaneRoad());
  Barrier fence;
  fence.id = net.nextId++;
  fence.road = road;
  fence.kind = 6;  // Fence: 1.8 m high, 0.12 m thick
  fence.s0 = 0.0f;
  fence.s1 = 60.0f;
  fence.line = 1;  // right edge
  net.barriers.push_back(fence);
  return road;
}

// A 60 m road along +x, 15 m wide: a sidewalk behind a 0.15 m kerb on the
// left (t -7.5 .. -5), two lanes, a 0.6 m median (t 2 .. 4) and one more lane.
inline uint32_t addKerbSite(Network& net, vec3 at) {
  const Profile p =
      driveProfile({driveLane(LaneSidewalk, 2.5f, 0, 0.15f), driveLane(LaneDriving, 3.5f, -1, 0.0f),
                    driveLane(LaneDriving, 3.5f, 1, 0.0f), driveLane(LaneMedian, 2.0f, 0, 0.6f),
                    driveLane(LaneDriving, 3.5f, 1, 0.0f)});
  return addStraightRoad(net, at, at + vec3(60.0f, 0.0f, 0.0f), p);
}

// A 60 m road along +x lifted 0.5 m over the ground: a step edge on both sides.
inline uint32_t addStepSite(Network& net, vec3 at) {
  return addStraightRoad(net, at + vec3(0.0f, 0.5f, 0.0f), at + vec3(60.0f, 0.5f, 0.0f),
                         twoLaneRoad());
}

// A road along +x on the ground and a deck along +z 6 m above it, crossing
// at at + (40, 0, 0); piers under the deck 12 m before the crossing and on
// the lower road (where it stands on the ground). Returns the deck road.
inline uint32_t addBridgeSite(Network& net, vec3 at) {
  const uint32_t lower = addStraightRoad(net, at, at + vec3(80.0f, 0.0f, 0.0f), twoLaneRoad());
  const uint32_t deck = addStraightRoad(net, at + vec3(40.0f, 6.0f, -40.0f),
                                        at + vec3(40.0f, 6.0f, 40.0f), twoLaneRoad());
  Pier high;
  high.id = net.nextId++;
  high.road = deck;
  high.s = 28.0f;
  net.piers.push_back(high);
  Pier low;
  low.id = net.nextId++;
  low.road = lower;
  low.s = 20.0f;
  net.piers.push_back(low);
  return deck;
}

// An 80 m road along +x whose middle 40 m run in a tunnel of 10 m diameter.
inline uint32_t addTunnelSite(Network& net, vec3 at) {
  const uint32_t road = addStraightRoad(net, at, at + vec3(80.0f, 0.0f, 0.0f), twoLaneRoad());
  Tunnel t;
  t.id = net.nextId++;
  t.road = road;
  t.s0 = 20.0f;
  t.s1 = 60.0f;
  t.diameter = 10.0f;
  net.tunnels.push_back(t);
  return road;
}

// A 100 m road along +x through water standing 0.3 m over it from x + 30
// to x + 45, and 0.6 m over it from x + 65 to x + 80.
inline uint32_t addLakeSite(Network& net, vec3 at) {
  const uint32_t road = addStraightRoad(net, at, at + vec3(100.0f, 0.0f, 0.0f), twoLaneRoad());
  floodRect(net, at.x + 30.0f, at.z - 20.0f, at.x + 45.0f, at.z + 20.0f, at.y + 0.3f);
  floodRect(net, at.x + 65.0f, at.z - 20.0f, at.x + 80.0f, at.z + 20.0f, at.y + 0.6f);
  return road;
}

// Props on open ground in a row along +x, 10 m apart: an oak, a patch of
// grass, a crate and a model no catalogue has.
inline void addPropSite(Network& net, vec3 at) {
  const char* models[] = {"misc/Oak_big", "misc/Grass_01", "misc/Crate", "misc/Missing_thing"};
  for (int32_t i = 0; i < 4; ++i) {
    Prop p;
    p.id = net.nextId++;
    p.model = models[i];
    p.pos = at + vec3(10.0f * float(i), 0.0f, 0.0f);
    net.props.push_back(p);
  }
}

// A straight road 8 km long along +x on flat ground 8.2 km by 400 m.
inline std::unique_ptr<DriveMap> longFlatRoadMap() {
  auto map = std::make_unique<DriveMap>();
  flatTerrain(map->net, -4100.0f, -200.0f, 8200.0f, 400.0f, 8.0f);
  addStraightRoad(map->net, vec3(-4000.0f, 0.0f, 0.0f), vec3(4000.0f, 0.0f, 0.0f), twoLaneRoad());
  map->update();
  return map;
}

// Every feature on the default 1 km terrain, 150 m apart along z.
inline std::unique_ptr<DriveMap> driveCourseMap() {
  auto map = std::make_unique<DriveMap>();
  Network& net = map->net;
  addWallSite(net, vec3(-100.0f, 0.0f, -300.0f));
  addKerbSite(net, vec3(-100.0f, 0.0f, -150.0f));
  addStepSite(net, vec3(-100.0f, 0.0f, 0.0f));
  addBridgeSite(net, vec3(-100.0f, 0.0f, 150.0f));
  addTunnelSite(net, vec3(-100.0f, 0.0f, 300.0f));
  addLakeSite(net, vec3(100.0f, 0.0f, -300.0f));
  addPropSite(net, vec3(100.0f, 0.0f, 0.0f));
  map->update();
  return map;
}

}  // namespace tarvane
