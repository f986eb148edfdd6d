/*
 * Checks how the program finds its resource folder and builds the user's folders, on real folder
 * trees in a temporary folder. RootScope and HomeScope first set or clear what the lookups read,
 * and a test then adds its own overrides on top. buildUserPaths is judged both by the paths it
 * returns and by what it leaves on disk: folders created, older folders moved and neighbours left
 * alone. The last tests feed user-dirs.dirs files of many kinds to knownFolderPath.
 */
#include "shell/user_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/asset_catalog.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace fs = std::filesystem;

namespace {

// The source folder, the resource root of last resort.
std::string sourceFolder() {
  // Goes two levels up from the test data folder: "/x/tests/data" gives "/x".
  return fs::path(TARVANE_TEST_DATA).parent_path().parent_path().lexically_normal().string();
}

bool isFolder(const std::string& path) { return fs::is_directory(path); }

// A run with no TARVANE_ROOT, a known executable folder and a working
// directory chosen by the test.
struct RootScope {
  ScopedEnv root{"TARVANE_ROOT", std::nullopt};
  // Copied by its initializer, before the constructor body overwrites the global, so the
  // destructor can put the old value back. Without that, later tests would look in a temporary
  // folder that is gone.
  std::string oldExecutable = executableFolder;
  ScopedWorkingDir cwd;
  RootScope(const std::string& exe, const std::string& dir) : cwd(dir) { executableFolder = exe; }
  ~RootScope() { executableFolder = oldExecutable; }
};

// The user's home is a test folder, with no override of the user folders.
struct HomeScope {
  ScopedEnv home;
  // Has to be cleared because homeFolder prefers USERPROFILE to HOME.
  ScopedEnv profile{"USERPROFILE", std::nullopt};
  // Would otherwise move the support folder and user-dirs.dirs away from .config below the test's
  // home.
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv base{"TARVANE_HOME", std::nullopt};
  explicit HomeScope(const std::string& dir) : home("HOME", dir) {}
};

}  // namespace

TEST(ResourceRoot, EnvironmentVariableWinsVerbatim) {
  TempFolder t;
  // Both entries exist, so the executable folder would qualify; the variable has to win over a
  // usable candidate, not just fill a gap.
  t.folder("exe/assets");
  t.folder("exe/resources");
  RootScope scope(t / "exe", t.str());
  {
    // The value names no existing folder and keeps its "..": it is neither checked nor normalized.
    ScopedEnv root("TARVANE_ROOT", std::string("some/relative/../root"));
    EXPECT_EQ(resourceRoot(), "some/relative/../root");
  }
  ScopedEnv empty("TARVANE_ROOT", std::string());  // empty counts as unset
  EXPECT_EQ(resourceRoot(), t / "exe");
}

TEST(ResourceRoot, ExecutableFolderNeedsAssetsAndResources) {
  TempFolder t;
  t.folder("exe/assets");
  const std::string cwd = t.folder("elsewhere");
  {
    RootScope scope(t / "exe", cwd);
    EXPECT_EQ(resourceRoot(), sourceFolder());  // "assets" alone does not count
  }
  // Completes the pair with a plain file, which shows that only the existence of "resources"
  // counts, not that it is a folder.
  t.file("exe/resources");  // any kind of entry
  RootScope scope(t / "exe", cwd);
  EXPECT_EQ(resourceRoot(), t / "exe");
}

TEST(ResourceRoot, ApplicationBundle) {
  TempFolder t;
  t.folder("App/Contents/MacOS");
  t.folder("App/Contents/Resources/assets");
  // The executable sits in Contents/MacOS, so the root is its sibling Resources, accepted here
  // with only an "assets" folder inside.
  RootScope scope(t / "App/Contents/MacOS", t.folder("elsewhere"));
  EXPECT_EQ(resourceRoot(), t / "App/Contents/Resources");
}

TEST(ResourceRoot, WorkingDirectoryAndUpToThreeParents) {
  TempFolder t;
  // For a working directory, "assets" counts only with the street kit in it; the "plain" tree
  // below has another pack and must be passed over.
  t.folder(std::string("data/assets/") + kStreetKitFolder);
  t.folder("data/a/b/c/d");
  t.folder("plain/assets/Other Pack");
  struct Case {
    std::string cwd, want;
  };
  const Case cases[] = {
      {t / "data", t / "data"},
      {t / "data/a/b/c", t / "data"},        // the fourth folder tried
      {t / "data/a/b/c/d", sourceFolder()},  // a fifth is not
      {t / "plain", sourceFolder()},         // assets without the street kit
  };
  for (const Case& c : cases) {
    // An empty executable folder takes that candidate out, leaving the working directory and its
    // parents before the source folder. From data/a/b/c the search tries c, b, a and data; from d
    // it ends at a.
    RootScope scope("", c.cwd);
    EXPECT_EQ(resourceRoot(), c.want) << c.cwd;
  }
}

TEST(UserPaths, DerivedFileNames) {
  UserPaths p;
  p.support = "/s";
  p.autosave = "/s/Autosave";
  EXPECT_EQ(p.settingsFile(), "/s/settings.json");
  EXPECT_EQ(p.autosaveFile(), "/s/Autosave/autosave.json");
  EXPECT_EQ(p.autosaveNoteFile(), "/s/Autosave/autosave.txt");
  EXPECT_EQ(p.recoveredMapFile(), "/s/Autosave/recovered.json");
  EXPECT_EQ(p.recoveredNoteFile(), "/s/Autosave/recovered.txt");
  // A default configuration holds no folders; they stay empty until someone assigns built paths.
  const AppConfig config;
  EXPECT_TRUE(config.paths.root.empty() && config.paths.maps.empty());
}

TEST(UserPaths, TarvaneHomeHoldsEverything) {
  TempFolder t;
  HomeScope home(t.folder("home"));
  // "base" does not exist yet, so buildUserPaths has to create the whole chain down to Maps,
  // Projects, Previews and Autosave.
  ScopedEnv base("TARVANE_HOME", t / "base");
  const std::string root = t.folder("root");

  const UserPaths p = buildUserPaths(root);
  EXPECT_EQ(p.root, root);
  // Under TARVANE_HOME the folders are called Documents and Support directly, without the
  // "Tarvane" level that the system's folders get.
  EXPECT_EQ(p.documents, t / "base/Documents");
  EXPECT_EQ(p.maps, t / "base/Documents/Maps");
  EXPECT_EQ(p.projects, t / "base/Documents/Projects");
  EXPECT_EQ(p.support, t / "base/Support");
  EXPECT_EQ(p.previews, t / "base/Support/Previews");
  EXPECT_EQ(p.autosave, t / "base/Support/Autosave");
  for (const std::string& folder : {p.maps, p.projects, p.previews, p.autosave})
    EXPECT_TRUE(isFolder(folder)) << folder;
  // The root has no "scenes" or "projects" folder here, so each list holds the user's own folder
  // alone.
  EXPECT_EQ(p.mapFolders, std::vector<std::string>{p.maps});
  EXPECT_EQ(p.projectFolders, std::vector<std::string>{p.projects});
  EXPECT_TRUE(fs::is_empty(t / "home"));  // the system's folders stay untouched
}

TEST(UserPaths, ExampleFoldersOfTheRoot) {
  TempFolder t;
  HomeScope home(t.folder("home"));
  ScopedEnv base("TARVANE_HOME", t / "base");
  const std::string root = t.folder("root");
  t.folder("root/scenes");
  t.folder("root/projects");
  const UserPaths p = buildUserPaths(root);
  // The user's folder comes first and the root's examples follow; the comparison pins that order
  // too.
  EXPECT_EQ(p.mapFolders, (std::vector<std::string>{p.maps, root + "/scenes"}));
  EXPECT_EQ(p.projectFolders, (std::vector<std::string>{p.projects, root + "/projects"}));
}

TEST(UserPaths, SystemFoldersUnderTheHome) {
  TempFolder t;
  const std::string home = t.folder("home");
  HomeScope scope(home);
  const UserPaths p = buildUserPaths(t.str());
  EXPECT_EQ(p.documents, home + "/Documents/Tarvane");
  EXPECT_EQ(p.support, home + "/.config/Tarvane");
  EXPECT_TRUE(isFolder(home + "/Documents/Tarvane/Maps"));
  EXPECT_TRUE(isFolder(home + "/.config/Tarvane/Autosave"));

  // The trailing slash must not double: "config/" leads to "config/Tarvane".
  ScopedEnv config("XDG_CONFIG_HOME", t / "config/");
  EXPECT_EQ(buildUserPaths(t.str()).support, t / "config" + "/Tarvane");
}

TEST(UserPaths, LegacyDocumentsFolderMoves) {
  TempFolder t;
  const std::string home = t.folder("home");
  HomeScope scope(home);
  t.file("home/Documents/Halvendor/Maps/old.json", "{}");
  // The old folder has to move before the new ones are created, because an existing Tarvane folder
  // keeps it where it is, as the next test shows. Projects is then created inside the moved
  // folder.
  const UserPaths p = buildUserPaths(t.str());
  EXPECT_TRUE(fs::exists(home + "/Documents/Tarvane/Maps/old.json"));
  EXPECT_FALSE(fs::exists(home + "/Documents/Halvendor"));
  EXPECT_TRUE(isFolder(p.projects));
}

TEST(UserPaths, LegacyFolderStaysWhenBothExist) {
  TempFolder t;
  const std::string home = t.folder("home");
  HomeScope scope(home);
  t.file("home/Documents/Halvendor/Maps/old.json", "{}");
  t.file("home/Documents/Tarvane/Maps/new.json", "{}");
  // With both folders present nothing is merged or overwritten: each keeps its own file.
  buildUserPaths(t.str());
  EXPECT_TRUE(fs::exists(home + "/Documents/Halvendor/Maps/old.json"));
  EXPECT_TRUE(fs::exists(home + "/Documents/Tarvane/Maps/new.json"));
  EXPECT_FALSE(fs::exists(home + "/Documents/Tarvane/Maps/old.json"));
}

TEST(UserPaths, LetterCaseRepair) {
  TempFolder t;
  const std::string home = t.folder("home");
  HomeScope scope(home);
  t.file("home/Documents/TarVane/Maps/a.json", "{}");
  t.file("home/.config/TarVane/settings.json", "{}");
  // One call repairs the spelling in both places, below Documents and below .config, and brings
  // the contents along.
  buildUserPaths(t.str());
  EXPECT_TRUE(fs::exists(home + "/Documents/Tarvane/Maps/a.json"));
  EXPECT_TRUE(fs::exists(home + "/.config/Tarvane/settings.json"));
  EXPECT_FALSE(fs::exists(home + "/Documents/TarVane"));
  EXPECT_FALSE(fs::exists(home + "/.config/TarVane"));
  // No entry with the .respell suffix may stay beside the repaired folder.
  EXPECT_FALSE(fs::exists(home + "/Documents/Tarvane.respell"));
}

TEST(UserPaths, LetterCaseRepairLeavesBothSpellings) {
  TempFolder t;
  const std::string home = t.folder("home");
  HomeScope scope(home);
  t.file("home/Documents/TarVane/a.json", "{}");
  t.file("home/Documents/Tarvane/b.json", "{}");
  // The two spellings are separate folders on a case-sensitive file system, and the repair must
  // not mix their contents.
  buildUserPaths(t.str());
  EXPECT_TRUE(fs::exists(home + "/Documents/TarVane/a.json"));
  EXPECT_TRUE(fs::exists(home + "/Documents/Tarvane/b.json"));
  EXPECT_FALSE(fs::exists(home + "/Documents/Tarvane/a.json"));
}

TEST(UserPaths, HomeAndKnownFolders) {
  TempFolder t;
  const std::string home = t.folder("home");
  {
    HomeScope scope(home);
    EXPECT_EQ(homeFolder(), home);
    // "fb" is the fallback and must not appear while a home folder is known, even though Documents
    // does not exist yet.
    EXPECT_EQ(knownFolderPath(FolderDocuments, "fb"), home + "/Documents");
    EXPECT_EQ(knownFolderPath(FolderRoamingAppData, "fb"), home + "/.config");
    // No desktop folder: the home folder itself, not home + "/Desktop".
    EXPECT_EQ(desktopFolder(), home);
    t.folder("home/Desktop");
    EXPECT_EQ(desktopFolder(), home + "/Desktop");
    // Takes effect while HOME is still set, which proves the precedence; the folder need not
    // exist.
    ScopedEnv profile("USERPROFILE", std::string("/profile"));
    EXPECT_EQ(homeFolder(), "/profile");
  }
  ScopedEnv noHome("HOME", std::nullopt);
  ScopedEnv noProfile("USERPROFILE", std::nullopt);
  ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  // homeFolder gives the working directory as a last resort, but knownFolderPath does not build on
  // it: it returns the caller's fallback, not "./Documents".
  EXPECT_EQ(homeFolder(), ".");
  EXPECT_EQ(knownFolderPath(FolderDocuments, "fallback"), "fallback");
  EXPECT_EQ(knownFolderPath(FolderDesktop, "fallback"), "fallback");
}

// A translated desktop names its folders in user-dirs.dirs; unusable lines
// fall back to the English names.
TEST(UserPaths, DesktopNamesItsFoldersInUserDirs) {
  struct Case {
    const char* name;
    std::string lines;
    std::string documents;  // below the home folder, or absolute when it starts with '/'
    std::string desktop;
  };
  const Case cases[] = {
      {"translated",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/Dokumente", "/Schreibtisch"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs", "/Desktop"},
      {"escaped space", "XDG_DOCUMENTS_DIR=\"$HOME/My\\ Files\"\n", "/My Files", "/Desktop"},
      {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "/B",
       "/Desktop"},
      {"relative is refused", "XDG_DOCUMENTS_DIR=\"docs\"\n", "/Documents", "/Desktop"},
      {"unquoted is refused", "XDG_DOCUMENTS_DIR=$HOME/X\n", "/Documents", "/Desktop"},
      {"home itself means none", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/Documents", "/Desktop"},
      {"$HOMEX is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEX/d\"\n", "/Documents", "/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    const std::string home = t.folder("home");
    t.file("home/.config/user-dirs.dirs", c.lines);
    HomeScope scope(home);
    // Expected values below the home folder start with '/' as well, so the prefix "/srv" tells the
    // absolute one apart: "/B" becomes home + "/B", "/srv/docs" stays.
    const auto expect = [&](const std::string& p) {
      return p.rfind("/srv", 0) == 0 ? p : home + p;
    };
    EXPECT_EQ(knownFolderPath(FolderDocuments, "fb"), expect(c.documents));
    EXPECT_EQ(knownFolderPath(FolderDesktop, "fb"), expect(c.desktop));
  }
  // XDG_CONFIG_HOME moves the file.
  TempFolder t;
  const std::string home = t.folder("home");
  const std::string config = t.folder("config");
  t.file("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  HomeScope scope(home);
  ScopedEnv configHome("XDG_CONFIG_HOME", config);
  // Only the file has moved: $HOME inside it still means the home folder, not the folder that
  // holds the file.
  EXPECT_EQ(knownFolderPath(FolderDocuments, "fb"), home + "/Dokumente");
  EXPECT_EQ(buildUserPaths("/r").documents, home + "/Dokumente/Tarvane");
}

// Read at start: a user-dirs.dirs that is no readable file, or 64 GB of
// nothing, gives the usual folders at once.
TEST(UserPaths, SpecialUserDirsGiveTheUsualFoldersAtOnce) {
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".dirs");
  // The cast comes before the shift because 64 << 30 does not fit a 32-bit int. A sparse file has
  // this size without taking up the disk space.
  inputs.push_back({"64 GB sparse", makeSparseFile(t, "big.dirs", off_t(64) << 30), ""});
  const std::string home = t.folder("home");
  HomeScope scope(home);
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    std::error_code ec;
    // Removes the link of the previous round, not its target; create_symlink would throw on a name
    // that exists.
    fs::remove(home + "/.config/user-dirs.dirs", ec);
    fs::create_directories(home + "/.config");
    fs::create_symlink(input.path, home + "/.config/user-dirs.dirs");
    const auto started = std::chrono::steady_clock::now();
    // Root may read a file whatever its mode, so an unreadable input tests something only under
    // another user. An empty result means that the switch failed, not that the lookup did.
    const std::optional<std::string> found =
        asOtherUser([] { return knownFolderPath(FolderDocuments, "fb"); });
    ASSERT_TRUE(found) << "cannot run as another user";
    EXPECT_EQ(*found, home + "/Documents");
    // The time covers the switch of user as well as the lookup, so the bound has to leave room for
    // both.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
  }
  // The lookup must leave the file behind the link at its full size.
  EXPECT_EQ(fs::file_size(t / "big.dirs"), uint64_t(64) << 30);
}
