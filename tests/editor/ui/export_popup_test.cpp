/*
 * Draws the export popup on its own and checks it by reading back the text and the vertices of the
 * drawn frames. Each test first fakes a validation report, then opens the popup for a numeric
 * format and looks at the wording, the button widths or the effect of a click. Buttons are
 * measured by a probe colour that the fixture puts into the style, so nothing else in the popup
 * may use that colour. A test that opens the popup again closes it first.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// A colour no theme uses, so that the buttons' rectangles can be read back.
const ImVec4 kProbeButton(0.2f, 0.6f, 0.8f, 1.0f);

struct ExportPopupTest : DocumentTest, UiFixture {
  ExportPopupTest() {
    ui.buildFonts();
    ImGuiStyle& style = ImGui::GetStyle();
    // Without rounding, a filled button is a plain rectangle with a vertex at each corner, so its
    // left and right x values can be read exactly.
    style.FrameRounding = 0.0f;
    style.Colors[ImGuiCol_Button] = kProbeButton;
  }
  void drawFrame() override { editor.uiExportPopup(); }

  // Only sets state: the popup itself is opened by drawFrame's call, and two frames pass before
  // the caller reads anything.
  void open(int32_t format) {
    editor.exportFormat = format;
    editor.exportPopupRequested = true;
    frame();
    frame();
  }
  void closePopup() {
    // Popup calls have to come between the start and the end of a Dear ImGui frame, hence the
    // callback. Level 0 closes the whole popup stack.
    frame([] { ImGui::ClosePopupToLevel(0, false); });
  }
  // A validation that holds the counts and stays current.
  void validated(int32_t errors, int32_t warnings) {
    editor.validation = ValidationReport();
    editor.validation.errors = errors;
    editor.validation.warnings = warnings;
    for (int32_t i = 0; i < errors; ++i) {
      Finding f;
      f.severity = 0;
      // The first message differs from the rest, which lets a test see that the summary quotes the
      // first finding.
      f.message = i == 0 ? "Road 3 is too short" : "Another fault";
      editor.validation.findings.push_back(f);
    }
    // The report counts as current while this equals editCounter, so call validated() after any
    // edit a test makes.
    editor.validationPanel.validatedEdit = editor.editCounter;
  }
  // The left and right edges of the buttons on the popup's last row.
  std::vector<float> lastRowEdges() {
    ImGuiWindow* popup = ImGui::FindWindowByName("Export");
    if (!popup) return {};
    const ImU32 colour = ImGui::ColorConvertFloat4ToU32(kProbeButton);
    float bottom = -1.0f;
    for (const ImDrawVert& v : popup->DrawList->VtxBuffer)
      if (v.col == colour) bottom = std::max(bottom, v.pos.y);
    // The set drops the x values that corners share and sorts the rest, so two buttons side by
    // side give four values: left, right, left, right. Without a popup or a vertex in the probe
    // colour the result is empty.
    std::set<float> xs;
    for (const ImDrawVert& v : popup->DrawList->VtxBuffer)
      if (v.col == colour && v.pos.y == bottom) xs.insert(v.pos.x);
    return {xs.begin(), xs.end()};
  }
};

}  // namespace

TEST_F(ExportPopupTest, ButtonNamesAndWidthsFollowTheValidation) {
  struct Case {
    int32_t errors;
    int32_t warnings;
    const char* summary;  // as drawn, without spaces
    const char* button;
    float width;
  };
  // Warnings alone keep the plain name and 110 px; a single error is enough for the longer name
  // and 140 px.
  for (const Case& c : {Case{0, 0, "Validation:noerrors,nowarnings", "Export", 110.0f},
                        Case{0, 2, "Validation:noerrors(2warnings)", "Export", 110.0f},
                        Case{1, 0, "1errorinthenetworkRoad3istooshort", "Exportanyway", 140.0f},
                        Case{2, 1, "2errorsinthenetworkRoad3istooshort", "Exportanyway", 140.0f}}) {
    SCOPED_TRACE(c.summary);
    validated(c.errors, c.warnings);
    open(4);
    ASSERT_TRUE(windowOpen("Export"));
    EXPECT_NE(drawn().find(c.summary), std::string::npos) << drawn();
    EXPECT_NE(drawn().find(std::string(c.button) + "Cancel"), std::string::npos) << drawn();
    const std::vector<float> edges = lastRowEdges();
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_FLOAT_EQ(edges[1] - edges[0], c.width);
    EXPECT_FLOAT_EQ(edges[3] - edges[2], 110.0f);
    closePopup();
  }
}

TEST_F(ExportPopupTest, OnlyRoadNetworkFormatsShowTheSummary) {
  // The error is there on purpose: a format that took the validation into account would show it
  // and rename the button, and "ExportCancel" would no longer match.
  validated(1, 0);
  for (int32_t format : {0, 2, 3, 6, 10}) {
    open(format);
    EXPECT_EQ(drawn().find("error"), std::string::npos) << format << " " << drawn();
    EXPECT_NE(drawn().find("ExportCancel"), std::string::npos) << format;
    closePopup();
  }
  open(2);
  EXPECT_NE(drawn().find("Texturesarecopiednexttothefile"), std::string::npos) << drawn();
  EXPECT_EQ(drawn().find("Perceptiongroundtruthbesideit"), std::string::npos);
}

TEST_F(ExportPopupTest, ScenarioComboOnlyWhereAScenarioIsTaken) {
  validated(0, 0);
  open(8);
  EXPECT_EQ(drawn().find("Scenario"), std::string::npos) << drawn();
  closePopup();
  open(5);
  EXPECT_NE(drawn().find("Template:"), std::string::npos) << drawn();
  EXPECT_EQ(editor.exportState.scenarioChoice, 0);
}

TEST_F(ExportPopupTest, ARunningExportDisablesTheButtonAndSaysWhy) {
  validated(0, 0);
  // The promise stays unfulfilled until the last line, so the task's future is not ready and the
  // export counts as running.
  std::promise<ExportOutcome> pending;
  editor.exportState.task = std::make_unique<ExportTask>();
  editor.exportState.task->result = pending.get_future();
  open(4);
  const std::vector<float> edges = lastRowEdges();
  // Dimmed, the Export button is no longer in the button colour: only Cancel is.
  ASSERT_EQ(edges.size(), 2u);
  ImGuiWindow* popup = ImGui::FindWindowByName("Export");
  ASSERT_NE(popup, nullptr);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  float y = 0.0f;
  for (const ImDrawVert& v : popup->DrawList->VtxBuffer)
    if (v.pos.x == edges[0]) y = std::max(y, v.pos.y);
  // Export is found from its neighbour: edges[0] is Cancel's left side, one spacing further left
  // is Export's right side, and 55 px is half of its 110 px.
  const ImVec2 onExport(edges[0] - gap - 55.0f, y - 5.0f);
  frameAt(onExport);
  frameAt(onExport);
  EXPECT_NE(drawn().find("Anotherexportisstillrunning"), std::string::npos) << drawn();
  // The click must neither close the popup nor touch the running task; Cancel still works.
  click(onExport);
  EXPECT_TRUE(exportRunning(editor.exportState));
  EXPECT_TRUE(windowOpen("Export"));
  ASSERT_TRUE(clickItem("Export/Cancel"));
  frame();
  EXPECT_FALSE(windowOpen("Export"));
  pending.set_value({true, "done"});
}
