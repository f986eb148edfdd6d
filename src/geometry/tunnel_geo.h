#pragma once

#include <vector>

#include "geometry/geo_cache.h"

namespace tarvane {

// Tunnel tubes and the pieces they add to a road's mesh. A tube's
// cross-section is a half circle over the road, its axis 0.8 m below the
// curve point midway between the road's outer edges.

// The stretch [from, to] of the road (curve length L) that the tunnel covers
// and whether each end joins a neighbouring tunnel; false when the road is
// missing or less than 0.5 m is covered.
bool tunnelSpan(const Network& network, const Tunnel& tunnel, float L, float& from, float& to,
                bool& startJoined, bool& endJoined);
// Another tunnel reaches the node: it lies within 1.5 m of the end of its
// road that meets the node.
bool tunnelContinuesAt(const Network& network, const Tunnel& tunnel, uint32_t node);
// The tube's axis every 2 m from `from`, the last point exactly at `to`.
TunnelGeo buildTunnelGeo(const Network& network, const Tunnel& tunnel, const Road& road,
                         const RoadCurve& curve, float from, float to);
// Whether the point lies inside any tube (widened by margin); ground more
// than 1.5 m below a tube's axis never does.
bool insideTunnelWithin(const std::vector<TunnelGeo>& tubes, vec3 point, float margin);
bool insideTunnel(const std::vector<TunnelGeo>& tubes, vec3 point);
// Appends the tube, side floors and portals of the road's tunnel to its mesh;
// where the tube joins a neighbouring tunnel it opens into it.
void buildTunnelPieces(MeshData& mesh, const Network& network, const Tunnel& tunnel,
                       const Road& road, const RoadCurve& curve);

}  // namespace tarvane
