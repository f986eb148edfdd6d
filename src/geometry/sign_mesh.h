#pragma once

#include "geometry/mesh_data.h"
#include "model/network.h"

namespace tarvane {

class RoadStations;

// One road sign: pole and plate, the plate's faces in the overlay layer.
// The position is the pole's foot on the surface; facing is where the front
// looks (its y ignored). A kind outside the sign catalogue builds nothing.
void buildSignMesh(int32_t kind, float value, vec3 position, vec3 facing, MeshData& mesh);

// One face of a sign plate of edge `size` in the overlay layer: the square
// in the plane of side and up around centre, moved by offset. A back face
// is wound the other way and flagged to be painted as plain metal.
void signPlate(MeshData& mesh, vec3 centre, vec3 side, float size, vec3 offset, vec3 normal,
               vec4 rect, bool back);

// Drapes one road-marking picture over its road's surface (curve and
// profile given) or lays it flat at the decal's position (both null), with
// its tag, into the paint layer.
// Decals painted together on one road may share the distances' frames and
// boundaries (stations over that curve and profile).
// A decal on a road adds this many paint vertices and indices.
inline constexpr size_t kRoadDecalVertices = 36;
inline constexpr size_t kRoadDecalIndices = 144;
void buildDecalMesh(MeshData& mesh, const RoadCurve* curve, const Profile* profile,
                    const Decal& decal, RoadStations* shared = nullptr);

}  // namespace tarvane
