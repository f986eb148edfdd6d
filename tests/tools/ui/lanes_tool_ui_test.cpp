/*
 * Checks the Lanes tool's panel and the overlays drawn over the map by looking at what reaches the
 * interface library's draw lists. Panel tests draw the panel in a window, click its items by path
 * and read the tool's state and the drawn text. Overlay tests write the tool's state by hand, draw
 * the overlays in a frame and look in the background list for an exact colour around a projected
 * spot on the road. `LaneFrameTest` runs the editor's own update in the frame instead, so clicks
 * take the real way in.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"
#include "tools/lane_directions.h"
#include "tools/lane_overlays.h"
#include "tools/lanes_tool.h"
#include "tools/ui/lane_widgets.h"

using namespace tarvane;

namespace {

// A windowless Editor over one straight 400 m road along +x (two driving
// lanes between sidewalks), seen from the top, inside the interface harness.
struct LaneUiTest : testing::Test, UiFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  uint32_t road = 0;

  void SetUp() override {
    ui.buildFonts();
    // Tall enough for the whole panel; the view keeps its 1280 x 720.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
    Profile p;
    p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
               laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0)};
    p.fitToLanes();
    Network& net = editor->network;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(400.0f, 0.0f, 0.0f)), p);
    editor->geoCache.gpuUpload = false;
    editor->geoCache.update(net);
    editor->viewportSize = vec2(1280.0f, 720.0f);
    editor->tool = ToolLanes;
    look(vec3(45.0f, 0.0f, 0.0f), 100.0f);
  }
  // Looks straight down on `target`, with x running along the screen, so distances along the road
  // can be compared as pixel columns.
  void look(vec3 target, float pixelsPer10m) {
    editor->camera = Camera{};
    editor->camera.topView = true;
    editor->topView = true;
    editor->camera.yaw = 0.0f;
    editor->camera.target = target;
    // Half the height of the view in metres. At 100 px per 10 m, 720 * 10 / 200 = 36 m, so 72 m
    // fit from top to bottom and 128 m across. The 720 must stay equal to the viewport's height.
    editor->camera.orthoHalfHeight = 720.0f * 10.0f / (2.0f * pixelsPer10m);
  }
  Profile& profile() { return editor->network.findRoad(road)->profile; }
  // `lift` raises the spot above the surface by as much as the overlay in question, so that both
  // project to the same pixel.
  vec2 at(float s, float t, float lift = 0.0f) const {
    const Profile& p = editor->network.findRoad(road)->profile;
    const RoadGeo* geo = editor->geoCache.findRoad(road);
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(geo->curve.pointAt(s, t, p.laneHeightAt(s, t) + lift), out));
    return out;
  }
  // One frame of the overlays, the background list handed to the check.
  void overlays(const std::function<void(const ImDrawList&)>& check) {
    // The check runs inside the frame, right after the drawing, because the library starts its
    // background list afresh with a new frame.
    frame([&] {
      editor->drawOverlays();
      check(*ImGui::GetBackgroundDrawList());
    });
  }
  // One frame of the panel in a window of its own, 320 px wide.
  void drawPanel() {
    // A fixed place and size keep the items where they were from one frame to the next, and the
    // window's flag keeps the library from storing its layout between runs.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(320.0f, 2400.0f));
    ImGui::Begin("LanesPanel", nullptr, ImGuiWindowFlags_NoSavedSettings);
    editor->uiLanesPanel();
    ImGui::End();
  }
  void panel() {
    frame([&] { drawPanel(); });
  }
  // Clicks an item of the panel, found by the pointer's sweep.
  bool clickInPanel(const std::string& path) {
    // `clickItem` draws its own frames through `drawFrame`, and the flag puts the panel into them.
    // It is cleared afterwards so that later frames do not draw the panel unasked.
    panelActive = true;
    const bool ok = clickItem(path);
    panelActive = false;
    return ok;
  }
  bool panelActive = false;
  void drawFrame() override {
    if (panelActive) drawPanel();
  }
};

constexpr int kGreen[4] = {120, 255, 140, 255};

// The alpha is part of the match: the closing edge of an area outline has the same green at alpha
// 110 and is not counted here.
DrawnColour greenIn(const ImDrawList& list) {
  return drawnInColour(list, kGreen[0], kGreen[1], kGreen[2], kGreen[3]);
}

}  // namespace

TEST_F(LaneUiTest, ARowWithoutDescriptionIs46PixelsAndAClickOnThePictureSelects) {
  ImVec2 rowMin, rowSize;
  bool clicked = false;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(320.0f, 200.0f));
    ImGui::Begin("Rows", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // Gathered with `|=` because `clicked` must still be true after the last frame, whichever
    // frame reported the click.
    clicked |= laneModeButton("plain", 5, "Adjust width", nullptr, false);
    rowMin = ImGui::GetItemRectMin();
    rowSize = ImGui::GetItemRectSize();
    ImGui::End();
  };
  frame(draw);
  // The selectable's rectangle takes half the item spacing on either side.
  EXPECT_FLOAT_EQ(rowSize.y - ImGui::GetStyle().ItemSpacing.y, 46.0f);
  // On the picture, 6 px in from the row's left.
  const ImVec2 onPicture(rowMin.x + 20.0f, rowMin.y + 23.0f);
  // Moving, pressing and releasing each get a frame of their own, as the library works out a click
  // from changes between frames.
  moveTo(onPicture);
  frame(draw);
  ImGui::GetIO().MouseDown[0] = true;
  frame(draw);
  ImGui::GetIO().MouseDown[0] = false;
  frame(draw);
  EXPECT_TRUE(clicked);
}

TEST_F(LaneUiTest, ClickingARowChangesTheModeAndClearsTheOutline) {
  setLanesMode(editor->lanes, LanesAreas);
  // One point is enough for an outline that the change of mode has to drop.
  editor->lanes.areaDraft.points = {vec2(1.0f)};
  panel();
  ASSERT_TRUE(clickInPanel("LanesPanel/width/##row"));
  EXPECT_EQ(editor->lanes.lanesMode, LanesWidth);
  EXPECT_TRUE(editor->lanes.areaDraft.empty());
  // This row sets two things at once, the mode and the kind of lane change.
  ASSERT_TRUE(clickInPanel("LanesPanel/Turn pocket/##row"));
  EXPECT_EQ(editor->lanes.lanesMode, LanesChange);
  EXPECT_EQ(editor->lanes.laneChangeKind, ChangeTurnPocket);
}

TEST_F(LaneUiTest, UntickingTheStandardTaperShows30Metres) {
  setLanesMode(editor->lanes, LanesChange);
  panel();
  EXPECT_EQ(drawn().find("mtaper"), std::string::npos);
  ASSERT_TRUE(clickInPanel("LanesPanel/Standard taper (8 x the lane width)"));
  // A taper of 0 stands for the standard one. Unticking has to store a real length, 30 m, and
  // ticking puts the 0 back, which hides the length field again.
  EXPECT_FLOAT_EQ(editor->lanes.taperLength, 30.0f);
  panel();
  EXPECT_NE(drawn().find("30mtaper"), std::string::npos);
  ASSERT_TRUE(clickInPanel("LanesPanel/Standard taper (8 x the lane width)"));
  EXPECT_FLOAT_EQ(editor->lanes.taperLength, 0.0f);
  panel();
  EXPECT_EQ(drawn().find("mtaper"), std::string::npos);
}

TEST_F(LaneUiTest, RampSettingsFollowTheKind) {
  setLanesMode(editor->lanes, LanesRamps);
  editor->lanes.ramp.kind = Exit;
  panel();
  EXPECT_NE(drawn().find("1lane"), std::string::npos);
  EXPECT_NE(drawn().find("decelerationlane120m"), std::string::npos);
  EXPECT_NE(drawn().find("ends+0.0mup"), std::string::npos);
  editor->lanes.ramp.kind = Entrance;
  panel();
  EXPECT_NE(drawn().find("accelerationlane120m"), std::string::npos);
  EXPECT_NE(drawn().find("starts+0.0mup"), std::string::npos);
  // A split has neither a lane count nor a speed-change lane. Searching for "lane120m" rules out
  // both the exit's and the entrance's wording, as both end that way.
  editor->lanes.ramp.kind = LaneSplit;
  panel();
  EXPECT_EQ(drawn().find("1lane"), std::string::npos);
  EXPECT_EQ(drawn().find("lane120m"), std::string::npos);
  EXPECT_NE(drawn().find("ramplength160m"), std::string::npos);
}

TEST_F(LaneUiTest, FinishNeedsThreePoints) {
  setLanesMode(editor->lanes, LanesAreas);
  editor->lanes.areaDraft.road = road;
  editor->lanes.areaDraft.points = {vec2(40.0f, -1.0f), vec2(50.0f, -1.0f)};
  const size_t areas = editor->network.areas.size();
  panel();
  EXPECT_NE(drawn().find("2points"), std::string::npos);
  // The result is ignored on purpose: whether or not the click finds the button, two points must
  // not make an area.
  clickInPanel("LanesPanel/Finish");
  EXPECT_EQ(editor->network.areas.size(), areas);
  editor->lanes.areaDraft.points.push_back(vec2(50.0f, 2.0f));
  panel();
  ASSERT_TRUE(clickInPanel("LanesPanel/Finish"));
  EXPECT_EQ(editor->network.areas.size(), areas + 1);
}

TEST_F(LaneUiTest, SnapZeroReadsNoSnappingInEveryMode) {
  // One snap setting serves these three modes, so its zero has to read the same in each.
  editor->lanes.alongSnap = 0.0f;
  for (const int32_t mode : {LanesChange, LanesWidth, LanesPaint}) {
    setLanesMode(editor->lanes, mode);
    panel();
    EXPECT_NE(drawn().find("nosnappingalongtheroad"), std::string::npos) << mode;
  }
  editor->lanes.alongSnap = 5.0f;
  setLanesMode(editor->lanes, LanesWidth);
  panel();
  EXPECT_NE(drawn().find("newpointssnapevery5m"), std::string::npos);
}

TEST_F(LaneUiTest, AChangePreviewShowsItsWindowEitherSide) {
  // At 25 px per 10 m the view is 512 m wide, so the widest window, from 50 to 350 m, is in sight
  // with both its ends.
  look(vec3(200.0f, 0.0f, 0.0f), 25.0f);
  setLanesMode(editor->lanes, LanesChange);
  LanePreview& pv = editor->lanes.lanePreview;
  // No tool frame runs here, so the preview is filled in by hand, with the road's present profile
  // as the result to draw.
  pv.valid = true;
  pv.road = road;
  pv.lane = 1;
  pv.s = 200.0f;
  pv.profile = profile();
  // A taper of 100 m gives 150 m either side, and the standard taper, stored as 0, gives 90 m.
  // Around 200 m on a 400 m road neither window is cut short by the road's ends.
  struct Case {
    float taper, window;
  } cases[] = {{100.0f, 150.0f}, {0.0f, 90.0f}};
  for (const Case& c : cases) {
    editor->lanes.taperLength = c.taper;
    overlays([&](const ImDrawList& list) {
      const DrawnColour green = greenIn(list);
      // The outermost green pixels mark the ends of the window. One metre is 2.5 px here, so 3 px
      // of tolerance are 1.2 m.
      EXPECT_NEAR(green.min().x, at(200.0f - c.window, 0.0f).x, 3.0f) << c.taper;
      EXPECT_NEAR(green.max().x, at(200.0f + c.window, 0.0f).x, 3.0f) << c.taper;
    });
  }
}

TEST_F(LaneUiTest, TheWidthPointUnderThePointerIsALargeWhiteDisc) {
  setLanesMode(editor->lanes, LanesWidth);
  // Both points move the edge by 0, so the lane keeps its shape and just the discs are tested.
  profile().addWidthPoint(1, -1, 40.0f, 0.0f, 0);
  profile().addWidthPoint(1, -1, 60.0f, 0.0f, 0);
  const float left = profile().boundaryAt(1, 40.0f);
  editor->lanes.widthEdit = WidthEdit{true, false, road, 1, -1, 40.0f, left, true};
  overlays([&](const ImDrawList& list) {
    const vec2 under = at(40.0f, left, 0.08f);
    DrawnColour white;
    // Only white within 12 px of the point is gathered. The other point lies 20 m on, 200 px away
    // at this scale, and cannot get into the measure.
    for (const vec2 p : drawnInColour(list, 255, 255, 255, 255).points)
      if (glm::distance(p, under) < 12.0f) white.points.push_back(p);
    ASSERT_TRUE(white.any());
    // Radius 7.5: the disc's solid part ends half a pixel inside, where
    // its fringe starts.
    EXPECT_NEAR(white.max().x - white.min().x, 14.0f, 1.0f);
    // The other point: a dark disc.
    EXPECT_TRUE(drawnInColour(list, 12, 12, 14, 235).near(at(60.0f, left, 0.08f), 6.0f));
  });
}

TEST_F(LaneUiTest, AStrokeUnderOneMetreShowsNoGreen) {
  setLanesMode(editor->lanes, LanesPaint);
  // Half a metre on boundary 2, which runs along the middle of the road. The boundary itself must
  // still be drawn, which shows that the overlay did run.
  editor->lanes.paintStroke = PaintStroke{true, road, 2, 40.0f, 40.5f};
  overlays([&](const ImDrawList& list) {
    EXPECT_FALSE(greenIn(list).any());
    EXPECT_TRUE(drawnInColour(list, 185, 188, 194, 150).any());  // the boundary
  });
  // Ten metres long now: green halfway along at 45 m, and none at 35 m, before the stroke began.
  editor->lanes.paintStroke.s1 = 50.0f;
  overlays([&](const ImDrawList& list) {
    EXPECT_TRUE(greenIn(list).near(at(45.0f, 0.0f, 0.05f), 5.0f));
    EXPECT_FALSE(greenIn(list).near(at(35.0f, 0.0f, 0.05f), 5.0f));
  });
}

TEST_F(LaneUiTest, TheFirstOutlineDotGrowsFromTheThirdPoint) {
  setLanesMode(editor->lanes, LanesAreas);
  editor->lanes.areaDraft.road = road;
  editor->lanes.areaDraft.points = {vec2(40.0f, -1.0f)};
  editor->lanes.areaDraft.hover = vec2(50.0f, -1.0f);
  editor->lanes.areaDraft.hoverValid = true;
  // Green reaching more than 5.5 px above or below the first point: only a
  // dot of radius 7, the outline runs level through it.
  const auto tall = [&](const ImDrawList& list) {
    // The distance keeps other green away from the measure, and the height tells a large dot from
    // a small one or from the line through it.
    const vec2 first = at(40.0f, -1.0f, 0.08f);
    for (const vec2 p : greenIn(list).points)
      if (glm::distance(p, first) < 10.0f && std::abs(p.y - first.y) > 5.5f) return true;
    return false;
  };
  overlays([&](const ImDrawList& list) { EXPECT_FALSE(tall(list)); });
  // Two placed points and the hovered one make three corners, enough for a closed outline. That is
  // when the first dot grows and the closing edge appears.
  editor->lanes.areaDraft.points.push_back(vec2(50.0f, -1.0f));
  editor->lanes.areaDraft.hover = vec2(50.0f, 2.0f);
  overlays([&](const ImDrawList& list) {
    EXPECT_TRUE(tall(list));
    EXPECT_TRUE(drawnInColour(list, 120, 255, 140, 110).any());  // the closing edge
  });
}

TEST_F(LaneUiTest, TheSelectedRoadShowsChevronsInViewModeToo) {
  editor->mode = ModeView;
  editor->selected = ItemRef{ItemRoad, road, -1};
  overlays([&](const ImDrawList& list) {
    const DrawnColour white = drawnInColour(list, 255, 255, 255, 225);
    ASSERT_TRUE(white.any());
    // Chevrons on the driving lanes only, around their centres.
    const float lane1 = profile().laneCenterOffset(1, 10.0f);
    EXPECT_TRUE(white.near(at(7.5f, lane1, 0.12f), 15.0f));  // odd lanes start 1.5 m in
    EXPECT_FALSE(white.near(at(7.5f, profile().laneCenterOffset(0, 10.0f), 0.12f), 6.0f));
  });
  editor->selected = ItemRef{};
  overlays(
      [&](const ImDrawList& list) { EXPECT_FALSE(drawnInColour(list, 255, 255, 255, 225).any()); });
}

namespace {

// Whole editor frames: the tool gets the library's mouse and keys.
struct LaneFrameTest : LaneUiTest {
  bool updating = false;
  // This takes the place of the panel drawing in `LaneUiTest`, so `clickInPanel` finds nothing in
  // this fixture. While the flag is off, frames leave the editor alone.
  void drawFrame() override {
    if (updating) editor->update(ImGui::GetIO().DeltaTime);
  }
};

}  // namespace

TEST_F(LaneFrameTest, ShiftClicksKeepTheirListAcrossFrames) {
  updating = true;
  // With the panels hidden, no window lies over the road to take the clicks meant for the map.
  editor->showToolPanel = false;
  editor->showInspector = false;
  // Half a second a frame is longer than the library's usual double-click time of 0.3 s.
  frameSeconds = 0.5f;  // no double clicks
  frame();
  click(at(40.0f, profile().laneCenterOffset(1, 40.0f)));
  EXPECT_EQ(editor->selected, (ItemRef{ItemLane, road, 1}));
  ui.shift = true;
  click(at(40.0f, profile().laneCenterOffset(2, 40.0f)));
  ui.shift = false;
  // A frame without Shift or a click must not shorten the list. `selected` is the lane clicked
  // last, while the list holds both.
  frame();
  EXPECT_EQ(editor->selected, (ItemRef{ItemLane, road, 2}));
  EXPECT_EQ(editor->laneSelection.size(), 2u);
}

TEST_F(LaneUiTest, ATunnelUnder4MetresAfterTheFirstClickIsRed) {
  editor->tool = ToolTunnels;
  editor->pendingSpan = PendingSpan{true, road, 40.0f, 0.0f};
  struct Case {
    float hoverS;
    Rgba colour;
  } cases[] = {{43.0f, kPreviewRed}, {50.0f, kPreviewGreen}};
  for (const Case& c : cases) {
    editor->hover = PickHit{ItemRoad, road, -1, vec3(c.hoverS, 0.0f, 0.0f), c.hoverS, 0.0f, 10.0f};
    overlays([&](const ImDrawList& list) {
      const DrawnColour line = drawnInColour(list, c.colour.r, c.colour.g, c.colour.b, 255);
      EXPECT_TRUE(line.near(at(41.0f, 0.0f, 0.05f), 5.0f)) << c.hoverS;
      // The first click's dot.
      EXPECT_TRUE(greenIn(list).covers(at(40.0f, 0.0f, 0.3f))) << c.hoverS;
    });
  }
}

TEST_F(LaneUiTest, ATrafficMovementShowsItsLanesAndCurveInTheTurnsColour) {
  Network& net = editor->network;
  const uint32_t node = net.findRoad(road)->b;
  const uint32_t next = net.addRoad(node, net.addNode(vec3(400.0f, 0.0f, 200.0f)), driving(2));
  // The first road is marked too, since the new road now meets it at its end node.
  editor->markRoadDirty(road);
  editor->markRoadDirty(next);
  editor->geoCache.update(net);
  look(vec3(380.0f, 0.0f, 20.0f), 100.0f);
  editor->tool = ToolTraffic;
  editor->trafficHighlight = TrafficHighlight{HighlightMovement, node, road, next, -1};
  // One lane each way: lane 2 still runs to the node and lane 1 now leaves it, so only lane 2
  // belongs to the movement.
  profile().lanes[1].dir = -1;
  vec3 p, d;
  // The point and direction are not looked at, only that both roads have an end for the movement
  // to start from and to reach.
  EXPECT_TRUE(movementEndPoint(editor->network, editor->geoCache, road, node, true, p, d));
  EXPECT_TRUE(movementEndPoint(editor->network, editor->geoCache, next, node, false, p, d));
  const float arriving = profile().laneCenterOffset(2, 380.0f);  // runs towards the node
  const float leaving = profile().laneCenterOffset(1, 380.0f);
  struct Case {
    bool banned;
    Rgba colour;
  } cases[] = {{false, kPreviewGreen}, {true, kPreviewRed}};
  for (const Case& c : cases) {
    // Cleared first so that a case does not inherit the ban of the one before.
    net.findNode(node)->banned.clear();
    if (c.banned) net.findNode(node)->banned.push_back({road, next});
    overlays([&](const ImDrawList& list) {
      const DrawnColour drawn = drawnInColour(list, c.colour.r, c.colour.g, c.colour.b, 255);
      // Looks 1.65 m off the lane's centre. The lane is 3.5 m wide, so that is 0.1 m inside its
      // edge, where the highlight is expected; the leaving lane must show nothing.
      EXPECT_TRUE(drawn.near(at(380.0f, arriving - 1.65f, 0.05f), 4.0f)) << c.banned;
      EXPECT_FALSE(drawn.near(at(380.0f, leaving, 0.05f), 4.0f)) << c.banned;
    });
    EXPECT_NE(drawn().find(c.banned ? "notallowed" : "allowed"), std::string::npos);
  }
  editor->tool = ToolLanes;  // only the Traffic tool shows it
  overlays([&](const ImDrawList& list) { EXPECT_FALSE(greenIn(list).any()); });
}

TEST_F(LaneUiTest, ASelectedBarrierWithEndsSwappedIsDrawnOverItsStretch) {
  Network& net = editor->network;
  Barrier b;
  b.id = net.nextId++;
  b.road = road;
  // The start lies beyond the end on purpose. The drawing has to cover 30 to 50 m whichever way
  // round the two are stored.
  b.s0 = 50.0f;
  b.s1 = 30.0f;
  net.barriers.push_back(b);
  editor->tool = ToolBarriers;
  editor->selected = ItemRef{ItemBarrier, b.id, -1};
  const float t = b.lateralAt(profile(), 40.0f);
  overlays([&](const ImDrawList& list) {
    const DrawnColour white = drawnInColour(list, 255, 255, 255, 225);
    // 40 m is the middle of the stretch and 60 m lies outside it, so a line drawn from 50 m
    // onwards would fail both checks.
    EXPECT_TRUE(white.covers(at(40.0f, t, 0.05f)));
    EXPECT_FALSE(white.near(at(60.0f, t, 0.05f), 3.0f));
  });
}
