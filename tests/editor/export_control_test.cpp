
/*
 * Covers exporting from the choice of path to the final status line. Starting an export puts a
 * task holding a future into the export state, and polling turns a finished result into status
 * text and removes the task. Tests of real jobs wait on the future before they poll, and those
 * that check the status set the interface time by hand. OpenDRIVE output is compared with a
 * reference written directly from the same network and geometry cache.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/export_state.h"
#include "opendrive/odr_writer.h"
#include "scenario/sim_target.h"
#include "support/fake_zenity.h"

using namespace tarvane;

namespace {

// Reads in binary so that every byte counts in a comparison. A file that cannot be opened gives an
// empty string, so compare only after the reference is known to have been written.
std::string exportedText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ExportControlTest : DocumentTest {
  // The map on disk, opened, with its geometry built.
  void openRow(const std::string& name, int nodes) {
    ASSERT_TRUE(editor.openPath(writeMap(home / name, nodes)));
    // The exporter reads the geometry cache as well as the network, so everything is built before
    // a test starts a job.
    editor.geoCache.allDirty = true;
    editor.geoCache.update(editor.network);
  }

  void waitForExport() {
    ASSERT_TRUE(editor.exportState.task);
    // Waiting does not take the result out of the future, so pollExportJob can still collect it
    // afterwards.
    editor.exportState.task->result.wait();
  }
};

// A task whose result the test hands in.
std::promise<ExportOutcome> runningTask(Editor& editor, const std::string& name, double started) {
  // The task keeps the future and the caller gets the promise. The caller must hold it until a
  // value is set, because a promise destroyed earlier leaves an error in the future in place of a
  // result.
  std::promise<ExportOutcome> promise;
  editor.exportState.task = std::make_unique<ExportTask>();
  editor.exportState.task->result = promise.get_future();
  editor.exportState.task->name = name;
  editor.exportState.task->started = started;
  return promise;
}

}  // namespace

TEST(ExportPaths, FormatChangeReplacesTheWholeExtension) {
  struct Case {
    const char* path;
    int32_t format;
    const char* expected;
  };
  // Known double extensions such as .semantics.json and .cr.xml go as a whole, while in
  // town.old.json only .json goes and the .old stays part of the name. A path without an extension
  // just gains one.
  for (const Case& c :
       {Case{"a/b/town.semantics.json", 0, "a/b/town.glb"}, Case{"town.cr.xml", 4, "town.xodr"},
        Case{"town.old.json", 0, "town.old.glb"}, Case{"a/town", 8, "a/town.cr.xml"},
        Case{"a/Town.glb", 3, "a/Town.png"}, Case{"a/t.xodr", 6, "a/t.semantics.json"}}) {
    EXPECT_EQ(replaceExportExtension(c.path, c.format), c.expected) << c.path;
  }
}

TEST(ExportPaths, SpinnerTurnsEightStepsASecond) {
  const char* expected[] = {"|", "/", "-", "\\", "|"};
  // The extra 0.01 s keeps each sample clear of a step's edge. For i = 3 the time 0.385 / 0.125 is
  // 3.08, the fourth sign, and i = 4 wraps round to the first.
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(exportSpinner(i * 0.125 + 0.01), expected[i]) << i;
}

TEST_F(ExportControlTest, DefaultPathFollowsTheMapName) {
  editor.exportFormat = 0;
  // No map has been opened yet, so the name falls back to untitled.
  editor.defaultExportPath();
  EXPECT_EQ(std::string(editor.exportState.path), editor.exportFolder + "/untitled.glb");
  openRow("Town.json", 2);
  editor.defaultExportPath();
  EXPECT_EQ(std::string(editor.exportState.path), editor.exportFolder + "/Town.glb");
  editor.exportFormat = 3;
  editor.defaultExportPath();
  EXPECT_EQ(std::string(editor.exportState.path), editor.exportFolder + "/Town_heightmap.png");
  // Only the path made when the popup opens carries the suffix.
  EXPECT_EQ(replaceExportExtension(editor.exportFolder + "/Town.glb", 3),
            editor.exportFolder + "/Town.png");
}

TEST_F(ExportControlTest, LongPathIsCutAtAWholeCharacter) {
  // 510 ASCII bytes and a two-byte character: the character does not fit.
  const std::string path = std::string(510, 'a') + "\xc3\xa9" + ".glb";
  // Cutting between the two bytes would leave invalid UTF-8, so both are dropped, and the
  // extension behind them is lost as well.
  setExportPath(editor.exportState, path);
  EXPECT_EQ(std::string(editor.exportState.path), std::string(510, 'a'));
}

// The job writes the map as it was at the start, whatever happens after.
TEST_F(ExportControlTest, EditsAfterTheStartDoNotReachTheFile) {
  openRow("Town.json", 4);
  const std::string reference = home / "reference.xodr";
  OdrStats stats;
  // Written before the job starts, so it holds the map with all its roads.
  ASSERT_TRUE(exportOpenDrive(editor.network, editor.geoCache, reference, nullptr, &stats));

  editor.exportFormat = 4;
  editor.exportState.odrMinor = 6;
  setExportPath(editor.exportState, home / "out/Town.xodr");
  ASSERT_TRUE(startExport(editor));
  EXPECT_EQ(editor.statusText, "Exporting Town.xodr...");
  // Removes a road and rebuilds the live cache while the job may still be running. A job that read
  // either of them, and not its own copy, would write a different file.
  editor.network.removeRoad(editor.network.roads.front().id, true);
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
  // A second start while the first runs is refused.
  EXPECT_FALSE(startExport(editor));
  waitForExport();
  editor.interfaceTime = 0.3;
  editor.pollExportJob();
  // Searching backwards from position 0 tests only the start of the text. The figures that follow
  // the path are left open.
  EXPECT_EQ(editor.statusText.rfind("Exported " + (home / "out/Town.xodr") + " (", 0), 0u)
      << editor.statusText;
  EXPECT_EQ(exportedText(home / "out/Town.xodr"), exportedText(reference));
  EXPECT_FALSE(editor.exportState.task);
}

TEST_F(ExportControlTest, StatusShowsProgressThenTheResult) {
  struct Case {
    bool success;
    const char* message;
    const char* expected;
  };
  for (const Case& c : {Case{true, "Exported out/t.glb (2 meshes, 8 triangles)",
                             "Exported out/t.glb (2 meshes, 8 triangles) in 0.3 s"},
                        Case{false, "Export failed: cannot write out/t.glb",
                             "Export failed: cannot write out/t.glb"}}) {
    std::promise<ExportOutcome> result = runningTask(editor, "t.glb", 10.0);
    const char* spinner[] = {"|", "/", "-", "\\"};
    for (int step = 0; step < 4; ++step) {
      // The task started at 10.0, so the four steps fall 0.01, 0.135, 0.26 and 0.385 s into it,
      // one in each eighth of a second.
      editor.interfaceTime = 10.0 + step * 0.125 + 0.01;
      editor.pollExportJob();
      EXPECT_EQ(editor.statusText, std::string("Exporting t.glb ") + spinner[step]);
      // While the job runs the status gets a practically endless lifetime, so it cannot fade
      // between polls. The result then gets 6 s.
      EXPECT_GT(editor.statusSeconds, 1e8f);
    }
    result.set_value({c.success, c.message});
    // The elapsed time is 10.3 - 10.0 = 0.3 s. It is added to a success message only, and a
    // failure is shown word for word.
    editor.interfaceTime = 10.3;
    editor.pollExportJob();
    EXPECT_EQ(editor.statusText, c.expected);
    EXPECT_FLOAT_EQ(editor.statusSeconds, 6.0f);
    EXPECT_FALSE(editor.exportState.task);
  }
}

TEST_F(ExportControlTest, BrowseAsksTheDialogAndFillsThePath) {
  InteractiveDialogs zenity;
  // The reply has no extension, so the .xodr checked at the end must come from the chosen export
  // format.
  ScopedEnv answer("ZENITY_REPLY", home / "chosen/plan");
  editor.exportFormat = 4;
  setExportPath(editor.exportState, home / "out/Town.xodr");
  editor.browseExportPath();
  ASSERT_TRUE(editor.fileDialog.future.valid());
  // The dialog answers through a future, and the path changes only when pollFileDialog collects
  // the answer.
  editor.fileDialog.future.wait();
  editor.pollFileDialog();
  const std::vector<std::string> args = zenity.arguments();
  EXPECT_NE(std::find(args.begin(), args.end(), "--title=Export to"), args.end());
  EXPECT_EQ(args.back(), "--filename=" + (home / "out/Town.xodr"));
  EXPECT_EQ(std::string(editor.exportState.path), home / "chosen/plan.xodr");
}

TEST_F(ExportControlTest, ScenarioListAndChoiceFollowTheMap) {
  // For format 8 the second argument decides, while formats 5 and 11 take a scenario even when it
  // is 0.
  EXPECT_FALSE(exportTakesScenario(8, 0));
  EXPECT_TRUE(exportTakesScenario(8, 1));
  EXPECT_TRUE(exportTakesScenario(5, 0));
  EXPECT_TRUE(exportTakesScenario(11, 0));

  // Without scenarios: the templates alone, the choice the template itself.
  std::vector<std::string> entries = exportScenarioEntries(editor.network);
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries.front().rfind("Template: ", 0), 0u);
  editor.exportState.scenarioSelection = 5;
  settleExportScenario(editor);
  // The choice is the selection minus the number of scenarios in the map. With none the two are
  // equal, here 5 - 0 = 5.
  EXPECT_EQ(editor.exportState.scenarioChoice, 5);

  Scenario a;
  a.name = "Morning";
  Scenario b;
  b.name = "Evening";
  editor.network.scenarios = {a, b};
  entries = exportScenarioEntries(editor.network);
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries[0], "Morning");
  EXPECT_EQ(entries[2].rfind("Template: ", 0), 0u);
  editor.exportState.scenarioSelection = 1;
  settleExportScenario(editor);
  // Two scenarios come before the templates, so 1 - 2 = -1. Negative choices are the map's own
  // scenarios and those from 0 up are templates.
  EXPECT_EQ(editor.exportState.scenarioChoice, -1);  // Evening, counted from the end

  // The last entry, then a scenario deleted: clamped to the shorter list.
  editor.exportState.scenarioSelection = 25;
  // One scenario and 24 templates leave 25 entries, so selection 25 is clamped to 24, and 24 - 1 =
  // 23 is still the last template.
  editor.network.scenarios.pop_back();
  settleExportScenario(editor);
  EXPECT_EQ(editor.exportState.scenarioSelection, 24);
  EXPECT_EQ(editor.exportState.scenarioChoice, 23);
}

TEST_F(ExportControlTest, TargetPickResetsVersionsAndValidatesAgain) {
  // The first call fills in the versions of the default target. Later calls must leave them alone,
  // or the user's choice would be lost.
  settleExportVersions(editor);
  const SimTarget& generic = simTargets().front();
  EXPECT_EQ(editor.exportState.odrMinor, generic.odrMinor);
  EXPECT_EQ(editor.exportState.oscMinor, generic.oscMinor);
  // Versions the user set stay.
  editor.exportState.odrMinor = 8;
  settleExportVersions(editor);
  EXPECT_EQ(editor.exportState.odrMinor, 8);

  validateForExport(editor);
  const int32_t validated = editor.validationPanel.validatedEdit;
  EXPECT_EQ(validated, editor.editCounter);
  const SimTarget& target = simTargets().back();
  // Picking a target overwrites even the version set by hand above. It also makes the earlier
  // validation out of date although the map has not been edited, so the next validateForExport has
  // to run again.
  chooseExportTarget(editor, target.id);
  EXPECT_EQ(config.settings.simulator, target.id);
  EXPECT_EQ(editor.exportState.odrMinor, target.odrMinor);
  EXPECT_EQ(editor.exportState.oscMinor, target.oscMinor);
  EXPECT_NE(editor.validationPanel.validatedEdit, editor.editCounter);
  validateForExport(editor);
  EXPECT_EQ(editor.validationPanel.validatedEdit, editor.editCounter);
}

TEST_F(ExportControlTest, TheNextExportWritesOverTheLastCopyWithTheMapOfItsStart) {
  openRow("Town.json", 4);
  editor.exportFormat = 4;
  editor.exportState.odrMinor = 6;
  // From the second round on, the job starts with the copy left by the round before, which still
  // has the road removed since. A part not refreshed would show up as a difference from that
  // round's reference.
  for (int round = 0; round < 3; ++round) {
    const std::string reference = home / ("reference" + std::to_string(round) + ".xodr");
    OdrStats stats;
    ASSERT_TRUE(exportOpenDrive(editor.network, editor.geoCache, reference, nullptr, &stats));
    const std::string out = home / ("out/Town" + std::to_string(round) + ".xodr");
    setExportPath(editor.exportState, out);
    ASSERT_TRUE(startExport(editor));
    // Edits while it runs stay out of its file.
    editor.network.removeRoad(editor.network.roads.front().id, true);
    editor.geoCache.update(editor.network);
    waitForExport();
    // Polling removes the finished task. Without it the next round's startExport would be refused.
    editor.pollExportJob();
    EXPECT_EQ(exportedText(out), exportedText(reference)) << round;
    // The copy stays for the next start, and never reaches the GPU.
    EXPECT_FALSE(editor.exportState.spareCache.roads.empty()) << round;
    EXPECT_FALSE(editor.exportState.spareCache.gpuUpload) << round;
  }
}
