// The plan of a roundabout's mouths, kept with its junction in the
// geometry cache.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "geometry/geo_fixtures.h"
#include "odr_fixtures.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_writer.h"
#include "support/left_hand_maps.h"
#include "support/roundabout_maps.h"
#include "support/shape_maps.h"

namespace tarvane {
namespace {

std::shared_ptr<const MouthPlan> planOf(const GeoCache& cache, uint32_t node) {
  const JunctionMesh* j = cache.findJunction(node);
  return j ? j->mouthPlan : nullptr;
}

// A roundabout whose crowded arms' mouths move out along them is planned by
// the cache's own update; every export of the map, and of a copy of the
// cache, reads that plan and writes the same file, and a road elsewhere
// changing leaves it as it is. Once one of its arms changes, the roundabout
// is planned again and written as a new cache writes it, never with the
// old arm's cuts.
TEST(OdrRoundabout, MouthPlanIsKeptUntilItsRoundaboutChanges) {
  Network net = shapeMap(ShapeFamily::Roundabout, 23);
  const uint32_t centre = roundaboutNode(net);
  GeoCache cache = windowlessCache();
  cache.update(net);
  const std::shared_ptr<const MouthPlan> plan = planOf(cache, centre);
  ASSERT_NE(plan, nullptr);
  ASSERT_FALSE(plan->cuts.empty());
  OdrStats stats;
  const std::string first = openDriveText(net, cache, stats);
  EXPECT_EQ(first, exportToText(net).text);
  EXPECT_EQ(openDriveText(net, cache, stats), first);
  EXPECT_EQ(planOf(cache, centre), plan);
  const GeoCache copy = cache;
  EXPECT_EQ(openDriveText(net, copy, stats), first);
  EXPECT_EQ(planOf(copy, centre), plan);

  const uint32_t far =
      net.addRoad(net.addNode(vec3(0.0f, 0.0f, -400.0f)), net.addNode(vec3(80.0f, 0.0f, -400.0f)),
                  net.roads.front().profile);
  markRoadDirty(cache, net, far);
  cache.update(net);
  EXPECT_EQ(planOf(cache, centre), plan);

  // The first cut arm loses its outermost lane.
  const uint32_t arm = plan->cuts.front().road;
  Profile& profile = net.findRoad(arm)->profile;
  profile.lanes.pop_back();
  profile.fitToLanes();
  markRoadDirty(cache, net, arm);
  cache.update(net);
  const std::shared_ptr<const MouthPlan> again = planOf(cache, centre);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->madeFrom, plan->madeFrom);
  EXPECT_EQ(openDriveText(net, cache, stats), exportToText(net).text);
}

// The written road of a map road.
pugi::xml_node writtenRoad(const pugi::xml_document& doc, uint32_t road) {
  const std::string name = "road " + std::to_string(road);
  for (const pugi::xml_node r : doc.child("OpenDRIVE").children("road"))
    if (name == r.attribute("name").value()) return r;
  return {};
}

// A mouth a roundabout moves out along its arm takes the crosswalk and the
// give-way line the editor paints at the drawn mouth with it: each lies as
// far from the written road's end as from the drawn one, and whole on the
// road; the export says which mouths moved. In all three hands.
TEST(OdrRoundabout, MarkingsKeepTheirPlaceAgainstAMovedMouth) {
  for (const uint32_t seed : {23u, 40u}) {
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(std::string(hand.name) + ", seed " + std::to_string(seed));
      const Network net = hand.make(shapeMap(ShapeFamily::Roundabout, seed));
      const uint32_t centre = roundaboutNode(net);
      GeoCache cache = windowlessCache();
      cache.update(net);
      OdrStats stats;
      const std::string text = openDriveText(net, cache, stats);
      const std::shared_ptr<const MouthPlan> plan = planOf(cache, centre);
      ASSERT_NE(plan, nullptr);
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_string(text.c_str()));
      int32_t checked = 0;
      for (const MouthPlan::Cut& cut : plan->cuts) {
        const Road& road = *net.findRoad(cut.road);
        const bool atStart = road.a == centre;
        const float moved = atStart ? cut.start : cut.end;
        if (!(moved > 0.0f)) continue;
        const std::string said = "road " + std::to_string(road.id) + ": its mouth at roundabout " +
                                 std::to_string(centre) + " lies";
        bool named = false;
        for (const std::string& note : stats.notes) named = named || note.rfind(said, 0) == 0;
        EXPECT_TRUE(named) << said;
        const pugi::xml_node written = writtenRoad(doc, road.id);
        ASSERT_TRUE(written) << road.id;
        const double length = written.attribute("length").as_double();
        std::vector<std::pair<double, double>> placed;  // distance from the mouth, length
        for (const pugi::xml_node o : written.child("objects").children("object"))
          if (std::string(o.attribute("name").value()) == "crosswalk") {
            const double s = o.attribute("s").as_double(), l = o.attribute("length").as_double();
            EXPECT_GE(s - l / 2.0, -0.01) << "crosswalk of road " << road.id;
            EXPECT_LE(s + l / 2.0, length + 0.01) << "crosswalk of road " << road.id;
            placed.push_back({atStart ? s : length - s, l});
          }
        for (const pugi::xml_node g : written.child("signals").children("signal"))
          if (std::string(g.attribute("name").value()) == "Give-way line") {
            const double s = g.attribute("s").as_double();
            placed.push_back({atStart ? s : length - s, 0.0});
          }
        const RoadGeo& geo = *cache.findRoad(road.id);
        const double drawnEnd = atStart ? geo.startSetback : geo.curve.length - geo.endSetback;
        for (const MeshTag& tag : geo.mesh.tags) {
          if (tag.kind != kCrosswalkTag && tag.kind != kYieldLineTag) continue;
          const double c = (double(tag.s0) + double(tag.s1)) / 2.0;
          const double d = std::fabs(c - drawnEnd);
          if (d > geo.curve.length / 2.0) continue;  // the far end's
          bool found = false;
          for (const auto& [at, l] : placed) found = found || std::fabs(at - d) <= 0.1;
          EXPECT_TRUE(found) << "road " << road.id << ": marking " << d
                             << " m from the drawn mouth";
          ++checked;
        }
      }
      EXPECT_GT(checked, 0);
    }
  }
}

}  // namespace
}  // namespace tarvane

// The mouth search takes answers from those at more and less room instead of
// working them out: each so taken equals the one worked out, on the seeded
// roundabouts of both kinds in every hand.
TEST(OdrRoundabout, InferredMouthAnswersAreTheWorkedOutOnes) {
  struct Case {
    const char* kind;
    Network (*make)(uint32_t);
    std::vector<uint32_t> seeds;
  };
  const Case cases[] = {
      {"seeded roundabout",
       [](uint32_t s) { return seededRoundabout(s); },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"roundabout shape",
       [](uint32_t s) { return shapeMap(ShapeFamily::Roundabout, s); },
       {1, 2, 3, 5, 11, 12}},
  };
  MouthInferenceAudit audit;
  auditMouthInferences(&audit);
  for (const Case& c : cases)
    for (const uint32_t seed : c.seeds)
      for (const MapHand& hand : kMapHands) {
        const MouthInferenceAudit before = audit;
        exportToText(hand.make(c.make(seed)), 8);
        EXPECT_EQ(audit.differing, before.differing)
            << c.kind << " " << seed << ", " << hand.name << ": "
            << audit.differing - before.differing << " of " << audit.inferred - before.inferred
            << " inferred answers differ";
      }
  auditMouthInferences(nullptr);
  // The search infers often enough for the table to say something.
  EXPECT_GT(audit.inferred, 50);
}
