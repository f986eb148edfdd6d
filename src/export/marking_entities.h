#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;
struct MeshData;

// One piece of road paint as an entity for perception ground truth, rebuilt
// from the geometry cache's paint tags whenever needed and never stored.
struct MarkingEntity {
  int32_t id = 0;    // position in the list it was appended to, from 1
  uint8_t kind = 0;  // marking kind 0..12 (markingKindName)
  uint8_t yellow = 0;
  int32_t pattern = 0;  // Marking of a line; 0 none
  uint8_t turns = 0;    // TurnMask of an arrow
  uint32_t road = 0;    // 0 none
  uint32_t node = 0;    // 0 none
  int32_t lane = -1;    // lane or boundary index; -1 none
  float s0 = 0.0f;      // metres along the road
  float s1 = 0.0f;
  float width = 0.0f;  // metres; 0 not given
  float dash = 0.0f;   // metres; 0 solid
  float gap = 0.0f;
  float heading = 0.0f;       // degrees counter-clockwise from +x in plan; symbols only
  std::vector<vec3> line;     // along the lane boundary, every 2 m and at both ends
  std::vector<vec3> outline;  // convex ground outline of everything else
  vec3 boundsMin{1e30f};
  vec3 boundsMax{-1e30f};
  const MeshData* mesh = nullptr;  // holds the entity's paint triangles; not owned
  int32_t tagIndex = 0;            // the entity's tag in mesh->tags
};

// One entity per tag of the mesh, in tag order, appended to the list; ids
// continue from the list's length.
void appendMarkingEntities(const Network& network, const GeoCache& cache, const MeshData& mesh,
                           std::vector<MarkingEntity>& list);

// Headings of the ground truth (symbols, objects) are degrees converted in
// single precision with this factor.
inline constexpr float kHeadingDegreesPerRadian = 57.29578f;

// Arrows and the other symbols (kinds 6, 7, 8 and 12): entities with a
// heading rather than a line.
inline bool isSymbolMarking(uint8_t kind) {
  return kind == 6 || kind == 7 || kind == 8 || kind == 12;
}

// Every entity of the map: roads in ascending id, then junctions in
// ascending node id, then the free decals; ids 1..N in that order.
std::vector<MarkingEntity> collectMarkingEntities(const Network& network, const GeoCache& cache);
// The same entities in the same order, each visited as it is made and then
// dropped (the visitor may take it over), for writers that need not hold
// them all.
void forEachMarkingEntity(const Network& network, const GeoCache& cache,
                          const std::function<void(MarkingEntity&)>& visit);

// One paint mesh of the map in entity order, with the id its first entity
// takes: the entities of each can be made apart (on other threads).
struct MarkingSource {
  const MeshData* mesh = nullptr;
  int32_t firstId = 1;
};
// The map's paint meshes in the order of collectMarkingEntities.
std::vector<MarkingSource> markingSources(const GeoCache& cache);
// The entities of one source in order, each visited as forEachMarkingEntity
// visits it.
void forEachMarkingEntity(const Network& network, const GeoCache& cache,
                          const MarkingSource& source,
                          const std::function<void(MarkingEntity&)>& visit);

// Convex hull in plan (x, z) without collinear points, every point at the
// mean height of the input; two points or fewer come back unchanged.
std::vector<vec3> groundHull(const std::vector<vec3>& points);

}  // namespace tarvane
