#include "geometry/terrain_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/road_curve.h"

using namespace tarvane;

namespace {

// 21 x 21 samples, 1 m apart, centred on the origin; sample (x, z) is at
// world (x, z) for x, z in -10..10.
Terrain smallGrid(float ground = 0.0f) {
  Terrain t;
  t.resX = t.resZ = 21;
  t.cell = 1.0f;
  t.originX = t.originZ = -10.0f;
  if (ground != 0.0f) {
    float* h = t.mutableHeights();
    for (int i = 0; i < 21 * 21; ++i) h[i] = ground;
    t.updateHeightRange();
  }
  return t;
}

float heightAtSample(const Terrain& t, int x, int z) {
  return t.heights.empty() ? 0.0f : t.heights[(z + 10) * t.resX + (x + 10)];
}

struct Probe {
  int x, z;
  float height;
};

struct Box {
  float x0, z0, x1, z1;
};

}  // namespace

TEST(TerrainEdit, BrushCases) {
  struct Case {
    const char* name;
    vec2 centre;
    float radius;
    int op;  // a TerrainOp, or a value outside it
    float strength, target, ground;
    std::vector<Probe> probes;
    bool changed;
    Box box;
  };
  const float half = 0.5f * 0.75f * 0.75f;  // (1 - 0.5^2)^2 halfway to the rim
  // clang-format off
  const Case cases[] = {
      {"raise", vec2(0, 0), 4, 0, 0.5f, 0, 0,
       {{0, 0, 0.5f}, {2, 0, half}, {0, -2, half}, {4, 0, 0}, {0, 4, 0}}, true, {-4, -4, 4, 4}},
      {"lower", vec2(0, 0), 4, 1, 0.5f, 0, 0, {{0, 0, -0.5f}, {-2, 0, -half}}, true, {-4, -4, 4, 4}},
      // Radius 0 acts with one cell: only the sample under the centre is inside.
      {"radius 0", vec2(3, 2), 0, 0, 1, 0, 0, {{3, 2, 1}, {4, 2, 0}, {3, 1, 0}}, true, {2, 1, 4, 3}},
      // Strength 2 reaches the target wherever the weight is at least 0.5.
      {"flatten", vec2(0, 0), 4, 2, 2, 3, 0,
       {{0, 0, 3}, {2, 0, 3}, {3, 0, 3 * 2 * 0.19140625f}, {4, 0, 0}}, true, {-4, -4, 4, 4}},
      {"flatten at the target", vec2(0, 0), 4, 2, 1, 2, 2, {{0, 0, 2}}, false, {}},
      {"unknown op", vec2(0, 0), 4, 7, 1, 5, 0, {{0, 0, 0}}, false, {}},
      {"strength 0", vec2(0, 0), 4, 0, 0, 0, 0, {{0, 0, 0}}, false, {}},
      // The rim just reaches the last column: in range, but every weight is 0.
      {"weights all zero", vec2(14, 0), 4, 0, 1, 0, 0, {{10, 0, 0}}, false, {}},
      // Partly off the map: only the samples on the grid change.
      {"over the edge", vec2(10, 10), 2, 0, 1, 0, 0, {{10, 10, 1}, {9, 10, 0.5625f}}, true,
       {8, 8, 11, 11}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = smallGrid(c.ground);
    TerrainChange ch = terrainBrushOp(t, c.centre, c.radius, TerrainOp(c.op), c.strength, c.target);
    for (const Probe& p : c.probes)
      EXPECT_FLOAT_EQ(heightAtSample(t, p.x, p.z), p.height) << p.x << "," << p.z;
    EXPECT_EQ(ch.changed, c.changed);
    EXPECT_EQ(ch.x0, c.box.x0);
    EXPECT_EQ(ch.z0, c.box.z0);
    EXPECT_EQ(ch.x1, c.box.x1);
    EXPECT_EQ(ch.z1, c.box.z1);
  }
}

// Rectangles that miss the grid, even by more than an int can count, or
// that are not numbers, write nothing and create no heights.
TEST(TerrainEdit, OffTheGridWritesNothing) {
  struct Case {
    const char* name;
    vec2 centre;
    float radius;
  };
  const Case cases[] = {
      {"beside", vec2(20, 0), 5},
      {"below", vec2(0, -16), 5},
      {"beyond int", vec2(3e12f, 0), 1},
      {"before int", vec2(0, -3e12f), 1},
      {"huge radius beside", vec2(9e12f, 9e12f), 1e12f},
      {"nan centre", vec2(NAN, 0), 2},
      {"nan radius", vec2(0, 0), NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = smallGrid();
    EXPECT_FALSE(terrainBrushOp(t, c.centre, c.radius, kTerrainRaise, 1, 0).changed);
    EXPECT_TRUE(t.heights.empty());
    EXPECT_FALSE(
        terrainAreaOp(t, {c.centre, c.centre + vec2(c.radius, 0), c.centre + vec2(0, c.radius)}, 0,
                      kTerrainRaise, 1, 0)
            .changed);
  }
}

// Each sample moves towards the mean of its neighbours as they were before
// the call; a pass that read its own writes would flatten the spike's east
// neighbour (visited after the spike) differently from its north one.
TEST(TerrainEdit, SmoothReadsTheHeightsBeforeTheCall) {
  Terrain t = smallGrid();
  t.mutableHeights()[10 * 21 + 10] = 4.0f;
  t.updateHeightRange();
  const Terrain before = t;  // shares the array until the brush writes
  TerrainChange c = terrainBrushOp(t, vec2(0, 0), 3, kTerrainSmooth, 1, 0);
  ASSERT_TRUE(c.changed);
  const float w = (1.0f - 1.0f / 9.0f) * (1.0f - 1.0f / 9.0f);  // one cell out of 3
  EXPECT_FLOAT_EQ(heightAtSample(t, 0, 0), 0.0f);
  for (const Probe& p : std::vector<Probe>{{1, 0, w}, {-1, 0, w}, {0, 1, w}, {0, -1, w}})
    EXPECT_FLOAT_EQ(heightAtSample(t, p.x, p.z), p.height) << p.x << "," << p.z;
  EXPECT_FLOAT_EQ(heightAtSample(t, 1, 1), 0.0f);
  EXPECT_EQ(c.x0, -2.0f);
  EXPECT_EQ(c.x1, 2.0f);
  // The range never shrinks during an edit; the old copy keeps its spike.
  EXPECT_EQ(t.maxHeight, 4.0f);
  EXPECT_EQ(heightAtSample(before, 0, 0), 4.0f);

  // At the grid corner the neighbour indices clamp onto the grid.
  Terrain corner = smallGrid();
  corner.mutableHeights()[0] = 2.0f;
  corner.mutableHeights()[1] = 6.0f;
  terrainBrushOp(corner, vec2(-10, -10), 0.5f, kTerrainSmooth, 1, 0);
  EXPECT_FLOAT_EQ(heightAtSample(corner, -10, -10), (2.0f + 6.0f + 2.0f + 0.0f) / 4.0f);
}

TEST(TerrainEdit, AreaCases) {
  // A square with corners at +-2.5: samples -2..2 lie inside.
  const std::vector<vec2> square = {vec2(-2.5f, -2.5f), vec2(2.5f, -2.5f), vec2(2.5f, 2.5f),
                                    vec2(-2.5f, 2.5f)};
  const std::vector<vec2> onSamples = {vec2(-2, -2), vec2(2, -2), vec2(2, 2), vec2(-2, 2)};
  struct Case {
    const char* name;
    std::vector<vec2> polygon;
    float feather;
    int op;  // a TerrainOp, or a value outside it
    float strength, target;
    std::vector<Probe> probes;
    bool changed;
    Box box;
  };
  // clang-format off
  const Case cases[] = {
      {"no feather", square, 0, 0, 1, 0, {{0, 0, 1}, {2, 2, 1}, {3, 0, 0}}, true, {-3, -3, 3, 3}},
      {"on the outline", onSamples, 0, 0, 1, 0, {{2, 0, 1}, {-2, 2, 1}, {3, 0, 0}}, true,
       {-3, -3, 3, 3}},
      // 1.5 m outside with a feather of 3: t = 0.5, w = 0.5.
      {"feather", square, 3, 0, 1, 0, {{2, 0, 1}, {4, 0, 0.5f}, {6, 0, 0}}, true, {-6, -6, 6, 6}},
      {"flatten", square, 0, 2, 1, -2, {{0, 0, -2}, {3, 3, 0}}, true, {-3, -3, 3, 3}},
      {"two points", {vec2(-5, 0), vec2(5, 0)}, 3, 0, 1, 0, {{0, 0, 0}}, false, {}},
      // Bounds far beyond int on both sides still cover the whole grid.
      {"enclosing everything",
       {vec2(-1e10f, -1e10f), vec2(1e10f, -1e10f), vec2(1e10f, 1e10f), vec2(-1e10f, 1e10f)},
       0, 0, 1, 0, {{-10, -10, 1}, {10, 10, 1}}, true, {-11, -11, 11, 11}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = smallGrid();
    TerrainChange ch =
        terrainAreaOp(t, c.polygon, c.feather, TerrainOp(c.op), c.strength, c.target);
    for (const Probe& p : c.probes)
      EXPECT_FLOAT_EQ(heightAtSample(t, p.x, p.z), p.height) << p.x << "," << p.z;
    EXPECT_EQ(ch.changed, c.changed);
    EXPECT_EQ(ch.x0, c.box.x0);
    EXPECT_EQ(ch.z0, c.box.z0);
    EXPECT_EQ(ch.x1, c.box.x1);
    EXPECT_EQ(ch.z1, c.box.z1);
  }
}

TEST(TerrainEdit, PolygonDistance) {
  // A U open to the top: the notch between x = -1 and 1 above z = 0 is outside.
  const std::vector<vec2> u = {vec2(-3, -2), vec2(3, -2), vec2(3, 4),  vec2(1, 4),
                               vec2(1, 0),   vec2(-1, 0), vec2(-1, 4), vec2(-3, 4)};
  struct Case {
    const char* name;
    std::vector<vec2> polygon;
    vec2 p;
    float distance;
  };
  // clang-format off
  const Case cases[] = {
      {"inside", u, vec2(0, -1), -1},
      {"inside an arm", u, vec2(2, 2), -1},
      {"in the notch", u, vec2(0, 2), 1},
      {"outside beside", u, vec2(6, 0), 3},
      {"beyond a corner", u, vec2(6, 8), 5},
      {"on the outline", u, vec2(3, 1), 0},
      {"repeated point", {vec2(0, 0), vec2(0, 0), vec2(4, 0), vec2(0, 4)}, vec2(1, 1), -1},
      {"two points", {vec2(0, 0), vec2(4, 0)}, vec2(1, 1), 1e30f},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(polygonDistance(c.polygon, c.p), c.distance) << c.name;
}

// A straight road along x at z = 0 climbing from 1 m at x = -8 to 3 m at
// x = 8: its centre line stands at 2 + x / 8.
TEST(TerrainEdit, RoadCases) {
  const RoadCurve road = sampleCurve({vec3(-8, 1, 0), vec3(8, 3, 0)});
  ASSERT_GE(road.frames.size(), 2u);
  struct Case {
    const char* name;
    float halfWidth, falloff;
    int op;  // a TerrainOp, or a value outside it
    float strength;
    std::vector<Probe> probes;
    bool changed;
    Box box;
  };
  // clang-format off
  const Case cases[] = {
      // Inside the half width 0.08 m below the line; 2 m into a falloff of 4
      // m half way; the end points extend the band round their ends.
      {"conform", 2, 4, 2, 0,
       {{0, 0, 1.92f}, {4, -2, 2.42f}, {0, 4, 0.96f}, {0, -6, 0}, {-10, 0, 0.92f}},
       true, {-11, -6, 11, 6}},
      {"raise", 2, 0, 0, 1, {{0, 2, 1}, {0, 3, 0}, {10, 0, 1}, {10, 1, 0}}, true, {-11, -3, 11, 3}},
      {"lower", 1, 2, 1, 0.5f, {{0, 0, -0.5f}, {0, 2, -0.25f}, {0, 3, 0}}, true, {-11, -3, 11, 3}},
      {"unknown op", 2, 4, 5, 1, {{0, 0, 0}}, false, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = smallGrid();
    TerrainChange ch = terrainRoadOp(t, road, c.halfWidth, c.falloff, TerrainOp(c.op), c.strength);
    for (const Probe& p : c.probes)
      EXPECT_NEAR(heightAtSample(t, p.x, p.z), p.height, 1e-4f) << p.x << "," << p.z;
    EXPECT_EQ(ch.changed, c.changed);
    EXPECT_EQ(ch.x0, c.box.x0);
    EXPECT_EQ(ch.z0, c.box.z0);
    EXPECT_EQ(ch.x1, c.box.x1);
    EXPECT_EQ(ch.z1, c.box.z1);
  }

  // Fewer than two samples, or a band off the grid: nothing, not even heights.
  Terrain t = smallGrid();
  RoadCurve one = road;
  one.frames.resize(1);
  EXPECT_FALSE(terrainRoadOp(t, one, 2, 4, kTerrainRaise, 1).changed);
  EXPECT_FALSE(terrainRoadOp(t, RoadCurve{}, 2, 4, kTerrainRaise, 1).changed);
  EXPECT_FALSE(
      terrainRoadOp(t, sampleCurve({vec3(30, 0, 0), vec3(40, 0, 0)}), 2, 4, kTerrainRaise, 1)
          .changed);
  EXPECT_TRUE(t.heights.empty());
}

// A long diagonal road: the band holds a small part of its box, and every
// sample of the box must still get the weight its projection gives.
TEST(TerrainEdit, RoadBandMatchesADirectScan) {
  Terrain t = smallGrid();
  const RoadCurve road =
      sampleCurve({vec3(-12, 0, -12), vec3(-3, 0, -1), vec3(4, 0, 2), vec3(12, 0, 12)});
  ASSERT_TRUE(terrainRoadOp(t, road, 1.5f, 2.0f, kTerrainRaise, 1).changed);
  for (int z = -10; z <= 10; ++z) {
    for (int x = -10; x <= 10; ++x) {
      float q = 0.0f;
      road.project(vec3(x, 0, z), &q);
      const float e = q - 1.5f;
      float w = 1.0f;
      if (e > 0.0f) {
        const float k = std::clamp(1.0f - e / 2.0f, 0.0f, 1.0f);
        w = k * k * (3.0f - 2.0f * k);
      }
      EXPECT_EQ(heightAtSample(t, x, z), w) << x << "," << z;
    }
  }
}

// Arrays that do not match the grid's size are never indexed by sample.
TEST(TerrainEdit, MismatchedArraysAreLeftAlone) {
  Terrain t = smallGrid();
  t.heights = SharedSamples::make(10, 1.0f);
  EXPECT_FALSE(terrainBrushOp(t, vec2(0, 0), 30, kTerrainRaise, 1, 0).changed);
  EXPECT_FALSE(
      terrainAreaOp(t, {vec2(-9, -9), vec2(9, -9), vec2(0, 9)}, 2, kTerrainSmooth, 1, 0).changed);
  EXPECT_FALSE(
      terrainRoadOp(t, sampleCurve({vec3(-9, 0, 0), vec3(9, 0, 0)}), 3, 3, kTerrainConform, 1)
          .changed);
  EXPECT_EQ(t.heights.size(), 10u);
  EXPECT_EQ(t.heights[9], 1.0f);
}
