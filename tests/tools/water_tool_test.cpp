#include "tools/water_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "geometry/water_edit.h"

namespace tarvane {
namespace {

// A grid of 2 m cells from (-64, -64) with a bowl: ground 0 at the centre
// rising by 0.05 m a metre of plan distance, walled at 3 m from 40 m out.
Terrain bowlTerrain() {
  Terrain t;
  t.resX = t.resZ = 65;
  t.cell = 2.0f;
  t.originX = t.originZ = -64.0f;
  float* h = t.mutableHeights();
  for (int32_t z = 0; z < 65; ++z)
    for (int32_t x = 0; x < 65; ++x) {
      const float px = -64.0f + 2.0f * float(x), pz = -64.0f + 2.0f * float(z);
      const float r = std::sqrt(px * px + pz * pz);
      h[z * 65 + x] = r < 40.0f ? 0.05f * r : 3.0f;
    }
  t.updateHeightRange();
  return t;
}

TEST(WaterLevelText, SixDecimalsCutToSixCharacters) {
  EXPECT_EQ(waterLevelText(2.5f), "2.5000");
  EXPECT_EQ(waterLevelText(-1.25f), "-1.250");
  EXPECT_EQ(waterLevelText(123.456f), "123.45");
  EXPECT_EQ(filledStatus(2.5f, false), "Filled to 2.5000 m");
  EXPECT_EQ(filledStatus(2.5f, true), "Filled to 2.5000 m (up to the map edge)");
}

TEST(FillLevel, NeverBelowTheGroundAndFinerWithShift) {
  const Terrain t = bowlTerrain();
  FillPreview fill;
  startFillPreview(fill, t, vec3(10.0f, 0.5f, 0.0f), vec2(500.0f, 400.0f));
  ASSERT_FALSE(std::isnan(fill.rimLevel));
  EXPECT_NEAR(fill.startLevel, fill.rimLevel - 0.02f, 1e-5f);  // dry: just under the rim
  // Far down the screen: held at the ground + 0.02 m.
  followFillLevel(fill, t, 5000.0f, 0.1f, false);
  EXPECT_FLOAT_EQ(fill.fillLevel, t.heightAt(10.0f, 0.0f) + 0.02f);
  // 20 px up from the press: 1 m at 0.1 m a pixel, 0.2 m with Shift.
  fill.rimLevel = NAN;
  fill.startLevel = 2.0f;
  followFillLevel(fill, t, 380.0f, 0.1f, false);
  EXPECT_NEAR(fill.fillLevel, 3.0f, 1e-5f);
  followFillLevel(fill, t, 380.0f, 0.1f, true);
  EXPECT_NEAR(fill.fillLevel, 2.2f, 1e-5f);
}

TEST(FillLevel, SnapsToNearbyWaterWithinSixPixels) {
  const Terrain t = bowlTerrain();
  FillPreview fill;
  fill.fillPoint = vec3(0.0f);
  fill.startLevel = 1.0f;
  fill.pressPixel = vec2(0.0f, 100.0f);
  fill.nearbyLevels = {1.5f, -0.2f};
  struct Case {
    float mouseY;
    float expected;
    bool snapped;
  };
  // 0.1 m a pixel, 0.05 m of level a pixel: 6 px are 0.6 m of snapping.
  const Case cases[] = {{100.0f - 2.0f, 1.5f, true},       // 1.1 m, 0.4 m off
                        {100.0f + 10.0f, 0.5f, false},     // 0.5 m is 1.0 m off
                        {100.0f + 200.0f, 0.02f, false}};  // never the lake below the ground
  for (const Case& c : cases) {
    followFillLevel(fill, t, c.mouseY, 0.1f, false);
    EXPECT_NEAR(fill.fillLevel, c.expected, 1e-5f) << c.mouseY;
    EXPECT_EQ(!std::isnan(fill.snapped), c.snapped) << c.mouseY;
  }
}

TEST(FillLevel, NearbyLevelsAreRoundedAndDistinct) {
  Terrain t = bowlTerrain();
  float* w = t.mutableWater();
  w[32 * 65 + 32] = 1.004f;
  w[32 * 65 + 33] = 0.996f;  // both 1.00
  w[32 * 65 + 34] = 2.0f;
  const std::vector<float> levels = nearbyWaterLevels(t, vec2(0.0f));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[0], 1.0f);
  EXPECT_FLOAT_EQ(levels[1], 2.0f);
  EXPECT_TRUE(nearbyWaterLevels(t, vec2(500.0f, 0.0f)).empty());  // beyond 400 m
}

// A neighbouring map of 21 x 21 samples 10 m apart, dry but for one sample,
// turned a quarter and placed east of the default terrain (x up to 512 m):
// its sample (i, j) lies at (712 - 10 j, 10 i - 100) in the edited map.
ProjectNeighbour wetNeighbour(int32_t i, int32_t j, float level, int32_t rotation) {
  ProjectNeighbour n;
  n.network = std::make_shared<Network>();
  Terrain& t = n.network->terrain;
  t.resX = t.resZ = 21;
  t.cell = 10.0f;
  t.originX = t.originZ = 0.0f;
  t.mutableWater()[j * 21 + i] = level;
  n.rotation = rotation;
  n.offset = vec2(712.0f, -100.0f);
  return n;
}

TEST(FillLevel, NeighbouringMapsOfferTheirWater) {
  struct Case {
    const char* what;
    int32_t i, j;
    float level;
    int32_t rotation;
    vec2 point;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"at (532, 0), rounded", 10, 18, 3.254f, 1, vec2(0.0f), {1.5f, 3.25f}},
      {"the level is listed already", 10, 18, 1.504f, 1, vec2(0.0f), {1.5f}},
      {"only every second sample", 11, 18, 3.0f, 1, vec2(0.0f), {1.5f}},
      {"at (592, 0), beyond 60 m of the terrain", 10, 12, 3.0f, 1, vec2(0.0f), {1.5f}},
      {"632 m from the point", 10, 18, 3.0f, 1, vec2(-100.0f, 0.0f), {1.5f}},
      {"unturned it lies at (812, 80)", 10, 18, 3.0f, 0, vec2(0.0f), {1.5f}},
  };
  const Terrain own;
  for (const Case& c : cases) {
    std::vector<float> levels = {1.5f};
    appendNeighbourWaterLevels(levels, own, wetNeighbour(c.i, c.j, c.level, c.rotation), c.point);
    EXPECT_EQ(levels, c.expected) << c.what;
  }
  // A neighbour whose map did not load offers nothing.
  std::vector<float> levels;
  appendNeighbourWaterLevels(levels, own, ProjectNeighbour{}, vec2(0.0f));
  EXPECT_TRUE(levels.empty());
}

TEST(FillPreviewLabel, NamesWhatTheLevelSnappedTo) {
  FillPreview f;
  f.fillLevel = 1.98f;
  EXPECT_EQ(fillPreviewLabel(f), "1.98 m");
  f.rimLevel = 2.0f;
  EXPECT_EQ(fillPreviewLabel(f), "1.98 m  (basin rim 2.00 m)");
  f.snapped = 1.98f;  // 2 cm below the rim
  EXPECT_EQ(fillPreviewLabel(f), "1.98 m  snapped to the basin rim");
  f.snapped = f.fillLevel = 1.97f;  // 3 cm below
  f.reachesEdge = true;
  EXPECT_EQ(fillPreviewLabel(f), "1.97 m  snapped to nearby water  |  up to the map edge");
}

TEST(FillPreview, RebuildsOnlyForAMovedLevelAfterAFrameTime) {
  FillPreview f;
  EXPECT_TRUE(fillPreviewStale(f, 0.0));
  f.previewLevel = f.fillLevel = 1.0f;
  f.lastPreviewTime = 10.0;
  f.fillLevel = 1.004f;
  EXPECT_FALSE(fillPreviewStale(f, 20.0));
  f.fillLevel = 1.1f;
  EXPECT_FALSE(fillPreviewStale(f, 10.02));
  EXPECT_TRUE(fillPreviewStale(f, 10.04));
}

TEST(FillPreviewMesh, SmallBasinsCellByCellAMillionCellsInSixBySixBlocks) {
  Terrain t;
  t.resX = t.resZ = 1101;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  for (size_t i = 0; i < size_t(1101) * 1101; ++i) h[i] = 5.0f;
  for (int32_t z = 50; z < 1050; ++z)
    for (int32_t x = 50; x < 1050; ++x) h[size_t(z) * 1101 + x] = 1.0f;
  const std::vector<int32_t> cells = floodBelow(t, vec2(500.0f, 500.0f), 2.0f, nullptr);
  ASSERT_EQ(cells.size(), 1000000u);
  Mesh mesh;
  buildFillPreviewMesh(t, cells, 2.0f, mesh);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_EQ(mesh.indices.size(), mesh.vertices.size() / 4 * 6);
  const MeshVertex* q = mesh.vertices.data();
  EXPECT_FLOAT_EQ(q[1].pos.x - q[0].pos.x, 6.0f);
  EXPECT_FLOAT_EQ(q[3].pos.z - q[0].pos.z, 6.0f);
  EXPECT_FLOAT_EQ(q[0].pos.y, 2.0f);
  EXPECT_EQ(q[0].normal, vec3(0.0f, 1.0f, 0.0f));
  // About a million cells over 36 cells a block, with a ring around them.
  EXPECT_GT(mesh.vertices.size() / 4, 1000000u / 36u);
  EXPECT_LT(mesh.vertices.size() / 4, 1000000u / 36u + 800u);
  float deepest = 0.0f;
  for (const MeshVertex& v : mesh.vertices) deepest = std::max(deepest, v.tint.x);
  EXPECT_FLOAT_EQ(deepest, 1.0f);

  // One wet cell: blocks of one cell, four around it.
  buildFillPreviewMesh(t, {int32_t(600 * 1101 + 600)}, 2.0f, mesh);
  EXPECT_EQ(mesh.vertices.size(), 16u);
  EXPECT_EQ(mesh.indices[5], 3u);
}

TEST(WaterAreaLevel, RelativeToTheLowestPointOrAbsolute) {
  const Terrain t = bowlTerrain();
  WaterToolState s;
  s.waterAboveGround = 2.0f;
  const std::vector<vec2> area = {vec2(10, 0), vec2(20, 0), vec2(20, 10)};
  EXPECT_NEAR(waterAreaLevel(s, t, area), 0.5f + 1.0f, 1e-4f);
  s.waterRelative = false;
  s.waterLevel = 7.0f;
  EXPECT_FLOAT_EQ(waterAreaLevel(s, t, area), 7.0f);
  EXPECT_FLOAT_EQ(brushStrokeLevel(s, t, vec3(0.0f)), 7.0f);
  s.waterRelative = true;
  EXPECT_NEAR(brushStrokeLevel(s, t, vec3(20.0f, 0.0f, 0.0f)), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace tarvane
