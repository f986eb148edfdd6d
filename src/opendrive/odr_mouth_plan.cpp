// The geometry cache's roundabout mouths: the writer's search, installed as
// the cache's planner, plans each roundabout its update puts in question,
// and the junction build draws the plan.
#include <cmath>
#include <memory>

#include "geometry/geo_cache.h"
#include "model/country.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_writer.h"

namespace tarvane {

namespace {

// Whether the cache draws the junction's mouths as its plan has them.
bool drawsPlan(const Network& network, const GeoCache& cache, uint32_t node,
               const MouthPlan* plan) {
  constexpr float kSame = 1e-4f;  // metres
  for (const uint32_t id : network.roadsAtNode(node)) {
    const Road* road = network.findRoad(id);
    const RoadGeo* geo = cache.findRoad(id);
    if (!road || !geo || road->a == road->b) continue;
    for (const bool atStart : {true, false}) {
      if ((atStart ? road->a : road->b) != node) continue;
      float want = 0.0f;
      if (plan)
        for (const MouthPlan::Cut& c : plan->cuts)
          if (c.road == id) want = std::max(atStart ? c.start : c.end, 0.0f);
      if (std::fabs((atStart ? geo->startCut : geo->endCut) - want) > kSame) return false;
    }
  }
  return true;
}

void planMouths(const Network& network, GeoCache& cache) {
  std::map<uint32_t, std::shared_ptr<const MouthPlan>> plans;
  {
    OdrExport ex{network, cache, {}, SpoolFile(), SpoolFile()};
    ex.drivesLeft = findCountry(network.country).drivesLeft;
    plans = checkMouthPlans(ex, cache.mouthsInQuestion);
  }
  cache.mouthsInQuestion.clear();
  for (auto& [id, plan] : plans) {
    JunctionMesh* junction = cache.findJunction(id);
    if (!junction) continue;
    junction->mouthPlan = std::move(plan);
    if (!drawsPlan(network, cache, id, junction->mouthPlan.get())) cache.dirtyNodes.insert(id);
  }
}

}  // namespace

// Whoever links the writer has its caches plan their roundabouts' mouths.
const bool kMouthPlannerInstalled = (installMouthPlanner(&planMouths), true);

}  // namespace tarvane
