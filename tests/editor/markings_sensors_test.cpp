/*
 * Checks the texts and rows behind the tables of a road's markings and lane sensors. Made-up
 * entities and a built-in lane preset go in and strings come out, while the last test builds two
 * roads with their geometry to list real markings. It then opens, switches and closes the record
 * of which road's tables are open.
 */
#include "editor/markings_sensors.h"

#include <gtest/gtest.h>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"

using namespace tarvane;

namespace {

Profile presetNamed(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  // An unknown name gives an empty profile, which the lane row test would catch by its count of
  // seven.
  return Profile{};
}

MarkingEntity entityOf(uint8_t kind, bool yellow, int32_t pattern, float dash, uint8_t turns = 0) {
  MarkingEntity e;
  e.kind = kind;
  e.yellow = yellow ? 1 : 0;
  e.pattern = pattern;
  e.dash = dash;
  e.turns = turns;
  return e;
}

}  // namespace

TEST(MarkingsSensors, LookNamesColourPatternAndArrowLetters) {
  struct Case {
    MarkingEntity entity;
    std::string expected;
  };
  const int32_t pattern = 2;
  for (const Case& c : {
           // A dash length is named only with pattern 0; with pattern 2 the pattern's name takes
           // its place. Left and straight together give the letters LS.
           Case{entityOf(0, false, 0, 3.0f), "white, dashed"},
           Case{entityOf(0, true, pattern, 3.0f), std::string("yellow, ") + markingName(pattern)},
           Case{entityOf(0, false, 0, 0.0f), "white"},
           Case{entityOf(6, false, 0, 0.0f, TurnLeft | TurnStraight), "white, LS"},
           Case{entityOf(6, false, 0, 0.0f, TurnRight), "white, R"},
           Case{entityOf(6, false, 0, 0.0f, TurnU), "white, "},
       }) {
    EXPECT_EQ(markingLookText(c.entity), c.expected);
  }
}

TEST(MarkingsSensors, LaneColumnSaysLaneOrEdge) {
  MarkingEntity e;
  EXPECT_EQ(markingLaneText(e), "");
  e.lane = 2;
  EXPECT_EQ(markingLaneText(e), "lane 2");
  e.line = {vec3(0.0f), vec3(1.0f, 0.0f, 0.0f)};
  EXPECT_EQ(markingLaneText(e), "edge 2");
  // 1.25 is exact in binary and so a tie at one decimal, which goes to the even digit: 1.2, not
  // 1.3.
  e.s0 = 1.25f;
  e.s1 = 30.0f;
  EXPECT_EQ(markingSpanText(e), "1.2-30.0");
}

TEST(MarkingsSensors, LaneRowsCarryClassMaterialAndFriction) {
  // Lanes: 0 sidewalk, 1 and 2 driving, 3 median, 4 and 5 driving, 6 sidewalk.
  const std::vector<LaneSensorRow> rows = laneSensorRows(presetNamed("Avenue 4-lane divided"));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[3].className, "terrain (10)");
  EXPECT_EQ(rows[3].material, "grass");
  EXPECT_EQ(rows[3].friction, "0.35");
  EXPECT_EQ(rows[0].className, "sidewalk (2)");
  EXPECT_EQ(rows[0].material, "concrete");
  EXPECT_EQ(rows[0].friction, "0.75");
  // Finding the text at position 0 makes this a starts-with test. Lanes are numbered from 1 in the
  // text, so row 0 begins with 1.
  EXPECT_EQ(rows[0].lane.rfind("1 ", 0), 0u);
  const std::string paint = paintSensorLine();
  EXPECT_EQ(paint.rfind("Paint: class road_line (24), road_paint_white, NIR ", 0), 0u) << paint;
  EXPECT_EQ(paint.substr(paint.size() - 4), " 300") << paint;
}

TEST(MarkingsSensors, EntitiesOfOneRoadAndTablesClosingWithIt) {
  Network net;
  GeoCache cache;
  cache.gpuUpload = false;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(0.0f, 0.0f, 80.0f));
  const uint32_t road = net.addRoad(a, b, presetNamed("2-lane street"));
  const uint32_t other =
      net.addRoad(c, net.addNode(vec3(0.0f, 0.0f, 200.0f)), presetNamed("2-lane street"));
  cache.allDirty = true;
  cache.update(net);
  std::vector<MarkingEntity> list;
  ASSERT_TRUE(roadMarkingEntities(net, cache, road, list));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().id, 1);
  for (const MarkingEntity& e : list) EXPECT_EQ(e.road, road);
  // An unknown road fails and also empties the list left over from the road before.
  EXPECT_FALSE(roadMarkingEntities(net, cache, 999, list));
  EXPECT_TRUE(list.empty());

  MarkingsSensorsState state;
  toggleMarkingTables(state, road);
  EXPECT_EQ(state.openRoad, road);
  toggleMarkingTables(state, other);
  EXPECT_EQ(state.openRoad, other);
  EXPECT_TRUE(keepMarkingTables(state, net, cache));
  net.removeRoad(other, true);
  // The cache is not updated after the removal, so the network has to show that the road is gone.
  // The state then falls back to 0, which stands for no open road.
  EXPECT_FALSE(keepMarkingTables(state, net, cache));
  EXPECT_EQ(state.openRoad, 0u);
  toggleMarkingTables(state, road);
  toggleMarkingTables(state, road);
  EXPECT_EQ(state.openRoad, 0u);
}
