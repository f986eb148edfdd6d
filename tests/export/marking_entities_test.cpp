// Paint tags turned into marking entities, on tags and paint vertices built
// by hand.
#include "export/marking_entities.h"

#include <gtest/gtest.h>

#include "geometry/geo_fixtures.h"

using namespace tarvane;

namespace {

// Appends a tag over a quad of paint (two triangles) with the given corners.
MeshTag& addTag(MeshData& mesh, uint8_t kind, uint32_t road, int32_t lane,
                std::vector<vec3> corners) {
  // The first index and the first vertex are both noted before anything is appended, so tags can
  // share one paint mesh: first and end are positions in the index array, base is an offset into
  // the vertex array.
  MeshTag tag;
  tag.kind = kind;
  tag.road = road;
  tag.lane = int16_t(lane);
  tag.first = uint32_t(mesh.paint.indices.size());
  const uint32_t base = uint32_t(mesh.paint.vertices.size());
  for (const vec3& p : corners) {
    DecalVertex v;
    v.pos = p;
    mesh.paint.vertices.push_back(v);
  }
  // A fan around corner 0: four corners give the triangles 0,1,2 and 0,2,3, so a square adds six
  // indices. With fewer than three corners the loop adds nothing and the tag's range stays empty.
  for (uint32_t i = 1; i + 1 < corners.size(); ++i)
    for (uint32_t k : {0u, i, i + 1}) mesh.paint.indices.push_back(base + k);
  tag.end = uint32_t(mesh.paint.indices.size());
  mesh.tags.push_back(tag);
  // The reference points into mesh.tags and may dangle once another tag is appended, so tests fill
  // in the remaining fields before they add the next one.
  return mesh.tags.back();
}

// A flat unit square with its low corner at (x, z), its corners in order around the edge as the
// fan in addTag needs.
std::vector<vec3> square(float x, float z, float y = 0.0f) {
  return {vec3(x, y, z), vec3(x + 1, y, z), vec3(x + 1, y, z + 1), vec3(x, y, z + 1)};
}

// A straight 2-lane street along +x from the origin, built, and a second
// road of the network that the cache does not hold.
struct PaintedStreet : ::testing::Test {
  StraightRoad street{20.0f};
  GeoCache cache = windowlessCache();
  uint32_t unbuilt = 0;
  MeshData mesh;

  PaintedStreet() {
    cache.update(street.net);
    // This must come after the update: a road added before it would be built with the street, and
    // the cases that need a road without a cache entry would lose their subject.
    unbuilt = street.net.addRoad(street.a, street.b, presetNamed("2-lane street"));
  }
  const Profile& profile() const { return street.net.findRoad(street.road)->profile; }
  // Starts from an empty list on each call, so ids begin at 1. The entities keep a pointer to the
  // fixture's mesh, which therefore has to stay in place while the list is in use.
  std::vector<MarkingEntity> entities() {
    std::vector<MarkingEntity> list;
    appendMarkingEntities(street.net, cache, mesh, list);
    return list;
  }
};

}  // namespace

TEST_F(PaintedStreet, LineAlongTheBoundary) {
  // The square only stands in for the paint and covers x 3 to 4, while s0 and s1 below run from 3
  // to 8. The line can thus be told apart from the painted triangles.
  MeshTag& tag = addTag(mesh, 0, street.road, 1, square(3, 0));
  tag.s0 = 3.0f;
  tag.s1 = 8.0f;
  tag.marking = 2;
  tag.yellow = 1;
  tag.width = 0.15f;
  tag.dash = 3.0f;
  tag.gap = 6.0f;
  const std::vector<MarkingEntity> list = entities();
  ASSERT_EQ(list.size(), 1u);
  const MarkingEntity& e = list[0];
  // Ids count from 1, while tagIndex is the plain position in mesh.tags and counts from 0.
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.pattern, 2);
  EXPECT_EQ(e.yellow, 1);
  EXPECT_EQ(e.dash, 3.0f);
  EXPECT_EQ(e.gap, 6.0f);
  EXPECT_EQ(e.mesh, &mesh);
  EXPECT_EQ(e.tagIndex, 0);
  EXPECT_TRUE(e.outline.empty());
  ASSERT_EQ(e.line.size(), 4u);
  // Points come every 2 m from s0, and s1 closes the line even where the last step is shorter: 3,
  // 5, 7, then 8.
  const float xs[] = {3.0f, 5.0f, 7.0f, 8.0f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(e.line[i].x, xs[i], 1e-4f) << i;
    EXPECT_NEAR(e.line[i].z, profile().boundaryAt(1, xs[i]), 1e-4f) << i;
    // The expected height is read 1 cm to the lower-z side of the boundary, which picks the lane
    // on that side, and then raised by 1 cm so that the line lies just above the surface.
    EXPECT_NEAR(e.line[i].y, profile().laneHeightAt(xs[i], e.line[i].z - 0.01f) + 0.01f, 1e-4f);
  }
  // The bounds follow the painted square and not the line, so they end at x = 4 although the line
  // runs on to 8.
  EXPECT_EQ(e.boundsMin, vec3(3, 0, 0));
  EXPECT_EQ(e.boundsMax, vec3(4, 0, 1));
  EXPECT_EQ(e.heading, 0.0f);
}

TEST_F(PaintedStreet, LineOrOutline) {
  // For kinds 0 and 1 the tag's lane names a boundary, and n lanes have n + 1 of them, numbered 0
  // to n. The lane count itself is thus the last valid value, and one more has no boundary to
  // follow.
  const int32_t lanes = int32_t(profile().lanes.size());
  const struct {
    const char* name;
    uint8_t kind;
    bool onBuiltRoad;
    int32_t lane;
    bool line;
  } cases[] = {
      {"centre line", 0, true, 1, true},
      {"stop line naming a lane", 3, true, 1, false},
      {"edge line on the outermost boundary", 1, true, lanes, true},
      {"edge line one beyond", 1, true, lanes + 1, false},
      {"separator without a lane", 2, true, -1, false},
      {"centre line of a road without cache entry", 0, false, 1, false},
  };
  for (const auto& c : cases) {
    // A fresh mesh leaves the case's tag as the only one, which is why at(0) below is the entity
    // under test.
    mesh = MeshData();
    MeshTag& tag =
        addTag(mesh, c.kind, c.onBuiltRoad ? street.road : unbuilt, c.lane, square(2, 0));
    tag.s0 = 2.0f;
    tag.s1 = 3.0f;
    const MarkingEntity e = entities().at(0);
    // Line and outline exclude each other: where no boundary line can be drawn, the entity falls
    // back to the four corners of its paint.
    EXPECT_EQ(!e.line.empty(), c.line) << c.name;
    EXPECT_EQ(e.outline.empty(), c.line) << c.name;
    if (!c.line) {
      EXPECT_EQ(e.outline.size(), 4u) << c.name;
    }
  }
}

TEST_F(PaintedStreet, SymbolHeadings) {
  enum On { Street, Unbuilt, NoRoad };
  // Along this street, which runs in +x, the heading is the tag's rotation with its sign turned:
  // 90 becomes -90. It stays 0 for kind 5, and also where the road has no cache entry or the tag
  // names no road.
  const struct {
    const char* name;
    uint8_t kind;
    On on;
    float rotation;
    float heading;
  } cases[] = {
      {"arrow along the road", 6, Street, 0.0f, 0.0f},
      {"arrow turned right", 6, Street, 90.0f, -90.0f},
      {"text turned back", 8, Street, 180.0f, 180.0f},
      {"symbol turned left", 12, Street, -90.0f, 90.0f},
      {"bicycle", 7, Street, 45.0f, -45.0f},
      {"crosswalk has none", 5, Street, 90.0f, 0.0f},
      {"arrow of a road without cache entry", 6, Unbuilt, 90.0f, 0.0f},
      {"free decal", 6, NoRoad, 90.0f, 0.0f},
  };
  for (const auto& c : cases) {
    mesh = MeshData();
    const uint32_t road = c.on == Street ? street.road : c.on == Unbuilt ? unbuilt : 0;
    MeshTag& tag = addTag(mesh, c.kind, road, -1, square(5, 0));
    tag.s0 = 4.0f;
    tag.s1 = 6.0f;
    tag.rotation = c.rotation;
    const MarkingEntity e = entities().at(0);
    // Minus 180 and 180 are the same direction, and rounding may yield either. Values below -179
    // are moved up a full turn, so -180 compares as 180 while -90 stays as it is.
    const float heading = e.heading < -179.0f ? e.heading + 360.0f : e.heading;
    EXPECT_NEAR(heading, c.heading, 1e-3f) << c.name;
    EXPECT_EQ(e.road, road) << c.name;
    EXPECT_EQ(e.outline.size(), 4u) << c.name;
  }
}

TEST_F(PaintedStreet, IndexRanges) {
  // Fills index positions 0 to 5 with the corners 0,1,2 and 0,2,3. The two tags made by hand below
  // refer to these same positions.
  addTag(mesh, 5, street.road, -1, square(0, 0));
  MeshTag empty;
  empty.kind = 9;
  empty.first = 6;
  empty.end = 6;
  mesh.tags.push_back(empty);
  // Runs past the end of the index array: the part beyond is ignored.
  MeshTag beyond;
  beyond.kind = 5;
  // Only positions 3 to 5 of this range exist. They name corners 0, 2 and 3, which gives the three
  // outline points and the minimum at the origin expected below.
  beyond.first = 3;
  beyond.end = 100;
  mesh.tags.push_back(beyond);

  const std::vector<MarkingEntity> list = entities();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, 2);
  // With no points to take in, the bounds keep their starting values, so the minimum lies above
  // the maximum. The tag still gets its entity, which keeps ids and tag indices in step.
  EXPECT_EQ(list[1].boundsMin, vec3(1e30f));
  EXPECT_EQ(list[1].boundsMax, vec3(-1e30f));
  EXPECT_TRUE(list[1].outline.empty());
  EXPECT_TRUE(list[1].line.empty());
  EXPECT_EQ(list[2].id, 3);
  EXPECT_EQ(list[2].tagIndex, 2);
  EXPECT_EQ(list[2].outline.size(), 3u);  // the second triangle only
  EXPECT_EQ(list[2].boundsMin, vec3(0, 0, 0));

  // Ids continue from the list's length.
  std::vector<MarkingEntity> more = list;
  // The list already holds three entities, so the same three tags are appended again as 4, 5 and
  // 6.
  appendMarkingEntities(street.net, cache, mesh, more);
  EXPECT_EQ(more[3].id, 4);
  EXPECT_EQ(more[5].id, 6);
}

TEST(MarkingEntities, WholeMapOrder) {
  const Network net;
  GeoCache cache = windowlessCache();
  // Roads and junctions are entered with the higher id first, so the expected order cannot come
  // from the order of insertion. The network is empty: ids come from the tags alone.
  addTag(cache.roads[7].mesh, 1, 7, -1, square(0, 0));
  addTag(cache.roads[7].mesh, 2, 7, -1, square(0, 0));
  addTag(cache.roads[3].mesh, 0, 3, -1, square(0, 0));
  addTag(cache.junctions[9].mesh, 11, 0, -1, square(0, 0)).node = 9;
  addTag(cache.junctions[2].mesh, 5, 0, -1, square(0, 0)).node = 2;
  addTag(cache.decals, 6, 0, -1, square(0, 0));
  const std::vector<MarkingEntity> list = collectMarkingEntities(net, cache);
  ASSERT_EQ(list.size(), 6u);
  // Roads come first by rising id, then junctions by rising id, then the free decals. Within one
  // mesh the tags keep their own order, as the two of road 7 show, and the ids run on across all
  // meshes.
  const uint32_t roads[] = {3, 7, 7, 0, 0, 0};
  const uint32_t nodes[] = {0, 0, 0, 2, 9, 0};
  const uint8_t kinds[] = {0, 1, 2, 5, 11, 6};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i].id, int32_t(i) + 1);
    EXPECT_EQ(list[i].road, roads[i]) << i;
    EXPECT_EQ(list[i].node, nodes[i]) << i;
    EXPECT_EQ(list[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(list[5].mesh, &cache.decals);
}

TEST(MarkingEntities, GroundHull) {
  const struct {
    const char* name;
    std::vector<vec3> in;
    std::vector<vec3> out;
  } cases[] = {
      {"empty", {}, {}},
      {"two points keep their heights",
       {vec3(1, 2, 3), vec3(4, 5, 6)},
       {vec3(1, 2, 3), vec3(4, 5, 6)}},
      {"collinear points collapse to the ends",
       {vec3(2, 0, 0), vec3(0, 0, 0), vec3(1, 3, 0)},
       {vec3(0, 1, 0), vec3(2, 1, 0)}},
      // Counter-clockwise in (x, z) from the lowest x; inner and edge points
      // dropped; every point at the mean height of all (duplicates counted).
      {"square with inside and edge points",
       {vec3(0, 0, 0), vec3(2, 0, 0), vec3(2, 0, 2), vec3(0, 0, 2), vec3(1, 6, 1), vec3(1, 0, 0),
        vec3(0, 0, 0)},
       {vec3(0, 6.0f / 7.0f, 0), vec3(2, 6.0f / 7.0f, 0), vec3(2, 6.0f / 7.0f, 2),
        vec3(0, 6.0f / 7.0f, 2)}},
  };
  for (const auto& c : cases) {
    // Three or more points are flattened to their mean height: the collinear heights 0, 0 and 3
    // give 1, and one height of 6 among seven points gives 6/7.
    const std::vector<vec3> hull = groundHull(c.in);
    ASSERT_EQ(hull.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < hull.size(); ++i) {
      EXPECT_EQ(hull[i].x, c.out[i].x) << c.name << " " << i;
      // The height is a computed mean and is allowed a few units of rounding, while x and z must
      // be input coordinates unchanged.
      EXPECT_FLOAT_EQ(hull[i].y, c.out[i].y) << c.name << " " << i;
      EXPECT_EQ(hull[i].z, c.out[i].z) << c.name << " " << i;
    }
  }
}

// The street grid's own paint: every tag becomes one entity, lines lie on
// their boundaries.
TEST(MarkingEntities, BuiltStreetPaint) {
  TJunction map;
  GeoCache cache = windowlessCache();
  cache.update(map.net);
  const std::vector<MarkingEntity> list = collectMarkingEntities(map.net, cache);
  // Tags live in three places, the free decals, the road meshes and the junction meshes, and the
  // collected list has to account for all of them.
  size_t tags = cache.decals.tags.size();
  for (const auto& [id, geo] : cache.roads) tags += geo.mesh.tags.size();
  for (const auto& [id, j] : cache.junctions) tags += j.mesh.tags.size();
  ASSERT_EQ(list.size(), tags);
  ASSERT_GT(tags, 0u);
  int32_t lines = 0;
  for (const MarkingEntity& e : list) {
    // Comparing the two empty() results for inequality demands that exactly one of line and
    // outline is filled.
    EXPECT_NE(e.line.empty(), e.outline.empty()) << e.id;
    // This also fails for a tag without points, whose bounds would still be inverted.
    EXPECT_LE(e.boundsMin.x, e.boundsMax.x) << e.id;
    lines += !e.line.empty();
  }
  EXPECT_GT(lines, 0);
}

// Visiting one entity at a time gives the list's entities, field for field.
TEST(MarkingEntities, VisitedOneAtATimeAsListed) {
  TJunction map;
  GeoCache cache = windowlessCache();
  cache.update(map.net);
  // A decal outside any road or junction, so that the visit has to go on past both to the last
  // group.
  addTag(cache.decals, 6, 0, -1, square(0, 0));
  const std::vector<MarkingEntity> list = collectMarkingEntities(map.net, cache);
  size_t visited = 0;
  forEachMarkingEntity(map.net, cache, [&](const MarkingEntity& e) {
    // A failed ASSERT leaves only the lambda, not the test. It guards the index below, and visited
    // stops counting at the list's length if there are more visits than entries.
    ASSERT_LT(visited, list.size());
    const MarkingEntity& l = list[visited++];
    EXPECT_EQ(e.id, l.id);
    EXPECT_EQ(e.kind, l.kind) << e.id;
    EXPECT_EQ(e.road, l.road) << e.id;
    EXPECT_EQ(e.node, l.node) << e.id;
    EXPECT_EQ(e.lane, l.lane) << e.id;
    EXPECT_EQ(e.mesh, l.mesh) << e.id;
    EXPECT_EQ(e.tagIndex, l.tagIndex) << e.id;
    EXPECT_EQ(e.heading, l.heading) << e.id;
    EXPECT_TRUE(e.line == l.line) << e.id;
    EXPECT_TRUE(e.outline == l.outline) << e.id;
    EXPECT_TRUE(e.boundsMin == l.boundsMin && e.boundsMax == l.boundsMax) << e.id;
  });
  EXPECT_EQ(visited, list.size());
  EXPECT_GT(visited, 1u);
}

// An outline is the hull of every point its indices name, repeats and all
// (shared corners, a tag of one corner, a tag of two), whatever the tags
// before it were.
TEST_F(PaintedStreet, OutlineOfEveryIndexedPoint) {
  // A plain square goes first and another last, so the odd tags in between have neighbours on both
  // sides whose points must not leak into them.
  addTag(mesh, 5, street.road, -1, square(0, 0));
  addTag(mesh, 9, 0, -1,
         {vec3(3, 1, 3), vec3(4, 2, 3), vec3(4, 0, 5), vec3(3.5f, 9, 4), vec3(3, 5, 5)});
  // addTag gives each tag vertices of its own, so the shared corners need index lists written by
  // hand over these two vertices.
  const uint32_t base = uint32_t(mesh.paint.vertices.size());
  for (const vec3& p : {vec3(7, 1, 7), vec3(8, 3, 9)}) {
    DecalVertex v;
    v.pos = p;
    mesh.paint.vertices.push_back(v);
  }
  for (const std::vector<uint32_t>& indices : std::vector<std::vector<uint32_t>>{
           {base, base, base}, {base, base + 1, base, base + 1, base, base + 1}, {base + 1}}) {
    MeshTag tag;
    tag.kind = 9;
    tag.first = uint32_t(mesh.paint.indices.size());
    for (uint32_t i : indices) mesh.paint.indices.push_back(i);
    tag.end = uint32_t(mesh.paint.indices.size());
    mesh.tags.push_back(tag);
  }
  addTag(mesh, 5, street.road, -1, square(1, 0, 2.0f));

  const std::vector<MarkingEntity> list = entities();
  ASSERT_EQ(list.size(), mesh.tags.size());
  for (const MarkingEntity& e : list) {
    const MeshTag& tag = mesh.tags[size_t(e.tagIndex)];
    std::vector<vec3> points;
    // Repeats are kept because they weigh on the mean height. The five-cornered tag names nine
    // points, corner 0 three times, and their mean is 28/9, where the five distinct corners would
    // give 17/5.
    for (uint32_t j = tag.first; j < tag.end; ++j)
      points.push_back(mesh.paint.vertices[mesh.paint.indices[j]].pos);
    EXPECT_TRUE(e.outline == groundHull(points)) << e.id;
    EXPECT_FALSE(e.outline.empty()) << e.id;
  }
  EXPECT_EQ(list[2].outline.size(), 2u);  // one corner, twice
}
