#include "geometry/water_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tarvane;

namespace {

// 41 x 41 samples, 1 m apart, centred on the origin.
Terrain waterGrid() {
  Terrain t;
  t.resX = t.resZ = 41;
  t.cell = 1.0f;
  t.originX = t.originZ = -20.0f;
  return t;
}

float& sample(Terrain& t, float* a, int x, int z) { return a[(z + 20) * t.resX + (x + 20)]; }

float groundOf(const Terrain& t, int x, int z) {
  return t.heights.empty() ? 0.0f : t.heights[(z + 20) * t.resX + (x + 20)];
}
float waterOf(const Terrain& t, int x, int z) {
  return t.water.empty() ? NAN : t.water[(z + 20) * t.resX + (x + 20)];
}
int32_t indexOf(int x, int z) { return (z + 20) * 41 + (x + 20); }

void fill(float* a, float v) {
  for (int i = 0; i < 41 * 41; ++i) a[i] = v;
}

// What one sample should hold after a kernel; NaN water means dry.
struct WaterProbe {
  int x, z;
  float height, water;
};

void expectProbes(const Terrain& t, const std::vector<WaterProbe>& probes) {
  for (const WaterProbe& p : probes) {
    EXPECT_FLOAT_EQ(groundOf(t, p.x, p.z), p.height) << p.x << "," << p.z;
    if (std::isnan(p.water))
      EXPECT_TRUE(std::isnan(waterOf(t, p.x, p.z))) << p.x << "," << p.z;
    else
      EXPECT_FLOAT_EQ(waterOf(t, p.x, p.z), p.water) << p.x << "," << p.z;
  }
}

// Ground at 3 with a square pit of floor 0 over -3..3; `open` cuts a channel
// at floor height from the pit to the right-hand edge.
Terrain pit(bool open) {
  Terrain t = waterGrid();
  float* h = t.mutableHeights();
  for (int z = -20; z <= 20; ++z)
    for (int x = -20; x <= 20; ++x) {
      bool floor = std::abs(x) <= 3 && std::abs(z) <= 3;
      if (open && z == 0 && x > 3) floor = true;
      sample(t, h, x, z) = floor ? 0.0f : 3.0f;
    }
  t.updateHeightRange();
  return t;
}

}  // namespace

TEST(RiverCarve, ShortCourseChangesNothing) {
  for (const std::vector<vec2>& course : {std::vector<vec2>{}, std::vector<vec2>{vec2(0, 0)}}) {
    Terrain t = waterGrid();
    TerrainChange c = carveRiverCourse(t, course, 10.0f, 2.0f, 4.0f);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.x1, 0.0f);
    EXPECT_TRUE(t.heights.empty());
    EXPECT_TRUE(t.water.empty());
  }
}

// Flat ground at 0, a straight river along x: width 4, depth 1, banks 4 wide.
TEST(RiverCarve, BedBanksAndWaterAcrossTheRiver) {
  Terrain t = waterGrid();
  TerrainChange c = carveRiverCourse(t, {vec2(-10, 0), vec2(10, 0)}, 4.0f, 1.0f, 4.0f);
  ASSERT_TRUE(c.changed);
  // Reach is banks + half width + a cell = 7, grown by one more cell.
  EXPECT_EQ(c.x0, -18.0f);
  EXPECT_EQ(c.x1, 18.0f);
  EXPECT_EQ(c.z0, -8.0f);
  EXPECT_EQ(c.z1, 8.0f);

  struct Case {
    int across;
    float height;
    bool wet;
  };
  const Case cases[] = {
      {0, -1.3f, true},             // bed: 0.3 m below the ground, then the depth
      {-2, -1.3f, true},            // edge of the bed
      {3, -1.3f * 0.84375f, true},  // bank, t = 0.75; water reaches a cell past the bed
      {4, -0.65f, false},           // bank middle, w = 0.5
      {6, 0.0f, false},             // beyond the bank
      {8, 0.0f, false},
  };
  float* h = t.mutableHeights();
  float* w = t.mutableWater();
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(sample(t, h, 0, k.across), k.height) << k.across;
    EXPECT_EQ(!std::isnan(sample(t, w, 0, k.across)), k.wet) << k.across;
    if (k.wet) {
      EXPECT_FLOAT_EQ(sample(t, w, 0, k.across), -0.3f) << k.across;
    }
  }
  // Past the ends the distance counts from the end points.
  EXPECT_FLOAT_EQ(sample(t, h, 12, 0), -1.3f);
  EXPECT_FLOAT_EQ(sample(t, h, 13, 0), -1.3f * 0.84375f);
  EXPECT_FLOAT_EQ(t.minHeight, -1.3f);
  EXPECT_EQ(t.maxHeight, 0.0f);
}

// Ground |x| / 10: the course descends to x = 0 and then climbs, where the
// water stays at the lowest level reached so far.
TEST(RiverCarve, LevelNeverRisesAlongTheCourse) {
  Terrain t = waterGrid();
  float* h = t.mutableHeights();
  for (int z = -20; z <= 20; ++z)
    for (int x = -20; x <= 20; ++x) sample(t, h, x, z) = std::abs(x) * 0.1f;
  t.updateHeightRange();
  std::vector<vec2> course;
  for (int x = -15; x <= 15; x += 5) course.push_back(vec2(float(x), 0.0f));
  carveRiverCourse(t, course, 2.0f, 0.5f, 0.0f);

  float* w = t.mutableWater();
  EXPECT_NEAR(sample(t, w, -15, 0), 1.2f, 1e-5f);
  EXPECT_NEAR(sample(t, w, -10, 0), 0.7f, 1e-5f);
  EXPECT_NEAR(sample(t, w, -7, 0), 0.4f, 1e-5f);
  for (int x = 0; x <= 15; ++x) EXPECT_FLOAT_EQ(sample(t, w, x, 0), -0.3f) << x;
  EXPECT_FLOAT_EQ(sample(t, h, 10, 0), -0.8f);
  // No banks: beside the water the ground is untouched.
  EXPECT_FLOAT_EQ(sample(t, h, 10, 2), 1.0f);
}

TEST(WaterEdit, BrushCases) {
  const float dry = NAN;
  struct Case {
    const char* name;
    float ground, water;  // before; NaN water: no water grid
    vec2 centre;
    float radius, level;
    bool erase;
    float depth;
    std::vector<WaterProbe> probes;
    bool digs;
  };
  // clang-format off
  const Case cases[] = {
      // The brush overlaps the corner: the border rows stay dry.
      {"at the border", 0, dry, vec2(-20, -20), 3, 1, false, 0,
       {{-20, -20, 0, dry}, {-17, -20, 0, dry}, {-20, -18, 0, dry}, {-19, -19, 0, 1},
        {-18, -18, 0, 1}, {-17, -18, 0, dry}},
       false},
      // Bed at level - depth = -0.5: full depth within 60 % of the radius,
      // half at 80 % (t = 0.5), nothing at the rim.
      {"dig", 0, dry, vec2(0, 0), 5, 0.5f, false, 1,
       {{0, 0, -0.5f, 0.5f}, {3, 0, -0.5f, 0.5f}, {0, -4, -0.25f, 0.5f}, {5, 0, 0, 0.5f},
        {6, 0, 0, dry}, {4, 4, 0, dry}},
       true},
      {"dig never raises", -3, dry, vec2(0, 0), 5, 0.5f, false, 1, {{0, 0, -3, 0.5f}}, true},
      {"erase", 1, 2, vec2(0, 0), 3, 0, true, 1,
       {{0, 0, 1, dry}, {3, 0, 1, dry}, {2, 2, 1, dry}, {4, 0, 1, 2}, {0, -20, 1, 2}}, false},
      // Erasing at the border leaves the border's water alone.
      {"erase at the border", 1, 2, vec2(20, 0), 3, 0, true, 0, {{20, 0, 1, 2}, {19, 0, 1, dry}},
       false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = waterGrid();
    if (c.ground != 0.0f) {
      fill(t.mutableHeights(), c.ground);
      t.updateHeightRange();
    }
    if (!std::isnan(c.water)) fill(t.mutableWater(), c.water);
    const Terrain before = t;  // shares the arrays until the kernel writes
    TerrainChange ch = waterBrushOp(t, c.centre, c.radius, c.level, c.erase, c.depth);
    expectProbes(t, c.probes);
    EXPECT_EQ(t.heights.data() != before.heights.data(), c.digs);
    // Always reported, the brush square grown by a cell.
    EXPECT_TRUE(ch.changed);
    EXPECT_EQ(ch.x0, c.centre.x - c.radius - 1);
    EXPECT_EQ(ch.z1, c.centre.y + c.radius + 1);
  }
}

TEST(WaterEdit, ClearWaterThenPaintStartsDry) {
  Terrain t = waterGrid();
  fill(t.mutableWater(), 1.0f);
  const Terrain copy = t;
  t.clearWater();
  EXPECT_TRUE(t.water.empty());
  waterBrushOp(t, vec2(0, 0), 0, 2, false, 0);
  EXPECT_FLOAT_EQ(waterOf(t, 0, 0), 2.0f);
  EXPECT_TRUE(std::isnan(waterOf(t, 1, 1)));
  EXPECT_FLOAT_EQ(waterOf(copy, 0, 0), 1.0f);
}

TEST(WaterEdit, AreaCases) {
  const float dry = NAN;
  // Corners at +-2.5: samples -2..2 inside, sample 4 lies 1.5 cells outside.
  const std::vector<vec2> square = {vec2(-2.5f, -2.5f), vec2(2.5f, -2.5f), vec2(2.5f, 2.5f),
                                    vec2(-2.5f, 2.5f)};
  const std::vector<vec2> corner = {vec2(-21, -21), vec2(-16, -21), vec2(-16, -16), vec2(-21, -16)};
  struct Case {
    const char* name;
    float water;
    std::vector<vec2> polygon;
    float level;
    bool erase;
    float depth, feather;
    std::vector<WaterProbe> probes;
    bool changed;
  };
  // clang-format off
  const Case cases[] = {
      {"paint", dry, square, 1, false, 0, 0,
       {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, -4, 0, 1}, {5, 0, 0, dry}, {4, 4, 0, dry}}, true},
      {"paint at the border", dry, corner, 1, false, 0, 0,
       {{-20, -18, 0, dry}, {-18, -20, 0, dry}, {-19, -19, 0, 1}}, true},
      {"erase", 2, square, 0, true, 1, 3, {{2, 2, 0, dry}, {3, 0, 0, 2}, {0, 0, 0, dry}}, true},
      // 1.5 m outside with a feather of 3 digs half way to the bed.
      {"dig", dry, square, 0, false, 1, 3,
       {{0, 0, -1, 0}, {2, 0, -1, 0}, {4, 0, -0.5f, 0}, {6, 0, 0, dry}}, true},
      {"two points", dry, {vec2(-5, 0), vec2(5, 0)}, 1, false, 1, 0, {{0, 0, 0, dry}}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terrain t = waterGrid();
    if (!std::isnan(c.water)) fill(t.mutableWater(), c.water);
    TerrainChange ch = waterAreaOp(t, c.polygon, c.level, c.erase, c.depth, c.feather);
    expectProbes(t, c.probes);
    EXPECT_EQ(ch.changed, c.changed);
    if (c.changed) {
      // The polygon's box grown by the feather and a cell.
      const float f = c.feather + 1.0f;
      EXPECT_EQ(ch.x0, c.polygon[0].x - f);
      EXPECT_EQ(ch.z0, c.polygon[0].y - f);
    } else {
      EXPECT_TRUE(t.water.empty());
    }
  }
}

TEST(WaterEdit, FloodBelowALevel) {
  const Terrain t = pit(false);
  bool edge = true;
  std::vector<int32_t> cells = floodBelow(t, vec2(0.4f, -0.4f), 1.0f, &edge);
  EXPECT_EQ(cells.size(), 49u);
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells[0], indexOf(0, 0));
  EXPECT_FALSE(edge);

  // The ground at the start is not below the level: nothing.
  edge = true;
  EXPECT_TRUE(floodBelow(t, vec2(0, 0), 0.0f, &edge).empty());
  EXPECT_FALSE(edge);
  EXPECT_TRUE(floodBelow(t, vec2(0, 0), NAN, nullptr).empty());

  // Above the plateau the whole grid floods; a point off the grid starts at
  // the nearest sample.
  EXPECT_EQ(floodBelow(t, vec2(-100, 2), 3.5f, &edge).size(), 41u * 41u);
  EXPECT_TRUE(edge);
}

TEST(WaterEdit, SetWaterLevelReachesOneSamplePastTheFlood) {
  Terrain t = pit(false);
  bool edge = true;
  TerrainChange c = setWaterLevel(t, vec2(0, 0), 1.5f, &edge);
  ASSERT_TRUE(c.changed);
  EXPECT_FALSE(edge);
  EXPECT_EQ(c.x0, -4.0f);
  EXPECT_EQ(c.z1, 4.0f);
  EXPECT_FLOAT_EQ(waterOf(t, 0, 0), 1.5f);
  EXPECT_FLOAT_EQ(waterOf(t, 4, -4), 1.5f);
  EXPECT_TRUE(std::isnan(waterOf(t, 5, 0)));

  Terrain high = pit(false);
  EXPECT_FALSE(setWaterLevel(high, vec2(10, 10), 2.0f, nullptr).changed);
  EXPECT_TRUE(high.water.empty());
}

TEST(WaterEdit, BasinRimLevel) {
  // Closed: just below the plateau, within the bisection's resolution.
  const float rim = basinRimLevel(pit(false), vec2(0, 0));
  EXPECT_LE(rim, 3.0f);
  EXPECT_GE(rim, 3.0f - 4.0f / float(1 << 22));

  // A pit open to the edge, a start on the plateau and flat ground spill at once.
  EXPECT_TRUE(std::isnan(basinRimLevel(pit(true), vec2(0, 0))));
  EXPECT_TRUE(std::isnan(basinRimLevel(pit(false), vec2(10, 10))));
  EXPECT_TRUE(std::isnan(basinRimLevel(waterGrid(), vec2(0, 0))));
  EXPECT_TRUE(std::isnan(basinRimLevel(pit(false), vec2(NAN, 0))));
}

// Arrays that do not match the grid's size are never indexed by sample.
TEST(WaterEdit, MismatchedArraysAreLeftAlone) {
  Terrain t = pit(false);
  t.water = SharedSamples::make(7, 1.0f);
  waterBrushOp(t, vec2(0, 0), 30, 2, false, 1);
  waterAreaOp(t, {vec2(-9, -9), vec2(9, -9), vec2(0, 9)}, 2, false, 1, 2);
  carveRiverCourse(t, {vec2(-15, 0), vec2(15, 0)}, 4, 1, 2);
  EXPECT_EQ(t.water.size(), 7u);
  EXPECT_EQ(groundOf(t, 0, 0), 0.0f);
  EXPECT_EQ(groundOf(t, 5, 0), 3.0f);
  EXPECT_TRUE(floodBelow(t, vec2(0, 0), 1, nullptr).empty());
  EXPECT_FALSE(setWaterLevel(t, vec2(0, 0), 1, nullptr).changed);
  EXPECT_TRUE(std::isnan(basinRimLevel(t, vec2(0, 0))));
}

TEST(WaterEdit, FloodCoversTheSamplesConnectedBelowTheLevel) {
  // Rough ground with pockets, overhangs and a NaN sample: the flood takes
  // exactly what a plain search over the four neighbours takes.
  Terrain t;
  t.resX = 57;
  t.resZ = 43;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  uint32_t seed = 7u;
  for (int32_t i = 0; i < t.resX * t.resZ; ++i) {
    seed = seed * 1664525u + 1013904223u;
    h[i] = float(seed >> 8) / 16777216.0f * 2.0f;
  }
  h[20 * 57 + 30] = NAN;
  for (const float level : {0.6f, 1.0f, 1.4f}) {
    std::vector<uint8_t> expected(size_t(t.resX * t.resZ), 0);
    std::vector<int32_t> todo;
    const int32_t start = 21 * 57 + 28;
    if (h[start] < level) {
      expected[size_t(start)] = 1;
      todo.push_back(start);
    }
    while (!todo.empty()) {
      const int32_t i = todo.back();
      todo.pop_back();
      const int32_t x = i % 57, z = i / 57;
      const int32_t next[4][2] = {{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= 57 || n[1] >= 43) continue;
        const int32_t j = n[1] * 57 + n[0];
        if (expected[size_t(j)] || !(h[j] < level)) continue;
        expected[size_t(j)] = 1;
        todo.push_back(j);
      }
    }
    std::vector<uint8_t> got(expected.size(), 0);
    const std::vector<int32_t> cells = floodBelow(t, vec2(28.0f, 21.0f), level, nullptr);
    for (const int32_t i : cells) {
      EXPECT_EQ(got[size_t(i)], 0) << "twice: " << i;
      got[size_t(i)] = 1;
    }
    EXPECT_EQ(got, expected) << level;
    if (!cells.empty()) {
      EXPECT_EQ(cells.front(), start);
    }
  }
}
