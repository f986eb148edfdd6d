#pragma once

#include <cstdint>
#include <vector>

#include "geometry/terrain_change.h"
#include "model/terrain.h"
#include "model/types.h"

namespace tarvane {

// Water edit kernels. The water levels are a second grid on the height
// samples, NaN where dry. Plan points are (x, z) in world metres. Kernels
// that dig lower the ground towards level - depth and never raise it, and
// widen the terrain's height range to the new heights.

// Paints (or erases) water within `radius` metres (at least one cell) of the
// centre; the samples on the grid border are never touched. With a depth
// above 0 a paint also digs the bed: fully within 60 % of the radius, fading
// out at the rim. Always reports the brush square grown by one cell.
TerrainChange waterBrushOp(Terrain& terrain, vec2 centre, float radius, float level, bool erase,
                           float depth);

// Paints water over a plan polygon and 1.5 cells beyond its outline, or
// erases it inside and on the outline; border samples are never touched. A
// paint with a depth above 0 digs the bed, fading out over `feather` metres
// outside. Polygons of fewer than 3 points change nothing.
TerrainChange waterAreaOp(Terrain& terrain, const std::vector<vec2>& polygon, float level,
                          bool erase, float depth, float feather);

// The samples (index z resX + x, the start first) that a flood from the
// sample nearest the point covers up to the level: those connected to it
// through samples whose ground lies below the level. Empty when the start's
// ground is not below the level. `reachesEdge` (may be null) tells whether
// any flooded sample lies on the grid border.
std::vector<int32_t> floodBelow(const Terrain& terrain, vec2 point, float level, bool* reachesEdge);

// Floods from the point up to the level and sets that level on the flooded
// samples and their eight neighbours, so the surface meets the shore.
TerrainChange setWaterLevel(Terrain& terrain, vec2 point, float level, bool* reachesEdge);

// The highest level to which the basin under the point fills without
// reaching the grid border (found by bisection, to within 2^-22 of the
// search span); NaN when even a level 0.01 m above its ground spills.
float basinRimLevel(const Terrain& terrain, vec2 point);

// Carves a river bed along a plan course and fills it with water. The water
// level starts 0.3 m below the ground at each course point and never rises
// downstream; the bed lies `depth` below the level over the river's width and
// blends back to the ground over `bankWidth` beside it. Courses of fewer than
// 2 points change nothing.
TerrainChange carveRiverCourse(Terrain& terrain, const std::vector<vec2>& course, float width,
                               float depth, float bankWidth);

}  // namespace tarvane
