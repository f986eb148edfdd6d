#include <gtest/gtest.h>

#include <functional>

#include "document_fixture.h"
#include "support/fake_zenity.h"

using namespace tarvane;

namespace {

// An Editor whose dialogs are the stand-in's, as in an interactive run.
struct EditorDialogTest : DocumentTest, InteractiveDialogs {
  // Waits for the dialog and hands its path on as a frame would.
  void finish() {
    // The future is not valid when no dialog was started or its answer was already taken, and
    // waiting on such a future is undefined.
    if (editor.fileDialog.future.valid()) editor.fileDialog.future.wait();
    editor.pollFileDialog();
  }
};

}  // namespace

TEST_F(EditorDialogTest, AChosenMapTravelsToTheShellAsARequest) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  ScopedEnv answer("ZENITY_REPLY", home / "other.json");
  editor.openMapDialog();
  finish();
  EXPECT_EQ(editor.request, RequestOpen);
  EXPECT_EQ(editor.requestPath, home / "other.json");
  // Nothing is replaced before the shell asks about the changes.
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(arguments().at(1), "--title=Open a Tarvane map (.json)");
  EXPECT_EQ(arguments().at(2), "--filename=" + config.paths.maps + "/");
}

TEST_F(EditorDialogTest, SaveAsProposesTheDocumentsOwnName) {
  ScopedEnv answer("ZENITY_REPLY", home / "plan");
  edit();
  editor.hasDocument = true;
  editor.saveAsDialog();
  finish();
  EXPECT_EQ(arguments().back(), "--filename=" + config.paths.maps + "/Untitled map.json");
  EXPECT_EQ(editor.documentPath, home / "plan.json");
  EXPECT_FALSE(editor.dirty);

  // Removes the record of the first dialog, so arguments() tells of the second alone.
  std::filesystem::remove(log);
  editor.saveAsDialog();
  finish();
  EXPECT_EQ(arguments().back(), "--filename=" + (home / "plan.json"));
}

// Exit status 1 is how zenity reports a cancel; a reply is set too, so a path taken in spite of
// the status would show up as a request. The delay keeps the first dialog open while the second is
// asked for, and kind stays 1, the map dialog.
TEST_F(EditorDialogTest, ACancelChangesNothingAndASecondDialogIsDropped) {
  ScopedEnv exit("ZENITY_EXIT", std::string("1"));
  ScopedEnv answer("ZENITY_REPLY", home / "other.json");
  ScopedEnv slow("ZENITY_SLEEP", std::string("0.3"));
  editor.openMapDialog();
  editor.openProjectDialog();
  EXPECT_EQ(editor.fileDialog.kind, 1);
  finish();
  EXPECT_EQ(editor.request, RequestNone);
  EXPECT_TRUE(editor.statusText.empty());
}

TEST_F(EditorDialogTest, WithoutNativeDialogsTheInAppOnesOpen) {
  ScopedEnv off("TARVANE_NO_DIALOGS", std::string("1"));
  editor.openMapDialog();
  editor.saveAsDialog();
  editor.openProjectDialog();
  editor.importDialog(5);
  EXPECT_TRUE(editor.openMapRequested);
  EXPECT_TRUE(editor.saveMapRequested);
  EXPECT_TRUE(editor.openProjectRequest);
  EXPECT_TRUE(editor.importModal.requested);
  EXPECT_EQ(editor.statusText, "");
  EXPECT_FALSE(editor.fileDialog.future.valid());
}

// The ending decides the route, whatever its case. Road files need no open map, as they become a
// document of their own, but a heightmap does. "/data/osm" has no ending at all, so its name does
// not count as one.
TEST_F(EditorDialogTest, ATypedImportPathGoesToTheImportItsExtensionNames) {
  const struct {
    const char* path;
    bool mapOpen;
    int32_t request;      // to the shell
    bool heightmapModal;  // the heightmap's own modal opens
    const char* status;   // the start of the status line; "" for none
  } cases[] = {
      {"/data/town.osm", false, RequestOpen, false, ""},
      {"/data/Town.OSM", true, RequestOpen, false, ""},
      {"/data/ring.xodr", false, RequestOpen, false, ""},
      {"/data/hills.png", true, RequestNone, true, ""},
      {"/data/hills.r16", true, RequestNone, true, ""},
      {"/data/hills.png", false, RequestNone, false, "Open a map first"},
      {"/data/notes.txt", true, RequestNone, false, "Can't import \"/data/notes.txt\""},
      {"/data/osm", true, RequestNone, false, "Can't import"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    editor.request = RequestNone;
    editor.requestPath.clear();
    editor.heightmapImport.requested = false;
    editor.heightmapImport.path.clear();
    editor.statusText.clear();
    editor.hasDocument = c.mapOpen;
    EXPECT_EQ(importTypedPath(editor, c.path), c.request != RequestNone || c.heightmapModal);
    EXPECT_EQ(editor.request, c.request);
    EXPECT_EQ(editor.requestPath, c.request == RequestOpen ? c.path : "");
    EXPECT_EQ(editor.heightmapImport.requested, c.heightmapModal);
    EXPECT_EQ(editor.heightmapImport.path, c.heightmapModal ? c.path : "");
    // rfind with position 0 matches only at the start of the text. An empty expected status
    // matches any text that way, so that case is checked exactly below.
    EXPECT_EQ(editor.statusText.rfind(c.status, 0), 0u) << editor.statusText;
    if (!*c.status) {
      EXPECT_EQ(editor.statusText, "");
    }
  }
}

TEST_F(EditorDialogTest, EachDialogHasItsTitleAndStartFolder) {
  const struct {
    std::function<void(Editor&)> start;
    int32_t kind;
    std::string title;
    std::string folder;
  } cases[] = {
      {[](Editor& e) { e.openProjectDialog(); }, 2, "Choose a Tarvane project folder",
       config.paths.projects},
      {[](Editor& e) { e.importDialog(5); }, 5, "Choose an OpenStreetMap file (.osm)",
       config.paths.documents},
      {[](Editor& e) { e.importDialog(6); }, 6, "Choose an OpenDRIVE file (.xodr)",
       config.paths.documents},
      {[](Editor& e) { e.importDialog(7); }, 7, "Choose a heightmap (PNG or .r16)",
       config.paths.documents},
  };
  ScopedEnv answer("ZENITY_REPLY", home / "chosen");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Each pass must read its own command line and not one left by the dialog before.
    std::filesystem::remove(log);
    editor.request = RequestNone;
    c.start(editor);
    EXPECT_EQ(editor.fileDialog.kind, c.kind);
    finish();
    const std::vector<std::string> args = arguments();
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[1], "--title=" + c.title);
    EXPECT_EQ(args.back(), "--filename=" + c.folder + "/");
    // Folders and imports go to the shell as an open; a heightmap waits for its modal.
    EXPECT_EQ(editor.request, c.kind == 7 ? RequestNone : RequestOpen);
  }
}
