#pragma once

// Seeded towns of many junctions: a crooked grid of streets whose crossings
// are roundabouts of one to three ring lanes, signals, all-way stops,
// priority junctions and now and then a lane split, with roads of well
// under a metre to a hundred between the junctions' setbacks, one-way
// streets, and long roads leading in from outside. The same seed always
// gives the same town.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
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

// What is left of a road between its junctions' setbacks, m.
inline float roadBetweenSetbacks(const GeoCache& cache, uint32_t road) {
  const RoadGeo* geo = cache.findRoad(road);
  return geo ? geo->curve.length - geo->startSetback - geo->endSetback : 0.0f;
}

// Moves everything beyond a short block's gap (nodes past `middle` along
// `axis`) nearer, until the shortest of the block's roads keeps `target`
// metres between its setbacks, or the block is as short as a crossing's
// room allows: the setbacks follow the move, capped at a share of their
// road, so the move is measured again a few times.
inline void closeShortGap(Network& net, const std::vector<uint32_t>& roads, vec3 axis, float middle,
                          float target) {
  constexpr float kShortestBlock = 12.0f;  // m between the crossings' centres
  float moved = 0.0f, lastMove = 0.0f, lastLeft = 0.0f;
  for (int32_t pass = 0; pass < 8; ++pass) {
    GeoCache cache;
    cache.gpuUpload = false;
    cache.allDirty = true;
    cache.update(net);
    float left = 1e9f, block = 1e9f;
    for (uint32_t id : roads) {
      left = std::min(left, roadBetweenSetbacks(cache, id));
      const Road& r = *net.findRoad(id);
      const vec3 span = net.findNode(r.b)->pos - net.findNode(r.a)->pos;
      block = std::min(block, std::fabs(span.x * axis.x + span.z * axis.z));
    }
    if (std::fabs(left - target) < 0.05f) return;
    // The road left shrinks as fast as the block where no setback is
    // capped, slower where one is.
    float rate = 1.0f;
    if (pass > 0 && std::fabs(moved - lastMove) > 1e-3f)
      rate = std::clamp((left - lastLeft) / (moved - lastMove), 0.1f, 1.0f);
    const float step = std::max((target - left) / rate, kShortestBlock - block);
    if (!(std::fabs(step) > 1e-3f)) return;
    lastMove = moved;
    lastLeft = left;
    moved += step;
    const auto beyond = [&](vec3 p) { return p.x * axis.x + p.z * axis.z > middle; };
    for (Node& n : net.nodes)
      if (beyond(n.pos)) n.pos += axis * step;
    for (Road& r : net.roads)
      for (vec3& p : r.ctrl)
        if (beyond(p)) p += axis * step;
  }
}

// The roads of a short block, all across the gap between two columns or
// two rows of crossings, and the way across it.
struct ShortBlock {
  std::vector<uint32_t> roads;
  vec3 axis{1.0f, 0.0f, 0.0f};
  float target = 0.0f;  // m left on its shortest road between the setbacks
};

// Each short block drawn together until one of its roads keeps well under
// a metre, or a few metres, between its crossings' setbacks. A ring takes
// the most of a short road (its setback runs to 0.8 of it, the others' to
// 0.45): half the blocks get one at an end no other short block meets, and
// keep under a metre. Drawn apart from the town's own draws, which stay as
// they were.
inline void drawShortBlocksTogether(Network& net, uint32_t seed, std::vector<ShortBlock>& blocks) {
  shape_detail::Draw tight(seed * 2654435761u + 3u);
  const auto shortBlocksAt = [&](uint32_t node) {
    int32_t n = 0;
    for (const ShortBlock& block : blocks)
      for (uint32_t id : block.roads) {
        const Road& r = *net.findRoad(id);
        n += r.a == node || r.b == node;
      }
    return n;
  };
  for (ShortBlock& block : blocks) {
    block.target = tight.between(1.5f, 4.0f);
    if (!tight.chance(0.5f)) continue;
    for (uint32_t id : block.roads) {
      const Road& r = *net.findRoad(id);
      const uint32_t end = shortBlocksAt(r.a) == 1 ? r.a : shortBlocksAt(r.b) == 1 ? r.b : 0;
      if (end == 0) continue;
      Node& ring = *net.findNode(end);
      ring.control = ControlRoundabout;
      ring.roundaboutRadius = tight.between(12.0f, 18.0f);
      ring.islandRadius = std::max(3.0f, ring.roundaboutRadius - 4.5f * float(tight.count(1, 3)));
      block.target = tight.between(0.1f, 0.9f);
      break;
    }
  }
  // A block drawn together moves the crossings beyond it, and with them
  // the setbacks of the blocks drawn before: once more over all of them.
  for (int32_t round = 0; round < 2; ++round)
    for (const ShortBlock& block : blocks) {
      if (block.roads.empty()) continue;
      const Road& r = *net.findRoad(block.roads.front());
      const vec3 a = net.findNode(r.a)->pos, b = net.findNode(r.b)->pos;
      const float middle = ((a.x + b.x) * block.axis.x + (a.z + b.z) * block.axis.z) / 2.0f;
      closeShortGap(net, block.roads, block.axis, middle, block.target);
    }
}

}  // namespace town_detail

// Columns and rows of crossings `gap` metres apart, drawn per column and
// row: most 40 to 130 m, some short, drawn together until one road of the
// block keeps well under a metre, or a few metres, between its two
// junctions' setbacks.
inline Network townMap(uint32_t seed) {
  using namespace shape_detail;
  Draw d(seed * 2246822519u + 7u);
  Network net;
  const int32_t cols = d.count(3, 5), rows = d.count(3, 4);
  std::vector<float> xs{0.0f}, zs{0.0f};
  // Short blocks by column and row; the crossings' controls drawn set no
  // roundabout beside one, drawing it together sets some.
  std::vector<bool> shortCol(size_t(cols), false), shortRow(size_t(rows), false);
  // The roads of each block, by the column or row it ends at, and the
  // blocks that are short, the same.
  std::vector<std::vector<uint32_t>> colBlock(static_cast<size_t>(cols)),
      rowBlock(static_cast<size_t>(rows));
  std::vector<int32_t> shortCols, shortRows;
  const auto gap = [&d](std::vector<bool>& isShort, std::vector<int32_t>& gaps, int32_t i) {
    if (!d.chance(0.25f)) return d.between(40.0f, 130.0f);
    isShort[size_t(i - 1)] = isShort[size_t(i)] = true;
    gaps.push_back(i);
    return d.between(22.0f, 32.0f);
  };
  for (int32_t i = 1; i < cols; ++i) xs.push_back(xs.back() + gap(shortCol, shortCols, i));
  for (int32_t j = 1; j < rows; ++j) zs.push_back(zs.back() + gap(shortRow, shortRows, j));
  std::vector<uint32_t> grid;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < cols; ++i) {
      // One draw a statement: arguments are drawn in no set order, and each
      // compiler would draw another town.
      const float dx = d.between(-3.0f, 3.0f);
      const float dz = d.between(-3.0f, 3.0f);
      grid.push_back(net.addNode(vec3(xs[size_t(i)] + dx, 0.0f, zs[size_t(j)] + dz)));
    }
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
      if (i + 1 < cols && (j == 0 || j + 1 == rows || !d.chance(0.15f))) {
        streets.push_back(street(at(i, j), at(i + 1, j)));
        colBlock[size_t(i + 1)].push_back(streets.back());
      }
      if (j + 1 < rows && (i == 0 || i + 1 == cols || !d.chance(0.15f))) {
        streets.push_back(street(at(i, j), at(i, j + 1)));
        rowBlock[size_t(j + 1)].push_back(streets.back());
      }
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
  std::vector<town_detail::ShortBlock> blocks;
  for (int32_t i : shortCols) blocks.push_back({colBlock[size_t(i)], vec3(1.0f, 0.0f, 0.0f)});
  for (int32_t j : shortRows) blocks.push_back({rowBlock[size_t(j)], vec3(0.0f, 0.0f, 1.0f)});
  town_detail::drawShortBlocksTogether(net, seed, blocks);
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
