/*
 * Follows a scenario from the editor to an exported .xosc file and on to esmini, the external
 * player that shows or checks it. The plain tests call the building blocks directly: naming paths,
 * finding the player, building its command line and summing up its output. The PlayerRunTest tests
 * join these steps on an Editor, with a FakeEsmini that records how it was started where a player
 * is needed. A check runs as a background task whose result is collected by polling, so
 * finishCheck comes before a test reads the output. Files, permissions and processes are real,
 * hence the temporary folders.
 */
#include "editor/scenario_export_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"
#include "shell/user_paths.h"
#include "support/fake_esmini.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// An Editor over the straight road with one selected scenario of the
// template, exporting into a folder of its own, with user folders in a
// temporary home and an empty search place for esmini.
struct PlayerRunTest : testing::Test {
  TempFolder home;
  TempFolder temp;
  // Has to follow temp, since members are initialised in the order they are declared and this one
  // reads temp.str(). Standing before editor, it also has TMPDIR set by the time the Editor is
  // built.
  ScopedEnv tmpdir{"TMPDIR", temp.str()};
  AppConfig config;
  // Declared after config, so it is destroyed first and the appConfig pointer set in SetUp never
  // outlives what it points to.
  Editor editor{nullptr};

  void SetUp() override {
    config.paths.support = home.folder("Support");
    editor.appConfig = &config;
    editor.exportFolder = home.folder("Exports");
    fillScenarioStraightRoad(editor);
  }
  // Returns a reference into editor.network.scenarios, so a second add may reallocate the vector
  // and leave the first reference dangling. The checks are EXPECT because the ASSERT macros need a
  // function returning void.
  Scenario& add(const char* id) {
    int32_t index = 0;
    EXPECT_TRUE(findScenarioTemplate(id, index));
    Scenario s;
    EXPECT_TRUE(buildScenario(index, editor.network, editor.geoCache, 0, -1, 0.0f, s));
    editor.network.scenarios.push_back(s);
    selectScenario(editor, int32_t(editor.network.scenarios.size()) - 1);
    return editor.network.scenarios.back();
  }
  // The panel keeps the path in a fixed array, and copyToField cuts what does not fit, so a test
  // path has to be shorter than the array to arrive whole.
  void setExportPath(const std::string& path) {
    copyToField(path, editor.scenarioPanel.exportPath, sizeof editor.scenarioPanel.exportPath);
  }
  // Waits for the check's task itself, then polls as a frame does.
  void finishCheck() {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(editor.scenarioPanel.esminiTask.valid());
    editor.scenarioPanel.esminiTask.wait();
    EXPECT_FALSE(pollEsminiCheck(editor));
    EXPECT_FALSE(editor.scenarioPanel.esminiRunning);
  }
};

// Lists one level only, in no particular order, and throws if the folder does not exist. Callers
// therefore count or search the names instead of comparing whole lists.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(ScenarioExportPath, TakesTheMapStemAndTheScenarioName) {
  struct Case {
    const char* document;
    const char* scenario;
    const char* expected;
  };
  // The map's stem is kept as it is, space included, while the space or hyphen in a scenario name
  // becomes "_". "Cut in" and "Cut-in" therefore both end in Cut_in. An unsaved map, with no
  // document path, gives the stem "untitled".
  const Case cases[] = {
      {"", "Cut in", "/E/untitled_Cut_in.xosc"},
      {"/maps/town.json", "Cut-in", "/E/town_Cut_in.xosc"},
      {"/maps/a b.json", "Ped ü", "/E/a b_Ped___.xosc"},  // two bytes of ü, each a "_"
  };
  for (const Case& c : cases)
    EXPECT_EQ(scenarioExportPathFor("/E", c.document, c.scenario), c.expected) << c.document;
  EXPECT_EQ(scenarioVariantsFolder("/E/town_Cut_in.xosc"), "/E/town_Cut_in_variants");
}

TEST(EsminiFolder, NeedsBinEsminiOfAnyKind) {
  TempFolder t;
  t.file("plain/bin/esmini");
  t.file("windows/bin/esmini.exe");
  t.folder("folderentry/bin/esmini");
  t.file("other/bin/player");
  t.file("flat/esmini");
  struct Case {
    std::string folder;
    bool expected;
  };
  // Only the entry's place and name count: a folder called bin/esmini is accepted, but an esmini
  // lying directly in the chosen folder is not.
  const Case cases[] = {{t / "plain", true},  {t / "windows", true}, {t / "folderentry", true},
                        {t / "other", false}, {t / "flat", false},   {t / "missing", false},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(isEsminiFolder(c.folder), c.expected) << c.folder;
}

// With both programs present the one without .exe wins; esmini.exe is the choice only when it
// stands alone.
TEST(EsminiFolder, RunsBinEsminiWhenPresent) {
  TempFolder t;
  t.file("linux/bin/esmini");
  t.file("both/bin/esmini");
  t.file("both/bin/esmini.exe");
  t.file("windows/bin/esmini.exe");
  EXPECT_EQ(esminiProgram(t / "linux"), t / "linux/bin/esmini");
  EXPECT_EQ(esminiProgram(t / "both"), t / "both/bin/esmini");
  EXPECT_EQ(esminiProgram(t / "windows"), t / "windows/bin/esmini.exe");
}

TEST(LocateEsmini, SettingsFirstThenTheSearchPlace) {
  TempFolder t;
  const std::string search = t.folder("tarvane-validate");
  // Sets the mode outright so that the umask of the test run has no say: a search folder that
  // others can write to is refused, as the next test shows.
  chmod(search.c_str(), 0755);
  t.file("chosen/bin/esmini");
  EXPECT_EQ(locateEsminiIn(t / "chosen", search), t / "chosen");
  // The search place is still empty here, so a settings folder without a player and a search
  // folder that does not exist both end in an empty result, not an error.
  EXPECT_EQ(locateEsminiIn(t / "nothing-here", search), "");
  EXPECT_EQ(locateEsminiIn("", t / "no-such-folder"), "");
  // Two candidates with the same inner layout: the one named esmini-2.40 is found and other-1 is
  // not. The result is the inner esmini folder, the one that directly holds bin.
  t.file("tarvane-validate/esmini-2.40/esmini/bin/esmini");
  t.file("tarvane-validate/other-1/esmini/bin/esmini");
  // A settings folder without a player falls back to the search place, while one that has it still
  // wins over the candidate found there.
  EXPECT_EQ(locateEsminiIn(t / "nothing-here", search), t / "tarvane-validate/esmini-2.40/esmini");
  EXPECT_EQ(locateEsminiIn(t / "chosen", search), t / "chosen");
}

// What another user of the machine could have planted in the shared
// temporary folder is never run.
TEST(LocateEsmini, RefusesWhatOthersCouldHavePlanted) {
  struct Case {
    const char* name;
    const char* path;  // below the candidate's folder; "" the candidate itself
    mode_t mode;
    bool otherOwner;
  };
  // Each case spoils one step on the way from the search folder down to the program, by its mode
  // or its owner, so every level has to be checked by itself.
  const Case cases[] = {
      {"candidate writable by all", "", 0777, false},
      {"inner folder writable by the group", "esmini", 0775, false},
      {"bin writable by all", "esmini/bin", 0777, false},
      {"program writable by the group", "esmini/bin/esmini", 0775, false},
      {"candidate owned by nobody", "", 0755, true},
      {"program owned by nobody", "esmini/bin/esmini", 0755, true},
      {"search folder writable by all", "..", 0777, false},
  };
  for (const Case& c : cases) {
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
    TempFolder t;
    const std::string search = t.folder("tarvane-validate");
    const std::string program = t.file("tarvane-validate/esmini-2.40/esmini/bin/esmini");
    const std::string candidate = t / "tarvane-validate/esmini-2.40";
    // Starts every level at 0755 whatever the umask, so that the single change made below is the
    // only difference.
    for (const std::string& p :
         {search, candidate, candidate + "/esmini", candidate + "/esmini/bin"})
      chmod(p.c_str(), 0755);
    chmod(program.c_str(), 0755);
    // The untouched layout must be found first; otherwise the empty result expected further down
    // could come from a wrong layout and prove nothing.
    ASSERT_EQ(locateEsminiIn("", search), candidate + "/esmini") << c.name;
    // The path ".." gives candidate/.., which is the search folder itself, so that case changes
    // the parent and leaves the candidate as it was.
    const std::string target = std::string(c.path).empty() ? candidate : candidate + "/" + c.path;
    chmod(target.c_str(), c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(locateEsminiIn("", search), "") << c.name;
    EXPECT_FALSE(esminiCandidateTrusted(search, candidate)) << c.name;
  }
}

TEST(EsminiCommands, StartThePlayerInTheScenarioFolder) {
  // Each argument is an element of its own, so the space in "/x/y z" needs no quoting. The working
  // folder is the one that holds the scenario.
  const ProgramCommand window = esminiWindowCommand("/opt/e/bin/esmini", "/x/y z/a.xosc");
  EXPECT_EQ(window.folder, "/x/y z");
  EXPECT_EQ(window.args, (std::vector<std::string>{"/opt/e/bin/esmini", "--window", "60", "60",
                                                   "1280", "720", "--osc", "/x/y z/a.xosc"}));
  const ProgramCommand check = esminiCheckCommand("/opt/e/bin/esmini", "/x/y z/a.xosc");
  EXPECT_EQ(check.folder, "/x/y z");
  EXPECT_EQ(check.args,
            (std::vector<std::string>{"/opt/e/bin/esmini", "--headless", "--fixed_timestep", "0.05",
                                      "--collision", "--osc", "/x/y z/a.xosc"}));
  // A relative path names the same file from the player's folder.
  TempFolder t;
  ScopedWorkingDir here(t.str());
  // The player starts in out, where a relative out/a.xosc would be looked up as out/out/a.xosc.
  // The command therefore carries the absolute path, resolved against the working folder of the
  // caller.
  const ProgramCommand relative = esminiCheckCommand("/opt/e/bin/esmini", "out/a.xosc");
  EXPECT_EQ(relative.folder, t / "out");
  EXPECT_EQ(relative.args.back(), t / "out/a.xosc");
}

// A line adds at most one to each count and is kept once, however many of the words it holds.
// Words match in any case and inside longer ones, so "ERRORS: none" is an error. A "quit" line is
// kept but counted nowhere.
TEST(EsminiSummary, CountsAndKeepsTheLinesThatMatter) {
  struct Case {
    const char* name;
    std::string output;
    int32_t errors;
    int32_t warnings;
    int32_t collisions;
    std::vector<std::string> lines;
  };
  // A recognised tag decides before the words do: [info] keeps "errors" and "Collision" from
  // counting, while a [warn] line about a collision adds to both warnings and collisions. Tags are
  // matched in lower case only, so "[Warn] x" falls back to its words, and as "warning" is not
  // among them the line is dropped.
  const Case cases[] = {
      {"the four words",
       "An Error\na WARNING\ncollision\nquit\nStep 100\n",
       1,
       1,
       1,
       {"An Error", "a WARNING", "collision", "quit"}},
      {"mixed case",
       "ERRORS: none\nWarning x\nCOLLISION at 3 s\nQuit\n",
       1,
       1,
       1,
       {"ERRORS: none", "Warning x", "COLLISION at 3 s", "Quit"}},
      {"plain lines only", "Loading\nDone\n", 0, 0, 0, {}},
      {"both words on a line", "error and warning\n", 1, 1, 0, {"error and warning"}},
      {"a last line without its line feed", "Done\nquit", 0, 0, 0, {"quit"}},
      {"a player that never started", kEsminiNotStarted, 1, 0, 0, {kEsminiNotStarted}},
      {"nothing at all", "", 0, 0, 0, {}},
      // The player's tags say what a line is, whatever its words.
      {"tagged warnings and errors",
       "[4.750] [warn] Collision between Ego and Pedestrian\n"
       "[] [error] Unsupported geo reference attr: +no_defs\n",
       1,
       1,
       1,
       {"[4.750] [warn] Collision between Ego and Pedestrian",
        "[] [error] Unsupported geo reference attr: +no_defs"}},
      {"tagged information naming errors and collisions",
       "[] [info] Loaded errors.xodr\n[0.000] [info] warning signs: 2\n"
       "[] [info] Collision detection enabled\n[30.050] [info] Quit\n",
       0,
       0,
       0,
       {"[30.050] [info] Quit"}},
      {"brackets that are no tags count by their words",
       "[1.0] [Warn] x\n[a]b error\n[] []\n",
       1,
       0,
       0,
       {"[a]b error"}},
      // The player knows no user data of ours: a word on our own crosswalks,
      // not on the file. Other codes still count.
      {"warnings about our own user data",
       "[] [warn] Unknown userData key: tarvane:marking\n"
       "[] [warn] Unknown userData key: tarvane:marking\n"
       "[] [warn] Unknown userData key: vendor:thing\n"
       "[] [error] Unknown userData key: tarvane:marking\n",
       1,
       1,
       0,
       {"[] [warn] Unknown userData key: vendor:thing",
        "[] [error] Unknown userData key: tarvane:marking"}},
      {"a player that ended badly",
       "[] [info] Loading\nesmini ended with code 255\n",
       1,
       0,
       0,
       {"esmini ended with code 255"}},
  };
  for (const Case& c : cases) {
    const EsminiSummary s = summariseEsminiOutput(c.output);
    EXPECT_EQ(s.errors, c.errors) << c.name;
    EXPECT_EQ(s.warnings, c.warnings) << c.name;
    EXPECT_EQ(s.collisions, c.collisions) << c.name;
    EXPECT_EQ(s.lines, c.lines) << c.name;
  }
  // Collisions are left out of the text when there are none, and the plural stays even for a count
  // of one.
  EXPECT_EQ(esminiSummaryText(summariseEsminiOutput("An Error\na WARNING\n")),
            "esmini: 1 errors, 1 warnings");
}

// Whole runs in the player's log format: a run that collides is never a
// clean one, and words in a file name count for nothing.
TEST(EsminiSummary, PlayerRuns) {
  struct Case {
    const char* file;
    int32_t errors;
    int32_t warnings;
    int32_t collisions;
    bool failed;
    const char* text;
    // Lines kept, not the sum of the counts: in collision.txt one line is both the warning and the
    // collision, while the 2 errors and 3 warnings of warnings_errors.txt take 5 lines.
    size_t lines;
  };
  const Case cases[] = {
      {"collision.txt", 0, 1, 1, true, "esmini: 0 errors, 1 warnings, 1 collisions", 1},
      {"clean.txt", 0, 0, 0, false, "esmini: 0 errors, 0 warnings", 0},
      {"warnings_errors.txt", 2, 3, 0, true, "esmini: 2 errors, 3 warnings", 5},
  };
  for (const Case& c : cases) {
    std::ifstream file(std::string(TARVANE_TEST_DATA) + "/fixtures/esmini/" + c.file);
    // Without this stop an unreadable file would give empty text, which sums up just like the
    // clean run expected of clean.txt.
    ASSERT_TRUE(file) << c.file;
    std::stringstream text;
    text << file.rdbuf();
    const EsminiSummary s = summariseEsminiOutput(text.str());
    EXPECT_EQ(s.errors, c.errors) << c.file;
    EXPECT_EQ(s.warnings, c.warnings) << c.file;
    EXPECT_EQ(s.collisions, c.collisions) << c.file;
    EXPECT_EQ(esminiCheckFailed(s), c.failed) << c.file;
    EXPECT_EQ(esminiSummaryText(s), c.text) << c.file;
    EXPECT_EQ(s.lines.size(), c.lines) << c.file;
  }
}

// A player that dies or fails says nothing of it itself: the check does.
TEST(EsminiCheck, APlayerThatEndsBadlyIsAnError) {
  struct Case {
    const char* name;
    const char* script;
    const char* last;
  };
  // The half line without a line feed shows that the added message starts on a line of its own, so
  // it can be recognised as a line. The shell sends itself SIGSEGV to end on a signal, not with an
  // exit code.
  const Case cases[] = {
      {"ends well", "echo '[] [info] Done'\n", "[] [info] Done"},
      {"exit code", "echo '[] [info] Loading'\nexit 3\n", "esmini ended with code 3"},
      {"no line feed before it", "printf 'half'\nexit 1\n", "esmini ended with code 1"},
      {"a signal", "kill -SEGV $$\n", "esmini ended on signal 11"},
  };
  TempFolder t;
  for (const Case& c : cases) {
    const std::string program =
        t.file(std::string(c.name) + ".sh", std::string("#!/bin/sh\n") + c.script);
    chmod(program.c_str(), 0755);
    ProgramCommand command;
    command.args = {program};
    const std::string output = runEsminiCheck(command);
    // Has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(output.empty()) << c.name;
    EXPECT_EQ(output.back(), '\n') << c.name;
    const EsminiSummary s = summariseEsminiOutput(output);
    // Cuts out the last line: the search starts at size - 2 to step over the final line feed. If
    // there is no earlier one, rfind gives npos, and npos + 1 wraps to 0, which takes the whole
    // output.
    EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), std::string(c.last) + "\n")
        << c.name;
    EXPECT_EQ(s.errors, std::string(c.name) == "ends well" ? 0 : 1) << c.name;
  }
}

TEST_F(PlayerRunTest, ExportPathStartsFromTheMapAndTheScenario) {
  Scenario& s = add("cut-in");
  s.name = "Cut in";
  editor.documentPath = "/maps/harbour.json";
  settleScenarioExportPath(editor, s, false);
  EXPECT_STREQ(editor.scenarioPanel.exportPath,
               (editor.exportFolder + "/harbour_Cut_in.xosc").c_str());
  // With false as the last argument a path that was typed in stays; with true it is worked out
  // again from the map and the scenario.
  setExportPath("/mine.xosc");
  settleScenarioExportPath(editor, s, false);
  EXPECT_STREQ(editor.scenarioPanel.exportPath, "/mine.xosc");
  settleScenarioExportPath(editor, s, true);  // the panel shown anew
  EXPECT_STREQ(editor.scenarioPanel.exportPath,
               (editor.exportFolder + "/harbour_Cut_in.xosc").c_str());
}

TEST_F(PlayerRunTest, ExportWritesTheBundleIntoNewFoldersAndSaysWhere) {
  const Scenario& s = add("cut-in");
  // Neither deep nor er exists yet, so the export has to create both. The map goes beside the
  // scenario under the same stem, as cut.xodr.
  const std::string path = home / "deep/er/cut.xosc";
  setExportPath(path);
  ASSERT_TRUE(exportScenarioFromPanel(editor, s)) << editor.statusText;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(home / "deep/er/cut.xodr"));
  EXPECT_EQ(editor.validationPanel.validatedEdit, editor.editCounter);  // validated first
  EXPECT_EQ(editor.statusText, "Exported " + path);
  EXPECT_FLOAT_EQ(editor.statusSeconds, 6.0f);
  // A road across it without a junction: one error, found by the validation
  // the export runs again on the changed map.
  Network& net = editor.network;
  // The first road runs along +x at z = 0, so a road from z = -40 to z = 40 at x = 250 cuts
  // straight across it.
  net.addRoad(net.addNode(vec3(250.0f, 0.0f, -40.0f)), net.addNode(vec3(250.0f, 0.0f, 40.0f)),
              Profile{});
  // The network was changed directly, so the test itself marks the geometry and the last
  // validation as out of date; the export then validates the changed map.
  editor.geoCache.allDirty = true;
  editor.validationStale = true;
  // Validation errors do not stop an export: it still succeeds, and the status line carries their
  // number.
  ASSERT_TRUE(exportScenarioFromPanel(editor, s));
  EXPECT_EQ(editor.statusText, "Exported " + path + "  (the network has 1 validation errors)");
}

TEST_F(PlayerRunTest, AFailedExportStartsNoPlayer) {
  const Scenario& s = add("cut-in");
  FakeEsmini esmini;
  setExportPath(home / "cut.xodr");  // would replace its own map
  EXPECT_FALSE(checkScenarioInEsmini(editor, s, esmini.str()));
  EXPECT_FALSE(runScenarioInEsmini(editor, s, esmini.str()));
  // rfind with position 0 can match only at the very start, which makes this a test of the prefix
  // that leaves the rest of the message open.
  EXPECT_EQ(editor.statusText.rfind("Export failed: cannot write ", 0), 0u) << editor.statusText;
  EXPECT_FALSE(editor.scenarioPanel.esminiRunning);
  EXPECT_FALSE(esmini.started());
}

TEST_F(PlayerRunTest, VariantsGoToAFolderOfTheirOwn) {
  const Scenario& s = add("ncap-ccrs");
  // Variants come from the parameters; a template without any would leave this test nothing to
  // count.
  ASSERT_FALSE(s.params.empty());
  setExportPath(home / "out/ccrs.xosc");
  ASSERT_TRUE(exportScenarioVariantsFromPanel(editor, s)) << editor.statusText;
  const std::string folder = home / "out/ccrs_variants";
  size_t documents = 0;
  // Counts only scenario documents, as other files may share the folder. The size check comes
  // before the substr, where size() - 5 would wrap round for a shorter name.
  for (const std::string& name : folderEntries(folder))
    if (name.find("_v") != std::string::npos && name.size() > 5 &&
        name.substr(name.size() - 5) == ".xosc")
      ++documents;
  EXPECT_GT(documents, 1u);
  EXPECT_EQ(editor.statusText, "Exported " + std::to_string(documents) + " variants to " + folder);
}

// The path reaches the player as one argument, whatever it holds: nothing
// in it is ever read by a shell.
TEST_F(PlayerRunTest, CheckRunsThePlayerDirectlyAndSumsItUp) {
  const Scenario& s = add("cut-in");
  FakeEsmini esmini;
  // Working in an empty folder gives a stray "touch x" a place to show: a file would land either
  // here or in the player's folder, and both are searched below.
  TempFolder elsewhere;
  ScopedWorkingDir here(elsewhere.str());
  const std::string folder = home.folder("odd \"dir\"");
  const std::string path = folder + "/a\"b $(touch x) `touch y` c.xosc";
  setExportPath(path);
  ASSERT_TRUE(checkScenarioInEsmini(editor, s, esmini.str())) << editor.statusText;
  EXPECT_TRUE(editor.scenarioPanel.esminiRunning);
  // No poll has collected the first check yet, so it still counts as running and the second call
  // is refused.
  EXPECT_FALSE(checkScenarioInEsmini(editor, s, esmini.str()));  // one check at a time
  finishCheck();
  EXPECT_EQ(esmini.arguments(), (std::vector<std::string>{"--headless", "--fixed_timestep", "0.05",
                                                          "--collision", "--osc", path}));
  EXPECT_EQ(esmini.workingFolder(), folder);
  EXPECT_TRUE(std::filesystem::exists(path));
  for (const std::string& place : {folder, elsewhere.str()})
    for (const std::string& name : folderEntries(place))
      EXPECT_TRUE(name != "x" && name != "y") << place;
  const EsminiSummary summary = summariseEsminiOutput(editor.scenarioPanel.esminiOutput);
  EXPECT_EQ(esminiSummaryText(summary), "esmini: 1 errors, 1 warnings, 1 collisions");
  EXPECT_EQ(summary.lines,
            (std::vector<std::string>{"An Error", "a WARNING", "collision", "quit"}));
}

TEST_F(PlayerRunTest, RunReturnsWhileThePlayerStillRuns) {
  const Scenario& s = add("cut-in");
  FakeEsmini esmini;
  esmini.hold();
  setExportPath(home / "run/cut.xosc");
  // Were it waiting for the player, it would never return: the player waits too.
  ASSERT_TRUE(runScenarioInEsmini(editor, s, esmini.str())) << editor.statusText;
  // The flag belongs to checks; a player opened in its window does not set it.
  EXPECT_FALSE(editor.scenarioPanel.esminiRunning);
  esmini.release();
  // Waits at most 500 times 10 ms, about 5 seconds, so a player that hangs fails the test instead
  // of blocking it. Its records are read only after it has ended.
  for (int i = 0; i < 500 && !esmini.ended(); ++i) usleep(10000);
  ASSERT_TRUE(esmini.ended());
  EXPECT_EQ(esmini.arguments(), (std::vector<std::string>{"--window", "60", "60", "1280", "720",
                                                          "--osc", home / "run/cut.xosc"}));
  EXPECT_EQ(esmini.workingFolder(), home / "run");
}

TEST_F(PlayerRunTest, APlayerThatCannotStartSaysSo) {
  const Scenario& s = add("cut-in");
  FakeEsmini esmini;
  // Takes away the execute bit: the file is still there to be found, but it cannot be started.
  chmod(esmini.program.c_str(), 0644);
  setExportPath(home / "cut.xosc");
  EXPECT_FALSE(runScenarioInEsmini(editor, s, esmini.str()));
  EXPECT_EQ(editor.statusText, kEsminiNotStarted);
  // The same failure shows up later here: the check starts its task and returns true, and the
  // message arrives as the task's output, whereas the run above reports it at once in the status
  // line.
  ASSERT_TRUE(checkScenarioInEsmini(editor, s, esmini.str()));
  finishCheck();
  EXPECT_EQ(editor.scenarioPanel.esminiOutput, kEsminiNotStarted);
}

TEST_F(PlayerRunTest, TheFolderIsSavedAtOnce) {
  const std::string file = config.paths.settingsFile();
  setEsminiFolder(editor, "/opt/esmini");
  EXPECT_EQ(config.settings.esmini, "/opt/esmini");
  // Reads the file into a fresh Settings, which shows that the folder reached the disk and not
  // just the settings in memory.
  Settings read;
  ASSERT_TRUE(read.read(file));
  EXPECT_EQ(read.esmini, "/opt/esmini");
  // With it set, it is the one located.
  FakeEsmini esmini;
  setEsminiFolder(editor, esmini.str());
  EXPECT_EQ(locateEsmini(editor), esmini.str());
}

}  // namespace
