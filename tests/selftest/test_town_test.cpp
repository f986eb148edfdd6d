/*
 * Builds the self-test's town and checks its road grid, signals, tunnel and terrain against fixed
 * numbers, then checks how lane presets are looked up by name. The town test relies on the order
 * in which nodes and roads are added, since it finds them by index.
 */
#include "selftest/test_town.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/enums.h"
#include "model/lane_presets.h"

namespace tarvane {
namespace {

TEST(TestTown, GridTunnelHillAndLake) {
  Network town;
  buildTestTown(town);
  EXPECT_EQ(town.terrain.resX, 601);
  EXPECT_EQ(town.terrain.resZ, 601);
  EXPECT_EQ(town.terrain.originX, -600.0f);
  // The grid of 6 by 6 nodes has 2 * 6 * 5 = 60 roads. The tunnel's road, added last, brings one
  // more road and two more nodes: 61 and 38.
  EXPECT_EQ(town.roads.size(), 61u);
  EXPECT_EQ(town.nodes.size(), 38u);
  int signals = 0;
  for (const Node& n : town.nodes) signals += n.control == ControlSignals ? 1 : 0;
  // 18 is half of the 36 grid nodes.
  EXPECT_EQ(signals, 18);
  EXPECT_EQ(town.nodes[0].control, ControlSignals);
  EXPECT_NE(town.nodes[1].control, ControlSignals);
  // No buildings pack ships, so no props.
  EXPECT_TRUE(town.props.empty());

  // Node 6r + c at (110c - 330, 110r - 330).
  EXPECT_EQ(town.nodes[7].pos, vec3(-220.0f, 0.0f, -220.0f));
  EXPECT_EQ(town.nodes[35].pos, vec3(220.0f, 0.0f, 220.0f));

  // The first two roads start at node (0, 0): an avenue east, an avenue
  // south, both with trees; the street from (1, 1) east has none.
  EXPECT_EQ(town.roads[0].profile.name, "Avenue 4-lane divided");
  EXPECT_EQ(town.roads[1].profile.name, "Avenue 4-lane divided");
  EXPECT_TRUE(town.roads[0].treesLeft && town.roads[0].treesRight);
  const Road* street = nullptr;
  for (const Road& r : town.roads)
    if (r.a == town.nodes[7].id && r.b == town.nodes[8].id) street = &r;
  ASSERT_NE(street, nullptr);
  EXPECT_EQ(street->profile.name, "2-lane street");
  EXPECT_FALSE(street->treesLeft || street->treesRight);

  ASSERT_EQ(town.tunnels.size(), 1u);
  const Tunnel& tunnel = town.tunnels[0];
  EXPECT_EQ(tunnel.road, town.roads.back().id);
  EXPECT_EQ(tunnel.s0, 70.0f);
  EXPECT_EQ(tunnel.s1, 200.0f);
  EXPECT_EQ(tunnel.diameter, 0.0f);
  EXPECT_FALSE(tunnel.autoPlaced);
  EXPECT_EQ(town.roads.back().profile.name, "2-lane street");

  EXPECT_NEAR(town.terrain.heightAt(380.0f, -380.0f), 30.0f, 0.01f);
  // 70 from the summit, 30 * 0.75 * 0.75 = 16.875 is left of the height.
  EXPECT_NEAR(town.terrain.heightAt(380.0f + 70.0f, -380.0f), 30.0f * 0.75f * 0.75f, 0.01f);
  EXPECT_EQ(town.terrain.heightAt(-420.0f, 420.0f), -2.0f);
  EXPECT_NEAR(town.terrain.waterAt(-420.0f, 420.0f), 0.6f, 1e-6f);
  // NaN marks a place without water. It is not equal even to itself, so it needs isnan.
  EXPECT_TRUE(std::isnan(town.terrain.waterAt(0.0f, 0.0f)));
  EXPECT_EQ(town.terrain.minHeight, -2.0f);
  EXPECT_NEAR(town.terrain.maxHeight, 30.0f, 0.01f);
}

TEST(TestTown, PresetsByExactNameElseTheFirst) {
  const std::vector<Profile> presets = builtinLanePresets();
  EXPECT_EQ(presetByName("2-lane street").name, "2-lane street");
  // The match is case-sensitive, and a miss gives the first preset instead of an error.
  EXPECT_EQ(presetByName("2-Lane Street").name, presets.front().name);
  EXPECT_EQ(presetByName("").name, presets.front().name);
}

}  // namespace
}  // namespace tarvane
