#pragma once

#include <vector>

#include "geometry/terrain_change.h"
#include "model/plan_geometry.h"
#include "model/terrain.h"
#include "model/types.h"

namespace tarvane {

struct RoadCurve;

// Ground edit kernels. Plan points are (x, z) in world metres. Each kernel
// changes the heights it covers with a weight that falls off towards its
// edge, widens the terrain's height range to the new heights and returns the
// rectangle of changed samples grown by one cell (unchanged when no height
// differs). Kernels whose sample range is empty write nothing.

// Operations of the brush and the area, for a sample height h, weight w and
// strength k: raise (h + w k), lower (h - w k), flatten (towards the target by
// clamp(w k, 0, 1)), smooth (towards the mean of the four neighbours as they
// were before the call, by clamp(w k, 0, 1)); any other value leaves the
// heights as they are. A road band conforms where the others flatten.
enum TerrainOp : int {
  kTerrainRaise = 0,
  kTerrainLower = 1,
  kTerrainFlatten = 2,
  kTerrainSmooth = 3,
  kTerrainConform = 2,
};

// Circular brush of `radius` metres (at least one cell) with the weight
// (1 - d^2)^2 of the relative distance d; samples at the radius are untouched.
TerrainChange terrainBrushOp(Terrain& terrain, vec2 centre, float radius, TerrainOp op,
                             float strength, float target);

// A plan polygon: weight 1 inside and on the outline, fading to 0 over
// `feather` metres outside. Polygons of fewer than 3 points change nothing.
TerrainChange terrainAreaOp(Terrain& terrain, const std::vector<vec2>& polygon, float feather,
                            TerrainOp op, float strength, float target);

// A band along a road's reference line: weight 1 within `halfWidth` of the
// line in plan, fading to 0 over `falloff` metres beyond. Operations: raise
// (h + w k), lower (h - w k), conform (towards 0.08 m below the line's
// height at the nearest point, by w; the strength plays no part); any other
// value leaves the heights. Strips of fewer than 2 samples change nothing.
TerrainChange terrainRoadOp(Terrain& terrain, const RoadCurve& strip, float halfWidth,
                            float falloff, TerrainOp op, float strength);

}  // namespace tarvane
