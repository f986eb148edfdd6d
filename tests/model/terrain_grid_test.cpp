#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/network.h"

using namespace tarvane;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A small grid at (10, 20), cell 2, with heights i + 10 j at sample (i, j).
Terrain rampGrid(int32_t rx = 3, int32_t rz = 3) {
  Terrain t;
  t.resX = rx;
  t.resZ = rz;
  t.originX = 10.0f;
  t.originZ = 20.0f;
  float* h = t.mutableHeights();
  for (int32_t j = 0; j < rz; ++j)
    for (int32_t i = 0; i < rx; ++i) h[j * rx + i] = float(i) + 10.0f * float(j);
  t.updateHeightRange();
  return t;
}

Terrain waterGrid(std::vector<float> levels) {
  Terrain t;
  t.resX = t.resZ = 3;
  t.originX = t.originZ = 0.0f;
  float* w = t.mutableWater();
  for (size_t i = 0; i < levels.size(); ++i) w[i] = levels[i];
  return t;
}

}  // namespace

TEST(TerrainQueries, NewTerrainIsLevelAndDry) {
  const Terrain t;
  EXPECT_TRUE(t.contains(-512, -512, 0));
  EXPECT_TRUE(t.contains(512, 512, 0));
  EXPECT_FALSE(t.contains(512.01f, 0, 0));
  EXPECT_TRUE(t.contains(513, 0, 1));
  EXPECT_FALSE(t.contains(0, -513.5f, 1));
  for (float x : {-512.0f, -3.3f, 0.0f, 511.9f, 512.0f, 900.0f})
    for (float z : {-512.0f, 17.0f, 512.0f}) {
      EXPECT_EQ(t.heightAt(x, z), 0.0f);
      EXPECT_TRUE(std::isnan(t.waterAt(x, z)));
      EXPECT_EQ(t.normalAt(x, z), vec3(0, 1, 0));
    }
}

TEST(TerrainQueries, HeightIsBilinearInsideAndZeroOutside) {
  const Terrain t = rampGrid();  // spans x 10..14, z 20..24
  EXPECT_EQ(t.heightAt(10, 20), 0.0f);
  EXPECT_EQ(t.heightAt(12, 20), 1.0f);
  EXPECT_EQ(t.heightAt(10, 22), 10.0f);
  EXPECT_FLOAT_EQ(t.heightAt(11, 21), 5.5f);
  EXPECT_FLOAT_EQ(t.heightAt(13.5f, 22.5f), 1.75f + 12.5f);
  // The far edges are inside and read the last cell at a fraction of 0.999.
  EXPECT_NEAR(t.heightAt(14, 24), 1.999f + 19.99f, 1e-4f);
  EXPECT_NEAR(t.heightAt(14, 20), 1.999f, 1e-5f);
  EXPECT_EQ(t.heightAt(14.01f, 22), 0.0f);
  EXPECT_EQ(t.heightAt(12, 19.99f), 0.0f);
  EXPECT_EQ(t.heightAt(kNaN, 22), 0.0f);
  EXPECT_EQ(t.heightAt(12, kNaN), 0.0f);

  // The default grid's corner (512, 512) reads its last cell.
  Terrain big;
  big.mutableHeights()[513 * 513 - 1] = 1000.0f;
  EXPECT_NEAR(big.heightAt(512, 512), 0.999f * 0.999f * 1000.0f, 0.05f);
  EXPECT_EQ(big.heightAt(512.01f, 0), 0.0f);

  // Arrays that do not hold the whole grid read as absent rather than past their end.
  Terrain shortArray = rampGrid();
  shortArray.resX = 4;
  EXPECT_EQ(shortArray.heightAt(12, 22), 0.0f);
}

TEST(TerrainQueries, WideGridsStayInsideTheirArrays) {
  // At 70000 samples resX - 1.001 rounds to resX - 1 in float.
  Terrain t;
  t.resX = 70000;
  t.resZ = 2;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  h[69999] = 4.0f;
  h[2 * 70000 - 1] = 4.0f;
  EXPECT_NEAR(t.heightAt(69999, 0), 4.0f, 0.01f);
  EXPECT_NEAR(t.heightAt(69999, 1), 4.0f, 0.01f);
}

TEST(TerrainQueries, NormalsFollowTheSlopeAndTiltAtTheBorder) {
  Terrain t;
  t.resX = t.resZ = 9;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) h[j * 9 + i] = 0.5f * 2.0f * float(i);  // height = 0.5 x
  const vec3 n = t.normalAt(8, 8);
  const vec3 want = vec3(-1, 2, 0) / std::sqrt(5.0f);
  EXPECT_NEAR(n.x, want.x, 1e-5f);
  EXPECT_NEAR(n.y, want.y, 1e-5f);
  EXPECT_NEAR(n.z, 0.0f, 1e-5f);
  // At the far x edge the ground beyond counts as 0: the normal leans the other way.
  EXPECT_GT(t.normalAt(16, 8).x, 0.0f);
}

TEST(TerrainQueries, WaterIsTheMeanOfACellsDefinedCorners) {
  // Cell (0, 0) has corners 1, 1 (row z = 0) and NaN, NaN (row z = 2).
  const Terrain t = waterGrid({1, 1, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
  for (float x : {0.0f, 0.5f, 1.9f})
    for (float z : {0.0f, 1.0f, 1.99f}) EXPECT_EQ(t.waterAt(x, z), 1.0f) << x << "," << z;
  EXPECT_TRUE(std::isnan(t.waterAt(1, 3)));  // cell (0, 1): all dry
  EXPECT_TRUE(std::isnan(t.waterAt(-0.1f, 1)));
  EXPECT_TRUE(std::isnan(t.waterAt(4.1f, 1)));

  const Terrain mixed = waterGrid({1, 3, kNaN, kNaN, 8, kNaN, kNaN, kNaN, kNaN});
  EXPECT_EQ(mixed.waterAt(0.2f, 0.2f), 4.0f);  // (1 + 3 + 8) / 3, not interpolated
  EXPECT_EQ(mixed.waterAt(1.8f, 1.8f), 4.0f);
  EXPECT_EQ(mixed.waterAt(3, 1), 5.5f);  // cell (1, 0): 3 and 8
  EXPECT_EQ(mixed.waterAt(4, 4), 8.0f);  // far corner reads cell (1, 1)
}

TEST(TerrainResize, SampleCountsFollowTheExtent) {
  struct Case {
    float ex, ez;
    int32_t rx, rz;
  };
  // The last rows are outside input, held to the map reader's 2 .. 8193.
  const Case cases[] = {
      {1024, 1024, 513, 513},
      {0.4f, 100, 2, 51},
      {2047, 2047, 1025, 1025},
      {2045, 3, 1024, 3},
      {0, -50, 2, 2},
      {kNaN, 10, 2, 6},
      {kInf, -kInf, 2, 2},
      {16384, 16386, 8193, 8193},
      {16382, 1e9f, 8192, 8193},
      {3e38f, -3e38f, 8193, 2},
  };
  for (const Case& c : cases) {
    Terrain t;
    t.resize(c.ex, c.ez);
    EXPECT_EQ(t.resX, c.rx) << c.ex;
    EXPECT_EQ(t.resZ, c.rz) << c.ez;
    EXPECT_EQ(t.cell, 2.0f);
    EXPECT_EQ(t.originX, -512.0f);
    EXPECT_EQ(t.originZ, -512.0f);
    EXPECT_TRUE(t.heights.empty());  // absent arrays stay absent
    EXPECT_TRUE(t.water.empty());
  }
}

TEST(TerrainResize, HeightsAreResampledAndTheRangeRecomputed) {
  Terrain t = rampGrid(4, 4);  // x 10..16, z 20..26, heights up to 33
  EXPECT_EQ(t.maxHeight, 33.0f);
  const Terrain before = t;  // shares the arrays

  t.resize(10, 4);  // 6 x 3 samples: grows in x, shrinks in z
  ASSERT_EQ(t.resX, 6);
  ASSERT_EQ(t.resZ, 3);
  ASSERT_EQ(t.heights.size(), 18u);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 6; ++i) {
      const float want = i < 3    ? float(i) + 10.0f * float(j)
                         : i == 3 ? before.heightAt(16, 20 + 2.0f * float(j))  // old far edge
                                  : 0.0f;  // beyond the old grid
      EXPECT_FLOAT_EQ(t.heights[size_t(j * 6 + i)], want) << i << "," << j;
    }
  }
  EXPECT_NEAR(t.maxHeight, 2.999f + 20.0f, 1e-4f);
  EXPECT_EQ(t.minHeight, 0.0f);
  // The copy taken before keeps its grid and values.
  EXPECT_EQ(before.resX, 4);
  EXPECT_EQ(before.heights[15], 33.0f);
}

TEST(TerrainResize, CountsStayInTheMapReadersRangeWhateverTheCell) {
  // A grid as wide as the reader allows keeps its heights.
  Terrain wide = rampGrid();
  wide.resize(1e9f, 2);
  ASSERT_EQ(wide.resX, kMaxTerrainSamples);
  ASSERT_EQ(wide.resZ, 2);
  ASSERT_EQ(wide.heights.size(), size_t(2 * kMaxTerrainSamples));
  EXPECT_EQ(wide.heights[1], 1.0f);
  EXPECT_EQ(wide.heights[size_t(kMaxTerrainSamples) + 1], 11.0f);
  EXPECT_EQ(wide.heights[size_t(kMaxTerrainSamples) + 3], 0.0f);  // beyond the old grid

  struct Case {
    const char* name;
    float cell;
    int32_t samples;
  };
  const Case cases[] = {
      {"zero cell", 0.0f, 2},
      {"negative cell", -2.0f, 2},
      {"NaN cell", kNaN, 2},
      {"infinite cell", kInf, 2},
      {"tiny cell", 1e-30f, kMaxTerrainSamples},
  };
  for (const Case& c : cases) {
    Terrain t;
    t.cell = c.cell;
    t.resize(100, 100);
    EXPECT_EQ(t.resX, c.samples) << c.name;
    EXPECT_EQ(t.resZ, c.samples) << c.name;
  }
}

TEST(TerrainResize, WaterIsAveragedOverCellsAndDryBeyond) {
  // Samples (0, 0) = 1 and (1, 0) = 3; the rest dry.
  Terrain t = waterGrid({1, 3, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
  t.resize(4, 4);  // the same extent
  ASSERT_EQ(t.resX, 3);
  ASSERT_EQ(t.water.size(), 9u);
  EXPECT_TRUE(t.heights.empty());
  EXPECT_EQ(t.water[0], 2.0f);  // mean of cell (0, 0)
  EXPECT_EQ(t.water[1], 3.0f);  // cell (1, 0)
  EXPECT_EQ(t.water[2], 3.0f);  // the last column reads cell (1, 0) too
  for (size_t i = 3; i < 9; ++i) EXPECT_TRUE(std::isnan(t.water[i])) << i;

  t.resize(8, 2);
  ASSERT_EQ(t.resX, 5);
  EXPECT_EQ(t.water[0], 2.5f);  // re-gridding averages again
  EXPECT_TRUE(std::isnan(t.water[3]));
  EXPECT_TRUE(std::isnan(t.water[4]));
}

TEST(TerrainEdges, NearEdgeAndSnapToEdge) {
  const Terrain t;  // -512 .. 512
  struct Near {
    vec2 p;
    float tol;
    bool near;
  };
  const Near nears[] = {
      {{-512, 0}, 0, true},      {{-510, 0}, 2, true},     {{-509.9f, 0}, 2, false},
      {{-514, 0}, 2, true},      {{-514.1f, 0}, 2, false}, {{0, 511}, 1, true},
      {{600, 511.5f}, 1, false}, {{0, 0}, 100, false},     {{512, -512}, 0, true},
  };
  for (const Near& c : nears)
    EXPECT_EQ(t.nearEdge(c.p, c.tol), c.near) << c.p.x << "," << c.p.y << " tol " << c.tol;

  struct Snap {
    vec2 p;
    float limit;
    vec2 want;
  };
  const Snap snaps[] = {
      {{-515, 10}, 5, {-512, 10}},      // 3 m left of the left edge
      {{-515, 10}, 2, {-515, 10}},      // too far: unchanged
      {{-508, -511}, 5, {-508, -512}},  // inside, nearest the bottom edge
      {{-508, -511}, 0.5f, {-508, -511}},
      {{-515, -515}, 5, {-512, -512}},  // outside a corner
      {{0, 0}, 600, {-512, 0}},         // equally near all four: the left edge first
      {{511, 0}, 1, {512, 0}},
  };
  for (const Snap& c : snaps) {
    const vec2 got = t.snapToEdge(c.p, c.limit);
    EXPECT_EQ(got, c.want) << c.p.x << "," << c.p.y << " limit " << c.limit;
  }
}

TEST(TerrainCover, CoveredLengthWalksWhileTheGroundStandsAboveTheRoad) {
  // Ground 10 m high up to x = 40, falling to 0 at x = 42; a level road along x.
  Terrain t;
  t.resX = 80;
  t.resZ = 11;
  t.originX = -10.0f;
  t.originZ = -10.0f;
  float* h = t.mutableHeights();
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 80; ++i) h[j * 80 + i] = -10.0f + 2.0f * float(i) <= 40.0f ? 10.0f : 0.0f;

  struct Case {
    const char* name;
    float length;
    bool fromStart;
    float minLen;
    float want;
  };
  const Case cases[] = {
      {"10 m road, minLen 20: the loop does not run", 10, true, 20, 9.0f},
      {"cutting from the start", 100, true, 0, 43.0f},  // 3, 5, ... 41 covered
      {"cutting from the start past minLen", 100, true, 20, 43.0f},
      {"open ground at the end", 100, false, 0, 3.0f},
      {"wholly covered", 30, true, 0, 29.0f},  // stops at L - 1
      {"wholly covered, from the end", 30, false, 0, 29.0f},
      {"very short road", 1.2f, true, 0, 1.0f},  // never below 1
  };
  for (const Case& c : cases) {
    const RoadCurve curve = sampleCurve({{0, 0, 0}, {c.length, 0, 0}});
    EXPECT_NEAR(t.coveredLength(curve, c.fromStart, c.minLen), c.want, 1e-3f) << c.name;
  }
}

TEST(TerrainOutsideInput, PointsThatAreNoNumberLieOutside) {
  // Heights 5 + i + 10 j and water at 1 everywhere: nothing inside reads 0 or NaN.
  Terrain t = rampGrid();
  for (size_t i = 0; i < 9; ++i) t.mutableHeights()[i] += 5.0f;
  for (size_t i = 0; i < 9; ++i) t.mutableWater()[i] = 1.0f;
  const vec2 points[] = {{kNaN, 22}, {12, kNaN},  {kInf, 22},   {-kInf, 22},
                         {12, kInf}, {12, -kInf}, {kInf, kInf}, {kNaN, kNaN}};
  for (const vec2 p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(t.heightAt(p.x, p.y), 0.0f);
    EXPECT_TRUE(std::isnan(t.waterAt(p.x, p.y)));
    EXPECT_EQ(t.normalAt(p.x, p.y), vec3(0, 1, 0));
    EXPECT_FALSE(t.contains(p.x, p.y, 1.0f));
    EXPECT_FALSE(t.nearEdge(p, 1.0f));
    // Left as it was (NaN compares unequal, so compare the bits).
    const vec2 snapped = t.snapToEdge(p, 1e6f);
    EXPECT_EQ(std::memcmp(&snapped, &p, sizeof p), 0);
  }
  // A NaN limit snaps nothing.
  EXPECT_EQ(t.snapToEdge({9, 22}, kNaN), vec2(9, 22));
  EXPECT_EQ(t.snapToEdge({9, 22}, kInf), vec2(10, 22));
}

TEST(TerrainOutsideInput, AGridWithoutAUsableCellIsLevelAndDry) {
  // Negative and infinite cells would map points to samples; they must not.
  for (float cell : {0.0f, -2.0f, -kInf, kInf, kNaN}) {
    SCOPED_TRACE(cell);
    Terrain t = rampGrid();
    for (size_t i = 0; i < 9; ++i) t.mutableHeights()[i] += 5.0f;
    for (size_t i = 0; i < 9; ++i) t.mutableWater()[i] = 1.0f;
    t.cell = cell;
    for (float x : {10.0f, 11.0f, 8.0f, 6.0f})
      for (float z : {20.0f, 21.0f, 18.0f}) {
        EXPECT_EQ(t.heightAt(x, z), 0.0f) << x << "," << z;
        EXPECT_TRUE(std::isnan(t.waterAt(x, z))) << x << "," << z;
        EXPECT_EQ(t.normalAt(x, z), vec3(0, 1, 0)) << x << "," << z;
      }
    EXPECT_EQ(t.snapToEdge({9, 21}, 5), vec2(9, 21));
    t.resize(10, 10);
    EXPECT_EQ(t.resX, 2);
    EXPECT_EQ(t.resZ, 2);
    EXPECT_EQ(t.heights.size(), 4u);
    EXPECT_EQ(t.maxHeight, 0.0f);
  }
}

TEST(TerrainOutsideInput, CoverWalksEndOnLengthsThatAreNoNumber) {
  // The road lies 100 m under level ground, so every step is covered and
  // only the bound ends the walk.
  auto underground = [](float length) {
    RoadCurve c;
    c.frames = {{{0, -100, 0}, {1, 0, 0}, {0, 0, 1}, 0.0f, 0.0f},
                {{1000, -100, 0}, {1, 0, 0}, {0, 0, 1}, length, 0.0f}};
    c.length = length;
    return c;
  };
  struct Case {
    const char* name;
    RoadCurve curve;
    float minLen;
  };
  const Case cases[] = {
      {"infinite length", underground(kInf), 0.0f},
      {"NaN length", underground(kNaN), 0.0f},
      {"huge length", sampleCurve({{0, -100, 0}, {1e18f, -100, 0}}), 0.0f},
      {"huge negative minLen", underground(100.0f), -1e30f},
      {"minus infinite minLen", underground(100.0f), -kInf},
      {"NaN minLen", underground(100.0f), kNaN},
  };
  const Terrain t;
  for (const Case& c : cases) {
    for (bool fromStart : {true, false}) {
      const float got = t.coveredLength(c.curve, fromStart, c.minLen);
      EXPECT_GE(got, 1.0f) << c.name << " " << fromStart;
      EXPECT_TRUE(std::isfinite(got)) << c.name << " " << fromStart;
    }
  }
}

TEST(TerrainPolygons, EvenOddRule) {
  EXPECT_FALSE(pointInPolygon({{0, 0}, {10, 10}}, 5, 5));
  EXPECT_FALSE(pointInPolygon({}, 0, 0));
  const std::vector<vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(pointInPolygon(square, 5, 5));
  EXPECT_FALSE(pointInPolygon(square, 15, 5));
  EXPECT_FALSE(pointInPolygon(square, 5, -1));
  // A U: the notch between the arms is outside, the arms inside.
  const std::vector<vec2> u = {{0, 0},   {30, 0},  {30, 30}, {20, 30},
                               {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  EXPECT_FALSE(pointInPolygon(u, 15, 20));
  EXPECT_TRUE(pointInPolygon(u, 5, 20));
  EXPECT_TRUE(pointInPolygon(u, 25, 20));
  EXPECT_TRUE(pointInPolygon(u, 15, 5));
}
