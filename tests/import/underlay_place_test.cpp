/*
 * Checks how projected coordinates, rasters and point clouds are placed on a map, and how a
 * raster's heights are written into its terrain. The expected numbers come mostly from
 * GeoProjection on the same map: its origin easting and northing must land at x = 0, z = 0, with x
 * running east and z south. Placing a raster gives six affine numbers, and the elevation step
 * needs them as input, so placement comes first. Data whose system is unknown or cannot be
 * converted is centred instead, and the note must say why.
 */
#include "import/underlay_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/common.hpp>
#include <string>
#include <vector>

#include "import/geo_projection.h"
#include "model/network.h"

using namespace tarvane;

namespace {

// A map in UTM zone 32 north (Munich), or one without a georeference.
Network underlayMap(bool georeferenced = true, double lat = 48.1, double lon = 11.6) {
  Network net;
  // Latitude and longitude are filled in even when the flag is false, so a plain map tests that
  // the flag decides and not the numbers.
  net.geoOrigin.valid = georeferenced;
  net.geoOrigin.lat = lat;
  net.geoOrigin.lon = lon;
  net.geoOrigin.crs = 1;
  return net;
}

// x and y are the outer corner of the top left pixel, not its centre. The row step is -px because
// northing falls from row to row.
UnderlayRaster rasterAt(double x, double y, double px, int32_t epsg, int w = 100, int h = 80) {
  UnderlayRaster r;
  r.width = w;
  r.height = h;
  r.georeferenced = true;
  r.geoTransform = {x, px, 0.0, y, 0.0, -px};
  r.epsg = epsg;
  return r;
}

}  // namespace

TEST(UnderlayPlace, EpsgCodesThatConvert) {
  const Network map = underlayMap();
  const GeoProjection proj(map);
  const double e = proj.originEasting, n = proj.originNorthing;
  // Spherical Mercator by hand: x is the radius times the longitude in radians, about 1291306 m
  // here, and 48.1 x pi / 360 is half the latitude in radians.
  const double wx = 6378137.0 * 11.6 * kPiD / 180.0;
  const double wy = 6378137.0 * std::log(std::tan(kPiD / 4.0 + 48.1 * kPiD / 360.0));
  // Each gives the map's own origin, or is not converted.
  const struct {
    int32_t code;
    double x, y;
    bool converts;
  } cases[] = {
      {25832, e, n, true},      {32632, e, n, true},  {4326, 11.6, 48.1, true},
      {4258, 11.6, 48.1, true}, {3857, wx, wy, true}, {900913, wx, wy, true},
      {32661, e, n, false},     {25839, e, n, false}, {25827, e, n, false},
      {2056, e, n, false},      {0, e, n, false},     {32700, e, n, false},
      {32761, e, n, false},
  };
  for (const auto& c : cases) {
    // The start value of 99 keeps a call that returns true without writing the point from passing
    // as the origin.
    vec3 p(99.0f);
    EXPECT_EQ(epsgToMap(map, c.code, c.x, c.y, p), c.converts) << c.code;
    if (!c.converts) continue;
    EXPECT_NEAR(p.x, 0.0f, 0.01f) << c.code;
    EXPECT_EQ(p.y, 0.0f) << c.code;
    EXPECT_NEAR(p.z, 0.0f, 0.01f) << c.code;
  }
  // A neighbouring zone and the southern hemisphere convert by their own zone.
  vec3 p;
  // Easting 57000 lies 443 km west of zone 33's central meridian at 15 degrees, and the map's
  // origin about 253 km west of it, so x is near -190 km. Read as zone 32, the same easting would
  // be some 636 km west and miss the bound.
  ASSERT_TRUE(epsgToMap(map, 25833, 500000.0 - 443000.0, 5330000.0, p));
  EXPECT_LT(std::abs(p.x), 300000.0f);
  const Network south = underlayMap(true, -33.9, 15.0);
  const GeoProjection sp(south);
  ASSERT_TRUE(epsgToMap(south, 32733, sp.originEasting, sp.originNorthing, p));
  EXPECT_NEAR(p.x, 0.0f, 0.01f);
  EXPECT_NEAR(p.z, 0.0f, 0.01f);
  // Without a georeference nothing converts.
  EXPECT_FALSE(epsgToMap(underlayMap(false), 4326, 11.6, 48.1, p));
}

TEST(UnderlayPlace, RasterNotesAndCentredPlacement) {
  const Network geo = underlayMap();
  const Network plain = underlayMap(false);
  const GeoProjection proj(geo);
  UnderlayRaster bare;
  bare.width = 100;
  bare.height = 80;
  // The terrain's centre: (513 - 1) x 2 / 2 - 512 = -0 in both axes.
  const struct {
    const char* name;
    const Network& map;
    UnderlayRaster raster;
    // The expected pixel size in metres. On the plain map a pixel of 0.001 degrees becomes 0.001 x
    // 111320 = 111.32 m, the same in both axes.
    double px, py;
    std::string note;
  } cases[] = {
      {"no georeference", geo, bare, 1, 1,
       "no georeference in the file: centred on the map at 1 m per pixel; move and scale it in "
       "the list"},
      {"map without one", plain, rasterAt(500000, 5400000, 2, 25832), 2, 2,
       "the map has no georeference: centred on the map at the file's pixel size (set the map's "
       "georeference to place it exactly)"},
      {"degrees on a plain map", plain, rasterAt(11, 48, 0.001, 4326), 111.32, 111.32,
       "the map has no georeference: centred on the map at the file's pixel size (set the map's "
       "georeference to place it exactly)"},
      {"no code", geo, rasterAt(500000, 5400000, 2, 0), 2, 2,
       "the file does not say its coordinate system: centred on the map at its pixel size"},
      {"Swiss grid", geo, rasterAt(2600000, 1200000, 0.5, 2056), 0.5, 0.5,
       "EPSG:2056 cannot be converted here: centred on the map at its pixel size"},
  };
  for (const auto& c : cases) {
    std::array<double, 6> a{};
    std::string note;
    placeUnderlayRaster(c.map, c.raster, a, &note);
    EXPECT_EQ(note, c.note) << c.name;
    // Half the image lies on each side of the centre: 100 columns of 2 m start at -100, and 80
    // rows at -80. The row step is positive, as rows run south and so does z.
    EXPECT_NEAR(a[0], -100 * c.px / 2, 1e-9) << c.name;
    EXPECT_NEAR(a[1], c.px, 1e-9) << c.name;
    EXPECT_EQ(a[2], 0.0);
    EXPECT_NEAR(a[3], -80 * c.py / 2, 1e-9) << c.name;
    EXPECT_EQ(a[4], 0.0);
    EXPECT_NEAR(a[5], c.py, 1e-9) << c.name;
  }
  // By the georeference: the corner at the origin, 2 m pixels, rows running south (+z).
  std::array<double, 6> a{};
  std::string note;
  placeUnderlayRaster(geo, rasterAt(proj.originEasting, proj.originNorthing, 2, 25832), a, &note);
  EXPECT_EQ(note, "placed by its georeference (EPSG:25832)");
  EXPECT_NEAR(a[0], 0.0, 0.01);
  EXPECT_NEAR(a[1], 2.0, 1e-3);
  EXPECT_NEAR(a[5], 2.0, 1e-3);
  EXPECT_NEAR(a[2], 0.0, 1e-3);
  // No note target: the placement alone.
  placeUnderlayRaster(geo, bare, a);
  EXPECT_EQ(a[1], 1.0);
}

TEST(UnderlayPlace, PointCloudsByTheirSystemOrCentred) {
  Network geo = underlayMap();
  geo.geoOrigin.height0 = 500.0;
  const GeoProjection proj(geo);
  PointCloud cloud;
  cloud.positions = {{proj.originEasting, proj.originNorthing, 510.0},
                     {proj.originEasting + 100.0, proj.originNorthing + 50.0, 520.0},
                     {proj.originEasting + 20.0, proj.originNorthing + 10.0, 505.0}};
  for (const auto& p : cloud.positions) {
    // The centred placement works from the bounds, so they have to agree with the positions set by
    // hand here.
    cloud.min = glm::min(cloud.min, p);
    cloud.max = glm::max(cloud.max, p);
  }
  cloud.epsg = 25832;
  std::vector<vec3> out;
  std::string note;
  placeUnderlayPoints(geo, cloud, out, &note);
  EXPECT_EQ(note, "placed by its coordinate system (EPSG:25832)");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[1].x, 100.0f, 0.05f);
  EXPECT_NEAR(out[1].z, -50.0f, 0.05f);
  // Heights are taken relative to the map's base height: 520 - 500 = 20.
  EXPECT_FLOAT_EQ(out[1].y, 20.0f);

  // One shared x: u is 0 for every point, and still converts.
  PointCloud line = cloud;
  for (auto& p : line.positions) p.x = proj.originEasting;
  // The bounds follow the positions, so their width in x is 0, where a fraction taken across that
  // width would divide by zero.
  line.min.x = line.max.x = proj.originEasting;
  placeUnderlayPoints(geo, line, out, &note);
  EXPECT_EQ(note, "placed by its coordinate system (EPSG:25832)");
  for (const vec3& p : out) EXPECT_NEAR(p.x, 0.0f, 0.05f);

  const struct {
    const char* name;
    bool georeferenced;
    int32_t epsg;
    // What is taken off each height. The plain map still carries a base height of 500 but must not
    // use it, so the first point stays at 510; on the georeferenced maps it comes to 10.
    float base;
    std::string note;
  } centred[] = {
      {"plain map", false, 25832, 0.0f, "the map has no georeference: centred on the map"},
      {"no code", true, 0, 500.0f,
       "the file does not say its coordinate system: centred on the map"},
      {"other code", true, 2056, 500.0f, "EPSG:2056 cannot be converted here: centred on the map"},
  };
  for (const auto& c : centred) {
    Network map = geo;
    map.geoOrigin.valid = c.georeferenced;
    PointCloud other = cloud;
    other.epsg = c.epsg;
    placeUnderlayPoints(map, other, out, &note);
    EXPECT_EQ(note, c.note) << c.name;
    // Around the middle of the bounds (50, 25), north to -z.
    EXPECT_NEAR(out[0].x, -50.0f, 1e-3f) << c.name;
    EXPECT_NEAR(out[0].z, 25.0f, 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(out[0].y, 510.0f - c.base) << c.name;
  }
}

TEST(UnderlayPlace, ElevationOntoTheTerrain) {
  Network map = underlayMap();
  const GeoProjection proj(map);
  // A linear ramp in EPSG:25832, 5 m pixels, its corner 200 m west and 150 m north of the origin.
  const double x0 = std::floor(proj.originEasting) - 200.0;
  const double y0 = std::floor(proj.originNorthing) + 150.0;
  UnderlayRaster dem = rasterAt(x0, y0, 5.0, 25832, 100, 80);
  // The ramp is linear in both directions, so interpolating between pixel centres gives it back
  // without error, and any shift shows: half a pixel east is 2.5 x 0.02 = 0.05, above the
  // tolerance of 0.01.
  auto ramp = [&](double e, double n) { return 100.0 + 0.02 * (e - x0) - 0.01 * (n - y0); };
  dem.heights.resize(100 * 80);
  for (int r = 0; r < 80; ++r)
    for (int c = 0; c < 100; ++c)
      dem.heights[r * 100 + c] = float(ramp(x0 + 5.0 * (c + 0.5), y0 - 5.0 * (r + 0.5)));
  // One no-data pixel inside the raster, at row 40 and column 50, leaves a hole that is looked up
  // again below.
  dem.heights[40 * 100 + 50] = NAN;

  std::array<double, 6> a{};
  std::string note;
  placeUnderlayRaster(map, dem, a, &note);
  EXPECT_EQ(note, "placed by its georeference (EPSG:25832)");
  float* h = map.terrain.mutableHeights();
  const size_t n = size_t(map.terrain.resX) * size_t(map.terrain.resZ);
  // The ramp runs only from about 100 to 114, so a sample that still holds 777 was not written.
  std::fill(h, h + n, 777.0f);
  const int32_t count = applyElevationToTerrain(map, dem, a, 1.5f);
  EXPECT_GT(count, 10000);
  int32_t set = 0, kept = 0;
  const Terrain& t = map.terrain;
  for (int32_t i = 0; i < t.resZ; ++i) {
    for (int32_t j = 0; j < t.resX; ++j) {
      const float v = t.heights.data()[size_t(i) * size_t(t.resX) + size_t(j)];
      if (v == 777.0f) {
        ++kept;
        continue;
      }
      ++set;
      // The check goes the other way round: each written sample is taken back to easting and
      // northing, and the ramp there plus the offset of 1.5 must be its height.
      const GeoPair en =
          proj.mapToProjected(vec3(t.originX + j * t.cell, 0.0f, t.originZ + i * t.cell));
      ASSERT_NEAR(v, ramp(en.a, en.b) + 1.5, 0.01) << i << " " << j;
    }
  }
  EXPECT_EQ(set, count);
  // The grid samples around the no-data pixel keep their heights: about 2.5 x 2.5 m each side.
  const float* after = t.heights.data();
  // The centre of the no-data pixel, x0 + 252.5 and y0 - 202.5, is turned into the nearest grid
  // sample, which must not have been written.
  const GeoPair hole = {x0 + 5.0 * 50.5, y0 - 5.0 * 40.5};
  const vec3 holeMap = proj.projectedToMap(hole.a, hole.b, 0.0f);
  const int32_t hj = int32_t(std::lround((holeMap.x - t.originX) / t.cell));
  const int32_t hi = int32_t(std::lround((holeMap.z - t.originZ) / t.cell));
  EXPECT_EQ(after[size_t(hi) * size_t(t.resX) + size_t(hj)], 777.0f);
  EXPECT_GT(kept, 0);
  // The samples that were kept are the highest, so the maximum has to cover the whole terrain and
  // not just the written part.
  EXPECT_FLOAT_EQ(map.terrain.maxHeight, 777.0f);

  // A flat affine sets nothing.
  EXPECT_EQ(applyElevationToTerrain(map, dem, {0, 1, 2, 0, 0.5, 1}, 0.0f), 0);
  // An empty raster has no heights to sample, so the count is 0 even with a usable affine.
  EXPECT_EQ(applyElevationToTerrain(map, UnderlayRaster{}, a, 0.0f), 0);
}
