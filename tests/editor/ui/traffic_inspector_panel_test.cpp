// The Traffic Inspector drawn in the Inspector without a window: the
// junctions' phases and movement matrix, control on several junctions, the
// roads' directions and speed limits.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "kit/ui/theme.h"
#include "model/country.h"
#include "model/enums.h"
#include "support/traffic_editor.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Two four-arm junctions 100 m apart, joined by one road.
CrossroadsMap twoCrosses() {
  // Each centre gets a north and a south arm inside the loop; the outer west and east roads and
  // the joining road then bring both up to four arms.
  CrossroadsMap m;
  const Profile street = trafficPreset("2-lane street");
  std::vector<uint32_t> centres;
  // Creation order matters: a test names the second centre by its id, 6. Each round takes five ids
  // (centre, end node, road, end node, road), so the first centre is 1 and the second 6.
  for (const float x : {0.0f, 100.0f}) {
    const uint32_t c = m.net.addNode(vec3(x, 0.0f, 0.0f));
    centres.push_back(c);
    m.net.addRoad(m.net.addNode(vec3(x, 0.0f, -50.0f)), c, street);
    m.net.addRoad(c, m.net.addNode(vec3(x, 0.0f, 50.0f)), street);
  }
  m.net.addRoad(m.net.addNode(vec3(-50.0f, 0.0f, 0.0f)), centres[0], street);
  m.net.addRoad(centres[0], centres[1], street);
  m.net.addRoad(centres[1], m.net.addNode(vec3(150.0f, 0.0f, 0.0f)), street);
  m.node = centres[0];
  return m;
}

// Call open() before the first frame(), because drawFrame() goes through map without a check.
struct TrafficInspectorPanelTest : testing::Test, UiFixture {
  std::unique_ptr<TrafficEditor> map;

  TrafficInspectorPanelTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
  }
  // The country is set through a free function, not on the Editor, so a test that changes it would
  // otherwise affect those that run after it.
  ~TrafficInspectorPanelTest() override { setCurrentCountry(""); }
  // Opening a second map destroys the first TrafficEditor, so an Editor& from an earlier call must
  // not be used afterwards. Tests that loop over cases take a new reference each round.
  Editor& open(const CrossroadsMap& m) {
    map = std::make_unique<TrafficEditor>(m);
    return *map->editor;
  }
  void drawFrame() override { map->editor->uiInspector(); }
  // The drawn text is searched without spaces, so the wanted text loses its own first. Labels of
  // neighbouring items run together too: "19 31 43 62 75" finds five separate buttons.
  static bool shows(std::string text) {
    std::erase(text, ' ');
    return drawn().find(text) != std::string::npos;
  }
  static ImGuiWindow* inspector() { return ImGui::FindWindowByName("Inspector"); }
  // The id of the movement matrix's cell (from, to).
  static ImGuiID cellId(uint32_t from, uint32_t to) {
    // Repeats the hashing ImGui does for nested ids: window, table, row, column, label. The order
    // of from and to matters, and the window must have been drawn once or inspector() is null.
    const ImGuiID table = ImHashStr("moves", 0, inspector()->ID);
    return ImHashStr("##m", 0, intId(intId(table, int(from)), int(to)));
  }
};

}  // namespace

TEST_F(TrafficInspectorPanelTest, NothingSelectedSaysHowToSelect) {
  Editor& e = open(plainCrossroads());
  e.traffic.nodes.clear();
  // A highlight left from earlier, so that HighlightNone below shows the panel clearing it and not
  // just a default value.
  e.trafficHighlight = TrafficHighlight{HighlightRoad, 0, 6, 0, -1};
  frame();
  EXPECT_TRUE(shows("Nothing selected."));
  EXPECT_TRUE(shows("Click intersections or roads in the viewport (Cmd/Shift adds more)."));
  EXPECT_EQ(e.trafficHighlight.kind, HighlightNone);
}

TEST_F(TrafficInspectorPanelTest, OppositeApproachesShareAPhase) {
  struct Case {
    const char* name;
    CrossroadsMap map;
    std::vector<size_t> sizes;
  };
  // Four arms make two opposite pairs, hence phases of 2 and 2 roads. A T has one opposite pair
  // and a single arm left over, hence 2 and 1.
  const Case cases[] = {{"four arms", plainCrossroads(), {2, 2}}, {"T", teeJunction(), {2, 1}}};
  for (const Case& c : cases) {
    Editor& e = open(c.map);
    e.network.findNode(map->node)->control = ControlSignals;
    frame();
    ASSERT_TRUE(clickItem("Inspector/Opposite approaches together")) << c.name;
    std::vector<size_t> sizes;
    for (const SignalPhase& p : e.network.findNode(map->node)->phases)
      sizes.push_back(p.roads.size());
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(e.undoStepCount(), 1u);
    frame();
    EXPECT_TRUE(shows("Phase 2"));
    EXPECT_TRUE(shows("Cycle length 60 s"));
  }
}

TEST_F(TrafficInspectorPanelTest, TheDiagonalCellBansTheUTurn) {
  Editor& e = open(plainCrossroads(trafficPreset(), 50.0f, 10));
  frame();
  frame();  // the table fits its columns from the second frame
  EXPECT_TRUE(shows("from \\ to"));
  ASSERT_TRUE(clickItem(inspector(), cellId(12, 12)));
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(e.network.findNode(map->node)->banned, (Pairs{{12, 12}}));
  frame();
  EXPECT_TRUE(shows("U-turn"));
  EXPECT_EQ(e.trafficHighlight.kind, HighlightMovement);
  EXPECT_EQ(e.trafficHighlight.road, 12u);
  EXPECT_EQ(e.trafficHighlight.toRoad, 12u);
  // Only the pointer is needed here: the text for the cell appears without a click, and the ban
  // list is not touched.
  ASSERT_TRUE(find(inspector(), cellId(12, 10)));
  frame();
  EXPECT_TRUE(shows("From road #12 into road #10"));
  ASSERT_TRUE(clickItem("Inspector/Allow every turn"));
  EXPECT_TRUE(e.network.findNode(map->node)->banned.empty());
  // One step for the ban and one for lifting it; pointing at a cell adds none.
  EXPECT_EQ(e.undoStepCount(), 2u);
}

TEST_F(TrafficInspectorPanelTest, TwoJunctionsShareTheControlButNoMatrix) {
  Editor& e = open(twoCrosses());
  const uint32_t second = 6;
  ASSERT_TRUE(e.network.findNode(second)->isJunction(e.network));
  e.traffic.nodes = {map->node, second};
  // The two junctions start with different controls, so the checks below show that the choice is
  // written to both of them, in a single undo step.
  e.network.findNode(map->node)->control = ControlSignals;
  frame();
  EXPECT_TRUE(shows("Intersections"));
  EXPECT_FALSE(shows("Allowed movements"));
  EXPECT_FALSE(shows("Signal plan"));
  EXPECT_FALSE(shows("Open the Junction Editor"));
  ASSERT_TRUE(clickItem("Inspector/Control"));
  frame();
  // ImGui names the window of a first-level combo ##Combo_00. It exists only once the combo has
  // been opened and another frame drawn.
  ASSERT_TRUE(clickItem("##Combo_00/All-way stop"));
  EXPECT_EQ(e.network.findNode(map->node)->control, ControlAllWayStop);
  EXPECT_EQ(e.network.findNode(second)->control, ControlAllWayStop);
  EXPECT_EQ(e.undoStepCount(), 1u);
}

TEST_F(TrafficInspectorPanelTest, SpeedsCloseTogetherShowOneValue) {
  struct Case {
    float second;
    bool mixed;
  };
  // 50.4 differs from 50 by less than one and still reads "50 km/h"; 51 differs by a whole unit
  // and reads "mixed".
  for (const Case c : {Case{50.4f, false}, Case{51.0f, true}}) {
    Editor& e = open(plainCrossroads());
    e.traffic.nodes.clear();
    e.traffic.roads = {6, 7};
    e.network.findRoad(6)->profile.lanes[2].speed = 50.0f;
    e.network.findRoad(7)->profile.lanes[2].speed = c.second;
    frame();
    EXPECT_EQ(shows("mixed"), c.mixed) << c.second;
    EXPECT_EQ(shows("50 km/h"), !c.mixed) << c.second;
    EXPECT_TRUE(shows("none"));  // the other way has no limit yet
  }
}

TEST_F(TrafficInspectorPanelTest, PresetsInMilesAnHour) {
  Editor& e = open(plainCrossroads());
  e.network.country = "US";
  setCurrentCountry("US");
  e.traffic.nodes.clear();
  e.traffic.roads = {6};
  frame();
  EXPECT_TRUE(shows("19 31 43 62 75"));
  // The A to B presets sit under the id of the direction.
  const ImGuiID preset = ImHashStr("31", 0, intId(inspector()->ID, 1));
  ASSERT_TRUE(clickItem(inspector(), preset));
  // 31 mph is the label of 50 km/h (50 / 1.609 = 31.07). The lane gets exactly 50, not 31
  // converted back, which would be 49.9. Lane 1 runs the other way and stays at 0, no limit.
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[2].speed, 50.0f);
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[1].speed, 0.0f);
  frame();
  EXPECT_TRUE(shows("31 mph"));
}

TEST_F(TrafficInspectorPanelTest, TwoWayOnThreeTrafficLanes) {
  CrossroadsMap m = plainCrossroads();
  Profile three;
  for (int i = 0; i < 3; ++i) three.lanes.push_back(laneOfType(LaneDriving, 3.5f, 1));
  three.fitToLanes();
  m.net.findRoad(6)->profile = three;
  Editor& e = open(m);
  e.traffic.nodes.clear();
  e.traffic.roads = {6};
  frame();
  EXPECT_TRUE(shows("Road direction"));
  EXPECT_TRUE(shows("Lanes, left to right (looking from A to B):"));
  ASSERT_TRUE(clickItem("Inspector/Two-way"));
  std::vector<int32_t> dirs;
  for (const ProfileLane& l : e.network.findRoad(6)->profile.lanes) dirs.push_back(l.dir);
  // Three lanes cannot be split evenly: the leftmost one turns round and the other two keep their
  // direction.
  EXPECT_EQ(dirs, (std::vector<int32_t>{-1, 1, 1}));
  frame();
  EXPECT_EQ(e.trafficHighlight.kind, HighlightRoad);
  EXPECT_EQ(e.trafficHighlight.road, 6u);
}
