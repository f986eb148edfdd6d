// The Traffic tool panel's conflicts list drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "support/panel_fixture.h"
#include "support/traffic_editor.h"

using namespace tarvane;

namespace {

// Ramps of one lane, each running into a dead end: one conflict per ramp.
CrossroadsMap deadEnds(int32_t count) {
  CrossroadsMap m;
  const Profile ramp = trafficPreset("Ramp 1-lane");
  for (int32_t i = 0; i < count; ++i) {
    // 20 m between the ramps keeps them from meeting, so each has its own dead end.
    const float z = 20.0f * float(i);
    m.net.addRoad(m.net.addNode(vec3(0.0f, 0.0f, z)), m.net.addNode(vec3(60.0f, 0.0f, z)), ramp);
  }
  m.node = 2;
  return m;
}

// Draws the conflicts list inside the fixture's panel, for an editor that open() swaps in. A test
// calls open() before panel(), since panelBody() draws through map.
struct ConflictsListTest : testing::Test, PanelFixture {
  std::unique_ptr<TrafficEditor> map;

  ConflictsListTest() : PanelFixture("Panel", 900.0f) {}

  void SetUp() override {
    // ImGui needs built fonts and a display size before its first frame.
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 900.0f);
  }
  Editor& open(const CrossroadsMap& m) {
    // Replaces the previous map and its editor, so a reference from an earlier open() is no longer
    // valid after this.
    map = std::make_unique<TrafficEditor>(m);
    return *map->editor;
  }
  void panelBody() override {
    // Long lines wrap at the panel's width, as in the tool panel.
    ImGui::PushTextWrapPos(0.0f);
    map->editor->uiConflictsList();
    ImGui::PopTextWrapPos();
  }
  static ImGuiWindow* list() {
    // ImGui builds a child window's name from its parent's name, its own label and an id, so the
    // label is searched for within the name. Windows stay in this list after they stop being
    // drawn, hence the check of Active in the first test.
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).find("##conflicts") != std::string::npos) return w;
    return nullptr;
  }
  // Clicks the item of that path below problem i's id in the list.
  bool clickInList(int i, const std::vector<const char*>& path) {
    panelActive = true;
    // Draws a frame first, so that the list's window exists and its id can be read.
    panel();
    ImGuiWindow* window = list();
    bool ok = false;
    if (window) {
      // Rebuilds the id as ImGui does: each level is hashed with the id above it as the seed, from
      // the window to the problem's index and then along the labels. The path must therefore name
      // each id pushed on the way to the item.
      ImGuiID id = intId(window->ID, i);
      for (const char* label : path) id = ImHashStr(label, 0, id);
      ok = clickItem(window, id);
    }
    panelActive = false;
    return ok;
  }
};

}  // namespace

TEST_F(ConflictsListTest, CountsTheConflictsOrSaysThereAreNone) {
  struct Case {
    int32_t roads;
    const char* line;
  };
  for (const Case c : {Case{0, "None: every lane goes somewhere and nothing meets head-on."},
                       Case{1, "1 conflict in direction"}, Case{2, "2 conflicts in direction"}}) {
    open(c.roads == 0 ? plainCrossroads() : deadEnds(c.roads));
    panel();
    EXPECT_TRUE(shows("Conflicts on this map"));
    EXPECT_TRUE(shows(c.line)) << c.line;
    EXPECT_EQ(list() != nullptr && list()->Active, c.roads > 0);
    if (c.roads == 1) {
      EXPECT_FALSE(shows("1 conflicts"));
    }
  }
}

TEST_F(ConflictsListTest, TheListGrowsWithItsContentUpTo340Pixels) {
  open(deadEnds(2));
  panel();
  // The second frame lets the list take the height of the content measured in the first.
  panel();
  ASSERT_NE(list(), nullptr);
  EXPECT_LT(list()->Size.y, 340.0f);
  EXPECT_EQ(list()->ScrollMax.y, 0.0f);  // everything shows without scrolling
  EXPECT_GE(list()->Size.y, list()->ContentSize.y);
  open(deadEnds(12));
  panel();
  panel();
  EXPECT_EQ(list()->Size.y, 340.0f);
  EXPECT_GT(list()->ScrollMax.y, 0.0f);
}

TEST_F(ConflictsListTest, BuiltOnceUntilTheMapChanges) {
  Editor& e = open(deadEnds(2));
  for (int i = 0; i < 4; ++i) panel();
  EXPECT_EQ(e.traffic.flowRebuilds, 1);
  // One stale mark costs one rebuild, however many frames follow.
  e.flowStale = true;
  for (int i = 0; i < 4; ++i) panel();
  EXPECT_EQ(e.traffic.flowRebuilds, 2);
}

TEST_F(ConflictsListTest, ShowSelectsTheJunctionAndZoomsIn) {
  Editor& e = open(deadEnds(2));
  // A road selected beforehand, to show that the button replaces the selection instead of adding
  // to it.
  e.traffic.roads = {1};
  e.camera.distance = 400.0f;
  ASSERT_TRUE(clickInList(1, {"Show"}));
  EXPECT_EQ(e.traffic.nodes, (std::vector<uint32_t>{e.traffic.flowIssues[1].node}));
  EXPECT_TRUE(e.traffic.roads.empty());
  EXPECT_EQ(e.camera.target, e.traffic.flowIssues[1].position);
  EXPECT_EQ(e.camera.distance, 90.0f);
}

TEST_F(ConflictsListTest, AFixButtonMendsTheMap) {
  CrossroadsMap m = teeJunction();
  // The first two bans close both ways out of road 6, which is the conflict; {5, 7} belongs to
  // another road and has to survive the fix.
  m.net.findNode(m.node)->banned = {{6, 5}, {6, 7}, {5, 7}};
  Editor& e = open(m);
  // The findings are filled in while the panel is drawn, so one frame has to come before they are
  // read.
  panel();
  ASSERT_FALSE(e.traffic.flowFindings.empty());
  const FixAction fix = e.traffic.flowFindings[0].fixes.at(0);
  ASSERT_EQ(fix.label, "Allow every movement from this road");
  ASSERT_TRUE(clickInList(0, {"fx0", "##fix"}));
  EXPECT_EQ(e.undoStepCount(), 1u);
  EXPECT_EQ(e.network.findNode(m.node)->banned,
            (std::vector<std::pair<uint32_t, uint32_t>>{{5, 7}}));
  // The fix changed the map, so the list has to be built again.
  EXPECT_TRUE(e.flowStale);
}
