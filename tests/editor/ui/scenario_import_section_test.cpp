/*
 * Takes the Scenarios panel through an import: open the header, type a path, click the import
 * button, then read the notes. The input is a small OpenSCENARIO text written to a temporary
 * folder, which imports with one note. A second import of a file that does not exist follows in
 * the same panel, so the test also covers what a failure leaves behind.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "editor/editor.h"
#include "editor/scenario_editor_map.h"
#include "kit/ui/theme.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Scenarios panel over the straight road, its import header opened.
struct ScenarioImportSectionTest : testing::Test, UiFixture {
  Editor editor{nullptr};

  ScenarioImportSectionTest() {
    ui.buildFonts();
    applyTheme(true, true);
    // Tall enough to keep the whole panel in sight with the import header open.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
    fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
  }
  void drawFrame() override {
    inFixedWindow("Scenarios", ImVec2(480.0f, 2400.0f), [&] { editor.uiScenarioPanel(); });
  }
  bool showsText(const std::string& text) { return drawn().find(text) != std::string::npos; }
};

// A car on the road whose route names a catalogue: one note.
const char* const kNotedImport =
    "<OpenSCENARIO><FileHeader description=\"From elsewhere\"/><Entities><ScenarioObject "
    "name=\"car\"/></Entities><Storyboard><Init><Actions><Private entityRef=\"car\">"
    "<PrivateAction><TeleportAction><Position><WorldPosition x=\"50\" y=\"-5.5\"/></Position>"
    "</TeleportAction></PrivateAction><PrivateAction><RoutingAction><AssignRouteAction>"
    "<CatalogReference catalogName=\"r\" entryName=\"r\"/></AssignRouteAction></RoutingAction>"
    "</PrivateAction></Private></Actions></Init></Storyboard></OpenSCENARIO>";

}  // namespace

TEST_F(ScenarioImportSectionTest, ImportsTheTypedPathAndListsItsNotes) {
  TempFolder t;
  const std::string path = t.file("elsewhere.xosc", kNotedImport);
  frame();
  EXPECT_FALSE(showsText("Importontothismap")) << "the header starts closed";
  ASSERT_TRUE(clickItem("Scenarios/Import OpenSCENARIO"));
  frame();
  EXPECT_TRUE(showsText("Positionsarefoundthrough")) << drawn();
  ASSERT_TRUE(clickItem("Scenarios/##imp"));
  // The click has put the cursor into the field; the queued text arrives there with the next
  // frame, so the import button must not be clicked before.
  ImGui::GetIO().AddInputCharactersUTF8(path.c_str());
  frame();
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Import onto this map"));
  ASSERT_EQ(editor.network.scenarios.size(), 1u);
  // The scenario takes its name from the description in the file header, "From elsewhere".
  EXPECT_EQ(editor.statusText, "Imported From elsewhere (with notes: see the panel)");
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);
  // The whole import, scenario and all, is one undo step.
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(showsText("car'sroutecomesfromacatalogue,whichisnotread.")) << drawn();

  // A failed import says why and takes the last notes away.
  copyToField(t / "missing.xosc", editor.scenarioPanel.importPath,
              sizeof editor.scenarioPanel.importPath);
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Import onto this map"));
  // "/" binds tighter than "+", so the folder and the file name are joined first and the message
  // is built around the full path. The ending is the system's own text for a missing file.
  EXPECT_EQ(editor.statusText, "Import failed: could not read the file: " + t / "missing.xosc" +
                                   ": No such file or directory");
  // Still the one scenario from the first import: a failure neither adds nor removes any.
  EXPECT_EQ(editor.network.scenarios.size(), 1u);
  frame();
  EXPECT_FALSE(showsText("car'sroute"));
}
