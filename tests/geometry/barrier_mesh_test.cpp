#include "geometry/barrier_mesh.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

const vec3 kPost{0.34f, 0.36f, 0.38f};
const vec3 kSteel{0.74f, 0.76f, 0.79f};
constexpr int32_t kBoxVertices = 20;  // four sides and a top

Barrier barrierOf(int32_t kind, float s0, float s1, int32_t line = LineRightEdge) {
  Barrier b;
  b.id = 99;
  b.kind = kind;
  b.s0 = s0;
  b.s1 = s1;
  b.line = line;
  return b;
}

MeshData buildOn(const StraightRoad& r, const Barrier& b, float from, float to) {
  const Road& road = *r.net.findRoad(r.road);
  const RoadCurve curve = r.net.buildRoadCurve(road);
  MeshData mesh;
  buildBarrierMesh(mesh, curve, road.profile, b, from, to);
  return mesh;
}

// A cache holding only a straight road's curve (no setbacks) and a square
// junction outline over the road's first `cover` metres at its start node.
struct TrimFixture {
  StraightRoad r{300.0f};
  GeoCache cache = windowlessCache();

  explicit TrimFixture(float cover) {
    RoadGeo& geo = cache.roads[r.road];
    geo.curve = r.net.buildRoadCurve(*r.net.findRoad(r.road));
    cache.junctions[r.a].outline = {vec3(-20.0f, 0.0f, -20.0f), vec3(cover, 0.0f, -20.0f),
                                    vec3(cover, 0.0f, 20.0f), vec3(-20.0f, 0.0f, 20.0f)};
  }
};

}  // namespace

TEST(Barriers, PostsAndRailsByType) {
  // A 10 m run: posts at the rounded number of spacings (halves away from
  // zero) plus one; rails only for the extruded types.
  struct Case {
    int32_t kind;
    int32_t posts;
    bool rails;
  };
  const Case cases[] = {{0, 6, true},  {1, 6, true},   {2, 0, true},  {3, 0, true},
                        {4, 4, true},  {5, 4, true},   {6, 5, true},  {7, 8, false},
                        {8, 0, false}, {-1, 0, false}, {42, 0, false}};
  StraightRoad r(100.0f);
  for (const Case& c : cases) {
    const MeshData mesh = buildOn(r, barrierOf(c.kind, 20.0f, 30.0f), 0.0f, 100.0f);
    EXPECT_EQ(countTint(mesh, kPost), c.posts * kBoxVertices) << "type " << c.kind;
    const int32_t other = int32_t(mesh.solid.vertices.size()) - countTint(mesh, kPost);
    EXPECT_EQ(other > 0, c.rails) << "type " << c.kind;
    EXPECT_EQ(mesh.solid.indices.size() % 3, 0u);
    EXPECT_TRUE(mesh.paint.vertices.empty() && mesh.overlay.vertices.empty());
  }
}

TEST(Barriers, OneMetreGuardRailHasTwoPostsAndTwoPathPoints) {
  StraightRoad r(100.0f);
  const MeshData mesh = buildOn(r, barrierOf(0, 40.0f, 41.0f), 0.0f, 100.0f);
  EXPECT_EQ(countTint(mesh, kPost), 2 * kBoxVertices);
  // W-beam: six of its seven edges face up or sideways (the bottom one is
  // dropped), two vertices per edge per path point, and a seven-point cap
  // at each end.
  EXPECT_EQ(countTint(mesh, kSteel), 6 * 2 * 2 + 2 * 7);
  EXPECT_EQ(buildOn(r, barrierOf(0, 40.0f, 40.19f), 0.0f, 100.0f).solid.vertices.size(), 0u);
  // Clamped to the span given.
  EXPECT_EQ(buildOn(r, barrierOf(0, 40.0f, 60.0f), 59.9f, 100.0f).solid.vertices.size(), 0u);
}

TEST(Barriers, MedianGuardRailHasBeamsOnBothSides) {
  StraightRoad r(100.0f);
  const MeshData edge = buildOn(r, barrierOf(0, 10.0f, 20.0f, LineRightEdge), 0.0f, 100.0f);
  const MeshData median = buildOn(r, barrierOf(0, 10.0f, 20.0f, LineMedian), 0.0f, 100.0f);
  EXPECT_EQ(countTint(median, kSteel), 2 * countTint(edge, kSteel));
  EXPECT_EQ(countTint(median, kPost), countTint(edge, kPost));
  // The two beams stand on opposite sides of the posts' line.
  const float t =
      barrierOf(0, 10.0f, 20.0f, LineMedian).lateralAt(r.net.findRoad(r.road)->profile, 15.0f);
  float lo = 1e9f, hi = -1e9f;
  for (const MeshVertex& v : median.solid.vertices)
    if (glm::length(v.tint - kSteel) < 1e-6f) {
      lo = std::min(lo, v.pos.z - t);
      hi = std::max(hi, v.pos.z - t);
    }
  EXPECT_LT(lo, -0.1f);
  EXPECT_GT(hi, 0.1f);
}

TEST(Barriers, NoFaceLooksDown) {
  StraightRoad r(100.0f);
  for (int32_t kind = 0; kind < 8; ++kind)
    for (int32_t line : {LineLeftEdge, LineRightEdge, LineMedian}) {
      const MeshData mesh = buildOn(r, barrierOf(kind, 5.0f, 17.5f, line), 0.0f, 100.0f);
      for (const MeshVertex& v : mesh.solid.vertices)
        ASSERT_GE(v.normal.y, -0.9f) << "type " << kind << " line " << line;
    }
}

TEST(Barriers, SpanIsTrimmedOutOfJunctionOutlines) {
  struct Case {
    float cover;  // the outline reaches this far along the road
    float s0, s1;
    bool built;
    float from, to;
  };
  const Case cases[] = {
      {5.0f, 0.0f, 4.0f, false, 0, 0},         // wholly inside: trimmed away
      {5.0f, 0.0f, 20.0f, true, 5.5f, 20.0f},  // the point 0.5 m behind must be out too
      {5.0f, 20.0f, 30.0f, true, 20.0f, 30.0f},
      {250.0f, 0.0f, 280.0f, true, 100.0f, 280.0f},  // an end moves at most 100 m
      {5.0f, 30.0f, 30.1f, false, 0, 0},             // too short
  };
  for (const Case& c : cases) {
    TrimFixture fx(c.cover);
    float from = -1.0f, to = -1.0f;
    Barrier b = barrierOf(2, c.s0, c.s1);
    b.road = fx.r.road;
    const bool built = fx.cache.barrierSpan(fx.r.net, b, from, to);
    EXPECT_EQ(built, c.built) << c.cover << " " << c.s0 << ".." << c.s1;
    if (!built || !c.built) continue;
    EXPECT_NEAR(from, c.from, 1e-4f);
    EXPECT_NEAR(to, c.to, 1e-4f);
  }
  // No road entry, or a road without lanes: nothing.
  TrimFixture fx(5.0f);
  float from = 0.0f, to = 0.0f;
  Barrier b = barrierOf(2, 10.0f, 20.0f);
  b.road = 12345;
  EXPECT_FALSE(fx.cache.barrierSpan(fx.r.net, b, from, to));
  b.road = fx.r.road;
  EXPECT_TRUE(fx.cache.barrierSpan(fx.r.net, b, from, to));
  fx.r.net.findRoad(fx.r.road)->profile.lanes.clear();
  EXPECT_FALSE(fx.cache.barrierSpan(fx.r.net, b, from, to));
}

TEST(Barriers, RoadMeshAppendsThemAfterTheBody) {
  TJunction t;
  Barrier b = barrierOf(3, 0.0f, 1000.0f);
  b.road = t.east;
  t.net.barriers.push_back(b);
  Barrier inside = barrierOf(3, 0.0f, 0.5f);
  inside.road = t.east;
  t.net.barriers.push_back(inside);
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  const RoadGeo& geo = *cache.findRoad(t.east);
  float from = 0.0f, to = 0.0f;
  ASSERT_TRUE(cache.barrierSpan(t.net, b, from, to));
  EXPECT_GE(from, geo.startSetback);
  EXPECT_NEAR(to, geo.curve.length - geo.endSetback, 1e-4f);
  EXPECT_GT(geo.mesh.solid.indices.size(), size_t(geo.bodyIndexCount));
  MeshData alone;
  buildBarrierMesh(alone, geo.curve, t.net.findRoad(t.east)->profile, b, from, to);
  const vec3 concrete(0.84f, 0.83f, 0.8f);
  EXPECT_GT(countTint(alone, concrete), 0);
  EXPECT_EQ(countTint(geo.mesh, concrete), countTint(alone, concrete));
  EXPECT_FALSE(cache.barrierSpan(t.net, inside, from, to));
}
