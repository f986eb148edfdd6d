#pragma once

// Maps built in code for the scenario and simulation tests, each with its
// geometry cache built: a straight divided road, a four-arm junction, a
// roundabout, a motorway with an entrance and an exit, a one-way motorway
// with an entrance and a street on a grade; and a curved banked road
// without its cache.

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "model/ramps.h"

namespace tarvane {

inline Profile scenarioPreset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return Profile{};
}

struct ScenarioMap {
  Network net;
  GeoCache cache;

  void build() {
    cache.gpuUpload = false;
    cache.allDirty = true;
    cache.update(net);
  }
};

// The 2-lane street with both driving lanes limited to 50 km/h.
inline Profile streetAt50() {
  Profile p = scenarioPreset("2-lane street");
  for (ProfileLane& lane : p.lanes)
    if (lane.type == LaneDriving) lane.speed = 50.0f;
  return p;
}

// A road from (0, 0, 0) through two control points that bends left and
// climbs, banked at a fixed 4 %, whose right lane widens by 0.5 m at 50 m
// and whose centre line turns dashed over [30, 60).
inline Network curvedBankedRoad() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(90.0f, 6.0f, -60.0f));
  Profile p = streetAt50();
  p.addWidthPoint(2, 1, 30.0f, 0.0f, TaperSmooth);
  p.addWidthPoint(2, 1, 50.0f, 0.5f, TaperSmooth);
  p.setMarkSpan(2, 30.0f, 60.0f, MarkDashedWhite);
  const uint32_t id = net.addRoad(a, b, p);
  Road* road = net.findRoad(id);
  road->ctrl = {vec3(40.0f, 2.0f, 0.0f), vec3(75.0f, 4.0f, -25.0f)};
  road->bankMode = BankFixed;
  road->bank = 4.0f;
  return net;
}

// 500 m along +x; lanes: 0 sidewalk, 1 and 2 westbound, 3 median, 4 and 5
// eastbound, 6 sidewalk.
struct StraightRoadMap : ScenarioMap {
  uint32_t road = 0;
};
inline constexpr float kStraightLength = 500.0f;
inline constexpr int32_t kEndingLane = 5;
inline constexpr float kLaneEndsAt = 300.0f;  // where the ending variant's lane 5 has gone

// endingLane: the outer eastbound lane tapers away to nothing at 300 m.
// A longer road leaves room for a run that goes on past it.
inline StraightRoadMap straightRoadMap(bool endingLane = false, float length = kStraightLength) {
  StraightRoadMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(length, 0.0f, 0.0f));
  Profile p = scenarioPreset("Avenue 4-lane divided");
  if (endingLane) {
    // A straight taper, so the lane's width reaches zero exactly where it ends.
    const float taper = standardTaperLength(p.lanes[kEndingLane].width);
    p.taperLanes(kEndingLane, kEndingLane, 1, kLaneEndsAt - taper, taper, false, TaperStraight);
  }
  m.road = m.net.addRoad(a, b, p);
  m.build();
  return m;
}

// Two 2-lane streets crossing at the origin, 150 m arms: west (ends at the
// node), east (starts there), north (ends) and south (starts). Two signal
// phases (west and east, then north and south), a stop rule on north and
// south, and a program of two vehicle groups in the same pairs, enabled
// only when asked for. Shorter arms keep the files written of it small.
struct JunctionMap : ScenarioMap {
  uint32_t node = 0;
  uint32_t west = 0;
  uint32_t east = 0;
  uint32_t north = 0;
  uint32_t south = 0;
};
inline constexpr float kArmLength = 150.0f;

inline JunctionMap fourArmJunction(int32_t control, bool program = false, float arm = kArmLength) {
  JunctionMap m;
  const Profile street = scenarioPreset("2-lane street");
  m.node = m.net.addNode(vec3(0.0f));
  const uint32_t w = m.net.addNode(vec3(-arm, 0.0f, 0.0f));
  const uint32_t e = m.net.addNode(vec3(arm, 0.0f, 0.0f));
  const uint32_t n = m.net.addNode(vec3(0.0f, 0.0f, -arm));
  const uint32_t s = m.net.addNode(vec3(0.0f, 0.0f, arm));
  m.west = m.net.addRoad(w, m.node, street);
  m.east = m.net.addRoad(m.node, e, street);
  m.north = m.net.addRoad(n, m.node, street);
  m.south = m.net.addRoad(m.node, s, street);
  Node& node = *m.net.findNode(m.node);
  node.control = control;
  SignalPhase ew;
  ew.roads = {m.west, m.east};
  SignalPhase ns;
  ns.roads = {m.north, m.south};
  node.phases = {ew, ns};
  node.rules = {{m.north, 3}, {m.south, 3}};
  SignalGroup g1;
  g1.name = "EW";
  g1.roads = {m.west, m.east};
  SignalGroup g2;
  g2.name = "NS";
  g2.roads = {m.north, m.south};
  node.program.groups = {g1, g2};
  SignalStage s1;
  s1.name = "EW";
  s1.duration = 30.0f;
  s1.states = {SignalGreen, SignalRed};
  SignalStage s2;
  s2.name = "NS";
  s2.duration = 20.0f;
  s2.states = {SignalRed, SignalGreen};
  node.program.stages = {s1, s2};
  node.program.enabled = program;
  m.build();
  return m;
}

// A roundabout with four 150 m arms laid out as the four-arm junction's.
inline JunctionMap roundaboutMap() {
  JunctionMap m = fourArmJunction(ControlRoundabout);
  Node& node = *m.net.findNode(m.node);
  node.phases.clear();
  node.rules.clear();
  node.program = SignalProgram{};
  m.build();
  return m;
}

// A "Highway 3+3" motorway along +x, 1500 m, with an entrance joining
// eastbound at 300 m and an exit leaving it at 1000 m, made by the ramp edit.
struct MotorwayMap : ScenarioMap {
  uint32_t before = 0;    // 0 .. 300 m, ends at the entrance gore
  uint32_t between = 0;   // 300 .. 1000 m, the trunk of both gores
  uint32_t after = 0;     // 1000 .. 1500 m
  uint32_t entrance = 0;  // the entrance ramp, ends at its gore
  uint32_t exit = 0;      // the exit ramp, starts at its gore
  uint32_t entranceGore = 0;
  uint32_t exitGore = 0;
};

inline MotorwayMap motorwayMap() {
  MotorwayMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(1500.0f, 0.0f, 0.0f));
  m.before = m.net.addRoad(a, b, scenarioPreset("Highway 3+3"));
  RampOptions exit;
  m.exit = m.net.addRamp(m.before, 9, 1000.0f, exit);
  m.exitGore = m.exit ? m.net.findRoad(m.exit)->a : 0;
  m.after = m.exitGore ? m.net.findNode(m.exitGore)->trunk : 0;
  for (const Road& r : m.net.roads)
    if (r.a == m.exitGore && r.id != m.exit) m.after = r.id;
  RampOptions entrance;
  entrance.kind = Entrance;
  m.entrance = m.net.addRamp(m.before, 8, 300.0f, entrance);
  m.entranceGore = m.entrance ? m.net.findRoad(m.entrance)->b : 0;
  m.between = m.entranceGore ? m.net.findNode(m.entranceGore)->trunk : 0;
  m.build();
  return m;
}

// One 2-lane street from (0, 0, 0) to the end point.
inline ScenarioMap streetTo(vec3 end) {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(end);
  m.net.addRoad(a, b, scenarioPreset("2-lane street"));
  m.build();
  return m;
}

// One 2-lane street from (0, 0, 0) climbing 10 % to (200, 20, 0): its 3D
// length is 201 m, its plan length 200 m.
inline ScenarioMap gradedStreet() { return streetTo(vec3(200.0f, 20.0f, 0.0f)); }

// A one-way motorway of three lanes running way (+1 along its curve, -1
// against it), 1200 m along +x, with an entrance joining at 500 m on its
// traffic's right.
inline ScenarioMap oneWayMotorway(int32_t way) {
  const Profile highway = scenarioPreset("Highway 3+3");
  Profile p = highway;
  p.lanes.assign(highway.lanes.begin() + 6, highway.lanes.end());
  p.marks.assign(highway.marks.begin() + 6, highway.marks.end());
  for (ProfileLane& lane : p.lanes)
    if (lane.dir != 0) lane.dir = way;
  if (way < 0) {
    std::reverse(p.lanes.begin(), p.lanes.end());
    std::reverse(p.marks.begin(), p.marks.end());
  }
  p.fitToLanes();
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(1200.0f, 0.0f, 0.0f));
  const uint32_t road = m.net.addRoad(a, b, p);
  RampOptions entrance;
  entrance.kind = Entrance;
  m.net.addRamp(road, way > 0 ? 3 : 1, 500.0f, entrance);
  m.build();
  return m;
}

}  // namespace tarvane
