#include "editor/preset_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/fix_preview_lines.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/fake_zenity.h"

using namespace tarvane;

namespace {

// Works on its own copy, so a caller can pass a shared profile such as bike and get a renamed one
// without changing the original.
Profile presetNamed(Profile p, const std::string& name) {
  p.name = name;
  return p;
}

// Reads in binary so that the comparison is byte for byte, with no newline translation. A file
// that cannot be opened gives an empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A map whose library holds one two-lane preset, and presets files beside it.
struct PresetFilesTest : DocumentTest {
  Profile bike = presetNamed(driving(2), "Village");

  // bike differs from the library's Mine in the type and width of its second lane, and that is
  // what makes it new to an import. A different name alone would not, as the Town preset below
  // shows.
  PresetFilesTest() {
    bike.lanes[1].type = LaneBike;
    bike.lanes[1].width = 1.8f;
    editor.network.library = {presetNamed(driving(2), "Mine")};
  }
  // The path is returned even when saving fails; the failure is then reported here by EXPECT_TRUE
  // and the calling test goes on.
  std::string writePresets(const std::string& name, const std::vector<Profile>& library) {
    Network file;
    file.library = library;
    const std::string path = home / name;
    std::string error;
    EXPECT_TRUE(saveMapFile(file, path, &error)) << error;
    return path;
  }
  std::vector<std::string> libraryNames() const {
    std::vector<std::string> names;
    for (const Profile& p : editor.network.library) names.push_back(p.name);
    return names;
  }
};

}  // namespace

TEST_F(PresetFilesTest, OnlyNewLanesComeInAndASecondImportAddsNone) {
  Profile bikeLights = bike;  // lane flags are no difference either
  bikeLights.lanes[0].lightsLeft = true;
  const std::string path = writePresets(kPresetFileName, {presetNamed(driving(2), "Town"), bike,
                                                          presetNamed(bikeLights, "Village again"),
                                                          presetNamed(driving(3), "Three")});
  // Of the four presets two come in. Town has the same lanes as Mine, and Village again differs
  // from Village in a flag and its name alone, so it is matched against a preset added earlier in
  // the same import.
  editor.importPresets(path);
  EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Mine", "Village", "Three"}));
  EXPECT_EQ(editor.statusText, "2 preset(s) added from lane-presets.json");
  EXPECT_EQ(editor.statusSeconds, 4.0f);
  EXPECT_TRUE(editor.dirty);
  // The import marks the map as changed but records no undo step.
  EXPECT_EQ(editor.undoStepCount(), 0u);

  // Reset so that the last check shows what the second import does by itself: it sets the flag
  // again although it adds 0 presets.
  editor.dirty = false;
  editor.importPresets(path);
  EXPECT_EQ(editor.network.library.size(), 3u);
  EXPECT_EQ(editor.statusText, "0 preset(s) added from lane-presets.json");
  EXPECT_TRUE(editor.dirty);
}

TEST_F(PresetFilesTest, AnyMapFileServesItsLibraryAndNothingElse) {
  Network map;
  map.library = {bike};
  const uint32_t a = map.addNode(vec3(0.0f)), b = map.addNode(vec3(40.0f, 0.0f, 0.0f));
  // The road has three lanes but its profile is not in the library, so the import must leave it
  // out along with the road and its nodes.
  map.addRoad(a, b, driving(3));
  std::string error;
  ASSERT_TRUE(saveMapFile(map, home / "city.json", &error)) << error;
  const std::string empty = writeMap(home / "plain.json", 2);

  editor.importPresets(home / "city.json");
  EXPECT_EQ(editor.statusText, "1 preset(s) added from city.json");
  editor.importPresets(empty);
  EXPECT_EQ(editor.statusText, "0 preset(s) added from plain.json");
  EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Mine", "Village"}));
  EXPECT_TRUE(editor.network.roads.empty());
  EXPECT_TRUE(editor.network.nodes.empty());
}

TEST_F(PresetFilesTest, AnUnreadableFileChangesNothing) {
  // The last case leaves the reader's text open, because the wording for broken JSON is not
  // pinned; the size check below still demands that some reason follows the prefix.
  const struct {
    std::string path;
    std::string error;  // how the reader's text begins
  } cases[] = {
      {home / "missing.json", "cannot open "},
      {home.folder("a folder.json"), "cannot open " + home / "a folder.json" + ": Is a"},
      {home.file("broken.json", "{\"library\": [ {\"name\": "), ""},
  };
  const std::vector<std::string> before = libraryNames();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    editor.importPresets(c.path);
    const std::string prefix = "Cannot read presets: ";
    // rfind with position 0 can match at the start of the text alone, so this is a test for a
    // prefix.
    EXPECT_EQ(editor.statusText.rfind(prefix + c.error, 0), 0u) << editor.statusText;
    EXPECT_GT(editor.statusText.size(), (prefix + c.error).size());  // the reader says why
    EXPECT_EQ(editor.statusSeconds, 5.0f);
    EXPECT_EQ(libraryNames(), before);
    EXPECT_FALSE(editor.dirty);
  }
}

TEST_F(PresetFilesTest, SharingWritesTheLibraryOrElseTheDrawProfile) {
  const std::string path = home / kPresetFileName;
  editor.savePresets(path);
  EXPECT_EQ(editor.statusText, "Presets saved to lane-presets.json");
  EXPECT_EQ(editor.statusSeconds, 4.0f);
  // Loaded into twice. The second load must replace the first library, or the size check after it
  // would find 2 profiles instead of 1.
  Network read;
  std::string error;
  ASSERT_TRUE(loadMapFile(read, path, &error)) << error;
  ASSERT_EQ(read.library.size(), 1u);
  EXPECT_EQ(read.library[0].name, "Mine");

  // Without presets the lanes new roads get go out instead.
  editor.network.library.clear();
  // drawProfile() returns a reference, so this assignment sets the editor's own draw profile.
  editor.drawProfile() = bike;
  editor.savePresets(path);
  ASSERT_TRUE(loadMapFile(read, path, &error)) << error;
  ASSERT_EQ(read.library.size(), 1u);
  EXPECT_TRUE(sameProfile(read.library[0], bike));
  EXPECT_TRUE(editor.network.library.empty());  // the map itself is not changed
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(PresetFilesTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string path = writePresets(kPresetFileName, {bike});
  const std::string old = bytesOf(path);
  // Counts the entries of the home folder; a default-constructed directory_iterator is the end of
  // the range. The first count is taken after the old presets file exists, so a write that leaves
  // a temporary file behind would raise the second.
  const auto entries = [this] {
    return std::distance(std::filesystem::directory_iterator(home.path),
                         std::filesystem::directory_iterator());
  };
  const auto before = entries();
  // The byte 0xff occurs nowhere in valid UTF-8, so the name cannot be written as JSON and the
  // save fails without any need to block the disk.
  editor.network.library.push_back(presetNamed(driving(1), "bad \xff name"));  // no UTF-8
  editor.savePresets(path);
  const std::string prefix = "Presets not saved: ";
  EXPECT_EQ(editor.statusText.rfind(prefix, 0), 0u) << editor.statusText;
  EXPECT_GT(editor.statusText.size(), prefix.size());
  EXPECT_EQ(bytesOf(path), old);
  EXPECT_EQ(entries(), before);  // no half-written file beside it
}

namespace {

// The presets dialogs through the stand-in dialog program.
struct PresetDialogTest : PresetFilesTest, InteractiveDialogs {
  // Waits for the dialog's result and then lets the editor act on it. Without a started dialog the
  // future is not valid, and waiting on such a future is undefined, hence the check.
  void finish() {
    if (editor.fileDialog.future.valid()) editor.fileDialog.future.wait();
    editor.pollFileDialog();
  }
};

}  // namespace

TEST_F(PresetDialogTest, ImportAndShareGoThroughTheirDialogs) {
  const std::string file = writePresets("from a friend.json", {bike});
  ScopedEnv answer("ZENITY_REPLY", file);
  startPresetImport(editor);
  EXPECT_EQ(editor.fileDialog.kind, 9);
  finish();
  EXPECT_EQ(arguments().at(1), "--title=Lane presets (.json)");
  EXPECT_EQ(arguments().back(), "--filename=" + config.paths.maps + "/");
  // The first from belongs to the message, the second to the file name.
  EXPECT_EQ(editor.statusText, "1 preset(s) added from from a friend.json");

  // The log of the first dialog is removed so that the arguments read next belong to the share
  // dialog.
  std::filesystem::remove(log);
  // The chosen name does not end in .json, so the share appends it and writes shared.txt.json.
  ScopedEnv shared("ZENITY_REPLY", home / "shared.txt");
  startPresetShare(editor);
  EXPECT_EQ(editor.fileDialog.kind, 10);
  finish();
  const std::vector<std::string> args = arguments();
  EXPECT_EQ(args.at(1), "--title=Save the lane presets");
  EXPECT_EQ(args.back(), "--filename=" + config.paths.maps + "/lane-presets.json");
  EXPECT_EQ(editor.statusText, "Presets saved to shared.txt.json");
  Network read;
  ASSERT_TRUE(loadMapFile(read, home / "shared.txt.json"));
  // Mine from the fixture and Village from the import above.
  EXPECT_EQ(read.library.size(), 2u);
}

TEST_F(PresetDialogTest, ACancelDoesNothingAndWithoutDialogsTheModalsOpen) {
  // Exit code 1 is how zenity reports a cancel.
  ScopedEnv exit("ZENITY_EXIT", std::string("1"));
  startPresetShare(editor);
  finish();
  startPresetImport(editor);
  finish();
  EXPECT_TRUE(editor.statusText.empty());
  EXPECT_FALSE(editor.dirty);
  EXPECT_FALSE(std::filesystem::exists(config.paths.maps + "/lane-presets.json"));

  // With dialogs switched off no program is started, so the future stays invalid; the two request
  // flags are raised instead.
  ScopedEnv off("TARVANE_NO_DIALOGS", std::string("1"));
  startPresetImport(editor);
  startPresetShare(editor);
  EXPECT_TRUE(editor.presetFiles.importRequested);
  EXPECT_TRUE(editor.presetFiles.shareRequested);
  EXPECT_FALSE(editor.fileDialog.future.valid());
}
