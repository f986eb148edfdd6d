#pragma once

#include <vector>

#include "geometry/terrain_change.h"
#include "model/terrain.h"
#include "model/types.h"

// Carves a river bed along a plan course (x, z points) and fills it with water.
// The water level starts 0.3 m below the ground at each course point and never
// rises downstream; the bed lies `depth` below the level over the river's
// width and blends back to the ground over `bankWidth` beside it. Courses of
// fewer than 2 points change nothing.
TerrainChange carveRiverCourse(Terrain& terrain, const std::vector<vec2>& course, float width,
                               float depth, float bankWidth);
