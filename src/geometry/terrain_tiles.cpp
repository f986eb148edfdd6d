#include "geometry/geo_cache.h"

// Hook: terrain tile meshes are not built yet. The update pass keeps the tile
// grid and calls this for every tile to rebuild; until the tile builder
// exists the tiles stay without meshes.
void GeoCache::buildTerrainTile(const Terrain&, int32_t, int32_t) {}
