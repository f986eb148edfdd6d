/*
 * Checks the mesh built at a network node: the slab with its corners, roundabout ring and island,
 * traffic lights and the pier below. Most tests build a small network in code, run one windowless
 * GeoCache update and then inspect the JunctionMesh stored for the node. Parts are told apart by
 * vertex tint, material and normal, so the expected counts depend on these staying distinct. The
 * last test calls the curve and angle helpers directly, without a cache.
 */
#include "geometry/junction_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geo_fixtures.h"
#include "geometry/asset_lookup.h"
#include "geometry/junction_arms.h"
#include "geometry/road_mesh.h"

using namespace tarvane;

namespace {

// These two tints repeat values used by the surface code. The tests find the island top and the
// apron by colour alone, within 1e-6, so a changed colour there must be changed here as well.
const vec3 kMedianTint(0.55f, 0.72f, 0.38f);
const vec3 kApronTint(0.95f, 0.95f, 0.95f);

// Tint and normal are compared with a small tolerance, but the material must match exactly. All
// three are needed because the carriageway and the sidewalk tops share the white tint and the up
// normal, and differ only in material (0 and 1).
int32_t countWhere(const MeshData& m, vec3 tint, float material, vec3 normal) {
  int32_t n = 0;
  for (const MeshVertex& v : m.solid.vertices)
    n += sameTint(v.tint, tint) && v.material == material && glm::length(v.normal - normal) < 1e-5f;
  return n;
}

// Installs a global asset lookup for as long as the object lives, and the destructor puts an empty
// one back so that later tests don't inherit it. It must exist before the cache update that places
// the models.
struct SignalCatalogue {
  SignalCatalogue() {
    AssetLookup lookup;
    lookup.find = [](const std::string& id) -> int32_t { return id == "traffic-light" ? 8 : -1; };
    lookup.scale = [](int32_t) { return 1.5f; };
    setAssetLookup(lookup);
  }
  ~SignalCatalogue() { setAssetLookup(AssetLookup{}); }
};

Star roundabout(float radius, float island = 7.0f) {
  Star star({0.0f, 90.0f, 180.0f, 270.0f}, 80.0f, presetNamed("2-lane street"));
  Node& n = *star.net.findNode(star.centre);
  n.control = ControlRoundabout;
  n.roundaboutRadius = radius;
  n.islandRadius = island;
  return star;
}

}  // namespace

// The stem runs to +z, so the two corners beside it are rounded and the one on the -z side is
// straight. That gives 13 + 13 + 2 = 28 outline points, and each fan has one vertex more, 29.
TEST(JunctionSurface, TJunctionSlabCornersAndOutline) {
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  const JunctionMesh& j = *cache.findJunction(t.centre);
  const MeshData& m = j.mesh;
  // Two rounded corners of 12 segments (13 points, the last shared with the
  // next arm) and one straight corner across the stem's far side.
  EXPECT_EQ(j.outline.size(), 13u + 13u + 2u);
  for (uint32_t i : m.solid.indices) ASSERT_LT(i, m.solid.vertices.size());
  EXPECT_EQ(m.solid.indices.size() % 3, 0u);

  const vec3 up(0.0f, 1.0f, 0.0f);
  const vec3 down(0.0f, -1.0f, 0.0f);
  // Surface and underside fans over the two outlines.
  EXPECT_EQ(countWhere(m, vec3(1.0f), 0.0f, up), 29);
  EXPECT_EQ(countWhere(m, kUndersideTint, 1.0f, down), 29);
  // Every corner has sidewalks: a top, a kerb face and the skirt, 13 stations each.
  EXPECT_EQ(countWhere(m, vec3(1.0f), 1.0f, up), 3 * 26);  // sidewalk tint is white, concrete
  EXPECT_EQ(countTint(m, kKerbTint), 3 * 26);
  EXPECT_EQ(countTint(m, kWallTint), 3 * 26);
  // The sum of the parts counted above: two fans, then three strips (top, kerb, skirt) at three
  // corners with 13 stations of two vertices each, 58 + 234 = 292. Equality shows that no other
  // solid geometry was emitted. The straight corner also has 13 stations, although it adds only
  // two outline points.
  EXPECT_EQ(m.solid.vertices.size(), 29u + 29u + 9u * 26u);
  EXPECT_TRUE(m.paint.vertices.empty());
  EXPECT_TRUE(m.instances.empty());
  EXPECT_TRUE(m.overlay.vertices.empty());

  const vec3 centre = t.net.findNode(t.centre)->pos;
  for (const MeshVertex& v : m.solid.vertices) {
    if (sameTint(v.tint, kKerbTint)) {
      // The normal must not point away from the node. The skirt check below uses the same product
      // with the opposite sign.
      EXPECT_GE(glm::dot(centre - v.pos, v.normal), 0.0f) << "kerbs look into the junction";
      EXPECT_NEAR(v.normal.y, 0.0f, 1e-4f);
    }
    if (sameTint(v.tint, kWallTint)) {
      EXPECT_LE(glm::dot(centre - v.pos, v.normal), 0.0f) << "the skirt looks out";
      EXPECT_GE(v.pos.y, -0.8f - 1e-5f);
    }
    if (v.material == 1.0f && sameTint(v.tint, vec3(1.0f))) {
      EXPECT_NEAR(v.pos.y, 0.15f, 1e-5f);
    }
  }
  // The outline starts at the first arm's outer corner at its mouth.
  EXPECT_NEAR(j.outline[0].x, 7.5f, 1e-4f);
  EXPECT_NEAR(j.outline[0].z, -6.0f, 1e-4f);
  // The rounded corner passes inside the point where the outer edges meet.
  for (const vec3& p : j.outline) EXPECT_LT(std::fabs(p.x) + std::fabs(p.z), 13.5f + 1e-3f);
}

// The same T with bare driving lanes: the fans keep their 29 vertices, while the top and kerb
// strips disappear and leave one strip of 26 per corner.
TEST(JunctionSurface, CornerWithoutSidewalksHasOnlyItsSkirt) {
  TJunction t(profileOf({laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f)}));
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  const MeshData& m = cache.findJunction(t.centre)->mesh;
  EXPECT_EQ(countTint(m, kKerbTint), 0);
  EXPECT_EQ(countTint(m, kWallTint), 3 * 26);
  EXPECT_EQ(m.solid.vertices.size(), 29u + 29u + 3u * 26u);
}

// The node asks for signals and the catalogue is installed, so an empty instance list shows that
// two arms get no lights, not merely that the model was not found.
TEST(JunctionSurface, TwoArmTransitionHasTwoCornersAndNoLights) {
  Network net;
  const uint32_t node = net.addNode(vec3(0.0f));
  net.findNode(node)->control = ControlSignals;
  net.addRoad(net.addNode(vec3(-40.0f, 0.0f, 0.0f)), node, presetNamed("2-lane street"));
  net.addRoad(node, net.addNode(vec3(40.0f, 0.0f, 0.0f)), presetNamed("Avenue 4-lane divided"));
  SignalCatalogue catalogue;
  GeoCache cache = windowlessCache();
  cache.update(net);
  const JunctionMesh& j = *cache.findJunction(node);
  EXPECT_EQ(j.outline.size(), 4u);  // two straight corners
  EXPECT_TRUE(j.mesh.instances.empty());
  EXPECT_EQ(countWhere(j.mesh, kUndersideTint, 1.0f, vec3(0.0f, -1.0f, 0.0f)), 5);
  EXPECT_EQ(countTint(j.mesh, kWallTint), 2 * 26);
}

TEST(JunctionSurface, SignalisedJunctionPlacesALightAtEveryArm) {
  TJunction t;
  t.net.findNode(t.centre)->control = ControlSignals;
  {
    // This update has to run before the catalogue below is constructed. Lights are still placed
    // without it, but with model -1.
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    const std::vector<ModelInstance>& lights = cache.findJunction(t.centre)->mesh.instances;
    ASSERT_EQ(lights.size(), 3u);
    for (const ModelInstance& m : lights) EXPECT_EQ(m.model, -1) << "no catalogue: nothing drawn";
  }
  SignalCatalogue catalogue;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  const std::vector<ModelInstance>& lights = cache.findJunction(t.centre)->mesh.instances;
  ASSERT_EQ(lights.size(), 3u);
  // The east arm (first by angle): 0.8 m past its 7.5 m setback, 0.6 m inside
  // its left outer edge, on the sidewalk, facing the junction.
  const ModelInstance& east = lights[0];
  EXPECT_EQ(east.model, 8);
  EXPECT_NEAR(east.transform[3].x, 8.3f, 1e-4f);
  EXPECT_NEAR(east.transform[3].z, -5.4f, 1e-4f);
  EXPECT_NEAR(east.transform[3].y, 0.15f, 1e-5f);
  // The catalogue's scale of 1.5 combined with a half turn about the vertical: the x and z axes
  // change sign and y does not.
  EXPECT_NEAR(east.transform[0].x, -1.5f, 1e-5f);
  EXPECT_NEAR(east.transform[1].y, 1.5f, 1e-5f);
  EXPECT_NEAR(east.transform[2].z, -1.5f, 1e-5f);
}

TEST(JunctionSurface, RoundaboutRingIslandAndRingLine) {
  struct Case {
    float radius;
    bool line;
  };
  // The smallest island (apron to 8.5 m): a line only when R - 8.5 is above 7.5.
  const Case cases[] = {{16.0f, false}, {16.1f, true}, {20.0f, true}};
  for (const Case& c : cases) {
    Star star = roundabout(c.radius);
    GeoCache cache = windowlessCache();
    cache.update(star.net);
    const JunctionMesh& j = *cache.findJunction(star.centre);
    const MeshData& m = j.mesh;
    EXPECT_NEAR(j.ringRadius, c.radius, 1e-5f);
    // Ring band: 129 stations; island: apron kerb, apron, island kerb, top.
    const vec3 up(0.0f, 1.0f, 0.0f);
    // Counts carriageway vertices on the band's two edges, 8.2 m and R. 129 stations with two
    // vertices each give 258; it is a lower bound, so other vertices on those circles do no harm.
    int32_t ring = 0;
    for (const MeshVertex& v : m.solid.vertices) {
      const float r = glm::length(vec2(v.pos.x, v.pos.z));
      if (sameTint(v.tint, vec3(1.0f)) && v.material == 0.0f && v.normal == up &&
          (std::fabs(r - 8.2f) < 1e-3f || std::fabs(r - c.radius) < 1e-3f))
        ++ring;
    }
    EXPECT_GE(ring, 258);
    EXPECT_EQ(countTint(m, kApronTint), 130);
    EXPECT_EQ(countTint(m, kMedianTint), 66);
    for (const MeshVertex& v : m.solid.vertices)
      if (sameTint(v.tint, kMedianTint)) {
        EXPECT_NEAR(v.pos.y, 0.2f, 1e-6f);
      }
    EXPECT_EQ(m.instances.size(), 0u);
    if (!c.line) {
      EXPECT_TRUE(m.paint.vertices.empty());
      EXPECT_TRUE(m.tags.empty());
      continue;
    }
    // The line closes with 129 stations for 128 quads, the last at the full circumference, so the
    // distance along the line grows without jumping back to zero.
    EXPECT_EQ(m.paint.vertices.size(), 258u);
    EXPECT_EQ(m.paint.indices.size(), 128u * 6u);
    ASSERT_EQ(m.tags.size(), 1u);
    const MeshTag& tag = m.tags[0];
    // The line runs midway between the apron's edge and the ring's outer edge: for R = 20 that is
    // 8.5 + 5.75 = 14.25 m.
    const float rm = 8.5f + (c.radius - 8.5f) / 2.0f;
    EXPECT_EQ(tag.kind, 11);
    EXPECT_EQ(tag.marking, 2);
    EXPECT_EQ(tag.decal, 255);
    EXPECT_EQ(tag.road, 0u);
    EXPECT_EQ(tag.node, star.centre);
    EXPECT_EQ(tag.lane, -1);
    EXPECT_EQ(tag.first, 0u);
    EXPECT_EQ(tag.end, 128u * 6u);
    EXPECT_NEAR(tag.s1, 2.0f * kPi * rm, 1e-3f);
    EXPECT_EQ(tag.dash, 3.0f);
    EXPECT_EQ(tag.gap, 6.0f);
    const DecalVertex& last = m.paint.vertices.back();
    // The last vertex lies on the outer edge, half of the 0.13 m line width beyond the middle
    // radius.
    EXPECT_NEAR(glm::length(vec2(last.pos.x, last.pos.z)), rm + 0.065f, 1e-4f);
    EXPECT_NEAR(last.uv.x, 2.0f * kPi * rm, 1e-3f);
    EXPECT_EQ(last.uv.y, 1.0f);
    EXPECT_EQ(last.params, vec4(0.0f, 3.0f, 6.0f, 0.0f));
  }
}

TEST(JunctionSurface, CappedRoundaboutArmGetsNoEntryWedge) {
  Star star = roundabout(16.0f);
  // Moves the 90 degree arm's end to 10 m without turning the arm, so the whole road is shorter
  // than the 16 m ring radius.
  star.net.findNode(star.ends[1])->pos = vec3(0.0f, 0.0f, 10.0f);
  GeoCache cache = windowlessCache();
  cache.update(star.net);
  const JunctionMesh& j = *cache.findJunction(star.centre);
  ASSERT_EQ(j.cappedRoads, std::vector<uint32_t>{star.roads[1]});

  // Each wedge fans from a hub 0.3 m inside its mouth's middle.
  for (size_t i = 0; i < star.roads.size(); ++i) {
    const RoadGeo& geo = *cache.findRoad(star.roads[i]);
    const CurveFrame f = geo.curve.frameAt(geo.startSetback);
    // The node is at the origin, so the normalised mouth position points outwards along the arm
    // and subtracting it moves towards the centre.
    const vec3 hub = f.pos - glm::normalize(vec3(f.pos.x, 0.0f, f.pos.z)) * 0.3f;
    bool found = false;
    for (const MeshVertex& v : j.mesh.solid.vertices)
      found = found || (glm::length(v.pos - hub) < 1e-3f && v.material == 0.0f);
    EXPECT_EQ(found, i != 1) << i;
  }
  EXPECT_GE(j.outline.size(), 4u * 20u);
}

TEST(JunctionSurface, PierUnderARaisedJunctionOnPiers) {
  struct Case {
    float height;
    bool piers;
    bool built;
  };
  // The pier needs both enough height and a road that has piers: 1.6 m is too low, and 2.0 m
  // without piers builds nothing.
  const Case cases[] = {{1.6f, true, false}, {2.0f, true, true}, {2.0f, false, false}};
  for (const Case& c : cases) {
    TJunction t(presetNamed("2-lane street"), 50.0f, c.height);
    if (c.piers) {
      Pier pier;
      pier.id = t.net.nextId++;
      pier.road = t.south;
      pier.s = 25.0f;
      t.net.piers.push_back(pier);
    }
    GeoCache cache = windowlessCache();
    cache.update(t.net);
    std::vector<vec3> box;
    // The skirt has the same tint but lies metres away, so the 0.91 m window keeps only the 1.8 m
    // wide pier.
    for (const MeshVertex& v : cache.findJunction(t.centre)->mesh.solid.vertices)
      if (sameTint(v.tint, kWallTint) && std::fabs(v.pos.x) < 0.91f && std::fabs(v.pos.z) < 0.91f)
        box.push_back(v.pos);
    ASSERT_EQ(box.size(), c.built ? 20u : 0u) << c.height << " " << c.piers;
    if (!c.built) continue;
    float lo = 1e9f;
    float hi = -1e9f;
    for (const vec3& p : box) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
      EXPECT_NEAR(std::fabs(p.x), 0.9f, 1e-5f);
    }
    // The pier reaches 0.3 m below y = 0 and ends 0.8 m under the node's height, for 2.0 m at 1.2
    // m.
    EXPECT_NEAR(lo, -0.3f, 1e-5f);
    EXPECT_NEAR(hi, c.height - 0.8f, 1e-5f);
  }
}

TEST(JunctionSurface, CurveHelpers) {
  std::vector<vec3> pts;
  quadBezier(vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 1.0f), 4, pts);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts.front(), vec3(0.0f));
  EXPECT_EQ(pts.back(), vec3(1.0f, 0.0f, 1.0f));
  // Halfway the weights are 0.25, 0.5 and 0.25, so x = 0.5 + 0.25 = 0.75 and z = 0.25.
  EXPECT_NEAR(pts[2].x, 0.75f, 1e-6f);
  EXPECT_NEAR(pts[2].z, 0.25f, 1e-6f);

  // Parallel headings: a straight corner.
  pts.clear();
  cornerCurve(vec3(0.0f), vec2(1.0f, 0.0f), vec3(0.0f, 0.0f, 5.0f), vec2(1.0f, 0.0f), pts);
  EXPECT_EQ(pts.size(), 2u);
  // Meeting too far away (beyond 4 |AB|): straight as well.
  pts.clear();
  // These lines do cross, but about 7 m behind the start, while the ends are 1 m apart and the
  // limit is therefore 4 m.
  cornerCurve(vec3(0.0f), vec2(1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), vec2(0.99f, 0.141f), pts);
  EXPECT_EQ(pts.size(), 2u);
  // A right angle: 13 points with the control at the kerb lines' corner.
  pts.clear();
  cornerCurve(vec3(7.5f, 2.0f, 3.5f), vec2(1.0f, 0.0f), vec3(3.5f, 4.0f, 7.5f), vec2(0.0f, 1.0f),
              pts);
  ASSERT_EQ(pts.size(), 13u);
  EXPECT_NEAR(pts[6].x, 0.25f * 7.5f + 0.5f * 3.5f + 0.25f * 3.5f, 1e-5f);
  EXPECT_NEAR(pts[6].y, 3.0f, 1e-5f);  // the control keeps the mean height

  // An approach curve without a meeting point keeps its count, control at the midpoint.
  pts.clear();
  // Both headings lie on one line, where cornerCurve would return two points. Here 10 segments
  // still give 11.
  approachCurve(vec3(0.0f), vec2(1.0f, 0.0f), vec3(4.0f, 0.0f, 0.0f), vec2(1.0f, 0.0f), 10, pts);
  ASSERT_EQ(pts.size(), 11u);
  EXPECT_NEAR(pts[5].x, 2.0f, 1e-5f);

  EXPECT_NEAR(mod2Pi(-0.5f), 2.0f * kPi - 0.5f, 1e-5f);
  EXPECT_NEAR(mod2Pi(7.0f), 7.0f - 2.0f * kPi, 1e-5f);

  // Two mouths whose ring joins overlap meet at one angle split by their shares.
  std::vector<MouthAngles> mouths(2);
  // Mouth 0 reaches 0.7 forward and mouth 1 reaches back from 1.0 to 0.6, so they overlap by 0.1.
  // The gap of 1.0 is split by their reaches, 0.7 and 0.4, each with 0.001 added: 0.701 / 1.102 =
  // 0.636. The outer joins at 0.1 and 0.9 don't cross.
  mouths[0].c = 0.0f;
  mouths[0].aIn = 0.7f;
  mouths[0].aOut = -0.6f;
  mouths[1].c = 1.0f;
  mouths[1].aOut = 0.6f;
  mouths[1].aIn = 1.6f;
  mouths[0].oIn = 0.1f;
  mouths[1].oOut = 0.9f;
  balanceArcAngles(mouths);
  const float joined = 0.701f * 1.0f / (0.7f + 0.4f + 0.002f);
  EXPECT_NEAR(mouths[0].aIn, joined, 1e-5f);
  EXPECT_NEAR(mouths[1].aOut, joined, 1e-5f);
  EXPECT_EQ(mouths[0].oIn, 0.1f) << "outer joins that leave room stay";
  EXPECT_EQ(mouths[1].oOut, 0.9f);
}
