/*
 * Checks the sample networks behind the illustrations and the pictures drawn of maps and projects.
 * Networks are compared by their counts, ids, profiles and terrain placement, pictures by size and
 * by a few chosen pixels. Both are made twice from the same arguments and must come out identical,
 * so an unseeded random value would fail here.
 */
#include "render/illustrations.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "support/pixels.h"

using namespace tarvane;

namespace {}  // namespace

TEST(Illustrations, SampleNetworks) {
  struct Case {
    int32_t variant;
    size_t nodes, roads;
    const char* firstProfile;
  };
  const Case cases[] = {
      {0, 5, 4, "Avenue 4-lane divided"}, {1, 4, 4, "Country road"}, {2, 8, 7, "2-lane street"},
      {3, 2, 1, "Highway 3+3"},           {5, 4, 4, "Country road"},
  };
  for (const Case& c : cases) {
    const Network net = buildSampleNetwork(c.variant, 420.0f, 260.0f);
    EXPECT_EQ(net.nodes.size(), c.nodes) << c.variant;
    ASSERT_EQ(net.roads.size(), c.roads) << c.variant;
    EXPECT_EQ(net.roads.front().profile.name, c.firstProfile) << c.variant;
    ASSERT_EQ(net.props.size(), 28u);
    // Ids follow the order of making: nodes and roads first, the trees last.
    EXPECT_EQ(net.props.back().id + 1, net.nextId);
    // Nodes, roads and trees share one counter starting at 1: variant 0 has 5 nodes, 4 roads and
    // 28 trees, so the last tree is 37 and nextId is 38.
    EXPECT_EQ(net.props.back().id, uint32_t(c.nodes + c.roads + 28));
    EXPECT_EQ(net.props.front().model, "tree_default");
    // The map is centred on the origin, so its corner lies at minus half of 420 and of 260.
    EXPECT_FLOAT_EQ(net.terrain.originX, -210.0f);
    EXPECT_FLOAT_EQ(net.terrain.originZ, -130.0f);
    EXPECT_FLOAT_EQ(net.terrain.cell, 2.0f);
    EXPECT_FALSE(net.geoOrigin.valid);
  }
  const Network country = buildSampleNetwork(1, 420.0f, 260.0f);
  for (const Road& r : country.roads) EXPECT_EQ(r.profile.name, "Country road");
  EXPECT_EQ(country.roads[0].ctrl.size(), 1u);
  EXPECT_TRUE(country.roads[3].ctrl.empty());

  const Network avenue = buildSampleNetwork(0, 420.0f, 260.0f);
  EXPECT_NEAR(avenue.props[0].pos.x, -116.30f, 0.01f);
  EXPECT_EQ(avenue.props[0].pos.y, 0.0f);
  EXPECT_NEAR(avenue.props[0].pos.z, -68.58f, 0.01f);
  // Fixed seeds: the same network twice, terrain included.
  const Network again = buildSampleNetwork(0, 420.0f, 260.0f);
  // Sizes are asserted first, so the loop below cannot read past the end of the second terrain.
  ASSERT_EQ(again.terrain.heights.size(), avenue.terrain.heights.size());
  for (size_t i = 0; i < avenue.terrain.heights.size(); ++i)
    ASSERT_EQ(again.terrain.heights[i], avenue.terrain.heights[i]);
}

TEST(Illustrations, PicturesHaveTheirSizeAndRepeat) {
  const RgbaImage map = renderMapIllustration(420, 260);
  EXPECT_EQ(map.width, 420);
  EXPECT_EQ(map.height, 260);
  EXPECT_EQ(map.pixels, renderMapIllustration(420, 260).pixels);

  const RgbaImage project = renderProjectIllustration(420, 260);
  EXPECT_EQ(project.width, 420);
  EXPECT_EQ(project.height, 260);
  EXPECT_EQ(project.pixels, renderProjectIllustration(420, 260).pixels);
  // Margin 20.8, tiles 189.2 x 109.2: the open place (from 210, 130) has a
  // dashed outline 3 px inside and the sheet's grid within.
  const std::array<int, 4> sheet{239, 243, 248, 255};
  // The outline's corner is at (213, 133), so this pixel lies 3 px along its upper edge, inside
  // the first dash. The next one falls between the grid lines.
  EXPECT_NE(pixelAt(project, 216, 133), sheet);
  EXPECT_EQ(pixelAt(project, 300, 200), sheet);
  // The map tiles are pictures of maps, with many colours.
  std::set<std::array<int, 4>> colours;
  // Row 70 from 30 to 200 stays within the first tile, which spans 20.8 to 210 across and 20.8 to
  // 130 down.
  for (int x = 30; x < 200; ++x) colours.insert(pixelAt(project, x, 70));
  EXPECT_GT(colours.size(), 5u);
}
