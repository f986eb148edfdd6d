/*
 * Checks that a prop's matrix scales, then turns about the vertical axis, then moves, and that a
 * scale from the asset lookup multiplies the prop's own.
 */
#include "geometry/prop_placement.h"

#include <gtest/gtest.h>

#include "geometry/asset_lookup.h"

using namespace tarvane;

TEST(Props, MatrixScalesTurnsAndMoves) {
  Prop prop;
  prop.model = "bench";
  prop.pos = vec3(4.0f, 1.0f, -3.0f);
  prop.yaw = 90.0f;
  prop.scale = 2.0f;
  // Not in the catalogue: the prop's own scale only.
  const mat4 m = propMatrix(prop);
  const vec4 x = m * vec4(1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(x.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x.z, -2.0f, 1e-6f);
  EXPECT_EQ(m[1], vec4(0.0f, 2.0f, 0.0f, 0.0f));
  EXPECT_NEAR(m[2].x, 2.0f, 1e-6f);
  EXPECT_EQ(m[3], vec4(4.0f, 1.0f, -3.0f, 1.0f));

  AssetLookup lookup;
  lookup.find = [](const std::string& id) { return id == "bench" ? 0 : -1; };
  lookup.scale = [](int32_t) { return 1.5f; };
  setAssetLookup(lookup);
  prop.yaw = 0.0f;
  const mat4 scaled = propMatrix(prop);
  // The lookup outlives this test, so it is emptied again; the 3 below is 2 (prop) times 1.5
  // (lookup).
  setAssetLookup(AssetLookup{});
  EXPECT_EQ(scaled[0], vec4(3.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(scaled[2], vec4(0.0f, 0.0f, 3.0f, 0.0f));
}
