#include "geometry/mesh_data.h"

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
