#pragma once

// Maps for autopilot runs, built in code with their caches: a bend of one
// radius after a long straight, a limit that drops where two roads meet, a
// ramp over two roads, and a long straight; and scenarios placed on them.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "support/drive_maps.h"

namespace tarvane {

// Both driving lanes limited to the given speed (km/h).
inline Profile limitedTwoLaneRoad(float kmh) {
  Profile p = twoLaneRoad();
  for (ProfileLane& lane : p.lanes) lane.speed = kmh;
  return p;
}

// The lane that drives along its road (+x for the straight ones).
inline constexpr int32_t kAlongLane = 1;

struct PilotMap : DriveMap {
  uint32_t road = 0;   // the main road
  uint32_t other = 0;  // the second road, where there is one
};

inline constexpr float kBendRadius = 50.0f;
inline constexpr float kBendApproach = 250.0f;

// 250 m along +x to the origin, then half a circle of radius 50 m turning
// left (centre (0, 0, -50)), then 250 m back along -x; one road through
// points on the circle every 10 degrees, limited to 80 km/h.
inline std::unique_ptr<PilotMap> bendMap() {
  auto map = std::make_unique<PilotMap>();
  Network& net = map->net;
  const uint32_t a = net.addNode(vec3(-kBendApproach, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(-kBendApproach, 0.0f, -2.0f * kBendRadius));
  map->road = net.addRoad(a, b, limitedTwoLaneRoad(80.0f));
  Road* road = net.findRoad(map->road);
  road->ctrl.clear();
  for (float x = -200.0f; x < 0.0f; x += 50.0f) road->ctrl.push_back(vec3(x, 0.0f, 0.0f));
  for (int32_t deg = 0; deg <= 180; deg += 10) {
    const float th = float(deg) * kRadiansPerDegree;
    road->ctrl.push_back(
        vec3(kBendRadius * std::sin(th), 0.0f, -kBendRadius + kBendRadius * std::cos(th)));
  }
  for (float x = -50.0f; x > -kBendApproach; x -= 50.0f)
    road->ctrl.push_back(vec3(x, 0.0f, -2.0f * kBendRadius));
  map->update();
  return map;
}

// A 300 m road at 50 km/h along +x from (-300, 0, 0), then a 200 m road at
// 30 km/h on from the origin.
inline std::unique_ptr<PilotMap> limitDropMap() {
  auto map = std::make_unique<PilotMap>();
  Network& net = map->net;
  const uint32_t a = net.addNode(vec3(-300.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(200.0f, 0.0f, 0.0f));
  map->road = net.addRoad(a, b, limitedTwoLaneRoad(50.0f));
  map->other = net.addRoad(b, c, limitedTwoLaneRoad(30.0f));
  map->update();
  return map;
}

// Two 30 m roads along +x climbing 35 % each, meeting at (30, 10.5, 0):
// the main road and other; and a flat 60 m road apart from them at z = 100.
inline std::unique_ptr<PilotMap> rampMap() {
  auto map = std::make_unique<PilotMap>();
  Network& net = map->net;
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(30.0f, 10.5f, 0.0f));
  const uint32_t c = net.addNode(vec3(60.0f, 21.0f, 0.0f));
  map->road = net.addRoad(a, b, twoLaneRoad());
  map->other = net.addRoad(b, c, twoLaneRoad());
  addStraightRoad(net, vec3(0.0f, 0.0f, 100.0f), vec3(60.0f, 0.0f, 100.0f), twoLaneRoad());
  map->update();
  return map;
}

// A straight road of the given length along +x, centred on the origin,
// without limits, on the default terrain (up to 1 km).
inline std::unique_ptr<PilotMap> straightPilotMap(float length) {
  auto map = std::make_unique<PilotMap>();
  map->road = addStraightRoad(map->net, vec3(-length / 2.0f, 0.0f, 0.0f),
                              vec3(length / 2.0f, 0.0f, 0.0f), twoLaneRoad());
  map->update();
  return map;
}

inline ScenarioActor pilotActor(const std::string& name, bool ego, uint32_t road, float s,
                                float speed, int32_t lane = kAlongLane) {
  ScenarioActor a;
  a.name = name;
  a.ego = ego;
  a.road = road;
  a.lane = lane;
  a.s = s;
  a.speed = speed;
  return a;
}

inline Scenario pilotScenario(std::vector<ScenarioActor> actors, float duration) {
  Scenario sc;
  sc.actors = std::move(actors);
  sc.duration = duration;
  return sc;
}

}  // namespace tarvane
