#include "import/origin_move.h"

#include <algorithm>
#include <cmath>

#include "import/geo_projection.h"
#include "model/network.h"

namespace tarvane {

void moveOrigin(Network& map, vec3 p) {
  GeoOrigin& geo = map.geoOrigin;
  if (geo.valid) {
    GeoPair latLon;
    double north = geo.north;
    {
      const GeoProjection projection(map);
      latLon = projection.mapToLatLon(p);
      // A new zone chosen from the new origin would move everything by the
      // zones' difference.
      if (geo.crs == 1) {
        geo.utmZone = projection.zone;
        geo.utmSouth = projection.south;
      }
      // The local projection re-centres on the new origin, where grid north
      // is true north: the map keeps its turn on Earth only when north
      // takes the bearing true north had there.
      if (geo.crs != 1 && geo.crs != 2) north = -projection.northBearing(p);
    }
    geo.lat = latLon.a;
    geo.lon = latLon.b;
    geo.north = north;
  }
  map.translate(vec3(-p.x, 0.0f, -p.z));
  // Rasters are placed in map metres: they move with the map.
  for (Underlay& u : map.underlays) {
    u.affine[0] -= double(p.x);
    u.affine[3] -= double(p.z);
  }
}

double mapFloatPrecision(const Network& map) {
  const Terrain& t = map.terrain;
  const double farX = double(t.originX) + double(t.resX - 1) * double(t.cell);
  const double farZ = double(t.originZ) + double(t.resZ - 1) * double(t.cell);
  double m = std::max({std::fabs(double(t.originX)), std::fabs(double(t.originZ)), std::fabs(farX),
                       std::fabs(farZ)});
  for (const Node& n : map.nodes)
    m = std::max({m, std::fabs(double(n.pos.x)), std::fabs(double(n.pos.z))});
  return std::ldexp(m, -23);
}

}  // namespace tarvane
