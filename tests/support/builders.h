#pragma once

// Small maps and profiles that tests of several subsystems build on.

#include <cstdint>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

// n lanes one way (driving unless told), dashed between, solid at the edges.
inline Profile driving(int n, float width = 3.5f, int32_t type = LaneDriving) {
  Profile p;
  for (int i = 0; i < n; ++i) p.lanes.push_back(laneOfType(type, width, 1));
  p.fitToLanes();
  for (size_t i = 1; i + 1 < p.marks.size(); ++i) p.marks[i] = MarkDashedWhite;
  p.marks.front() = p.marks.back() = MarkSolidWhite;
  return p;
}

// Two driving lanes whose middle boundary moves by `offset` between s0 and
// s1 along a straight taper.
inline Profile movedMiddle(float s0, float s1, float offset) {
  Profile p = driving(2);
  p.shape.resize(3);
  p.shape[1] = {WidthPoint{s0, 0.0f, TaperStraight}, WidthPoint{s1, offset, TaperStraight}};
  return p;
}

inline float lengthOf(const Network& net, uint32_t road) {
  return net.buildRoadCurve(*net.findRoad(road)).length;
}

// A decal on the first lane's centre of the road at s; its id.
inline uint32_t addLaneDecal(Network& net, uint32_t road, float s) {
  Decal d;
  d.id = net.nextId++;
  d.road = road;
  d.s = s;
  d.t = net.findRoad(road)->profile.laneCenterOffset(0, s);
  net.decals.push_back(d);
  return d.id;
}

// A scenario actor on a lane of a road at s.
inline ScenarioActor actorAt(const char* name, bool ego, uint32_t road, int32_t lane, float s) {
  ScenarioActor a;
  a.name = name;
  a.ego = ego;
  a.road = road;
  a.lane = lane;
  a.s = s;
  return a;
}

}  // namespace tarvane
