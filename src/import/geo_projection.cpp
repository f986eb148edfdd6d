/*
 * Converts positions between the map, a projected plane in metres and WGS84 latitude and
 * longitude, for local transverse Mercator, UTM and Web Mercator. GeoProjection settles the zone
 * and the origin's projected position once in its constructor; later conversions pass through the
 * plane, with rotation and scale about that origin on the map's side. Both transverse Mercator
 * kinds share one pair of series functions and their constants. Outside those functions a GeoPair
 * holds latitude then longitude, or easting then northing.
 */
#include "import/geo_projection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/network.h"

namespace tarvane {

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kWebRadius = 6378137.0;
// Web Mercator's y equals pi times the radius at this latitude, which makes the world map square;
// towards the poles y grows without bound.
constexpr double kWebMaxLat = 85.05112878;

// WGS84 transverse Mercator constants: Krüger's series to the sixth order
// (Karney 2011), built once.
struct TmConstants {
  double n = 0.0;
  // Rectifying radius, about 6367449 m: it turns the series' unitless results into metres.
  double A = 0.0;
  double e = 0.0;
  double e2 = 0.0;
  double alpha[6] = {};
  double beta[6] = {};
};

const TmConstants& tmConstants() {
  static const TmConstants c = [] {
    TmConstants t;
    const double a = 6378137.0;
    const double f = 1.0 / 298.257223563;
    t.n = f / (2.0 - f);
    const double n = t.n, n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    t.A = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
    t.e2 = f * (2.0 - f);
    t.e = std::sqrt(t.e2);
    t.alpha[0] =
        n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800;
    t.alpha[1] =
        13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360;
    t.alpha[2] = 61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440;
    t.alpha[3] = 49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600;
    t.alpha[4] = 34729 * n5 / 80640 - 3418889 * n6 / 1995840;
    t.alpha[5] = 212378941 * n6 / 319334400;
    t.beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
    t.beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
    t.beta[2] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
    t.beta[3] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
    t.beta[4] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
    t.beta[5] = 20648693 * n6 / 638668800;
    return t;
  }();
  return c;
}

// (xi, eta) of a latitude and a longitude difference, both in radians.
GeoPair tmForwardSeries(double phi, double lambda) {
  const TmConstants& c = tmConstants();
  const double sinPhi = std::sin(phi);
  // Tangent of the conformal latitude, which lets the next two lines use the formulas of a sphere.
  // At a pole it is infinite, and they still give pi/2 (negative in the south) and 0.
  const double tauP = std::sinh(std::atanh(sinPhi) - c.e * std::atanh(c.e * sinPhi));
  const double xiP = std::atan2(tauP, std::cos(lambda));
  const double etaP = std::atanh(std::sin(lambda) / std::sqrt(1.0 + tauP * tauP));
  double xi = xiP;
  double eta = etaP;
  // The sums take xiP and etaP, not the running xi and eta, as the series is defined on the
  // uncorrected values.
  for (int j = 1; j <= 6; ++j) {
    xi += c.alpha[j - 1] * std::sin(2 * j * xiP) * std::cosh(2 * j * etaP);
    eta += c.alpha[j - 1] * std::cos(2 * j * xiP) * std::sinh(2 * j * etaP);
  }
  return {xi, eta};
}

// The inverse of one transverse Mercator projection, the latitude of its
// origin worked out once.
struct TmInverse {
  // xi0 is the origin's own xi, added back because northings count from that latitude; it is 0 for
  // UTM, whose origin is the equator.
  double xi0, lon0, k0, falseEasting, falseNorthing;

  TmInverse(double lat0, double lon0, double k0, double falseEasting, double falseNorthing)
      : xi0(tmForwardSeries(lat0 * kDeg, 0.0).a),
        lon0(lon0),
        k0(k0),
        falseEasting(falseEasting),
        falseNorthing(falseNorthing) {}

  GeoPair operator()(double easting, double northing) const {
    const TmConstants& c = tmConstants();
    const double xi = (northing - falseNorthing) / (k0 * c.A) + xi0;
    const double eta = (easting - falseEasting) / (k0 * c.A);
    double xiP = xi;
    double etaP = eta;
    for (int j = 1; j <= 6; ++j) {
      xiP -= c.beta[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
      etaP -= c.beta[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
    }
    const double lambda = std::atan2(std::sinh(etaP), std::cos(xiP));
    const double chi = std::asin(std::sin(xiP) / std::cosh(etaP));
    const double tauP = std::tan(chi);
    double tau = tauP;
    // Newton steps find the tangent of the geodetic latitude whose conformal tangent is tauP, as
    // there is no closed formula for it. The two are close, so tauP itself is the first guess and
    // a few steps reach the limit of a double.
    for (int step = 0; step < 6; ++step) {
      const double sigma = std::sinh(c.e * std::atanh(c.e * tau / std::sqrt(1.0 + tau * tau)));
      const double tauPOf =
          tau * std::sqrt(1.0 + sigma * sigma) - sigma * std::sqrt(1.0 + tau * tau);
      const double delta = (tauP - tauPOf) / std::sqrt(1.0 + tauPOf * tauPOf) *
                           (1.0 + (1.0 - c.e2) * tau * tau) /
                           ((1.0 - c.e2) * std::sqrt(1.0 + tau * tau));
      tau += delta;
      if (std::fabs(delta) < 1e-14) break;
    }
    return {std::atan(tau) / kDeg, lambda / kDeg + lon0};
  }
};

int32_t automaticZone(double lat, double lon) {
  // Longitudes may lie outside -180 to 180: -185 leaves -5, which becomes 355 and zone 60. An
  // ordinary 13.4 gives 193.4 and zone 33.
  double d = std::fmod(lon + 180.0, 360.0);
  if (d < 0.0) d += 360.0;
  int32_t zone = int32_t(std::floor(d / 6.0)) + 1;
  // Zone 32 is widened to the west over southern Norway, so 60 N, 5 E is 32 instead of 31.
  if (lat >= 56.0 && lat < 64.0 && lon >= 3.0 && lon < 12.0) zone = 32;
  if (lat >= 72.0 && lat < 84.0) {
    if (lon >= 0.0 && lon < 9.0)
      zone = 31;
    else if (lon >= 9.0 && lon < 21.0)
      zone = 33;
    else if (lon >= 21.0 && lon < 33.0)
      zone = 35;
    else if (lon >= 33.0 && lon < 42.0)
      zone = 37;
  }
  // Adding 360 to a tiny negative remainder can round to 360 itself, which would make zone 61.
  return zone < 1 ? 1 : zone > 60 ? 60 : zone;
}

// An unknown crs counts as 0, so the conversions and texts of GeoProjection agree on the local
// projection.
int32_t kindOf(const GeoOrigin& o) { return o.crs == 1 || o.crs == 2 ? o.crs : 0; }

// Middle of the zone: 33 gives 15 degrees east.
double utmMeridian(int32_t zone) { return double(zone) * 6.0 - 183.0; }

// printf's fixed format without the process locale.
std::string fixed(double x, int precision) {
  char buf[400];  // room for any double's integer digits
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

}  // namespace

GeoPair transverseMercatorForward(double lat, double lon, double lat0, double lon0, double k0,
                                  double falseEasting, double falseNorthing) {
  const TmConstants& c = tmConstants();
  const GeoPair p = tmForwardSeries(lat * kDeg, (lon - lon0) * kDeg);
  // Subtracting the origin's xi makes (lat0, lon0) land exactly on the false easting and northing.
  const GeoPair p0 = tmForwardSeries(lat0 * kDeg, 0.0);
  return {falseEasting + k0 * c.A * p.b, falseNorthing + k0 * c.A * (p.a - p0.a)};
}

GeoPair transverseMercatorInverse(double easting, double northing, double lat0, double lon0,
                                  double k0, double falseEasting, double falseNorthing) {
  const TmInverse inverse(lat0, lon0, k0, falseEasting, falseNorthing);
  return inverse(easting, northing);
}

GeoPair utmToLatLon(double easting, double northing, int32_t zone, bool south) {
  return transverseMercatorInverse(easting, northing, 0.0, utmMeridian(zone), 0.9996, 500000.0,
                                   south ? 10000000.0 : 0.0);
}

GeoPair webMercatorToLatLon(double x, double y) {
  return {(2.0 * std::atan(std::exp(y / kWebRadius)) - kPiD / 2.0) / kDeg, x / kWebRadius / kDeg};
}

const char* crsName(int32_t kind) {
  switch (kind) {
    case 0:
      return "Local transverse Mercator (centred on the origin)";
    case 1:
      return "UTM";
    case 2:
      return "Web Mercator (EPSG:3857)";
    default:
      return "?";
  }
}

const char* verticalDatumName(int32_t kind) {
  switch (kind) {
    case 0:
      return "Mean sea level (EGM96 geoid)";
    case 1:
      return "WGS84 ellipsoid";
    case 2:
      return "Local (site datum)";
    default:
      return "?";
  }
}

// Order matters: latLonToProjected reads zone and south, so both are set before the origin is
// projected.
GeoProjection::GeoProjection(const Network& map) : origin(map.geoOrigin) {
  // A zone below 1 asks for the automatic one, and the hemisphere then follows the latitude
  // instead of utmSouth.
  if (origin.utmZone < 1) {
    zone = automaticZone(origin.lat, origin.lon);
    south = origin.lat < 0.0;
  } else {
    zone = origin.utmZone;
    south = origin.utmSouth;
  }
  const GeoPair p = latLonToProjected(origin.lat, origin.lon);
  originEasting = p.a;
  originNorthing = p.b;
}

GeoPair GeoProjection::latLonToProjected(double lat, double lon) const {
  switch (kindOf(origin)) {
    case 1:
      return transverseMercatorForward(lat, lon, 0.0, utmMeridian(zone), 0.9996, 500000.0,
                                       south ? 10000000.0 : 0.0);
    case 2: {
      const double clamped = lat < -kWebMaxLat ? -kWebMaxLat : lat > kWebMaxLat ? kWebMaxLat : lat;
      return {kWebRadius * lon * kDeg,
              kWebRadius * std::log(std::tan(clamped * kDeg / 2.0 + kPiD / 4.0))};
    }
    default:
      return transverseMercatorForward(lat, lon, origin.lat, origin.lon, 1.0, 0.0, 0.0);
  }
}

GeoPair GeoProjection::projectedToLatLon(double easting, double northing) const {
  switch (kindOf(origin)) {
    case 1:
      return utmToLatLon(easting, northing, zone, south);
    case 2:
      return webMercatorToLatLon(easting, northing);
    default:
      return transverseMercatorInverse(easting, northing, origin.lat, origin.lon, 1.0, 0.0, 0.0);
  }
}

// Map x runs east and -z north when origin.north is 0; otherwise origin.north is the clockwise
// angle from grid north to the map's -z axis. At 90 degrees and scale 1, the point x = 0, z = -5
// lies 5 m east of the origin. The height plays no part.
GeoPair GeoProjection::mapToProjected(vec3 p) const {
  const double t = origin.north * kDeg;
  const double s = origin.scale;
  const double x = p.x, z = p.z;
  return {originEasting + s * (x * std::cos(t) - z * std::sin(t)),
          originNorthing + s * (-x * std::sin(t) - z * std::cos(t))};
}

// Applies the inverse rotation, so it must change together with mapToProjected; the scale must not
// be 0. Conversion to float comes last, after the origin is subtracted: a northing of 5000000 in a
// float moves in steps of 0.5 m.
vec3 GeoProjection::projectedToMap(double easting, double northing, float height) const {
  const double t = origin.north * kDeg;
  const double s = origin.scale;
  const double c = (northing - originNorthing) / s;
  const double d = (easting - originEasting) / s;
  return vec3(float(d * std::cos(t) - c * std::sin(t)), height,
              float(-(c * std::cos(t) + d * std::sin(t))));
}

vec3 GeoProjection::latLonToMap(double lat, double lon, float height) const {
  const GeoPair p = latLonToProjected(lat, lon);
  return projectedToMap(p.a, p.b, height);
}

GeoPair GeoProjection::mapToLatLon(vec3 p) const {
  const GeoPair q = mapToProjected(p);
  return projectedToLatLon(q.a, q.b);
}

void GeoProjection::mapToLatLon(std::span<const vec3> points, std::span<GeoPair> out) const {
  // mapToProjected and projectedToLatLon step by step, so that every number
  // comes out as theirs does.
  const double t = origin.north * kDeg;
  const double s = origin.scale;
  const double cosT = std::cos(t), sinT = std::sin(t);
  const int32_t kind = kindOf(origin);
  const TmInverse inverse =
      kind == 1 ? TmInverse(0.0, utmMeridian(zone), 0.9996, 500000.0, south ? 10000000.0 : 0.0)
                : TmInverse(origin.lat, origin.lon, 1.0, 0.0, 0.0);
  // Extra entries in the longer span are ignored, so surplus results stay as they were.
  const size_t n = std::min(points.size(), out.size());
  for (size_t i = 0; i < n; ++i) {
    const double x = points[i].x, z = points[i].z;
    const double easting = originEasting + s * (x * cosT - z * sinT);
    const double northing = originNorthing + s * (-x * sinT - z * cosT);
    out[i] = kind == 2 ? webMercatorToLatLon(easting, northing) : inverse(easting, northing);
  }
}

// Steps 0.0001 degrees north, about 11 m, and takes the step's direction on the map, clockwise
// from -z. This includes the map's rotation and the angle between true and grid north at that
// point. With the local projection and origin.north at 30, the result at the origin is about -30.
double GeoProjection::northBearing(vec3 p) const {
  const GeoPair ll = mapToLatLon(p);
  const vec3 a = latLonToMap(ll.a, ll.b, 0.0f);
  const vec3 b = latLonToMap(ll.a + 0.0001, ll.b, 0.0f);
  return std::atan2(double(b.x - a.x), -double(b.z - a.z)) / kDeg;
}

std::string GeoProjection::describe() const {
  char buf[96];
  switch (kindOf(origin)) {
    case 1:
      std::snprintf(buf, sizeof buf, "UTM zone %d%s (EPSG:%d)", zone, south ? "S" : "N", epsg());
      return buf;
    case 2:
      return "Web Mercator (EPSG:3857)";
    default:
      return "Transverse Mercator centred on " + fixed(origin.lat, 6) + ", " + fixed(origin.lon, 6);
  }
}

int32_t GeoProjection::epsg() const {
  switch (kindOf(origin)) {
    case 1:
      // Zone 33 gives 32633 in the north and 32733 in the south.
      return (south ? 32700 : 32600) + zone;
    case 2:
      return 3857;
    default:
      return 0;
  }
}

// Describes the projected plane only; the map's rotation and scale are not in the string, so it
// fits the results of mapToProjected, not map coordinates.
std::string GeoProjection::projString() const {
  switch (kindOf(origin)) {
    case 1:
      return "+proj=utm +zone=" + std::to_string(zone) + (south ? " +south" : "") +
             " +datum=WGS84 +units=m +no_defs";
    case 2:
      return "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m "
             "+nadgrids=@null +no_defs";
    default:
      return "+proj=tmerc +lat_0=" + fixed(origin.lat, 9) + " +lon_0=" + fixed(origin.lon, 9) +
             " +k=1 +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs";
  }
}

}  // namespace tarvane
