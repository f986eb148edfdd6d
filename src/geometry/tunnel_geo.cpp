#include "geometry/tunnel_geo.h"

namespace tarvane {

// Hook: tunnel tubes are not built yet. Until they are, no tunnel has a span
// and nothing is appended; the update pass and the road builder already call
// these at the right places.

bool tunnelSpan(const Network&, const Tunnel&, float, float& from, float& to, bool& startJoined,
                bool& endJoined) {
  from = to = 0.0f;
  startJoined = endJoined = false;
  return false;
}

TunnelGeo buildTunnelGeo(const Network&, const Tunnel& tunnel, const Road&, const RoadCurve&, float,
                         float) {
  TunnelGeo geo;
  geo.id = tunnel.id;
  return geo;
}

void buildTunnelPieces(MeshData&, const Network&, const Tunnel&, const Road&, const RoadCurve&) {}

}  // namespace tarvane
