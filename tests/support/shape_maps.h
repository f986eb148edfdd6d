#pragma once

// Seeded maps of one node each, drawn from a wide variety of arms: a
// roundabout, an ordinary junction or a lane split whose arms have one to
// four lanes each way or one way only, a median or none, sidewalks and bike
// lanes, straight or curved, at random angles some of them close together.
// The same family and seed always give the same map.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "model/ramps.h"

namespace tarvane {

enum class ShapeFamily { Roundabout, Junction, LaneSplit };

inline const char* shapeFamilyName(ShapeFamily f) {
  return f == ShapeFamily::Roundabout ? "roundabout"
         : f == ShapeFamily::Junction ? "junction"
                                      : "lane split";
}

namespace shape_detail {

struct Draw {
  std::mt19937 rng;
  explicit Draw(uint32_t seed) : rng(seed) {}
  float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }
  float between(float lo, float hi) { return lo + (hi - lo) * unit(); }
  int32_t count(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  }
  bool chance(float p) { return unit() < p; }
};

// An arm's cross-section, left edge to right edge, for a road whose
// forward lanes run from its first node to its second: sidewalk, bike lane,
// the lanes against the road, a median, the lanes along it, bike lane,
// sidewalk, as traffic keeping right has them.
inline Profile armProfile(Draw& d) {
  int32_t forward = d.count(1, 4), backward = d.count(1, 4);
  if (d.chance(0.2f)) (d.chance(0.5f) ? backward : forward) = 0;  // one way
  const bool median = forward > 0 && backward > 0 && d.chance(0.35f);
  const float medianWidth = d.between(0.5f, 3.0f);
  const bool walks = d.chance(0.6f), bikes = d.chance(0.35f);
  const float lane = d.between(3.0f, 3.75f);
  std::vector<ProfileLane> lanes;
  std::vector<int32_t> marks = {MarkNone};
  auto add = [&](ProfileLane l, int32_t mark) {
    lanes.push_back(l);
    marks.push_back(mark);
  };
  if (walks) add(laneOfType(LaneSidewalk, d.between(1.5f, 3.0f), 0), MarkNone);
  if (bikes && backward > 0) add(laneOfType(LaneBike, 1.5f, -1), MarkSolidWhite);
  for (int32_t i = 0; i < backward; ++i)
    add(laneOfType(LaneDriving, lane, -1), i + 1 < backward ? MarkDashedWhite : MarkSolidWhite);
  if (median) add(laneOfType(LaneMedian, medianWidth, 0), MarkSolidWhite);
  for (int32_t i = 0; i < forward; ++i)
    add(laneOfType(LaneDriving, lane, 1), i + 1 < forward ? MarkDashedWhite : MarkSolidWhite);
  if (bikes && forward > 0) add(laneOfType(LaneBike, 1.5f, 1), MarkSolidWhite);
  if (walks) add(laneOfType(LaneSidewalk, d.between(1.5f, 3.0f), 0), MarkNone);
  // The line between the two ways is the centre line where they touch.
  if (!median && forward > 0 && backward > 0) {
    const size_t between = size_t((walks ? 1 : 0) + (bikes ? 1 : 0) + backward);
    marks[between] = MarkDoubleYellow;
  }
  Profile p;
  p.lanes = std::move(lanes);
  p.marks = std::move(marks);
  p.fitToLanes();
  return p;
}

// n arm directions in degrees round a node, each at least 20 degrees from
// its neighbours, about a third of them only 20 to 45 degrees on.
inline std::vector<float> armAngles(Draw& d, int32_t n) {
  std::vector<float> gaps(size_t(n), 0.0f);
  float spare = 360.0f;
  for (float& g : gaps) {
    g = d.chance(0.35f) ? d.between(20.0f, 45.0f) : 0.0f;
    spare -= g;
  }
  // The rest of the circle shared among the wide gaps, none below 45.
  int32_t wide = 0;
  for (const float g : gaps) wide += g == 0.0f ? 1 : 0;
  if (wide == 0 || spare < 45.0f * float(wide)) {
    // Too many tight ones: even gaps with a little play.
    const float even = 360.0f / float(n);
    float at = d.between(0.0f, 360.0f);
    std::vector<float> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(at + even * float(i) + d.between(-3.0f, 3.0f));
    return out;
  }
  std::vector<float> share;
  float total = 0.0f;
  for (const float g : gaps) {
    share.push_back(g == 0.0f ? d.between(0.5f, 1.5f) : 0.0f);
    total += share.back();
  }
  const float room = spare - 45.0f * float(wide);
  float at = d.between(0.0f, 360.0f);
  std::vector<float> out;
  for (size_t i = 0; i < gaps.size(); ++i) {
    out.push_back(at);
    at += gaps[i] > 0.0f ? gaps[i] : 45.0f + room * share[i] / total;
  }
  return out;
}

// An arm from the node out along angle degrees: straight or curved, drawn
// towards the node or away from it.
inline void addArm(Network& net, Draw& d, uint32_t node, float angle, float reach) {
  const vec3 centre = net.findNode(node)->pos;
  const float a = angle * 3.14159265f / 180.0f;
  const vec3 dir(std::cos(a), 0.0f, std::sin(a)), side(-dir.z, 0.0f, dir.x);
  const float length = d.between(50.0f, 90.0f);
  const uint32_t far = net.addNode(centre + dir * (reach + length));
  const bool inward = d.chance(0.5f);
  const uint32_t road =
      inward ? net.addRoad(far, node, armProfile(d)) : net.addRoad(node, far, armProfile(d));
  if (d.chance(0.4f)) {
    // A bend away from the node, leaving it straight.
    const vec3 bend =
        centre + dir * (reach + length * 0.6f) + side * (length * d.between(-0.2f, 0.2f));
    net.findRoad(road)->ctrl.push_back(bend);
  }
}

}  // namespace shape_detail

// One node with its arms (a lane split: a road with a lane splitting off).
inline Network shapeMap(ShapeFamily family, uint32_t seed) {
  using namespace shape_detail;
  Draw d(seed * 2654435761u + uint32_t(family) * 97u + 1u);
  Network net;
  if (family == ShapeFamily::LaneSplit) {
    // A trunk with a lane of one of its ways splitting off, straight or curved.
    const float length = d.between(250.0f, 400.0f);
    const uint32_t a = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(vec3(length, 0.0f, 0.0f));
    Profile p = armProfile(d);
    const uint32_t trunk = net.addRoad(a, b, p);
    if (d.chance(0.4f))
      net.findRoad(trunk)->ctrl.push_back(
          vec3(length / 2.0f, 0.0f, length * d.between(-0.1f, 0.1f)));
    std::vector<int32_t> drivable;
    for (size_t i = 0; i < p.lanes.size(); ++i)
      if (p.lanes[i].isDrivable()) drivable.push_back(int32_t(i));
    RampOptions options;
    options.kind = LaneSplit;
    options.angle = d.between(10.0f, 40.0f);
    options.radius = d.between(60.0f, 200.0f);
    // The outer lane of one way, or any lane of it.
    const int32_t lane = d.chance(0.5f)
                             ? drivable.back()
                             : drivable[size_t(d.count(0, int32_t(drivable.size()) - 1))];
    net.addRamp(trunk, lane, length * d.between(0.35f, 0.65f), options);
    return net;
  }
  const uint32_t centre = net.addNode(vec3(0.0f));
  Node& node = *net.findNode(centre);
  float reach = 0.0f;
  if (family == ShapeFamily::Roundabout) {
    node.control = ControlRoundabout;
    node.roundaboutRadius = d.between(12.0f, 30.0f);
    // One to three lanes of ring.
    const float ring = 4.5f * float(d.count(1, 3));
    node.islandRadius = std::max(3.0f, node.roundaboutRadius - ring);
    reach = node.roundaboutRadius;
  } else {
    node.control = d.chance(0.5f) ? ControlPriority : ControlSignals;
  }
  const int32_t arms = family == ShapeFamily::Roundabout ? d.count(3, 6) : d.count(3, 5);
  for (const float angle : armAngles(d, arms)) addArm(net, d, centre, angle, reach);
  return net;
}

// The first roundabout node of the map; 0 when it has none.
inline uint32_t roundaboutNode(const Network& net) {
  for (const Node& n : net.nodes)
    if (n.control == ControlRoundabout) return n.id;
  return 0;
}

}  // namespace tarvane
