/*
 * Two lookups that turn a prop's model name into its catalogue index, then into the loaded model,
 * and copy out its bounds with a scale or with its footprint arrays. Both return false with the
 * outputs untouched when either step finds nothing.
 */
#include "tools/ui/prop_bounds.h"

#include "render/asset_catalog.h"
#include "render/ui/model_cache.h"

namespace tarvane {

PropBoundsLookup modelCacheBounds(ModelCache& models) {
  return [&models](const std::string& model, vec3& min, vec3& max, float& scale) {
    const int32_t index = AssetCatalog::find(model);
    if (index < 0) return false;
    const GpuModel* loaded = models.get(index);
    if (!loaded) return false;
    min = loaded->boundsMin;
    max = loaded->boundsMax;
    // The scale comes from the catalogue entry; the bounds are passed on without it applied.
    scale = AssetCatalog::entries()[std::size_t(index)].scale;
    return true;
  };
}

PropShapeLookup modelCacheShapes(ModelCache& models) {
  return [&models](const std::string& model, PropModelShape& shape) {
    const int32_t index = AssetCatalog::find(model);
    if (index < 0) return false;
    const GpuModel* loaded = models.get(index);
    if (!loaded) return false;
    shape.boundsMin = loaded->boundsMin;
    shape.boundsMax = loaded->boundsMax;
    for (int32_t k = 0; k < 8; ++k) {
      shape.footprintMin[k] = loaded->footprintMin[k];
      shape.footprintMax[k] = loaded->footprintMax[k];
    }
    return true;
  };
}

}  // namespace tarvane
