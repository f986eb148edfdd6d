// The OpenDRIVE writer's own files read back: the counts it reports, and
// reference lines on the map's road curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <sstream>

#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "opendrive/odr_fixtures.h"
#include "opendrive/odr_structure.h"
#include "validate/validator.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

// How far a read reference line may lie from its map road's curve, in plan:
// the writer's 2 cm, which it keeps between its samples too.
constexpr double kCurveTolerance = 0.02;

struct Fixture {
  const char* name;
  Network (*make)();
};
const Fixture kFixtures[] = {
    {"curved banked road", curvedBankedRoad},
    {"t junction", [] { return TJunction(streetAt50()).net; }},
    {"priority", [] { return fourArms(ControlPriority).net; }},
    {"signals", [] { return fourArms(ControlSignals).net; }},
    {"roundabout", [] { return fourArms(ControlRoundabout).net; }},
    {"lane split", [] { return laneSplitHighway(); }},
    {"lane split aside", laneSplitAside},
    {"in line", streetsInLine},
    {"one ways then crossing", oneWaysThenCrossing},
    {"program", [] { return programJunction(); }},
};

// How many road ends meet at each node, in ascending order.
std::vector<int32_t> nodeDegrees(const Network& net) {
  std::vector<int32_t> degrees;
  for (const Node& n : net.nodes) degrees.push_back(net.nodeDegree(n.id));
  std::sort(degrees.begin(), degrees.end());
  return degrees;
}

int32_t countSignals(const XodrMap& map) {
  int32_t n = 0;
  for (const auto& [id, road] : map.roads) n += int32_t(road.signals.size());
  return n;
}

}  // namespace

TEST(XodrRoundTrip, WritersFixturesReadBackWithItsCounts) {
  for (const Fixture& f : kFixtures) {
    const Network net = f.make();
    GeoCache cache = windowlessCache();
    cache.update(net);
    OdrStats stats;
    const std::string text = openDriveText(net, cache, stats);
    const XodrMap map = readXodrText(text);
    EXPECT_EQ(map.skippedRoads, 0) << f.name;
    EXPECT_TRUE(map.notes.empty()) << f.name << ": " << map.notes.front();
    int32_t inJunction = 0;
    for (const auto& [id, road] : map.roads) inJunction += road.inJunction();
    EXPECT_EQ(int32_t(map.roads.size()), stats.roads + stats.connectingRoads) << f.name;
    EXPECT_EQ(inJunction, stats.connectingRoads) << f.name;
    EXPECT_EQ(int32_t(map.junctions.size()), stats.junctions) << f.name;
    EXPECT_EQ(countSignals(map), stats.signals) << f.name;
    ASSERT_FALSE(stats.roadMap.empty()) << f.name;
    for (const auto& [mapId, ref] : stats.roadMap) {
      const XodrRoad* road = map.road(std::to_string(ref.road));
      ASSERT_NE(road, nullptr) << f.name << " road " << ref.road;
      EXPECT_NEAR(road->length, ref.length, 1e-6) << f.name;
      const RoadGeo* geo = cache.findRoad(mapId);
      ASSERT_NE(geo, nullptr);
      double worst = 0.0;
      const int steps = std::max(2, int(road->length / 0.5));
      for (int i = 0; i <= steps; ++i) {
        const XodrPose p = referencePose(*road, road->length * i / steps);
        float d = 0.0f;
        geo->curve.project(vec3(float(p.x), 0.0f, float(-p.y)), &d);
        worst = std::max(worst, double(d));
      }
      EXPECT_LE(worst, kCurveTolerance) << f.name << " road " << ref.road;
    }
  }
}

// The checked-in export of the curved banked road reads as its export now
// counts it, and its pieces meet.
TEST(XodrRoundTrip, GoldenCurvedBankedRoad) {
  const std::string golden =
      std::string(TARVANE_SOURCE) + "/tests/opendrive/golden/curved_banked_road.xodr";
  const XodrMap map = readXodrFile(golden);
  const Network net = curvedBankedRoad();
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrStats stats;
  openDriveText(net, cache, stats);
  EXPECT_EQ(int32_t(map.roads.size()), stats.roads + stats.connectingRoads);
  EXPECT_EQ(int32_t(map.junctions.size()), stats.junctions);
  EXPECT_EQ(countSignals(map), stats.signals);
  for (const auto& [id, road] : map.roads) {
    EXPECT_FALSE(road.superelevation.empty()) << id;
    for (size_t i = 0; i + 1 < road.geometries.size(); ++i) {
      const XodrGeometry& g = road.geometries[i];
      const XodrPose end = geometryPose(g, g.length);
      EXPECT_LT(std::hypot(end.x - road.geometries[i + 1].x, end.y - road.geometries[i + 1].y),
                1e-3)
          << "road " << id << " geometry " << i;
    }
  }
}

// Every public network of the shared corpus imports (closed roads too), is
// written whole at 1.6, 1.7 and 1.8, reads back with the roads the writer
// counted, and the deep check finds no linked roads apart where they meet.
TEST(XodrRoundTrip, CorpusNetworksExportWholeAndMeetAtEveryLink) {
  if (sharedCorpus("opendrive").empty())
    GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  const std::vector<std::filesystem::path> files = sharedCorpusFiles("opendrive", ".xodr");
  ASSERT_EQ(files.size(), 20u);
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(net, file.string(), &error)) << error;
    GeoCache cache = windowlessCache();
    cache.update(net);
    for (const int32_t rev : {6, 7, 8}) {
      OdrStats stats;
      OdrOptions options;
      options.revMinor = rev;
      const std::string text = openDriveText(net, cache, stats, options);
      EXPECT_EQ(odrStructureProblem(text), "") << "1." << rev;
      const XodrMap map = readXodrText(text);
      EXPECT_EQ(int32_t(map.roads.size()), stats.roads + stats.connectingRoads) << "1." << rev;
      EXPECT_EQ(map.skippedRoads, 0) << "1." << rev;
      // Read back, the roads meet at their nodes as they did.
      Network back;
      ASSERT_TRUE(importOpenDrive(back, map, "written", &error)) << error;
      EXPECT_EQ(nodeDegrees(back), nodeDegrees(net)) << "1." << rev;
    }
    std::vector<Finding> findings;
    checkOpenDriveRoundTrip(net, cache, findings);
    for (const Finding& f : findings) EXPECT_NE(f.code, "odr-gap") << f.message;
  }
}

// The public example of motorway entries and exits: its splits are written
// with each trunk lane going on into one branch lane, and every linked lane
// meets its lane in the file and in the deep check; only the file's own
// links to lanes it lacks are not kept.
TEST(XodrRoundTrip, PublicEntriesAndExitsMeetAtEverySplit) {
  const std::filesystem::path file = sharedFault("odr/entries-and-exits.xodr");
  if (file.empty()) GTEST_SKIP() << "../shared/faults/odr is not beside the checkout";
  Network net;
  std::string error;
  OdrImportStats stats;
  ASSERT_TRUE(importOpenDrive(net, file.string(), &error, &stats)) << error;
  for (const std::string& note : stats.notes)
    EXPECT_NE(note.find("is not kept: a lane of it is not imported"), std::string::npos) << note;
  GeoCache cache = windowlessCache();
  cache.update(net);
  for (const bool deep : {false, true}) {
    const ValidationReport r = validateMap(net, cache, deep, "");
    for (const Finding& f : r.findings) {
      EXPECT_NE(f.code.rfind("odr-", 0), 0u) << f.code << " " << f.message;
      EXPECT_NE(f.code, "split-mismatch") << f.message;
    }
  }
}

// One-way roads, along and against their own direction: every version
// writes their traffic lanes on the side that runs their way, and the
// import gives the lanes back running the same way on a road in the same
// place.
TEST(XodrRoundTrip, OneWayRoadsComeBackRunningTheirWay) {
  Network net;
  const Profile along = presetNamed("One-way 2-lane");
  Profile against = along;
  for (ProfileLane& lane : against.lanes) lane.dir = -lane.dir;
  const uint32_t a = net.addRoad(net.addNode({0, 0, 0}), net.addNode({80, 0, 0}), along);
  const uint32_t b = net.addRoad(net.addNode({0, 0, 40}), net.addNode({80, 0, 40}), against);
  GeoCache cache = windowlessCache();
  cache.update(net);
  for (const int32_t rev : {6, 7, 8}) {
    SCOPED_TRACE(testing::Message() << "1." << rev);
    OdrStats stats;
    OdrOptions options;
    options.revMinor = rev;
    const std::string text = openDriveText(net, cache, stats, options);
    const XodrMap map = readXodrText(text);
    for (const uint32_t id : {a, b}) {
      const XodrRoad* road = map.road(std::to_string(stats.roadMap.at(id).road));
      ASSERT_NE(road, nullptr);
      ASSERT_EQ(road->sections.size(), 1u);
      EXPECT_FALSE(road->leftHandTraffic);
      for (const XodrLane& lane : road->sections[0].lanes) {
        if (lane.type == "driving") {
          EXPECT_EQ(lane.id < 0, id == a) << "lane " << lane.id;
        }
      }
    }

    Network back;
    std::string error;
    ASSERT_TRUE(importOpenDrive(back, map, "one-way", &error)) << error;
    ASSERT_EQ(back.roads.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      const Road& original = *net.findRoad(k == 0 ? a : b);
      const Road& imported = back.roads[k];
      // Same place, same direction, same lanes with the same ways.
      EXPECT_LT(glm::length(back.findNode(imported.a)->pos - net.findNode(original.a)->pos), 0.01f);
      EXPECT_LT(glm::length(back.findNode(imported.b)->pos - net.findNode(original.b)->pos), 0.01f);
      ASSERT_EQ(imported.profile.lanes.size(), original.profile.lanes.size());
      for (size_t i = 0; i < original.profile.lanes.size(); ++i) {
        EXPECT_EQ(imported.profile.lanes[i].type, original.profile.lanes[i].type) << i;
        EXPECT_EQ(imported.profile.lanes[i].dir, original.profile.lanes[i].dir) << i;
      }
    }
  }
}

// Two junctions 4.995 m apart: their setbacks leave a tenth of the road
// between them, which is written, and read back as the road that joins them.
TEST(XodrRoundTrip, AShortRoadBetweenTwoJunctionsKeepsThemJoined) {
  Network net;
  const Profile street = streetAt50();
  const uint32_t j1 = net.addNode({0, 0, 0});
  const uint32_t j2 = net.addNode({4.995f, 0, 0});
  net.addRoad(net.addNode({-40, 0, 0}), j1, street);
  net.addRoad(j1, net.addNode({0, 0, -40}), street);
  const uint32_t between = net.addRoad(j1, j2, street);
  net.addRoad(j2, net.addNode({44.995f, 0, 0}), street);
  net.addRoad(j2, net.addNode({4.995f, 0, 40}), street);
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrStats stats;
  const std::string text = openDriveText(net, cache, stats);
  const XodrMap map = readXodrText(text);
  const XodrRoad* written = map.road(std::to_string(stats.roadMap.at(between).road));
  ASSERT_NE(written, nullptr);
  EXPECT_LT(written->length, 0.5);
  EXPECT_EQ(written->predecessor.type, XodrLinkType::Junction);
  EXPECT_EQ(written->successor.type, XodrLinkType::Junction);

  Network back;
  OdrImportStats imported;
  std::string error;
  ASSERT_TRUE(importOpenDrive(back, map, "two junctions", &error, &imported)) << error;
  EXPECT_EQ(imported.roads, 5);
  EXPECT_EQ(imported.junctions, 2);
  EXPECT_EQ(imported.skipped, 0);
  EXPECT_EQ(nodeDegrees(back), (std::vector<int32_t>{1, 1, 1, 1, 3, 3}));
}
