// End-to-end runs of the built program: exit codes and output streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

using RunResult = ToolRun;

// Runs the program with the arguments, its output streams caught.
std::string readAll(const std::string& path) {
  // Binary mode keeps the bytes as they were written. A file that doesn't exist gives an empty
  // string and no error, which runWithStdout relies on when the output went elsewhere.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the program's standard output goes: a file read back afterwards,
// the path given (such as /dev/full), or nowhere (closed).
struct Stdout {
  // Empty means the file that runWithStdout makes itself and reads back into the result's out.
  std::string path;
  // Wins over path: runWithStdout tests it first and then opens nothing for descriptor 1.
  bool closed = false;
};

// Runs the program with its standard output sent where given. A run that
// hangs is killed after a minute and gives code -2.
RunResult runWithStdout(const std::vector<std::string>& args, const Stdout& where = {}) {
  // Declared first so that the folder outlives the child and the two reads at the end.
  TempFolder streams;
  const std::string outPath = streams / "out.txt";
  const std::string errPath = streams / "err.txt";
  std::vector<char*> argv;
  // posix_spawn wants pointers to writable characters, so the program's name needs a string of its
  // own rather than the literal.
  std::string exe = TARVANE_EXE;
  argv.push_back(exe.data());
  // The pointers in argv point into these strings. The vector is complete before the first pointer
  // is taken and doesn't change afterwards, so none of them is left dangling.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  // The argument list must end with a null pointer.
  argv.push_back(nullptr);

  // These actions take effect in the child just before the program starts; the test's own streams
  // stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With descriptor 1 closed, a write to standard output fails as a bad descriptor. Opening the
  // error file next doesn't fill the gap: the file is put on descriptor 2 by number and 1 stays
  // closed.
  if (where.closed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1,
                                     where.path.empty() ? outPath.c_str() : where.path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error is caught in every case, since the tests compare the message even when standard
  // output is unusable.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // A failed spawn, a failed wait or a child ended by a signal of its own leaves the code as
  // ToolRun initialises it; just a normal exit or the timeout sets it below.
  RunResult run;
  pid_t pid = 0;
  // Passing environ hands the child the environment as it stands at this call, including whatever
  // the fixture has set up by then.
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    pid_t done = 0;
    // WNOHANG returns 0 while the child still runs. Each round sleeps 10 ms and adds 10 to ms, so
    // 6000 rounds make the minute. The wait comes before the time check, so a child that ends
    // during the last sleep is still collected normally.
    for (int ms = 0; (done = waitpid(pid, &status, WNOHANG)) == 0 && ms < 60000; ms += 10)
      usleep(10000);
    // Still 0 means that the time ran out. The second wait blocks until the killed child is
    // collected, so no zombie is left, and -2 can't be mistaken for an exit status, which lies
    // between 0 and 255.
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.code = -2;
    } else if (done == pid && WIFEXITED(status)) {
      // The exit status has a meaning just when WIFEXITED holds, hence the test before it.
      run.code = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // When standard output was closed or sent to a given path, out.txt was never created and out is
  // empty.
  run.out = readAll(outPath);
  run.err = readAll(errPath);
  return run;
}

// Compared byte for byte with the program's standard error, so a change to the help text must be
// made here too. Neighbouring literals join without a break: a line of the help ends where "\n"
// stands, not where a source line does.
const char* const kHelp =
    "tarvane commands (no window):\n"
    "  --export <map.json> <out> [options]   the format by extension:\n"
    "        .glb .gltf .obj .usda (3D scene)   .xodr (OpenDRIVE)   .xosc (OpenSCENARIO 1.x, "
    "with .xodr)\n"
    "        .osc (OpenSCENARIO 2.0 draft)      .osm (Lanelet2)     .cr.xml (CommonRoad 2020a)\n"
    "        .netccfg (SUMO plain XML + netconvert config)          .png (heightmap)   "
    ".semantics.json\n"
    "      --odr-version 1.6|1.7|1.8  --osc-version 1.2|1.3  --simulator generic|esmini|carla\n"
    "      --scenario TEMPLATE|NAME (scenario exports)  --no-terrain --no-markings "
    "--no-furniture --no-props\n"
    "  --validate <map.json> [--deep] [--simulator KEY] [--json]   findings; exit 1 on errors\n"
    "  --fix <map.json> <out.json> [--code CODE]   applies the one-click fixes of errors and "
    "warnings (or of one code), saves\n"
    "  --run-scenario <map.json> <NAME|TEMPLATE> [--json]   runs and judges it; exit 1 if it "
    "fails\n"
    "  --variants <map.json> <NAME|TEMPLATE> [--samples N] [--json]   every parameter variant\n"
    "  --critical <map.json> <NAME|TEMPLATE> <PARAM> [--lo X --hi Y] [--json]   where the "
    "outcome flips (SI units)\n"
    "  --info <map.json>   the map as JSON: roads, junctions, scenarios, georeference\n"
    "  --presets   the built-in lane presets as JSON\n"
    "  --import-xodr <in.xodr> <out.json>   an OpenDRIVE file as a new map\n"
    "  --import-osm <in.osm> <out.json>   an OpenStreetMap file as a new map\n"
    "  --import-heightmap <map.json> <heightmap.png|.r16> <out.json> [minHeight maxHeight]   the "
    "map's ground from a heightmap\n";

// Looked for inside the error stream, not compared with the whole of it, so other lines may stand
// around it.
const char* const kNoWindow =
    "FATAL: Tarvane can't start: The windowing system could not be initialised.\n";

// Every run sees a resource root and user folders of its own.
struct IsolatedRun : IsolatedFolders {
  // "map.json" in the arguments stands for a copy of the bundled sample map.
  std::string map = copySample();

  // Runs as the initialiser of map, when the base class is already built and its members can be
  // used. Working on a copy keeps the bundled sample out of reach of the commands under test.
  std::string copySample() {
    const std::string path = t / "maps/map.json";
    std::filesystem::create_directories(t / "maps");
    std::filesystem::copy_file(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json",
                               path);
    return path;
  }
  // Takes the arguments by value because it rewrites them. An argument is replaced just when it
  // equals "map.json" exactly, at whatever position; other names, such as "road.json", go through
  // unchanged.
  RunResult runWith(std::vector<std::string> args) {
    for (std::string& a : args)
      if (a == "map.json") a = map;
    return runTarvane(args);
  }
};

}  // namespace

TEST_F(IsolatedRun, HelpText) {
  const RunResult run = runWith({"--help-cli"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kHelp);
  // The text already equals kHelp here, so this count guards the constant itself: a "\n" lost or
  // added in it would show. Each comparison adds 1 for a line feed and 0 otherwise.
  int lines = 0;
  for (char c : run.err) lines += c == '\n';
  EXPECT_EQ(lines, 17);
  // Anything after it is ignored.
  EXPECT_EQ(runWith({"--help-cli", "map.json", "--json"}).err, kHelp);
}

TEST_F(IsolatedRun, TooFewArgumentsGiveTheHelp) {
  // Each command lacks at least one required argument. Where a map is given it is a readable one,
  // so the missing argument alone causes the result: "--fix" with an unreadable map ends with 1
  // instead of 2, as the test of unreadable maps shows.
  const std::vector<std::vector<std::string>> cases = {
      {"--info"},
      {"--validate"},
      {"--export"},
      {"--export", "map.json"},
      {"--fix", "map.json"},
      {"--run-scenario", "map.json"},
      {"--variants", "map.json"},
      {"--critical", "map.json", "cut-in"},
  };
  for (const auto& args : cases) {
    const RunResult run = runWith(args);
    // The size in the message tells the two "--export" cases apart.
    EXPECT_EQ(run.code, 2) << args[0] << " " << args.size();
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, kHelp) << args[0];
  }
}

TEST_F(IsolatedRun, InfoDescribesTheMap) {
  // An option that means nothing to "--info", even with an unknown value, neither fails the
  // command nor adds a message.
  const RunResult run1 = runWith({"--info", "map.json", "--simulator", "unknown"});
  EXPECT_EQ(run1.code, 0);
  EXPECT_EQ(run1.err, "");
  // One document, indent 1, keys in byte order, one final line feed.
  const std::string expectedStart =
      "{\n \"georeferenced\": false,\n \"junctions\": [\n  {\n   \"control\": \"Priority\",\n"
      "   \"id\": 2,\n   \"pos\": [\n    0.0,\n    0.0,\n    0.0\n   ],\n   \"roads\": [\n"
      "    5,\n    6,\n    7\n   ]\n  }\n ],\n \"roads\": [\n  {\n   \"a\": 1,\n   \"b\": 2,\n"
      "   \"id\": 5,\n   \"lanes\": 4,\n   \"length\": 80.0";
  // Just the beginning and the end of the document are pinned; the roads in between may change
  // with the sample. If the output is shorter than expected, substr returns what there is and the
  // comparison fails normally.
  EXPECT_EQ(run1.out.substr(0, expectedStart.size()), expectedStart);
  const std::string expectedEnd = " \"scenarios\": [],\n \"size\": [\n  256.0,\n  256.0\n ]\n}\n";
  // Must stop the test here: with a shorter output the unsigned subtraction below would wrap round
  // and substr would throw.
  ASSERT_GE(run1.out.size(), expectedEnd.size());
  EXPECT_EQ(run1.out.substr(run1.out.size() - expectedEnd.size()), expectedEnd);
  EXPECT_EQ(run1.out.find("origin"), std::string::npos);  // only when georeferenced
}

TEST_F(IsolatedRun, MapsThatCannotBeReadFailWithTheReadersMessage) {
  // The path is expected twice in the message, once from the command and once from the reader.
  const std::string missing = t / "none.json";
  RunResult r = runWith({"--info", missing});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cannot load " + missing + ": cannot open " + missing +
                       ": No such file or directory\n");

  const std::string notJson = t.file("bad.json", "x{");
  r = runWith({"--validate", notJson});
  EXPECT_EQ(r.code, 1);
  // rfind with position 0 tests whether the text starts this way. The rest is the JSON parser's
  // own wording and is left open; r.err is printed in case of a failure.
  EXPECT_EQ(r.err.rfind("cannot load " + notJson + ": [json.exception.parse_error.101]", 0), 0u)
      << r.err;
  // Positions are positional: an option in the map's slot is read as the map.
  r = runWith({"--export", "--no-props", "out.glb"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "cannot load --no-props: cannot open --no-props: No such file or directory\n");
  // The map is read before the argument count is checked.
  r = runWith({"--fix", missing});
  // The output path is missing as well, which alone would give the help and code 2; code 1 shows
  // that loading came first.
  EXPECT_EQ(r.code, 1);
}

// A pipe would block the reader for good, a folder gives no useful text:
// both are refused before they are opened.
TEST_F(IsolatedRun, MapPathsThatAreNoRegularFileAreRefusedAtOnce) {
  // Nobody ever opens the writing end, so a program that opened this pipe for reading would wait
  // for ever.
  const std::string pipe = t / "pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The folder's name ends in ".json" too, so the refusal can't come from the extension.
  const std::string folder = t.folder("folder.json");
  for (const auto& [path, reason] :
       {std::pair{pipe, "not a regular file"}, std::pair{folder, "Is a directory"}}) {
    // Goes through runWithStdout for its time limit: a program that blocks on the pipe gives code
    // -2 after a minute instead of hanging the test.
    const RunResult r = runWithStdout({"--info", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cannot load " + path + ": cannot open " + path + ": " + reason + "\n");
  }
}

// A pipeline must not take a full disk or a closed stream for a result.
TEST_F(IsolatedRun, OutputThatCannotBeWrittenFails) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Stdout where;
  };
  // /dev/full can be opened but fails writes for lack of space, while a closed stream fails as a
  // bad descriptor. Each command is tried with both.
  const Case cases[] = {
      {"info to a full device", {"--info", "map.json"}, {"/dev/full", false}},
      {"presets to a full device", {"--presets"}, {"/dev/full", false}},
      {"info to a closed stream", {"--info", "map.json"}, {"", true}},
      {"presets to a closed stream", {"--presets"}, {"", true}},
  };
  for (const Case& c : cases) {
    // runWithStdout takes its arguments literally, so the exchange of "map.json" that runWith does
    // is repeated here on a copy of the constant case.
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "map.json") a = map;
    const RunResult r = runWithStdout(args, c.where);
    EXPECT_EQ(r.code, 1) << c.name;
    // What follows the colon is the system's reason, which differs between a full device and a
    // closed stream, so just the start is compared.
    EXPECT_EQ(r.err.rfind("cannot write the output: ", 0), 0u) << c.name << ": " << r.err;
  }
}

TEST_F(IsolatedRun, PresetsPrintsTheBuiltInProfilesAsOneDocument) {
  const RunResult run = runWith({"--presets", "--ignored"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  // Together with the check of the last character this means exactly one line feed at the end and
  // no blank line inside.
  EXPECT_EQ(run.out.find("\n\n"), std::string::npos);
  // Indent 1, keys in byte order: the first preset opens the array.
  EXPECT_EQ(run.out.rfind("[\n {\n  \"lanes\": [\n   {\n    \"dir\": 0,\n    \"speed\": 0.0,\n", 0),
            0u)
      << run.out.substr(0, 80);
  // With indent 1 a preset's own keys stand two spaces in. The line feed and exactly two spaces in
  // the search text therefore count one name per preset and pass over names nested deeper.
  size_t names = 0;
  for (size_t at = run.out.find("\n  \"name\": "); at != std::string::npos;
       at = run.out.find("\n  \"name\": ", at + 1))
    ++names;
  // Must be changed whenever a built-in preset is added or removed.
  EXPECT_EQ(names, 16u);
  EXPECT_NE(run.out.find("\"name\": \"2-lane street\""), std::string::npos);
  // The profile is the map file's profile object, nested as JSON, not as text.
  EXPECT_NE(run.out.find("\"profile\": {"), std::string::npos);
  EXPECT_NE(run.out.find("\"type\": \"Sidewalk\""), std::string::npos);
}

TEST_F(IsolatedRun, AnythingElseIsTheWindowedStartUp) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"map.json"}, {"--self-test", "--auto"}, {"-psn_0_1234"}, {"-psn_0_1234", "map.json"},
  };
  // Without a display the windowed start-up ends at the window system.
  ScopedEnv display{"DISPLAY", std::nullopt};
  ScopedEnv dialogs{"TARVANE_NO_DIALOGS", "1"};
  for (const auto& args : cases) {
    const RunResult run = runWith(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    // The log may write to the same stream, so the message is searched for rather than compared.
    EXPECT_NE(run.err.find(kNoWindow), std::string::npos) << run.err;
  }
  // A start that fails at the window system has already made its log folder. The next two tests
  // check the opposite for runs that must end earlier.
  EXPECT_TRUE(std::filesystem::is_directory(t / "base/Support/Logs"));
}

TEST_F(IsolatedRun, UnknownOptionsAreUsageErrorsBeforeAnyWindow) {
  // The cases cover the edges of what counts as an option: letter case matters, a lone "-" is one,
  // and with several unknown ones the first is named. In the fifth case the "-psn" argument is
  // passed over and "--bogus" is named.
  const struct {
    std::vector<std::string> args;
    std::string option;  // the one named
  } cases[] = {
      {{"--help"}, "--help"},
      {{"-x"}, "-x"},
      {{"--INFO", "map.json"}, "--INFO"},
      {{"map.json", "--fullscreen", "-y"}, "--fullscreen"},
      {{"-psn_0_1234", "--bogus"}, "--bogus"},
      {{"-"}, "-"},
  };
  // With no display, a run that got as far as the window would end with code 1 and the fatal
  // message, so code 2 shows that it stopped before that.
  ScopedEnv display{"DISPLAY", std::nullopt};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const RunResult run = runWith(c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "unknown option " + c.option + "; tarvane --help-cli lists the commands\n");
  }
  // No log, settings, lock or user folder.
  EXPECT_TRUE(std::filesystem::is_empty(t / "home"));
  EXPECT_FALSE(std::filesystem::exists(t / "base"));
  EXPECT_FALSE(std::filesystem::exists(t / "config"));
}

TEST_F(IsolatedRun, WindowlessRunsCreateNoUserFolders) {
  // Gives "--list-assets" something to find.
  t.file("root/assets/Pack/car.obj");
  // The first entry spells out its type so that the list's element type can be deduced; the bare
  // braces after it are converted to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help-cli"},
                                               {"--info", "map.json"},
                                               {"--presets"},
                                               {"--list-assets"}}) {
    // The result is ignored on purpose: this test is about what is left on disk.
    runWith(args);
  }
  EXPECT_TRUE(std::filesystem::is_empty(t / "home"));
  EXPECT_FALSE(std::filesystem::exists(t / "base"));
  EXPECT_FALSE(std::filesystem::exists(t / "config"));
}

// The scenario bundles: the report line names the scenario and the version
// written, the files land beside the output.
TEST_F(IsolatedRun, ScenarioExportsReportWhatTheyWrote) {
  // Relative paths in the cases start from here, and the report lines repeat them as given.
  ScopedWorkingDir here(t.folder("work"));
  ASSERT_TRUE(saveMapFile(straightRoadMap().net, t / "work/road.json"));
  const struct {
    std::vector<std::string> args;
    std::string out;
    // The .osc case has null because its header carries no such attribute to look for.
    const char* revMinor;  // of every header, or null
  } cases[] = {
      {{"out/run.xosc", "--scenario", "cut-in"},
       "wrote out/run.xosc (+ run.xodr): Cut-in, OpenSCENARIO 1.2\n",
       "2"},
      {{"out/v3.xosc", "--scenario", "cut-in", "--osc-version", "1.3"},
       "wrote out/v3.xosc (+ v3.xodr): Cut-in, OpenSCENARIO 1.3\n",
       "3"},
      // The minor written is the one reported.
      {{"out/v5.XOSC", "--cut-in", "--osc-version", "1.5"},
       "wrote out/v5.XOSC (+ v5.xodr): Cut-in, OpenSCENARIO 1.3\n",
       "3"},
      {{"out/a.osc", "--scenario", "cut-in"},
       "wrote out/a.osc (+ .xodr): Cut-in, OpenSCENARIO 2.0 (draft)\n"
       "  note: OpenSCENARIO 2.0 is a draft translation: no 2.0 tool checked it\n",
       nullptr},
  };
  // The cases also show that "--cut-in" chooses the same scenario as "--scenario cut-in", and that
  // a minor above the highest is lowered: 1.5 is asked for, 1.3 is reported and revMinor is "3".
  // The "out" folder doesn't exist before the first export, which has to create it.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--export", "road.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runWith(args);
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    const std::filesystem::path output = t / ("work/" + c.args[0]);
    // The catalogue folder is named after the output without its extension: "out/v5.XOSC" has the
    // stem "v5", so the files are in "out/v5_catalogs".
    const std::string stem = output.stem().string();
    // replace_extension changes the path it is called on, hence the temporary copy. The .xodr is
    // written in lower case even beside "v5.XOSC".
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(output).replace_extension(".xodr")));
    if (!c.revMinor) continue;
    const std::string minor = std::string("revMinor=\"") + c.revMinor + "\"";
    // The scenario file and its catalogues must carry the same version, so each is searched for
    // the minor.
    for (const std::string& file :
         {output.string(), t / ("work/out/" + stem + "_catalogs/VehicleCatalog.xosc"),
          t / ("work/out/" + stem + "_catalogs/PedestrianCatalog.xosc"),
          t / ("work/out/" + stem + "_catalogs/MiscObjectCatalog.xosc")})
      EXPECT_NE(readBytes(file).find(minor), std::string::npos) << file;
  }
}

TEST_F(IsolatedRun, ScenarioExportsThatFailWriteNothingNew) {
  ScopedWorkingDir here(t.folder("work"));
  ASSERT_TRUE(saveMapFile(straightRoadMap().net, t / "work/road.json"));
  // No place on the sample junction fits the default template.
  for (const char* output : {"out/run.xosc", "out/run.osc"}) {
    // No "--scenario" is given, so the default template is tried. Both formats would write the
    // same run.xodr, whose absence is checked below.
    const RunResult r = runWith({"--export", "map.json", output});
    EXPECT_EQ(r.code, 1) << output;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("export failed: No place on this map fits: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(t / "work/out/run.xodr")) << output;
  }

  // A catalogue that cannot be replaced fails the export; the old files stay.
  ASSERT_EQ(runWith({"--export", "road.json", "out/run.xosc", "--cut-in"}).code, 0);
  const std::string document = readBytes(t / "work/out/run.xosc");
  std::filesystem::remove(t / "work/out/run_catalogs/MiscObjectCatalog.xosc");
  // A folder now has the catalogue's name, and a file can't take the place of a folder.
  t.folder("work/out/run_catalogs/MiscObjectCatalog.xosc");
  RunResult r = runWith({"--export", "road.json", "out/run.xosc", "--cut-in"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "export failed: cannot write out/run_catalogs/MiscObjectCatalog.xosc\n");
  // The scenario file itself could have been written, but a bundle that fails in one part must
  // leave the earlier document intact.
  EXPECT_EQ(readBytes(t / "work/out/run.xosc"), document);

  // A map saved under the name the bundle's OpenDRIVE file takes stays as it is.
  ASSERT_TRUE(saveMapFile(straightRoadMap().net, t / "work/same.xodr"));
  const std::string map = readBytes(t / "work/same.xodr");
  for (const char* output : {"same.xosc", "same.osc"}) {
    r = runWith({"--export", "same.xodr", output, "--cut-in"});
    EXPECT_EQ(r.code, 1) << output;
    EXPECT_EQ(r.err, "export failed: cannot write same.xodr: it is the map being exported\n");
    EXPECT_EQ(readBytes(t / "work/same.xodr"), map);
  }

  // A plain file stands where the output's folder would have to be, so nothing can be created
  // below it. The message names run.xodr, the bundle's first file to fail, not the run.osc that
  // was asked for.
  t.file("work/plain.txt", "not a folder");
  r = runWith({"--export", "road.json", "plain.txt/run.osc", "--cut-in"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "export failed: cannot write plain.txt/run.xodr\n");
  EXPECT_EQ(readBytes(t / "work/plain.txt"), "not a folder");
}
