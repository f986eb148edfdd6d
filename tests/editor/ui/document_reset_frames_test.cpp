#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "document_fixture.h"
#include "support/document_reset_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Editor's whole frames on map B after every tool and panel held
// something of map A, whose ids B reuses for other elements.
struct DocumentResetFramesTest : DocumentTest, UiFixture {
  ResetMaps maps{home / "Documents/Maps"};

  DocumentResetFramesTest() { ui.buildFonts(); }
  void drawFrame() override { editor.update(ImGui::GetIO().DeltaTime); }
};

TEST_F(DocumentResetFramesTest, EveryToolAndWindowDrawsMapBAlone) {
  ASSERT_TRUE(editor.openPath(maps.a)) << editor.lastError;
  frame();
  fillEveryRecord(editor, maps.junction, maps.west);
  editor.dirty = false;
  ASSERT_TRUE(editor.openPath(maps.b)) << editor.lastError;
  // Every window a menu opens stays open on B.
  editor.showValidation = true;
  editor.historyOpen = true;
  editor.compareOpen = true;
  editor.showOdrInspector = true;
  editor.showStatistics = true;
  for (int32_t tool = ToolSelect; tool < kNoTool; ++tool) {
    SCOPED_TRACE(tool);
    editor.tool = tool;
    frame();
    frame();
    const std::string text = drawn();
    // A's scenario and route names are nowhere.
    EXPECT_EQ(text.find("Alpha"), std::string::npos) << text;
    // Nothing of A came back: B's node 1 is no junction to edit.
    EXPECT_EQ(editor.junctionEditor.node, 0u);
    EXPECT_EQ(editor.markingsSensors.openRoad, 0u);
    EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
    EXPECT_FALSE(editor.runWindow.showAutopilotRun);
    EXPECT_EQ(editor.navRouteIndex, -1);
    EXPECT_TRUE(editor.selection.empty());
  }
}

}  // namespace
