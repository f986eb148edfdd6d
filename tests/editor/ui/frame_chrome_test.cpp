#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/ui_text.h"
#include "kit/ui/fonts.h"
#include "kit/ui/theme.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The four fixed frames of a windowless Editor, one frame at a time.
struct ChromeTest : testing::Test, UiFixture {
  Editor editor{nullptr};

  ChromeTest() {
    ui.buildFonts();
    applyTheme(true, true);
  }
  void drawFrame() override {
    editor.uiToolbar();
    if (editor.mode != ModeProject) editor.uiToolRail();
    if (editor.showToolPanel) editor.uiToolPanel();
    editor.uiStatusBar();
  }
  // Whether the window drew a vertex of this colour.
  static bool drewColour(const char* window, ImU32 colour) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w || !w->Active) return false;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
      if (v.col == colour) return true;
    return false;
  }
  // Centre of rail button i: 8 px under the rail's top, 44 px apart, the
  // groups 4 px and the Delete tool 8 px further down.
  static ImVec2 railButton(int i) {
    const ImGuiWindow* rail = ImGui::FindWindowByName("##toolrail");
    float y = rail->Pos.y + 8.0f + 44.0f * float(i) + 20.0f;
    if (i >= ToolPiers) y += 4.0f;
    if (i >= ToolScenarios) y += 4.0f;
    if (i >= ToolProp) y += 4.0f;
    if (i >= ToolDelete) y += 8.0f;
    return ImVec2(rail->Pos.x + 26.0f, y);
  }
};

ImU32 textAt(float alpha) {
  ImVec4 c = themeColours().text;
  c.w *= alpha;
  return ImGui::GetColorU32(c);
}

}  // namespace

TEST_F(ChromeTest, RailButtonOfTheActiveToolIsActiveOnlyInEditMode) {
  editor.tool = ToolRoads;
  frame();
  EXPECT_TRUE(drewColour("##toolrail", textAt(0.11f)));
  editor.mode = ModeView;
  frameAt(ImVec2(-100.0f, -100.0f));
  EXPECT_FALSE(drewColour("##toolrail", textAt(0.11f)));
  // A click on it edits with it again.
  click(railButton(ToolRoads));
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.tool, ToolRoads);
}

TEST_F(ChromeTest, EveryRailButtonSitsWhereTheLayoutSaysAndPicksItsTool) {
  frame();
  for (int i = kNoTool - 1; i >= 0; --i) {
    editor.pendingSpan.active = true;
    click(railButton(i));
    EXPECT_EQ(editor.tool, i);
    EXPECT_FALSE(editor.pendingSpan.active) << i;
  }
}

TEST_F(ChromeTest, ValidationButtonReadsTheCountsInTheirColours) {
  struct Case {
    int errors, warnings;
    const char* text;
    ImU32 colour;
  };
  const Case cases[] = {
      {1, 3, "1error", IM_COL32(255, 102, 92, 255)},
      {0, 1, "1warning", IM_COL32(255, 189, 64, 255)},
      {0, 0, "Valid", 0},
  };
  for (const Case& c : cases) {
    editor.validation.errors = c.errors;
    editor.validation.warnings = c.warnings;
    frame();
    EXPECT_NE(drawn().find(c.text), std::string::npos) << c.text << ": " << drawn();
    if (c.colour) {
      EXPECT_TRUE(drewColour("##toolbar", c.colour)) << c.text;
    } else {
      EXPECT_FALSE(drewColour("##toolbar", IM_COL32(255, 102, 92, 255)));
      EXPECT_FALSE(drewColour("##toolbar", IM_COL32(255, 189, 64, 255)));
    }
  }
  EXPECT_EQ(drawn().find("errors"), std::string::npos);
  // The anchors span the buttons, the palette's right of the validation's.
  EXPECT_LT(editor.validateAnchor.x, editor.validateAnchor.y);
  EXPECT_LT(editor.paletteAnchor.x, editor.paletteAnchor.y);
  EXPECT_LT(editor.validateAnchor.y, editor.paletteAnchor.x);
}

TEST_F(ChromeTest, StatusMessageThenReadoutThenFrameRate) {
  editor.statusText = "Saved 100%s.json";
  editor.statusSeconds = 2.0f;
  editor.hover.kind = ItemRoad;
  editor.hover.id = 1;
  editor.hover.point = vec3(12.5f, 0.0f, -3.25f);
  frame();
  EXPECT_NE(drawn().find("Saved100%s.json"), std::string::npos) << drawn();
  EXPECT_EQ(drawn().find("x12.50"), std::string::npos);
  editor.statusSeconds = 0.0f;
  frame();
  EXPECT_NE(drawn().find("x12.50z-3.25height0.00m"), std::string::npos) << drawn();
  EXPECT_EQ(drawn().find("fps"), std::string::npos);
  editor.hover = PickHit{};
  editor.camera.pitch = 0.05f;  // the mouse sees sky, not ground
  editor.mousePos = vec2(600.0f, 0.0f);
  editor.viewportSize = vec2(1280.0f, 720.0f);
  frameAt(ImVec2(600.0f, 30.0f));
  EXPECT_NE(drawn().find("fps|rebuild"), std::string::npos) << drawn();
}

TEST_F(ChromeTest, HintsAndPanelsShowCtrlForCmd) {
  frame();
  EXPECT_NE(drawn().find("SELECTCtrl+click:addpoint"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("Ctrl+click:addorremoveapoint."), std::string::npos) << drawn();
  EXPECT_EQ(drawn().find("Cmd+click"), std::string::npos);
}

TEST_F(ChromeTest, ProjectModeKeepsTheToolbarShortAndThePanelAtTheLeftEdge) {
  editor.mode = ModeProject;
  frame();
  const ImGuiWindow* panel = ImGui::FindWindowByName("Project###toolpanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Pos.x, 0.0f);
  EXPECT_EQ(drawn().find("Snap"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("Project"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("PROJECT"), std::string::npos) << drawn();
}

TEST_F(ChromeTest, TwoDViewShowsTheLevelButtonsAndAllAtTheTop) {
  frame();
  EXPECT_EQ(drawn().find("2Dlevel"), std::string::npos);
  editor.topView = true;
  editor.planLevel = 1e9f;
  frame();
  EXPECT_NE(drawn().find("2Dlevelall"), std::string::npos) << drawn();
  editor.planLevel = -7.9f;
  frame();
  EXPECT_NE(drawn().find("2Dlevel-7m"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("-8m"), std::string::npos) << drawn();  // the toolbar rounds
}

namespace {

// The whole interface as the program starts on the sample map: the window's
// first size, the laid-out fonts and the dark theme. Every frame reads back
// what the panel's overflow report measures, once the panel has ended.
struct StartSizeTest : DocumentTest, UiFixture {
  std::vector<std::string> overflows;

  StartSizeTest() {
    ImGui::GetIO().DisplaySize = ImVec2(float(config.settings.w), float(config.settings.h));
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    uiFonts() = UiFonts{};
    loadFonts(TARVANE_BIN_DIR);
    ui.buildFonts();
  }
  // The faces die with the harness's atlas.
  ~StartSizeTest() override { uiFonts() = UiFonts{}; }

  void drawFrame() override {
    editor.update(frameSeconds);
    const ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
    if (!panel || !panel->Active) return;
    const std::string message =
        overflowMessage("panel", panel->Name, panel->DC.CursorMaxPos.x - panel->WorkRect.Max.x);
    if (!message.empty()) overflows.push_back(message);
  }
};

}  // namespace

TEST_F(StartSizeTest, EveryToolPanelFitsItsWidth) {
  const std::string map = home / "m.json";
  fs::copy_file(TARVANE_SOURCE "/resources/samples/t-junction.json", map);
  ASSERT_TRUE(editor.openPath(map));
  frame();
  frame();
  for (int i = 0; i < kNoTool; ++i) {
    ASSERT_TRUE(clickItem("##toolrail/##rail" + std::to_string(i))) << i;
    EXPECT_EQ(editor.tool, i);
  }
  // The last click reached the last button: the Delete tool's panel is up,
  // 360 px wide at scale 1.
  frame();
  EXPECT_EQ(editor.tool, ToolDelete);
  const ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
  ASSERT_TRUE(panel && panel->Active);
  EXPECT_EQ(panel->Size.x, 360.0f);
  for (const std::string& message : overflows) ADD_FAILURE() << message;
}
