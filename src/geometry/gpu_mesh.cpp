#include "geometry/gpu_mesh.h"

namespace tarvane {

namespace {
// Written at renderer start and shutdown on the interface thread, where all
// uploads and releases happen too.
GpuMeshHooks gHooks;
}  // namespace

void setGpuMeshHooks(const GpuMeshHooks& hooks) { gHooks = hooks; }

const GpuMeshHooks& gpuMeshHooks() { return gHooks; }

void GpuMesh::upload(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
  if (gHooks.upload) gHooks.upload(*this, vertices, indices);
}

void GpuMesh::uploadDecals(std::span<const DecalVertex> vertices,
                           std::span<const uint32_t> indices) {
  if (gHooks.uploadDecals) gHooks.uploadDecals(*this, vertices, indices);
}

void GpuMesh::release() {
  if (gHooks.release) gHooks.release(*this);
}

}  // namespace tarvane
