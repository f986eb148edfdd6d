/*
 * Converts between file coordinates and map positions. Rasters and point clouds follow the same
 * pattern: if the map has a valid origin and epsgToMap knows the code, three corners are projected
 * and the rest follows linearly from them; otherwise the data is centred on the terrain grid and
 * the note names the reason. Applying an elevation model goes the other way, inverting the
 * raster's affine to find the pixel under each terrain sample. That step is the one that changes
 * the map; the placements just read it.
 */
#include "import/underlay_place.h"

#include <cmath>

#include "import/geo_projection.h"
#include "model/network.h"

namespace tarvane {

namespace {

// Metres of one degree along the equator, for rasters in degrees that
// cannot be converted.
constexpr double kUnderlayMetresPerDegree = 111320.0;

// The middle of the sampled area: n samples span n - 1 cells, counted from the terrain's origin.
void underlayGridCentre(const Terrain& t, double& cx, double& cz) {
  cx = double(t.resX - 1) * t.cell / 2.0 + t.originX;
  cz = double(t.resZ - 1) * t.cell / 2.0 + t.originZ;
}

}  // namespace

// The out parameter is written only on success. Geographic codes carry longitude in x and latitude
// in y, hence the swap into the pair. For UTM the zone is the remainder of the code: 32633 is zone
// 33 north and 25832 is zone 32 north.
bool epsgToMap(const Network& map, int32_t code, double x, double y, vec3& out) {
  if (!map.geoOrigin.valid) return false;
  GeoPair ll;
  if (code == 3857 || code == 900913)
    ll = webMercatorToLatLon(x, y);
  else if (code == 4326 || code == 4258)
    ll = {y, x};
  else if (code >= 32601 && code <= 32660)
    ll = utmToLatLon(x, y, code - 32600, false);
  else if (code >= 32701 && code <= 32760)
    ll = utmToLatLon(x, y, code - 32700, true);
  else if (code >= 25828 && code <= 25838)
    ll = utmToLatLon(x, y, code - 25800, false);
  else
    return false;
  out = GeoProjection(map).latLonToMap(ll.a, ll.b, 0.0f);
  return true;
}

void placeUnderlayRaster(const Network& map, const UnderlayRaster& raster,
                         std::array<double, 6>& affine, std::string* note) {
  const auto& g = raster.geoTransform;
  const double w = raster.width, h = raster.height;
  if (raster.georeferenced && raster.epsg != 0 && map.geoOrigin.valid && w > 0 && h > 0) {
    // Projects the raster's origin, the far end of its top edge and the far end of its left edge.
    // Dividing the differences by w and h gives the map step per pixel: p0.x = 50 and p1.x = 550
    // over 1000 columns make a[1] = 0.5. Curvature of the projection inside the raster is not
    // followed.
    vec3 p0, p1, p2;
    if (epsgToMap(map, raster.epsg, g[0], g[3], p0) &&
        epsgToMap(map, raster.epsg, g[0] + w * g[1], g[3] + w * g[4], p1) &&
        epsgToMap(map, raster.epsg, g[0] + h * g[2], g[3] + h * g[5], p2)) {
      affine = {p0.x, (double(p1.x) - p0.x) / w, (double(p2.x) - p0.x) / h,
                p0.z, (double(p1.z) - p0.z) / w, (double(p2.z) - p0.z) / h};
      if (note) *note = "placed by its georeference (EPSG:" + std::to_string(raster.epsg) + ")";
      return;
    }
  }
  double px = 1.0, py = 1.0;
  if (raster.georeferenced) {
    // Lengths of the column and row steps; the centred placement keeps the pixel size but drops
    // rotation and sign.
    px = std::hypot(g[1], g[4]);
    py = std::hypot(g[2], g[5]);
    // Steps in degrees become approximate metres: 0.00001 degrees is about 1.11 m. The same factor
    // serves both axes.
    if (raster.epsg == 4326 || raster.epsg == 4258) {
      px *= kUnderlayMetresPerDegree;
      py *= kUnderlayMetresPerDegree;
    }
  }
  double cx, cz;
  underlayGridCentre(map.terrain, cx, cz);
  // Starts half the extent before the centre: 200 columns of 2 m around cx = 500 begin at x = 300.
  affine = {cx - w * px / 2.0, px, 0.0, cz - h * py / 2.0, 0.0, py};
  if (!note) return;
  // Tested in the order in which the georeferenced route depends on them, so the note names the
  // first thing that is missing.
  if (!raster.georeferenced)
    *note =
        "no georeference in the file: centred on the map at 1 m per pixel; move and scale it in "
        "the list";
  else if (!map.geoOrigin.valid)
    *note =
        "the map has no georeference: centred on the map at the file's pixel size (set the "
        "map's georeference to place it exactly)";
  else if (raster.epsg == 0)
    *note = "the file does not say its coordinate system: centred on the map at its pixel size";
  else
    *note = "EPSG:" + std::to_string(raster.epsg) +
            " cannot be converted here: centred on the map at its pixel size";
}

void placeUnderlayPoints(const Network& map, const PointCloud& cloud, std::vector<vec3>& positions,
                         std::string* note) {
  positions.clear();
  positions.reserve(cloud.positions.size());
  const bool geo = map.geoOrigin.valid;
  // Map heights count from the origin's height0, so it is taken off the file's elevations; on a
  // map without georeference they stay as they are.
  const double base = geo ? map.geoOrigin.height0 : 0.0;
  // Only a probe for whether the code converts; its value is not used. Success depends on the
  // map's origin and the code alone, so the three corner calls below need no check of their own.
  vec3 first;
  if (cloud.epsg != 0 && geo && !cloud.positions.empty() &&
      epsgToMap(map, cloud.epsg, cloud.positions[0].x, cloud.positions[0].y, first)) {
    vec3 c00, c10, c01;
    epsgToMap(map, cloud.epsg, cloud.min.x, cloud.min.y, c00);
    epsgToMap(map, cloud.epsg, cloud.max.x, cloud.min.y, c10);
    epsgToMap(map, cloud.epsg, cloud.min.x, cloud.max.y, c01);
    // The lower bound keeps the division defined for a cloud without extent, such as a single
    // point.
    const double sx = std::max(cloud.max.x - cloud.min.x, 1e-6);
    const double sy = std::max(cloud.max.y - cloud.min.y, 1e-6);
    for (const glm::dvec3& p : cloud.positions) {
      // Position of the point within the bounding box, 0 to 1 on each axis. The map position is
      // blended from the three corners instead of projecting each point: u = 0.25 between c00.x =
      // 100 and c10.x = 300 adds 50.
      const double u = (p.x - cloud.min.x) / sx, v = (p.y - cloud.min.y) / sy;
      positions.emplace_back(
          float(c00.x + (double(c10.x) - c00.x) * u + (double(c01.x) - c00.x) * v),
          float(p.z - base),
          float(c00.z + (double(c10.z) - c00.z) * u + (double(c01.z) - c00.z) * v));
    }
    if (note) *note = "placed by its coordinate system (EPSG:" + std::to_string(cloud.epsg) + ")";
    return;
  }
  double cx, cz;
  underlayGridCentre(map.terrain, cx, cz);
  // Offsets from the middle are formed in double before the cast to float, because large file
  // coordinates would lose their fine digits. File y runs against map z, hence the minus below.
  const double mx = (cloud.min.x + cloud.max.x) / 2.0, my = (cloud.min.y + cloud.max.y) / 2.0;
  for (const glm::dvec3& p : cloud.positions)
    positions.emplace_back(float(cx) + float(p.x - mx), float(p.z - base),
                           float(cz) - float(p.y - my));
  if (!note) return;
  if (!geo)
    *note = "the map has no georeference: centred on the map";
  else if (cloud.epsg == 0)
    *note = "the file does not say its coordinate system: centred on the map";
  else
    *note = "EPSG:" + std::to_string(cloud.epsg) + " cannot be converted here: centred on the map";
}

int32_t applyElevationToTerrain(Network& map, const UnderlayRaster& raster,
                                const std::array<double, 6>& a, float offset) {
  // Determinant of the pixel steps. Near zero the raster collapses to a line and the affine has no
  // inverse.
  const double det = a[1] * a[5] - a[2] * a[4];
  const int64_t w = raster.width, h = raster.height;
  if (raster.heights.empty() || std::abs(det) < 1e-12 || w < 1 || h < 1 ||
      raster.heights.size() < size_t(w * h))
    return 0;
  Terrain& t = map.terrain;
  float* heights = t.mutableHeights();
  int32_t count = 0;
  for (int32_t i = 0; i < t.resZ; ++i) {
    for (int32_t j = 0; j < t.resX; ++j) {
      const double dx = double(t.originX) + double(j) * t.cell - a[0];
      const double dz = double(t.originZ) + double(i) * t.cell - a[3];
      // Inverts the affine, then shifts by half a pixel because a height belongs to its pixel's
      // centre. With steps of 2 m and dx = 5, col is 2.5 - 0.5 = 2, exactly the pixel whose centre
      // lies at 5 m.
      const double col = (dx * a[5] - dz * a[2]) / det - 0.5;
      const double row = (dz * a[1] - dx * a[4]) / det - 0.5;
      // Written as a negated condition so that NaN is rejected too. Samples in the outer half
      // pixel have no centres around them to interpolate between and keep their height.
      if (!(col >= 0.0 && col <= double(w - 1) && row >= 0.0 && row <= double(h - 1))) continue;
      const int64_t c0 = int64_t(col), r0 = int64_t(row);
      // When col is exactly w - 1 there is no next column; the clamp repeats the last one, whose
      // weight is then 0.
      const int64_t c1 = std::min(c0 + 1, w - 1), r1 = std::min(r0 + 1, h - 1);
      const float s00 = raster.heights[size_t(r0 * w + c0)];
      const float s10 = raster.heights[size_t(r0 * w + c1)];
      const float s01 = raster.heights[size_t(r1 * w + c0)];
      const float s11 = raster.heights[size_t(r1 * w + c1)];
      if (std::isnan(s00) || std::isnan(s10) || std::isnan(s01) || std::isnan(s11)) continue;
      const double fc = col - double(c0), fr = row - double(r0);
      // Blends along the columns, then between the rows: 10 and 14 at fc = 0.25 give 11, and with
      // 20 below and fr = 0.5 the height is 15.5 before the offset.
      const double top = s00 + (s10 - s00) * fc, bottom = s01 + (s11 - s01) * fc;
      heights[size_t(i) * size_t(t.resX) + size_t(j)] = float(top + (bottom - top) * fr) + offset;
      ++count;
    }
  }
  // The heights were written through the raw pointer, so the range is brought up to date once at
  // the end.
  t.updateHeightRange();
  return count;
}

}  // namespace tarvane
