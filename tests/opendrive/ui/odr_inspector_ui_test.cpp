#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/document_fixture.h"
#include "opendrive/odr_inspector.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

constexpr const char* kOdrInspectorWindow = "OpenDRIVE inspector";

// The inspector of a windowless Editor, one frame at a time, exporting into
// a temporary folder of the test's own.
struct OdrInspectorUiTest : DocumentTest, UiFixture {
  ScopedEnv tmp{"TMPDIR", home.folder("tmp")};

  OdrInspectorUiTest() { ui.buildFonts(); }
  void drawFrame() override { editor.uiOdrInspector(); }

  void openSample() {
    ASSERT_TRUE(editor.openPath(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"))
        << editor.lastError;
    editor.showOdrInspector = true;
  }
  OdrInspector& inspector() { return *editor.odrInspector; }
  // A child pane of the window by the name it was begun with.
  static std::string childName(const char* child) {
    const std::string prefix = std::string(kOdrInspectorWindow) + "/" + child + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind(prefix, 0) == 0 && w->Active) return w->Name;
    return "<no " + std::string(child) + ">";
  }
  static bool drewColour(ImU32 colour) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (v.col == colour) return true;
    return false;
  }
};

}  // namespace

TEST_F(OdrInspectorUiTest, TheSampleMapReadBackListedAndFollowed) {
  openSample();
  frame();
  ASSERT_TRUE(editor.odrInspector);
  ASSERT_TRUE(inspector().map) << inspector().error;
  EXPECT_EQ(odrSummaryText(inspector().stats),
            "OpenDRIVE 1.6 as exported: 3 roads, 6 connecting roads, 1 junctions, 7 signals; "
            "reference lines within 1.9 cm of the roads");
  EXPECT_NE(drawn().find("OpenDRIVE1.6asexported:3roads"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("1road5"), std::string::npos) << drawn();
  EXPECT_EQ(odrRoadRowText(*inspector().map->road("4")), "4  connection in junction 1");
  // Nothing left of the export in the temporary folder.
  EXPECT_TRUE(fs::is_empty(home / "tmp"));

  // A table fits its columns from its first frame on: the text is whole from the second.
  editor.selected = {ItemRoad, 7, -1};
  frame();
  EXPECT_EQ(inspector().selectedRoad, "3");
  frame();
  EXPECT_NE(drawn().find("RoadID3Nameroad7"), std::string::npos) << drawn();
  editor.selected = {ItemNode, 2, -1};
  frame();
  EXPECT_EQ(inspector().selectedJunction, "1");
  EXPECT_EQ(inspector().selectedRoad, "");
  frame();
  EXPECT_NE(drawn().find("JunctionID1Namejunction2Connections6"), std::string::npos) << drawn();
}

TEST_F(OdrInspectorUiTest, AListClickAndSelectItOnTheMap) {
  openSample();
  frame();
  ASSERT_TRUE(inspector().map) << inspector().error;
  editor.selected = {ItemNode, 2, -1};
  frame();
  ASSERT_TRUE(clickItem(childName("odrList") + "/roads/3/##row"));
  EXPECT_EQ(inspector().selectedRoad, "3");
  EXPECT_FALSE(inspector().follow);
  ASSERT_TRUE(clickItem(childName("odrDetails") + "/Select it on the map"));
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, 7, -1}));
  EXPECT_EQ(inspector().followed, editor.selected);
  // Ticking follow again does not jump: the map selection is the one shown.
  inspector().follow = true;
  frame();
  EXPECT_EQ(inspector().selectedRoad, "3");
  // A connecting road has no such button.
  inspector().goTo(OdrTarget::Road, "4");
  frame();
  EXPECT_EQ(drawn().find("Selectitonthemap"), std::string::npos);
}

TEST_F(OdrInspectorUiTest, ALongListDrawsTheRowsInViewAndTheFilterFindsTheRest) {
  ASSERT_TRUE(editor.openPath(writeMap(home.file("row.json"), 301))) << editor.lastError;
  editor.showOdrInspector = true;
  frame();
  ASSERT_TRUE(inspector().map) << inspector().error;
  const OdrListRows& list = inspector().list;
  ASSERT_EQ(list.roads.size(), 300u);
  ASSERT_EQ(list.shownRoads.size(), 300u);
  auto squeezed = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  const OdrListRow last = list.roads.back();
  frame();
  EXPECT_NE(drawn().find(squeezed(list.roads.front().text)), std::string::npos) << drawn();
  // Far below the pane: never drawn until scrolled or found.
  EXPECT_EQ(drawn().find(squeezed(last.text)), std::string::npos);
  std::snprintf(inspector().filter, sizeof inspector().filter, "%s", last.text.c_str());
  frame();
  EXPECT_EQ(list.shownRoads, std::vector<int32_t>{299});
  EXPECT_NE(drawn().find(squeezed(last.text)), std::string::npos) << drawn();
  ASSERT_TRUE(clickItem(childName("odrList") + "/roads/" + last.id + "/##row"));
  EXPECT_EQ(inspector().selectedRoad, last.id);
}

TEST_F(OdrInspectorUiTest, ExportsAfterTheReleaseAndOncePerSecondOfEdits) {
  openSample();
  ImGui::GetIO().MouseDown[0] = true;  // the click that opened it
  frame();
  EXPECT_NE(drawn().find("Building..."), std::string::npos) << drawn();
  EXPECT_FALSE(inspector().map);
  ImGui::GetIO().MouseDown[0] = false;
  frame();
  ASSERT_TRUE(inspector().map);
  const double first = inspector().exportTime;
  // Three edits within half a second: one export a second after the first.
  for (int32_t f = 0; f < 120; ++f) {
    if (f == 5 || f == 15 || f == 30) ++editor.editCounter;
    frame();
    if (inspector().exportTime != first) {
      EXPECT_GT(inspector().exportTime - first, 1.0);
      break;
    }
  }
  EXPECT_EQ(inspector().exportedEdit, editor.editCounter);
  const double second = inspector().exportTime;
  EXPECT_GT(second, first);
  // Closed and reopened on an unchanged map: the last read-back, no export.
  editor.showOdrInspector = false;
  for (int32_t f = 0; f < 90; ++f) frame();
  editor.showOdrInspector = true;
  frame();
  EXPECT_EQ(inspector().exportTime, second);
  EXPECT_NE(drawn().find("OpenDRIVE1.6asexported"), std::string::npos);
}

TEST_F(OdrInspectorUiTest, AnExportThatCannotBeWrittenIsShownAndRetriedAfterTheNextEdit) {
  openSample();
  const std::string plainFile = home.file("not-a-folder");
  {
    ScopedEnv broken("TMPDIR", plainFile);
    frame();
  }
  ASSERT_FALSE(inspector().map);
  EXPECT_NE(drawn().find("Exportfailed:"), std::string::npos) << drawn();
  EXPECT_TRUE(drewColour(IM_COL32(255, 102, 102, 255)));
  EXPECT_TRUE(fs::is_empty(home / "tmp"));
  // Not retried on an unchanged map.
  for (int32_t f = 0; f < 90; ++f) frame();
  EXPECT_FALSE(inspector().map);
  ++editor.editCounter;
  frame();
  EXPECT_TRUE(inspector().map) << inspector().error;
}

// ---- The overlay: probes of the background draw list ----

namespace {

constexpr const char* kOdrOverlayRoad = R"(<?xml version="1.0"?>
<OpenDRIVE>
 <header revMajor="1" revMinor="6"/>
 <road id="1" name="road 1" length="100" junction="-1">
  <planView>
   <geometry s="0" x="0" y="0" hdg="1.5707963267948966" length="100"><line/></geometry>
  </planView>
  <lanes>
   <laneSection s="0">
    <center><lane id="0" type="none"/></center>
    <right><lane id="-1" type="driving"><width sOffset="0" a="3.5" b="0" c="0" d="0"/></lane></right>
   </laneSection>
  </lanes>
 </road>
</OpenDRIVE>
)";

// The overlay of an inspector holding the road above, with line
// anti-aliasing off so that every segment of a polyline is one quad.
struct OdrOverlayTest : OdrInspectorUiTest {
  std::vector<ImDrawVert> drawnVertices;

  OdrOverlayTest() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedFill = false;
    editor.showOdrInspector = true;
    editor.odrInspector = std::make_shared<OdrInspector>();
    inspector().map = std::make_unique<XodrMap>(readXodrText(kOdrOverlayRoad));
    editor.viewportSize = vec2(1280.0f, 720.0f);
    // Straight down on the road, which runs north (-z) from the origin.
    editor.camera.topView = true;
    editor.camera.target = vec3(0.0f, 0.0f, -50.0f);
    editor.camera.orthoHalfHeight = 80.0f;
  }
  // The vertices the overlay added to the background list in one frame.
  void probe() {
    frame([this] {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      const int before = list->VtxBuffer.Size;
      editor.drawOdrOverlay(list);
      drawnVertices.assign(list->VtxBuffer.Data + before,
                           list->VtxBuffer.Data + list->VtxBuffer.Size);
    });
  }
  int32_t verticesOf(ImU32 colour) const {
    int32_t n = 0;
    for (const ImDrawVert& v : drawnVertices) n += v.col == colour;
    return n;
  }
};

constexpr ImU32 kOdrDetailCol = IM_COL32(120, 200, 255, 230);
constexpr ImU32 kOdrAmber = IM_COL32(255, 210, 90, 255);
constexpr ImU32 kOdrAmberFaint = IM_COL32(255, 210, 90, 140);

}  // namespace

TEST_F(OdrOverlayTest, ColoursWidthsAndPointsPerHighlight) {
  struct Case {
    OdrHighlight highlight;
    int32_t amberVertices;  // four per segment of a polyline
    int32_t faintVertices;
  };
  const Case cases[] = {
      {{OdrHighlightRange, "1", 10.0, 10.3}, 2 * 4, 0},         // three points
      {{OdrHighlightRange, "1", 10.0, 20.0, 1.75}, 11 * 4, 0},  // 10 m: 12 points
      {{OdrHighlightRoad, "1"}, 101 * 4, 0},
      {{OdrHighlightLane, "1", 0.0, 10.0, 0.0, -1}, 11 * 4, 2 * 11 * 4},
      {{OdrHighlightLane, "1", 0.0, 10.0, 0.0, -3}, 0, 0},  // no such lane
      {{OdrHighlightRoad, "9"}, 0, 0},                      // no such road
  };
  for (const Case& c : cases) {
    inspector().highlight = c.highlight;
    probe();
    EXPECT_EQ(verticesOf(kOdrAmber), c.amberVertices) << c.highlight.kind << " " << c.highlight.s1;
    EXPECT_EQ(verticesOf(kOdrAmberFaint), c.faintVertices) << c.highlight.kind;
  }
  // The details road: the whole road, 2.5 px across.
  inspector().highlight = {};
  inspector().selectedRoad = "1";
  probe();
  ASSERT_EQ(verticesOf(kOdrDetailCol), 101 * 4);
  const ImVec2 a = drawnVertices[0].pos, d = drawnVertices[3].pos;
  EXPECT_NEAR(std::hypot(a.x - d.x, a.y - d.y), 2.5f, 1e-3f);
  // A Range at t 1.75 lies left of the road running up the screen.
  inspector().selectedRoad.clear();
  inspector().highlight = {OdrHighlightRange, "1", 10.0, 20.0, 0.0};
  probe();
  const float centreX = drawnVertices[0].pos.x;
  inspector().highlight.t = 1.75;
  probe();
  EXPECT_LT(drawnVertices[0].pos.x, centreX - 1.0f);
  // A Point: ring and disc.
  inspector().highlight = {OdrHighlightPoint, "1", 50.0, 50.0, 0.0};
  probe();
  EXPECT_GT(verticesOf(kOdrAmber), 0);
}

TEST_F(OdrOverlayTest, NothingWhenClosedAndOnlyWhatLiesBeforeTheCamera) {
  inspector().selectedRoad = "1";
  inspector().highlight = {OdrHighlightRoad, "1"};
  editor.showOdrInspector = false;
  probe();
  EXPECT_TRUE(drawnVertices.empty());
  editor.showOdrInspector = true;
  // Low over the road's middle looking north: its first part lies behind.
  editor.camera.topView = false;
  editor.camera.yaw = 0.0f;
  editor.camera.pitch = 0.2f;
  editor.camera.distance = 10.0f;
  editor.camera.target = vec3(0.0f, 0.0f, -50.0f);
  int32_t visible = 0;
  for (int32_t i = 0; i <= 101; ++i) {
    vec2 pixel;
    visible += editor.worldToScreen(vec3(0.0f, 0.15f, -float(i) * 100.0f / 101.0f), pixel);
  }
  ASSERT_GT(visible, 2);
  ASSERT_LT(visible, 100);
  probe();
  EXPECT_EQ(verticesOf(kOdrAmber), (visible - 1) * 4);
  // A point behind the eye draws nothing.
  inspector().selectedRoad.clear();
  inspector().highlight = {OdrHighlightPoint, "1", 2.0, 2.0, 0.0};
  probe();
  EXPECT_TRUE(drawnVertices.empty());
}

// ---- The detail pane: what resting the pointer on a row highlights ----

namespace {

constexpr const char* kOdrDetailRoad = R"(<?xml version="1.0"?>
<OpenDRIVE>
 <header revMajor="1" revMinor="6"/>
 <road id="1" name="road 7" length="100" junction="-1">
  <link><successor elementType="junction" elementId="12"/></link>
  <planView>
   <geometry s="0" x="0" y="0" hdg="0" length="40"><line/></geometry>
   <geometry s="40" x="40" y="0" hdg="0" length="60"><arc curvature="-0.02"/></geometry>
  </planView>
  <lanes>
   <laneSection s="0">
    <left><lane id="1" type="driving"><width sOffset="0" a="3.5" b="0" c="0" d="0"/></lane></left>
    <center><lane id="0" type="none"/></center>
    <right><lane id="-1" type="driving"><width sOffset="0" a="3.5" b="0" c="0" d="0"/></lane></right>
   </laneSection>
  </lanes>
  <objects>
   <object id="o1" type="barrier" s="5" t="2" length="1" width="0.3" height="0.8">
    <repeat s="5" length="20"/>
   </object>
  </objects>
  <signals><signal id="s1" s="30" t="-3" country="DE" type="206" subtype="-1" orientation="+"/></signals>
 </road>
 <road id="12" name="road 12" length="10" junction="-1">
  <planView><geometry s="0" x="0" y="50" hdg="0" length="10"><line/></geometry></planView>
 </road>
 <junction id="12" name="junction 5"/>
</OpenDRIVE>
)";

struct OdrDetailPaneTest : OdrInspectorUiTest {
  OdrDetailPaneTest() {
    editor.showOdrInspector = true;
    editor.odrInspector = std::make_shared<OdrInspector>();
    OdrInspector& in = inspector();
    in.map = std::make_unique<XodrMap>(readXodrText(kOdrDetailRoad));
    in.exportedEdit = editor.editCounter;  // nothing to export
    in.follow = false;
    in.selectedRoad = "1";
  }
  // Sweeps the pointer down the detail pane near its left edge, a frame a
  // step, and keeps each highlight seen.
  std::vector<OdrHighlight> sweep() {
    std::vector<OdrHighlight> seen;
    ImGuiWindow* pane = ImGui::FindWindowByName(childName("odrDetails").c_str());
    if (!pane) return seen;
    // Two columns of probes: the table cells, and the rows indented under a tree node.
    for (const float x : {16.0f, 36.0f})
      for (float y = pane->Pos.y + 2.0f; y < pane->Pos.y + pane->Size.y; y += 4.0f) {
        frameAt(ImVec2(pane->Pos.x + x, y));
        seen.push_back(inspector().highlight);
      }
    return seen;
  }
  static bool saw(const std::vector<OdrHighlight>& seen, int32_t kind, double s0, double s1,
                  double t = 0.0, int32_t lane = 0) {
    for (const OdrHighlight& h : seen)
      if (h.kind == kind && h.road == "1" && h.s0 == s0 && h.s1 == s1 && h.t == t && h.lane == lane)
        return true;
    return false;
  }
};

}  // namespace

TEST_F(OdrDetailPaneTest, RowsHighlightTheirElement) {
  // As tall as the display.
  frame([this] {
    editor.uiOdrInspector();
    ImGui::SetWindowSize(kOdrInspectorWindow, ImVec2(1200.0f, 715.0f));
    ImGui::SetWindowPos(kOdrInspectorWindow, ImVec2(0.0f, 0.0f));
  });
  frame();
  const std::string pane = childName("odrDetails");
  auto scrollTo = [&](float y) {
    ImGui::SetScrollY(ImGui::FindWindowByName(pane.c_str()), y);
    frame();
    frame();
  };
  // The closed sections first, from the bottom up so that none moves another.
  scrollTo(10000.0f);
  ASSERT_TRUE(clickItem(pane + "/###signals"));
  ASSERT_TRUE(clickItem(pane + "/###objects"));
  scrollTo(0.0f);
  ASSERT_TRUE(clickItem(pane + "/Reference line (planView)"));
  std::vector<OdrHighlight> seen = sweep();
  scrollTo(10000.0f);
  const std::vector<OdrHighlight> lower = sweep();
  seen.insert(seen.end(), lower.begin(), lower.end());
  EXPECT_TRUE(saw(seen, OdrHighlightRoad, 0.0, 0.0));             // the header table
  EXPECT_TRUE(saw(seen, OdrHighlightRange, 40.0, 100.0));         // the arc's row
  EXPECT_TRUE(saw(seen, OdrHighlightRange, 0.0, 100.0));          // the section
  EXPECT_TRUE(saw(seen, OdrHighlightLane, 0.0, 100.0, 0.0, -1));  // a lane row
  EXPECT_TRUE(saw(seen, OdrHighlightRange, 5.0, 25.0, 2.0));      // the repeated object
  EXPECT_TRUE(saw(seen, OdrHighlightPoint, 30.0, 30.0, -3.0));    // the signal
}

TEST_F(OdrDetailPaneTest, ALinkToJunctionTwelveShowsTheJunctionNotRoadTwelve) {
  frame();
  frame();
  ASSERT_TRUE(clickItem(childName("odrDetails") + "/junction 12##l1"));
  EXPECT_EQ(inspector().selectedJunction, "12");
  EXPECT_EQ(inspector().selectedRoad, "");
  frame();
  EXPECT_NE(drawn().find("JunctionID12Namejunction5"), std::string::npos) << drawn();
}

TEST_F(OdrDetailPaneTest, TheListEdgeDragsAndTheFilterKeepsMatchingRows) {
  frame();
  // A road row highlights its road anywhere along the row; a junction row nothing.
  const std::optional<ImVec2> road = find(childName("odrList") + "/roads/12/##row");
  ASSERT_TRUE(road);
  frameAt(ImVec2(road->x + 150.0f, road->y));
  EXPECT_EQ(inspector().highlight.kind, OdrHighlightRoad);
  EXPECT_EQ(inspector().highlight.road, "12");
  ASSERT_TRUE(find(childName("odrList") + "/junctions/12/##row"));
  EXPECT_EQ(inspector().highlight.kind, OdrHighlightNone);
  ImGuiWindow* list = ImGui::FindWindowByName(childName("odrList").c_str());
  ASSERT_TRUE(list);
  const float before = list->Size.x;
  const ImVec2 edge(list->Pos.x + list->Size.x + 3.0f, list->Pos.y + 40.0f);
  frameAt(edge);
  frameAt(edge, true);
  frameAt(ImVec2(edge.x + 60.0f, edge.y), true);
  frameAt(ImVec2(edge.x + 60.0f, edge.y), false);
  frame();
  EXPECT_NEAR(list->Size.x, before + 60.0f, 1.0f);
  std::snprintf(inspector().filter, sizeof inspector().filter, "%s", "12");
  frame();
  EXPECT_EQ(drawn().find("1road7"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("12road12"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("12junction5"), std::string::npos) << drawn();
}

namespace {

// The whole interface root, for the menu entry.
struct OdrInspectorMenuTest : OdrInspectorUiTest {
  void drawFrame() override { editor.uiRoot(); }
};

}  // namespace

TEST_F(OdrInspectorMenuTest, TheCheckMenuEntryOpensAndClosesTheWindow) {
  openSample();
  editor.showOdrInspector = false;
  frame();
  ASSERT_TRUE(openMenu("Check"));
  ASSERT_TRUE(clickEntry("OpenDRIVE inspector"));
  EXPECT_TRUE(editor.showOdrInspector);
  frame();
  EXPECT_TRUE(windowOpen(kOdrInspectorWindow));
  ASSERT_TRUE(editor.odrInspector);
  EXPECT_TRUE(inspector().map) << inspector().error;
  ASSERT_TRUE(openMenu("Check"));
  ASSERT_TRUE(clickEntry("OpenDRIVE inspector"));
  EXPECT_FALSE(editor.showOdrInspector);
  frame();
  EXPECT_FALSE(windowOpen(kOdrInspectorWindow));
  // Closing keeps the read-back for the next opening.
  EXPECT_TRUE(inspector().map);
}
