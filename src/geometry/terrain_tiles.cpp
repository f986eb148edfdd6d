/*
 * Turns one tile of the terrain grid into meshes of full-detail ground, coarse ground and water.
 * The cache's tile builder drives the work: it finds which samples the tile covers, fills one mesh
 * buffer with the full ground, uploads it, empties the buffer for the coarse ground, and then
 * collects the water in separate arrays. Ground heights and normals are read through a clamped
 * view of the whole grid, so neighbouring tiles agree on the samples they share. The ground
 * builders append and offset their indices by the vertices already present, so the buffer must be
 * emptied between uploads.
 */
#include "geometry/terrain_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/geometric.hpp>
#include <vector>

#include "geometry/geo_cache.h"

namespace tarvane {

namespace {

constexpr float kGroundDrop = 0.04f;    // the ground sits this far below the heights
constexpr float kBorderSkirt = 1.5f;    // map-border skirts reach this far below 0 or the ground
constexpr float kCoarseSkirt = 2.0f;    // coarse skirts hide the seams to full-detail neighbours
constexpr int32_t kCoarseStep = 4;      // the coarse mesh samples every 4th grid line
constexpr int32_t kCoarseMinTile = 16;  // smaller tiles have no coarse mesh
constexpr float kMaterialGrass = 2.0f;
constexpr float kMaterialWater = 0.0f;
const vec3 kGrassTint(0.46f, 0.70f, 0.32f);
const vec3 kEarthTint(0.80f, 0.68f, 0.54f);
const vec3 kSkirtTint(0.46f, 0.38f, 0.30f);

// Heights at clamped sample indices; 0 without a usable height array.
struct HeightGrid {
  const float* h = nullptr;
  int32_t resX = 0;
  int32_t resZ = 0;
  float cell = 1.0f;
  float originX = 0.0f;
  float originZ = 0.0f;

  explicit HeightGrid(const Terrain& t)
      : resX(t.resX), resZ(t.resZ), cell(t.cell), originX(t.originX), originZ(t.originZ) {
    // An array of the wrong size leaves h null, so later reads give 0 instead of running past its
    // end.
    if (t.resX > 0 && t.resZ > 0 && t.heights.size() == size_t(t.resX) * size_t(t.resZ))
      h = t.heights.data();
  }

  float at(int32_t x, int32_t z) const {
    if (!h) return 0.0f;
    // Clamping lets callers ask for samples beyond the border and get the nearest edge sample.
    // With resX = 33, x = -2 reads column 0 and x = 40 reads column 32.
    x = std::clamp(x, 0, resX - 1);
    z = std::clamp(z, 0, resZ - 1);
    return h[size_t(z) * size_t(resX) + size_t(x)];
  }
  float worldX(int32_t x) const { return float(x) * cell + originX; }
  float worldZ(int32_t z) const { return float(z) * cell + originZ; }
  // Central differences `reach` samples to each side.
  vec3 normal(int32_t x, int32_t z, int32_t reach) const {
    // The height differences are not divided by the span, since that would only change the length,
    // which normalize removes. With cell 1, reach 1 and heights 0 and 2 on either side in x, (-2,
    // 2, 0) becomes about (-0.71, 0.71, 0).
    return glm::normalize(vec3(at(x - reach, z) - at(x + reach, z), 2.0f * float(reach) * cell,
                               at(x, z - reach) - at(x, z + reach)));
  }
};

MeshVertex groundVertex(const vec3& pos, const vec3& normal) {
  MeshVertex v;
  v.pos = pos;
  v.normal = normal;
  v.tint = groundTint(normal);
  v.material = kMaterialGrass;
  return v;
}

// Triangles of a lattice of `columns` x `rows` vertices starting at `base`.
void appendLatticeIndices(int32_t columns, int32_t rows, uint32_t base,
                          MeshArray<uint32_t>& indices) {
  const uint32_t w = uint32_t(columns);
  for (uint32_t r = 0; r + 1 < uint32_t(rows); ++r) {
    for (uint32_t k = 0; k + 1 < w; ++k) {
      // p and q are neighbours in one row, s and t the same columns in the next. With 3 columns
      // and base 10 the first cell is p 10, q 11, s 13, t 14. Both triangles face up as long as
      // rows run along +z and columns along +x.
      const uint32_t p = base + r * w + k;
      const uint32_t q = p + 1;
      const uint32_t s = p + w;
      const uint32_t t = s + 1;
      indices.insert(indices.end(), {p, s, t, p, t, q});
    }
  }
}

// The skirt along one side of the tile that lies on the grid's border, from
// sample (x, z) `steps` samples in direction (dx, dz).
void appendBorderSkirt(const HeightGrid& g, int32_t x, int32_t z, int32_t dx, int32_t dz,
                       int32_t steps, const vec3& normal, Mesh& mesh) {
  for (int32_t k = 0; k < steps; ++k) {
    const int32_t px = x + k * dx;
    const int32_t pz = z + k * dz;
    const int32_t qx = px + dx;
    const int32_t qz = pz + dz;
    const float hp = g.at(px, pz) - kGroundDrop;
    const float hq = g.at(qx, qz) - kGroundDrop;
    // Including 0 takes the skirt of high ground all the way down to -1.5, while a dip pushes it
    // deeper: ends at -3 and 2 give -4.5.
    const float bottom = std::min({hp, hq, 0.0f}) - kBorderSkirt;
    const vec3 corners[4] = {{g.worldX(px), hp, g.worldZ(pz)},
                             {g.worldX(qx), hq, g.worldZ(qz)},
                             {g.worldX(qx), bottom, g.worldZ(qz)},
                             {g.worldX(px), bottom, g.worldZ(pz)}};
    // Each quad gets four vertices of its own, because the ground vertices on the same edge carry
    // a different normal and tint.
    const uint32_t n = uint32_t(mesh.vertices.size());
    for (const vec3& c : corners) {
      MeshVertex v;
      v.pos = c;
      v.normal = normal;
      v.tint = kSkirtTint;
      v.material = kMaterialGrass;
      mesh.vertices.push_back(v);
    }
    mesh.indices.insert(mesh.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
  }
}

// from, from + 4, ... below to, then to itself.
std::vector<int32_t> coarseLine(int32_t from, int32_t to) {
  std::vector<int32_t> line;
  // The far end is included even when the last step is shorter, so adjoining tiles meet on the
  // same grid line: 0 to 10 gives 0, 4, 8, 10.
  for (int32_t v = from; v < to; v += kCoarseStep) line.push_back(v);
  line.push_back(to);
  return line;
}

}  // namespace

TileExtent terrainTileExtent(const Terrain& terrain, int32_t tileSize, int32_t i, int32_t j) {
  TileExtent e;
  if (tileSize < 1 || i < 0 || j < 0 || terrain.resX < 2 || terrain.resZ < 2) return e;
  // In 64 bits: a tile index far off the grid must not wrap back onto it.
  const int64_t x0 = int64_t(i) * tileSize;
  const int64_t z0 = int64_t(j) * tileSize;
  // The last sample starts no cell, hence resX - 1. With 33 samples and tiles of 16 cells, tile 0
  // covers 0..16, tile 1 covers 16..32, and tile 2 would start at 32 and stays empty.
  if (x0 >= terrain.resX - 1 || z0 >= terrain.resZ - 1) return e;
  e.x0 = int32_t(x0);
  e.z0 = int32_t(z0);
  e.x1 = int32_t(std::min<int64_t>(terrain.resX - 1, x0 + tileSize));
  e.z1 = int32_t(std::min<int64_t>(terrain.resZ - 1, z0 + tileSize));
  return e;
}

vec3 groundTint(const vec3& normal) {
  // Pure grass while normal.y is at least 0.88, pure earth from 0.58 down; at 0.73 e is 0.5 and
  // the two mix equally.
  const float e = std::clamp((1.0f - normal.y - 0.12f) / 0.3f, 0.0f, 1.0f);
  const float s = e * e * (3.0f - 2.0f * e);
  return kGrassTint * (1.0f - s) + kEarthTint * s;
}

void buildTileGround(const Terrain& terrain, const TileExtent& tile, Mesh& mesh) {
  if (tile.empty()) return;
  const HeightGrid g(terrain);
  const int32_t w = tile.x1 - tile.x0 + 1;
  const int32_t rows = tile.z1 - tile.z0 + 1;
  const uint32_t base = uint32_t(mesh.vertices.size());
  mesh.vertices.reserve(mesh.vertices.size() + size_t(w) * size_t(rows));
  // z must stay the outer loop: appendLatticeIndices expects the vertices row by row, w to a row.
  for (int32_t z = tile.z0; z <= tile.z1; ++z)
    for (int32_t x = tile.x0; x <= tile.x1; ++x)
      mesh.vertices.push_back(groundVertex(vec3(g.worldX(x), g.at(x, z) - kGroundDrop, g.worldZ(z)),
                                           g.normal(x, z, 1)));
  appendLatticeIndices(w, rows, base, mesh.indices);

  const int32_t cellsX = tile.x1 - tile.x0;
  const int32_t cellsZ = tile.z1 - tile.z0;
  // The four tests are independent, so a corner tile gets two skirts and a tile spanning the whole
  // grid gets four.
  if (tile.z0 == 0)
    appendBorderSkirt(g, tile.x0, tile.z0, 1, 0, cellsX, vec3(0.0f, 0.0f, -1.0f), mesh);
  if (tile.z1 == terrain.resZ - 1)
    appendBorderSkirt(g, tile.x0, tile.z1, 1, 0, cellsX, vec3(0.0f, 0.0f, 1.0f), mesh);
  if (tile.x0 == 0)
    appendBorderSkirt(g, tile.x0, tile.z0, 0, 1, cellsZ, vec3(-1.0f, 0.0f, 0.0f), mesh);
  if (tile.x1 == terrain.resX - 1)
    appendBorderSkirt(g, tile.x1, tile.z0, 0, 1, cellsZ, vec3(1.0f, 0.0f, 0.0f), mesh);
}

void buildTileCoarse(const Terrain& terrain, const TileExtent& tile, Mesh& mesh) {
  if (tile.empty()) return;
  const HeightGrid g(terrain);
  const std::vector<int32_t> xs = coarseLine(tile.x0, tile.x1);
  const std::vector<int32_t> zs = coarseLine(tile.z0, tile.z1);
  const int32_t columns = int32_t(xs.size());
  const int32_t rows = int32_t(zs.size());
  const uint32_t base = uint32_t(mesh.vertices.size());
  for (int32_t z : zs) {
    for (int32_t x : xs) {
      float low = -kGroundDrop;
      if (g.h) {
        float m = 1e9f;
        // Two samples each way is half of kCoarseStep, so the windows of adjacent coarse vertices
        // meet: those of samples 0 and 4 share sample 2, and no full-detail sample between them is
        // missed. A larger step needs a wider window.
        for (int32_t dz = -2; dz <= 2; ++dz)
          for (int32_t dx = -2; dx <= 2; ++dx) m = std::min(m, g.at(x + dx, z + dz));
        low = m - kGroundDrop;
      }
      // The normal is measured over the coarse spacing, so it follows the broad slope rather than
      // bumps between the coarse samples.
      mesh.vertices.push_back(
          groundVertex(vec3(g.worldX(x), low, g.worldZ(z)), g.normal(x, z, kCoarseStep)));
    }
  }
  appendLatticeIndices(columns, rows, base, mesh.indices);

  // Edge lists in lattice order: first row, last row, first column, last column.
  auto lattice = [&](int32_t r, int32_t k) { return base + uint32_t(r * columns + k); };
  std::vector<std::vector<uint32_t>> edges(4);
  for (int32_t k = 0; k < columns; ++k) {
    edges[0].push_back(lattice(0, k));
    edges[1].push_back(lattice(rows - 1, k));
  }
  for (int32_t r = 0; r < rows; ++r) {
    edges[2].push_back(lattice(r, 0));
    edges[3].push_back(lattice(r, columns - 1));
  }
  for (const std::vector<uint32_t>& edge : edges) {
    for (size_t k = 0; k + 1 < edge.size(); ++k) {
      // a and b are copies because the insert below can reallocate the vertex array, which would
      // leave references dangling.
      const MeshVertex a = mesh.vertices[edge[k]];
      const MeshVertex b = mesh.vertices[edge[k + 1]];
      MeshVertex lowB = b;
      MeshVertex lowA = a;
      lowB.pos.y -= kCoarseSkirt;
      lowA.pos.y -= kCoarseSkirt;
      const uint32_t n = uint32_t(mesh.vertices.size());
      mesh.vertices.insert(mesh.vertices.end(), {a, b, lowB, lowA});
      // Both windings: the skirt is seen from either side.
      mesh.indices.insert(mesh.indices.end(),
                          {n, n + 1, n + 2, n, n + 2, n + 3, n, n + 2, n + 1, n, n + 3, n + 2});
    }
  }
}

void Terrain::buildWaterMesh(int x0, int z0, int x1, int z1, std::vector<MeshVertex>& vertices,
                             std::vector<uint32_t>& indices) const {
  if (water.empty() || z0 >= z1) return;
  if (resX < 2 || resZ < 2 || water.size() != size_t(resX) * size_t(resZ)) return;
  // Only cells inside the grid: a wider request must not read past the arrays.
  x0 = std::max(x0, 0);
  z0 = std::max(z0, 0);
  x1 = std::min(x1, resX - 1);
  z1 = std::min(z1, resZ - 1);
  // Supplies the ground level for the depth; without usable heights the depth is measured from 0.
  const HeightGrid g(*this);
  const float* w = water.data();
  for (int z = z0; z < z1; ++z) {
    for (int x = x0; x < x1; ++x) {
      const int cx[4] = {x, x + 1, x + 1, x};
      const int cz[4] = {z, z, z + 1, z + 1};
      float level[4];
      int wet = 0;
      float sum = 0.0f;
      for (int c = 0; c < 4; ++c) {
        level[c] = w[size_t(cz[c]) * size_t(resX) + size_t(cx[c])];
        // NaN marks a corner without water, and one wet corner is enough to draw the cell.
        if (!std::isnan(level[c])) {
          ++wet;
          sum += level[c];
        }
      }
      if (wet == 0) continue;
      // Dry corners take the mean of the wet ones, so the surface runs on into the shore: levels
      // 2, 2, 5 and NaN put the dry corner at 3.
      const float mean = sum / float(wet);
      // Cells do not share vertices, since the same dry corner can get a different level in each
      // cell around it.
      const uint32_t n = uint32_t(vertices.size());
      for (int c = 0; c < 4; ++c) {
        const float y = std::isnan(level[c]) ? mean : level[c];
        MeshVertex v;
        v.pos = vec3(g.worldX(cx[c]), y, g.worldZ(cz[c]));
        v.normal = vec3(0.0f, 1.0f, 0.0f);
        v.tint = vec3(y - g.at(cx[c], cz[c]), 0.0f, 0.0f);  // depth; negative below ground
        v.material = kMaterialWater;
        vertices.push_back(v);
      }
      indices.insert(indices.end(), {n, n + 3, n + 2, n, n + 2, n + 1});
    }
  }
}

void GeoCache::buildTerrainTile(const Terrain& terrain, int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= tilesX || j >= tilesZ) return;
  const size_t index = size_t(j) * size_t(tilesX) + size_t(i);
  // The index must fit all three tile lists, as each of them is written with it below.
  if (index >= groundTiles.size() || index >= groundLodTiles.size() || index >= waterTiles.size())
    return;
  const TileExtent tile = terrainTileExtent(terrain, tileSize, i, j);
  Mesh mesh;
  if (gpuUpload) {
    // A headless cache would only throw the ground away, so it skips it.
    buildTileGround(terrain, tile, mesh);
    groundTiles[index].upload(mesh.vertices, mesh.indices);
    if (tileSize >= kCoarseMinTile) {
      mesh.vertices.clear();
      mesh.indices.clear();
      buildTileCoarse(terrain, tile, mesh);
      groundLodTiles[index].upload(mesh.vertices, mesh.indices);
    }
    mesh.vertices.clear();
    mesh.indices.clear();
  }
  std::vector<MeshVertex> waterVertices;
  std::vector<uint32_t> waterIndices;
  if (!tile.empty())
    terrain.buildWaterMesh(tile.x0, tile.z0, tile.x1, tile.z1, waterVertices, waterIndices);
  // Without uploads only the index count is kept, at 6 per drawn cell, so three such cells give
  // 18.
  if (gpuUpload)
    waterTiles[index].upload(waterVertices, waterIndices);
  else
    waterTiles[index].indexCount = int32_t(waterIndices.size());
}

}  // namespace tarvane
