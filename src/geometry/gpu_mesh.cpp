#include "geometry/gpu_mesh.h"

namespace tarvane {

namespace {
// Written at renderer start and shutdown on the interface thread, where all
// uploads and releases happen too.
GpuMeshHooks gHooks;
uint64_t gChanges = 0;
}  // namespace

void setGpuMeshHooks(const GpuMeshHooks& hooks) { gHooks = hooks; }

const GpuMeshHooks& gpuMeshHooks() { return gHooks; }

uint64_t gpuMeshChanges() { return gChanges; }

void GpuMesh::upload(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
  if (!gHooks.upload) return;
  ++gChanges;
  gHooks.upload(*this, vertices, indices);
}

void GpuMesh::uploadDecals(std::span<const DecalVertex> vertices,
                           std::span<const uint32_t> indices) {
  if (!gHooks.uploadDecals) return;
  ++gChanges;
  gHooks.uploadDecals(*this, vertices, indices);
}

void GpuMesh::release() {
  if (!gHooks.release) return;
  ++gChanges;
  gHooks.release(*this);
}

}  // namespace tarvane
