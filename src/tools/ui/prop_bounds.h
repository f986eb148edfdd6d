#pragma once

#include "tools/picking.h"
#include "tools/prop_shape.h"

namespace tarvane {

struct ModelCache;

// Prop picking's model bounds, read from the renderer's loaded models (a
// model is loaded on first ask); the cache must outlive the lookup.
PropBoundsLookup modelCacheBounds(ModelCache& models);
// The sight check's model shapes from the same cache, on the same terms.
PropShapeLookup modelCacheShapes(ModelCache& models);

}  // namespace tarvane
