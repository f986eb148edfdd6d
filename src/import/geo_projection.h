#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/types.h"

namespace tarvane {

class Network;
struct GeoOrigin;

// Latitude and longitude in degrees (WGS84), or an easting and northing in
// metres.
struct GeoPair {
  double a = 0.0;
  double b = 0.0;
};

// Places a map on the Earth through its GeoOrigin: local transverse Mercator
// centred on the origin (crs 0, also any unknown kind), UTM (1) or Web
// Mercator (2), all on WGS84. Built when needed and never stored: it reads
// the map's north, scale and kind on every call, so the map must outlive it.
class GeoProjection {
 public:
  explicit GeoProjection(const Network& map);

  const GeoOrigin& origin;
  double originEasting = 0.0;
  double originNorthing = 0.0;
  int32_t zone = 1;
  bool south = false;

  GeoPair latLonToProjected(double lat, double lon) const;           // -> (easting, northing)
  GeoPair projectedToLatLon(double easting, double northing) const;  // -> (lat, lon)
  // Map points: x east and z south before the map's north turn; y is height.
  GeoPair mapToProjected(vec3 p) const;
  vec3 projectedToMap(double easting, double northing, float height) const;
  vec3 latLonToMap(double lat, double lon, float height) const;
  GeoPair mapToLatLon(vec3 p) const;
  // mapToLatLon of many points at once (out as long as points): the same
  // numbers to the last bit, the work that does not depend on the point
  // done once.
  void mapToLatLon(std::span<const vec3> points, std::span<GeoPair> out) const;
  // Bearing of true north at p, degrees clockwise from the map's -z, -180..180.
  double northBearing(vec3 p) const;
  std::string describe() const;
  int32_t epsg() const;
  std::string projString() const;
};

GeoPair transverseMercatorForward(double lat, double lon, double lat0, double lon0, double k0,
                                  double falseEasting, double falseNorthing);
GeoPair transverseMercatorInverse(double easting, double northing, double lat0, double lon0,
                                  double k0, double falseEasting, double falseNorthing);
GeoPair utmToLatLon(double easting, double northing, int32_t zone, bool south);
GeoPair webMercatorToLatLon(double x, double y);

const char* crsName(int32_t kind);
const char* verticalDatumName(int32_t kind);

}  // namespace tarvane
