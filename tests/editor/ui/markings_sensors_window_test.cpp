/*
 * Checks the tables of a road's markings and lanes, the panel section whose button opens them, and
 * the outline drawn over a hovered marking. The three meet in editor->markingsSensors: openRoad
 * says whose tables are shown, and hoveredRoad with hoveredMarking says which marking to outline.
 * Drawing the tables window sets the hovered pair, and drawMarkingHighlight reads it afterwards,
 * so a test hovers a row in one frame and looks at the highlight in the next. Road 0 and marking
 * -1 stand for none.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "model/lane_presets.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// ImGui takes a window's identity from the part after ###. The road number in the title can change
// while position and size stay with the one window, and "###semwindow" alone is enough to look it
// up.
constexpr const char* kTablesWindow = "Markings & sensors: road %u###semwindow";

Profile presetCalled(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  // ADD_FAILURE marks the test as failed but does not stop it, so an empty profile still has to be
  // returned.
  ADD_FAILURE() << name;
  return Profile{};
}

// A divided avenue (sidewalks, a grass median) arriving at a three-way
// junction, in view of the camera from above.
struct MarkingsSensorsUiTest : testing::Test, UiFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  uint32_t avenue = 0;
  uint32_t side = 0;

  MarkingsSensorsUiTest() {
    ui.buildFonts();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600.0f, 1000.0f);
    // Thick lines without fringes: four vertices a segment, all in the colour.
    ImGui::GetStyle().AntiAliasedLines = false;
    // The editor has no renderer, so the cache must not send its meshes to the GPU.
    editor->geoCache.gpuUpload = false;
    editor->viewportSize = vec2(1600.0f, 1000.0f);
    editor->camera.target = vec3(-40.0f, 0.0f, 0.0f);
    editor->camera.pitch = glm::radians(80.0f);
    editor->camera.distance = 140.0f;
    Network& net = editor->network;
    const uint32_t junction = net.addNode(vec3(0.0f));
    avenue = net.addRoad(net.addNode(vec3(-90.0f, 0.0f, 0.0f)), junction,
                         presetCalled("Avenue 4-lane divided"));
    net.addRoad(junction, net.addNode(vec3(90.0f, 0.0f, 0.0f)),
                presetCalled("Avenue 4-lane divided"));
    side =
        net.addRoad(junction, net.addNode(vec3(0.0f, 0.0f, 90.0f)), presetCalled("2-lane street"));
    editor->geoCache.allDirty = true;
    editor->geoCache.update(net);
  }
  // The section in a panel of its own, then the tables' window.
  void drawFrame() override {
    inFixedWindow("Road", ImVec2(360.0f, 400.0f),
                  [&] { editor->uiMarkingsSensorsSection(sectionRoad); });
    editor->uiMarkingsSensorsWindow();
  }
  // Stays 0 in the tests that work on the tables window alone.
  uint32_t sectionRoad = 0;

  // The position in this list is the marking's index: the table puts it in the row's id and
  // hoveredMarking holds it.
  std::vector<MarkingEntity> entities(uint32_t road) {
    std::vector<MarkingEntity> list;
    roadMarkingEntities(editor->network, editor->geoCache, road, list);
    return list;
  }
  std::string tablesTitle() const {
    char title[96];
    std::snprintf(title, sizeof title, kTablesWindow, editor->markingsSensors.openRoad);
    return title;
  }
  bool tablesShown() const { return windowOpen(tablesTitle().c_str()); }
  // An auto-sized window takes its size on its second frame.
  void openTables() {
    frame();
    frame();
  }
  // The highlight alone on the background list of one frame.
  DrawnColour highlight() {
    // The callback takes the place of drawFrame, so the tables window does not run in this frame
    // and cannot change the hovered marking. The highlight shows what the previous frame, or the
    // test itself, left there.
    frame([&] { editor->drawMarkingHighlight(ImGui::GetBackgroundDrawList()); });
    return drawnInColour(*ImGui::GetBackgroundDrawList(), 157, 234, 50, 255);
  }
  // Projected points of the entity's line, or of its outline without one.
  size_t projected(const MarkingEntity& e) {
    // Points that worldToScreen refuses are left out of the count.
    size_t n = 0;
    vec2 px;
    for (const vec3& p : e.line.empty() ? e.outline : e.line)
      if (editor->worldToScreen(p, px)) ++n;
    return n;
  }
};

}  // namespace

TEST_F(MarkingsSensorsUiTest, SectionCountsAndItsButtonOpensOneRoadsTables) {
  sectionRoad = 999;  // not on the map
  frame();
  EXPECT_EQ(drawn().find("markingentities"), std::string::npos) << drawn();

  sectionRoad = avenue;
  frame();
  EXPECT_NE(drawn().find("7markingentities(exportedasobjectswiththeseids,andtothegroundtruth);7"
                         "laneswiththeirsemanticclass"),
            std::string::npos)
      << drawn();
  ASSERT_TRUE(clickItem("Road/Open the tables"));
  EXPECT_EQ(editor->markingsSensors.openRoad, avenue);
  frame();
  EXPECT_TRUE(tablesShown());
  // Kept to show later that switching roads reuses the window where it stands.
  const ImVec2 place = ImGui::FindWindowByName("###semwindow")->Pos;

  // Another road's button moves the one window over to that road.
  sectionRoad = side;
  ASSERT_TRUE(clickItem("Road/Open the tables"));
  EXPECT_EQ(editor->markingsSensors.openRoad, side);
  frame();
  EXPECT_TRUE(tablesShown());
  EXPECT_EQ(ImGui::FindWindowByName("###semwindow")->Pos.x, place.x);
  EXPECT_EQ(ImGui::FindWindowByName("###semwindow")->Pos.y, place.y);
  // While its road's tables are open the button reads "Tables open", and a click on it closes
  // them.
  ASSERT_TRUE(clickItem("Road/Tables open"));
  EXPECT_EQ(editor->markingsSensors.openRoad, 0u);
  frame();
  EXPECT_FALSE(windowOpen("###semwindow"));
}

TEST_F(MarkingsSensorsUiTest, TablesShowMarkingsAndEachLanesClassAndMaterial) {
  editor->markingsSensors.openRoad = avenue;
  openTables();
  ASSERT_TRUE(tablesShown());
  const std::string text = drawn();
  // Neighbouring cells run together once the spaces are gone: "concrete0.300.75" is the material
  // followed by 0.30 and 0.75.
  for (const char* shown : {
           // The marking table: kinds and looks, no ids.
           "7markingentities(exportedasobjectswiththeseids,andtothegroundtruth);hoveronetoseeit",
           "kindlanes(m)look",
           "stop_line",
           "crosswalk",
           "lane4",
           "72.2-75.7",
           "crosswalk78.9-81.9white,dashed",
           "white,LS",
           "white,SR",
           // The lane table: the median is grass, the sidewalks concrete.
           "1Sidewalksidewalk(2)concrete0.300.75",
           "4Medianterrain(10)grass0.450.35",
       })
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  // The expected line comes from the function itself, so its wording can change without breaking
  // the test. The spaces go because drawn() has none.
  std::string paint = paintSensorLine();
  std::erase(paint, ' ');
  EXPECT_NE(text.find(paint), std::string::npos) << paint << " in " << text;
  // The median's square in its class colour.
  const uint8_t* green = semanticClass(10).colour;
  EXPECT_TRUE(drawnInColour(*ImGui::FindWindowByName("###semwindow")->DrawList, green[0], green[1],
                            green[2], 255)
                  .any());
}

TEST_F(MarkingsSensorsUiTest, HoveredMarkingIsOutlinedClosedOrFollowedOpen) {
  const std::vector<MarkingEntity> list = entities(avenue);
  struct Case {
    const char* kind;
    bool closed;
  };
  // One kind of each shape: a stop line has an outline that closes on itself, a lane separator a
  // line that is followed from end to end.
  for (const Case& c : {Case{"stop_line", true}, Case{"lane_separator", false}}) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const MarkingEntity& e) {
      return std::string(markingKindName(e.kind)) == c.kind;
    });
    ASSERT_NE(at, list.end()) << c.kind;
    const int32_t index = int32_t(at - list.begin());
    editor->markingsSensors.openRoad = avenue;
    openTables();
    // The row's id joins the kind and the list index, as in stop_line##4, so markings of the same
    // kind stay apart.
    const std::optional<ImVec2> row =
        find(tablesTitle() + "/##marks/" + c.kind + "##" + std::to_string(index));
    ASSERT_TRUE(row) << c.kind;
    frameAt(*row);
    EXPECT_EQ(editor->markingsSensors.hoveredRoad, avenue) << c.kind;
    EXPECT_EQ(editor->markingsSensors.hoveredMarking, index) << c.kind;
    const size_t points = projected(*at);
    ASSERT_GE(points, 2u) << c.kind;
    // Four projected points would give 16 vertices for a closed outline and 12 for an open line.
    // Within a segment's quad, vertices 0 and 3 lie at the same end on opposite sides, so their
    // distance is the line's thickness.
    const DrawnColour drawnLine = highlight();
    // Four vertices a segment; a closed outline has one segment more.
    ASSERT_EQ(drawnLine.points.size(), 4 * (c.closed ? points : points - 1)) << c.kind;
    // The first segment's quad is 3 px across.
    EXPECT_NEAR(glm::distance(drawnLine.points[0], drawnLine.points[3]), 3.0f, 0.01f) << c.kind;
    vec2 first;
    ASSERT_TRUE(editor->worldToScreen(c.closed ? at->outline[0] : at->line[0], first));
    EXPECT_TRUE(drawnLine.near(first, 3.0f)) << c.kind;

    // Off the table, nothing stays highlighted.
    frameAt(ImVec2(1590.0f, 990.0f));
    EXPECT_EQ(editor->markingsSensors.hoveredRoad, 0u);
    EXPECT_EQ(editor->markingsSensors.hoveredMarking, -1);
    EXPECT_FALSE(highlight().any()) << c.kind;
  }
}

TEST_F(MarkingsSensorsUiTest, HighlightNeedsAMarkingOfARoadWithGeometry) {
  // In order: no road, no marking, an index one past the avenue's seven markings, and a road that
  // does not exist.
  const struct {
    uint32_t road;
    int32_t marking;
  } cases[] = {{0, 0}, {avenue, -1}, {avenue, 7}, {999, 0}};
  for (const auto& c : cases) {
    editor->markingsSensors.hoveredRoad = c.road;
    editor->markingsSensors.hoveredMarking = c.marking;
    EXPECT_FALSE(highlight().any()) << c.road << " " << c.marking;
  }
  editor->markingsSensors.hoveredRoad = avenue;
  // The last valid index of the seven, next to the 7 rejected above.
  editor->markingsSensors.hoveredMarking = 6;
  EXPECT_TRUE(highlight().any());
}

TEST_F(MarkingsSensorsUiTest, TablesCloseWithTheirButtonOrTheirRoad) {
  editor->markingsSensors.openRoad = avenue;
  openTables();
  const std::optional<ImVec2> row = find(tablesTitle() + "/##marks/stop_line##4");
  ASSERT_TRUE(row);
  frameAt(*row);
  // Without a hovered marking at this point, the check for a cleared highlight after closing would
  // prove nothing.
  ASSERT_EQ(editor->markingsSensors.hoveredRoad, avenue);
  ASSERT_TRUE(clickItem(tablesTitle() + "/#CLOSE"));
  EXPECT_EQ(editor->markingsSensors.openRoad, 0u);
  frame();
  EXPECT_FALSE(windowOpen("###semwindow"));
  // The closed tables leave no highlight behind.
  EXPECT_EQ(editor->markingsSensors.hoveredRoad, 0u);
  EXPECT_FALSE(highlight().any());

  editor->markingsSensors.openRoad = avenue;
  frame();
  EXPECT_TRUE(tablesShown());
  // The tables are still open when their road disappears; the next frame has to notice and reset
  // openRoad.
  editor->network.removeRoad(avenue, true);
  editor->geoCache.update(editor->network);
  frame();
  EXPECT_EQ(editor->markingsSensors.openRoad, 0u);
  EXPECT_FALSE(windowOpen("###semwindow"));
}
