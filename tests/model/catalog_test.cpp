/*
 * Checks how a sign's kind and value pick an atlas cell, and how that cell becomes a texture
 * rectangle. Cells 0 to K - 1 belong to the kinds, the next S to the speed limits and the last S
 * to their end signs.
 */
#include "model/catalog.h"

#include <gtest/gtest.h>

using namespace tarvane;

TEST(SignAtlasCells, KindsAndSpeeds) {
  const int32_t K = int32_t(signKinds().size());
  const int32_t S = int32_t(speedLimitChoices().size());
  // The literal cells 26 and 52 used below hold just for these counts: 27 + 2 * 13 = 53 cells.
  ASSERT_EQ(K, 27);
  ASSERT_EQ(S, 13);
  EXPECT_EQ(signAtlasColumns(), 8);
  const int32_t limit = signKindIndex("speed_limit");
  const int32_t end = signKindIndex("end_speed_limit");
  struct Case {
    int32_t kind;
    float value;
    int32_t cell;
  };
  const Case cases[] = {
      {limit, 50.0f, K + 4},
      {limit, 55.0f, K + 4},  // a tie: the lower speed
      {limit, 57.0f, K + 5},
      {limit, 300.0f, K + 12},
      {limit, 0.0f, K},
      {limit, -40.0f, K},
      {end, 57.0f, K + S + 5},
      {end, 130.0f, K + 2 * S - 1},
      {0, 120.0f, 0},
      {signKindIndex("traffic_light"), 50.0f, 26},
      {signKindIndex("one_way"), 7.0f, signKindIndex("one_way")},
      {-1, 50.0f, 0},
      {K, 50.0f, 0},
      {1000, 50.0f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signAtlasCell(c.kind, c.value), c.cell) << c.kind << " " << c.value;
}

TEST(SignAtlasCells, Rectangles) {
  // traffic_light: cell 26 at column 2, row 3 of 8.
  EXPECT_EQ(signAtlasRect(26, 50.0f), glm::vec4(0.25f, 0.375f, 0.125f, 0.125f));
  EXPECT_EQ(signAtlasRect(-1, 50.0f), glm::vec4(0.0f, 0.0f, 0.125f, 0.125f));
  // Kind 27 is one past the end and falls back to cell 0, although cell 27 exists as the first
  // speed limit.
  EXPECT_EQ(signAtlasRect(27, 50.0f), signAtlasRect(0, 50.0f));
  // The last speed cell, 52: column 4, row 6.
  EXPECT_EQ(signAtlasRect(signKindIndex("end_speed_limit"), 130.0f),
            glm::vec4(0.5f, 0.75f, 0.125f, 0.125f));
}
