// "--import-xodr" end to end: messages, exit codes and the map written.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "import/xodr_fixtures.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/west_oakland.h"

using namespace tarvane;

namespace {

// Runs in a folder of its own, with a resource root and user folders of its own.
struct ImportRun : IsolatedFolders {
  ScopedWorkingDir here{t.folder("work")};

  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), TARVANE_EXE);
    return runTool(args);
  }
};

// A 30 m road and one of 0.2 m, which gives no map road.
std::string twoRoads() {
  return xodrDocument(xodrRoad("1", 30.0, xodrLine(0, 0, 0, 0, 30)) +
                      xodrRoad("2", 0.2, xodrLine(0, 0, 20, 0, 0.2)));
}

}  // namespace

TEST_F(ImportRun, XodrUsageFailuresAndSuccess) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--import-xodr"}, {"--import-xodr", "in.xodr"}}) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: tarvane --import-xodr <in.xodr> <out.json>\n");
  }

  const std::string text = twoRoads();
  t.file("work/cut.xodr", text.substr(0, text.size() / 2));
  t.file("work/empty.xodr", xodrDocument(""));
  t.file("work/good.xodr", text);
  t.file("work/one.xodr", xodrDocument(xodrRoad("1", 30.0, xodrLine(0, 0, 0, 0, 30))));
  t.file("work/blocker", "a file, not a folder");
  expectFailedRuns(
      "--import-xodr", t / "work",
      {
          {"cut.xodr", "out.json", "import failed: could not read the OpenDRIVE file: …"},
          {"gone.xodr", "out.json",
           "import failed: could not read the OpenDRIVE file: cannot open gone.xodr: No such file "
           "or directory\n"},
          {"empty.xodr", "out.json", "import failed: no roads found in empty.xodr\n"},
          {"one.xodr", "blocker/out.json", "import failed: cannot open blocker/out.json…"},
      });

  const ToolRun r = run({"--import-xodr", "good.xodr", "out.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "imported 1 roads, 0 junctions (1 skipped) -> out.json\n");
  Network back;
  ASSERT_TRUE(loadMapFile(back, t / "work/out.json"));
  EXPECT_EQ(back.roads.size(), 1u);
  EXPECT_EQ(back.nodes.size(), 2u);
}

TEST_F(ImportRun, WestOaklandFromNetconvert) {
  std::string why;
  const std::string xodr = westOaklandXodr(t, why);
  if (xodr.empty()) GTEST_SKIP() << why;
  const ToolRun r = run({"--import-xodr", xodr, "out.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Two of its roads are under 0.5 m long, kept because they join others;
  // two merges link a lane of traffic to one the map gives no traffic.
  EXPECT_EQ(r.out,
            "imported 79 roads, 38 junctions (0 skipped) -> out.json\n"
            "  note: junction 31: connection 0: lane link from -1 to -1 joins a lane of traffic to "
            "one without; the map pairs its lanes itself\n"
            "  note: junction 33: connection 0: lane link from -1 to -1 joins a lane of traffic to "
            "one without; the map pairs its lanes itself\n");

  const ToolRun info = run({"--info", "out.json"});
  ASSERT_EQ(info.code, 0) << info.err;
  const nlohmann::json doc = nlohmann::json::parse(info.out);
  // netconvert writes a UTM projection without lat_0: no georeference.
  EXPECT_EQ(doc["georeferenced"], false);
  EXPECT_EQ(doc["roads"].size(), 79u);
  const ToolRun exported = run({"--export", "out.json", "back.xodr"});
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_TRUE(std::filesystem::exists(t / "work/back.xodr"));
}

// What the map cannot keep of a file is said after the count: here the lane
// link of a direct junction that joins two lanes which both leave it.
TEST_F(ImportRun, XodrNotesFollowTheCount) {
  auto road = [](const char* id, double y, const char* end) {
    return xodrRoad(
        id, 30.0, xodrLine(0, 0, y, 0, 30), kTwoLanes,
        std::string("<link><") + end + " elementType=\"junction\" elementId=\"5\"/></link>");
  };
  auto connection = [](const char* from, const char* to) {
    return std::string("<connection id=\"") + from + to + "\" incomingRoad=\"" + from +
           "\" linkedRoad=\"" + to + "\" contactPoint=\"start\"><laneLink from=\"-1\" to=\"-1\"/>" +
           "</connection>";
  };
  t.file("work/direct.xodr",
         xodrDocument(road("1", 0, "successor") + road("2", 10, "predecessor") +
                      road("3", 20, "predecessor") + "<junction id=\"5\" type=\"direct\">" +
                      connection("1", "2") + connection("1", "3") + connection("2", "3") +
                      "</junction>\n"));
  const ToolRun r = run({"--import-xodr", "direct.xodr", "out.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "imported 3 roads, 1 junctions (0 skipped) -> out.json\n"
            "  note: direct junction 5: lane link road 2 lane -1 to road 3 lane -1 is not kept: "
            "its lanes do not run one into the other\n");
}
