#pragma once

#include "geometry/geo_cache.h"
#include "model/lane_pos.h"
#include "model/network.h"

namespace tarvane {

// The world point of a lane position: s clamped to the road's curve, the lane
// clamped to its lanes (-1 is lane 0), lateral added to the lane's centre and
// the lane surface's height added straight up. dir, when given, gets the unit
// 3D tangent turned the way the lane's traffic drives. False with the outputs
// untouched when the road, its cache entry or its lanes are missing.
bool lanePositionToWorld(const Network& network, const GeoCache& cache, const LanePos& pos,
                         vec3& point, vec3* dir = nullptr);

}  // namespace tarvane
