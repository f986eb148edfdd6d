/*
 * Exercises the Inspector, the map size dialog and the lane profile editor through simulated
 * clicks and drags, without a real window. Tests select items or change tool state on the editor,
 * run frames, then compare the network with the undo step count. The recurring rule is that one
 * gesture on the network makes exactly one undo step, while the draw profile makes none. Items are
 * located by their Dear ImGui ids, so labels and id scopes in the panels are part of what these
 * tests rely on. Geometry is cached, so tests that change the network by hand refresh geoCache
 * afterwards where it matters.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/intersection_panel.h"
#include "kit/ui/theme.h"
#include "kit/ui/undo_on_activate.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/ui_fixture.h"
#include "tools/lane_sections.h"
#include "tools/ui/lanes_input.h"

using namespace tarvane;

namespace {

// The Inspector of a windowless Editor on a small map: a road from `west`
// to `east` and a three-way node `hub`.
struct InspectorPanelTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t west = 0, east = 0, road = 0, hub = 0;

  InspectorPanelTest() {
    ui.buildFonts();
    applyTheme(true, true);
    Network& net = editor.network;
    west = net.addNode(vec3(-100.0f, 0.0f, -100.0f));
    east = net.addNode(vec3(-40.0f, 0.0f, -100.0f));
    road = net.addRoad(west, east, driving(2));
    hub = net.addNode(vec3(100.0f, 0.0f, 100.0f));
    // Three arms leave the hub along +x, -x and +z, which makes it a T-shaped intersection.
    for (vec3 d : {vec3(50, 0, 0), vec3(-50, 0, 0), vec3(0, 0, 50)})
      net.addRoad(hub, net.addNode(vec3(100.0f, 0.0f, 100.0f) + d), driving(2));
    editor.geoCache.update(net);
  }
  // As Editor::update: the step of a field left in the last frame settles first.
  void drawFrame() override {
    // Has to come before the Inspector is drawn: a test that counts steps after a release needs
    // one more frame for the step to settle here.
    settleFieldStep(editor);
    editor.uiInspector();
    editor.uiMapSizeDialog();
  }
  // A pier, a barrier, a tunnel and a raised island on `road`; their ids.
  std::array<uint32_t, 4> addRoadObjects() {
    Network& net = editor.network;
    // Reserves four ids in a row by hand, because the objects are pushed straight into the
    // network's lists. With nextId at 11 they get 11 to 14 and nextId becomes 15. The array order
    // is pier, barrier, tunnel, island, and the caller unpacks it in that order.
    const std::array<uint32_t, 4> ids = {net.nextId, net.nextId + 1, net.nextId + 2,
                                         net.nextId + 3};
    net.nextId += 4;
    // The road is 60 m long, from x -100 to -40, so the positions given here fit on it. The caller
    // refreshes geoCache once the objects are in.
    net.piers.push_back(Pier{ids[0], road, 30.0f, 0.0f, 0.0f});
    Barrier rail;
    rail.id = ids[1];
    rail.road = road;
    rail.s1 = 40.0f;
    net.barriers.push_back(rail);
    net.tunnels.push_back(Tunnel{ids[2], road, 10.0f, 50.0f, 12.0f, false});
    Area island;
    island.id = ids[3];
    island.road = road;
    island.kind = AreaRaisedIsland;
    island.pts = {vec2(20.0f, 0.0f), vec2(30.0f, 1.0f), vec2(25.0f, 2.0f)};
    island.height = 0.2f;
    net.areas.push_back(island);
    return ids;
  }
};

}  // namespace

TEST_F(InspectorPanelTest, MapSummaryAndSelectionSummary) {
  frame();
  EXPECT_TRUE(windowOpen("Inspector"));
  EXPECT_NE(drawn().find("Nothingselected."), std::string::npos);
  // One road from west to east plus three arms make 4 roads; west, east, the hub and the three arm
  // ends make 6 nodes.
  EXPECT_NE(drawn().find("Map:4roads,6nodes,0decals,0props"), std::string::npos);

  editor.selected = ItemRef{ItemRoad, road, -1};
  // Both ends of the road are selected, which is what makes it fully selected. With more than one
  // item the summary takes the place of the road view, although `selected` still names the road.
  editor.selection = {{ItemNode, west, -1}, {ItemNode, east, -1}};
  frame();
  EXPECT_NE(drawn().find("2pointsselected"), std::string::npos);
  EXPECT_NE(drawn().find("1road(s)fullyselected"), std::string::npos);
  EXPECT_EQ(drawn().find("Road#"), std::string::npos);

  // With one item left in the selection the view of `selected` comes back.
  editor.selection.resize(1);
  frame();
  EXPECT_NE(drawn().find("Road#"), std::string::npos);
}

TEST_F(InspectorPanelTest, RoundaboutRadioIsOneStepAndTheCurrentOneNone) {
  editor.selected = ItemRef{ItemNode, hub, -1};
  frame();
  EXPECT_NE(drawn().find("Intersection#"), std::string::npos);
  ASSERT_TRUE(clickItem("Inspector/Roundabout"));
  EXPECT_EQ(editor.network.findNode(hub)->control, ControlRoundabout);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_NE(drawn().find("Carriagewaywidth7.5m"), std::string::npos);
  // A click on the choice that is already set must not add a step to the history.
  ASSERT_TRUE(clickItem("Inspector/Roundabout"));
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(InspectorPanelTest, RemovePiersOnlyWithPiers) {
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);  // the whole road view in sight
  editor.selected = ItemRef{ItemRoad, road, -1};
  frame();
  // The section starts closed, and its contents are drawn only after this click.
  ASSERT_TRUE(clickItem("Inspector/Piers & tunnels"));
  EXPECT_NE(drawn().find("0pier(s),0tunnel(s)"), std::string::npos);
  clickItem("Inspector/Remove piers");
  EXPECT_EQ(editor.undoStepCount(), 0u);

  editor.network.piers.push_back(Pier{editor.network.nextId++, road, 20.0f});
  frame();
  ASSERT_TRUE(clickItem("Inspector/Remove piers"));
  EXPECT_TRUE(editor.network.piers.empty());
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(InspectorPanelTest, MapSizeDialogResizesAboutTheCentre) {
  Terrain& t = editor.network.terrain;
  // 65 samples a side are 64 cells, and the dialog reads that as 128, so a cell is 2 wide. With
  // the origin at -64 the map's centre is at 0.
  t.resX = t.resZ = 65;
  t.originX = t.originZ = -64.0f;
  // The request is a flag that one frame uses up: it opens the dialog and fills in the current
  // size.
  editor.inspector.mapSizeRequest = true;
  frame();
  EXPECT_FALSE(editor.inspector.mapSizeRequest);
  EXPECT_TRUE(windowOpen("Map size"));
  EXPECT_EQ(editor.inspector.mapSize, vec2(128.0f, 128.0f));
  // The second value is over the limit, and the next frame brings it down to 8192.
  editor.inspector.mapSize = vec2(256.0f, 9000.0f);
  frame();
  EXPECT_EQ(editor.inspector.mapSize, vec2(256.0f, 8192.0f));
  editor.inspector.mapSize = vec2(256.0f, 128.0f);
  ASSERT_TRUE(clickItem("Map size/Resize"));
  frame();
  EXPECT_FALSE(windowOpen("Map size"));
  // The centre stays at 0, so a width of 256 starts at -128, while the unchanged depth of 128
  // still starts at -64.
  EXPECT_FLOAT_EQ(editor.network.terrain.originX, -128.0f);
  EXPECT_FLOAT_EQ(editor.network.terrain.originZ, -64.0f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

namespace {

// The profile editor alone in a window of its own, in road mode on the
// road's profile or in draw mode on the draw profile.
struct ProfileEditorPanelTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;
  bool roadMode = true;
  ImVec2 stripAt{0.0f, 0.0f};  // the strip's top-left corner
  float stripWidth = 0.0f;

  ProfileEditorPanelTest() {
    ui.buildFonts();
    applyTheme(true, true);
    Network& net = editor.network;
    Profile p = driving(2);
    p.lanes[0].width = 3.5f;
    p.lanes[1].width = 3.0f;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(60.0f, 0.0f, 0.0f)), p);
    // The draw profile gets its own copy, so a drag in one mode leaves the other mode's widths at
    // 3.5 and 3.0.
    editor.drawProfile() = p;
  }
  Profile& profile() {
    // Looks the road up on each call, so no reference to its profile is kept across frames or an
    // undo.
    return roadMode ? editor.network.findRoad(road)->profile : editor.drawProfile();
  }
  void drawFrame() override {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 700.0f));
    ImGui::Begin("Profile", nullptr, ImGuiWindowFlags_NoTitleBar);
    // Read before the profile editor draws, while the cursor is still at the strip's corner. The
    // drag helper depends on both values, so it runs a frame first.
    stripAt = ImGui::GetCursorScreenPos();
    stripWidth = ImGui::GetContentRegionAvail().x;
    if (roadMode)
      editor.uiProfileEditor(editor.network.findRoad(road)->profile, "road", true);
    else
      editor.uiProfileEditor(editor.drawProfile(), "draw", false);
    ImGui::End();
  }
  // Drags boundary 1 (between the two lanes) by that many metres.
  void dragInnerBoundary(float metres) {
    frame();
    // The lanes fill the strip except for 10 px at each end. On a strip 410 px wide, 6.5 m of
    // lanes give 390 / 6.5 = 60 px per metre, and the boundary after the 3.5 m lane is at 10 + 210
    // = 220 px.
    const float scale = (stripWidth - 20.0f) / profile().totalWidth();
    const ImVec2 from(stripAt.x + 10.0f + profile().lanes[0].width * scale, stripAt.y + 30.0f);
    frameAt(from);
    frameAt(from, true);
    // The mouse moves in four equal steps with the button held, so the editor sees a drag over
    // several frames and still has to record it as one step.
    for (int i = 1; i <= 4; ++i)
      frameAt(ImVec2(from.x + metres * scale * float(i) / 4.0f, from.y), true);
    frameAt(ImVec2(from.x + metres * scale, from.y), false);
  }
};

}  // namespace

TEST_F(ProfileEditorPanelTest, BoundaryDragIsOneStepInRoadModeAndNoneInDraw) {
  for (const bool mode : {true, false}) {
    roadMode = mode;
    const size_t steps = editor.undoStepCount();
    dragInnerBoundary(5.0f);
    ASSERT_EQ(profile().lanes.size(), 2u);
    // The drag asks for 3.5 + 5 = 8.5 m, more than both lanes have together. The right lane stops
    // at 0.2 m and the left one takes the rest of the 6.5 m, which is 6.3 m.
    EXPECT_NEAR(profile().lanes[0].width, 6.3f, 1e-3f) << mode;
    EXPECT_NEAR(profile().lanes[1].width, 0.2f, 1e-3f) << mode;
    EXPECT_EQ(editor.undoStepCount(), steps + (mode ? 1u : 0u)) << mode;
  }
}

TEST_F(ProfileEditorPanelTest, TableWidthOnARoadIsTheLanesWidthEdit) {
  // The right edge stays put: a wider lane moves the road's lanes left.
  editor.network.findRoad(road)->profile.pin = 2;
  frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Profile");
  ASSERT_NE(window, nullptr);
  // Rebuilds the id as the panel nests it: the window, the scope "road", the table "lanes", the
  // row's lane index 1, then the field "##w".
  const ImGuiID table = ImHashStr("lanes", 0, ImHashStr("road", 0, window->ID));
  const std::optional<ImVec2> at = find(window, ImHashStr("##w", 0, intId(table, 1)));
  ASSERT_TRUE(at.has_value());
  // A copy, since the drag changes the profile that profile() refers to.
  const Profile before = profile();
  frame(0.5f);
  dragRight(*at, 48.0f);
  const float width = profile().lanes[1].width;
  EXPECT_NE(width, before.lanes[1].width);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
  // The same as the Inspector's lane width gives.
  Editor other{nullptr};
  // The second editor starts from the same network with the old profile put back, then gets the
  // dragged width through the lane tool. Equal offsets show that the table and the tool shift the
  // road alike.
  other.network = editor.network;
  other.network.findRoad(road)->profile = before;
  setLanesWidth(laneToolContext(other), {ItemRef{ItemLane, road, 1}}, width, false);
  EXPECT_NE(profile().offset, before.offset);
  EXPECT_NEAR(profile().offset, other.network.findRoad(road)->profile.offset, 1e-4f);
  EXPECT_EQ(profile().lanes[0].width, before.lanes[0].width);
  editor.undo();
  EXPECT_EQ(profile().lanes[1].width, before.lanes[1].width);
}

TEST_F(ProfileEditorPanelTest, LaneButtons) {
  roadMode = false;
  Profile one;
  one.lanes.push_back(laneOfType(LaneDriving, 3.25f, 1));
  one.fitToLanes();
  editor.drawProfile() = one;
  frame();
  // Not asserted, as the button is disabled; the lane count below is what matters.
  clickItem("Profile/draw/Delete");
  EXPECT_EQ(profile().lanes.size(), 1u);  // disabled with one lane
  ASSERT_TRUE(clickItem("Profile/draw/+ Left"));
  ASSERT_EQ(profile().lanes.size(), 2u);
  // The new lane takes the width of the one beside it, 3.25 m.
  EXPECT_FLOAT_EQ(profile().lanes[0].width, profile().lanes[1].width);
  EXPECT_EQ(editor.profileEditor.lane, 0);
  ASSERT_TRUE(clickItem("Profile/draw/Delete"));
  EXPECT_EQ(profile().lanes.size(), 1u);
  EXPECT_EQ(editor.undoStepCount(), 0u);  // the draw profile keeps no history
}

namespace {

// The whole interface root of the same map.
struct InspectorRootTest : InspectorPanelTest {
  void drawFrame() override { editor.uiRoot(); }
};

}  // namespace

TEST_F(InspectorRootTest, MenuOpensMapSizeAndTheRoadsPanelEditsTheDrawProfile) {
  frame();
  EXPECT_TRUE(windowOpen("Inspector"));
  ASSERT_TRUE(openMenu("Map"));
  ASSERT_TRUE(clickEntry("Map size..."));
  frame();
  EXPECT_TRUE(windowOpen("Map size"));
  EXPECT_NE(editor.statusText, "Not available yet");
  ASSERT_TRUE(clickItem("Map size/Cancel"));
  frame();
  EXPECT_FALSE(windowOpen("Map size"));

  editor.tool = ToolRoads;
  editor.roadsMode = RoadsDraw;
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);  // the whole panel in sight
  frame();
  const std::string text = drawn();
  // This text comes from the profile editor in the Roads panel. Showing it must not add a step.
  EXPECT_NE(text.find("Totalwidth"), std::string::npos);
  EXPECT_EQ(editor.undoStepCount(), 0u);

  editor.showInspector = false;
  frame();
  EXPECT_FALSE(windowOpen("Inspector"));
}

TEST_F(InspectorPanelTest, EverySliderAndDragIsOneStepThatUndoes) {
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);  // every field in sight
  Network& net = editor.network;
  net.findRoad(road)->lightSpacing = 50.0f;
  net.findRoad(road)->treeSpacing = 50.0f;
  Decal decal;
  decal.id = 1;
  decal.pos = vec3(0.0f, 0.0f, 40.0f);
  decal.length = 4.0f;
  net.decals.push_back(decal);
  Prop prop;
  prop.id = 1;
  prop.model = "bench";
  prop.pos = vec3(10.0f, 0.0f, 40.0f);
  net.props.push_back(prop);
  // The names follow the order in which addRoadObjects returns its ids.
  const auto [pier, barrier, tunnel, area] = addRoadObjects();
  editor.geoCache.update(net);
  struct Case {
    const char* label;
    ItemRef selected;
    // Puts the network into the state in which the field is drawn, such as a fixed bank for "Cross
    // slope". It works past the history, so undo does not take it back.
    std::function<void()> setup;
    // Reads the value afresh on each call, so that the same function serves before the gesture,
    // after it and after the undo.
    std::function<double()> value;
    bool slider;
    bool vector = false;  // a DragFloat3: its first part
  };
  const auto roadOf = [&]() -> Road& { return *net.findRoad(road); };
  const auto hubOf = [&]() -> Node& { return *net.findNode(hub); };
  const ItemRef roadItem{ItemRoad, road, -1};
  const Case cases[] = {
      {"Steepest", roadItem, [&] { roadOf().bankMode = BankAutomatic; },
       [&] { return roadOf().bankMax; }, true},
      {"Cross slope", roadItem, [&] { roadOf().bankMode = BankFixed; },
       [&] { return roadOf().bank; }, true},
      {"Start height", roadItem, [] {}, [&] { return net.findNode(west)->pos.y; }, false},
      {"Corner radius", ItemRef{ItemNode, hub, -1}, [&] { hubOf().cornerRadius = 20.0f; },
       [&] { return hubOf().cornerRadius; }, true},
      {"Ring radius", ItemRef{ItemNode, hub, -1},
       [&] {
         hubOf().control = ControlRoundabout;
         setRingRadius(hubOf(), 0.5f * (kRingMin + kRingMax));
       },
       [&] { return hubOf().roundaboutRadius; }, true},
      {"Size", ItemRef{ItemDecal, 1, -1}, [] {}, [&] { return net.decals[0].length; }, false},
      {"Yaw", ItemRef{ItemProp, 1, -1}, [] {}, [&] { return net.props[0].yaw; }, false},
      {"Along the road", ItemRef{ItemPier, pier, -1}, [] {}, [&] { return net.piers[0].s; }, false},
      {"Shift", ItemRef{ItemBarrier, barrier, -1}, [] {}, [&] { return net.barriers[0].shift; },
       false},
      {"Diameter", ItemRef{ItemTunnel, tunnel, -1}, [] {}, [&] { return net.tunnels[0].diameter; },
       false},
      {"Curb height", ItemRef{ItemArea, area, -1}, [] {}, [&] { return net.areas[0].height; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The ring case turns the hub into a roundabout; the old control is put back at the end so
    // that later cases find the hub as it was.
    const int32_t control = hubOf().control;
    c.setup();
    editor.geoCache.update(net);
    editor.selected = c.selected;
    frame();
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    const ImGuiID item = ImHashStr(c.label, 0, window->ID);
    const std::optional<ImVec2> at = find(window, c.vector ? intId(item, 0) : item);
    if (!at) {
      // A field that is not found fails its own case, and the loop goes on to the others.
      ADD_FAILURE() << "not drawn: " << drawn();
      continue;
    }
    const double before = c.value();
    const size_t steps = editor.undoStepCount();

    // A press and release without movement tells the two kinds apart: a slider jumps to the mouse
    // and makes one step, while a drag field reacts to movement only and must leave both value and
    // history alone.
    frameAt(*at, true);
    frameAt(*at, false);
    frame();
    if (c.slider) {
      EXPECT_NE(c.value(), before);
      EXPECT_EQ(editor.undoStepCount(), steps + 1);
      editor.undo();
      editor.geoCache.update(net);
      EXPECT_EQ(c.value(), before);
    } else {
      EXPECT_EQ(c.value(), before);
      EXPECT_EQ(editor.undoStepCount(), steps);
    }

    // Half a second is longer than Dear ImGui's default double-click time of 0.3 s. Without the
    // pause, the press that starts the drag could count as a double click, which turns a drag
    // field into a text input.
    frame(0.5f);
    dragRight(*at, 48.0f);
    EXPECT_NE(c.value(), before);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    editor.undo();
    // The undo changed the network, so the cached geometry has to follow before the next frame
    // draws.
    editor.geoCache.update(net);
    EXPECT_EQ(c.value(), before);
    hubOf().control = control;
  }
}

TEST_F(InspectorPanelTest, StreetFurnitureSwitchesAreOneStepEach) {
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
  editor.selected = ItemRef{ItemRoad, road, -1};
  frame();
  for (const char* label : {"Lights left", "Trees right"}) {
    SCOPED_TRACE(label);
    // A copy, as the click changes the road in place.
    const Road before = *editor.network.findRoad(road);
    const size_t steps = editor.undoStepCount();
    ASSERT_TRUE(clickItem(std::string("Inspector/") + label));
    const Road& after = *editor.network.findRoad(road);
    // Compares two yes-or-no answers, so it holds when exactly one of the switches changed.
    // "Lights left" gives true and false; if both or neither changed, the sides would be equal.
    EXPECT_NE(after.lightsLeft != before.lightsLeft, after.treesRight != before.treesRight);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_TRUE(editor.geoCache.dirtyRoads.count(road));
    editor.undo();
    EXPECT_EQ(editor.network.findRoad(road)->lightsLeft, before.lightsLeft);
    EXPECT_EQ(editor.network.findRoad(road)->treesRight, before.treesRight);
    frame();
  }
}
