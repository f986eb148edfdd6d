// The plan of a roundabout's mouths, kept with its junction in the
// geometry cache.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "geometry/geo_fixtures.h"
#include "odr_fixtures.h"
#include "opendrive/odr_writer.h"
#include "support/shape_maps.h"

namespace tarvane {
namespace {

std::shared_ptr<const MouthPlan> planOf(const GeoCache& cache, uint32_t node) {
  const JunctionMesh* j = cache.findJunction(node);
  if (!j || !j->mouthPlan) return nullptr;
  const std::lock_guard<std::mutex> hold(j->mouthPlan->lock);
  return j->mouthPlan->plan;
}

// A roundabout whose crowded arms' mouths move out along them is planned by
// the first export; the next export of the same map, and of a copy of the
// cache, reads that plan and writes the same file. Once one of its arms
// changes, the roundabout is planned again and written as a new cache
// writes it, never with the old arm's cuts.
TEST(OdrRoundabout, MouthPlanIsKeptUntilItsRoundaboutChanges) {
  Network net = shapeMap(ShapeFamily::Roundabout, 23);
  uint32_t centre = 0;
  for (const Node& n : net.nodes)
    if (n.control == ControlRoundabout) centre = n.id;
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrStats stats;
  const std::string first = openDriveText(net, cache, stats);
  const std::shared_ptr<const MouthPlan> plan = planOf(cache, centre);
  ASSERT_NE(plan, nullptr);
  ASSERT_FALSE(plan->cuts.empty());
  EXPECT_EQ(first, exportToText(net).text);
  EXPECT_EQ(openDriveText(net, cache, stats), first);
  EXPECT_EQ(planOf(cache, centre), plan);
  const GeoCache copy = cache;
  EXPECT_EQ(openDriveText(net, copy, stats), first);
  EXPECT_EQ(planOf(copy, centre), plan);

  // The first cut arm loses its outermost lane.
  const uint32_t arm = plan->cuts.front().road;
  Profile& profile = net.findRoad(arm)->profile;
  profile.lanes.pop_back();
  profile.fitToLanes();
  markRoadDirty(cache, net, arm);
  cache.update(net);
  EXPECT_EQ(planOf(cache, centre), nullptr);
  EXPECT_EQ(openDriveText(net, cache, stats), exportToText(net).text);
  const std::shared_ptr<const MouthPlan> again = planOf(cache, centre);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->madeFrom, plan->madeFrom);
}

}  // namespace
}  // namespace tarvane
