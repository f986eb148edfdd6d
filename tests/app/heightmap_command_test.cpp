// "--import-heightmap" end to end: the range it prints, the map it writes, its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run_tarvane.h"
#include "export/heightmap.h"
#include "files/map_file.h"
#include "model/network.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Runs the program's heightmap import as a separate process and checks its exit code, its printed
// text and the map it leaves. The fixture saves a level map and a 2 x 2 picture holding the lowest
// and highest 16-bit samples into "work", which is also the working directory, so tests name files
// without a folder. Each test adds its own input there and passes only the arguments after the
// option, since run() puts the program and option in front.
struct HeightmapRun : IsolatedFolders {
  ScopedWorkingDir here{t.folder("work")};

  HeightmapRun() {
    Network net;  // 513 x 513 samples of level ground
    EXPECT_TRUE(saveMapFile(net, t / "work/map.json"));
    std::string png;
    EXPECT_TRUE(encodePng16(2, 2, {0, 65535, 65535, 0}, png));
    t.file("work/hm.png", png);
  }
  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {TARVANE_EXE, "--import-heightmap"});
    return runTool(args);
  }
};

}  // namespace

TEST_F(HeightmapRun, RangesPrintedAsWritten) {
  const struct {
    std::vector<std::string> heights;
    std::string line;
  } cases[] = {
      {{"0", "100"}, "terrain 0.0 .. 100.0 m -> out.json\n"},
      {{"50", "150"}, "terrain 50.0 .. 150.0 m -> out.json\n"},
      {{"50"}, "terrain 0.0 .. 100.0 m -> out.json\n"},  // a lone minimum is ignored
      {{}, "terrain 0.0 .. 100.0 m -> out.json\n"},
      {{"-20.5", "-3"}, "terrain -20.5 .. -3.0 m -> out.json\n"},
  };
  // Each round writes the same out.json again. Its grid must keep the 513 samples of the input
  // map, not take the picture's 2.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"map.json", "hm.png", "out.json"};
    args.insert(args.end(), c.heights.begin(), c.heights.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
    Network back;
    ASSERT_TRUE(loadMapFile(back, t / "work/out.json"));
    EXPECT_EQ(back.terrain.resX, 513);
  }
}

TEST_F(HeightmapRun, RawCopiesOneToOne) {
  std::string raw;
  // Low byte first. k * 13 wraps at 65536, so neighbours stay distinct and both bytes vary: k =
  // 5041 gives 65533, k = 5042 gives 10.
  for (int k = 0; k < 513 * 513; ++k) {
    const uint16_t v = uint16_t(k * 13);
    raw.push_back(char(v & 0xff));
    raw.push_back(char(v >> 8));
  }
  t.file("work/grid.r16", raw);
  // With the range 0 to 65535 one raw step is one metre, so each height must equal its sample.
  const ToolRun r = run({"map.json", "grid.r16", "out.json", "0", "65535"});
  ASSERT_EQ(r.code, 0) << r.err;
  Network back;
  ASSERT_TRUE(loadMapFile(back, t / "work/out.json"));
  const float* h = back.terrain.heights.data();
  ASSERT_NE(h, nullptr);
  // ASSERT stops at the first wrong sample instead of printing up to 263169 failures.
  for (int k = 0; k < 513 * 513; ++k) ASSERT_NEAR(h[k], float(uint16_t(k * 13)), 1e-2f) << k;
}

TEST_F(HeightmapRun, FailuresWriteNothing) {
  std::string thin;
  ASSERT_TRUE(encodePng16(1, 5, {0, 1, 2, 3, 4}, thin));
  t.file("work/thin.png", thin);
  // A file in the place of a folder makes blocker/out.json impossible to open.
  t.file("work/blocker", "a file, not a folder");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // a prefix when it ends in "…"
  } cases[] = {
      {{},
       2,
       "usage: tarvane --import-heightmap <map.json> <heightmap.png|.r16> <out.json> [minHeight "
       "maxHeight]\n"},
      {{"map.json", "hm.png"},
       2,
       "usage: tarvane --import-heightmap <map.json> <heightmap.png|.r16> <out.json> [minHeight "
       "maxHeight]\n"},
      {{"map.json", "thin.png", "out.json"},
       1,
       "heightmap import failed: a heightmap image must be at least 2 x 2 pixels\n"},
      {{"gone.json", "hm.png", "out.json"}, 1, "heightmap import failed: …"},
      {{"map.json", "gone.png", "out.json"},
       1,
       "heightmap import failed: cannot read gone.png: No such file or directory\n"},
      {{"map.json", "hm.png", "blocker/out.json"}, 1, "heightmap import failed: cannot open …"},
  };
  for (const auto& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string ellipsis = "…";
    // The ellipsis takes several bytes in UTF-8, so its own size is cut off, not one character.
    if (c.err.ends_with(ellipsis))
      EXPECT_TRUE(r.err.starts_with(c.err.substr(0, c.err.size() - ellipsis.size()))) << r.err;
    else
      EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(t / "work/out.json"));
  }
}
