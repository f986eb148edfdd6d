#pragma once

#include <cstdint>
#include <vector>

#include "model/plan_geometry.h"
#include "model/shared_samples.h"
#include "model/types.h"

namespace tarvane {

struct RoadCurve;
struct MeshVertex;

// The terrain grid: resX x resZ samples, row by row along x, `cell` metres
// apart from (originX, originZ). Copies share the sample arrays until one
// of them writes through mutableHeights or mutableWater.
struct Terrain {
  int32_t resX = 513;
  int32_t resZ = 513;
  float cell = 2.0f;
  float originX = -512.0f;
  float originZ = -512.0f;
  SharedSamples heights;  // absent: level ground at 0
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  SharedSamples water;  // water levels, NaN where dry; absent: no water

  // Writable heights (created as zeros when absent); a shared array is copied first.
  float* mutableHeights();
  // Writable water levels (created as NaN when absent); a shared array is copied first.
  float* mutableWater();

  // Water layer: releases the water levels (the terrain has no water afterwards).
  void clearWater() { water.reset(); }

  // Height range over all samples, always including 0.
  void updateHeightRange();

  // ---- Grid queries and re-gridding ----
  // Plan positions are (x, z) in metres. The grid spans originX .. originX +
  // (resX - 1) * cell in x, likewise in z; its far edges are inside. A point
  // that is not finite lies outside; a grid whose cell is not finite and
  // positive reads as level ground without water.
  // Bilinear ground height; 0 outside the grid or without heights.
  float heightAt(float x, float z) const;
  // Unit ground normal from heights one cell to each side (0 outside the grid).
  vec3 normalAt(float x, float z) const;
  // Mean of the defined water levels at the corners of the cell holding the
  // point (constant within a cell); NaN where dry, outside or without water.
  float waterAt(float x, float z) const;
  // New sample counts for an extent in metres, keeping cell size and origin,
  // held to 2 .. kMaxTerrainSamples; heights and water are resampled from the
  // old grid (0 and dry beyond it). A count that is no number gives 2.
  void resize(float extentX, float extentZ);
  // The point lies within the grid widened by margin on every side.
  bool contains(float x, float z, float margin) const;
  // The point lies within tol of one of the grid's edges and not more than
  // tol outside the grid.
  bool nearEdge(vec2 p, float tol) const;
  // The nearest point on the grid's edge when it is within limit of p (via
  // the grid's rectangle), else p unchanged.
  vec2 snapToEdge(vec2 p, float limit) const;
  // Distance from one end of the road along which the ground stands more
  // than 2.5 m above it, starting past minLen + 3 m; between 1 and length - 0.5.
  float coveredLength(const RoadCurve& curve, bool fromStart, float minLen) const;

  // ---- Grid corner (geometry cache) ----
  // The grid's far corner in plan: ((resX - 1) x cell + originX, (resZ - 1) x cell + originZ).
  vec2 maxCorner() const {
    return vec2(float(resX - 1) * cell + originX, float(resZ - 1) * cell + originZ);
  }

  // ---- Water surface mesh (geometry cache) ----
  // Appends one quad per cell x0..x1-1 by z0..z1-1 (clamped to the grid) that
  // has a wet corner; dry corners take the mean of the wet ones. Indices count
  // from the vertex array's size on entry. Defined in the geometry library.
  void buildWaterMesh(int x0, int z0, int x1, int z1, std::vector<MeshVertex>& vertices,
                      std::vector<uint32_t>& indices) const;
};

// Most samples along one axis, as the map reader accepts them.
inline constexpr int32_t kMaxTerrainSamples = 8193;

}  // namespace tarvane
