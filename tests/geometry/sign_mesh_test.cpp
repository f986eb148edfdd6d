/*
 * Builds sign and decal meshes from small hand-made inputs and compares the result with numbers
 * worked out from the plate sizes, road positions and atlas proportions. Sign plates land in the
 * overlay, poles in the solid part, catalogue models in the instances, and decals in the paint
 * with one tag for each decal. Some tests call the builders directly, others go through the
 * geometry cache with a whole network. The asset lookup and the build context outlive a single
 * call, so tests that set them put them back at the end.
 */
#include "geometry/sign_mesh.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "geo_fixtures.h"
#include "geometry/asset_lookup.h"
#include "model/catalog.h"

using namespace tarvane;

namespace {

// Takes the normal from the winding of three consecutive indices and ignores the stored vertex
// normals, so a quad wound the wrong way round shows up as a flipped sign. firstIndex is a
// position in the index array, a multiple of 3.
vec3 faceNormal(const DecalMesh& m, size_t firstIndex) {
  const vec3 a = m.vertices[m.indices[firstIndex]].pos;
  const vec3 b = m.vertices[m.indices[firstIndex + 1]].pos;
  const vec3 c = m.vertices[m.indices[firstIndex + 2]].pos;
  return glm::normalize(glm::cross(b - a, c - a));
}

// A catalogue that has the traffic-light model, for one test.
struct TrafficLightCatalogue {
  TrafficLightCatalogue() {
    AssetLookup lookup;
    // Any other id gets -1, the answer for a model that is missing.
    lookup.find = [](const std::string& id) { return id == "traffic-light" ? 7 : -1; };
    // A scale other than 1 makes a forgotten scale visible: the axis columns of the instance
    // transform must then have length 2.
    lookup.scale = [](int32_t) { return 2.0f; };
    setAssetLookup(lookup);
  }
  // Puts an empty lookup back even when an ASSERT leaves the test early. Otherwise later tests
  // would get a model where they expect the traffic light's pole and plate.
  ~TrafficLightCatalogue() { setAssetLookup(AssetLookup{}); }
};

// Leaves pos and rot at their defaults. Road 0 makes a free decal, which is placed by pos and rot
// instead of s and t.
Decal decalOf(int32_t kind, uint32_t road, float s, float t, float length) {
  Decal d;
  d.id = 50;
  d.kind = kind;
  d.road = road;
  d.s = s;
  d.t = t;
  d.length = length;
  return d;
}

}  // namespace

TEST(Signs, PlateFrontShowsThePictureAndTheBackIsPlainMetal) {
  const int32_t speed = signKindIndex("speed_limit");
  const vec3 foot(3.0f, 1.0f, -2.0f);
  const vec3 facing(0.0f, 5.0f, 1.0f);  // y ignored
  MeshData mesh;
  buildSignMesh(speed, 57.0f, foot, facing, mesh);
  // Two quads of 4 vertices and 6 indices each, the front one first; the i < 4 tests below rely on
  // that order.
  ASSERT_EQ(mesh.overlay.vertices.size(), 8u);
  ASSERT_EQ(mesh.overlay.indices.size(), 12u);
  EXPECT_TRUE(mesh.paint.vertices.empty());
  EXPECT_TRUE(mesh.instances.empty());
  const vec4 rect = signAtlasRect(speed, 57.0f);
  for (size_t i = 0; i < 8; ++i) {
    const DecalVertex& v = mesh.overlay.vertices[i];
    EXPECT_EQ(v.rect, rect);
    // Only the last component tells the sides apart: 0 shows the picture, 1 the plain metal. The
    // back carries the same rect as the front.
    EXPECT_EQ(v.params, vec4(0.0f, 0.0f, 0.0f, i < 4 ? 0.0f : 1.0f));
    EXPECT_EQ(v.tint, vec4(1.0f));
    EXPECT_NEAR(glm::dot(v.normal, vec3(0.0f, 0.0f, i < 4 ? 1.0f : -1.0f)), 1.0f, 1e-5f);
    // A 0.8 m plate centred 2.15 m above the foot, 12 mm in front of or behind it.
    EXPECT_NEAR(std::fabs(v.pos.y - foot.y - 2.15f), 0.4f, 1e-5f);
    EXPECT_NEAR(std::fabs(v.pos.x - foot.x), 0.4f, 1e-4f);
    EXPECT_NEAR(v.pos.z - foot.z, i < 4 ? 0.012f : -0.012f, 1e-5f);
  }
  // uv (0,0) at the top left as seen from the front (the viewer's left is -x here).
  EXPECT_EQ(mesh.overlay.vertices[0].uv, glm::vec2(0.0f, 0.0f));
  EXPECT_LT(mesh.overlay.vertices[0].pos.x, foot.x);
  EXPECT_GT(mesh.overlay.vertices[0].pos.y, foot.y + 2.15f);
  // The back is wound the other way round.
  EXPECT_NEAR(glm::dot(faceNormal(mesh.overlay, 0), faceNormal(mesh.overlay, 6)), -1.0f, 1e-5f);
  // Indices 0 and 3 start the two triangles of the front quad, index 6 the first one of the back.
  EXPECT_NEAR(glm::dot(faceNormal(mesh.overlay, 0), faceNormal(mesh.overlay, 3)), 1.0f, 1e-5f);
  // The pole: one box reaching 0.3 m into the ground and 0.2 plate sizes above the plate centre.
  ASSERT_EQ(mesh.solid.vertices.size(), 20u);
  // Start values far outside the mesh, so the first vertex replaces both.
  float lo = 1e9f, hi = -1e9f;
  for (const MeshVertex& v : mesh.solid.vertices) {
    lo = std::min(lo, v.pos.y);
    hi = std::max(hi, v.pos.y);
    EXPECT_EQ(v.material, 1.0f);
  }
  EXPECT_NEAR(lo, foot.y - 0.3f, 1e-5f);
  // 0.16 is 0.2 times the 0.8 m plate. With the foot at y = 1 the pole runs from 0.7 to 3.31.
  EXPECT_NEAR(hi, foot.y + 2.15f + 0.16f, 1e-5f);
}

TEST(Signs, PlateSizeAndHeightByShape) {
  struct Case {
    const char* key;
    float size;
    float height;
  };
  for (const Case& c : {Case{"stop", 0.8f, 2.15f}, Case{"one_way", 1.1f, 2.15f},
                        Case{"traffic_light", 1.1f, 2.6f}, Case{"danger", 0.8f, 2.15f}}) {
    // No catalogue is installed here, so the traffic light is built as pole and plate too and can
    // be measured like the rest.
    MeshData mesh;
    buildSignMesh(signKindIndex(c.key), 50.0f, vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), mesh);
    ASSERT_EQ(mesh.overlay.vertices.size(), 8u) << c.key;
    float lo = 1e9f, hi = -1e9f;
    for (const DecalVertex& v : mesh.overlay.vertices) {
      lo = std::min(lo, v.pos.y);
      hi = std::max(hi, v.pos.y);
    }
    EXPECT_NEAR(hi - lo, c.size, 1e-5f) << c.key;
    // The foot is at 0, so the middle of the vertical extent is the mounting height: one_way spans
    // 1.6 to 2.7, centred on 2.15.
    EXPECT_NEAR((hi + lo) / 2.0f, c.height, 1e-5f) << c.key;
  }
}

TEST(Signs, KindsOutsideTheCatalogueBuildNothing) {
  // One below the first kind, the first index past the last one, and one far beyond.
  for (int32_t kind : {-1, int32_t(signKinds().size()), 1000}) {
    MeshData mesh;
    buildSignMesh(kind, 50.0f, vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), mesh);
    EXPECT_TRUE(mesh.solid.vertices.empty() && mesh.overlay.vertices.empty() &&
                mesh.instances.empty())
        << kind;
  }
}

TEST(Signs, SignalPlacesTheTrafficLightModelWhenTheCatalogueHasIt) {
  // Must exist before the first build and stay alive through both, since the lookup is withdrawn
  // when it goes out of scope.
  TrafficLightCatalogue catalogue;
  MeshData mesh;
  const vec3 foot(1.0f, 2.0f, 3.0f);
  buildSignMesh(signKindIndex("traffic_light"), 50.0f, foot, vec3(0.0f, 0.0f, 1.0f), mesh);
  ASSERT_EQ(mesh.instances.size(), 1u);
  EXPECT_EQ(mesh.instances[0].model, 7);
  const mat4& m = mesh.instances[0].transform;
  // glm matrices are stored by column: 0 and 2 are the model's x and z axes, each stretched by the
  // scale of 2, and 3 is the position.
  EXPECT_NEAR(glm::length(vec3(m[0]) - vec3(0.0f, 0.0f, -2.0f)), 0.0f, 1e-4f);  // -facing
  EXPECT_NEAR(glm::length(vec3(m[2]) - vec3(2.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);   // the right side
  EXPECT_EQ(vec3(m[3]), foot);
  EXPECT_TRUE(mesh.solid.vertices.empty() && mesh.overlay.vertices.empty());
  // Other kinds still get pole and plate.
  MeshData stop;
  buildSignMesh(signKindIndex("stop"), 50.0f, foot, vec3(0.0f, 0.0f, 1.0f), stop);
  EXPECT_TRUE(stop.instances.empty());
  EXPECT_EQ(stop.overlay.vertices.size(), 8u);
}

TEST(Signs, RoadMeshStandsThemOnTheSurfaceFacingTheTraffic) {
  StraightRoad r(100.0f);
  Sign sign;
  sign.road = r.road;
  sign.s = 30.0f;
  sign.lateral = 8.0f;  // on the right sidewalk
  sign.kind = signKindIndex("give_way");
  sign.facing = 1;
  // push_back copies the sign, so the same variable can be changed and added again as the second
  // one.
  r.net.signs.push_back(sign);
  sign.facing = -1;
  sign.s = 500.0f;  // clamped to the road's end
  r.net.signs.push_back(sign);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const RoadGeo& geo = *cache.findRoad(r.road);
  const Profile& profile = r.net.findRoad(r.road)->profile;
  // Eight plate vertices for each sign, in the order of net.signs: the second sign's front starts
  // at vertex 8.
  ASSERT_EQ(geo.mesh.overlay.vertices.size(), 16u);
  // Facing 1 looks against the road's direction, -1 along it.
  EXPECT_NEAR(geo.mesh.overlay.vertices[0].normal.x, -1.0f, 1e-4f);
  EXPECT_NEAR(geo.mesh.overlay.vertices[8].normal.x, 1.0f, 1e-4f);
  const float ground = profile.laneHeightAt(30.0f, 8.0f);
  // Vertex 0 is a top corner, hence half the 0.8 m plate on top of the centre height. The ground
  // is the profile's height at the sign's own lateral offset.
  EXPECT_NEAR(geo.mesh.overlay.vertices[0].pos.y, ground + 2.15f + 0.4f, 1e-4f);
  // The position of 500 became 100, the end of the road, and the plate front stands 12 mm before
  // the pole axis along +x.
  EXPECT_NEAR(geo.mesh.overlay.vertices[8].pos.x, 100.0f + 0.012f, 1e-3f);
}

TEST(Decals, OnARoadTheyFollowTheSurface) {
  // A raised right half, so the decal crosses a height step.
  Profile p = profileOf({laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f, 0.2f)});
  StraightRoad r(60.0f, p);
  const Road& road = *r.net.findRoad(r.road);
  const RoadCurve curve = r.net.buildRoadCurve(road);
  // The context is kept until the next call; its lane, 3, must come back in the tag.
  setBuildContext(r.road, 0, 3);
  MeshData mesh;
  const Decal d = decalOf(0, r.road, 20.0f, 0.0f, 5.0f);
  buildDecalMesh(mesh, &curve, &road.profile, d);
  // 9 rows of 4 vertices: 8 x 3 quads, so 48 triangles. The rows in between let the decal bend
  // with the road.
  EXPECT_EQ(mesh.paint.vertices.size(), 36u);
  EXPECT_EQ(mesh.paint.indices.size(), 48u * 3u);
  ASSERT_EQ(mesh.tags.size(), 1u);
  const MeshTag& tag = mesh.tags[0];
  EXPECT_EQ(tag.first, 0u);
  // The range counts indices, not triangles, and its end is exclusive: 48 x 3 = 144.
  EXPECT_EQ(tag.end, 144u);
  EXPECT_EQ(tag.kind, 6);
  EXPECT_EQ(tag.turns, 2);
  // This holds the decal's kind, not its id, which decalOf sets to 50.
  EXPECT_EQ(tag.decal, 0);
  EXPECT_EQ(tag.road, r.road);
  EXPECT_EQ(tag.lane, 3);
  // s is the middle of the decal: 20 minus and plus half the length of 5.
  EXPECT_FLOAT_EQ(tag.s0, 17.5f);
  EXPECT_FLOAT_EQ(tag.s1, 22.5f);
  for (const DecalVertex& v : mesh.paint.vertices) {
    // The straight road starts at the origin and runs along +x, so world x is s and world z is t.
    const float s = v.pos.x;
    const float t = v.pos.z;
    EXPECT_NEAR(v.pos.y, road.profile.laneHeightAt(s, t), 1e-5f);
    EXPECT_GE(s, 17.5f - 1e-4f);
    EXPECT_LE(s, 22.5f + 1e-4f);
    EXPECT_EQ(v.params, vec4(0.0f));
  }
  // First row at the decal's far end (uv.y 0), last row at its near end.
  EXPECT_NEAR(mesh.paint.vertices.front().pos.x, 22.5f, 1e-4f);
  EXPECT_NEAR(mesh.paint.vertices.back().pos.x, 17.5f, 1e-4f);
  EXPECT_EQ(mesh.paint.vertices.back().uv, glm::vec2(1.0f, 1.0f));
  setBuildContext(0, 0, -1);
}

TEST(Decals, FreeDecalsLieFlat) {
  // Road 9 and lane 2 are there to be ignored: a free decal that picked them up would fail the tag
  // checks below.
  setBuildContext(9, 0, 2);
  MeshData mesh;
  Decal d = decalOf(5, 0, 0.0f, 0.0f, 2.0f);
  d.pos = vec3(10.0f, 3.0f, 20.0f);
  d.rot = 90.0f;
  // Without a curve and profile the decal is laid out in the plane at the height of pos.
  buildDecalMesh(mesh, nullptr, nullptr, d);
  // Flat ground needs no rows in between: 2 rows of 4 vertices, 3 quads.
  EXPECT_EQ(mesh.paint.vertices.size(), 8u);
  EXPECT_EQ(mesh.paint.indices.size(), 6u * 3u);
  for (const DecalVertex& v : mesh.paint.vertices) {
    EXPECT_EQ(v.pos.y, 3.0f);
    EXPECT_EQ(v.normal, vec3(0.0f, 1.0f, 0.0f));
  }
  // Turned by 90 degrees: the length now runs along z.
  EXPECT_NEAR(mesh.paint.vertices[0].pos.z, 21.0f, 1e-4f);
  ASSERT_EQ(mesh.tags.size(), 1u);
  EXPECT_EQ(mesh.tags[0].road, 0u);  // the decal's own road, not the context's
  EXPECT_EQ(mesh.tags[0].lane, -1);
  EXPECT_EQ(mesh.tags[0].kind, 8);
  EXPECT_EQ(mesh.tags[0].rotation, 90.0f);
  EXPECT_EQ(mesh.tags[0].s0, 0.0f);
  setBuildContext(0, 0, -1);
}

TEST(Decals, TagsAndPictureByKind) {
  struct Case {
    int32_t kind;
    uint8_t tag;
    uint8_t turns;
    float across;  // across size over length
  };
  // Kinds outside the list get tag 12 and no turns, but still a picture from the nearest end: -3
  // has the proportions of kind 0, and 11 those of kind 10.
  const Case cases[] = {
      {0, 6, 2, 104.0f / 236.0f},   {1, 6, 4, 200.0f / 246.0f},  {2, 6, 1, 200.0f / 246.0f},
      {3, 6, 6, 202.0f / 296.0f},   {4, 6, 3, 202.0f / 296.0f},  {5, 8, 0, 300.0f / 160.0f},
      {6, 8, 0, 322.0f / 156.0f},   {7, 8, 0, 306.0f / 172.0f},  {8, 7, 0, 236.0f / 228.0f},
      {9, 3, 0, 342.0f / 54.0f},    {10, 5, 0, 986.0f / 318.0f}, {11, 12, 0, 986.0f / 318.0f},
      {-3, 12, 0, 104.0f / 236.0f},
  };
  for (const Case& c : cases) {
    MeshData mesh;
    buildDecalMesh(mesh, nullptr, nullptr, decalOf(c.kind, 0, 0.0f, 0.0f, 2.0f));
    ASSERT_EQ(mesh.tags.size(), 1u);
    EXPECT_EQ(mesh.tags[0].kind, c.tag) << c.kind;
    EXPECT_EQ(mesh.tags[0].turns, c.turns) << c.kind;
    float lo = 1e9f, hi = -1e9f;
    for (const DecalVertex& v : mesh.paint.vertices) {
      lo = std::min(lo, v.pos.z);
      hi = std::max(hi, v.pos.z);
    }
    // Unrotated, the length runs along x, so the z extent is the size across; dividing by the
    // length of 2 gives the ratio.
    EXPECT_NEAR((hi - lo) / 2.0f, c.across, 1e-4f) << c.kind;
  }
  // A mirrored picture runs its columns the other way; a turned one swaps uv.
  MeshData left, straightLeft;
  buildDecalMesh(left, nullptr, nullptr, decalOf(2, 0, 0.0f, 0.0f, 2.0f));
  buildDecalMesh(straightLeft, nullptr, nullptr, decalOf(4, 0, 0.0f, 0.0f, 2.0f));
  EXPECT_EQ(left.paint.vertices[0].uv, glm::vec2(1.0f, 0.0f));
  EXPECT_EQ(straightLeft.paint.vertices[0].uv, glm::vec2(1.0f, 0.0f));
  // The first row has 4 vertices and so 3 steps. In a turned picture v changes along it, by 1/3
  // for each vertex.
  EXPECT_EQ(straightLeft.paint.vertices[1].uv, glm::vec2(1.0f, 1.0f / 3.0f));
}

TEST(Decals, LayerKeepsFreeDecalsAndDropsThoseOfDeletedRoads) {
  StraightRoad r(100.0f);
  r.net.decals.push_back(decalOf(0, r.road, 40.0f, 1.75f, 5.0f));
  Decal free = decalOf(8, 0, 0.0f, 0.0f, 1.5f);
  free.pos = vec3(0.0f, 0.0f, 30.0f);
  r.net.decals.push_back(free);
  r.net.decals.push_back(decalOf(0, 777, 40.0f, 1.75f, 5.0f));  // no such road
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  // 36 vertices for the decal on the road and 8 for the flat one; the decal on road 777 adds
  // neither vertices nor a tag.
  EXPECT_EQ(cache.decals.paint.vertices.size(), 36u + 8u);
  ASSERT_EQ(cache.decals.tags.size(), 2u);
  EXPECT_EQ(cache.decals.tags[0].road, r.road);
  EXPECT_EQ(cache.decals.tags[1].kind, 7);

  r.net.roads.clear();
  // The roads were removed directly from the network, so the test itself requests the rebuild of
  // the decal layer.
  cache.decalsDirty = true;
  cache.update(r.net);
  EXPECT_EQ(cache.decals.paint.vertices.size(), 8u);
  ASSERT_EQ(cache.decals.tags.size(), 1u);
  EXPECT_EQ(cache.decals.tags[0].decal, 8);
}
