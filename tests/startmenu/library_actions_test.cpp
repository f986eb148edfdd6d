/*
 * Runs the start screen's duplicate, rename, remove-from-recent, trash and move-into-project
 * actions on real files in a temporary home, then checks the returned message, the disk and the
 * recent list. LibraryActions supplies the folders, the config and a Trash inside that home; its
 * helpers write maps and projects and read the recent list both from memory and from the saved
 * settings. ProjectMove adds a project that already holds one map. Tests mostly hand the actions a
 * canonical path, while the recent list may hold other spellings of it.
 */
#include "startmenu/library_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "files/project.h"
#include "model/network.h"
#include "shell/user_paths.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for the comparisons below. A file that can't be opened gives
// an empty string, so a missing copy shows up as a mismatch.
std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A map file whose terrain grid is (res - 1) x cell metres on each side.
std::string saveSmallMap(const std::string& path, int32_t res = 33, float cell = 4.0f) {
  // Some callers save into folders that don't exist yet, such as elsewhere/ or a project's sub/.
  fs::create_directories(fs::path(path).parent_path());
  Network net;
  net.terrain.resX = res;
  net.terrain.resZ = res;
  net.terrain.cell = cell;
  // The origin lies half a side back, which centres the terrain on zero: 33 points at 4 m span 32
  // x 4 = 128 m, from -64 to 64.
  net.terrain.originX = net.terrain.originZ = -float(res - 1) * cell * 0.5f;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns a string.
  EXPECT_TRUE(saveMapFile(net, path));
  return path;
}

// A user's folders in a temporary home, the Trash inside it.
struct LibraryActions : ::testing::Test {
  TempFolder home;
  // Sends the Trash to home/data/Trash for the fixture's lifetime instead of the user's own. It
  // must stay declared after home, which its value is built from.
  ScopedEnv data{"XDG_DATA_HOME", home / "data"};
  AppConfig config;

  LibraryActions() {
    config.paths.maps = home.folder("Documents/Maps");
    config.paths.projects = home.folder("Documents/Projects");
    config.paths.mapFolders = {config.paths.maps};
    config.paths.projectFolders = {config.paths.projects};
    config.paths.support = home.folder("Support");
  }
  // The default text will do for maps that are only copied, renamed or trashed. A move into a
  // project reads the map, so a move that is to succeed needs saveSmallMap.
  std::string map(const std::string& name, const std::string& text = "{\"roads\": []}") {
    return home.file("Documents/Maps/" + name + ".json", text);
  }
  // Returns the folder, not project.json, since the actions know a project by its folder. Folder
  // and inner name can differ, which lets a test tell which of the two an action used.
  std::string project(const std::string& folder, const std::string& name) {
    return fs::path(home.file("Documents/Projects/" + folder + "/project.json",
                              "{\"maps\": [], \"name\": \"" + name + "\"}"))
        .parent_path()
        .string();
  }
  // Stores the path just as given, so a test can list one file under several spellings.
  void addRecent(const std::string& path, bool isProject = false) {
    config.settings.recent.push_back({path, isProject, 1.7e9});
  }
  std::vector<std::string> recentPaths() const {
    std::vector<std::string> out;
    for (const RecentEntry& r : config.settings.recent) out.push_back(r.path);
    return out;
  }
  // The recent list as the settings file holds it.
  std::vector<std::string> savedRecentPaths() const {
    // Read from disk into a fresh Settings, so an action that changes the list only in memory
    // fails the test.
    Settings saved;
    EXPECT_TRUE(saved.read(config.paths.settingsFile()));
    std::vector<std::string> out;
    for (const RecentEntry& r : saved.recent) out.push_back(r.path);
    return out;
  }
  std::vector<std::string> trashed() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a Trash folder that doesn't exist yet gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(home / "data/Trash/files", ec))
      out.push_back(e.path().filename().string());
    return out;
  }
};

// The same entry is duplicated twice. The first copy is still on disk the second time, so the name
// moves on to "copy 2". The extra "x" key shows that the text is carried over unchanged.
TEST_F(LibraryActions, DuplicatingAMapTakesTheNextFreeCopyName) {
  const std::string ring = map("Ring road", "{\"roads\": [], \"x\": 1}");
  const LibraryEntry entry{canonicalPath(ring), "Ring road"};
  for (const char* expected : {"Ring road copy.json", "Ring road copy 2.json"}) {
    const LibraryActionResult r = duplicateEntry(entry);
    EXPECT_TRUE(r.done);
    EXPECT_FALSE(r.isError);
    EXPECT_EQ(r.message, "Duplicated \"Ring road\"");
    const fs::path copy = fs::path(config.paths.maps) / expected;
    EXPECT_EQ(r.path, copy.string());
    EXPECT_EQ(textOf(copy), "{\"roads\": [], \"x\": 1}");
  }
}

// The copied folder is named after the folder ("Town copy"), the name inside after the old inner
// name ("Old town copy"). Only the copy's project.json is rewritten, with new formatting; the file
// in sub/ and the original keep their text.
TEST_F(LibraryActions, DuplicatingAProjectNamesTheCopyInside) {
  const std::string town = project("Town", "Old town");
  home.file("Documents/Projects/Town/sub/a.json", "{}");
  const LibraryActionResult r = duplicateEntry({canonicalPath(town), "Old town", "", true});
  ASSERT_TRUE(r.done) << r.message;
  EXPECT_EQ(r.message, "Duplicated \"Old town\"");
  const fs::path copy = home / "Documents/Projects/Town copy";
  EXPECT_EQ(textOf(copy / "project.json"), "{\n  \"maps\": [],\n  \"name\": \"Old town copy\"\n}");
  EXPECT_EQ(textOf(copy / "sub/a.json"), "{}");
  EXPECT_EQ(textOf(fs::path(town) / "project.json"), "{\"maps\": [], \"name\": \"Old town\"}");
}

// Neither path exists, so the copy fails at the system level. Both folders must still be empty
// afterwards, with no half-made copy in them.
TEST_F(LibraryActions, AFailedDuplicateGivesTheSystemsMessageAndLeavesNothing) {
  for (const bool isProject : {false, true}) {
    const std::string gone =
        isProject ? home / "Documents/Projects/Gone" : home / "Documents/Maps/Gone.json";
    const LibraryActionResult r = duplicateEntry({gone, "Gone", "", isProject});
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.message, "Couldn't duplicate: No such file or directory") << isProject;
  }
  EXPECT_TRUE(fs::is_empty(config.paths.maps));
  EXPECT_TRUE(fs::is_empty(config.paths.projects));
}

TEST_F(LibraryActions, RenamingAMap) {
  struct Case {
    const char* typed;
    const char* file;  // what the map is called afterwards
    const char* message;
    bool keepOpen;
  };
  // The extension is added to whatever is typed, so "x.json" becomes x.json.json. Dots and spaces
  // alone leave no name, and slashes, colons and backslashes turn into dashes.
  const Case cases[] = {
      {"x.json", "x.json.json", "", false},
      {" . . ", "Ring road.json", "Please enter a name.", true},
      {"Harbour", "Ring road.json", "\"Harbour\" already exists.", true},
      {"a/b:c\\d", "a-b-c-d.json", "", false},
      {"Ring road", "Ring road.json", "", false},  // unchanged: nothing to move
  };
  map("Harbour");
  for (const Case& c : cases) {
    // Clears what earlier rows moved, so each row starts with just Harbour, Ring road and Other in
    // the folder.
    fs::remove_all(home / "Documents/Maps/x.json.json");
    fs::remove_all(home / "Documents/Maps/a-b-c-d.json");
    const std::string ring = map("Ring road");
    config.settings.recent.clear();
    // Two spellings of one file and then another map: a rename has to change both spellings and
    // leave the third entry and the order alone.
    addRecent(home / "Documents/Maps/../Maps/Ring road.json");
    addRecent(ring);
    const std::string other = map("Other");
    addRecent(other);
    const LibraryActionResult r = renameEntry(config, canonicalPath(ring), false, c.typed);
    EXPECT_EQ(r.message, c.message) << c.typed;
    EXPECT_EQ(r.keepOpen, c.keepOpen) << c.typed;
    // A successful rename is silent, so a message here means a refusal.
    EXPECT_EQ(r.isError, !r.message.empty()) << c.typed;
    const std::string now = (fs::path(config.paths.maps) / c.file).string();
    EXPECT_TRUE(fs::exists(now)) << c.typed;
    // A refused row ends here, after the check above that Ring road.json is still in place.
    if (!r.done) continue;
    EXPECT_EQ(r.path, now) << c.typed;
    EXPECT_EQ(recentPaths(), (std::vector<std::string>{now, now, other})) << c.typed;
    // This holds for the unchanged name too: nothing moves, yet the odd spelling is replaced by
    // the plain path and the list is saved.
    EXPECT_EQ(savedRecentPaths(), recentPaths()) << c.typed;
    if (now != ring) {
      EXPECT_FALSE(fs::exists(ring)) << c.typed;
    }
  }
}

// The typed name goes to both the folder and the name inside project.json, and the recent entry
// follows the folder. The JSON is parsed, so its formatting doesn't matter here.
TEST_F(LibraryActions, RenamingAProjectRenamesItInside) {
  const std::string town = project("Town", "Old town");
  addRecent(town, true);
  const LibraryActionResult r = renameEntry(config, canonicalPath(town), true, "New town");
  ASSERT_TRUE(r.done) << r.message;
  const fs::path moved = home / "Documents/Projects/New town";
  EXPECT_EQ(r.path, moved.string());
  EXPECT_EQ(nlohmann::json::parse(textOf(moved / "project.json"))["name"], "New town");
  EXPECT_EQ(recentPaths(), std::vector<std::string>{moved.string()});
}

TEST_F(LibraryActions, ARefusedRenameClosesWithTheSystemsMessage) {
  const LibraryActionResult r =
      renameEntry(config, home / "Documents/Maps/Gone.json", false, "Still gone");
  EXPECT_FALSE(r.done);
  // An empty or taken name keeps the dialog open for another try; a failure from the system closes
  // it.
  EXPECT_FALSE(r.keepOpen);
  EXPECT_EQ(r.message, "Couldn't rename: No such file or directory");
}

// Entries are matched by canonical form, so the "./" spelling goes together with the plain one, in
// memory and in the saved settings.
TEST_F(LibraryActions, RemoveFromRecentDropsEverySpellingOfThePath) {
  const std::string ring = map("Ring road");
  const std::string other = map("Other");
  addRecent(ring);
  addRecent(other);
  addRecent(home / "Documents/Maps/./Ring road.json");
  const std::string key = canonicalPath(ring);
  EXPECT_TRUE(inRecentList(config, key));
  removeFromRecent(config, key);
  EXPECT_FALSE(inRecentList(config, key));
  EXPECT_EQ(recentPaths(), std::vector<std::string>{other});
  EXPECT_EQ(savedRecentPaths(), std::vector<std::string>{other});
}

TEST_F(LibraryActions, TrashTakesTheFileAndItsRecentEntries) {
  const std::string ring = map("Ring road");
  addRecent(ring);
  const LibraryActionResult r = trashEntry(config, canonicalPath(ring), false);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.message, "Moved \"Ring road\" to the Trash");
  EXPECT_FALSE(fs::exists(ring));
  // The freedesktop Trash layout: the file itself in files/, and a .trashinfo record of the same
  // name in info/.
  EXPECT_EQ(trashed(), std::vector<std::string>{"Ring road.json"});
  EXPECT_TRUE(fs::exists(home / "data/Trash/info/Ring road.json.trashinfo"));
  EXPECT_TRUE(recentPaths().empty());

  const std::string town = project("Town", "Old town");
  // The message takes the folder's name, "Town", and not the "Old town" inside project.json.
  EXPECT_EQ(trashEntry(config, town, true).message, "Moved \"Town\" to the Trash");
}

TEST_F(LibraryActions, ARefusedTrashChangesNothing) {
  const std::string ring = map("Ring road");
  addRecent(ring);
  // A plain file stands where the data folder should be, so no Trash can be made below it. On
  // Linux, error 20 is ENOTDIR.
  const std::string notAFolder = home.file("blocked", "x");
  ScopedEnv blocked("XDG_DATA_HOME", notAFolder);
  const LibraryActionResult r = trashEntry(config, canonicalPath(ring), false);
  EXPECT_FALSE(r.done);
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.message, "Couldn't move to the Trash: the Recycle Bin refused it (error 20)");
  EXPECT_TRUE(fs::exists(ring));
  EXPECT_EQ(recentPaths(), std::vector<std::string>{ring});
}

// A project P holding one 128 m map, "first.json", with its corner at the origin.
struct ProjectMove : LibraryActions {
  std::string folder = home / "Documents/Projects/P";
  ProjectMove() {
    EXPECT_TRUE(createProject(folder, "P"));
    Project p;
    EXPECT_TRUE(p.load(folder));
    // A result below 0 counts as a failure; otherwise it is taken as the map's index in the
    // project.
    EXPECT_GE(p.addExistingMap(saveSmallMap(home / "elsewhere/first.json"), vec2(0.0f)), 0);
  }
};

// 17 points at 8 m span 16 x 8 = 128 m, the same size as the first map on a different grid. The
// first map runs from x = 0 to 128, so the new one should start at 128 with the same minZ.
TEST_F(ProjectMove, TheMapMovesEastOfTheEasternmostMap) {
  const std::string m = saveSmallMap(config.paths.maps + "/m.json", 17, 8.0f);
  addRecent(m);
  const LibraryActionResult r = addMapToProjectAction(config, canonicalPath(m), folder, "");
  ASSERT_TRUE(r.done) << r.message;
  EXPECT_EQ(r.message, "Moved \"m\" into project \"P\"");
  // On success the path is that of the project, not of the moved map.
  EXPECT_EQ(r.path, canonicalPath(folder));
  EXPECT_FALSE(fs::exists(m));
  // The project gets its own m.json, and the original ends up in the Trash rather than being
  // deleted.
  EXPECT_EQ(trashed(), std::vector<std::string>{"m.json"});
  EXPECT_TRUE(recentPaths().empty());
  Project p;
  ASSERT_TRUE(p.load(folder));
  ASSERT_EQ(p.maps.size(), 2u);
  const PlanRect first = p.maps[0].boundsAt(p.maps[0].offset, p.maps[0].rotation);
  const PlanRect added = p.maps[1].boundsAt(p.maps[1].offset, p.maps[1].rotation);
  EXPECT_EQ(p.maps[1].file, "m.json");
  EXPECT_FLOAT_EQ(added.minX, first.maxX);
  EXPECT_FLOAT_EQ(added.minZ, first.minZ);
  EXPECT_FLOAT_EQ(added.maxX - added.minX, 128.0f);
}

// The map to add is already the project's own file, so trashing the source would remove the very
// file that project.json names. The call must succeed without moving anything or adding a second
// entry.
TEST_F(ProjectMove, AMapTheProjectAlreadyListsIsNeverTrashed) {
  // project.json lists sub/x.json; sub/ holds no project.json, so the map
  // counts as loose when opened on its own.
  const std::string x = saveSmallMap(folder + "/sub/x.json");
  Project p;
  ASSERT_TRUE(p.load(folder));
  // Points the only entry at sub/x.json instead of first.json.
  p.maps[0].file = "sub/x.json";
  ASSERT_TRUE(p.save());
  std::string error;
  ASSERT_TRUE(addMapToProject(config, x, folder, &error)) << error;
  EXPECT_TRUE(fs::exists(x));
  EXPECT_TRUE(trashed().empty());
  ASSERT_TRUE(p.load(folder));
  EXPECT_EQ(p.maps.size(), 1u);
}

// Fails once on the target, a folder without project.json, and once on the source, a map that
// doesn't parse. Either way the sources stay, the Trash stays empty and the project keeps its
// single map.
TEST_F(ProjectMove, FailuresLeaveTheMapWhereItWas) {
  const std::string m = saveSmallMap(config.paths.maps + "/m.json");
  const std::string bare = home.folder("Documents/Projects/Bare");
  const LibraryActionResult r = addMapToProjectAction(config, m, bare, "");
  EXPECT_FALSE(r.done);
  EXPECT_TRUE(r.keepOpen);
  EXPECT_EQ(r.message, "Couldn't add the map: no project.json in " + bare);
  const LibraryActionResult unreadable =
      addMapToProjectAction(config, map("broken", "{"), folder, "");
  EXPECT_FALSE(unreadable.done);
  // A starts-with test: the rest of the message describes the parse failure and isn't pinned here.
  EXPECT_EQ(unreadable.message.rfind("Couldn't add the map: ", 0), 0u);
  EXPECT_TRUE(fs::exists(m));
  EXPECT_TRUE(fs::exists(config.paths.maps + "/broken.json"));
  EXPECT_TRUE(trashed().empty());
  Project p;
  ASSERT_TRUE(p.load(folder));
  EXPECT_EQ(p.maps.size(), 1u);
}

// The source may go to the Trash only once project.json is saved. When the save fails, the map and
// its recent entry must remain, and no m.json may be left in the project folder.
TEST_F(ProjectMove, AFailedSaveKeepsTheMapAndLeavesNoStrayCopy) {
  // A folder where the save's temporary file would go: project.json reads
  // but cannot be replaced.
  home.file("Documents/Projects/P/.project.json.tmp/keep", "x");
  const std::string before = textOf(fs::path(folder) / "project.json");
  const std::string m = saveSmallMap(config.paths.maps + "/m.json");
  addRecent(m);
  std::string error;
  EXPECT_FALSE(addMapToProject(config, m, folder, &error));
  EXPECT_NE(error.find("project.json"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(m));
  EXPECT_FALSE(fs::exists(folder + "/m.json"));
  EXPECT_TRUE(trashed().empty());
  EXPECT_EQ(recentPaths(), std::vector<std::string>{m});
  EXPECT_EQ(textOf(fs::path(folder) / "project.json"), before);
}

TEST_F(ProjectMove, ANewProjectTakesAFreeFolderThatStaysWhenTheMoveFails) {
  home.folder("Documents/Projects/m");
  const std::string broken = map("m", "{");
  // "+" in place of a folder asks for a new project, named by the last argument. "m" is taken, so
  // the folder becomes "m 2", and it stays although the broken map can't be moved in.
  const LibraryActionResult failed = addMapToProjectAction(config, broken, "+", "m");
  EXPECT_FALSE(failed.done);
  const fs::path made = home / "Documents/Projects/m 2";
  EXPECT_TRUE(fs::exists(made / "project.json"));
  EXPECT_TRUE(fs::exists(broken));

  const std::string good = saveSmallMap(config.paths.maps + "/good.json");
  // Now "m" and "m 2" are both taken, which gives "m 3".
  const LibraryActionResult r = addMapToProjectAction(config, good, "+", "m");
  ASSERT_TRUE(r.done) << r.message;
  EXPECT_EQ(r.message, "Moved \"good\" into project \"m 3\"");
  Project p;
  ASSERT_TRUE(p.load(home / "Documents/Projects/m 3"));
  // Only the folder gets the number. The project's own name stays as typed, while the message
  // above shows the folder's name.
  EXPECT_EQ(p.name, "m");
  EXPECT_EQ(p.maps.size(), 1u);
}

}  // namespace
}  // namespace tarvane
