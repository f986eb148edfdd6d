#pragma once

// Small maps for the OpenDRIVE writer tests, built in code, and the export
// of one to text.

#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/geo_cache.h"
#include "geometry/geo_fixtures.h"
#include "model/enums.h"
#include "model/ramps.h"
#include "opendrive/odr_writer.h"
#include "support/profile_fixtures.h"
#include "support/scenario_maps.h"

namespace tarvane {

// Plan point of a paramPoly3 geometry at the normalised parameter p.
inline void planPointAt(const OGeometry& g, double p, double& x, double& y) {
  const double u = g.bU * p + g.cU * p * p + g.dU * p * p * p;
  const double v = g.bV * p + g.cV * p * p + g.dV * p * p * p;
  x = g.x + u * std::cos(g.hdg) - v * std::sin(g.hdg);
  y = g.y + u * std::sin(g.hdg) + v * std::cos(g.hdg);
}

// The document and stats of one export of the map, its cache built as the
// windowless commands build it.
struct OdrExportResult {
  std::string text;
  OdrStats stats;
};

inline OdrExportResult exportToText(const Network& net, int32_t revMinor = 6) {
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrExportResult r;
  OdrOptions options;
  options.revMinor = revMinor;
  r.text = openDriveText(net, cache, r.stats, options);
  return r;
}

// Four 60 m streets from the origin (east, south, west, north in plan
// order of creation) under the given junction control.
inline Star fourArms(int32_t control, const Profile& profile = streetAt50()) {
  Star star({0.0f, 90.0f, 180.0f, 270.0f}, 60.0f, profile);
  star.net.findNode(star.centre)->control = control;
  return star;
}

// A 400 m "Highway 3+3" whose rightmost lane splits off at 200 m as a
// branch road of its own; split gets the split node, branch the new road.
inline Network laneSplitHighway(uint32_t* split = nullptr, uint32_t* branch = nullptr) {
  StraightRoad road(400.0f, presetNamed("Highway 3+3"));
  RampOptions options;
  options.kind = LaneSplit;
  int32_t lane = -1;
  const Profile& p = road.net.findRoad(road.road)->profile;
  for (int32_t i = int32_t(p.lanes.size()) - 1; i >= 0 && lane < 0; --i)
    if (p.lanes[size_t(i)].isDrivable()) lane = i;
  std::string error;
  const uint32_t id = road.net.addRamp(road.road, lane, 200.0f, options, &error);
  if (branch) *branch = id;
  if (split && id) *split = road.net.findRoad(id)->a;
  return road.net;
}

// The lane split whose branch bends away within half a metre of the split,
// too soon for it to leave parallel to the trunk first.
inline Network laneSplitShortBranch() {
  uint32_t split = 0, branch = 0;
  Network net = laneSplitHighway(&split, &branch);
  Road* b = net.findRoad(branch);
  const Node* node = net.findNode(split);
  vec3 dir, side;
  if (b && node && net.splitAxis(*node, dir, side))
    b->ctrl.insert(b->ctrl.begin(), node->pos + side * b->offA + dir * 0.4f - side * 0.3f);
  return net;
}

// A one-way motorway whose outer lane splits off and bends away.
inline Network motorwayLaneSplit() {
  uint32_t split = 0, branch = 0;
  Network net = laneSplitHighway(&split, &branch);
  if (Road* b = net.findRoad(branch)) {
    const Node* end = net.findNode(b->b);
    if (end) net.findNode(b->b)->pos += vec3(0.0f, 0.0f, 25.0f);
  }
  return net;
}

// The lane split with both roads beyond it moved 40 m sideways at the
// split, so no lane beyond it lies near a trunk lane.
inline Network laneSplitAside() {
  uint32_t split = 0;
  Network net = laneSplitHighway(&split);
  const uint32_t trunk = net.findNode(split) ? net.findNode(split)->trunk : 0;
  for (Road& r : net.roads)
    if (r.a == split && r.id != trunk) r.offA += 40.0f;
  return net;
}

// Two 50 m roads running from either side into the node between them, each
// with the lanes [Driving -1 3 m, Driving -1 3 m, Driving +1 3 m]: their
// strips line up, but the two ways part at a different boundary on each.
inline Network headOnRoads() {
  Network net;
  Profile p;
  p.lanes = {lane(LaneDriving, 3.0f, -1), lane(LaneDriving, 3.0f, -1), lane(LaneDriving, 3.0f, 1)};
  p.fitToLanes();
  const uint32_t west = net.addNode(vec3(-50.0f, 0.0f, 0.0f));
  const uint32_t middle = net.addNode(vec3(0.0f));
  const uint32_t east = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  net.addRoad(west, middle, p);
  net.addRoad(east, middle, p);
  return net;
}

// Two 50 m streets in line meeting end to end at node 2 (the second one
// reversed), and a third one continuing the second start to start at node 3.
inline Network streetsInLine() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(100.0f, 0.0f, 0.0f));
  const uint32_t d = net.addNode(vec3(150.0f, 0.0f, 0.0f));
  net.addRoad(a, b, streetAt50());
  net.addRoad(c, b, streetAt50());
  net.addRoad(c, d, streetAt50());
  return net;
}

// The streets in line with a 10 m walk on the north side, offset 0, so
// that their lanes lie off their curves; the reversed middle street has its
// walk last, so the cross-sections meet head on.
inline Network lopsidedStreetsInLine() {
  Network net = streetsInLine();
  Profile walk = profileOf({laneOf(LaneSidewalk, 10.0f, 0.15f, 0),
                            laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f)});
  walk.offset = 0.0f;
  for (Road& r : net.roads) r.profile = walk;
  std::reverse(walk.lanes.begin(), walk.lanes.end());
  for (ProfileLane& lane : walk.lanes) lane.dir = -lane.dir;
  net.roads[1].profile = walk;
  return net;
}

// One-way roads that all lead away from the first node, so no traffic
// arrives there and it has no lane connection; a priority crossing of
// streets follows.
inline Network oneWaysThenCrossing() {
  Star paths({0.0f, 120.0f, 240.0f}, 40.0f, presetNamed("One-way 2-lane"));
  Network net = paths.net;
  const uint32_t c = net.addNode(vec3(200.0f, 0.0f, 0.0f));
  for (const vec3 d : {vec3(1, 0, 0), vec3(0, 0, 1), vec3(-1, 0, 0)})
    net.addRoad(c, net.addNode(vec3(200.0f, 0.0f, 0.0f) + d * 60.0f), streetAt50());
  return net;
}

// Two junctions of three streets each, `gap` apart on one street between
// them, both under the given control: a short gap leaves that street only
// a few metres, or less than one, between the junctions' setbacks.
inline Network junctionsApart(float gap, int32_t control) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(gap, 0.0f, 0.0f));
  net.addRoad(a, b, streetAt50());
  for (const float z : {-40.0f, 40.0f}) {
    net.addRoad(a, net.addNode(vec3(0.0f, 0.0f, z)), streetAt50());
    net.addRoad(net.addNode(vec3(gap, 0.0f, z)), b, streetAt50());
  }
  net.findNode(a)->control = control;
  net.findNode(b)->control = control;
  return net;
}

// A signal program: a main group on the east-west arms, a left-turn group
// on the others, pedestrians on the east arm, a group of a road that is no
// arm, two stages (the second short of states) and three detectors.
inline Network programJunction(const Profile& profile = streetAt50(), bool pedestrians = true) {
  Star star = fourArms(ControlSignals, profile);
  const std::vector<uint32_t>& r = star.roads;
  SignalProgram& p = star.net.findNode(star.centre)->program;
  p.enabled = true;
  p.offset = 4.0f;
  p.groups = {{"Main & co", 0, {r[0], r[2]}, 0},
              {"Side left", 0, {r[1], r[3]}, TurnLeft},
              {"Walk", 1, {r[0]}, 0},
              {"Ghost", 0, {9999}, 0}};
  if (!pedestrians) p.groups[2] = {"Cycle", 2, {r[0]}, 0};
  SignalStage a;
  a.name = "A";
  a.duration = 20.0f;
  a.states = {SignalGreen, SignalRed, SignalGreen, SignalRed};
  SignalStage b;
  b.name = "B";
  b.duration = 15.5f;
  b.states = {SignalAmber};
  b.actuated = true;
  b.detectors = {0, 2};
  p.stages = {a, b};
  SignalDetector loop;
  loop.name = "loop";
  loop.road = r[1];
  SignalDetector far;
  far.name = "far";
  far.road = 9999;
  SignalDetector button;
  button.name = "button";
  button.road = r[0];
  button.lane = 0;
  button.distance = 100.0f;
  button.button = true;
  p.detectors = {loop, far, button};
  return star.net;
}

}  // namespace tarvane
