#include "geometry/geo_cache.h"
#include "geometry/sign_mesh.h"

namespace tarvane {

void GeoCache::rebuildDecals(const Network& network) {
  decals.clear();
  for (const Decal& decal : network.decals) {
    setBuildContext(decal.road, 0, -1);
    if (decal.road == 0) {
      buildDecalMesh(decals, nullptr, nullptr, decal);
      continue;
    }
    // A decal whose road is gone (or not built yet) is left out.
    const Road* road = network.findRoad(decal.road);
    const RoadGeo* geo = road ? findRoad(decal.road) : nullptr;
    if (!geo) continue;
    buildDecalMesh(decals, &geo->curve, &road->profile, decal);
  }
  if (gpuUpload) decalGpu.uploadDecals(decals.paint.vertices, decals.paint.indices);
}

}  // namespace tarvane
