/*
 * Checks the mesh built for a road, from its strips and end faces to islands, piers and roadside
 * models, and the helpers that sample curves and cut polygons. Tests either let GeoCache::update
 * derive setbacks and end kinds from the network, or set them by hand through buildWith. The
 * vertices form one flat list, so parts are picked out by tint or normal and counted: a strip has
 * two vertices per cross-section, a face four. The asset lookup is shared between tests, so
 * FakeCatalogue installs one and removes it within a single test.
 */
#include "geometry/road_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "geo_fixtures.h"
#include "geometry/asset_lookup.h"
#include "support/through_node_map.h"

using namespace tarvane;

namespace {

// Counts the curve's own frames more than 2 cm inside both ends. Callers add 2 for the
// cross-sections at a and b themselves, which gives the number of sections in a strip.
size_t interiorFrames(const RoadCurve& c, float a, float b) {
  size_t n = 0;
  for (const CurveFrame& f : c.frames) n += f.s > a + 0.02f && f.s < b - 0.02f;
  return n;
}

// The result points into m's vertices, so m has to outlive it and stay unchanged while it is used.
std::vector<const MeshVertex*> withNormal(const MeshData& m, vec3 n) {
  std::vector<const MeshVertex*> out;
  for (const MeshVertex& v : m.solid.vertices)
    if (glm::length(v.normal - n) < 1e-4f) out.push_back(&v);
  return out;
}

// A catalogue with a few of the roadside models, for one test.
struct FakeCatalogue {
  // Static because the find lambda captures nothing and so has no instance to write to. The
  // constructor clears it, so a test starts with an empty record.
  static inline std::vector<std::string> asked;
  FakeCatalogue() {
    asked.clear();
    AssetLookup lookup;
    lookup.find = [](const std::string& id) -> int32_t {
      asked.push_back(id);
      if (id == "light-curved-double") return 3;
      if (id == "tree_oak") return 5;
      if (id == "traffic-light") return 8;
      return -1;
    };
    // Index 5, the oak, gets a different scale from the others, so a mix-up of the two would show
    // in the transforms.
    lookup.scale = [](int32_t index) { return index == 5 ? 2.0f : 1.5f; };
    setAssetLookup(lookup);
  }
  // Runs even when a failed ASSERT leaves the test early, so the next test starts without a
  // catalogue.
  ~FakeCatalogue() { setAssetLookup(AssetLookup{}); }
};

// Builds one road's mesh with the given setbacks and end kinds.
RoadGeo buildWith(const Network& net, uint32_t road, float startSetback, float endSetback,
                  int32_t startKind = EndOpen, int32_t endKind = EndOpen) {
  // Skips cache.update, which would work out setbacks and end kinds from the neighbouring roads;
  // here they are exactly what the caller passes. The geo is returned by value and keeps its mesh
  // after the cache is gone.
  GeoCache cache = windowlessCache();
  RoadGeo geo;
  const Road& r = *net.findRoad(road);
  geo.curve = net.buildRoadCurve(r);
  geo.startSetback = startSetback;
  geo.endSetback = endSetback;
  geo.startKind = startKind;
  geo.endKind = endKind;
  cache.buildRoadMesh(net, r, geo);
  return geo;
}

}  // namespace

TEST(RoadMesh, StraightRoadBetweenFreeNodesIsClosedAtBothEnds) {
  StraightRoad r(100.0f);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const RoadGeo& geo = *cache.findRoad(r.road);
  EXPECT_EQ(geo.startKind, EndOpen);
  EXPECT_EQ(geo.endKind, EndOpen);
  EXPECT_EQ(geo.startSetback, 0.0f);
  EXPECT_EQ(geo.endSetback, 0.0f);

  // Four lanes, two kerb faces, two outer walls and the underside, one
  // strip each; two sidewalk faces and the open-end face at each end.
  const size_t k = interiorFrames(geo.curve, 0.0f, 100.0f) + 2;
  // With k = 2, for instance, the nine strips have 36 vertices and the six end faces 24, 60
  // together; the indices are 54 + 36 = 90.
  EXPECT_EQ(geo.mesh.solid.vertices.size(), 9 * 2 * k + 6 * 4);
  EXPECT_EQ(geo.mesh.solid.indices.size(), 9 * 6 * (k - 1) + 6 * 6);
  EXPECT_EQ(geo.bodyIndexCount, int32_t(geo.mesh.solid.indices.size()));
  // ASSERT rather than EXPECT, so a broken index buffer stops the test at the first bad index
  // instead of reporting thousands.
  for (uint32_t i : geo.mesh.solid.indices) ASSERT_LT(i, geo.mesh.solid.vertices.size());

  for (float sign : {-1.0f, 1.0f}) {
    const std::vector<const MeshVertex*> face = withNormal(geo.mesh, vec3(sign, 0.0f, 0.0f));
    // Three faces of four vertices look out of each end: two sidewalk faces and one wall-tinted
    // body face, which alone supplies the four vertices counted in walls.
    ASSERT_EQ(face.size(), 12u);
    float lowY = 1.0f;
    int32_t walls = 0;
    for (const MeshVertex* v : face) {
      EXPECT_NEAR(v->pos.x, sign < 0.0f ? 0.0f : 100.0f, 1e-3f);
      lowY = std::min(lowY, v->pos.y);
      if (sameTint(v->tint, kWallTint)) {
        ++walls;
        EXPECT_NEAR(std::fabs(v->pos.z), 6.0f, 1e-4f);
      }
    }
    EXPECT_NEAR(lowY, -0.8f, 1e-5f);
    EXPECT_EQ(walls, 4);
  }
  // The underside faces down, 0.8 m below the curve.
  for (const MeshVertex* v : withNormal(geo.mesh, vec3(0.0f, -1.0f, 0.0f)))
    EXPECT_NEAR(v->pos.y, -0.8f, 1e-5f);
  // The build context is readable after the update: it names the road just built, with node 0 and
  // lane -1.
  EXPECT_EQ(buildContext().road, r.road);
  EXPECT_EQ(buildContext().node, 0u);
  EXPECT_EQ(buildContext().lane, -1);
}

TEST(RoadMesh, SurfaceStartsAtTheSetbacks) {
  StraightRoad r(10.0f);
  struct Case {
    float start, end;
    bool empty;
  };
  // The first two cases bracket the shortest surface worth building on this 10 m road: 4.98 m at
  // both ends leaves 4 cm and gives nothing, 4.97 m leaves 6 cm and gives a mesh. The third leaves
  // exactly nothing.
  const Case cases[] = {
      {4.98f, 4.98f, true}, {4.97f, 4.97f, false}, {10.0f, 0.0f, true}, {2.0f, 3.0f, false}};
  for (const Case& c : cases) {
    const RoadGeo geo = buildWith(r.net, r.road, c.start, c.end);
    EXPECT_EQ(geo.mesh.solid.vertices.empty(), c.empty) << c.start << " " << c.end;
    EXPECT_FALSE(geo.uploaded);
    if (c.empty) {
      EXPECT_EQ(geo.bodyIndexCount, 0);
      continue;
    }
    float lo = 1e9f;
    float hi = -1e9f;
    for (const MeshVertex& v : geo.mesh.solid.vertices) {
      lo = std::min(lo, v.pos.x);
      hi = std::max(hi, v.pos.x);
    }
    // The road runs along +x from the origin, so x equals the distance along it: setbacks 2 and 3
    // must give vertices from x = 2 to x = 7.
    EXPECT_NEAR(lo, c.start, 1e-4f);
    EXPECT_NEAR(hi, 10.0f - c.end, 1e-4f);
  }
}

TEST(RoadMesh, RoadWithoutLanesOrCurveIsEmpty) {
  // This road has a curve but no lanes; the next one has lanes, but both its ends lie on the same
  // point.
  StraightRoad r(10.0f, Profile{});
  EXPECT_TRUE(buildWith(r.net, r.road, 0.0f, 0.0f).mesh.solid.vertices.empty());
  StraightRoad point(0.0f);
  GeoCache cache = windowlessCache();
  RoadGeo geo;  // no curve samples at all
  cache.buildRoadMesh(point.net, *point.net.findRoad(point.road), geo);
  EXPECT_TRUE(geo.mesh.solid.vertices.empty());
}

TEST(RoadMesh, ShortRoadBetweenJunctionsIsCappedAndStillCounted) {
  // Two three-way junctions 0.1 m apart share the short road.
  Network net;
  const Profile street = presetNamed("2-lane street");
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(0.1f, 0.0f, 0.0f));
  const uint32_t shortRoad = net.addRoad(a, b, street);
  // Two side arms at each node turn both ends of the short road into three-way junctions, which is
  // what asks for setbacks there.
  for (float z : {-40.0f, 40.0f}) {
    net.addRoad(a, net.addNode(vec3(0.0f, 0.0f, z)), street);
    net.addRoad(b, net.addNode(vec3(0.1f, 0.0f, z)), street);
  }
  GeoCache cache = windowlessCache();
  cache.update(net);
  const RoadGeo& geo = *cache.findRoad(shortRoad);
  // Each setback is held to 0.45 of the length, so the two can't overlap. They leave 1 cm of the
  // 10 cm, too little for a surface, hence the empty mesh.
  EXPECT_NEAR(geo.startSetback, 0.045f, 1e-6f);
  EXPECT_NEAR(geo.endSetback, 0.045f, 1e-6f);
  EXPECT_TRUE(geo.mesh.solid.vertices.empty());

  markRoadDirty(cache, net, shortRoad);
  const GeoCacheStats s = cache.update(net);
  // The five are the short road and its four arms: a road without any mesh counts like the others.
  EXPECT_EQ(s.roads, 5);
  EXPECT_TRUE(cache.findRoad(shortRoad)->mesh.solid.vertices.empty());
}

TEST(RoadMesh, NarrowLanesAndTramRails) {
  const vec3 bike(0.7f, 1.35f, 0.8f);
  const vec3 tram(0.86f, 0.86f, 0.9f);
  // A bike lane of 1 cm has no surface; a tram lane of 1.5 m has rails of no width.
  StraightRoad narrow(20.0f, profileOf({laneOf(LaneDriving, 3.5f), laneOf(LaneTram, 1.5f),
                                        laneOf(LaneBike, 0.01f)}));
  const RoadGeo g1 = buildWith(narrow.net, narrow.road, 0.0f, 0.0f);
  EXPECT_EQ(countTint(g1.mesh, bike), 0);
  const size_t k = interiorFrames(g1.curve, 0.0f, 20.0f) + 2;
  // One strip, two vertices per section: the tram lane keeps its surface although its rails have
  // shrunk to nothing.
  EXPECT_EQ(countTint(g1.mesh, tram), int32_t(2 * k));
  std::vector<const MeshVertex*> rails;
  for (const MeshVertex& v : g1.mesh.solid.vertices)
    if (sameTint(v.tint, kRailTint)) rails.push_back(&v);
  ASSERT_EQ(rails.size(), 2 * 2 * k);
  // Steps in twos because a rail's left and right edge vertices follow each other in the list;
  // without width the two coincide.
  for (size_t i = 0; i < rails.size(); i += 2) {
    EXPECT_EQ(rails[i]->pos, rails[i + 1]->pos);
    EXPECT_NEAR(rails[i]->pos.y, 0.012f, 1e-6f);
  }

  // A wide tram lane: rails 1.435 m apart between centres, 0.072 m wide.
  StraightRoad wide(20.0f, profileOf({laneOf(LaneTram, 3.0f)}));
  const RoadGeo g2 = buildWith(wide.net, wide.road, 0.0f, 0.0f);
  // Rounding to 0.1 mm folds the float noise along the road into one value per rail edge, so the
  // set ends up with four entries.
  std::set<float> edges;
  for (const MeshVertex& v : g2.mesh.solid.vertices)
    if (sameTint(v.tint, kRailTint)) edges.insert(std::round(v.pos.z * 10000.0f) / 10000.0f);
  // Half the 1.435 m between centres is 0.7175 m; 0.036 m to either side gives 0.6815 and 0.7535.
  // Exact comparison works because the rounded values and these literals are the same nearest
  // floats.
  const std::set<float> want = {-0.7535f, -0.6815f, 0.6815f, 0.7535f};
  EXPECT_EQ(edges, want);
}

TEST(RoadMesh, KerbFacesOnlyAtRealSteps) {
  struct Case {
    float left, right;
    int32_t faces;  // vertices of kerb faces along the road
    float normalZ;
  };
  // A step of 4 mm gives no face and one of 6 mm does. The last case shows that the difference
  // counts, not the height: 0.15 against 0.146 is again 4 mm. The normal points to the lower lane,
  // +z when the left one is higher.
  const Case cases[] = {{0.004f, 0.0f, 0, 0.0f},
                        {0.006f, 0.0f, 1, 1.0f},
                        {0.0f, 0.15f, 1, -1.0f},
                        {0.15f, 0.146f, 0, 0.0f}};
  for (const Case& c : cases) {
    StraightRoad r(
        30.0f, profileOf({laneOf(LaneDriving, 3.0f, c.left), laneOf(LaneDriving, 3.0f, c.right)}));
    const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f, EndThrough, EndThrough);
    const size_t k = interiorFrames(geo.curve, 0.0f, 30.0f) + 2;
    int32_t along = 0;
    for (const MeshVertex& v : geo.mesh.solid.vertices) {
      if (!sameTint(v.tint, kKerbTint)) continue;
      ASSERT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-5f) << "through ends have no end faces";
      EXPECT_NEAR(v.normal.z, c.normalZ, 1e-5f);
      // Two lanes of equal width meet on the road's centre line, so the kerb between them stands
      // at z = 0.
      EXPECT_NEAR(v.pos.z, 0.0f, 1e-5f);
      ++along;
    }
    // The faces value is multiplied by two vertices per section, so 1 stands for one strip along
    // the whole road.
    EXPECT_EQ(along, c.faces * int32_t(2 * k)) << c.left << " " << c.right;
  }
}

TEST(RoadMesh, EndFacesFollowTheEndKind) {
  StraightRoad r(30.0f);
  struct Case {
    int32_t kind;
    size_t faceVertices;  // at the start
  };
  // Sidewalk faces at every end but a through one; the body face only at an open end.
  const Case cases[] = {{EndOpen, 12}, {EndThrough, 0}, {EndTransition, 8}, {EndJunction, 8}};
  // Only the start kind changes. The far end stays open as a control and must keep its 12 vertices
  // whatever happens at the start.
  for (const Case& c : cases) {
    const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f, c.kind, EndOpen);
    EXPECT_EQ(withNormal(geo.mesh, vec3(-1.0f, 0.0f, 0.0f)).size(), c.faceVertices) << c.kind;
    EXPECT_EQ(withNormal(geo.mesh, vec3(1.0f, 0.0f, 0.0f)).size(), 12u);
  }
}

TEST(RoadMesh, TwoIdenticalRoadsInLineMeetWithoutFaces) {
  Network net;
  const Profile street = presetNamed("2-lane street");
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t m = net.addNode(vec3(40.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  const uint32_t first = net.addRoad(a, m, street);
  const uint32_t second = net.addRoad(m, b, street);
  GeoCache cache = windowlessCache();
  cache.update(net);
  EXPECT_EQ(cache.findRoad(first)->endKind, EndThrough);
  EXPECT_EQ(cache.findRoad(second)->startKind, EndThrough);
  // Only +x is looked at: the first road's other end is free and rightly has faces looking towards
  // -x.
  EXPECT_TRUE(withNormal(cache.findRoad(first)->mesh, vec3(1.0f, 0.0f, 0.0f)).empty());
  // The two road surfaces already touch at m, so the junction has nothing to fill.
  EXPECT_TRUE(cache.findJunction(m)->mesh.solid.vertices.empty());
}

TEST(RoadMesh, TwoRoadsThroughANodeMeetWithoutAGapFarFromTheOrigin) {
  // Every vertex of the first road's last cross-section has its twin in the
  // second road's first one; a kink at the node opens a gap that grows
  // towards the kerbs (0.3 m for 0.07 rad). 12 km is the map as reported
  // (4 km out) moved by 8 km.
  for (float km : {0.0f, 8.0f, 12.0f}) {
    SCOPED_TRACE(testing::Message() << km << " km out");
    const ThroughNodeMap map(vec3(km * 1000.0f, 0.0f, km * 1000.0f));
    GeoCache cache = windowlessCache();
    cache.update(map.net);
    const RoadGeo& first = *cache.findRoad(map.first);
    const RoadGeo& second = *cache.findRoad(map.second);
    ASSERT_EQ(first.endKind, EndThrough);
    ASSERT_EQ(second.startKind, EndThrough);
    const vec3 node = map.net.findNode(map.node)->pos;
    const vec3 along = first.curve.frames.back().tangent;
    size_t section = 0;
    for (const MeshVertex& v : first.mesh.solid.vertices) {
      // Measured from the node, so the 5 mm and 12 m limits below mean the same at each distance
      // from the origin.
      const vec3 d = v.pos - node;
      // The next cross-section lies at least 2 cm back along the road.
      if (std::fabs(glm::dot(d, along)) > 0.005f || glm::length(vec2(d.x, d.z)) > 12.0f) continue;
      ++section;
      // Compares with every vertex of the second road, as the order of vertices in the two meshes
      // need not match.
      float nearest = 1e30f;
      for (const MeshVertex& w : second.mesh.solid.vertices)
        nearest = std::min(nearest, glm::length(w.pos - v.pos));
      // Between 8192 and 16384 m neighbouring floats are about 1 mm apart, so at 12 km the 2 mm
      // limit leaves room for little more than rounding.
      EXPECT_LT(nearest, 0.002f) << v.pos.x << " " << v.pos.y << " " << v.pos.z;
    }
    // Without this the test would pass when the filter above lets no vertex through.
    EXPECT_GE(section, 8u);
  }
}

TEST(RoadMesh, RaisedIslandHasATopAndOutwardKerbs) {
  StraightRoad r(40.0f, profileOf({laneOf(LaneDriving, 4.0f), laneOf(LaneDriving, 4.0f)}));
  Area island;
  island.id = r.net.nextId++;
  island.road = r.road;
  island.kind = AreaRaisedIsland;
  island.pts = {vec2(10.0f, -1.0f), vec2(20.0f, -1.0f), vec2(20.0f, 1.0f), vec2(10.0f, 1.0f)};
  island.height = 0.15f;
  // The painted copy has the same outline but must add neither top nor kerb, or the counts below
  // would double.
  Area painted = island;
  painted.id = r.net.nextId++;
  painted.kind = AreaPainted;
  r.net.areas = {island, painted};

  // Both lanes lie at the same height and the ends are through ones, so any kerb-tinted vertex in
  // this mesh belongs to the island.
  const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f, EndThrough, EndThrough);
  const vec3 median(0.55f, 0.72f, 0.38f);
  int32_t top = 0;
  for (const MeshVertex& v : geo.mesh.solid.vertices) {
    if (!sameTint(v.tint, median)) continue;
    ++top;
    EXPECT_NEAR(v.pos.y, 0.15f, 1e-5f);
    EXPECT_EQ(v.material, 2.0f);
    EXPECT_NEAR(v.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v.pos.z), 1.0f, 1e-4f);
  }
  EXPECT_EQ(top, 10 * 4);  // one quad per metre of the island

  int32_t kerb = 0;
  const vec3 centre(15.0f, 0.0f, 0.0f);
  for (const MeshVertex& v : geo.mesh.solid.vertices) {
    if (!sameTint(v.tint, kKerbTint)) continue;
    ++kerb;
    // The outline is convex around its centre, so an outward normal gives a positive product: 1 on
    // the long sides at z = ±1, 5 at the ends x = 10 and x = 20.
    EXPECT_GT(glm::dot(v.normal, v.pos - centre), 0.0f) << "kerbs face outwards";
    EXPECT_EQ(v.normal.y, 0.0f);
  }
  // The perimeter is 10 + 2 + 10 + 2 = 24 m, with one quad of four vertices for each metre.
  EXPECT_EQ(kerb, 24 * 4);  // 24 edges of 1 m around the outline
}

TEST(RoadMesh, StreetLightsAndTreesComeFromTheCatalogue) {
  StraightRoad r(100.0f);
  Road& road = *r.net.findRoad(r.road);
  road.lightsRight = true;
  road.lightModel = 9;  // beyond the table: the last row
  road.treesLeft = true;
  road.treeModel = 1;

  {
    const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f);
    EXPECT_TRUE(geo.mesh.instances.empty()) << "no catalogue, no models";
  }
  FakeCatalogue catalogue;
  const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f);
  int32_t lights = 0;
  int32_t trees = 0;
  // The counters double as position indices, so this also checks that each kind is placed in order
  // along the road. Lights stand at 14, 38, 62 and 86 m, the next would be at 110; trees run from
  // 5 to 89 m, the next would be at 101.
  for (const ModelInstance& m : geo.mesh.instances) {
    const vec3 pos(m.transform[3]);
    if (m.model == 3) {
      // On the right sidewalk, 0.45 m inside the edge, facing away from the road.
      EXPECT_NEAR(pos.x, 14.0f + 24.0f * float(lights), 1e-3f);
      EXPECT_NEAR(pos.z, 5.55f, 1e-4f);
      EXPECT_NEAR(pos.y, 0.15f, 1e-5f);
      // The model's own x axis ends up along +z, with the catalogue's scale of 1.5 as its length.
      EXPECT_NEAR(m.transform[0].z, 1.5f, 1e-5f);
      ++lights;
    } else if (m.model == 5) {
      EXPECT_NEAR(pos.x, 5.0f + 12.0f * float(trees), 1e-3f);
      EXPECT_NEAR(pos.z, -4.7f, 1e-4f);
      ++trees;
    }
  }
  EXPECT_EQ(lights, 4);
  EXPECT_EQ(trees, 8);
  EXPECT_EQ(geo.mesh.instances.size(), 12u);

  // A rebuild must give identical transforms, so that editing a road doesn't shuffle its trees;
  // the size check comes first because the loop indexes both lists.
  const RoadGeo again = buildWith(r.net, r.road, 0.0f, 0.0f);
  ASSERT_EQ(again.mesh.instances.size(), geo.mesh.instances.size());
  for (size_t i = 0; i < geo.mesh.instances.size(); ++i)
    EXPECT_EQ(again.mesh.instances[i].transform, geo.mesh.instances[i].transform);

  // A negative model takes the first row; the catalogue has no such tree.
  road.treeModel = -3;
  road.lightModel = -1;
  // Forgets the names asked for by the builds above, so that the two searches below prove what
  // this build looked up.
  FakeCatalogue::asked.clear();
  EXPECT_TRUE(buildWith(r.net, r.road, 0.0f, 0.0f).mesh.instances.empty());
  EXPECT_NE(std::find(FakeCatalogue::asked.begin(), FakeCatalogue::asked.end(), "tree_default"),
            FakeCatalogue::asked.end());
  EXPECT_NE(std::find(FakeCatalogue::asked.begin(), FakeCatalogue::asked.end(), "light-square"),
            FakeCatalogue::asked.end());
}

TEST(RoadMesh, RoadsideModelsStopAtTheStepBound) {
  // A road of 1e9 m (as a map file may hold) along +x: two curve frames are
  // enough, and every placement loop must stop at the step bound.
  StraightRoad r(100.0f, profileOf({laneOf(LaneDriving, 3.5f)}));
  Road& road = *r.net.findRoad(r.road);
  road.lightsRight = true;
  road.lightModel = 3;
  FakeCatalogue catalogue;
  GeoCache cache = windowlessCache();
  RoadGeo geo;
  const float length = 1e9f;
  // The frames are written by hand, since sampling a curve of this length is not what is tested;
  // the builder takes the road's length from this curve.
  for (float s : {0.0f, length}) {
    CurveFrame f;
    f.pos = vec3(s, 0.0f, 0.0f);
    f.tangent = vec3(1.0f, 0.0f, 0.0f);
    f.lateral = vec3(0.0f, 0.0f, 1.0f);
    f.s = s;
    geo.curve.frames.push_back(f);
  }
  geo.curve.length = length;
  // The capture has to surround the build, because the message goes to stderr while the lights are
  // being placed.
  testing::internal::CaptureStderr();
  cache.buildRoadMesh(r.net, road, geo);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(geo.mesh.instances.size(), size_t(kMaxRoadSteps));
  // Lights at 14 m and every 24 m give 41666667 places on 1e9 m; less the 262144 built, 41404523
  // remain. The first one left out would stand at 14 + 24 * 262144 = 6291470 m.
  EXPECT_EQ(log,
            "road 3: 41404523 street lights left out beyond 6291470 m (at most 262144 along one "
            "side)\n");
}

TEST(RoadMesh, PiersStandOnlyUnderARaisedDeck) {
  struct Case {
    float roadY;
    bool built;
  };
  // The deck's underside lies 0.8 m below roadY. At 1.05 that is 0.25 m up and no pier is built,
  // at 1.15 it is 0.35 m and one is.
  const Case cases[] = {{1.0f, false}, {1.05f, false}, {1.15f, true}, {5.0f, true}};
  for (const Case& c : cases) {
    StraightRoad r(40.0f, presetNamed("2-lane street"), c.roadY);
    Pier pier;
    pier.id = r.net.nextId++;
    pier.road = r.road;
    pier.s = 20.0f;
    r.net.piers.push_back(pier);
    // The same network with its piers removed serves as the baseline, so the difference in
    // vertices is the pier alone.
    const RoadGeo without = [&] {
      Network plain = r.net;
      plain.piers.clear();
      return buildWith(plain, r.road, 0.0f, 0.0f);
    }();
    const RoadGeo geo = buildWith(r.net, r.road, 0.0f, 0.0f);
    const size_t extra = geo.mesh.solid.vertices.size() - without.mesh.solid.vertices.size();
    EXPECT_EQ(extra, c.built ? 40u : 0u) << c.roadY;
    EXPECT_EQ(geo.bodyIndexCount, without.bodyIndexCount) << "piers are not body";
    if (!c.built) continue;
    float lo = 1e9f;
    float hi = -1e9f;
    float zMax = 0.0f;
    // Relies on piers being appended after the rest of the mesh: the vertices past the baseline's
    // count are the pier's.
    for (size_t i = without.mesh.solid.vertices.size(); i < geo.mesh.solid.vertices.size(); ++i) {
      const MeshVertex& v = geo.mesh.solid.vertices[i];
      lo = std::min(lo, v.pos.y);
      hi = std::max(hi, v.pos.y);
      zMax = std::max(zMax, v.pos.z);
      EXPECT_TRUE(sameTint(v.tint, kWallTint));
    }
    EXPECT_NEAR(lo, -0.3f, 1e-5f);
    // The pier ends at the deck's underside: 4.2 m for a road at 5 m.
    EXPECT_NEAR(hi, c.roadY - 0.8f, 1e-5f);
    EXPECT_NEAR(zMax, 12.0f * 0.42f, 1e-4f);  // the cap spans most of the deck
  }
}

TEST(RoadMesh, SamplesFollowTheCurveAndFillChangingStretches) {
  StraightRoad r(100.0f);
  const RoadCurve curve = r.net.buildRoadCurve(*r.net.findRoad(r.road));
  const std::vector<CurveFrame> plain = roadSamples(curve, 5.0f, 95.0f);
  // Exact equality: the range's ends are sampled themselves, not replaced by the nearest curve
  // frame.
  EXPECT_EQ(plain.front().s, 5.0f);
  EXPECT_EQ(plain.back().s, 95.0f);
  EXPECT_EQ(plain.size(), interiorFrames(curve, 5.0f, 95.0f) + 2);

  Profile wider = presetNamed("2-lane street");
  // One list of width points per lane boundary, hence one more than there are lanes. Only the last
  // boundary changes here, moving 2 m between s = 30 and s = 50.
  wider.shape.assign(wider.lanes.size() + 1, {});
  wider.shape.back() = {WidthPoint{30.0f, 0.0f, 0}, WidthPoint{50.0f, 2.0f, 0}};
  ASSERT_TRUE(wider.varies());
  const std::vector<CurveFrame> filled = sectionSamples(curve, wider, 5.0f, 95.0f);
  EXPECT_GT(filled.size(), plain.size() + 15);
  for (size_t i = 1; i < filled.size(); ++i) {
    // Distances must strictly increase, as a repeated sample would make a strip piece of no
    // length.
    EXPECT_GT(filled[i].s, filled[i - 1].s);
    // Looks only at gaps well inside the changing stretch; outside it the curve's own, wider
    // spacing may remain.
    if (filled[i].s > 31.0f && filled[i - 1].s < 49.0f) {
      EXPECT_LE(filled[i].s - filled[i - 1].s, 1.31f) << filled[i].s;
    }
  }
  // A profile that doesn't vary needs no extra samples, so the count falls back to the plain one.
  EXPECT_EQ(sectionSamples(curve, presetNamed("2-lane street"), 5.0f, 95.0f).size(), plain.size());
}

TEST(RoadMesh, PolygonCrossingsAndResampling) {
  const std::vector<vec2> square = {vec2(0.0f, 0.0f), vec2(4.0f, 0.0f), vec2(4.0f, 2.0f),
                                    vec2(0.0f, 2.0f)};
  EXPECT_EQ(polygonCrossings(square, 1.0f), (std::vector<float>{0.0f, 2.0f}));
  EXPECT_TRUE(polygonCrossings(square, 5.0f).empty());
  // A U shape opening towards +s, cut through both legs and behind them.
  const std::vector<vec2> u = {vec2(0, 0), vec2(0, 3), vec2(3, 3), vec2(3, 2),
                               vec2(1, 2), vec2(1, 1), vec2(3, 1), vec2(3, 0)};
  // The crossings come sorted and are read in pairs: at s = 2 the legs cover 0 to 1 and 2 to 3,
  // with the opening between. At s = 0.5 the cut runs through the closed back, a single pair.
  EXPECT_EQ(polygonCrossings(u, 2.0f), (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(polygonCrossings(u, 0.5f), (std::vector<float>{0.0f, 3.0f}));

  EXPECT_EQ(resamplePolygon(square, 1.0f).size(), 12u);
  // Each edge is split on its own into the fewest equal parts no longer than the step: 4 m at 1.5
  // m needs 3 parts, 2 m needs 2. Corners are therefore kept, and a step longer than every edge
  // changes nothing.
  EXPECT_EQ(resamplePolygon(square, 1.5f).size(), 3u + 2u + 3u + 2u);
  EXPECT_EQ(resamplePolygon(square, 10.0f), square);
  const std::vector<vec2> fine = resamplePolygon(square, 1.0f);
  EXPECT_EQ(fine[1], vec2(1.0f, 0.0f));
}
