/*
 * Checks the lanelet model that is built from a network and its cached geometry, before any file
 * format comes in. Roads give boundaries and, between them, lanelets for the lanes that qualify;
 * neighbours, predecessors and successors are indices into the same lanelet list. Left and right
 * follow the direction of travel, so lanes running against the road read its boundaries backwards.
 * Junction lanelets come after those of the roads and must meet them at exactly equal points.
 */
#include "export/lanelet_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/lanelet_lanes.h"
#include "geometry/geo_fixtures.h"
#include "geometry/junction_topology.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// The cache ends with this function, and some callers pass the network of a temporary, so the
// returned model must own its points and not refer to either.
LaneletModel modelOf(const Network& net, bool sidewalks = true) {
  GeoCache cache = windowlessCache();
  cache.update(net);
  return buildLaneletModel(net, cache, sidewalks);
}

bool contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TEST(LaneletLanes, WhichLanesBecomeLanelets) {
  const struct {
    int32_t type;
    bool without;  // includeSidewalks false
    bool with;     // includeSidewalks true
  } cases[] = {
      {LaneDriving, true, true},
      {LaneBus, true, true},
      {LaneBike, true, true},
      {LaneCentreTurn, true, true},
      {LaneTram, true, true},
      {LaneSidewalk, false, true},
      {LaneParking, false, false},
      {LaneShoulder, false, false},
      {LaneHatched, false, false},
      {LaneMedian, false, false},
      {LaneVerge, false, false},
      {LaneBarrier, false, false},
      {-1, true, true},
      {kLaneTypeCount, true, true},  // clamped rows
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLaneletLane(c.type, false), c.without) << c.type;
    EXPECT_EQ(isLaneletLane(c.type, true), c.with) << c.type;
  }
}

TEST(LaneletModel, SamplesEveryTwoMetresOfTheUsableLength) {
  // The length is cut into steps of at most two metres with both ends sampled: 10.5 m needs 6
  // steps and so 7 points, 3 m needs 2 steps and 3 points. A road of 0.4 m is too short to give
  // any.
  const struct {
    float length;
    size_t samples;  // 0: the road gives nothing
  } cases[] = {{0.4f, 0}, {1.0f, 2}, {3.0f, 3}, {10.0f, 6}, {10.5f, 7}};
  for (const auto& c : cases) {
    const StraightRoad r(c.length, driving(2));
    const LaneletModel m = modelOf(r.net);
    if (c.samples == 0) {
      EXPECT_TRUE(m.boundaries.empty()) << c.length;
      EXPECT_TRUE(m.lanelets.empty()) << c.length;
      continue;
    }
    ASSERT_EQ(m.boundaries.size(), 3u) << c.length;
    ASSERT_EQ(m.lanelets.size(), 2u) << c.length;
    for (const LaneletBoundary& b : m.boundaries) EXPECT_EQ(b.points.size(), c.samples) << c.length;
    // The last sample lies at the road's end, not at the last full two metres.
    EXPECT_NEAR(m.boundaries[0].points.back().x, c.length, 1e-4f);
  }
}

TEST(LaneletModel, MarksBordersAndTheLanesBetweenThem) {
  // Driving, median, driving: the median breaks adjacency.
  Profile p = profileOf({laneOf(LaneDriving, 3.5f, 0.0f, 1), laneOf(LaneMedian, 2.0f, 0.2f, 0),
                         laneOf(LaneDriving, 3.5f, 0.0f, 1)});
  p.marks = {MarkSolidWhite, MarkNone, MarkNone};  // shorter than the boundaries
  const LaneletModel m = modelOf(StraightRoad(20.0f, p).net);
  ASSERT_EQ(m.boundaries.size(), 4u);
  ASSERT_EQ(m.lanelets.size(), 2u);
  // A border has a lanelet lane on exactly one side. The median gives no lanelet, so its two edges
  // count as borders just like the outer ones.
  for (const LaneletBoundary& b : m.boundaries) EXPECT_TRUE(b.roadBorder);
  EXPECT_EQ(m.boundaries[0].mark, MarkSolidWhite);
  // There are three marks for four boundaries; the one without an entry reads as MarkNone.
  EXPECT_EQ(m.boundaries[3].mark, MarkNone);
  for (const Lanelet& l : m.lanelets) {
    EXPECT_EQ(l.leftNeighbour, -1);
    EXPECT_EQ(l.rightNeighbour, -1);
  }
  // The lane number counts the profile's lanes, median included, while the position in the list
  // does not. Lane 2 lies between boundaries 2 and 3.
  EXPECT_EQ(m.lanelets[1].lane, 2);
  EXPECT_EQ(m.lanelets[1].leftBoundary, 2);
  EXPECT_EQ(m.lanelets[1].rightBoundary, 3);
}

TEST(LaneletModel, OppositeLanesAreLeftNeighboursOnTheirSharedBoundary) {
  const Profile p =
      profileOf({laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f, 0.0f, 1)});
  const StraightRoad r(30.0f, p);
  const LaneletModel m = modelOf(r.net);
  ASSERT_EQ(m.lanelets.size(), 2u);
  const Lanelet& against = m.lanelets[0];
  const Lanelet& along = m.lanelets[1];
  // Seen in its own direction of travel, each lane has the other on its left, so both name
  // boundary 1 as their left bound and point at each other.
  EXPECT_EQ(against.leftNeighbour, 1);
  EXPECT_EQ(along.leftNeighbour, 0);
  EXPECT_FALSE(against.leftSameDirection);
  EXPECT_FALSE(along.leftSameDirection);
  EXPECT_EQ(against.rightNeighbour, -1);
  EXPECT_EQ(along.rightNeighbour, -1);
  EXPECT_EQ(against.leftBoundary, 1);
  EXPECT_EQ(along.leftBoundary, 1);
  // The reversed lanelet starts at the road's end, its left bound boundary 1
  // run backwards.
  EXPECT_TRUE(against.leftReversed && against.rightReversed);
  EXPECT_EQ(against.rightBoundary, 0);
  EXPECT_NEAR(against.left.front().x, 30.0f, 1e-4f);
  const std::vector<vec3>& shared = m.boundaries[1].points;
  // Exact equality is asked for: the reversed bound holds the same points in the opposite order,
  // not points sampled anew.
  EXPECT_TRUE(std::equal(against.left.begin(), against.left.end(), shared.rbegin()));
  EXPECT_EQ(along.left, shared);
}

TEST(LaneletModel, ADirectionlessLaneRunsAlongTheRoad) {
  // "2-lane street": sidewalk (no dir), against, along, sidewalk (no dir).
  const LaneletModel m = modelOf(StraightRoad(30.0f).net);
  ASSERT_EQ(m.lanelets.size(), 4u);
  // Lane 0 runs along the road and has boundary 1 on its right. Lane 1 runs against the road and
  // has the same boundary on its right too, so the two are right neighbours of each other with
  // opposite directions.
  EXPECT_EQ(m.lanelets[0].rightNeighbour, 1);
  EXPECT_FALSE(m.lanelets[0].rightSameDirection);
  EXPECT_EQ(m.lanelets[1].rightNeighbour, 0);
  EXPECT_FALSE(m.lanelets[1].rightSameDirection);
  // The far sidewalk's bounds run the way the lane beside it runs.
  EXPECT_EQ(m.lanelets[2].rightNeighbour, 3);
  EXPECT_TRUE(m.lanelets[2].rightSameDirection);
  EXPECT_EQ(m.lanelets[3].leftNeighbour, 2);
  EXPECT_TRUE(m.lanelets[3].leftSameDirection);
}

TEST(LaneletModel, SidewalksOnlyWhenAskedParkingNever) {
  const Profile p =
      profileOf({laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneParking, 2.3f, 0.0f, 1),
                 laneOf(LaneDriving, 3.5f, 0.0f, 1)});
  const StraightRoad r(20.0f, p);
  const LaneletModel with = modelOf(r.net, true);
  const LaneletModel without = modelOf(r.net, false);
  ASSERT_EQ(with.lanelets.size(), 2u);
  EXPECT_EQ(with.lanelets[0].type, LaneSidewalk);
  EXPECT_EQ(with.lanelets[1].lane, 2);
  // The parking lane between them breaks adjacency.
  EXPECT_EQ(with.lanelets[0].rightNeighbour, -1);
  ASSERT_EQ(without.lanelets.size(), 1u);
  EXPECT_EQ(without.lanelets[0].lane, 2);
  // Without sidewalks, boundary 0 has no lanelet on either side and is no border. Boundary 2 parts
  // the parking lane from the driving lane and is one.
  EXPECT_TRUE(without.boundaries[0].roadBorder == false && without.boundaries[2].roadBorder);
}

TEST(LaneletModel, RoadsMeetingAtAPlainNodeLinkWhenTheirEdgesShareGridPoints) {
  const struct {
    float gap;  // the second road's start moved along z
    bool linked;
  } cases[] = {{0.0f, true}, {0.012f, false}};
  for (const auto& c : cases) {
    Network net;
    const Profile p = driving(1);
    const uint32_t a = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(vec3(20.0f, 0.0f, 0.0f));
    const uint32_t d = net.addNode(vec3(40.0f, 0.0f, 0.0f));
    net.addRoad(a, b, p);
    uint32_t start = b;
    // A gap other than 0 gives the second road a start node of its own, 0.012 + 0.004 = 0.016 m
    // away from b; otherwise both roads share b.
    if (c.gap != 0.0f) start = net.addNode(vec3(20.0f, 0.0f, c.gap + 0.004f));
    net.addRoad(start, d, p);
    const LaneletModel m = modelOf(net);
    ASSERT_EQ(m.lanelets.size(), 2u);
    // Comparing the whole list also rules out a link that is entered twice or leads elsewhere.
    EXPECT_EQ(m.lanelets[0].successors == std::vector<int32_t>{1}, c.linked) << c.gap;
    EXPECT_EQ(m.lanelets[1].predecessors == std::vector<int32_t>{0}, c.linked) << c.gap;
    EXPECT_TRUE(m.lanelets[0].predecessors.empty());
  }
}

TEST(LaneletModel, JunctionLaneletsArePinnedToTheTrimmedRoadEdges) {
  const JunctionMap j = fourArmJunction(ControlSignals);
  const LaneletModel m = buildLaneletModel(j.net, j.cache, true);
  size_t firstJunction = 0;
  while (firstJunction < m.lanelets.size() && m.lanelets[firstJunction].node == 0) ++firstJunction;
  ASSERT_LT(firstJunction, m.lanelets.size());
  // Each lane connection of the junction gives one lanelet. Since the road lanelets come first,
  // everything from firstJunction on belongs to the junction.
  EXPECT_EQ(m.lanelets.size() - firstJunction,
            laneConnections(j.net, j.cache, j.node, false, false).size());
  for (size_t i = firstJunction; i < m.lanelets.size(); ++i) {
    const Lanelet& jl = m.lanelets[i];
    EXPECT_EQ(jl.node, j.node);
    // Junction lanelets carry their own points and have no entry among the road boundaries, hence
    // -1.
    EXPECT_EQ(jl.leftBoundary, -1);
    EXPECT_NE(jl.turn, 0);
    ASSERT_EQ(jl.left.size(), jl.right.size());
    // Its from-lane's lanelet ends where it starts and lists it.
    ASSERT_EQ(jl.predecessors.size(), 1u) << i;
    const Lanelet& from = m.lanelets[size_t(jl.predecessors[0])];
    EXPECT_EQ(from.road, jl.road);
    EXPECT_EQ(from.lane, jl.lane);
    // The points are compared without tolerance, since lanelets link only where their edges
    // coincide.
    EXPECT_EQ(from.left.back(), jl.left.front());
    EXPECT_EQ(from.right.back(), jl.right.front());
    EXPECT_TRUE(contains(from.successors, int32_t(i)));
    ASSERT_EQ(jl.successors.size(), 1u) << i;
    const Lanelet& to = m.lanelets[size_t(jl.successors[0])];
    EXPECT_EQ(to.node, 0u);
    EXPECT_EQ(to.left.front(), jl.left.back());
    EXPECT_EQ(to.right.front(), jl.right.back());
    EXPECT_TRUE(contains(to.predecessors, int32_t(i)));
  }
  // Every road lanelet that arrives lists all the movements leaving its lane.
  for (size_t i = 0; i < firstJunction; ++i) {
    // The movements are counted from the junction's side and compared with the road lanelet's own
    // list. Together with the lookups above this excludes extra or repeated successors, and a lane
    // with no movement must have an empty list.
    int32_t leaving = 0;
    for (size_t k = firstJunction; k < m.lanelets.size(); ++k)
      if (contains(m.lanelets[k].predecessors, int32_t(i))) ++leaving;
    EXPECT_EQ(int32_t(m.lanelets[i].successors.size()), leaving);
  }
}

TEST(LaneletModel, BorderPointsAreLeftFirstForTheDirectionOfTravel) {
  const JunctionMap j = fourArmJunction(ControlPriority);
  const RoadGeo& west = *j.cache.findRoad(j.west);  // ends at the junction
  // The road is cut back by its setback before the junction, so the border points lie at this
  // distance and not at the end of the curve.
  const float s = west.curve.length - west.endSetback;
  const Profile& p = j.net.findRoad(j.west)->profile;
  const CurveFrame f = west.curve.frameAt(s);
  const vec3 p0 = f.pos + f.lateral * p.boundaryAt(2, s);
  const vec3 p1 = f.pos + f.lateral * p.boundaryAt(3, s);
  const struct {
    bool atEnd;
    bool fromSide;
    bool p0First;
  } cases[] = {{true, true, true}, {true, false, false}};
  for (const auto& c : cases) {
    vec3 l, r;
    ASSERT_TRUE(junctionBorderPoints(j.net, j.cache, j.west, 2, c.atEnd, c.fromSide, l, r));
    EXPECT_EQ(l, c.p0First ? p0 : p1);
    EXPECT_EQ(r, c.p0First ? p1 : p0);
  }
  vec3 l, r;
  // An unknown road and a road without cached geometry are both answered with false.
  EXPECT_FALSE(junctionBorderPoints(j.net, j.cache, 9999, 0, true, true, l, r));
  GeoCache empty = windowlessCache();
  EXPECT_FALSE(junctionBorderPoints(j.net, empty, j.west, 0, true, true, l, r));
}

TEST(LaneletModel, RoadsWithoutGeometryAddNothing) {
  const StraightRoad r(30.0f, driving(2));
  // The cache is never updated, so the road exists in the network but has no geometry; it is
  // passed over instead of giving empty lanelets.
  GeoCache none = windowlessCache();
  EXPECT_TRUE(buildLaneletModel(r.net, none, true).lanelets.empty());
}
