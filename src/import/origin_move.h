#pragma once

// Moving a map's simulation origin without moving it on Earth, and how
// finely single-precision floats resolve its farthest point.

#include "model/types.h"

namespace tarvane {

class Network;

// Puts map point p (its x and z; heights stay) at (0, 0). A georeferenced
// map keeps its place on Earth: the origin takes p's latitude and
// longitude, an automatic UTM zone is fixed to the one in effect, a
// local projection keeps the bearing of true north at p, and the rasters
// of the underlays move with the map.
void moveOrigin(Network& map, vec3 p);

// Metres between neighbouring floats at the largest |x| or |z| of the
// terrain grid's corners and the nodes.
double mapFloatPrecision(const Network& map);

}  // namespace tarvane
