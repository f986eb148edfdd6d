/*
 * Pins the wording and the rounding of the texts that the status bar and toolbar show. The
 * builders under test take plain values and return text or a small label struct, so no editor or
 * window is set up here. The hint tests fill a HintState and compare the returned string. The
 * remaining tests pass numbers straight in and pick them around the places where the result
 * switches, such as zero, a half or a limit.
 */
#include "editor/status_text.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"

using namespace tarvane;

// Most rows compare just the start of the hint, so the rest of the wording can change without
// touching this table. The rows that set a second field show which field wins when several would
// choose a hint.
TEST(StatusText, HintsFollowModeToolAndState) {
  struct Case {
    const char* name;
    HintState state;
    const char* starts;
  };
  // Changes the tool and leaves the other fields at their defaults, so the rows also rely on a
  // default HintState being in edit mode with nothing pending.
  auto edit = [](int32_t tool) {
    HintState s;
    s.tool = tool;
    return s;
  };
  HintState drawing = edit(ToolRoads);
  drawing.drawing = true;
  HintState decals = edit(ToolRoads);
  decals.roadsMode = RoadsDecals;
  HintState signs = edit(ToolRoads);
  signs.roadsMode = RoadsSigns;
  // Drawing stays set on purpose: the mode has to be looked at before the tool and its drawing
  // flag, or this row would get a DRAW hint.
  HintState view = edit(ToolRoads);
  view.mode = ModeView;
  view.drawing = true;
  HintState project = edit(ToolRoads);
  project.mode = ModeProject;
  HintState space = edit(ToolDelete);
  space.spaceHeld = true;
  HintState barrierPending = edit(ToolBarriers);
  barrierPending.spanPending = true;
  HintState tunnelPending = edit(ToolTunnels);
  tunnelPending.spanPending = true;
  HintState fill = edit(ToolPiers);
  fill.pierFill = true;
  HintState routes = edit(ToolTraffic);
  routes.routesMode = true;
  HintState ego = edit(ToolScenarios);
  ego.egoArmed = true;
  HintState terrainArea = edit(ToolTerrain);
  terrainArea.terrainTarget = 1;
  HintState terrainRoad = edit(ToolTerrain);
  terrainRoad.terrainTarget = 2;
  HintState waterLevel = edit(ToolWater);
  waterLevel.fillPreview = true;
  // The preview flag belongs to the fill mode. With waterMode 3 it is still set, and the river
  // hint must come out regardless.
  HintState river = edit(ToolWater);
  river.waterMode = 3;
  river.fillPreview = true;

  const Case cases[] = {
      {"draw idle", edit(ToolRoads), "DRAW  click on ground, a node or a road to start"},
      {"drawing", drawing, "DRAW  click: place point |"},
      {"decals", decals, "ROADS / DECALS  "},
      {"signs", signs, "ROADS / SIGNS  "},
      {"view beats the tool", view, "VIEW  LMB orbit"},
      {"project", project, "PROJECT  drag maps"},
      {"space held", space, "Space held: LMB orbit, RMB pan"},
      {"lanes", edit(ToolLanes), ""},
      {"piers", edit(ToolPiers), "PIERS  click a road: place a pier"},
      {"piers fill", fill, "PIERS  click a road: fill"},
      {"barriers", edit(ToolBarriers), "BARRIERS  click a road"},
      {"barrier pending", barrierPending, "BARRIERS  click where it ends | Esc: cancel"},
      {"tunnels", edit(ToolTunnels), "TUNNELS  click the start"},
      {"tunnel pending", tunnelPending, "TUNNELS  click where it ends | Esc: cancel"},
      {"traffic", edit(ToolTraffic), "TRAFFIC  click a node"},
      {"routes", routes, "ROUTES  click a lane"},
      {"scenarios", edit(ToolScenarios), "SCENARIOS  drag an actor"},
      {"ego", ego, "SCENARIOS  click the lane the ego starts on"},
      {"prop", edit(ToolProp), "PROP  drag a prop"},
      {"terrain brush", edit(ToolTerrain), "TERRAIN brush  "},
      {"terrain area", terrainArea, "TERRAIN area  "},
      {"terrain road", terrainRoad, "TERRAIN road  "},
      {"water fill", edit(ToolWater), "WATER fill  click inside a basin"},
      {"water level", waterLevel, "WATER fill  move mouse up/down"},
      {"river ignores the fill preview", river, "WATER river  "},
      {"foliage", edit(ToolFoliage), "FOLIAGE  "},
      {"delete", edit(ToolDelete), "DELETE  click on node"},
  };
  for (const Case& c : cases) {
    const std::string hint = statusHint(c.state);
    // With a start position of 0, rfind tries a match at the beginning and nowhere else, so 0
    // means the hint starts with the text; otherwise the result is npos.
    EXPECT_EQ(hint.rfind(c.starts, 0), 0u) << c.name << ": " << hint;
    // An empty prefix matches whatever the hint is, so the lanes row would pass with the wrong
    // text unless the whole string is compared too.
    if (*c.starts == '\0') {
      EXPECT_EQ(hint, "") << c.name;
    }
  }
}

TEST(StatusText, SelectHintShowsCtrlForCmd) {
  // The untouched state is the Select tool in edit mode, which is why no field is set before
  // asking for the hint.
  HintState s;
  const std::string hint = statusHint(s);
  EXPECT_NE(hint.find("SELECT  Ctrl+click: add point"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("Cmd"), std::string::npos);
}

// The message shows while its remaining seconds are above zero, then the readout if it is not
// empty, then the frame rate with the rebuild figures. Exactly 0.0 seconds already counts as
// expired.
TEST(StatusText, MessageBeatsReadoutBeatsFrameRate) {
  GeoCacheStats rebuild;
  rebuild.ms = 1.234;
  rebuild.roads = 3;
  rebuild.junctions = 1;
  EXPECT_EQ(statusRightText("Saved a.json", 0.5f, "x 1.00", 59.6f, rebuild), "Saved a.json");
  EXPECT_EQ(statusRightText("Saved a.json", 0.0f, "x 1.00", 59.6f, rebuild), "x 1.00");
  // Both fallbacks are at work: the time has run out and the readout is empty. The frame rate is
  // rounded to a whole number, 59.6 to 60, and the rebuild time to two decimals, 1.234 to 1.23.
  EXPECT_EQ(statusRightText("Saved a.json", -0.1f, "", 59.6f, rebuild),
            "60 fps | rebuild 1.23 ms (3 roads, 1 junctions)");
  // A message that quotes a long path is cut, never overruns.
  EXPECT_EQ(statusRightText(std::string(400, 'a'), 3.0f, "", 0.0f, rebuild).size(), 255u);
}

// Errors hide warnings: one error with three warnings reads "1 error". The rows use 1 and a larger
// count to cover singular and plural.
TEST(StatusText, ValidationLabelBySeverity) {
  struct Case {
    int32_t errors, warnings;
    const char* text;
    int32_t icon;
    bool coloured;
    int r, g, b;
  };
  const Case cases[] = {
      {1, 3, "1 error", 6, true, 255, 102, 92},    {2, 0, "2 errors", 6, true, 255, 102, 92},
      {0, 1, "1 warning", 16, true, 255, 189, 64}, {0, 4, "4 warnings", 16, true, 255, 189, 64},
      {0, 0, "Valid", 16, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ValidationLabel l = validationLabel(c.errors, c.warnings);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.icon, c.icon) << c.text;
    EXPECT_EQ(l.coloured, c.coloured) << c.text;
    // An uncoloured label has no agreed rgb values, so the zeros in the "Valid" row are filler and
    // are not compared.
    if (c.coloured) {
      EXPECT_EQ(int(l.rgb[0]), c.r) << c.text;
      EXPECT_EQ(int(l.rgb[1]), c.g) << c.text;
      EXPECT_EQ(int(l.rgb[2]), c.b) << c.text;
    }
  }
}

// The second argument is the top level: a height equal to it or above reads "all", hence 40 and 45
// against 40 give the same text.
TEST(StatusText, LevelTexts) {
  EXPECT_EQ(toolbarLevelText(40.0f, 40.0f), "all");
  EXPECT_EQ(toolbarLevelText(45.0f, 40.0f), "all");
  EXPECT_EQ(statusLevelText(1e9f, 40.0f), "all");
  // The two texts round differently. For 12.6 the toolbar goes to the nearest metre, 13, while the
  // status bar drops the fraction and shows 12.
  EXPECT_EQ(toolbarLevelText(12.6f, 40.0f), "13 m");
  EXPECT_EQ(statusLevelText(12.6f, 40.0f), "12 m");
  EXPECT_EQ(statusLevelText(-7.9f, 40.0f), "-7 m");
  // Dropping the fraction goes towards zero, so -7.9 gives -7 and -0.5 gives a plain 0 without a
  // minus sign.
  EXPECT_EQ(statusLevelText(-0.5f, 40.0f), "0 m");
}

TEST(StatusText, GridSizeEditsStayAtLeastATenth) {
  EXPECT_FLOAT_EQ(editedGridSize(0.01f), 0.1f);
  EXPECT_FLOAT_EQ(editedGridSize(0.1f), 0.1f);
  EXPECT_FLOAT_EQ(editedGridSize(2.5f), 2.5f);
}

// The flag chooses between N/S and E/W, and the sign of the angle chooses the letter, so the
// number is printed without its minus. Zero takes the positive side, here E. The two escaped bytes
// are the degree sign in UTF-8.
TEST(StatusText, HemisphereTexts) {
  EXPECT_EQ(hemisphereText(52.5, true), "52.500000\xC2\xB0 N");
  EXPECT_EQ(hemisphereText(-33.25, true), "33.250000\xC2\xB0 S");
  EXPECT_EQ(hemisphereText(-3.7, false), "3.700000\xC2\xB0 W");
  EXPECT_EQ(hemisphereText(0.0, false), "0.000000\xC2\xB0 E");
}
