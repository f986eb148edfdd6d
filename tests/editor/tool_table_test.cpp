/*
 * Checks the lookups that describe the editor's tools and the road decal kinds. A tool number
 * leads to its name, icon, pictogram, hot key and panel title, and the rail tooltip joins several
 * of these into one text. The lookups accept numbers outside their range, and the tests fix what
 * comes back then.
 */
#include "editor/tool_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/editor.h"
#include "model/enums.h"

using namespace tarvane;

TEST(ToolTable, RowsFollowTheToolOrder) {
  struct Row {
    int32_t tool;
    const char* name;
    int32_t icon;
    int32_t picture;
    const char* key;
    const char* title;
  };
  // Hot keys do not follow the row number: Scenarios has an empty label, so Prop after it takes 8.
  // A panel title may also differ from the name, as with Prop and Props.
  const Row rows[] = {
      {ToolSelect, "Select", 17, 0, "1", "Select"},
      {ToolRoads, "Roads", 18, 1, "2", "Roads"},
      {ToolLanes, "Lanes", 18, 7, "3", "Lanes"},
      {ToolPiers, "Piers", 24, 8, "4", "Piers"},
      {ToolBarriers, "Barriers", 24, 9, "5", "Barriers"},
      {ToolTunnels, "Tunnels", 24, 10, "6", "Tunnels"},
      {ToolTraffic, "Traffic", 24, 11, "7", "Traffic"},
      {ToolScenarios, "Scenarios", 24, 12, "", "Scenarios"},
      {ToolProp, "Prop", 19, 2, "8", "Props"},
      {ToolTerrain, "Terrain", 20, 3, "9", "Terrain"},
      {ToolWater, "Water", 21, 4, "0", "Water"},
      {ToolFoliage, "Foliage", 22, 5, "", "Foliage"},
      {ToolDelete, "Delete", 9, 6, "", "Delete"},
  };
  std::set<int32_t> pictures;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(toolInfo(r.tool).name, r.name);
    EXPECT_EQ(toolInfo(r.tool).icon, r.icon);
    EXPECT_EQ(toolPictogram(r.tool), r.picture);
    EXPECT_STREQ(toolHotKeyLabel(r.tool), r.key);
    EXPECT_STREQ(toolPanelTitle(r.tool), r.title);
    EXPECT_NE(std::string(toolInfo(r.tool).description), "");
    pictures.insert(toolPictogram(r.tool));
  }
  // The set drops duplicates, so the sizes agree only if no two tools share a pictogram. A tool
  // added to the count without a row here fails this check as well.
  EXPECT_EQ(pictures.size(), size_t(kToolCount));
}

// Numbers below the range give the first tool and numbers above it the last. kNoTool lands on
// Delete, so a caller that must tell "no tool" apart has to test for it before the lookup.
TEST(ToolTable, OutOfRangeToolsClampToTheEnds) {
  EXPECT_STREQ(toolInfo(-5).name, "Select");
  EXPECT_STREQ(toolInfo(kNoTool).name, "Delete");
  EXPECT_EQ(toolPictogram(99), 6);
  EXPECT_EQ(toolPictogram(-1), 0);
}

TEST(ToolTable, RailTooltipShowsTheHotKeyOnlyWhenThereIsOne) {
  EXPECT_EQ(toolRailTooltip(ToolDelete), "Delete\nClick anything to delete it.");
  EXPECT_EQ(toolRailTooltip(ToolProp),
            "Prop  (8)\nMove the props on this map. A library of props is coming in a future "
            "update.");
  // Compares the beginning only, which leaves the lines after the description free to change.
  EXPECT_EQ(toolRailTooltip(ToolSelect).rfind("Select  (1)\nSelect, drag and reshape.\n", 0), 0u);
}

TEST(ToolTable, DecalKindsTakeTheirLengths) {
  // Indexed by decal kind, so the order of the values must match the kinds; the entry at 8, 1.6,
  // belongs to "Bike".
  const float lengths[] = {5, 5, 5, 5, 5, 2.4f, 2.4f, 2.4f, 1.6f, 0.4f, 3};
  for (int32_t k = 0; k < kDecalKindCount; ++k)
    EXPECT_FLOAT_EQ(decalPickLength(k), lengths[k]) << decalKind(k)->name;
  EXPECT_STREQ(decalKind(8)->name, "Bike");
  // Kinds just outside either end fall back to a length of 5 instead of reading past the table.
  EXPECT_FLOAT_EQ(decalPickLength(-1), 5.0f);
  EXPECT_FLOAT_EQ(decalPickLength(kDecalKindCount), 5.0f);
}
