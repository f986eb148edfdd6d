#pragma once

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// Where a decal lies: its centre, the unit axes along and across it on the
// surface, and its size across (metres). False when it sits on a road that
// is gone or has no cached curve.
bool decalPose(const Network& network, const GeoCache& cache, const Decal& decal, vec3& centre,
               vec3& along, vec3& across, float& acrossSize);

// Where a sign stands on its road (s clamped to the curve) and the
// horizontal unit direction its face looks to. False when its road or the
// road's cached curve is missing.
bool signPose(const Network& network, const GeoCache& cache, const Sign& sign, vec3& position,
              vec3& facing);

}  // namespace tarvane
