// Ways into nodes and roads: where they are cut, what is thinned, what the
// working box keeps, roundabouts and the street lights of each class.
#include "import/osm_graph.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "import/osm_fixtures.h"
#include "model/enums.h"

using namespace tarvane;

namespace {

const std::map<std::string, std::string> kResidential = {{"highway", "residential"}};

// Every case lies in a 2 km box around the fixture's point.
OsmFixture graphFixture() {
  OsmFixture f;
  // The box is symmetric about the fixture's point, so the imported map has its zero there and
  // positions can be compared with the metres given here.
  f.box(-1000, -1000, 1000, 1000);
  return f;
}

}  // namespace

// Each case builds its ways on a fresh fixture and is judged by the number of roads and the sorted
// road-end counts of the nodes. The counts tell apart results with equal road numbers, such as two
// roads joined at a node (1, 1, 2) and two separate ones (1, 1, 1, 1).
TEST(OsmGraph, WaysAreCutWhereTheyMeet) {
  const struct {
    std::string name;
    std::function<void(OsmFixture&)> build;
    int32_t roads;
    std::vector<int32_t> degrees;  // sorted
  } cases[] = {
      {"crossing at a shared interior node",
       [](OsmFixture& f) {
         // Node 2 is interior to both ways, so each is cut in two there and the four pieces meet
         // in one node of degree 4.
         f.node(1, -100, 0).node(2, 0, 0).node(3, 100, 0).node(4, 0, -100).node(5, 0, 100);
         f.way(10, {1, 2, 3}, kResidential).way(11, {4, 2, 5}, kResidential);
       },
       4,
       {1, 1, 1, 1, 4}},
      {"a way ending on another's interior node",
       [](OsmFixture& f) {
         // Only way 10 has node 2 in its interior and is cut; way 11 already ends there, which
         // makes three roads.
         f.node(1, -100, 0).node(2, 0, 0).node(3, 100, 0).node(4, 0, 100);
         f.way(10, {1, 2, 3}, kResidential).way(11, {4, 2}, kResidential);
       },
       3,
       {1, 1, 1, 3}},
      {"two ways sharing only an end node",
       [](OsmFixture& f) {
         // The two ways stay two roads: a node where just two ends meet is not dissolved into one
         // longer road.
         f.node(1, -100, 0).node(2, 0, 0).node(3, 100, 0);
         f.way(10, {1, 2}, kResidential).way(11, {2, 3}, kResidential);
       },
       2,
       {1, 1, 2}},
      {"a closed way touching nothing keeps its end node",
       [](OsmFixture& f) {
         // The ring 1, 2, 3, 1 would start and end on the same node and gives no road. Its node 1
         // still reaches the map with degree 0, beside the two ends of way 11.
         f.node(1, 0, 0).node(2, 50, 0).node(3, 50, 50).node(4, -100, 100).node(5, 100, 100);
         f.way(10, {1, 2, 3, 1}, kResidential).way(11, {4, 5}, kResidential);
       },
       1,
       {0, 1, 1}},
      {"a way leaving the box and coming back",
       [](OsmFixture& f) {
         // Only node 3, at x = 1100, lies outside; nodes 2 and 4 on the edge are kept. The pieces
         // 1-2 and 4-5 remain with two ends each, and nothing joins them across the gap.
         f.node(1, 900, -100).node(2, 1000, -50).node(3, 1100, 0).node(4, 1000, 50);
         f.node(5, 900, 100);
         f.way(10, {1, 2, 3, 4, 5}, kResidential);
       },
       2,
       {1, 1, 1, 1}},
      {"a piece of one inside node makes nothing",
       [](OsmFixture& f) {
         // Way 10 keeps only node 2, and one point cannot make a road. No stray node of degree 0
         // is left either, so the counts are those of way 11 alone.
         f.node(1, 1100, 0).node(2, 1000, 0).node(3, 1100, 50).node(4, -100, 0).node(5, 100, 0);
         f.way(10, {1, 2, 3}, kResidential).way(11, {4, 5}, kResidential);
       },
       1,
       {1, 1}},
      {"a way through one node twice: the loop between is dropped",
       [](OsmFixture& f) {
         // Cutting at node 2 gives 1-2, the loop 2-3-4-2 and 2-5. Without the loop node 2 has
         // degree 2; had it been kept, the degree would be 4.
         f.node(1, -100, 0).node(2, 0, 0).node(3, 50, 50).node(4, 50, -50).node(5, 0, 100);
         f.way(10, {1, 2, 3, 4, 2, 5}, kResidential);
       },
       2,
       {1, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsmFixture f = graphFixture();
    c.build(f);
    const OsmImportRun r = importOsmText(f.text());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.roads, c.roads);
    EXPECT_EQ(int32_t(r.net.roads.size()), c.roads);
    EXPECT_EQ(osmDegrees(r.net), c.degrees);
  }
}

TEST(OsmGraph, ShapesAreThinnedToThePointsThatMatter) {
  const struct {
    std::string name;
    double middleOffset;  // of node 5 of ten along x
    size_t ctrl;
  } cases[] = {
      {"ten collinear nodes", 0.0, 0},
      {"a middle point 0.39 m off the chord", 0.39, 0},
      {"a middle point 0.41 m off the chord", 0.41, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsmFixture f = graphFixture();
    std::vector<int64_t> refs;
    for (int64_t i = 0; i < 10; ++i) {
      // The nodes run from x = -90 to 90 in steps of 20, so the one with the offset, i = 4, lies
      // at x = -10, which is 80 m from the first.
      f.node(i + 1, -90.0 + 20.0 * double(i), i == 4 ? c.middleOffset : 0.0);
      refs.push_back(i + 1);
    }
    f.way(100, refs, kResidential);
    const OsmImportRun r = importOsmText(f.text());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.net.roads.size(), 1u);
    // The control points hold the interior shape only, so 0 means a straight road between its end
    // nodes.
    ASSERT_EQ(r.net.roads[0].ctrl.size(), c.ctrl);
    if (c.ctrl == 1) {
      EXPECT_NEAR(r.net.roads[0].ctrl[0].x - r.net.nodes[0].pos.x, 80.0, 0.01);
    }
  }

  // Against the chord itself, in single precision: exactly 0.4 m off stays out.
  const struct {
    std::vector<vec3> points;
    std::vector<bool> kept;
  } lines[] = {
      {{{0, 0, 0}, {10, 0, 0.4f}, {20, 0, 0}}, {true, false, true}},
      {{{0, 0, 0}, {10, 0, 0.41f}, {20, 0, 0}}, {true, true, true}},
      // Height does not count.
      {{{0, 0, 0}, {10, 50, 0}, {20, 0, 0}}, {true, false, true}},
      // Beyond the chord's end the distance is to the end point.
      {{{0, 0, 0}, {25, 0, 0}, {20, 0, 0}}, {true, true, true}},
      // The farthest wins and splits; equal distances keep the first.
      {{{0, 0, 0}, {5, 0, 0.5f}, {15, 0, 0.5f}, {20, 0, 0}}, {true, true, false, true}},
      // Both ends on one point: distances are to that point.
      {{{0, 0, 0}, {0.3f, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {true, false, true, true}},
  };
  for (const auto& l : lines) {
    std::vector<bool> keep(l.points.size(), false);
    // The ends are marked here, and the call decides on the points between them. In the case of
    // two equal distances, the point at x = 5 is kept first; from there to (20, 0) the point at x
    // = 15 is only about 0.33 m off and stays out.
    keep.front() = keep.back() = true;
    simplifyPolyline(l.points, 0, l.points.size() - 1, 0.4f, keep);
    EXPECT_EQ(keep, l.kept) << l.points[1].x << " " << l.points[1].z;
  }
}

TEST(OsmGraph, RoundaboutWaysBecomeOneNode) {
  // A ring of 12 nodes around (0, 0) and a road from the east to its node 1.
  auto ring = [](OsmFixture& f, int64_t first, double radius, double cx) {
    std::vector<int64_t> refs;
    for (int64_t i = 0; i < 12; ++i) {
      const double a = 2.0 * std::numbers::pi * double(i) / 12.0;
      f.node(first + i, cx + radius * std::cos(a), radius * std::sin(a));
      refs.push_back(first + i);
    }
    // The first node is repeated at the end, so the list has 13 entries and the way is closed.
    refs.push_back(first);
    return refs;
  };
  const std::map<std::string, std::string> roundabout = {
      {"highway", "unclassified"}, {"junction", "roundabout"}, {"lanes", "2"}};
  const struct {
    double radius;
    float roundaboutRadius;
    // For the ring of 30 m the outer radius is 3 m more and the island 4.5 m less. The same sums
    // for 4 m would give 7 and -0.5, where 10 and 2 are expected instead.
    float islandRadius;
  } sizes[] = {{30.0, 33.0f, 25.5f}, {4.0, 10.0f, 2.0f}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.radius);
    OsmFixture f = graphFixture();
    const std::vector<int64_t> refs = ring(f, 1, s.radius, 0.0);
    f.node(100, 200, 0);
    f.way(50, refs, roundabout).way(51, {100, 1}, kResidential);
    const OsmImportRun r = importOsmText(f.text());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.roundabouts, 1);
    ASSERT_EQ(r.net.roads.size(), 1u);
    // Way 51 runs from node 100 to the ring, so the road's end b is the roundabout.
    const Node* centre = r.net.findNode(r.net.roads[0].b);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->control, ControlRoundabout);
    EXPECT_NEAR(centre->roundaboutRadius, s.roundaboutRadius, 0.01f);
    EXPECT_NEAR(centre->islandRadius, s.islandRadius, 0.01f);
    // The road's way ended on the ring at x = radius, yet the road now ends at the ring's centre,
    // and the old meeting point is not left behind as a control point.
    EXPECT_EQ(osmNodeNear(r.net, 0, 0), centre);
    EXPECT_TRUE(r.net.roads[0].ctrl.empty());
  }

  // Two ring halves sharing their end nodes are one roundabout; with the
  // option off they are two ordinary roads.
  OsmFixture f = graphFixture();
  std::vector<int64_t> refs = ring(f, 1, 20.0, 0.0);
  f.node(100, 200, 0);
  // The halves take entries 0 to 6 and 6 to 12 of the closed list, so they share the ring's nodes
  // 7 and 1, and the road meets them at node 1.
  const std::vector<int64_t> half1(refs.begin(), refs.begin() + 7);
  const std::vector<int64_t> half2(refs.begin() + 6, refs.end());
  f.way(50, half1, roundabout).way(51, half2, roundabout).way(52, {100, 1}, kResidential);
  const OsmImportRun on = importOsmText(f.text());
  ASSERT_TRUE(on.ok) << on.error;
  EXPECT_EQ(on.stats.roundabouts, 1);
  EXPECT_EQ(on.stats.roads, 1);
  OsmImportOptions options;
  options.roundabouts = false;
  const OsmImportRun off = importOsmText(f.text(), options);
  ASSERT_TRUE(off.ok) << off.error;
  EXPECT_EQ(off.stats.roundabouts, 0);
  EXPECT_EQ(off.stats.roads, 3);
  for (const Node& n : off.net.nodes) EXPECT_NE(n.control, ControlRoundabout);
}

TEST(OsmGraph, StreetLightsOnTheRightByClass) {
  OsmFixture f = graphFixture();
  const char* const classes[] = {"motorway",      "trunk",       "trunk_link",     "primary",
                                 "primary_link",  "secondary",   "secondary_link", "tertiary",
                                 "tertiary_link", "residential", "service",        "road"};
  int64_t id = 1;
  for (const char* highway : classes) {
    // Rows lie 60 m apart, from z = -370 to 290, and share no nodes, so every way stays one uncut
    // road inside the box.
    const double z = double(id) * 30.0 - 400.0;
    f.node(id, -100, z).node(id + 1, 100, z);
    f.way(1000 + id, {id, id + 1}, {{"highway", highway}});
    id += 2;
  }
  const OsmImportRun r = importOsmText(f.text());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.net.roads.size(), std::size(classes));
  // Comparing by index relies on the roads coming out in the order the ways were written. Links
  // need not follow their main class: trunk_link is lit and trunk is not, while for tertiary it is
  // the other way round.
  for (size_t i = 0; i < std::size(classes); ++i) {
    const std::string highway = classes[i];
    const bool lit = highway == "primary" || highway == "primary_link" || highway == "secondary" ||
                     highway == "secondary_link" || highway == "tertiary" ||
                     highway == "trunk_link";
    EXPECT_EQ(r.net.roads[i].lightsRight, lit) << highway;
    EXPECT_FALSE(r.net.roads[i].lightsLeft) << highway;
    EXPECT_EQ(r.net.roads[i].profile.name, "OSM " + highway);
  }
}

TEST(OsmGraph, OneWayAgainstTheNodesRunsFromTheLastNode) {
  OsmFixture f = graphFixture();
  f.node(1, -100, 0).node(2, 0, 3).node(3, 100, 0);
  f.way(10, {1, 2, 3}, {{"highway", "residential"}, {"oneway", "-1"}});
  const OsmImportRun r = importOsmText(f.text());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.net.roads.size(), 1u);
  const Road& road = r.net.roads[0];
  // The way is written from west to east, but the road has to start at its eastern end. The
  // reversal is in the road's own direction, so its driving lanes still have direction 1, from a
  // to b.
  EXPECT_GT(r.net.findNode(road.a)->pos.x, 50.0f);
  EXPECT_LT(r.net.findNode(road.b)->pos.x, -50.0f);
  for (const ProfileLane& lane : road.profile.lanes)
    if (lane.type == LaneDriving) {
      EXPECT_EQ(lane.dir, 1);
    }
}
