#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "tools/foliage_state.h"
#include "tools/terrain_state.h"

namespace tarvane {

// Most placement attempts of one frame.
inline constexpr int32_t kMaxFoliageAttempts = 400;

// The next number in [0, 1) of the placement generator.
float foliageUniform(uint32_t& state);

// The attempts this frame for dt seconds of brushing; the rest of the last
// attempt is carried to the next frame.
int32_t foliageAttempts(FoliageToolState& state, float dt);

// Empties the spacing grid and enters every prop's plan position.
void rebuildSpacingGrid(FoliageToolState& state, const std::vector<Prop>& props);
// Whether no prop stands closer than the spacing (the 3 x 3 cells around).
bool spacingFree(const FoliageToolState& state, vec2 p);

// What keeps props away, gathered once a frame: the grid, the water, the
// roads with their reach and plan bounds, the junction surfaces.
struct FoliageObstacles {
  const Terrain* terrain = nullptr;
  bool avoidWater = true;
  bool avoidRoads = true;
  struct RoadReach {
    const RoadCurve* curve = nullptr;
    float reach = 0.0f;  // half the total width + 1.5 m
    vec2 lo{0.0f}, hi{0.0f};
  };
  std::vector<RoadReach> roads;
  struct Surface {
    std::vector<vec2> outline;
    vec2 lo{0.0f}, hi{0.0f};
  };
  std::vector<Surface> junctions;
};
FoliageObstacles foliageObstacles(const Network& network, const GeoCache& cache,
                                  const FoliageToolState& state);

// Whether a spot may not receive a prop: off the grid, in water, within
// 1.5 m of a road's edge or inside a junction surface.
bool foliageBlocked(const FoliageObstacles& obstacles, float x, float z, float height);

// The catalogue as the tool sees it: its entries and the lookup of a model id.
struct FoliageCatalog {
  const std::vector<AssetEntry>* entries = nullptr;
  std::function<int32_t(const std::string&)> find;
};

// One frame of the brush. clockMs seeds a new stroke's generator; pushUndo
// runs when a stroke starts. Returns whether props were placed or removed
// (the document changed) and, through erased, whether any was removed.
bool foliageFrame(FoliageToolState& state, Network& network, const GeoCache& cache,
                  const FoliageCatalog& catalog, const GroundToolInput& in, float dt,
                  uint64_t clockMs, const std::function<void()>& pushUndo, bool* erased);

}  // namespace tarvane
