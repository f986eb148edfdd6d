// The geometry cache's roundabout mouths: planned by the writer's search
// once per changed roundabout and drawn by the junction build.
#include <cmath>
#include <memory>
#include <mutex>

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

}  // namespace

int32_t planRoundaboutMouths(const Network& network, GeoCache& cache) {
  if (cache.needsRebuild()) cache.update(network);
  bool unplanned = false;
  for (const auto& [id, junction] : cache.junctions) {
    if (!junction.mouthPlan) continue;
    const std::lock_guard<std::mutex> hold(junction.mouthPlan->lock);
    if (!junction.mouthPlan->plan || junction.mouthPlan->recheck) unplanned = true;
  }
  if (unplanned) {
    OdrExport ex{network, cache, {}, SpoolFile(), SpoolFile()};
    ex.drivesLeft = findCountry(network.country).drivesLeft;
    ex.keptPlansHold = true;
    roundaboutMouthCuts(ex);
  }
  int32_t changed = 0;
  for (const auto& [id, junction] : cache.junctions) {
    if (!junction.mouthPlan) continue;
    std::shared_ptr<const MouthPlan> plan;
    {
      const std::lock_guard<std::mutex> hold(junction.mouthPlan->lock);
      plan = junction.mouthPlan->plan;
    }
    if (drawsPlan(network, cache, id, plan.get())) continue;
    cache.dirtyNodes.insert(id);
    ++changed;
  }
  if (changed > 0) cache.update(network);
  return changed;
}

}  // namespace tarvane
