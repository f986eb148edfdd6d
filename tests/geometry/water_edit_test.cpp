#include "geometry/river_carve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 41 x 41 samples, 1 m apart, centred on the origin.
Terrain smallGrid() {
  Terrain t;
  t.resX = t.resZ = 41;
  t.cell = 1.0f;
  t.originX = t.originZ = -20.0f;
  return t;
}

float& sample(Terrain& t, float* a, int x, int z) { return a[(z + 20) * t.resX + (x + 20)]; }

}  // namespace

TEST(RiverCarve, ShortCourseChangesNothing) {
  for (const std::vector<vec2>& course : {std::vector<vec2>{}, std::vector<vec2>{vec2(0, 0)}}) {
    Terrain t = smallGrid();
    TerrainChange c = carveRiverCourse(t, course, 10.0f, 2.0f, 4.0f);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.x1, 0.0f);
    EXPECT_TRUE(t.heights.empty());
    EXPECT_TRUE(t.water.empty());
  }
}

// Flat ground at 0, a straight river along x: width 4, depth 1, banks 4 wide.
TEST(RiverCarve, BedBanksAndWaterAcrossTheRiver) {
  Terrain t = smallGrid();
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
  Terrain t = smallGrid();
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
