/*
 * Builds small folder trees in a temporary home, runs Library::rescan over them and checks the
 * maps, projects, other recent entries and recoveries it lists. LibraryScan points the config at
 * one folder each for maps, projects and autosaves. A test changes files or config first and calls
 * rescan afterwards, because the lists show the state at the last scan. The StartHelpers tests
 * need no scan: they check the free functions for file names, paths and file times on their own.
 */
#include "startmenu/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/user_paths.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

struct LibraryScan : ::testing::Test {
  TempFolder home;
  AppConfig config;
  Library library;

  // Leaves the first rescan to the tests, so each can still change the config or add files before
  // it.
  void SetUp() override {
    config.paths.mapFolders = {home.folder("maps")};
    config.paths.projectFolders = {home.folder("projects")};
    config.paths.autosave = home.folder("autosave");
  }
  // Sorted, because the order in which a folder's files are listed is unspecified and the tests
  // compare whole lists.
  std::vector<std::string> mapNames() const {
    std::vector<std::string> out;
    for (const LibraryEntry& e : library.maps) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Case matters: "project.json" is left out but "Project.json" is a map, and "A.JSON" doesn't count
// as .json. A name with a leading dot is skipped as well.
TEST_F(LibraryScan, ListsOnlyJsonFilesByTheirExactNames) {
  struct Case {
    const char* file;
    bool listed;
  };
  const Case cases[] = {
      {"Project.json", true}, {"Ring road.json", true}, {".x.json", false},
      {"A.JSON", false},      {"project.json", false},  {"notes.txt", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    home.file(std::string("maps/") + c.file, "{}");
    if (c.listed) expected.push_back(fs::path(c.file).stem().string());
  }
  home.folder("maps/sub.json");  // a folder is no map
  std::sort(expected.begin(), expected.end());
  library.rescan(config);
  EXPECT_EQ(mapNames(), expected);
  for (const LibraryEntry& e : library.maps) {
    EXPECT_FALSE(e.isProject);
    EXPECT_GT(e.modified, 0.0);
    // The recent list is empty here, so no map has an opening time.
    EXPECT_EQ(e.lastOpened, 0.0);
  }
}

// Entries aren't merged: one file reached through two listed folders gives two entries. The single
// recent item matches both, so recentEntries returns two different pointers.
TEST_F(LibraryScan, AFolderListedTwiceListsItsMapsTwiceAndRecentReturnsBoth) {
  const std::string map = home.file("maps/Town.json", "{}");
  config.paths.mapFolders.push_back(config.paths.mapFolders[0]);
  config.settings.recent.push_back({map, false, 1000.0});
  library.rescan(config);
  ASSERT_EQ(library.maps.size(), 2u);
  const std::vector<const LibraryEntry*> recent = library.recentEntries(config);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_NE(recent[0], recent[1]);
  EXPECT_EQ(recent[0]->lastOpened, 1000.0);
  // A recent path that matched a scanned entry isn't listed a second time here.
  EXPECT_TRUE(library.otherRecent.empty());
}

// The name counts only if project.json is an object whose "name" is a string. An array, a number,
// broken JSON or no name at all gives the folder's name, and the project is still listed.
TEST_F(LibraryScan, ProjectNameFallsBackToTheFolderName) {
  struct Case {
    const char* folder;
    const char* json;
    const char* name;
  };
  const Case cases[] = {
      {"Named", R"({"name": "Harbour district"})", "Harbour district"},
      {"Array", R"(["name"])", "Array"},
      {"Numeric", R"({"name": 5})", "Numeric"},
      {"Broken", "{", "Broken"},
      {"Nameless", "{}", "Nameless"},
  };
  for (const Case& c : cases)
    home.file(std::string("projects/") + c.folder + "/project.json", c.json);
  // Without a project.json the folder is no project, so the count must stay at the number of
  // cases.
  home.folder("projects/NoProjectFile");
  library.rescan(config);
  ASSERT_EQ(library.projects.size(), std::size(cases));
  for (const Case& c : cases) {
    // Looked up by folder, since the order of the projects isn't fixed by this test.
    const auto it = std::find_if(
        library.projects.begin(), library.projects.end(),
        [&](const LibraryEntry& e) { return fs::path(e.path).filename() == c.folder; });
    ASSERT_NE(it, library.projects.end()) << c.folder;
    EXPECT_EQ(it->name, c.name) << c.folder;
    EXPECT_TRUE(it->isProject);
  }
}

// Four recent paths, four outcomes: Town matches a scanned map despite the "./", Far lies outside
// the scanned folders and is listed under its canonical path, the loose project folder is listed
// although it has no project.json, and the missing file is dropped.
TEST_F(LibraryScan, RecentPathsMatchByCanonicalForm) {
  const std::string map = home.file("maps/Town.json", "{}");
  const std::string elsewhere = home.file("other/Far.json", "{}");
  home.file("gone/project.json", "{}");
  const std::string project = home.folder("loose project");
  config.settings.recent = {
      {home / "maps/./Town.json", false, 50.0},
      {home / "other/../other/Far.json", false, 40.0},
      {project, true, 30.0},
      {home / "missing.json", false, 20.0},
  };
  library.rescan(config);
  ASSERT_EQ(library.maps.size(), 1u);
  EXPECT_EQ(library.maps[0].lastOpened, 50.0);
  ASSERT_EQ(library.otherRecent.size(), 2u);
  EXPECT_EQ(library.otherRecent[0].path, elsewhere);
  EXPECT_EQ(library.otherRecent[0].name, "Far");
  EXPECT_EQ(library.otherRecent[1].name, "loose project");
  EXPECT_TRUE(library.otherRecent[1].isProject);
  EXPECT_EQ(library.otherRecent[1].modified, 0.0);  // no project.json
  // Scanned and other entries come back in one list of 1 + 2 = 3: Town, opened at 50, then Far at
  // 40, then the project.
  const std::vector<const LibraryEntry*> recent = library.recentEntries(config);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0]->path, map);
  EXPECT_EQ(recent[1]->path, elsewhere);
}

TEST_F(LibraryScan, ALinkedMapIsKnownByItsTarget) {
  const std::string target = home.file("elsewhere/Real.json", "{}");
  fs::create_symlink(target, home / "maps/Link.json");
  config.settings.recent = {{target, false, 70.0}};
  library.rescan(config);
  ASSERT_EQ(library.maps.size(), 1u);
  EXPECT_EQ(library.maps[0].path, target);
  EXPECT_EQ(library.maps[0].name, "Link");
  EXPECT_EQ(library.maps[0].lastOpened, 70.0);
  EXPECT_TRUE(library.otherRecent.empty());
}

// Inner.json reaches the library only through the recent list. It sits beside a project.json, so
// looseMaps must leave it out.
TEST_F(LibraryScan, LooseMapsLeaveOutMapsInsideProjectFolders) {
  home.file("maps/Loose.json", "{}");
  home.file("projects/P/project.json", "{}");
  const std::string inProject = home.file("projects/P/Inner.json", "{}");
  config.settings.recent = {{inProject, false, 10.0}};
  library.rescan(config);
  const std::vector<const LibraryEntry*> loose = library.looseMaps();
  ASSERT_EQ(loose.size(), 1u);
  EXPECT_EQ(loose[0]->name, "Loose");
}

// Scans three times: with nothing saved, with the recovered map alone, and with its note. Only the
// first line of the note is used, as the path of the document the map came from.
TEST_F(LibraryScan, RecoveryNeedsOnlyTheRecoveredMap) {
  library.rescan(config);
  EXPECT_TRUE(library.recoveries.empty());
  home.file("autosave/recovered.json", "{}");
  library.rescan(config);
  ASSERT_EQ(library.recoveries.size(), 1u);
  EXPECT_EQ(library.recoveries[0].mapFile, config.paths.recoveredMapFile());
  EXPECT_EQ(library.recoveries[0].documentPath, "");
  EXPECT_GT(library.recoveries[0].time, 0.0);
  home.file("autosave/recovered.txt", "/maps/Town.json\nsecond line\n");
  library.rescan(config);
  ASSERT_EQ(library.recoveries.size(), 1u);
  EXPECT_EQ(library.recoveries[0].documentPath, "/maps/Town.json");
}

// Pipes where the scan reads a file, and a 64 GB map, neither hold the
// scan nor hide the rest.
TEST_F(LibraryScan, PipesAndHugeMapsLeaveTheRestListed) {
  home.file("maps/Town.json", "{}");
  // Opening a pipe for reading normally waits for a writer, and none ever comes, so a scan that
  // did so would hang here.
  ASSERT_EQ(mkfifo((home / "maps/pipe.json").c_str(), 0600), 0);
  // The off_t cast matters: 64 << 30 doesn't fit in a 32-bit int.
  const std::string big = makeSparseFile(home, "maps/Big map.json", off_t(64) << 30);
  home.file("projects/Harbour/project.json", R"({"name": "Harbour district"})");
  home.folder("projects/Piped");
  ASSERT_EQ(mkfifo((home / "projects/Piped/project.json").c_str(), 0600), 0);
  home.file("autosave/recovered.json", "{}");
  ASSERT_EQ(mkfifo(config.paths.recoveredNoteFile().c_str(), 0600), 0);
  config.settings.recent.push_back({big, false, 1000.0});
  library.rescan(config);
  // The pipe is left out because it is no regular file. The huge map is listed like any other.
  EXPECT_EQ(mapNames(), (std::vector<std::string>{"Big map", "Town"}));
  std::vector<std::string> projects;
  for (const LibraryEntry& e : library.projects) projects.push_back(e.name);
  std::sort(projects.begin(), projects.end());
  // "Piped" shows under its folder's name, as no name can be read from a pipe.
  EXPECT_EQ(projects, (std::vector<std::string>{"Harbour district", "Piped"}));
  ASSERT_EQ(library.recoveries.size(), 1u);
  // A note that can't be read costs only the document path, not the recovery itself.
  EXPECT_EQ(library.recoveries[0].documentPath, "");
}

TEST_F(LibraryScan, MissingFoldersAddNothing) {
  config.paths.mapFolders = {home / "nowhere"};
  config.paths.projectFolders = {home / "nowhere either"};
  library.rescan(config);
  EXPECT_TRUE(library.maps.empty());
  EXPECT_TRUE(library.projects.empty());
}

// Slashes, colons and backslashes become dashes, and dots and spaces are stripped from both ends.
// The result can be empty, as "..." shows.
TEST(StartHelpers, SanitizeFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b:c", "a-b-c"}, {" ..x.. ", "x"},           {"a\\b", "a-b"},
      {"...", ""},        {"Ring road", "Ring road"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeFileName(in), out) << in;
}

// The extension is used for the lookup but left off the result. Numbering starts at 2, and a
// folder of the same name blocks it just as a file does.
TEST(StartHelpers, UniqueNameSkipsFilesAndFolders) {
  TempFolder dir;
  EXPECT_EQ(uniqueName(dir.str(), "Untitled map", ".json"), "Untitled map");
  dir.file("Untitled map.json");
  EXPECT_EQ(uniqueName(dir.str(), "Untitled map", ".json"), "Untitled map 2");
  dir.folder("Untitled map 2.json");
  EXPECT_EQ(uniqueName(dir.str(), "Untitled map", ".json"), "Untitled map 3");
}

TEST(StartHelpers, LowerCaseTouchesOnlyAsciiCapitals) {
  EXPECT_EQ(lowerCase("Ring ROAD 7"), "ring road 7");
  // In UTF-8 this letter is two bytes, both outside ASCII, and they must pass through unchanged.
  EXPECT_EQ(lowerCase("É"), "É");
}

// The home folder is replaced only as a whole path component, so /home/u2 isn't taken to lie in
// /home/u. An empty or "." home leaves the path as it is.
TEST(StartHelpers, HomeRelativePath) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/home/u/maps", "/home/u", "~/maps"},
      {"/home/u/maps", "", "/home/u/maps"},
      {"./maps", ".", "./maps"},
      {"/srv/maps", "/home/u", "/srv/maps"},
      {"/home/u", "/home/u", "~"},
      {"/home/u2/maps", "/home/u", "/home/u2/maps"},
  };
  for (const auto& [path, home, out] : cases) EXPECT_EQ(homeRelativePath(path, home), out) << path;
}

TEST(StartHelpers, FileModifiedTimeIsZeroWhenUnreadable) {
  TempFolder dir;
  EXPECT_EQ(fileModifiedTime(dir / "missing"), 0.0);
  // Requires seconds counted from the Unix epoch. A count from another clock's epoch, such as that
  // of fs::file_time_type, could fall short of this bound.
  EXPECT_GT(fileModifiedTime(dir.file("f")), 1.6e9);
}

}  // namespace
}  // namespace tarvane
