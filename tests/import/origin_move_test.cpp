/*
 * Checks that moving a map's origin shifts its coordinates while its places on Earth stay put. The
 * georeferenced tests read the nodes' latitudes and longitudes, call moveOrigin and read them
 * again, so the first reading has to come before the move, which changes the network in place. The
 * others cover a map without a georeference and the float step at the map's farthest point.
 */
#include "import/origin_move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "import/geo_projection.h"
#include "model/network.h"

using namespace tarvane;

namespace {

Network originMap(int32_t crs, double lat, double lon) {
  Network net;
  net.geoOrigin.valid = true;
  net.geoOrigin.crs = crs;
  net.geoOrigin.lat = lat;
  net.geoOrigin.lon = lon;
  return net;
}

// Metres between two positions, on a sphere: enough for centimetres.
double groundMetres(GeoPair a, GeoPair b) {
  const double k = 3.14159265358979 / 180.0;
  // One degree of latitude is about 111.2 km here; east distances shrink by the cosine of the
  // first point's latitude.
  const double north = (b.a - a.a) * k * 6371000.0;
  const double east = (b.b - a.b) * k * 6371000.0 * std::cos(a.a * k);
  return std::hypot(north, east);
}

std::vector<GeoPair> nodeLatLons(const Network& net) {
  // Built from the origin as it stands, so a call after the move reads moved coordinates against
  // the moved origin. The result follows the order of net.nodes, which lets callers compare by
  // index.
  const GeoProjection projection(net);
  std::vector<GeoPair> out;
  for (const Node& n : net.nodes) out.push_back(projection.mapToLatLon(n.pos));
  return out;
}

}  // namespace

TEST(OriginMove, TheNodeLandsAtZeroWithItsPlaceOnEarth) {
  for (int32_t crs : {0, 1, 2}) {
    SCOPED_TRACE(crs);
    Network net = originMap(crs, 48.1, 11.5);
    const uint32_t target = net.addNode(vec3(1800.0f, 3.0f, -2600.0f));
    net.addNode(vec3(-4000.0f, 0.0f, 900.0f));
    net.addNode(vec3(2500.0f, -1.0f, 6000.0f));
    const std::vector<GeoPair> before = nodeLatLons(net);
    moveOrigin(net, net.findNode(target)->pos);
    const Node& moved = *net.findNode(target);
    EXPECT_EQ(moved.pos, vec3(0.0f, 3.0f, 0.0f)) << "heights stay";
    EXPECT_NEAR(net.geoOrigin.lat, before[0].a, 1e-9);
    EXPECT_NEAR(net.geoOrigin.lon, before[0].b, 1e-9);
    const std::vector<GeoPair> after = nodeLatLons(net);
    // UTM and Web Mercator keep every projected coordinate; the local
    // projection re-centres and keeps the map's turn at the new origin.
    const double tolerance = crs == 0 ? 1e-6 : 1e-7;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(after[i].a, before[i].a, tolerance) << i;
      EXPECT_NEAR(after[i].b, before[i].b, tolerance) << i;
    }
  }
}

TEST(OriginMove, TheLocalProjectionKeepsTrueNorthAtTheNewOrigin) {
  // 5 km east at 48.1 N; a node 11 km north of the new origin.
  Network net = originMap(0, 48.1, 11.0);
  net.addNode(vec3(5000.0f, 0.0f, -11000.0f));
  const GeoPair before = nodeLatLons(net)[0];
  Network moved = net;
  moveOrigin(moved, vec3(5000.0f, 0.0f, 0.0f));
  EXPECT_GT(std::fabs(moved.geoOrigin.north), 0.01) << "the grid convergence there";
  EXPECT_LT(groundMetres(before, nodeLatLons(moved)[0]), 0.1);
  // Re-centred without the turn, the node would move metres on Earth.
  moved.geoOrigin.north = 0.0;
  // The origin moved about 0.067 degrees of longitude; times the sine of 48.1 degrees that turns
  // north by about 0.05 degrees, some 9.6 m over the node's 11 km.
  EXPECT_GT(groundMetres(before, nodeLatLons(moved)[0]), 5.0);
}

TEST(OriginMove, AnAutomaticUtmZoneStaysTheOneInEffect) {
  // Zone 32 ends at 12 E: the new origin lies in zone 33.
  Network net = originMap(1, 48.0, 11.99);
  // At 48 N, 6 km is about 0.08 degrees of longitude, so the origin goes from 11.99 to about
  // 12.07.
  net.addNode(vec3(6000.0f, 0.0f, 0.0f));
  net.addNode(vec3(12000.0f, 0.0f, 0.0f));
  const std::vector<GeoPair> before = nodeLatLons(net);
  moveOrigin(net, vec3(6000.0f, 0.0f, 0.0f));
  EXPECT_GT(net.geoOrigin.lon, 12.0);
  EXPECT_EQ(net.geoOrigin.utmZone, 32);
  EXPECT_FALSE(net.geoOrigin.utmSouth);
  const std::vector<GeoPair> after = nodeLatLons(net);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].a, before[i].a, 1e-7) << i;
    EXPECT_NEAR(after[i].b, before[i].b, 1e-7) << i;
  }
}

TEST(OriginMove, AMapWithoutGeoreferenceOnlyMovesWithItsUnderlays) {
  Network net;
  net.geoOrigin.lat = 10.0;
  net.addNode(vec3(100.0f, 2.0f, 50.0f));
  Underlay image;
  image.affine = {40.0, 0.5, 0.0, -20.0, 0.0, 0.5};
  net.underlays.push_back(image);
  // The height of 7 has no effect. Taking off 100 and 50 turns the terrain's -512 into -612 and
  // -562, and the affine's 40 and -20 into -60 and -70.
  moveOrigin(net, vec3(100.0f, 7.0f, 50.0f));
  EXPECT_EQ(net.nodes[0].pos, vec3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(net.terrain.originX, -612.0f);
  EXPECT_EQ(net.terrain.originZ, -562.0f);
  EXPECT_EQ(net.geoOrigin.lat, 10.0);
  EXPECT_FALSE(net.geoOrigin.valid);
  const std::array<double, 6> expected = {-60.0, 0.5, 0.0, -70.0, 0.0, 0.5};
  EXPECT_EQ(net.underlays[0].affine, expected) << "the raster keeps its place on the ground";
}

TEST(OriginMove, FloatPrecisionAtTheFarthestPoint) {
  Network net;
  // The default grid reaches 512 m from the origin.
  EXPECT_DOUBLE_EQ(mapFloatPrecision(net), 512.0 / 8388608.0);
  // A float stores 23 fraction bits, so at a power of two the step is the value over 8388608: 8192
  // gives 1/1024 m, the 0.977 mm below.
  net.addNode(vec3(8192.0f, 0.0f, -20.0f));
  EXPECT_DOUBLE_EQ(mapFloatPrecision(net), 8192.0 / 8388608.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f mm", mapFloatPrecision(net) * 1000.0);
  EXPECT_STREQ(text, "0.977 mm");
  net.terrain.originZ = -30000.0f;
  EXPECT_DOUBLE_EQ(mapFloatPrecision(net), 30000.0 / 8388608.0);
}
