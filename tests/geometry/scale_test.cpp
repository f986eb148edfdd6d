// The shortcuts that keep edits on large maps cheap (the Network's road-end
// index and removal log, the pass reading that log) must give exactly what
// the plain scans and walks give.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "geo_fixtures.h"
#include "geometry/geo_cache.h"
#include "geometry/lane_graph.h"
#include "grid_map.h"
#include "model/live_topology.h"

using namespace tarvane;

namespace {

template <typename T>
void put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Tightly packed records only (no padding): vertices, indices, vectors.
template <typename T, typename A>
void putAll(std::string& out, const std::vector<T, A>& values) {
  put(out, values.size());
  if (!values.empty())
    out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

void putMesh(std::string& out, const MeshData& m) {
  putAll(out, m.solid.vertices);
  putAll(out, m.solid.indices);
  putAll(out, m.paint.vertices);
  putAll(out, m.paint.indices);
  putAll(out, m.overlay.vertices);
  putAll(out, m.overlay.indices);
  put(out, m.tags.size());
  for (const MeshTag& t : m.tags) {
    for (uint32_t v : {t.first, t.end, uint32_t(t.kind), uint32_t(t.marking), uint32_t(t.turns),
                       uint32_t(t.decal), uint32_t(t.yellow), t.road, t.node, uint32_t(t.lane)})
      put(out, v);
    for (float v : {t.s0, t.s1, t.width, t.dash, t.gap, t.rotation}) put(out, v);
  }
  put(out, m.instances.size());
  for (const ModelInstance& i : m.instances) {
    put(out, i.model);
    put(out, i.transform);
  }
}

// Every byte of geometry the cache holds, in id order.
std::string cacheDump(const GeoCache& cache) {
  std::string out;
  std::vector<uint32_t> ids;
  for (const auto& [id, geo] : cache.roads) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (uint32_t id : ids) {
    const RoadGeo& g = cache.roads.at(id);
    put(out, id);
    put(out, g.a);
    put(out, g.b);
    put(out, g.curve.length);
    putAll(out, g.curve.frames);
    for (float v : {g.startSetback, g.endSetback}) put(out, v);
    for (int32_t v : {g.startKind, g.endKind, g.bodyIndexCount}) put(out, v);
    put(out, g.boundsMin);
    put(out, g.boundsMax);
    putMesh(out, g.mesh);
  }
  ids.clear();
  for (const auto& [id, j] : cache.junctions) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (uint32_t id : ids) {
    const JunctionMesh& j = cache.junctions.at(id);
    put(out, id);
    putMesh(out, j.mesh);
    putAll(out, j.outline);
    put(out, j.ringRadius);
    putAll(out, j.cappedRoads);
  }
  putMesh(out, cache.decals);
  for (const TunnelGeo& t : cache.tunnels) {
    put(out, t.id);
    putAll(out, t.axis);
    putAll(out, t.across);
    put(out, t.radius);
  }
  return out;
}

// Every node's roads and degree from the index against the plain scans,
// ids that no longer name a node included.
void expectIndexAnswersAsScan(const Network& net, uint32_t upTo) {
  for (uint32_t id = 0; id <= upTo; ++id) {
    ASSERT_EQ(net.roadsAtNode(id), liveRoadsAt(net, id)) << "node " << id;
    ASSERT_EQ(net.nodeDegree(id), liveDegree(net, id)) << "node " << id;
  }
}

// A node in the middle third of the table, chosen by the generator.
uint32_t someNode(const Network& net, std::mt19937& rng) {
  return net.nodes[net.nodes.size() / 3 + rng() % (net.nodes.size() / 3)].id;
}
uint32_t someRoad(const Network& net, std::mt19937& rng) {
  return net.roads[net.roads.size() / 3 + rng() % (net.roads.size() / 3)].id;
}

}  // namespace

TEST(RoadEndIndex, AnswersAsTheScansThroughEveryKindOfEdit) {
  Network net = randomMap(300);
  std::mt19937 rng(5);
  const Profile street = streetProfile();
  // Each edit runs with the index current from the queries before it.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"split", [&] { net.splitRoad(someRoad(net, rng), 20.0f); }},
      {"remove road", [&] { net.removeRoad(someRoad(net, rng), true); }},
      {"remove road, keep nodes", [&] { net.removeRoad(someRoad(net, rng), false); }},
      {"remove node", [&] { net.removeNode(someNode(net, rng)); }},
      {"join",
       [&] {
         for (const Node& n : net.nodes)
           if (liveDegree(net, n.id) == 2 && net.joinRoadsAt(n.id)) return;
       }},
      {"merge nodes", [&] { net.mergeNodes(someNode(net, rng), someNode(net, rng)); }},
      {"reverse", [&] { net.reverseRoad(someRoad(net, rng)); }},
      {"add road", [&] { net.addRoad(someNode(net, rng), someNode(net, rng), street); }},
      {"loop road",
       [&] {
         const uint32_t n = someNode(net, rng);
         net.addRoad(n, n, street);
       }},
      {"appended by hand",
       [&] {
         Road r = net.roads.front();
         r.id = net.nextId++;
         r.a = someNode(net, rng);
         net.roads.push_back(r);
       }},
      {"erased by hand", [&] { net.roads.erase(net.roads.begin() + 7); }},
      {"rewired in place",
       [&] {
         net.roads[11].b = someNode(net, rng);
         net.roadEndsChanged();
       }},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& [name, edit] : edits) {
      SCOPED_TRACE(name);
      edit();
      expectIndexAnswersAsScan(net, net.nextId);
    }
  }
  // A copy answers for its own tables, and the original for its own.
  Network copy = net;
  copy.removeNode(someNode(copy, rng));
  expectIndexAnswersAsScan(copy, copy.nextId);
  expectIndexAnswersAsScan(net, net.nextId);
}

// Threads building geometry ask at once; the first questions after an edit
// find the index stale, and every thread must still get the scan's answers.
TEST(RoadEndIndex, ReadersOnSeveralThreadsAnswerAsTheScans) {
  Network net = randomMap(300);
  std::mt19937 rng(9);
  for (int round = 0; round < 3; ++round) {
    if (round == 1) net.splitRoad(someRoad(net, rng), 20.0f);
    if (round == 2) {
      net.roads[5].a = someNode(net, rng);
      net.roadEndsChanged();
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (uint32_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (uint32_t id = t; id <= net.nextId; id += 2)
          if (net.roadsAtNode(id) != liveRoadsAt(net, id) ||
              net.nodeDegree(id) != liveDegree(net, id))
            ++wrong;
      });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0) << "round " << round;
  }
}

TEST(RoadEndIndex, RemovalLogNamesWhatTheEditsRemovedAndNothingWhenItCannotTell) {
  Network net = gridMap(40);
  RemovalCursor cursor;
  std::vector<uint32_t> roads;
  std::vector<uint32_t> nodes;
  EXPECT_FALSE(net.removedSince(cursor, roads, nodes));  // a first read
  EXPECT_TRUE(net.removedSince(cursor, roads, nodes));
  EXPECT_TRUE(roads.empty() && nodes.empty());

  const Road gone = net.roads[3];
  net.removeRoad(gone.id, false);
  net.removeNode(net.nodes.back().id);
  net.addRoad(net.nodes[0].id, net.nodes[5].id, streetProfile());
  ASSERT_TRUE(net.removedSince(cursor, roads, nodes));
  EXPECT_EQ(roads, std::vector<uint32_t>{gone.id});
  ASSERT_EQ(nodes.size(), 1u);
  roads.clear();
  nodes.clear();
  EXPECT_TRUE(net.removedSince(cursor, roads, nodes));
  EXPECT_TRUE(roads.empty() && nodes.empty());

  // Tables changed by hand, a copy, or an assignment: the log cannot tell.
  net.roads.pop_back();
  EXPECT_FALSE(net.removedSince(cursor, roads, nodes));
  EXPECT_TRUE(net.removedSince(cursor, roads, nodes));
  Network copy = net;
  RemovalCursor copyCursor = cursor;
  EXPECT_FALSE(copy.removedSince(copyCursor, roads, nodes));
  net = copy;
  EXPECT_FALSE(net.removedSince(cursor, roads, nodes));
}

// Two caches take the same marks after every edit; one reads the removal
// log, the other is made to walk every entry. Both hold the same bytes.
TEST(UpdatePass, RemovalLogGivesTheSameCacheAsTheFullWalk) {
  Network net = randomMap(160, 11);
  GeoCache logged;
  GeoCache walked;
  logged.gpuUpload = walked.gpuUpload = false;
  logged.update(net);
  walked.update(net);
  std::mt19937 rng(3);
  auto markAround = [&](uint32_t node) {
    for (GeoCache* c : {&logged, &walked}) {
      c->dirtyNodes.insert(node);
      for (uint32_t r : liveRoadsAt(net, node)) markRoadDirty(*c, net, r);
      c->decalsDirty = true;
    }
  };
  for (int step = 0; step < 24; ++step) {
    SCOPED_TRACE(step);
    const uint32_t node = someNode(net, rng);
    const std::vector<uint32_t> before = liveRoadsAt(net, node);
    switch (step % 6) {
      case 0:
        net.findNode(node)->pos.x += 1.5f;
        markAround(node);
        break;
      case 1:
        net.removeNode(node);  // only the pass finds the roads and the node gone
        break;
      case 2:
        if (!before.empty()) {
          const Road r = *net.findRoad(before[0]);
          net.removeRoad(r.id, true);
          if (net.findNode(r.a)) markAround(r.a);
          if (net.findNode(r.b)) markAround(r.b);
        }
        break;
      case 3:
        if (!before.empty()) {
          const uint32_t cut = net.splitRoad(before[0], 10.0f);
          markAround(cut);
        }
        break;
      case 4: {
        const uint32_t other = someNode(net, rng);
        net.mergeNodes(node, other);
        if (net.findNode(node)) markAround(node);
        break;
      }
      case 5:
        net.roads.erase(net.roads.begin() + ptrdiff_t(rng() % net.roads.size()));
        break;
    }
    // Every edit marks at least the decal layer, so each pass runs.
    logged.decalsDirty = walked.decalsDirty = true;
    walked.removals = RemovalCursor{};
    const GeoCacheStats a = logged.update(net);
    const GeoCacheStats b = walked.update(net);
    EXPECT_EQ(a.roads, b.roads);
    EXPECT_EQ(a.junctions, b.junctions);
    EXPECT_EQ(logged.roads.size(), net.roads.size());
    EXPECT_TRUE(cacheDump(logged) == cacheDump(walked));
  }
}

// The pass once built its answers under a TopologyScope; the Network's own
// index gives the same bytes, for a full build and for an edit.
TEST(UpdatePass, SameBytesWithAndWithoutATopologyScope) {
  Network net = randomMap(120, 4);
  GeoCache plain;
  GeoCache scoped;
  plain.gpuUpload = scoped.gpuUpload = false;
  plain.update(net);
  {
    TopologyScope scope(net);
    scoped.update(net);
  }
  EXPECT_TRUE(cacheDump(plain) == cacheDump(scoped));
  const Road& road = net.roads[net.roads.size() / 2];
  net.findNode(road.a)->pos += vec3(2.0f, 0.5f, -1.0f);
  markRoadDirty(plain, net, road.id);
  markRoadDirty(scoped, net, road.id);
  plain.update(net);
  {
    TopologyScope scope(net);
    scoped.update(net);
  }
  EXPECT_TRUE(cacheDump(plain) == cacheDump(scoped));
}

TEST(LaneGraph, SameConnectionsAndRoutesWithAndWithoutATopologyScope) {
  const Network net = randomMap(150, 9);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  LaneGraph plain(net, cache);
  LaneGraph scoped(net, cache);
  std::mt19937 rng(8);
  std::vector<std::vector<LanePos>> trips;
  for (int i = 0; i < 20; ++i) {
    const Road& from = net.roads[rng() % net.roads.size()];
    const Road& to = net.roads[rng() % net.roads.size()];
    trips.push_back({LanePos{from.id, 1, 20.0f, 0.0f}, LanePos{to.id, 2, 20.0f, 0.0f}});
  }
  std::vector<RoutePlan> scopedPlans;
  {
    TopologyScope scope(net);
    for (const Node& n : net.nodes) scoped.nodeConnections(n.id);
    for (const auto& trip : trips) scopedPlans.push_back(scoped.route(trip));
  }
  int32_t found = 0;
  for (size_t i = 0; i < trips.size(); ++i) {
    const RoutePlan p = plain.route(trips[i]);
    const RoutePlan& q = scopedPlans[i];
    found += p.ok;
    ASSERT_EQ(p.ok, q.ok);
    EXPECT_EQ(p.length, q.length);
    ASSERT_EQ(p.legs.size(), q.legs.size());
    for (size_t k = 0; k < p.legs.size(); ++k) {
      EXPECT_EQ(p.legs[k].road, q.legs[k].road);
      EXPECT_EQ(p.legs[k].lane, q.legs[k].lane);
      EXPECT_EQ(p.legs[k].s0, q.legs[k].s0);
      EXPECT_EQ(p.legs[k].s1, q.legs[k].s1);
      EXPECT_EQ(p.legs[k].curve, q.legs[k].curve);
    }
  }
  EXPECT_GT(found, 10);
  for (const Node& n : net.nodes) {
    const std::vector<LaneConnection>& a = plain.nodeConnections(n.id);
    const std::vector<LaneConnection>& b = scoped.connections.at(n.id);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].fromRoad, b[k].fromRoad);
      EXPECT_EQ(a[k].toRoad, b[k].toRoad);
      EXPECT_EQ(a[k].toLane, b[k].toLane);
      EXPECT_EQ(a[k].active, b[k].active);
      EXPECT_EQ(a[k].curve, b[k].curve);
    }
  }
}

// Large passes build curves, junctions and road meshes on several threads;
// every byte equals the build on the calling thread alone, for a full build
// and for an edit that reaches many roads.
TEST(UpdatePass, SameBytesOnOneThreadAndOnSeveral) {
  const std::vector<std::pair<const char*, Network>> maps = {
      {"random network", randomMap(200, 6)}, {"furnished grid", furnishedGrid(150)}};
  for (const auto& [name, original] : maps) {
    SCOPED_TRACE(name);
    Network net = original;
    GeoCache one;
    GeoCache several;
    one.gpuUpload = several.gpuUpload = false;
    one.threads = 1;
    several.threads = 4;
    const GeoCacheStats a = one.update(net);
    const GeoCacheStats b = several.update(net);
    ASSERT_GT(a.roads, 64);  // enough to be shared out
    EXPECT_EQ(a.roads, b.roads);
    EXPECT_EQ(a.junctions, b.junctions);
    EXPECT_TRUE(cacheDump(one) == cacheDump(several));

    std::mt19937 rng(12);
    for (int i = 0; i < 24; ++i) {
      const uint32_t node = someNode(net, rng);
      net.findNode(node)->pos += vec3(1.0f, 0.25f, -0.5f);
      for (GeoCache* c : {&one, &several}) {
        c->dirtyNodes.insert(node);
        for (uint32_t r : liveRoadsAt(net, node)) markRoadDirty(*c, net, r);
      }
    }
    const GeoCacheStats c = one.update(net);
    const GeoCacheStats d = several.update(net);
    EXPECT_GE(c.roads, 64);
    EXPECT_EQ(c.roads, d.roads);
    EXPECT_TRUE(cacheDump(one) == cacheDump(several));
  }
}

// Entries are built in per-thread scratch arrays and copied out: a fresh
// build leaves no slack, a rebuild gives the same bytes, and a build nested
// in another on the same thread builds in place.
TEST(UpdatePass, EntriesHoldTheirMeshesAtExactSize) {
  Network net = furnishedGrid(150);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.threads = 1;
  cache.update(net);
  auto exact = [](const MeshData& m) {
    return m.solid.vertices.capacity() == m.solid.vertices.size() &&
           m.solid.indices.capacity() == m.solid.indices.size() &&
           m.paint.vertices.capacity() == m.paint.vertices.size() &&
           m.paint.indices.capacity() == m.paint.indices.size() &&
           m.tags.capacity() == m.tags.size() && m.instances.capacity() == m.instances.size() &&
           m.overlay.vertices.capacity() == m.overlay.vertices.size();
  };
  size_t painted = 0;
  for (const auto& [id, geo] : cache.roads) {
    EXPECT_TRUE(exact(geo.mesh)) << "road " << id;
    painted += geo.mesh.paint.vertices.empty() ? 0 : 1;
  }
  for (const auto& [id, j] : cache.junctions) EXPECT_TRUE(exact(j.mesh)) << "node " << id;
  EXPECT_GT(painted, 100u);

  const std::string first = cacheDump(cache);
  cache.allDirty = true;
  cache.update(net);
  EXPECT_TRUE(cacheDump(cache) == first);

  MeshData outer;
  MeshData inner;
  {
    const ScratchBuild a(outer);
    outer.solid.indices = {1, 2, 3};
    {
      const ScratchBuild b(inner);
      inner.solid.indices = {4, 5, 6};
    }
    outer.solid.indices.push_back(7);
  }
  EXPECT_EQ(outer.solid.indices, (MeshArray<uint32_t>{1, 2, 3, 7}));
  EXPECT_EQ(inner.solid.indices, (MeshArray<uint32_t>{4, 5, 6}));
}
