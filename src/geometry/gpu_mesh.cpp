#include "geometry/gpu_mesh.h"

namespace tarvane {

namespace {
// Written at renderer start and shutdown on the interface thread, where all
// uploads and releases happen too.
GpuMeshHooks gHooks;
}  // namespace

void setGpuMeshHooks(const GpuMeshHooks& hooks) { gHooks = hooks; }

const GpuMeshHooks& gpuMeshHooks() { return gHooks; }

void GpuMesh::upload(const std::vector<MeshVertex>& vertices,
                     const std::vector<uint32_t>& indices) {
  if (gHooks.upload) gHooks.upload(*this, vertices, indices);
}

void GpuMesh::uploadDecals(const std::vector<DecalVertex>& vertices,
                           const std::vector<uint32_t>& indices) {
  if (gHooks.uploadDecals) gHooks.uploadDecals(*this, vertices, indices);
}

void GpuMesh::release() {
  if (gHooks.release) gHooks.release(*this);
}

}  // namespace tarvane
