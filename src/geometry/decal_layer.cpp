#include "geometry/geo_cache.h"

namespace tarvane {

// Hook: the layer of free-standing decals is not built yet; the update pass
// calls this whenever the layer is marked dirty or roads were rebuilt.
void GeoCache::rebuildDecals(const Network&) {}

}  // namespace tarvane
