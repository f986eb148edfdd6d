#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "geometry/mesh_array.h"
#include "model/types.h"

namespace tarvane {

using vec4 = glm::vec4;
using mat4 = glm::mat4;

// Vertex of the lit solid layer; its layout is the GPU vertex format
// (10 tightly packed floats).
struct MeshVertex {
  vec3 pos{0.0f};
  vec3 normal{0.0f};
  vec3 tint{1.0f};
  float material = 0.0f;  // LaneType surface kind: 0 asphalt, 1 concrete, 2 grass
};
static_assert(sizeof(MeshVertex) == 40, "MeshVertex is a GPU vertex format");

// Vertex of the paint and overlay layers (20 tightly packed floats).
// uv.x runs along the painted item in metres, uv.y 0..1 across it; rect is
// the picture in atlas units; params = (repeat, dash, gap, back of sign).
struct DecalVertex {
  vec3 pos{0.0f};
  vec3 normal{0.0f};
  glm::vec2 uv{0.0f};
  vec4 rect{0.0f};
  vec4 params{0.0f};
  vec4 tint{1.0f};
};
static_assert(sizeof(DecalVertex) == 80, "DecalVertex is a GPU vertex format");

// Triangles: three indices each into the vertices of the same layer.
struct Mesh {
  MeshArray<MeshVertex> vertices;
  MeshArray<uint32_t> indices;
};

struct DecalMesh {
  MeshArray<DecalVertex> vertices;
  MeshArray<uint32_t> indices;
};

// MeshTag::kind, in the order of the exporters' marking kind names.
enum MeshTagKind : uint8_t {
  kCentreLineTag = 0,
  kEdgeLineTag = 1,
  kLaneLineTag = 2,
  kStopLineTag = 3,
  kYieldLineTag = 4,
  kCrosswalkTag = 5,
  kArrowTag = 6,
  kBicycleTag = 7,
  kTextTag = 8,
  kHatchingTag = 9,
  kParkingBayTag = 10,
  kRingLineTag = 11,
  kSymbolTag = 12,
};

// A labelled run [first, end) of paint indices; exporters and picking read it.
struct MeshTag {
  uint32_t first = 0;
  uint32_t end = 0;
  uint8_t kind = 0;     // what was painted (centre line, edge line, ... ring line, other decal)
  uint8_t marking = 0;  // Marking of a line run
  uint8_t turns = 0;    // TurnMask of an arrow decal
  uint8_t decal = 255;  // DecalKind row; 255 for paint that is no decal
  uint8_t yellow = 0;
  uint32_t road = 0;  // 0 for junction meshes
  uint32_t node = 0;  // 0 for road meshes
  int16_t lane = -1;
  float s0 = 0.0f;
  float s1 = 0.0f;
  float width = 0.15f;
  float dash = 0.0f;
  float gap = 0.0f;
  float rotation = 0.0f;  // degrees
};

// A catalogue model placed by a cache entry; a negative model draws nothing.
struct ModelInstance {
  int32_t model = -1;    // index into the asset catalogue's entries
  mat4 transform{1.0f};  // model to world, column-major
};

// The CPU arrays of one cache entry.
struct MeshData {
  Mesh solid;
  DecalMesh paint;
  std::vector<MeshTag> tags;
  std::vector<ModelInstance> instances;
  DecalMesh overlay;  // sign faces, drawn from the sign atlas

  // Empties every array and keeps its capacity.
  void clear();
  // Copies every array of `other` (but the surface without withSolid); an
  // array too small for it is allocated at the exact size.
  void assignFrom(const MeshData& other, bool withSolid = true);
};

// Lends `mesh` the arrays of a per-thread scratch mesh for one build, so the
// growing is done in arrays that keep their capacity from entry to entry; on
// leaving, the result goes back into `mesh` at its exact size, packed (see
// PackedMeshes). An entry then costs no allocation of its own and no slack.
// An entry that already has arrays, and a build inside another on the same
// thread, build in place.
class ScratchBuild {
 public:
  // packSolid false: the surface (solid) goes to ordinary heap blocks, as
  // it is let go soon and must give its memory back then.
  explicit ScratchBuild(MeshData& mesh, bool packSolid = true);
  ~ScratchBuild();
  ScratchBuild(const ScratchBuild&) = delete;
  ScratchBuild& operator=(const ScratchBuild&) = delete;

 private:
  MeshData& mesh_;
  MeshData* scratch_ = nullptr;
  bool packSolid_ = true;
};

// The ids every tag opened during a build copies. One per thread, so meshes
// built on different threads never mix their ids.
struct BuildContext {
  uint32_t road = 0;
  uint32_t node = 0;
  int32_t lane = -1;
};

BuildContext& buildContext();
void setBuildContext(uint32_t road, uint32_t node, int32_t lane);

// Starts a tag at the current paint index count with the context's ids;
// lane -2 takes the context's lane.
MeshTag openTag(const MeshData& mesh, uint8_t kind, int32_t lane = -2);
// Ends the run at the current count; a run without indices is dropped.
void closeTag(MeshData& mesh, MeshTag& tag);

}  // namespace tarvane
