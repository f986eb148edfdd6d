#pragma once

#include <cstdint>
#include <span>

#include "geometry/mesh_data.h"

namespace tarvane {

// A mesh on the GPU as plain ids; copying copies the ids, so exactly one
// owner releases it. The geometry library never calls GL: upload and
// release forward to hooks that the renderer installs at its start. Without
// hooks (tests, windowless commands) they do nothing.
struct GpuMesh {
  uint32_t vao = 0;
  uint32_t vbo = 0;
  uint32_t ebo = 0;
  int32_t indexCount = 0;
  vec3 boundsMin{0.0f};
  vec3 boundsMax{0.0f};

  void upload(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices);
  void uploadDecals(std::span<const DecalVertex> vertices, std::span<const uint32_t> indices);
  // Frees the GL objects and zeroes the ids; safe on an empty mesh.
  void release();
};

struct GpuMeshHooks {
  void (*upload)(GpuMesh&, std::span<const MeshVertex>, std::span<const uint32_t>) = nullptr;
  void (*uploadDecals)(GpuMesh&, std::span<const DecalVertex>, std::span<const uint32_t>) = nullptr;
  void (*release)(GpuMesh&) = nullptr;
};

// Installed once by the renderer before any cache uploads; an empty record
// removes the hooks (the renderer's shutdown).
void setGpuMeshHooks(const GpuMeshHooks& hooks);
const GpuMeshHooks& gpuMeshHooks();
// Uploads and releases forwarded to the hooks so far: the renderer tells by
// it whether any mesh it may draw has changed since its last frame.
uint64_t gpuMeshChanges();

}  // namespace tarvane
