#pragma once

// Seeded towns of many junctions: a crooked grid of streets whose crossings
// are roundabouts of one to three ring lanes, signals, all-way stops,
// priority junctions and now and then a lane split, with roads of a metre
// to a hundred between the junctions' setbacks, one-way streets, and long
// roads leading in from outside. The same seed always gives the same town.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "model/ramps.h"
#include "support/left_hand_maps.h"
#include "support/shape_maps.h"

namespace tarvane {

namespace town_detail {

inline Profile preset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return Profile{};
}

// A street's profile: the arm profiles of the seeded junctions, now and
// then one way only.
inline Profile streetProfile(shape_detail::Draw& d) {
  Profile p = shape_detail::armProfile(d);
  // Wide streets make setbacks longer than the blocks: keep to two lanes each way.
  int32_t forward = 0, backward = 0;
  for (const ProfileLane& l : p.lanes)
    if (l.type == LaneDriving) (l.dir > 0 ? forward : backward) += 1;
  if (forward <= 2 && backward <= 2) return p;
  return d.chance(0.5f) ? preset("2-lane street") : preset("One-way 2-lane");
}

}  // namespace town_detail

// Columns and rows of crossings `gap` metres apart, drawn per column and
// row: most 40 to 130 m, some 22 to 32 m, which leaves a road of a few
// metres or less between two junctions' setbacks.
inline Network townMap(uint32_t seed) {
  using namespace shape_detail;
  Draw d(seed * 2246822519u + 7u);
  Network net;
  const int32_t cols = d.count(3, 5), rows = d.count(3, 4);
  std::vector<float> xs{0.0f}, zs{0.0f};
  // Short blocks by column and row; no roundabout stands beside one, as a
  // ring and its mouths want more than the block holds.
  std::vector<bool> shortCol(size_t(cols), false), shortRow(size_t(rows), false);
  const auto gap = [&d](std::vector<bool>& isShort, int32_t i) {
    if (!d.chance(0.25f)) return d.between(40.0f, 130.0f);
    isShort[size_t(i - 1)] = isShort[size_t(i)] = true;
    return d.between(22.0f, 32.0f);
  };
  for (int32_t i = 1; i < cols; ++i) xs.push_back(xs.back() + gap(shortCol, i));
  for (int32_t j = 1; j < rows; ++j) zs.push_back(zs.back() + gap(shortRow, j));
  std::vector<uint32_t> grid;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i)
      grid.push_back(net.addNode(vec3(xs[size_t(i)] + d.between(-3.0f, 3.0f), 0.0f,
                                      zs[size_t(j)] + d.between(-3.0f, 3.0f))));
  const auto at = [&](int32_t i, int32_t j) { return grid[size_t(j * cols + i)]; };
  const auto street = [&](uint32_t a, uint32_t b) {
    // Drawn either way, so one-way streets run both ways through the town.
    if (d.chance(0.5f)) std::swap(a, b);
    return net.addRoad(a, b, town_detail::streetProfile(d));
  };
  std::vector<uint32_t> streets;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i) {
      // A few blocks run together: not every crossing has four arms.
      if (i + 1 < cols && (j == 0 || j + 1 == rows || !d.chance(0.15f)))
        streets.push_back(street(at(i, j), at(i + 1, j)));
      if (j + 1 < rows && (i == 0 || i + 1 == cols || !d.chance(0.15f)))
        streets.push_back(street(at(i, j), at(i, j + 1)));
    }
  // Roads from outside to every crossing of the edge, long enough for the
  // templates that ask for a run-up.
  const auto inbound = [&](uint32_t node, vec3 out) {
    const vec3 p = net.findNode(node)->pos;
    const float length = d.between(150.0f, 320.0f);
    Profile profile = shape_detail::armProfile(d);
    const uint32_t far = net.addNode(p + out * length);
    streets.push_back(d.chance(0.5f) ? net.addRoad(far, node, profile)
                                     : net.addRoad(node, far, profile));
  };
  for (int32_t i = 0; i < cols; ++i) {
    inbound(at(i, 0), vec3(0.0f, 0.0f, -1.0f));
    inbound(at(i, rows - 1), vec3(0.0f, 0.0f, 1.0f));
  }
  for (int32_t j = 0; j < rows; ++j) {
    inbound(at(0, j), vec3(-1.0f, 0.0f, 0.0f));
    inbound(at(cols - 1, j), vec3(1.0f, 0.0f, 0.0f));
  }
  // Each crossing's control; a roundabout is followed by other kinds.
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i) {
      Node& node = *net.findNode(at(i, j));
      const float pick = d.unit();
      if (pick < 0.3f && !shortCol[size_t(i)] && !shortRow[size_t(j)]) {
        node.control = ControlRoundabout;
        node.roundaboutRadius = d.between(12.0f, 22.0f);
        const float ring = 4.5f * float(d.count(1, 3));
        node.islandRadius = std::max(3.0f, node.roundaboutRadius - ring);
      } else {
        node.control = pick < 0.55f   ? ControlSignals
                       : pick < 0.75f ? ControlAllWayStop
                                      : ControlPriority;
      }
    }
  // A lane split on one long road in from outside.
  for (uint32_t id : streets) {
    Road& r = *net.findRoad(id);
    const float length = net.buildRoadCurve(r).length;
    if (length < 200.0f || !d.chance(0.5f)) continue;
    int32_t lane = -1;
    for (size_t l = 0; l < r.profile.lanes.size(); ++l)
      if (r.profile.lanes[l].isDrivable()) lane = int32_t(l);
    if (lane < 0) continue;
    RampOptions options;
    options.kind = LaneSplit;
    options.angle = d.between(15.0f, 35.0f);
    options.radius = d.between(80.0f, 200.0f);
    net.addRamp(id, lane, length * 0.5f, options);
    break;
  }
  return net;
}

// The town in each form a map takes: as drawn, made left-hand by the
// editor's swap, as its mirror image and with every lane turned.
struct TownForm {
  std::string name;
  Network net;
};

inline std::vector<TownForm> townForms(uint32_t seed) {
  const Network drawn = townMap(seed);
  const std::string base = "town " + std::to_string(seed);
  return {{base, drawn},
          {base + ", editor's swap", mirroredToLeftHand(drawn)},
          {base + ", mirror image", mirrorImageToLeftHand(drawn)},
          {base + ", lanes turned", lanesTurnedToLeftHand(drawn)}};
}

}  // namespace tarvane
