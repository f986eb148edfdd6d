#pragma once

// Maps where traffic keeps left, made from right-hand ones.

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

// The country changed to one that drives on the left and every road's lanes
// swapped to the other side, as the editor's driving-side question does. No
// road moves, and the lanes of a split stay where they lie, turned: a branch
// keeps to its side of the trunk, an entrance becoming an exit.
inline Network mirroredToLeftHand(Network net) {
  net.country = "GB";
  net.swapDrivingSide();
  return net;
}

// The country changed to one that drives on the left and every lane turned
// to run the other way. No road moves, and a ramp off a carriageway's outer
// edge stays there, now on its traffic's left: an entrance becomes an exit
// and an exit an entrance.
inline Network lanesTurnedToLeftHand(Network net) {
  net.country = "GB";
  for (Road& road : net.roads)
    for (ProfileLane& lane : road.profile.lanes) lane.dir = -lane.dir;
  for (Node& node : net.nodes) {
    node.manualLinks = false;
    node.links.clear();
  }
  return net;
}

namespace mirror_detail {

inline uint8_t mirroredTurns(uint8_t turns) {
  const uint8_t left = turns & TurnLeft, right = turns & TurnRight;
  return uint8_t((turns & ~(TurnLeft | TurnRight)) | (left ? TurnRight : 0) |
                 (right ? TurnLeft : 0));
}

// Arrow decals 1 right, 2 left, 3 straight+right, 4 straight+left.
inline int32_t mirroredDecalKind(int32_t kind) {
  switch (kind) {
    case 1:
      return 2;
    case 2:
      return 1;
    case 3:
      return 4;
    case 4:
      return 3;
    default:
      return kind;
  }
}

inline void mirrorPoint(vec3& p) { p.x = -p.x; }

// Each row of the grid read from its other end, the grid's x span mirrored.
inline void mirrorGridRows(float* values, int32_t resX, int32_t resZ) {
  if (!values) return;
  for (int32_t j = 0; j < resZ; ++j) {
    float* row = values + size_t(j) * size_t(resX);
    std::reverse(row, row + resX);
  }
}

// A place on a lane with the road's lanes counted from the other side.
inline void mirrorLanePos(const Network& net, LanePos& p) {
  const Road* road = net.findRoad(p.road);
  if (!road) return;
  p.lane = mirroredLane(p.lane, int32_t(road->profile.lanes.size()));
  p.lateral = -p.lateral;
}

}  // namespace mirror_detail

// The map's mirror image, x to -x, with traffic on the left: every road runs
// where the mirror puts it, so a ramp drawn off the right leaves the left of
// its carriageway, the side left-hand traffic leaves from. Everything placed
// across a road (signs, decals, piers, barriers, areas, lane positions) and
// every heading goes with the reflection; left and right turns trade places.
inline Network mirrorImageToLeftHand(Network net) {
  using namespace mirror_detail;
  for (Node& node : net.nodes) mirrorPoint(node.pos);
  for (Road& road : net.roads) {
    for (vec3& p : road.ctrl) mirrorPoint(p);
    road.bank = -road.bank;  // the raised side is the other one
    for (ProfileLane& lane : road.profile.lanes) lane.turns = mirroredTurns(lane.turns);
  }
  for (Node& node : net.nodes)
    for (SignalGroup& g : node.program.groups) g.turns = mirroredTurns(g.turns);
  // Lane positions count lanes from the left: read before the swap turns
  // every profile round.
  auto lanePos = [&net](LanePos& p) { mirrorLanePos(net, p); };
  for (Route& route : net.routes)
    for (LanePos& p : route.points) lanePos(p);
  for (Scenario& sc : net.scenarios) {
    forEachScenarioPos(sc, lanePos);
    for (ScenarioEvent& ev : sc.events) {
      for (vec3& p : ev.path) mirrorPoint(p);
      if (ev.action == kActionMoveSideways) ev.offset = -ev.offset;
      if (ev.action == kActionChangeLane && ev.actor >= 0 && size_t(ev.actor) < sc.actors.size())
        if (const Road* road = net.findRoad(sc.actors[size_t(ev.actor)].road))
          ev.lane = mirroredLane(ev.lane, int32_t(road->profile.lanes.size()));
    }
    float& from = sc.environment.wind[1];
    from = std::fmod(360.0f - from, 360.0f);
  }
  for (Decal& d : net.decals) {
    d.kind = mirroredDecalKind(d.kind);
    if (d.road != 0) {
      d.t = -d.t;
      d.rot = -d.rot;
    } else {
      mirrorPoint(d.pos);
      d.rot = 180.0f - d.rot;
    }
  }
  for (Sign& g : net.signs) g.lateral = -g.lateral;
  for (Pier& p : net.piers) p.lateral = -p.lateral;
  for (Barrier& b : net.barriers) {
    b.line = mirroredLine(b.line);
    b.shift = -b.shift;
  }
  for (Area& a : net.areas)
    for (vec2& p : a.pts) p.y = -p.y;
  for (Prop& p : net.props) {
    mirrorPoint(p.pos);
    p.yaw = -p.yaw;
  }
  for (Underlay& u : net.underlays)
    for (size_t k = 0; k < 3; ++k) u.affine[k] = -u.affine[k];
  Terrain& ground = net.terrain;
  ground.originX = -(ground.originX + float(ground.resX - 1) * ground.cell);
  const size_t samples = size_t(std::max(ground.resX, 0)) * size_t(std::max(ground.resZ, 0));
  if (samples > 0 && ground.heights.size() == samples)
    mirrorGridRows(ground.mutableHeights(), ground.resX, ground.resZ);
  if (samples > 0 && ground.water.size() == samples)
    mirrorGridRows(ground.mutableWater(), ground.resX, ground.resZ);
  // Each cross-section turned round, lanes keeping their way, with a split's
  // side shifts and the hand-set lane links: the reflection across the roads.
  for (Node& node : net.nodes)
    for (LaneLink& link : node.links) {
      const Road* from = net.findRoad(link.fromRoad);
      const Road* to = net.findRoad(link.toRoad);
      if (from) link.fromLane = mirroredLane(link.fromLane, int32_t(from->profile.lanes.size()));
      if (to) link.toLane = mirroredLane(link.toLane, int32_t(to->profile.lanes.size()));
    }
  for (Road& road : net.roads) {
    road.profile.reverse();
    for (ProfileLane& lane : road.profile.lanes) lane.dir = -lane.dir;
    std::swap(road.lightsLeft, road.lightsRight);
    std::swap(road.treesLeft, road.treesRight);
    road.offA = -road.offA;
    road.offB = -road.offB;
  }
  net.country = "GB";
  return net;
}

// A map as drawn and each way a user gets a left-hand map from it: the
// editor's driving-side swap, its mirror image and every lane turned round.
struct MapHand {
  const char* name;
  Network (*make)(Network);
};
inline const MapHand kMapHands[] = {{"right-hand", [](Network n) { return n; }},
                                    {"driving side swapped", mirroredToLeftHand},
                                    {"mirror image", mirrorImageToLeftHand},
                                    {"lanes turned", lanesTurnedToLeftHand}};
// The left-hand forms alone.
inline const std::span<const MapHand> kLeftHands = std::span(kMapHands).subspan(1);

}  // namespace tarvane
