/*
 * Checks GeoProjection, which turns latitude and longitude into projected metres and map positions
 * and back, for the local transverse Mercator, UTM and Web Mercator kinds. The tests start from
 * mapAt, which builds a network holding just a geographic origin, set a turn or scale on it where
 * needed, and construct the projection from that network. Results are held against fixed values,
 * against the inverse call and against the cs2cs tool, so an error that cancels out in a round
 * trip still shows in the last comparison.
 */
#include "import/geo_projection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <span>
#include <sstream>
#include <vector>

#include "model/network.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Kind 0 is the local projection, 1 is UTM and 2 is Web Mercator. Zone 0 asks for the zone and
// hemisphere that fit the origin, so south counts only beside an explicit zone. Turn and scale
// keep their defaults for the caller to change.
Network mapAt(double lat, double lon, int32_t crs = 0, int32_t zone = 0, bool south = false) {
  Network net;
  net.geoOrigin.valid = true;
  net.geoOrigin.lat = lat;
  net.geoOrigin.lon = lon;
  net.geoOrigin.crs = crs;
  net.geoOrigin.utmZone = zone;
  net.geoOrigin.utmSouth = south;
  return net;
}

}  // namespace

// The plain rule is floor((lon + 180) / 6) + 1, so 11.6 gives 32, and 180 gives 61, which wraps to
// 1. At latitude 60, longitude 5.0 would fall in zone 31 but the widened zone 32 takes it; at
// latitude 78, longitude 9.0 would be 32 but belongs to 33.
TEST(GeoProjection, AutomaticUtmZones) {
  const struct {
    double lat, lon;
    int32_t zone;
  } cases[] = {
      {0.0, 180.0, 1},  {0.0, -180.0, 1}, {60.0, 5.0, 32},    {60.0, 2.9, 31},
      {64.0, 5.0, 31},  {78.0, 8.9, 31},  {78.0, 9.0, 33},    {78.0, 41.9, 37},
      {78.0, 42.0, 38}, {48.1, 11.6, 32}, {-33.9, 151.2, 56},
  };
  for (const auto& c : cases) {
    const Network net = mapAt(c.lat, c.lon, 1);
    EXPECT_EQ(GeoProjection(net).zone, c.zone) << c.lat << " " << c.lon;
  }
}

TEST(GeoProjection, HemisphereAndCodes) {
  // The south flag is left false here: with an automatic zone the hemisphere comes from the
  // latitude, even a hair below the equator. The code is then 32700 + 32.
  const Network southern = mapAt(-0.0001, 10.0, 1);
  const GeoProjection s(southern);
  EXPECT_TRUE(s.south);
  EXPECT_EQ(s.epsg(), 32732);
  EXPECT_EQ(s.projString(), "+proj=utm +zone=32 +south +datum=WGS84 +units=m +no_defs");
  EXPECT_EQ(s.describe(), "UTM zone 32S (EPSG:32732)");

  // An explicit zone keeps its stored hemisphere: no false northing.
  const Network fixed = mapAt(-30.0, 15.0, 1, 33, false);
  const GeoProjection f(fixed);
  EXPECT_FALSE(f.south);
  // 30 degrees south lies about 3.3 million metres below the equator; the southern false northing
  // of 10,000,000 would make this positive.
  EXPECT_LT(f.originNorthing, 0.0);

  const Network web = mapAt(10.0, 20.0, 2);
  EXPECT_EQ(GeoProjection(web).epsg(), 3857);
  EXPECT_EQ(GeoProjection(web).describe(), "Web Mercator (EPSG:3857)");
  const Network local = mapAt(48.137154, 11.576124, 7);  // unknown kinds are local
  EXPECT_EQ(GeoProjection(local).epsg(), 0);
  EXPECT_EQ(GeoProjection(local).describe(), "Transverse Mercator centred on 48.137154, 11.576124");
  EXPECT_STREQ(crsName(2), "Web Mercator (EPSG:3857)");
  EXPECT_STREQ(crsName(3), "?");
  EXPECT_STREQ(verticalDatumName(1), "WGS84 ellipsoid");
}

TEST(GeoProjection, LocalOriginAndRoundTrips) {
  const Network local = mapAt(48.137154, 11.576124);
  const GeoProjection p(local);
  EXPECT_EQ(p.originEasting, 0.0);
  EXPECT_EQ(p.originNorthing, 0.0);
  // The height of 12 m must not shift the position.
  const GeoPair ll = p.mapToLatLon(vec3(0.0f, 12.0f, 0.0f));
  EXPECT_NEAR(ll.a, 48.137154, 1e-9);
  EXPECT_NEAR(ll.b, 11.576124, 1e-9);

  for (const int32_t crs : {0, 1, 2}) {
    Network net = mapAt(48.137154, 11.576124, crs);
    net.geoOrigin.north = 30.0;
    net.geoOrigin.scale = 1.0003;
    const GeoProjection q(net);
    for (const vec3 m :
         {vec3(0.0f), vec3(1234.5f, 3.0f, -876.25f), vec3(-4000.0f, 0.0f, 2500.0f)}) {
      const GeoPair g = q.mapToLatLon(m);
      // The height is handed back in, so y must return exactly, while x and z pass through the
      // projection and may lose up to a millimetre.
      const vec3 back = q.latLonToMap(g.a, g.b, m.y);
      EXPECT_NEAR(back.x, m.x, 1e-3) << crs;
      EXPECT_NEAR(back.z, m.z, 1e-3) << crs;
      EXPECT_EQ(back.y, m.y);
    }
  }
}

TEST(GeoProjection, ManyPointsAtOnceMatchOneAtATimeBitForBit) {
  // Every kind, a turned and scaled map, both hemispheres, far from the
  // origin too: the writers print these to the last digit they keep.
  const struct {
    Network net;
    double north, scale;
  } cases[] = {
      {mapAt(48.137154, 11.576124), 0.0, 1.0}, {mapAt(48.137154, 11.576124), 30.0, 1.0003},
      {mapAt(-33.9, 151.2, 1), -17.5, 0.9996}, {mapAt(64.5, 10.0, 1, 33, false), 200.0, 1.0},
      {mapAt(52.5, 13.4, 2), 45.0, 0.8},
  };
  const std::vector<vec3> points = {vec3(0.0f), vec3(1234.5f, 3.0f, -876.25f),
                                    vec3(-4000.0f, 0.0f, 2500.0f), vec3(0.01f, -2.0f, 0.02f),
                                    vec3(150000.0f, 0.0f, -90000.0f)};
  for (const auto& c : cases) {
    Network net = c.net;
    net.geoOrigin.north = c.north;
    net.geoOrigin.scale = c.scale;
    const GeoProjection q(net);
    // One element more than there are points, filled with -1, shows whether the call writes past
    // its span.
    std::vector<GeoPair> many(points.size() + 1, GeoPair{-1.0, -1.0});
    q.mapToLatLon(points, std::span<GeoPair>(many).first(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
      const GeoPair one = q.mapToLatLon(points[i]);
      // Comparing bits is stricter than comparing doubles, which would let 0.0 pass for -0.0.
      EXPECT_EQ(std::bit_cast<uint64_t>(many[i].a), std::bit_cast<uint64_t>(one.a))
          << net.geoOrigin.crs << " " << i;
      EXPECT_EQ(std::bit_cast<uint64_t>(many[i].b), std::bit_cast<uint64_t>(one.b))
          << net.geoOrigin.crs << " " << i;
    }
    EXPECT_EQ(many.back().a, -1.0);  // nothing written past the span
  }
}

TEST(GeoProjection, WebMercatorClampsThePoles) {
  const Network web = mapAt(0.0, 0.0, 2);
  const GeoProjection p(web);
  // The Mercator northing grows without bound towards the pole, so latitudes past the limit must
  // all land on the limit's own northing, here exactly.
  const GeoPair at89 = p.latLonToProjected(89.0, 0.0);
  const GeoPair atMax = p.latLonToProjected(85.05112878, 0.0);
  EXPECT_EQ(at89.b, atMax.b);
  EXPECT_NEAR(p.projectedToLatLon(atMax.a, atMax.b).a, 85.05112878, 1e-9);
}

TEST(GeoProjection, NorthBearingFollowsTheMapTurn) {
  Network net = mapAt(48.137154, 11.576124);
  // At the centre of the local projection grid north and true north coincide, so only the map's
  // turn can move the bearing.
  EXPECT_NEAR(GeoProjection(net).northBearing(vec3(0.0f)), 0.0, 1e-6);
  net.geoOrigin.north = 30.0;
  // The map's up axis is 30 degrees clockwise from north: north lies 30 degrees anticlockwise.
  EXPECT_NEAR(GeoProjection(net).northBearing(vec3(0.0f)), -30.0, 1e-4);
}

// The same points through PROJ's own command-line tools.
TEST(GeoProjection, AgreesWithCs2cs) {
  if (findTool("cs2cs").empty() || findTool("projinfo").empty())
    GTEST_SKIP() << "cs2cs or projinfo not installed (proj-bin)";
  TempFolder t;
  const double points[][2] = {
      {48.137154, 11.576124}, {48.15, 11.5}, {47.9, 12.1}, {-33.86, 151.21}};
  const struct {
    const char* name;
    Network net;
    std::vector<std::string> crs;  // the target of cs2cs, after "+to" or as a code
    bool byCode;
  } cases[] = {
      {"tmerc", mapAt(48.137154, 11.576124), {}, false},
      {"utm", mapAt(48.137154, 11.576124, 1), {}, false},
      {"utm south", mapAt(-33.86, 151.21, 1), {}, false},
      {"web mercator", mapAt(48.137154, 11.576124, 2), {"EPSG:4326", "EPSG:3857"}, true},
  };
  for (const auto& c : cases) {
    const GeoProjection p(c.net);
    EXPECT_EQ(runTool({"projinfo", p.projString()}).code, 0) << p.projString();
    std::ostringstream input;
    // The default of 6 significant digits would round 48.137154 to 48.1372, about 5 m off and far
    // beyond the tolerance.
    input.precision(12);
    for (const auto& pt : points) {
      if (c.byCode)
        input << pt[0] << " " << pt[1] << "\n";  // EPSG:4326 is latitude first
      else
        input << pt[1] << " " << pt[0] << "\n";
    }
    const std::string file = t.file(std::string(c.name) + ".txt", input.str());
    std::vector<std::string> args = {"cs2cs", "-f", "%.6f"};
    if (c.byCode) {
      args.insert(args.end(), c.crs.begin(), c.crs.end());
    } else {
      // Both sides name WGS84, so no datum shift enters the comparison.
      for (const char* a : {"+proj=longlat", "+datum=WGS84", "+no_defs", "+to"}) args.push_back(a);
      // Each +key must reach cs2cs as an argument of its own, so the string is split at its
      // spaces.
      std::istringstream words(p.projString());
      for (std::string w; words >> w;) args.push_back(w);
    }
    args.push_back(file);
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.code, 0) << c.name << ": " << run.err;
    std::istringstream lines(run.out);
    for (const auto& pt : points) {
      double e = 0.0, n = 0.0, h = 0.0;
      ASSERT_TRUE(lines >> e >> n >> h) << c.name << ": " << run.out;
      const GeoPair ours = p.latLonToProjected(pt[0], pt[1]);
      EXPECT_NEAR(ours.a, e, 0.001) << c.name << " " << pt[0];
      EXPECT_NEAR(ours.b, n, 0.001) << c.name << " " << pt[0];
      // The inverse starts from PROJ's numbers, not ours, so it is tested apart from the forward
      // call; 1e-8 degrees is about a millimetre.
      const GeoPair back = p.projectedToLatLon(e, n);
      EXPECT_NEAR(back.a, pt[0], 1e-8) << c.name;
      EXPECT_NEAR(back.b, pt[1], 1e-8) << c.name;
    }
  }
}
