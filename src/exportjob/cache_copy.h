#pragma once

#include "geometry/geo_cache.h"

namespace tarvane {

// Makes `to` a whole copy of `from`. The entries both hold by id keep their
// arrays, which are overwritten in place: copying the same map again costs
// the bytes alone, with no allocation and no fresh pages.
void copyCacheReusing(GeoCache& to, const GeoCache& from);

}  // namespace tarvane
