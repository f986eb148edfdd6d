// A roundabout's mouths planned where its junction geometry is built: what
// the cache draws (road ends, crosswalks, give-way lines) is what the
// OpenDRIVE file holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "geometry/geo_fixtures.h"
#include "opendrive/odr_writer.h"
#include "support/left_hand_maps.h"
#include "support/roundabout_maps.h"
#include "support/shape_maps.h"
#include "validate/validator.h"

namespace tarvane {
namespace {

struct PlanMap {
  const char* name;
  Network (*make)(uint32_t);
  uint32_t seed;
};
// Crowded arms (23, 40), then arms of 1 to 4 lanes, some with medians.
const PlanMap kPlanMaps[] = {
    {"crowded", [](uint32_t s) { return shapeMap(ShapeFamily::Roundabout, s); }, 23},
    {"crowded", [](uint32_t s) { return shapeMap(ShapeFamily::Roundabout, s); }, 40},
    {"seeded", [](uint32_t s) { return seededRoundabout(s); }, 3},
    {"seeded", [](uint32_t s) { return seededRoundabout(s); }, 8},
    {"seeded", [](uint32_t s) { return seededRoundabout(s); }, 17},
};

pugi::xml_node plannedRoad(const pugi::xml_document& doc, uint32_t road) {
  const std::string name = "road " + std::to_string(road);
  for (const pugi::xml_node r : doc.child("OpenDRIVE").children("road"))
    if (name == r.attribute("name").value()) return r;
  return {};
}

// Distances from the nearer written end of the road's crosswalks and
// give-way lines, each with whether it lies at the start.
std::vector<std::pair<double, bool>> writtenMouthMarks(const pugi::xml_node& road) {
  std::vector<std::pair<double, bool>> out;
  const double length = road.attribute("length").as_double();
  auto add = [&](double s) { out.push_back({std::min(s, length - s), s < length / 2.0}); };
  for (const pugi::xml_node o : road.child("objects").children("object"))
    if (std::string(o.attribute("name").value()) == "crosswalk") {
      const double s = o.attribute("s").as_double(), l = o.attribute("length").as_double();
      EXPECT_GE(s - l / 2.0, -0.01) << road.attribute("name").value();
      EXPECT_LE(s + l / 2.0, length + 0.01) << road.attribute("name").value();
      add(s);
    }
  for (const pugi::xml_node g : road.child("signals").children("signal"))
    if (std::string(g.attribute("name").value()) == "Give-way line")
      add(g.attribute("s").as_double());
  return out;
}

// How far the junction's outline misses the outer corners of the road's
// drawn mouth at the node: the larger of the two.
float outlineMiss(const GeoCache& cache, const Road& road, uint32_t node) {
  const RoadGeo& geo = *cache.findRoad(road.id);
  const JunctionMesh& junction = *cache.findJunction(node);
  const float s = road.a == node ? geo.startSetback : geo.curve.length - geo.endSetback;
  const CurveFrame f = geo.curve.frameAt(s);
  std::vector<float> bounds;
  road.profile.boundariesAt(s, bounds);
  float worst = 0.0f;
  for (const float t : {bounds.front(), bounds.back()}) {
    const vec3 p = f.pos + f.lateral * t;
    float best = 1e9f;
    for (const vec3& q : junction.outline) best = std::min(best, std::hypot(p.x - q.x, p.z - q.z));
    worst = std::max(worst, best);
  }
  return worst;
}

// Seeded roundabouts in three hands, their cache planned by its own update:
// every road's drawn surface ends where its written road ends and the
// junction's outline meets it there, every crosswalk and give-way line the
// cache paints lies as far from its drawn mouth as the file's from the
// written one (and the file has no other), every marking lies on its road;
// rebuilding everything keeps every plan, the deep check finds nothing, and
// a new cache writes the same file.
TEST(OdrMouthPlan, TheDrawnMouthsAreTheWrittenOnes) {
  constexpr double kSame = 0.1;  // metres
  int32_t moved = 0;
  for (const PlanMap& map : kPlanMaps) {
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(std::string(map.name) + " seed " + std::to_string(map.seed) + ", " + hand.name);
      const Network net = hand.make(map.make(map.seed));
      GeoCache cache = windowlessCache();
      cache.update(net);
      std::map<uint32_t, std::shared_ptr<const MouthPlan>> plans;
      for (const auto& [id, junction] : cache.junctions) plans[id] = junction.mouthPlan;
      cache.allDirty = true;
      cache.update(net);
      for (const auto& [id, junction] : cache.junctions)
        EXPECT_EQ(junction.mouthPlan, plans[id]) << "junction " << id;
      OdrStats stats;
      const std::string text = openDriveText(net, cache, stats);
      GeoCache fresh = windowlessCache();
      fresh.update(net);
      OdrStats freshStats;
      EXPECT_EQ(openDriveText(net, fresh, freshStats), text);
      // The deep check reads the one plan too.
      for (const Finding& f : validateMap(net, cache, true, "").findings)
        EXPECT_NE(f.code.rfind("odr-", 0), 0u) << f.code << " " << f.message;
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_string(text.c_str()));
      for (const Road& road : net.roads) {
        const RoadGeo& geo = *cache.findRoad(road.id);
        const auto ref = stats.roadMap.find(road.id);
        ASSERT_NE(ref, stats.roadMap.end()) << road.id;
        const double drawn0 = geo.startSetback, drawn1 = geo.curve.length - geo.endSetback;
        EXPECT_NEAR(ref->second.sOffset, drawn0, kSame) << "start of road " << road.id;
        EXPECT_NEAR(ref->second.end, drawn1, kSame) << "end of road " << road.id;
        if (geo.startCut > 0.0f || geo.endCut > 0.0f) ++moved;
        for (const uint32_t node : {road.a, road.b})
          if (net.findNode(node)->control == ControlRoundabout) {
            EXPECT_LE(outlineMiss(cache, road, node), kSame) << "outline at road " << road.id;
          }
        std::vector<std::pair<double, bool>> painted;
        for (const MeshTag& tag : geo.mesh.tags) {
          if (tag.kind < kStopLineTag || tag.kind > kTextTag) continue;
          EXPECT_GE(tag.s0, drawn0 - 0.01) << "marking off road " << road.id;
          EXPECT_LE(tag.s1, drawn1 + 0.01) << "marking off road " << road.id;
          if (tag.kind != kCrosswalkTag && tag.kind != kYieldLineTag) continue;
          const double c = (double(tag.s0) + double(tag.s1)) / 2.0;
          painted.push_back({std::min(c - drawn0, drawn1 - c), c - drawn0 < drawn1 - c});
        }
        const pugi::xml_node written = plannedRoad(doc, road.id);
        ASSERT_TRUE(written) << road.id;
        const std::vector<std::pair<double, bool>> placed = writtenMouthMarks(written);
        EXPECT_EQ(placed.size(), painted.size()) << "markings of road " << road.id;
        for (const auto& [d, atStart] : painted) {
          bool found = false;
          for (const auto& [w, wStart] : placed)
            found = found || (wStart == atStart && std::fabs(w - d) <= kSame);
          EXPECT_TRUE(found) << "road " << road.id << ": marking " << d << " m from its mouth";
        }
      }
    }
  }
  // Mouths moved in every hand of the crowded maps at least.
  EXPECT_GE(moved, 6);
}

// Two roads joining an arm at its far end make a junction there, which
// trims the arm: the roundabout's plan is then the one a new cache makes of
// the map as it now is.
TEST(OdrMouthPlan, AJunctionAtAnArmsFarEndHasTheRoundaboutPlannedAgain) {
  Network net = shapeMap(ShapeFamily::Roundabout, 23);
  const uint32_t centre = roundaboutNode(net);
  GeoCache cache = windowlessCache();
  cache.update(net);
  const std::shared_ptr<const MouthPlan> before = cache.findJunction(centre)->mouthPlan;
  ASSERT_NE(before, nullptr);
  ASSERT_FALSE(before->cuts.empty());
  const Road& arm = *net.findRoad(before->cuts.front().road);
  const uint32_t far = arm.a == centre ? arm.b : arm.a;
  const vec3 at = net.findNode(far)->pos;
  const Profile profile = arm.profile;
  for (const float side : {-1.0f, 1.0f}) {
    const uint32_t road =
        net.addRoad(far, net.addNode(at + vec3(side * 40.0f, 0.0f, side * 25.0f)), profile);
    markRoadDirty(cache, net, road);
  }
  cache.update(net);
  GeoCache fresh = windowlessCache();
  fresh.update(net);
  const std::shared_ptr<const MouthPlan> kept = cache.findJunction(centre)->mouthPlan;
  const std::shared_ptr<const MouthPlan> made = fresh.findJunction(centre)->mouthPlan;
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(kept->madeFrom, before->madeFrom) << "the arm is trimmed at its far end";
  EXPECT_EQ(kept->madeFrom, made->madeFrom);
  OdrStats one, two;
  EXPECT_EQ(openDriveText(net, cache, one), openDriveText(net, fresh, two));
}

// An arm whose cross-section changes gets its roundabout planned again:
// the drawn mouths follow the new plan, never the old arm's cut.
TEST(OdrMouthPlan, AChangedRoundaboutIsPlannedAgain) {
  Network net = shapeMap(ShapeFamily::Roundabout, 23);
  GeoCache cache = windowlessCache();
  cache.update(net);
  uint32_t arm = 0;
  for (const Road& road : net.roads) {
    const RoadGeo& geo = *cache.findRoad(road.id);
    if (geo.startCut > 0.0f || geo.endCut > 0.0f) arm = road.id;
  }
  ASSERT_NE(arm, 0u);
  Profile& profile = net.findRoad(arm)->profile;
  profile.lanes.pop_back();
  profile.fitToLanes();
  markRoadDirty(cache, net, arm);
  cache.update(net);
  GeoCache fresh = windowlessCache();
  fresh.update(net);
  for (const Road& road : net.roads) {
    const RoadGeo& a = *cache.findRoad(road.id);
    const RoadGeo& b = *fresh.findRoad(road.id);
    EXPECT_FLOAT_EQ(a.startSetback, b.startSetback) << road.id;
    EXPECT_FLOAT_EQ(a.endSetback, b.endSetback) << road.id;
  }
  OdrStats one, two;
  EXPECT_EQ(openDriveText(net, cache, one), openDriveText(net, fresh, two));
}

}  // namespace
}  // namespace tarvane
