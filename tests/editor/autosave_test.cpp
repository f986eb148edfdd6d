/*
 * Checks autosaving against real files under a test home: when a tick writes, what it writes, what
 * removes it and how it is restored. An autosave is a pair, the map and a note whose one line is
 * the document's path. The fixture moves the start of the period back instead of waiting, and
 * waits for the background write before a test looks at the files. One test kills a writing child
 * process to show that the previous autosave survives.
 */
#include "editor/autosave.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "document_fixture.h"
#include "support/golden.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// Each test starts with a saved map of 2 nodes open. An edit() adds one node, so the node counts
// below tell how many edits a file holds.
struct AutosaveTest : DocumentTest {
  std::string path;

  void SetUp() override {
    path = writeMap(home / "maps/city.json", 2);
    ASSERT_TRUE(editor.openPath(path));
  }
  // Ticks as if that many seconds had passed since the period began.
  void tickAfter(double seconds) {
    editor.lastAutosaveTime = steadySeconds() - seconds;
    editor.autosaveTick();
    // The task is valid only if the tick started a write; waiting for it keeps the file checks
    // from racing the writer.
    if (editor.autosaveTask.valid()) editor.autosaveTask.wait();
  }
  bool autosaved() const { return fs::exists(config.paths.autosaveFile()); }
};

}  // namespace

TEST_F(AutosaveTest, AMinuteOfChangesWritesTheMapAndItsNote) {
  edit();
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  Network back;
  ASSERT_TRUE(loadMapFile(back, config.paths.autosaveFile()));
  EXPECT_EQ(back.nodes.size(), 3u);
  EXPECT_EQ(readBytes(config.paths.autosaveNoteFile()), path + "\n");
  // A new period began with it; the document stays unsaved.
  EXPECT_GT(editor.lastAutosaveTime, steadySeconds() - 5.0);
  EXPECT_TRUE(editor.dirty);
}

TEST_F(AutosaveTest, NothingIsWrittenBeforeItIsDueOrWhileAnEditRuns) {
  // Each case departs in one point from a tick that would write, so a file that appears names the
  // condition that failed.
  const struct {
    const char* name;
    double seconds;
    bool edited, dragging, drawing, enabled;
  } cases[] = {
      {"within the minute", 59.0, true, false, false, true},
      {"no changes", 61.0, false, false, false, true},
      {"dragging", 61.0, true, true, false, true},
      {"drawing", 61.0, true, false, true, true},
      {"switched off", 61.0, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening the map again drops the previous case's edit, without which "no changes" would not
    // start clean.
    ASSERT_TRUE(editor.openPath(path));
    if (c.edited) edit();
    editor.drag.active = c.dragging;
    editor.roadDraw.drawing = c.drawing;
    config.settings.autosave = c.enabled;
    tickAfter(c.seconds);
    EXPECT_FALSE(autosaved());
    EXPECT_FALSE(fs::exists(config.paths.autosaveNoteFile()));
    editor.drag.active = false;
    editor.roadDraw.drawing = false;
    config.settings.autosave = true;
  }
}

TEST_F(AutosaveTest, AnUnsavedDocumentHasAnEmptyNoteLine) {
  editor.closeDocument();
  edit();
  // Set by hand after closing, this gives an open document with no path, so the note holds just
  // the line's end.
  editor.hasDocument = true;
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  EXPECT_EQ(readBytes(config.paths.autosaveNoteFile()), "\n");
}

TEST_F(AutosaveTest, SavingAndClosingRemoveTheAutosave) {
  edit();
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  editor.saveMap(path);
  EXPECT_FALSE(autosaved());
  EXPECT_FALSE(fs::exists(config.paths.autosaveNoteFile()));

  // The save left nothing unsaved, so a new edit is needed before a tick writes again.
  edit();
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  editor.closeDocument();
  EXPECT_FALSE(autosaved());
}

TEST_F(AutosaveTest, AFailedSaveKeepsTheAutosave) {
  edit();
  tickAfter(61.0);
  // A plain file stands where the save needs a folder, so the save must fail.
  home.file("blocker", "x");
  editor.saveMap(home / "blocker/city.json");
  EXPECT_TRUE(autosaved());
}

TEST_F(AutosaveTest, AKilledAutosaveLeavesThePreviousOneWhole) {
  const std::string mapFile = config.paths.autosaveFile();
  const std::string noteFile = config.paths.autosaveNoteFile();
  edit();
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  const std::string before = readBytes(mapFile);

  // A big map takes long enough to write that the kill lands inside a write.
  auto big = std::make_shared<Network>();
  big->terrain.resize(2000.0f, 2000.0f);
  float* h = big->terrain.mutableHeights();
  for (size_t i = 0; i < size_t(big->terrain.resX) * size_t(big->terrain.resZ); ++i)
    h[i] = float(i % 977) * 0.013f;
  const std::string scratch = home / "scratch.json";
  const double t0 = steadySeconds();
  // Times one whole write, into scratch files so that the autosave under test stays as it was.
  ASSERT_TRUE(writeAutosave(big, scratch, home / "scratch.txt", ""));
  const double once = steadySeconds() - t0;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child never leaves this loop, so it cannot run on into the rest of the test or the
    // fixture's teardown.
    for (;;) writeAutosave(big, mapFile, noteFile, "/elsewhere/big.json");
  }
  // Half-way through the child's second write.
  std::this_thread::sleep_for(std::chrono::duration<double>(once * 1.5));
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child's end ensures that nothing is still writing when the files are read.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Either the old autosave or a complete new one, never a torn file.
  Network back;
  std::string error;
  ASSERT_TRUE(loadMapFile(back, mapFile, &error)) << error;
  const std::string after = readBytes(mapFile);
  if (after != before) {
    EXPECT_EQ(back.terrain.resX, big->terrain.resX);
  }
}

TEST_F(AutosaveTest, RestoringReopensTheDocumentUnsaved) {
  edit();
  edit();
  tickAfter(61.0);
  ASSERT_TRUE(autosaved());
  // The rename has to come before closeDocument, which removes the autosave under its usual name.
  fs::rename(config.paths.autosaveFile(), config.paths.recoveredMapFile());
  editor.closeDocument();
  config.settings.recent.clear();

  ASSERT_TRUE(editor.restoreRecovery(config.paths.recoveredMapFile(), path));
  EXPECT_EQ(editor.statusText, "Restored unsaved changes - save to keep them");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 8.0f);
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_EQ(editor.network.nodes.size(), 4u);
  // The document is unsaved and yet has nothing to undo: the 2 edits came back as part of the map,
  // not as steps.
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.windowTitle(), "city (edited) \u2014 Tarvane");
  // The list was emptied above, so this shows that restoring does not enter the document among the
  // recent ones.
  EXPECT_TRUE(config.settings.recent.empty());
  EXPECT_FALSE(editor.restoringRecovery);
}

TEST_F(AutosaveTest, RestoringWithoutTheDocumentKeepsItsPath) {
  edit();
  tickAfter(61.0);
  fs::rename(config.paths.autosaveFile(), config.paths.recoveredMapFile());
  const std::string gone = home / "gone/city.json";
  // Both rounds read the same recovered file, so restoring must leave it in place.
  for (const std::string& saved : {gone, std::string()}) {
    SCOPED_TRACE(saved);
    ASSERT_TRUE(editor.restoreRecovery(config.paths.recoveredMapFile(), saved));
    EXPECT_EQ(editor.documentPath, saved);
    EXPECT_TRUE(editor.dirty);
    EXPECT_EQ(editor.network.nodes.size(), 3u);
  }
  // The last round restored with an empty path, hence the untitled name.
  EXPECT_EQ(editor.windowTitle(), "Untitled map (edited) \u2014 Tarvane");
}

TEST_F(AutosaveTest, AnUnreadableRecoveryFileChangesNothing) {
  edit();
  home.file("broken.json", "{ not json");
  EXPECT_FALSE(editor.restoreRecovery(home / "broken.json", path));
  // rfind from position 0 tests the start of the text only; the reader's own message after it is
  // left open.
  EXPECT_EQ(editor.lastError.rfind("The recovery file couldn't be read: ", 0), 0u);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}
