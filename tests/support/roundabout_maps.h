#pragma once

// Roundabouts whose arms differ from one another: wider arms than the
// ring's lanes, arms with a median.

#include <algorithm>
#include <cmath>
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

}  // namespace tarvane
