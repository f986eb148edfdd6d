// The OpenDRIVE writer's own files read back: the counts it reports, and
// reference lines on the map's road curves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "import/xodr_map.h"
#include "opendrive/odr_fixtures.h"

using namespace tarvane;

namespace {

// How far a read reference line may lie from its map road's curve, in plan.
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
