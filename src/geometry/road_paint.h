#pragma once

#include "geometry/geo_cache.h"

namespace tarvane {

// Everything painted on one road between s0 and s1: lane lines, special lane
// paint, painted areas and the paint at junction ends (by the end kinds).
void buildRoadPaint(MeshData& mesh, const Network& network, const Road& road, const RoadGeo& geo,
                    float s0, float s1);

}  // namespace tarvane
