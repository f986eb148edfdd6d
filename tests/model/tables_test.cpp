/*
 * Pins the model's fixed tables to literal values: labels looked up by number, lane, barrier and
 * decal rows, sign kinds, speed limits, asset packs and the base64 alphabet. Lookups by number
 * clamp to the nearest row, while the lookup by sign key answers -1 for a key it does not hold.
 * Many checks name a row by its position, so moving such a row fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/catalog.h"
#include "model/enums.h"

using namespace tarvane;

TEST(Labels, ClampIntoTheirTables) {
  struct Case {
    std::string got, want;
  };
  // Marking 12 gives the same label as 11, and -3 falls back to the first, None. The numbers
  // inside the range pin the order of the rows between the ends.
  const Case cases[] = {
      {markingName(12), "Dashed|solid yellow"},
      {markingName(11), "Dashed|solid yellow"},
      {markingName(-3), "None"},
      {markingName(5), "Solid|dashed white"},
      {taperShapeName(200), "Gentle end"},
      {taperShapeName(2), "Gentle start"},
      {bankModeName(7), "Fixed slope"},
      {areaKindName(-1), "Painted area"},
      {junctionControlName(5), "Roundabout"},
      {junctionControlName(99), "Roundabout"},
      {signalStateName(1), "Red-amber"},
      {triggerKindName(13), "After event"},
      {triggerKindName(3), "Time to collision below"},
      {actionKindName(11), "Appear"},
      {actionKindName(-5), "Change speed"},
      {criterionKindName(8), "Seen in time"},
      {barrierLineName(4), "Median"},
      {laneType(-1)->name, "Driving"},
      {laneType(12)->name, "Tram"},
      {laneType(7)->name, "Sidewalk"},
      {barrierType(9)->name, "Bollards"},
      {decalKind(11)->name, "Crosswalk"},
      {decalKind(-2)->name, "Arrow straight"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Catalogue, LaneTypeRows) {
  EXPECT_FLOAT_EQ(laneType(LaneSidewalk)->height, 0.15f);
  EXPECT_EQ(laneType(LaneSidewalk)->surface, 1u);
  EXPECT_FLOAT_EQ(laneType(LaneCentreTurn)->width, 3.6f);
  EXPECT_EQ(laneType(LaneBike)->traffic, 1u);
  EXPECT_EQ(laneType(LaneTram)->traffic, 0u);
  EXPECT_STREQ(barrierType(2)->odrType, "jerseyBarrier");
  EXPECT_EQ(decalKind(3)->rotated, 1);
  EXPECT_EQ(decalKind(2)->mirrored, 1);
}

TEST(Catalogue, SignKinds) {
  const auto& kinds = signKinds();
  // Stops the test on another size, because kinds[12] below would be read past the end of a
  // shorter table.
  ASSERT_EQ(kinds.size(), 27u);
  for (size_t i = 0; i < kinds.size(); ++i) {
    // Exactly these two keys carry a value, so a new kind with a value has to be named here as
    // well.
    const bool speed = kinds[i].key == "speed_limit" || kinds[i].key == "end_speed_limit";
    EXPECT_EQ(kinds[i].hasValue, speed) << kinds[i].key;
  }
  EXPECT_EQ(signKindIndex("stop"), 0);
  EXPECT_EQ(signKindIndex("traffic_light"), 26);
  EXPECT_EQ(signKindIndex("speed_limit"), 5);
  EXPECT_EQ(signKindIndex("Stop"), -1);  // keys are lower_snake, compared exactly
  EXPECT_EQ(signKindIndex("stop "), -1);
  EXPECT_EQ(signKindIndex(""), -1);
  EXPECT_EQ(kinds[12].odrSubtype, "30");
  EXPECT_EQ(speedLimitChoices().size(), 13u);
  EXPECT_EQ(speedLimitChoices().back(), 130);
}

TEST(Catalogue, AssetPacksEndWithTheCatchAllRow) {
  const auto& packs = assetPackTable();
  // Calling back() on an empty container is undefined, so the checks below need at least one row.
  ASSERT_FALSE(packs.empty());
  EXPECT_EQ(packs.back().name, "Misc");
  EXPECT_EQ(packs.back().author, "unknown");
  EXPECT_EQ(packs.back().licence, "Unverified (no license)");
  EXPECT_TRUE(packs.back().folder.empty());
  EXPECT_FALSE(packs.back().verified);
}

TEST(Catalogue, Base64Alphabet) {
  EXPECT_EQ(std::string(base64Alphabet).size(), 64u);
  EXPECT_EQ(base64Alphabet[62], '+');
  EXPECT_EQ(base64Alphabet[63], '/');
}
