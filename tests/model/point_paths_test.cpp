/*
 * Checks Network::pointPath, which returns the shortest chain of road points between two points
 * and can also fill a list of the roads used. A PointRef with index -1 names a node, and one with
 * an index from 0 names a control point of a road. A small hand-built map pins exact answers and
 * the empty results. Random maps are then compared with PointGraph, a slow reference built from
 * the same roads, and a last map has coordinates that give no usable distance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <random>
#include <vector>

#include "model/network.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

// ---- Point paths -------------------------------------------------------------------

TEST(PointPaths, ShortestChainOfRoadPoints) {
  Network net;
  const uint32_t n1 = net.addNode({0, 0, 0});
  const uint32_t n2 = net.addNode({100, 0, 0});
  const uint32_t n3 = net.addNode({100, 0, 100});
  // r1 and r2 lead from n1 to n3 in 200 m, while r3 bends out to x = -100 and takes about 318 m.
  // r4 is a component of its own and lone has no road.
  const uint32_t r1 = net.addRoad(n1, n2, lanesOfWidths({3.5f}));
  net.findRoad(r1)->ctrl = {{25, 0, 0}, {50, 0, 0}, {75, 0, 0}};
  const uint32_t r2 = net.addRoad(n2, n3, lanesOfWidths({3.5f}));
  net.findRoad(r2)->ctrl = {{100, 0, 50}};
  const uint32_t r3 = net.addRoad(n1, n3, lanesOfWidths({3.5f}));  // a long detour
  net.findRoad(r3)->ctrl = {{-100, 0, 50}};
  const uint32_t n4 = net.addNode({500, 0, 0});
  const uint32_t n5 = net.addNode({600, 0, 0});
  const uint32_t r4 = net.addRoad(n4, n5, lanesOfWidths({3.5f}));
  const uint32_t lone = net.addNode({0, 0, 500});

  // The old entry must be gone afterwards: pointPath replaces the list and does not append to it.
  std::vector<uint32_t> roads{12345};
  auto path = net.pointPath({r1, 0}, {r1, 2}, &roads);
  EXPECT_EQ(path, (std::vector<PointRef>{{r1, 0}, {r1, 1}, {r1, 2}}));
  EXPECT_EQ(roads, std::vector<uint32_t>{r1});

  path = net.pointPath({n1, -1}, {n3, -1}, &roads);
  EXPECT_EQ(path, (std::vector<PointRef>{
                      {n1, -1}, {r1, 0}, {r1, 1}, {r1, 2}, {n2, -1}, {r2, 0}, {n3, -1}}));
  EXPECT_EQ(roads, (std::vector<uint32_t>{r1, r2}));

  // Roads can be walked against their direction, so r1's control points come out with falling
  // indices.
  path = net.pointPath({r2, 0}, {r1, 1}, &roads);
  EXPECT_EQ(path, (std::vector<PointRef>{{r2, 0}, {n2, -1}, {r1, 2}, {r1, 1}}));
  EXPECT_EQ(roads, (std::vector<uint32_t>{r2, r1}));

  // Start and end are one point: the path holds that point, and no step means no road.
  path = net.pointPath({r3, 0}, {r3, 0}, &roads);
  EXPECT_EQ(path, (std::vector<PointRef>{{r3, 0}}));
  EXPECT_TRUE(roads.empty());

  struct Empty {
    const char* name;
    PointRef from, to;
  };
  // r1 has control points 0 to 2, so index 3 is one past the last.
  const Empty empties[] = {
      {"a road id as a node", {n1, -1}, {r4, -1}},
      {"other component", {n1, -1}, {n5, -1}},
      {"control point out of range", {r1, 3}, {n1, -1}},
      {"node without roads", {lone, -1}, {n1, -1}},
      {"no such id", {n1, -1}, {9999, -1}},
  };
  for (const Empty& e : empties) {
    // Refilled for each case, so an empty list afterwards must come from this call.
    roads = {1};
    EXPECT_TRUE(net.pointPath(e.from, e.to, &roads).empty()) << e.name;
    EXPECT_TRUE(roads.empty()) << e.name;
  }
}

namespace {

// Shortest distances from one road point by plain O(V^2) Dijkstra in double,
// over the same chains of points the roads describe.
struct PointGraph {
  // points, pos and links run in step: one index stands for the same point in all three.
  std::vector<PointRef> points;
  std::vector<vec3> pos;
  std::vector<std::vector<std::pair<size_t, uint32_t>>> links;  // (point, road)

  // Finds a point or adds it to all three lists. A new point gets a zero position, which the
  // constructor overwrites at once.
  size_t indexOf(PointRef p) {
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i] == p) return i;
    points.push_back(p);
    pos.emplace_back(0.0f);
    links.emplace_back();
    return points.size() - 1;
  }

  // Chains each road as a, control points, b. Roads meeting at a node share its index, which is
  // what joins the chains. Nodes without a road do not appear.
  explicit PointGraph(const Network& net) {
    for (const Road& r : net.roads) {
      size_t prev = indexOf({r.a, -1});
      pos[prev] = net.findNode(r.a)->pos;
      // prev moves along the chain with each call, so the calls must follow the road's order.
      // Indices are used because indexOf may grow the vectors and invalidate references.
      auto link = [&](PointRef p, vec3 at) {
        const size_t k = indexOf(p);
        pos[k] = at;
        links[prev].push_back({k, r.id});
        links[k].push_back({prev, r.id});
        prev = k;
      };
      for (size_t i = 0; i < r.ctrl.size(); ++i) link({r.id, int32_t(i)}, r.ctrl[i]);
      link({r.b, -1}, net.findNode(r.b)->pos);
    }
  }

  double edge(size_t a, size_t b) const { return double(glm::length(pos[a] - pos[b])); }

  // Points that cannot be reached keep an infinite distance, which the random test reads as
  // "expect no path".
  std::vector<double> distancesFrom(size_t start) const {
    const double none = std::numeric_limits<double>::infinity();
    std::vector<double> dist(points.size(), none);
    std::vector<bool> done(points.size(), false);
    dist[start] = 0.0;
    for (;;) {
      // points.size() means that no open point has been found yet.
      size_t u = points.size();
      for (size_t i = 0; i < points.size(); ++i)
        if (!done[i] && dist[i] < none && (u == points.size() || dist[i] < dist[u])) u = i;
      if (u == points.size()) return dist;
      done[u] = true;
      for (const auto& [v, road] : links[u]) dist[v] = std::min(dist[v], dist[u] + edge(u, v));
    }
  }

  // The road is compared too, because two roads may join the same two points.
  bool linked(size_t a, size_t b, uint32_t road) const {
    for (const auto& [v, r] : links[a])
      if (v == b && r == road) return true;
    return false;
  }
};

}  // namespace

TEST(PointPaths, AgreeWithAPlainDijkstraOnRandomMaps) {
  for (uint32_t seed : {7u, 1234u, 99991u}) {
    SCOPED_TRACE(seed);
    // Fixed seeds, with remainders in place of a library distribution, give the same draws with
    // each standard library.
    std::mt19937 rng(seed);
    auto coord = [&] { return float(rng() % 2000) / 10.0f; };
    Network net;
    std::vector<uint32_t> nodes;
    for (int i = 0; i < 14; ++i) nodes.push_back(net.addNode({coord(), coord() / 20.0f, coord()}));
    for (int i = 0; i < 18; ++i) {
      // Now and then a loop road or a second road between the same nodes.
      const uint32_t a = nodes[rng() % nodes.size()];
      const uint32_t b = rng() % 8 == 0 ? a : nodes[rng() % nodes.size()];
      const uint32_t id = net.addRoad(a, b, lanesOfWidths({3.5f}));
      for (uint32_t k = rng() % 3; k > 0; --k)
        net.findRoad(id)->ctrl.push_back({coord(), 0, coord()});
    }
    // A separate piece, so some pairs are never connected.
    net.addRoad(net.addNode({500, 0, 500}), net.addNode({520, 0, 500}), lanesOfWidths({3.5f}));
    // Built once the map is complete, since it copies the positions.
    PointGraph g(net);
    size_t reachablePairs = 0, unreachablePairs = 0;
    for (size_t from = 0; from < g.points.size(); ++from) {
      const std::vector<double> want = g.distancesFrom(from);
      for (size_t to = 0; to < g.points.size(); ++to) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        std::vector<uint32_t> roads;
        const std::vector<PointRef> path = net.pointPath(g.points[from], g.points[to], &roads);
        if (std::isinf(want[to])) {
          EXPECT_TRUE(path.empty());
          EXPECT_TRUE(roads.empty());
          ++unreachablePairs;
          continue;
        }
        // Two paths may tie for shortest, so ends, steps and length are checked, not the exact
        // points.
        ++reachablePairs;
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), g.points[from]);
        EXPECT_EQ(path.back(), g.points[to]);
        // Every step follows a link, and the road list names those links'
        // roads in order without repeats.
        double length = 0.0;
        size_t r = 0;
        for (size_t i = 1; i < path.size(); ++i) {
          const size_t a = g.indexOf(path[i - 1]), b = g.indexOf(path[i]);
          ASSERT_LT(r, roads.size());
          // Moves to the next road just when the current one does not hold this step. Steps over
          // roads 5, 5, 8 with the list {5, 8} use r = 0, 0, 1.
          if (!g.linked(a, b, roads[r])) ++r;
          ASSERT_LT(r, roads.size());
          EXPECT_TRUE(g.linked(a, b, roads[r])) << i;
          length += g.edge(a, b);
        }
        // r + 1 entries were used, so a larger list would name roads the path does not take.
        EXPECT_EQ(roads.size(), path.size() > 1 ? r + 1 : 0u);
        for (size_t i = 1; i < roads.size(); ++i) EXPECT_NE(roads[i], roads[i - 1]);
        // The slack grows with the length: about 0.2 m on a 200 m path.
        EXPECT_NEAR(length, want[to], 1e-3 * (1.0 + want[to]));
      }
    }
    EXPECT_GT(reachablePairs, 100u);  // the maps are not trivially split
    EXPECT_GT(unreachablePairs, 0u);
  }
}

// ---- Outside input -----------------------------------------------------------------

TEST(PointPaths, PointsThatAreNoNumberStillConnect) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t bad = net.addNode({std::nanf(""), 0, 0});
  const uint32_t c = net.addNode({10, 0, 0});
  // Squaring 3e38 overflows a float, so the distance to this node comes out infinite.
  const uint32_t far = net.addNode({1e30f, 0, 3e38f});
  const uint32_t ab = net.addRoad(a, bad, lanesOfWidths({3.5f}));
  net.addRoad(bad, c, lanesOfWidths({3.5f}));
  const uint32_t ac = net.addRoad(a, c, lanesOfWidths({3.5f}));
  net.addRoad(c, far, lanesOfWidths({3.5f}));
  std::vector<uint32_t> roads;
  // The direct 10 m road must win over the way through bad, whose length is not a number.
  EXPECT_EQ(net.pointPath({a, -1}, {c, -1}, &roads), (std::vector<PointRef>{{a, -1}, {c, -1}}));
  EXPECT_EQ(roads, std::vector<uint32_t>{ac});
  EXPECT_EQ(net.pointPath({a, -1}, {bad, -1}, &roads), (std::vector<PointRef>{{a, -1}, {bad, -1}}));
  EXPECT_EQ(roads, std::vector<uint32_t>{ab});
  // A link without a finite length still connects its ends. The road list may be left out of the
  // call.
  for (uint32_t to : {bad, far}) {
    const std::vector<PointRef> path = net.pointPath({c, -1}, {to, -1});
    ASSERT_FALSE(path.empty()) << to;
    EXPECT_EQ(path.back(), (PointRef{to, -1}));
  }
}
