#pragma once

#include <cstdint>

#include "geometry/mesh_data.h"
#include "model/terrain.h"

namespace tarvane {

// Meshes of one terrain tile. Grid sample (x, z) lies at world
// (x cell + originX, z cell + originZ); a height array that does not hold one
// value per sample reads as level ground at 0, like an absent one.

// The samples x0..x1 by z0..z1 (inclusive) that one tile covers; neighbouring
// tiles share their edge samples.
struct TileExtent {
  int32_t x0 = 0;
  int32_t z0 = 0;
  int32_t x1 = -1;
  int32_t z1 = -1;
  // No cell to cover.
  bool empty() const { return x0 >= x1 || z0 >= z1; }
};

// Tile (i, j) of `tileSize` cells; the last tile of a row or column stops at
// the grid's edge. Empty for a tile that lies off the grid.
TileExtent terrainTileExtent(const Terrain& terrain, int32_t tileSize, int32_t i, int32_t j);

// Grass on gentle slopes fading to bare earth on steep ones, by the unit
// normal's y.
vec3 groundTint(const vec3& normal);

// Appends the ground at full detail, 0.04 m below the heights, with skirts
// down past 0 along the sides that lie on the grid's border.
void buildTileGround(const Terrain& terrain, const TileExtent& tile, Mesh& mesh);

// Appends the coarse ground: every 4th sample (and the tile's far edges),
// each at the lowest height around it so that it never pokes through the
// full mesh, with two-sided skirts 2 m deep on all four tile edges.
void buildTileCoarse(const Terrain& terrain, const TileExtent& tile, Mesh& mesh);

}  // namespace tarvane
