#pragma once

#include "tools/picking.h"

namespace tarvane {

struct ModelCache;

// Prop picking's model bounds, read from the renderer's loaded models (a
// model is loaded on first ask); the cache must outlive the lookup.
PropBoundsLookup modelCacheBounds(ModelCache& models);

}  // namespace tarvane
