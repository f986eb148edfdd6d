#pragma once

#include <cstdint>
#include <vector>

#include "geometry/gpu_mesh.h"

namespace tarvane {

// One road or junction inside a chunk's merged solid mesh.
struct ChunkMember {
  uint64_t id = 0;  // road id, or node id + kChunkJunctionBit
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

// The merged meshes of every road and junction whose bounds centre falls
// into one 200 m cell.
struct RoadChunk {
  GpuMesh solid;
  GpuMesh paint;
  GpuMesh overlay;
  std::vector<ChunkMember> members;  // in merge order
  uint64_t memberHash = 0;
};

// Junctions share the element id space with roads above this bit.
inline constexpr uint64_t kChunkJunctionBit = uint64_t(1) << 40;
// Chunking starts above this many roads and junctions.
inline constexpr int32_t kChunkThreshold = 600;
inline constexpr float kChunkCell = 200.0f;

// The cell of a bounds centre (cx, cz).
uint64_t chunkKey(float cx, float cz);

}  // namespace tarvane
