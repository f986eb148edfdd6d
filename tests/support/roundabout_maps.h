#pragma once

// Roundabouts whose arms differ from one another: wider arms than the
// ring's lanes, arms with a median.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

// A two-way street with n driving lanes of 3.5 m each way between 2.5 m
// sidewalks; with a median of that width between the two ways.
inline Profile streetOfLanes(int n, float median = 0.0f) {
  std::vector<ProfileLane> lanes = {laneOfType(LaneSidewalk, 2.5f, 0)};
  for (int i = 0; i < n; ++i) lanes.push_back(laneOfType(LaneDriving, 3.5f, -1));
  if (median > 0.0f) lanes.push_back(laneOfType(LaneMedian, median, 0));
  for (int i = 0; i < n; ++i) lanes.push_back(laneOfType(LaneDriving, 3.5f, 1));
  lanes.push_back(laneOfType(LaneSidewalk, 2.5f, 0));
  Profile p;
  p.lanes = std::move(lanes);
  p.fitToLanes();
  for (size_t i = 1; i + 1 < p.marks.size(); ++i) {
    const ProfileLane& a = p.lanes[i - 1];
    const ProfileLane& b = p.lanes[i];
    if (a.type == LaneDriving && b.type == LaneDriving)
      p.marks[i] = a.dir == b.dir ? MarkDashedWhite : MarkDoubleYellow;
  }
  return p;
}

// A roundabout (ring radius 16 m, island 7 m) with arms 80 m long at 90,
// 210 and 330 degrees, each with its profile (the last one given serves
// the arms after it); centre gets the ring's node.
inline Network roundaboutOfArms(const std::vector<Profile>& profiles, uint32_t* centre = nullptr) {
  Network net;
  const uint32_t c = net.addNode(vec3(0.0f));
  Node* node = net.findNode(c);
  node->control = ControlRoundabout;
  node->roundaboutRadius = 16.0f;
  node->islandRadius = 7.0f;
  for (int k = 0; k < 3; ++k) {
    const float a = (90.0f + 120.0f * float(k)) * 3.14159265f / 180.0f;
    const uint32_t end = net.addNode(vec3(80.0f * std::cos(a), 0.0f, 80.0f * std::sin(a)));
    net.addRoad(c, end, profiles[std::min(size_t(k), profiles.size() - 1)]);
  }
  if (centre) *centre = c;
  return net;
}

// A roundabout drawn from the seed: ring radius 12 to 30 m wide enough for
// one to three lanes of 4.5 m, three to six arms 20 degrees apart or more,
// each 60 to 100 m long, straight or bending up to 25 degrees on the way
// out, with 1 to 4 driving lanes each way (a third of them one way in or
// out), a median of 0.5 to 3 m on some, sidewalks or bike lanes on some.
// Only the generator's raw output is used, so every machine draws alike.
inline Network seededRoundabout(uint32_t seed, uint32_t* centre = nullptr) {
  std::mt19937 rng(seed);
  auto u = [&rng] { return double(rng()) / 4294967296.0; };
  auto pick = [&rng](uint32_t n) { return int(rng() % n); };
  Network net;
  const uint32_t c = net.addNode(vec3(0.0f));
  Node* node = net.findNode(c);
  node->control = ControlRoundabout;
  node->roundaboutRadius = float(12.0 + 18.0 * u());
  const int ringLanes = 1 + pick(3);
  node->islandRadius = std::max(1.5f, node->roundaboutRadius - 1.5f - 4.5f * float(ringLanes));
  const int arms = 3 + pick(4);
  std::vector<double> angles;
  for (int tries = 0; int(angles.size()) < arms && tries < 1000; ++tries) {
    const double a = 360.0 * u();
    bool clear = true;
    for (const double b : angles) clear = clear && std::fabs(std::remainder(a - b, 360.0)) >= 20.0;
    if (clear) angles.push_back(a);
  }
  for (const double angle : angles) {
    const int n = 1 + pick(4);
    const int way = pick(6);  // 0: one way in, 1: one way out, else both
    const double median = pick(3) == 0 ? 0.5 + 2.5 * u() : 0.0;
    const bool walks = pick(2) == 0, bikes = pick(3) == 0;
    std::vector<ProfileLane> lanes;
    if (walks) lanes.push_back(laneOfType(LaneSidewalk, 2.5f, 0));
    if (bikes && way != 0) lanes.push_back(laneOfType(LaneBike, 1.8f, -1));
    if (way != 0)
      for (int i = 0; i < n; ++i) lanes.push_back(laneOfType(LaneDriving, 3.5f, -1));
    if (median > 0.0 && way > 1) lanes.push_back(laneOfType(LaneMedian, float(median), 0));
    if (way != 1)
      for (int i = 0; i < n; ++i) lanes.push_back(laneOfType(LaneDriving, 3.5f, 1));
    if (bikes && way != 1) lanes.push_back(laneOfType(LaneBike, 1.8f, 1));
    if (walks) lanes.push_back(laneOfType(LaneSidewalk, 2.5f, 0));
    Profile p;
    p.lanes = std::move(lanes);
    p.fitToLanes();
    const float length = float(60.0 + 40.0 * u());
    const double bend = pick(2) == 0 ? 0.0 : 50.0 * u() - 25.0;
    auto at = [](double degrees, float r) {
      const double a = degrees * 3.14159265358979 / 180.0;
      return vec3(r * float(std::cos(a)), 0.0f, r * float(std::sin(a)));
    };
    const uint32_t end = net.addNode(at(angle + bend, length));
    // The arm runs from the far end into the ring, so arms end there as
    // often as they start.
    const bool inward = pick(2) == 0;
    const uint32_t road = inward ? net.addRoad(end, c, p) : net.addRoad(c, end, p);
    if (bend != 0.0) net.findRoad(road)->ctrl.push_back(at(angle, length * 0.4f));
  }
  if (centre) *centre = c;
  return net;
}

}  // namespace tarvane
