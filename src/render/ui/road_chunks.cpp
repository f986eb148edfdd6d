/*
 * Merges the meshes of a large road network into one set of GPU meshes per grid cell, so that a
 * frame needs fewer draw calls. updateChunks has to run before drawChunkSolids: it groups roads
 * and junctions by chunkKey, rebuilds the cells whose member hash changed and records the index
 * range of each member. drawChunkSolids uses those ranges to draw a chunk in runs of equal
 * highlight colour. Both share the renderer's chunks map, whose GPU meshes are released before an
 * entry is dropped.
 */
#include "render/ui/road_chunks.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "geometry/geo_cache.h"
#include "render/fnv_hash.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// The mesh pointer leads into the GeoCache, so a Gathered must not outlive the updateChunks call
// that made it.
struct Gathered {
  uint64_t id;
  const MeshData* mesh;
  int32_t serial;
};

template <typename Vertex>
void appendLayer(MeshArray<Vertex>& vertices, MeshArray<uint32_t>& indices,
                 const MeshArray<Vertex>& moreVertices, const MeshArray<uint32_t>& more) {
  // Indices count from the start of their own mesh, so they are shifted by the vertices already
  // merged: with 100 in place, index 3 becomes 103. The base has to be read before the insert.
  const uint32_t base = uint32_t(vertices.size());
  vertices.insert(vertices.end(), moreVertices.begin(), moreVertices.end());
  for (uint32_t i : more) indices.push_back(i + base);
}

void releaseChunk(RoadChunk& chunk) {
  chunk.solid.release();
  chunk.paint.release();
  chunk.overlay.release();
}

// Centre of the solid vertices; false when there are none.
bool solidCentre(const MeshData& mesh, float& cx, float& cz) {
  if (mesh.solid.vertices.empty()) return false;
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const MeshVertex& v : mesh.solid.vertices) {
    lo = glm::min(lo, v.pos);
    hi = glm::max(hi, v.pos);
  }
  cx = (lo.x + hi.x) * 0.5f;
  cz = (lo.z + hi.z) * 0.5f;
  return true;
}

}  // namespace

// floor keeps cells even across zero, where a plain cast would put -50 and 50 into the same cell.
// A centre of (-50, 450) gives x = -1, z = 2 and the key 0xFFFFFFFF00000002. z goes through
// uint32_t so that a negative one leaves the upper half alone.
uint64_t chunkKey(float cx, float cz) {
  const int64_t x = int64_t(std::floor(cx / kChunkCell));
  const int64_t z = int64_t(std::floor(cz / kChunkCell));
  return (uint64_t(x) << 32) ^ uint64_t(uint32_t(z));
}

void Renderer::updateChunks(const GeoCache& cache) {
  if (cache.generation == chunkRevision && cache.lineage == chunkLineage) return;
  chunkRevision = cache.generation;
  chunkLineage = cache.lineage;
  chunked = cache.roads.size() + cache.junctions.size() > std::size_t(kChunkThreshold);
  if (!chunked) {
    for (auto& [key, chunk] : chunks) releaseChunk(chunk);
    chunks.clear();
    return;
  }

  std::map<uint64_t, std::vector<Gathered>> cells;
  for (const auto& [id, geo] : cache.roads) {
    if (!geo.uploaded) continue;
    const float cx = (geo.boundsMin.x + geo.boundsMax.x) * 0.5f;
    const float cz = (geo.boundsMin.z + geo.boundsMax.z) * 0.5f;
    cells[chunkKey(cx, cz)].push_back({uint64_t(id), &geo.mesh, geo.serial});
  }
  for (const auto& [id, junction] : cache.junctions) {
    float cx = 0.0f, cz = 0.0f;
    // A node where roads just meet has no surface to merge.
    if (!junction.uploaded || !solidCentre(junction.mesh, cx, cz)) continue;
    cells[chunkKey(cx, cz)].push_back(
        {uint64_t(id) + kChunkJunctionBit, &junction.mesh, junction.serial});
  }

  for (auto it = chunks.begin(); it != chunks.end();) {
    if (cells.count(it->first)) {
      ++it;
      continue;
    }
    releaseChunk(it->second);
    it = chunks.erase(it);
  }

  for (auto& [key, members] : cells) {
    // Sorting by id makes the hash and the merge order independent of the order in which the cache
    // yields its entries.
    std::sort(members.begin(), members.end(),
              [](const Gathered& a, const Gathered& b) { return a.id < b.id; });
    uint64_t hash = kFnvBasis;
    for (const Gathered& m : members)
      hash = (hash ^ (m.id * 2654435761ull + uint64_t(int64_t(m.serial)))) * kFnvPrime;
    RoadChunk& chunk = chunks[key];
    // A new entry has no vertex array yet, so it is built whatever its hash; otherwise equal ids
    // and serials mean that the uploaded merge still holds.
    if (hash == chunk.memberHash && chunk.solid.vao != 0) continue;
    chunk.memberHash = hash;
    chunk.members.clear();
    Mesh solid;
    DecalMesh paint, overlay;
    for (const Gathered& m : members) {
      const uint32_t first = uint32_t(solid.indices.size());
      appendLayer(solid.vertices, solid.indices, m.mesh->solid.vertices, m.mesh->solid.indices);
      chunk.members.push_back({m.id, first, uint32_t(solid.indices.size()) - first});
      appendLayer(paint.vertices, paint.indices, m.mesh->paint.vertices, m.mesh->paint.indices);
      appendLayer(overlay.vertices, overlay.indices, m.mesh->overlay.vertices,
                  m.mesh->overlay.indices);
    }
    // An empty layer draws nothing, also where an older merge had indices.
    chunk.solid.upload(solid.vertices, solid.indices);
    chunk.paint.uploadDecals(paint.vertices, paint.indices);
    chunk.overlay.uploadDecals(overlay.vertices, overlay.indices);
  }
}

void Renderer::drawChunkSolids(const FrustumPlanes& planes, const Highlight& highlight, bool shadow,
                               const std::function<void(const glm::vec4&)>& onColour) {
  const glm::vec4 selected(1.0f, 1.0f, 1.0f, 0.32f), hovered(1.0f, 1.0f, 1.0f, 0.13f), plain(0.0f);
  auto colourOf = [&](uint64_t id) {
    const bool junction = id >= kChunkJunctionBit;
    const uint32_t own = uint32_t(id);  // a junction's node id is in the low bits
    const uint32_t sel = junction ? highlight.selectedNode : highlight.selectedRoad;
    const uint32_t hov = junction ? highlight.hoveredNode : highlight.hoveredRoad;
    if (own != 0 && own == sel) return selected;
    if (own != 0 && own == hov) return hovered;
    return plain;
  };
  for (const auto& [key, chunk] : chunks) {
    const GpuMesh& mesh = chunk.solid;
    if (mesh.indexCount <= 0 || !boxInFrustum(planes, mesh.boundsMin, mesh.boundsMax)) continue;
    glBindVertexArray(mesh.vao);
    if (shadow) {
      // Depth needs no highlight colours, so the whole chunk goes out in one call.
      glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
      continue;
    }
    const std::vector<ChunkMember>& members = chunk.members;
    for (std::size_t i = 0; i < members.size();) {
      const glm::vec4 colour = colourOf(members[i].id);
      // Neighbours of equal colour share a draw, which works because members lie back to back in
      // the index buffer: of five members with the third selected, three calls are made.
      std::size_t end = i + 1;
      while (end < members.size() && colourOf(members[end].id) == colour) ++end;
      const ChunkMember& last = members[end - 1];
      const uint32_t first = members[i].firstIndex;
      // For a run that starts at index 300 and whose last member has 150 indices from 900 on, this
      // is 900 + 150 - 300 = 750.
      const uint32_t count = last.firstIndex + last.indexCount - first;
      onColour(colour);
      glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(std::size_t(first) * sizeof(uint32_t)));
      i = end;
    }
  }
  onColour(plain);
}

}  // namespace tarvane
