#include "geometry/mesh_data.h"

#include <utility>

namespace tarvane {

void MeshData::clear() {
  solid.vertices.clear();
  solid.indices.clear();
  paint.vertices.clear();
  paint.indices.clear();
  tags.clear();
  instances.clear();
  overlay.vertices.clear();
  overlay.indices.clear();
}

void MeshData::assignFrom(const MeshData& other, bool withSolid) {
  if (withSolid) {
    solid.vertices.assign(other.solid.vertices.begin(), other.solid.vertices.end());
    solid.indices.assign(other.solid.indices.begin(), other.solid.indices.end());
  }
  paint.vertices.assign(other.paint.vertices.begin(), other.paint.vertices.end());
  paint.indices.assign(other.paint.indices.begin(), other.paint.indices.end());
  tags.assign(other.tags.begin(), other.tags.end());
  instances.assign(other.instances.begin(), other.instances.end());
  overlay.vertices.assign(other.overlay.vertices.begin(), other.overlay.vertices.end());
  overlay.indices.assign(other.overlay.indices.begin(), other.overlay.indices.end());
}

namespace {

struct Scratch {
  MeshData mesh;
  bool lent = false;
};

Scratch& threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

ScratchBuild::ScratchBuild(MeshData& mesh, bool packSolid) : mesh_(mesh), packSolid_(packSolid) {
  // An entry built before rebuilds in its own arrays: they already hold
  // about the room it needs, and worker threads start with empty scratch.
  const bool built = mesh_.solid.vertices.capacity() + mesh_.paint.vertices.capacity() > 0;
  mesh_.clear();
  Scratch& s = threadScratch();
  if (s.lent || built) return;
  s.lent = true;
  scratch_ = &s.mesh;
  scratch_->clear();
  std::swap(mesh_, *scratch_);
}

ScratchBuild::~ScratchBuild() {
  if (!scratch_) return;
  // The scratch holds the entry's own arrays now: fill them, then swap back.
  // A full build copies out hundreds of megabytes: packed, that is a few
  // hundred huge pages instead of a fault every 4 KiB. A surface let go
  // right after stays out of the blocks: the arrays kept beside it would
  // hold its block, and so its memory, to the end.
  if (!packSolid_) {
    scratch_->solid.vertices.assign(mesh_.solid.vertices.begin(), mesh_.solid.vertices.end());
    scratch_->solid.indices.assign(mesh_.solid.indices.begin(), mesh_.solid.indices.end());
  }
  {
    const PackedMeshes packed;
    scratch_->assignFrom(mesh_, packSolid_);
  }
  std::swap(mesh_, *scratch_);
  threadScratch().lent = false;
}

BuildContext& buildContext() {
  thread_local BuildContext context;
  return context;
}

void setBuildContext(uint32_t road, uint32_t node, int32_t lane) {
  buildContext() = BuildContext{road, node, lane};
}

MeshTag openTag(const MeshData& mesh, uint8_t kind, int32_t lane) {
  const BuildContext& c = buildContext();
  MeshTag tag;
  tag.first = uint32_t(mesh.paint.indices.size());
  tag.kind = kind;
  tag.road = c.road;
  tag.node = c.node;
  tag.lane = int16_t(lane == -2 ? c.lane : lane);
  return tag;
}

void closeTag(MeshData& mesh, MeshTag& tag) {
  tag.end = uint32_t(mesh.paint.indices.size());
  if (tag.end > tag.first) mesh.tags.push_back(tag);
}

}  // namespace tarvane
