/*
 * Tests exporting a scenario as OpenSCENARIO and checking it in the esmini player, with FakeEsmini
 * standing in for the real program. A check runs in the background: the click stores a shared
 * future in the panel, and a later frame takes its result and shows it. The tests therefore wait
 * on their own copy of the future and draw again before they look at the text. Settings and
 * exports go to temporary folders.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <future>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_export_run.h"
#include "editor/ui/scenario_sections.h"
#include "kit/ui/theme.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"
#include "shell/user_paths.h"
#include "support/fake_esmini.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// drewIn compares packed colours exactly, so these two must stay equal to the colours the section
// draws its results in.
const ImVec4 kSectionPass(0.5f, 0.9f, 0.55f, 1.0f);
const ImVec4 kSectionFail(1.0f, 0.45f, 0.38f, 1.0f);

// The "Export and run" header alone, in a window of its own, for a cut-in
// on the straight road; user folders in a temporary home and nothing in
// the search place for esmini.
struct ExportSectionUiTest : testing::Test, UiFixture {
  TempFolder home;
  TempFolder temp;
  // Must follow temp, whose path it reads while being constructed. Members are destroyed in
  // reverse order, so this object goes before the folder it names.
  ScopedEnv tmpdir{"TMPDIR", temp.str()};
  // The editor keeps a pointer to this object, so it is declared before the editor and outlives
  // it.
  AppConfig config;
  Editor editor{nullptr};
  std::vector<std::string> problems;

  ExportSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(900.0f, 900.0f);
    config.paths.support = home.folder("Support");
    editor.appConfig = &config;
    editor.exportFolder = home.folder("Exports");
    fillScenarioStraightRoad(editor);
    EXPECT_TRUE(addTemplateScenario(editor, "cut-in"));
    selectScenario(editor, 0);
  }
  void drawFrame() override {
    // problems is read anew in every frame, so a test can fill it at any time before drawing.
    inFixedWindow("Scenarios", ImVec2(480.0f, 900.0f),
                  [&] { uiScenarioExport(editor, *editor.selectedScenario(), problems); });
  }
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Some vertex of the window was drawn in exactly that colour.
  static bool drewIn(const ImVec4& colour) {
    // Vertices store their colour as packed 32-bit values, so the float colour is converted the
    // same way before comparing.
    const ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
    const ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
    for (const ImDrawVert& v : window->DrawList->VtxBuffer)
      if (v.col == packed) return true;
    return false;
  }
  // Clicks "Check in esmini" and draws until its output is shown.
  void check() {
    frame();
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(clickItem("Scenarios/Check in esmini"));
    ASSERT_TRUE(editor.scenarioPanel.esminiTask.valid()) << editor.statusText;
    // A fast player may finish within the next frame, which then takes the
    // panel's task; wait on a copy.
    const std::shared_future<std::string> task = editor.scenarioPanel.esminiTask;
    frame();
    // Either answer is right: the text is there while the player runs, and a player that has
    // already finished has cleared the flag.
    EXPECT_TRUE(shows("esminiisrunningthescenario...") || !editor.scenarioPanel.esminiRunning);
    task.wait();
    frame();
    frame();
  }
};

TEST_F(ExportSectionUiTest, WithoutAPlayerBothButtonsAreOff) {
  // A folder is set but holds no player, so the section must say so instead of trying to start
  // one.
  config.settings.esmini = home.folder("not-esmini/bin");
  frame();
  frame();
  EXPECT_TRUE(shows("esmininotfound:setitsfolder(fromesmini'sreleasesonGitHub).")) << drawn();
  // clickItem returns true for finding the button, even one that is off; the proof that nothing
  // ran is the flag and the empty status below.
  EXPECT_TRUE(clickItem("Scenarios/Check in esmini"));
  EXPECT_TRUE(clickItem("Scenarios/Run in esmini"));
  EXPECT_FALSE(editor.scenarioPanel.esminiRunning);
  EXPECT_EQ(editor.statusText, "");  // not even exported
  config.settings.esmini.clear();
  frame();
  EXPECT_TRUE(shows("esminifolder(withbin/esmini)"));  // the field's hint
}

TEST_F(ExportSectionUiTest, ExportPathStartsFromTheMapAndTheScenario) {
  editor.network.scenarios[0].name = "Cut in";
  frame();
  // The path joins the export folder, "untitled" for a map without a name, and the scenario's name
  // with its blank turned into "_".
  EXPECT_EQ(std::string(editor.scenarioPanel.exportPath),
            editor.exportFolder + "/untitled_Cut_in.xosc");
  ASSERT_TRUE(clickItem("Scenarios/Export OpenSCENARIO"));
  EXPECT_EQ(editor.statusText, "Exported " + editor.exportFolder + "/untitled_Cut_in.xosc");
}

TEST_F(ExportSectionUiTest, ExportsWaitForAConsistentScenario) {
  problems = {"a problem"};
  // With a player in place, the problem list is what is left to hold the export back.
  FakeEsmini esmini;
  config.settings.esmini = esmini.str();
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Export OpenSCENARIO"));
  EXPECT_EQ(editor.statusText, "");
  EXPECT_FALSE(shows("Exporteveryvariant"));  // no parameters
}

TEST_F(ExportSectionUiTest, CheckShowsTheSummaryAndTheLog) {
  FakeEsmini esmini;
  config.settings.esmini = esmini.str();
  check();
  EXPECT_TRUE(shows("esmini:1errors,1warnings")) << drawn();
  EXPECT_TRUE(drewIn(kSectionFail));
  for (const char* line : {"AnError", "aWARNING", "collision", "quit"})
    EXPECT_TRUE(shows(line)) << line;
  EXPECT_FALSE(shows("Step100"));
  EXPECT_FALSE(shows("esminiisrunningthescenario..."));
}

TEST_F(ExportSectionUiTest, PlainOutputHasNothingToReport) {
  FakeEsmini esmini(true);
  config.settings.esmini = esmini.str();
  check();
  EXPECT_TRUE(shows("esmini:0errors,0warnings(nothingtoreport)")) << drawn();
  EXPECT_TRUE(drewIn(kSectionPass));
  EXPECT_FALSE(drewIn(kSectionFail));
}

TEST_F(ExportSectionUiTest, ButtonsWaitWhileACheckRuns) {
  FakeEsmini esmini;
  // Keeps the player from finishing until release(), so the second click surely falls into a
  // running check.
  esmini.hold();
  config.settings.esmini = esmini.str();
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Check in esmini"));
  frame();
  EXPECT_TRUE(shows("esminiisrunningthescenario..."));
  // Copied while the check still runs, because the frame that collects the result also takes the
  // panel's task.
  const std::shared_future<std::string> first = editor.scenarioPanel.esminiTask;
  ASSERT_TRUE(clickItem("Scenarios/Check in esmini"));
  EXPECT_TRUE(editor.scenarioPanel.esminiRunning);
  esmini.release();
  first.wait();
  // The finished task is only noticed while drawing, so the flag is still set until this frame.
  frame();
  EXPECT_FALSE(editor.scenarioPanel.esminiRunning);
  EXPECT_EQ(esmini.arguments().size(), 6u);  // one run of the player, not two
  EXPECT_TRUE(shows("esmini:1errors,1warnings"));
}

TEST_F(ExportSectionUiTest, TypedFolderIsSavedAtOnce) {
  frame();
  ASSERT_TRUE(clickItem("Scenarios/##esmini"));
  ImGui::GetIO().AddInputCharactersUTF8("/opt/e");
  frame();
  // Read back from the settings file into a new object: the typed text must have reached the disk
  // without Enter or leaving the field.
  Settings saved;
  ASSERT_TRUE(saved.read(config.paths.settingsFile()));
  EXPECT_EQ(saved.esmini, "/opt/e");
}

}  // namespace
