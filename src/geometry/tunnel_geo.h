#pragma once

#include "geometry/geo_cache.h"

namespace tarvane {

// Tunnel tubes and the pieces they add to a road's mesh.

// The stretch [from, to] of the road (curve length L) that the tunnel covers
// and whether each end joins a neighbouring tunnel; false when none.
bool tunnelSpan(const Network& network, const Tunnel& tunnel, float L, float& from, float& to,
                bool& startJoined, bool& endJoined);
TunnelGeo buildTunnelGeo(const Network& network, const Tunnel& tunnel, const Road& road,
                         const RoadCurve& curve, float from, float to);
// Appends the tube, side floors and portals of the road's tunnel to its mesh.
void buildTunnelPieces(MeshData& mesh, const Network& network, const Tunnel& tunnel,
                       const Road& road, const RoadCurve& curve);

}  // namespace tarvane
