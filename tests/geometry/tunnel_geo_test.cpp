#include "geometry/tunnel_geo.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

constexpr int32_t kRing = 17;            // vertices per ring of one shell
constexpr int32_t kPortalVertices = 64;  // 16 segments of four

// Two roads in a line through a shared node, west road ending there and
// east road starting there, with a tunnel on each that nearly reaches it.
struct JoinedTunnels {
  Network net;
  uint32_t west = 0;
  uint32_t east = 0;
  uint32_t node = 0;

  explicit JoinedTunnels(vec3 eastEnd = vec3(100.0f, 0.0f, 0.0f)) {
    const Profile p = presetNamed("2-lane street");
    const uint32_t a = net.addNode(vec3(-100.0f, 0.0f, 0.0f));
    node = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(eastEnd);
    west = net.addRoad(a, node, p);
    east = net.addRoad(node, b, p);
    net.tunnels.push_back(tunnelOn(1001, west, 50.0f, 99.0f));
    net.tunnels.push_back(tunnelOn(1002, east, 1.2f, 40.0f));
  }

  static Tunnel tunnelOn(uint32_t id, uint32_t road, float s0, float s1, float diameter = 10.0f) {
    Tunnel t;
    t.id = id;
    t.road = road;
    t.s0 = s0;
    t.s1 = s1;
    t.diameter = diameter;
    return t;
  }

  MeshData pieces(size_t tunnel) const {
    const Tunnel& t = net.tunnels[tunnel];
    const Road& road = *net.findRoad(t.road);
    MeshData mesh;
    buildTunnelPieces(mesh, net, t, road, net.buildRoadCurve(road));
    return mesh;
  }
};

int32_t portalVertices(const MeshData& m) {
  int32_t n = 0;
  for (const MeshVertex& v : m.solid.vertices) n += std::fabs(v.normal.x) > 0.999f;
  return n;
}

}  // namespace

TEST(Tunnels, SpanJoinsNeighboursAtASharedNode) {
  JoinedTunnels j;
  const float L = j.net.buildRoadCurve(*j.net.findRoad(j.west)).length;
  float from = 0.0f, to = 0.0f;
  bool startJoined = true, endJoined = false;
  ASSERT_TRUE(tunnelSpan(j.net, j.net.tunnels[0], L, from, to, startJoined, endJoined));
  EXPECT_FLOAT_EQ(from, 50.0f);
  EXPECT_EQ(to, L);
  EXPECT_FALSE(startJoined);
  EXPECT_TRUE(endJoined);
  ASSERT_TRUE(tunnelSpan(j.net, j.net.tunnels[1], L, from, to, startJoined, endJoined));
  EXPECT_EQ(from, 0.0f);
  EXPECT_TRUE(startJoined);
  EXPECT_FALSE(endJoined);
  EXPECT_TRUE(tunnelContinuesAt(j.net, j.net.tunnels[0], j.node));
  EXPECT_FALSE(tunnelContinuesAt(j.net, j.net.tunnels[0], j.net.findRoad(j.west)->a));

  // 1.5 m from the node is too far to join.
  j.net.tunnels[1].s0 = 1.5f;
  ASSERT_TRUE(tunnelSpan(j.net, j.net.tunnels[0], L, from, to, startJoined, endJoined));
  EXPECT_FALSE(endJoined);
  EXPECT_FLOAT_EQ(to, 99.0f);

  // Shorter than 0.5 m, or on a missing road: no span.
  EXPECT_FALSE(tunnelSpan(j.net, JoinedTunnels::tunnelOn(7, j.west, 20.0f, 20.4f), L, from, to,
                          startJoined, endJoined));
  EXPECT_FALSE(tunnelSpan(j.net, JoinedTunnels::tunnelOn(7, 999, 20.0f, 30.0f), L, from, to,
                          startJoined, endJoined));
}

TEST(Tunnels, JoinedTubesOpenIntoEachOther) {
  JoinedTunnels j;
  const MeshData west = j.pieces(0);
  const MeshData east = j.pieces(1);
  // One portal each, at the far ends.
  EXPECT_EQ(portalVertices(west), kPortalVertices);
  EXPECT_EQ(portalVertices(east), kPortalVertices);
  for (const MeshVertex& v : west.solid.vertices)
    if (std::fabs(v.normal.x) > 0.999f) {
      EXPECT_NEAR(v.pos.x, -50.0f, 1e-3f);
    }

  // Ring count from the vertex count: two shells, two floor strips (the
  // sidewalks lie low in a 10 m tube) and the portal.
  const size_t v = west.solid.vertices.size();
  ASSERT_EQ((v - kPortalVertices) % (2 * kRing + 4), 0u);
  const size_t rings = (v - kPortalVertices) / (2 * kRing + 4);
  std::vector<float> s;
  for (size_t k = 0; k < rings; ++k) s.push_back(west.solid.vertices[k * kRing].pos.x + 100.0f);
  EXPECT_NEAR(s.front(), 50.0f, 1e-3f);
  EXPECT_NEAR(s.back(), 100.0f, 1e-3f);
  EXPECT_NEAR(s[1] - s[0], 2.0f, 1e-3f);
  // 0.5 m apart within 2.5 radii of the joint, 2 m elsewhere.
  for (size_t k = 1; k + 1 < rings; ++k) {
    const float gap = s[k] - s[k - 1];
    if (100.0f - s[k - 1] < 12.5f - 1e-3f)
      EXPECT_NEAR(gap, 0.5f, 1e-3f) << s[k];
    else
      EXPECT_NEAR(gap, 2.0f, 1e-3f) << s[k];
  }

  // Alone, the tube is closed by a portal at both ends.
  j.net.tunnels.pop_back();
  EXPECT_EQ(portalVertices(j.pieces(0)), 2 * kPortalVertices);
}

TEST(Tunnels, NoWallStandsInsideTheNeighbouringTubes) {
  // Three tunnels meeting at a T: each tube pokes into the others.
  TJunction t;
  const float arm = t.net.buildRoadCurve(*t.net.findRoad(t.south)).length;
  t.net.tunnels.push_back(JoinedTunnels::tunnelOn(1, t.east, 0.5f, 30.0f));
  t.net.tunnels.push_back(JoinedTunnels::tunnelOn(2, t.south, 20.0f, arm - 1.0f));
  t.net.tunnels.push_back(JoinedTunnels::tunnelOn(3, t.west, 1.0f, 30.0f));
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  ASSERT_EQ(cache.tunnels.size(), 3u);
  for (size_t self = 0; self < 3; ++self) {
    const Tunnel& tunnel = t.net.tunnels[self];
    const Road& road = *t.net.findRoad(tunnel.road);
    MeshData mesh;
    buildTunnelPieces(mesh, t.net, tunnel, road, t.net.buildRoadCurve(road));
    std::vector<TunnelGeo> others;
    for (size_t k = 0; k < 3; ++k)
      if (k != self) others.push_back(cache.tunnels[k]);
    // Two shells, two floor strips and one portal (at the far end).
    ASSERT_EQ((mesh.solid.vertices.size() - kPortalVertices) % (2 * kRing + 4), 0u) << self;
    const size_t rings = (mesh.solid.vertices.size() - kPortalVertices) / (2 * kRing + 4);
    const uint32_t innerEnd = uint32_t(rings * kRing);
    size_t inner = 0;
    for (size_t i = 0; i + 2 < mesh.solid.indices.size(); i += 3) {
      const uint32_t a = mesh.solid.indices[i];
      if (a >= innerEnd) continue;
      ++inner;
      const auto& v = mesh.solid.vertices;
      const vec3 c =
          (v[a].pos + v[mesh.solid.indices[i + 1]].pos + v[mesh.solid.indices[i + 2]].pos) / 3.0f;
      // Quads are dropped by their centre, so a kept triangle's centre may
      // reach a little way in.
      EXPECT_FALSE(insideTunnelWithin(others, c, -0.3f)) << self;
    }
    EXPECT_LT(inner, (rings - 1) * 32) << "the inner wall opens into the other tubes";
  }
}

TEST(Tunnels, AxisEndsExactlyAtTheTunnelsEnd) {
  StraightRoad r(100.0f);
  const Road& road = *r.net.findRoad(r.road);
  const RoadCurve curve = r.net.buildRoadCurve(road);
  const Tunnel t = JoinedTunnels::tunnelOn(5, r.road, 25.3f, 10.0f, 0.0f);
  const TunnelGeo g = buildTunnelGeo(r.net, t, road, curve, 10.0f, 25.3f);
  EXPECT_EQ(g.id, 5u);
  EXPECT_FLOAT_EQ(g.radius, r.net.tunnelDiameter(t) / 2.0f);
  ASSERT_EQ(g.axis.size(), 9u);  // 10, 12, ... 24, then 25.3
  ASSERT_EQ(g.across.size(), 9u);
  const CurveFrame f = curve.frameAt(25.3f);
  const float c = (road.profile.boundaryAt(4, 25.3f) + road.profile.boundaryAt(0, 25.3f)) / 2.0f;
  EXPECT_EQ(g.axis.back(), f.pos + f.lateral * c - vec3(0.0f, 0.8f, 0.0f));
  EXPECT_NEAR(g.axis[7].x, 24.0f, 1e-4f);
  EXPECT_FLOAT_EQ(g.minX, 10.0f - g.radius - 1.0f);
  EXPECT_FLOAT_EQ(g.maxX, 25.3f + g.radius + 1.0f);
}

TEST(Tunnels, InsideTest) {
  TunnelGeo tube;
  tube.radius = 4.0f;
  for (float x = 0.0f; x <= 20.0f; x += 2.0f) {
    tube.axis.push_back(vec3(x, 10.0f, 0.0f));
    tube.across.push_back(vec3(0.0f, 0.0f, 1.0f));
  }
  tube.minX = -5.0f;
  tube.maxX = 25.0f;
  tube.minZ = -5.0f;
  tube.maxZ = 5.0f;
  struct Case {
    vec3 p;
    float margin;
    bool inside;
  };
  const Case cases[] = {
      {{5.0f, 10.0f, 0.0f}, 0.0f, true},   {{5.0f, 8.6f, 0.0f}, 0.0f, true},
      {{5.0f, 8.4f, 0.0f}, 0.0f, false},   {{5.0f, 8.4f, 0.0f}, 5.0f, false},   // below the axis
      {{5.0f, 14.2f, 0.0f}, 0.0f, true},   {{5.0f, 14.4f, 0.0f}, 0.0f, false},  // radius + 0.3
      {{5.0f, 14.4f, 0.0f}, 0.6f, true},   {{5.0f, 10.0f, 4.2f}, 0.0f, true},
      {{21.0f, 10.0f, 0.0f}, 0.0f, false},  // past the last point
      {{-1.0f, 10.0f, 0.0f}, 0.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insideTunnelWithin({tube}, c.p, c.margin), c.inside)
        << c.p.x << " " << c.p.y << " " << c.p.z << " margin " << c.margin;
  EXPECT_FALSE(insideTunnel({}, vec3(5.0f, 10.0f, 0.0f)));
  EXPECT_TRUE(insideTunnel({TunnelGeo{}, tube}, vec3(5.0f, 10.0f, 0.0f)));
}

TEST(Tunnels, ShortTunnelsAndNarrowTubes) {
  StraightRoad r(100.0f);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const size_t plain = cache.findRoad(r.road)->mesh.solid.vertices.size();

  r.net.tunnels.push_back(JoinedTunnels::tunnelOn(3, r.road, 10.0f, 10.4f));
  cache.allDirty = true;
  cache.update(r.net);
  EXPECT_TRUE(cache.tunnels.empty());
  EXPECT_EQ(cache.findRoad(r.road)->mesh.solid.vertices.size(), plain);

  // A 1.5 m tube is too low for any floor strip: shells and portals only.
  r.net.tunnels[0] = JoinedTunnels::tunnelOn(3, r.road, 10.0f, 30.0f, 1.5f);
  cache.allDirty = true;
  cache.update(r.net);
  ASSERT_EQ(cache.tunnels.size(), 1u);
  const size_t rings = 11;  // every 2 m from 10 to 30
  EXPECT_EQ(cache.findRoad(r.road)->mesh.solid.vertices.size(),
            plain + 2 * kRing * rings + 2 * kPortalVertices);
}
