#pragma once

// The generated maps the geometry benchmarks and the scale tests run on.

#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <random>
#include <unordered_map>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

inline constexpr int32_t kGridRoads = 2000;
inline constexpr float kGridSpacing = 60.0f;

inline Profile streetProfile() {
  Profile street;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") street = p;
  return street;
}

// A T junction of two streets and a road of `lanes` lanes, lines between
// them: all running into the junction (oneWay) or their directions
// alternating; `joined`: the road runs on from its far end as a copy of
// itself (its lanes aligned across the join).
inline Network manyLanesJunction(int32_t lanes, bool oneWay = false, bool joined = false) {
  Network net;
  const Profile street = streetProfile();
  Profile wide = street;
  ProfileLane lane = street.lanes[1];
  wide.lanes.clear();
  for (int32_t i = 0; i < lanes; ++i) {
    lane.dir = oneWay || i % 2 != 0 ? 1 : -1;
    wide.lanes.push_back(lane);
  }
  wide.marks.assign(size_t(lanes) + 1, MarkDashedWhite);
  wide.marks.front() = wide.marks.back() = MarkSolidWhite;
  wide.fitToLanes();
  const uint32_t centre = net.addNode(vec3(0.0f));
  const uint32_t tail = net.addNode(vec3(-80.0f, 0.0f, 0.0f));
  net.addRoad(tail, centre, wide);
  net.addRoad(centre, net.addNode(vec3(80.0f, 0.0f, 0.0f)), street);
  net.addRoad(centre, net.addNode(vec3(0.0f, 0.0f, 70.0f)), street);
  if (joined) net.addRoad(net.addNode(vec3(-160.0f, 0.0f, 0.0f)), tail, wide);
  return net;
}

// A street grid of rows by columns of nodes, roads added row by row until
// there are `roads`: crossroads inside, T junctions along the edges. The
// default is 32 rows by 33 columns.
inline Network gridMap(int32_t roads = kGridRoads) {
  Network net;
  const Profile street = streetProfile();
  const int32_t cols = int32_t(std::ceil(std::sqrt(double(roads) / 2.0))) + 1;
  int32_t rows = cols - 1;
  while (rows * (cols - 1) + (rows - 1) * cols < roads) ++rows;
  std::vector<uint32_t> ids;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      ids.push_back(net.addNode(vec3(float(c) * kGridSpacing, 0.0f, float(r) * kGridSpacing)));
  for (int32_t r = 0; r < rows && int32_t(net.roads.size()) < roads; ++r) {
    for (int32_t c = 0; c < cols && int32_t(net.roads.size()) < roads; ++c) {
      const uint32_t here = ids[size_t(r * cols + c)];
      if (c + 1 < cols) net.addRoad(here, ids[size_t(r * cols + c + 1)], street);
      if (r + 1 < rows && int32_t(net.roads.size()) < roads)
        net.addRoad(here, ids[size_t((r + 1) * cols + c)], street);
    }
  }
  return net;
}

// A random planar network of about `roads` roads: jittered nodes on rolling
// ground, curved roads (one control point pushed sideways) to the right and
// down, and a diagonal in some cells. Planar because a cell gets at most one
// diagonal and the jitter and bends stay well inside the cells.
inline Network randomMap(int32_t roads, uint32_t seed = 7u) {
  Network net;
  const Profile street = streetProfile();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // About 2.3 roads per node: right, down and a diagonal in every third cell.
  const int32_t cols = std::max(2, int32_t(std::ceil(std::sqrt(double(roads) / 2.33))));
  const int32_t rows = std::max(2, (roads + 2 * cols) / int32_t(2.33f * float(cols)) + 1);
  auto height = [](float x, float z) {
    return 6.0f * std::sin(x * 0.004f) * std::cos(z * 0.003f) + 3.0f * std::sin(z * 0.011f);
  };
  std::vector<uint32_t> ids;
  std::vector<vec3> pos;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const float x = float(c) * kGridSpacing + unit(rng) * 9.0f;
      const float z = float(r) * kGridSpacing + unit(rng) * 9.0f;
      pos.push_back(vec3(x, height(x, z), z));
      ids.push_back(net.addNode(pos.back()));
    }
  auto link = [&](size_t i, size_t j) {
    if (int32_t(net.roads.size()) >= roads) return;
    const uint32_t id = net.addRoad(ids[i], ids[j], street);
    const vec3 d = pos[j] - pos[i];
    const vec3 side = glm::normalize(vec3(-d.z, 0.0f, d.x));
    const vec3 mid = (pos[i] + pos[j]) * 0.5f + side * (unit(rng) * 7.0f);
    net.roads.back().ctrl.push_back(vec3(mid.x, height(mid.x, mid.z), mid.z));
    (void)id;
  };
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const size_t here = size_t(r * cols + c);
      if (c + 1 < cols) link(here, here + 1);
      if (r + 1 < rows) link(here, here + size_t(cols));
      if (r + 1 < rows && c + 1 < cols && rng() % 3 == 0) link(here, here + size_t(cols) + 1);
    }
  return net;
}

// The street grid with two barriers, two signs and a decal on every road and
// a tunnel on every tenth.
inline Network furnishedGrid(int32_t roads = kGridRoads) {
  Network net = gridMap(roads);
  uint32_t id = 100000;
  for (size_t i = 0; i < net.roads.size(); ++i) {
    const Road& road = net.roads[i];
    for (int32_t line : {LineLeftEdge, LineRightEdge}) {
      Barrier b;
      b.id = ++id;
      b.road = road.id;
      b.kind = 0;
      b.s0 = 0.0f;
      b.s1 = kGridSpacing;
      b.line = line;
      net.barriers.push_back(b);
    }
    for (int32_t facing : {1, -1}) {
      Sign s;
      s.id = ++id;
      s.road = road.id;
      s.s = facing > 0 ? 15.0f : kGridSpacing - 15.0f;
      s.lateral = facing > 0 ? 6.5f : -6.5f;
      s.facing = facing;
      s.kind = int32_t(i % 27);
      net.signs.push_back(s);
    }
    Decal d;
    d.id = ++id;
    d.road = road.id;
    d.kind = int32_t(i % 11);
    d.s = kGridSpacing / 2.0f;
    d.t = 1.75f;
    net.decals.push_back(d);
    if (i % 10 == 0) {
      Tunnel t;
      t.id = ++id;
      t.road = road.id;
      t.s0 = 15.0f;
      t.s1 = 45.0f;
      net.tunnels.push_back(t);
    }
  }
  return net;
}

// Copies of the grid side by side, one grid width (plus a gap) apart.
inline Network gridCopies(int32_t copies) {
  const Network grid = gridMap();
  if (copies == 1) return grid;
  Network net;
  const float shift = 34.0f * kGridSpacing;
  for (int32_t k = 0; k < copies; ++k) {
    std::unordered_map<uint32_t, uint32_t> ids;
    for (const Node& n : grid.nodes)
      ids[n.id] = net.addNode(n.pos + vec3(shift * float(k), 0.0f, 0.0f));
    for (const Road& r : grid.roads) net.addRoad(ids[r.a], ids[r.b], r.profile);
  }
  return net;
}

}  // namespace tarvane
