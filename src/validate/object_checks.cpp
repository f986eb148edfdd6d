/*
 * Measures each tunnel and barrier against the length of its road's cached curve and appends a
 * finding, with a fix keyed by the item's id, for those that do not fit.
 */
#include <algorithm>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

// Slack in s at a road's ends: on a road of length 100, an item reaching 100.8 passes and one
// reaching 101.5 is reported.
constexpr float kObjectTolerance = 1.0f;

}  // namespace

void checkObjects(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  for (const Tunnel& t : network.tunnels) {
    const RoadGeo* geo = cache.findRoad(t.road);
    const std::string id = std::to_string(t.id);
    // Without road geometry there is no length to compare, so the finding sits at the origin and
    // the range test is skipped.
    if (!geo) {
      Finding& f =
          addFinding(findings, 1, "orphan-tunnel",
                     "Tunnel " + id + " is on a road that no longer exists.", 4, t.id, vec3(0.0f));
      f.fixes.push_back(makeFix(15, "Delete the tunnel", t.id));
      continue;
    }
    const float L = geo->curve.length;
    // s0 and s1 may come in either order, hence max and min.
    if (std::max(t.s0, t.s1) > L + kObjectTolerance || std::min(t.s0, t.s1) < -kObjectTolerance) {
      Finding& f =
          addFinding(findings, 1, "tunnel-range",
                     "Tunnel " + id + " runs past the end of road " + std::to_string(t.road) + ".",
                     4, t.id, geo->curve.frameAt(L).pos);
      f.fixes.push_back(makeFix(16, "Trim it to the road", t.id));
    }
  }
  for (const Barrier& b : network.barriers) {
    const RoadGeo* geo = cache.findRoad(b.road);
    if (!geo) continue;
    const float L = geo->curve.length;
    if (std::max(b.s0, b.s1) <= L + kObjectTolerance) continue;
    Finding& f = addFinding(findings, 1, "barrier-range",
                            "Barrier " + std::to_string(b.id) + " runs past the end of road " +
                                std::to_string(b.road) + ".",
                            5, b.id, geo->curve.frameAt(L).pos);
    f.fixes.push_back(makeFix(17, "Trim it to the road", b.id));
  }
}

}  // namespace tarvane
