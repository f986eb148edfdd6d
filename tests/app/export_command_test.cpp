// "--export" end to end: report lines, exit codes and the files written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/map_file.h"
#include "geometry/geo_fixtures.h"
#include "opendrive/odr_fixtures.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Runs in a folder of its own, with a resource root and user folders of its own.
struct ExportRun : ::testing::Test {
  TempFolder t;
  ScopedEnv root{"TARVANE_ROOT", t.folder("root")};
  ScopedEnv home{"HOME", t.folder("home")};
  ScopedEnv base{"TARVANE_HOME", t / "base"};
  ScopedEnv config{"XDG_CONFIG_HOME", t / "config"};
  ScopedWorkingDir here{t.folder("work")};
  std::string straight = saveStraight();

  std::string saveStraight() {
    const std::string path = t / "work/straight.json";
    EXPECT_TRUE(saveMapFile(StraightRoad(60.0f).net, path));
    return "straight.json";
  }
  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), TARVANE_EXE);
    return runTool(args);
  }
};

}  // namespace

TEST_F(ExportRun, OpenDriveReportsWhatItWrote) {
  const struct {
    std::vector<std::string> args;
    const char* file;
    const char* line;
    const char* revMinor;
  } cases[] = {
      {{"out/s.xodr", "--odr-version", "1.7"},
       "out/s.xodr",
       "wrote out/s.xodr: OpenDRIVE 1.7, 1 roads, 0 connecting roads, 0 junctions, 0 signals "
       "(reference lines within 0.0 cm)\n",
       "7"},
      // The extension is found in any letter case; the minor falls back to the target's.
      {{"deep/er/S.XODR", "--simulator", "esmini"},
       "deep/er/S.XODR",
       "wrote deep/er/S.XODR: OpenDRIVE 1.6, 1 roads, 0 connecting roads, 0 junctions, 0 "
       "signals (reference lines within 0.0 cm)\n",
       "6"},
      // The minor written is the one reported.
      {{"s9.xodr", "--odr-version", "1.9"},
       "s9.xodr",
       "wrote s9.xodr: OpenDRIVE 1.8, 1 roads, 0 connecting roads, 0 junctions, 0 signals "
       "(reference lines within 0.0 cm)\n",
       "8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--export", straight};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    const std::string text = readBytes(t / (std::string("work/") + c.file));
    EXPECT_NE(text.find(std::string("revMinor=\"") + c.revMinor + "\""), std::string::npos)
        << c.file;
  }
}

TEST_F(ExportRun, UnwritableTargetsFailWithTheWritersMessage) {
  t.file("work/plain.txt", "not a folder");
  const ToolRun r = run({"--export", straight, "plain.txt/out.xodr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "export failed: cannot write plain.txt/out.xodr\n");
  EXPECT_EQ(readBytes(t / "work/plain.txt"), "not a folder");
}

TEST_F(ExportRun, OpenDriveNotesWhatItLeftOut) {
  // A lane split whose roads beyond it lie far beside the trunk's lanes.
  ASSERT_TRUE(saveMapFile(laneSplitAside(), t / "work/split.json"));
  const ToolRun r = run({"--export", "split.json", "split.xodr"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 junctions"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  note: lane split "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("junction left out\n"), std::string::npos) << r.out;
}
