// The written files as independent readers see them: xmllint, xmlstarlet
// and SUMO's netconvert, each run through an argument vector.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "odr_fixtures.h"
#include "odr_structure.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/golden.h"

using namespace tarvane;

namespace {

const char* const kSumoHome = "SUMO_HOME=/usr/share/sumo";

// A straight 80 m street of 3.2 m lanes at 50 km/h between verges and sidewalks.
Network residentialStreet() {
  Profile p = profileOf({laneOf(LaneVerge, 1.5f, 0.1f, 0), laneOf(LaneSidewalk, 2.0f, 0.15f, 0),
                         laneOf(LaneDriving, 3.2f, 0.0f, -1), laneOf(LaneDriving, 3.2f, 0.0f, 1),
                         laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneVerge, 1.5f, 0.1f, 0)});
  p.marks = {0, 1, 1, MarkDashedWhite, 1, 1, 0};
  for (ProfileLane& lane : p.lanes)
    if (lane.type == LaneDriving) lane.speed = 50.0f;
  return StraightRoad(80.0f, p).net;
}

Network steepRoad() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(150.0f, 15.0f, 40.0f));
  net.addRoad(a, b, streetAt50());
  return net;
}

Network tJunction() { return TJunction(streetAt50()).net; }

struct Fixture {
  const char* name;
  Network (*make)();
  bool netconvert;  // netconvert refuses a file without roads
};
const Fixture kFixtures[] = {
    {"empty", [] { return Network{}; }, false},
    {"residential", residentialStreet, true},
    {"curved_banked", curvedBankedRoad, true},
    {"steep", steepRoad, true},
    {"t_junction", tJunction, true},
};

bool hasLineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

struct WrittenFixture {
  std::string path;
  OdrStats stats;
};

WrittenFixture writeFixture(const TempFolder& t, const Fixture& f) {
  const Network net = f.make();
  GeoCache cache = windowlessCache();
  cache.update(net);
  WrittenFixture w;
  w.path = t / (std::string(f.name) + ".xodr");
  std::string error;
  EXPECT_TRUE(exportOpenDrive(net, cache, w.path, &error, &w.stats)) << error;
  return w;
}

}  // namespace

TEST(OdrTools, EveryFixtureIsWellFormedAndStructurallySound) {
  const bool xmllint = !findTool("xmllint").empty();
  const bool xmlstarlet = !findTool("xmlstarlet").empty();
  TempFolder t;
  for (const Fixture& f : kFixtures) {
    const WrittenFixture w = writeFixture(t, f);
    EXPECT_EQ(odrStructureProblem(readBytes(w.path)), "") << f.name;
    if (xmllint) {
      const ToolRun lint = runTool({"xmllint", "--noout", w.path});
      EXPECT_EQ(lint.code, 0) << f.name << ": " << lint.err;
      EXPECT_EQ(lint.err, "") << f.name;
    }
    if (xmlstarlet) {
      const ToolRun count =
          runTool({"xmlstarlet", "sel", "-t", "-v", "count(/OpenDRIVE/road)", w.path});
      EXPECT_EQ(count.code, 0) << f.name << ": " << count.err;
      EXPECT_EQ(count.out, std::to_string(w.stats.roads + w.stats.connectingRoads)) << f.name;
    }
  }
  if (!xmllint || !xmlstarlet) GTEST_SKIP() << "xmllint or xmlstarlet not installed";
}

TEST(OdrTools, NetconvertReadsEveryFixtureWithoutComplaint) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  TempFolder t;
  for (const Fixture& f : kFixtures) {
    if (!f.netconvert) continue;
    const WrittenFixture w = writeFixture(t, f);
    const std::string net = t / (std::string(f.name) + ".net.xml");
    const ToolRun run =
        runTool({"netconvert", "--opendrive-files", w.path, "-o", net}, {kSumoHome});
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.code, 0) << f.name << ": " << said;
    EXPECT_NE(said.find("Success."), std::string::npos) << f.name << ": " << said;
    EXPECT_FALSE(hasLineStartingWith(said, "Error:")) << f.name << ": " << said;
    EXPECT_FALSE(hasLineStartingWith(said, "Warning:")) << f.name << ": " << said;
  }
}

TEST(OdrTools, NetconvertSeesTheWrittenWidthsSpeedsAndLaneTypes) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  TempFolder t;
  const WrittenFixture w = writeFixture(t, kFixtures[1]);
  const std::string driving = t / "driving.net.xml";
  ASSERT_EQ(runTool({"netconvert", "--opendrive-files", w.path, "-o", driving}, {kSumoHome}).code,
            0);
  const std::string text = readBytes(driving);
  EXPECT_NE(text.find("speed=\"13.89\""), std::string::npos);
  EXPECT_NE(text.find("width=\"3.20\""), std::string::npos);

  const std::string all = t / "all.net.xml";
  const ToolRun run = runTool(
      {"netconvert", "--opendrive-files", w.path, "--opendrive.import-all-lanes", "-o", all},
      {kSumoHome});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const std::string every = readBytes(all);
  EXPECT_NE(every.find("type=\"sidewalk\""), std::string::npos);
  EXPECT_NE(every.find("type=\"border\""), std::string::npos);  // the verges
  EXPECT_NE(every.find("width=\"1.50\""), std::string::npos);
}
