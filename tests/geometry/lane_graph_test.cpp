#include "geometry/lane_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "files/map_file.h"
#include "geometry/lane_route_search.h"
#include "grid_map.h"
#include "model/ramps.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"
#include "support/sha256.h"
#include "topology_fixtures.h"

using namespace tarvane;

namespace {

const char* const kNoLegalWay =
    "no legal way: the lane directions or the turns allowed at the junctions do not lead there";

ProfileLane driving(int32_t dir, float width = 3.5f) {
  return laneOf(LaneDriving, width, 0.0f, dir);
}

// One line per piece: road:lane dir s0..s1, then turn, node, curve points,
// lane change and waypoint where set.
std::string dumpLegs(const std::vector<RouteLeg>& legs) {
  std::string out;
  char line[160];
  for (const RouteLeg& l : legs) {
    std::snprintf(line, sizeof line, "%u:%d %+d %.2f..%.2f", unsigned(l.road), int(l.lane),
                  int(l.dir), double(l.s0), double(l.s1));
    out += line;
    if (l.turn) out += " t" + std::to_string(l.turn);
    if (l.node) out += " @" + std::to_string(l.node);
    if (!l.curve.empty()) out += " n" + std::to_string(l.curve.size());
    if (l.laneChange) out += " change";
    if (l.waypoint >= 0) out += " w" + std::to_string(l.waypoint);
    out += "\n";
  }
  return out;
}

// A straight road of the given profile along +x from node 1 to node 2 (road 3).
TopologyMap straightMap(const Profile& profile, float length) {
  TopologyMap m;
  StraightRoad r(length, profile);
  m.net = r.net;
  m.node = r.b;
  m.build();
  return m;
}

float curveLength(const std::vector<vec3>& c) {
  float l = 0.0f;
  for (size_t i = 1; i < c.size(); ++i) l += glm::length(c[i] - c[i - 1]);
  return l;
}

}  // namespace

// ---- Lanes ----

TEST(LaneGraph, LaneFactsAndDrivableRange) {
  const TopologyMap m = tMap();
  const LaneGraph graph(m.net, m.cache);
  EXPECT_EQ(graph.laneDir(5, 1), -1);
  EXPECT_EQ(graph.laneDir(5, 2), 1);
  EXPECT_EQ(graph.laneDir(5, 4), 0);
  EXPECT_EQ(graph.laneDir(99, 1), 0);
  EXPECT_FLOAT_EQ(graph.laneWidth(5, 1, 10.0f), 3.5f);
  EXPECT_EQ(graph.laneWidth(5, -1, 10.0f), 0.0f);
  EXPECT_EQ(graph.laneWidth(99, 1, 10.0f), 0.0f);
  float s0 = -1.0f;
  float s1 = -1.0f;
  ASSERT_TRUE(graph.drivableRange(5, s0, s1));
  EXPECT_FLOAT_EQ(s0, 7.5f);  // the junction's setback at the start
  EXPECT_FLOAT_EQ(s1, m.cache.findRoad(5)->curve.length);
  s0 = s1 = -1.0f;
  EXPECT_FALSE(graph.drivableRange(99, s0, s1));
  EXPECT_EQ(s0, -1.0f);
}

TEST(LaneGraph, LanePointsStayInTheDrivableRange) {
  const TopologyMap m = tMap();
  const LaneGraph graph(m.net, m.cache);
  // Road 5 runs east from the node; lane 2 lies 1.75 m to its right (+z).
  const std::vector<vec3> pts = graph.lanePoints(5, 2, 0.0f, 20.0f, 5.0f, 0.5f);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_NEAR(pts[0].x, 7.5f, 1e-4f);  // s = 0 lies in the junction: its start is taken
  EXPECT_NEAR(pts[1].x, 7.5f, 1e-4f);
  EXPECT_NEAR(pts[2].x, 10.0f, 1e-4f);
  EXPECT_NEAR(pts[4].x, 20.0f, 1e-4f);
  for (const vec3& p : pts) {
    EXPECT_NEAR(p.z, 1.75f, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
  }
  EXPECT_EQ(graph.lanePoints(5, 2, 10.0f, 10.0f, 5.0f, 0.0f).size(), 2u);   // at least one step
  EXPECT_EQ(graph.lanePoints(5, 2, 10.0f, 11.0f, 0.01f, 0.0f).size(), 6u);  // steps of 0.2 m
  EXPECT_TRUE(graph.lanePoints(5, 4, 10.0f, 20.0f, 5.0f, 0.0f).empty());
  EXPECT_TRUE(graph.lanePoints(99, 0, 10.0f, 20.0f, 5.0f, 0.0f).empty());
}

TEST(LaneGraph, LocatesPointsOnLanesAndInJunctions) {
  const TopologyMap m = tMap();
  const LaneGraph graph(m.net, m.cache);
  LaneLocation at;
  // East road 5, lane 2 (dir +1), driving west: the wrong way.
  ASSERT_TRUE(graph.locate(vec3(20.0f, 0.0f, 1.0f), vec3(-1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.road, 5u);
  EXPECT_EQ(at.lane, 2);
  EXPECT_NEAR(at.s, 20.0f, 1e-3f);
  EXPECT_NEAR(at.t, 1.0f, 1e-3f);
  EXPECT_EQ(at.travel, -1);
  EXPECT_EQ(at.laneDir, 1);
  EXPECT_EQ(at.drivable, 1);
  EXPECT_EQ(at.wrongWay, 1);
  EXPECT_EQ(at.junction, 0u);
  // On the sidewalk: a lane, not drivable, never the wrong way.
  ASSERT_TRUE(graph.locate(vec3(20.0f, 0.0f, 5.0f), vec3(1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.lane, 3);
  EXPECT_EQ(at.drivable, 0);
  EXPECT_EQ(at.wrongWay, 0);
  EXPECT_EQ(at.travel, 1);
  // Just beyond the outer edge still counts, with the nearest lane.
  ASSERT_TRUE(graph.locate(vec3(20.0f, 0.0f, 6.2f), vec3(1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.lane, 3);
  // In the junction area: no road, the node.
  ASSERT_TRUE(graph.locate(vec3(1.0f, 0.0f, 1.0f), vec3(1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.road, 0u);
  EXPECT_EQ(at.lane, -1);
  EXPECT_EQ(at.junction, m.node);
  // Too high above the junction, or off every road.
  EXPECT_FALSE(graph.locate(vec3(1.0f, 3.5f, 1.0f), vec3(1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.junction, 0u);
  EXPECT_FALSE(graph.locate(vec3(20.0f, 0.0f, 9.0f), vec3(1.0f, 0.0f, 0.0f), at));
  EXPECT_EQ(at.road, 0u);
  EXPECT_EQ(at.lane, -1);
  // Above the surface by more than 1.5 m.
  EXPECT_FALSE(graph.locate(vec3(20.0f, 1.6f, 1.0f), vec3(1.0f, 0.0f, 0.0f), at));
}

TEST(LaneGraph, LocatesOnTheRoadNearestInHeightWhereRoadsCross) {
  // Road 3 runs east at height 0, road 6 north at height 1.2 over it.
  TopologyMap m;
  const Profile street = presetNamed("2-lane street");
  m.net.addRoad(m.net.addNode(vec3(-50.0f, 0.0f, 0.0f)), m.net.addNode(vec3(50.0f, 0.0f, 0.0f)),
                street);
  m.net.addRoad(m.net.addNode(vec3(0.0f, 1.2f, 50.0f)), m.net.addNode(vec3(0.0f, 1.2f, -50.0f)),
                street);
  m.build();
  const LaneGraph graph(m.net, m.cache);
  struct Case {
    float y;
    uint32_t road;
  };
  const Case cases[] = {{0.0f, 3}, {0.5f, 3}, {0.7f, 6}, {1.2f, 6}, {2.6f, 6}};
  for (const Case& c : cases) {
    LaneLocation at;
    ASSERT_TRUE(graph.locate(vec3(1.0f, c.y, 1.0f), vec3(1.0f, 0.0f, 0.0f), at)) << c.y;
    EXPECT_EQ(at.road, c.road) << c.y;
  }
}

TEST(LaneGraph, LaneChangesFollowTheMarking) {
  struct Case {
    int32_t mark;
    bool up;    // lane 0 to 1
    bool down;  // lane 1 to 0
  };
  const Case cases[] = {
      {MarkNone, true, true},
      {MarkSolidWhite, false, false},
      {MarkDashedWhite, true, true},
      {MarkShortDashWhite, true, true},
      {MarkDoubleWhite, false, false},
      {MarkSolidDashedWhite, false, true},
      {MarkDashedSolidWhite, true, false},
      {MarkSolidYellow, false, false},
      {MarkDashedYellow, true, true},
      {MarkDoubleYellow, false, false},
      {MarkSolidDashedYellow, false, true},
      {MarkDashedSolidYellow, true, false},
  };
  for (const Case& c : cases) {
    TopologyMap m = straightMap(profileOf({driving(1), driving(1)}), 100.0f);
    m.net.findRoad(3)->profile.marks[1] = c.mark;
    const LaneGraph graph(m.net, m.cache);
    EXPECT_EQ(graph.canChangeLane(3, 0, 1, 50.0f), c.up) << markingName(c.mark);
    EXPECT_EQ(graph.canChangeLane(3, 1, 0, 50.0f), c.down) << markingName(c.mark);
  }
  // Lanes 0, 1 and 3 run along the road, lane 2 against it; lane 3 is narrow.
  TopologyMap m =
      straightMap(profileOf({driving(1), driving(1), driving(-1), driving(1, 1.9f)}), 100.0f);
  Profile& p = m.net.findRoad(3)->profile;
  p.setMarkSpan(1, 40.0f, 60.0f, MarkSolidWhite);  // over its stretch only
  const LaneGraph graph(m.net, m.cache);
  EXPECT_FALSE(graph.canChangeLane(3, 0, 1, 50.0f));
  EXPECT_TRUE(graph.canChangeLane(3, 0, 1, 70.0f));
  EXPECT_FALSE(graph.canChangeLane(3, 0, 2, 70.0f));  // not adjacent
  EXPECT_FALSE(graph.canChangeLane(3, 1, 2, 70.0f));  // the other direction
  EXPECT_FALSE(graph.canChangeLane(3, 2, 3, 70.0f));
  EXPECT_FALSE(graph.canChangeLane(99, 0, 1, 70.0f));
  EXPECT_FALSE(graph.canChangeLane(3, -1, 0, 70.0f));
  EXPECT_FALSE(graph.canChangeLane(3, 3, 4, 70.0f));
  p.lanes[2].dir = 1;
  EXPECT_TRUE(graph.canChangeLane(3, 3, 2, 70.0f));
  EXPECT_FALSE(graph.canChangeLane(3, 2, 3, 70.0f));  // under 2 m wide
  p.lanes[1].type = LaneSidewalk;                     // no traffic lane
  EXPECT_FALSE(graph.canChangeLane(3, 0, 1, 70.0f));
  EXPECT_TRUE(graph.canChangeLane(3, 1, 0, 70.0f));  // only the lane changed into must drive
}

// ---- Successors ----

TEST(LaneGraph, SuccessorsAreTheConnectionsInForce) {
  const TopologyMap m = crossMap();
  LaneGraph graph(m.net, m.cache);
  // West road 6 ends at the node: lane 2 runs towards it.
  const std::vector<LaneStep> steps = graph.successors(LaneState{6, 2, 1});
  std::string got;
  for (const LaneStep& s : steps) {
    got += std::to_string(s.road) + ":" + std::to_string(s.lane) + " " + std::to_string(s.dir) +
           " t" + std::to_string(s.turn) + " @" + std::to_string(s.node) + " n" +
           std::to_string(s.curve.size()) + "\n";
  }
  EXPECT_EQ(got, "7:2 1 t2 @1 n21\n8:1 -1 t1 @1 n21\n9:2 1 t4 @1 n21\n");
  EXPECT_EQ(graph.connections.size(), 1u);
  // Against the road, lane 2 leads to the west end: a dead end with no U-turn
  // for a lane that runs the other way.
  EXPECT_TRUE(graph.successors(LaneState{6, 2, -1}).empty());
  EXPECT_TRUE(graph.successors(LaneState{6, 9, 1}).empty());
  EXPECT_TRUE(graph.successors(LaneState{99, 1, 1}).empty());
  // A banned movement is not offered (a fresh graph: the cache is never refreshed).
  TopologyMap banned = crossMap();
  banned.net.findNode(banned.node)->banned.push_back({6, 8});
  LaneGraph other(banned.net, banned.cache);
  EXPECT_EQ(other.successors(LaneState{6, 2, 1}).size(), 2u);
}

TEST(LaneGraph, SuccessorsAcrossALaneSplitLineUp) {
  TopologyMap m = laneSplitMap();
  LaneGraph graph(m.net, m.cache);
  // The trunk (road 6) ends at the split with lanes 1 and 4 running into it.
  const std::vector<LaneStep> left = graph.successors(LaneState{6, 1, 1});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].road, 8u);
  EXPECT_EQ(left[0].lane, 1);
  EXPECT_EQ(left[0].dir, 1);
  EXPECT_EQ(left[0].turn, TurnStraight);
  EXPECT_EQ(left[0].node, m.node);
  EXPECT_TRUE(left[0].curve.empty());
  const std::vector<LaneStep> right = graph.successors(LaneState{6, 4, 1});
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].road, 3u);
  EXPECT_EQ(right[0].lane, 1);
  // Move the branch 1.5 m aside: its lane has no partner any more.
  m.net.findRoad(3)->offA += 1.5f;
  m.build();
  LaneGraph moved(m.net, m.cache);
  EXPECT_TRUE(moved.successors(LaneState{6, 4, 1}).empty());
  EXPECT_EQ(moved.successors(LaneState{6, 1, 1}).size(), 1u);
}

namespace {

// Every lane step across a lane split, one line each; lanes counted from the
// kerb side of the map's own hand of traffic, so a map and its mirror image
// give the same lines. Turned, each step is written from its other end, so a
// map and the same with its splits' lanes turned round give the same lines.
enum class Steps { AsDrawn, Mirrored, Turned };
std::string splitSteps(TopologyMap& m, Steps form) {
  m.build();
  LaneGraph graph(m.net, m.cache);
  const bool mirrored = form == Steps::Mirrored;
  auto kerbIndex = [&](uint32_t road, int32_t lane) {
    const Road* r = m.net.findRoad(road);
    return mirrored && r ? int32_t(r->profile.lanes.size()) - 1 - lane : lane;
  };
  std::vector<std::string> lines;
  for (const Road& r : m.net.roads)
    for (int32_t i = 0; i < int32_t(r.profile.lanes.size()); ++i)
      for (int32_t dir : {-1, 1})
        for (const LaneStep& s : graph.successors(LaneState{r.id, i, dir})) {
          const Node* node = m.net.findNode(s.node);
          if (!node || !node->split) continue;
          std::string from = std::to_string(r.id) + ":" + std::to_string(kerbIndex(r.id, i));
          std::string to = std::to_string(s.road) + ":" + std::to_string(kerbIndex(s.road, s.lane));
          if (form == Steps::Turned) std::swap(from, to);
          lines.push_back(from + ">" + to);
        }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

// Swapping the driving side keeps a split's lanes where they lie, each
// turned round: the branch stays on its side of the trunk and every step
// across the split runs backwards over the same lanes. The map's mirror
// image connects the mirrored lanes, the same lanes counted from the kerb.
TEST(LaneGraph, ASplitSwappedToTheOtherSideKeepsItsLanesRunningBackwards) {
  struct Case {
    const char* name;
    std::function<TopologyMap()> make;
  };
  const Case cases[] = {
      {"branch joining", laneSplitMap},
      {"branch leaving a two-way highway",
       [] {
         TopologyMap m;
         const uint32_t a = m.net.addNode(vec3(0.0f));
         const uint32_t b = m.net.addNode(vec3(400.0f, 0.0f, 0.0f));
         const uint32_t road = m.net.addRoad(a, b, presetNamed("Highway 3+3"));
         const Profile& p = m.net.findRoad(road)->profile;
         int32_t lane = -1;
         for (int32_t i = int32_t(p.lanes.size()) - 1; i >= 0 && lane < 0; --i)
           if (p.lanes[size_t(i)].isDrivable()) lane = i;
         RampOptions options;
         options.kind = LaneSplit;
         std::string error;
         const uint32_t branch = m.net.addRamp(road, lane, 200.0f, options, &error);
         EXPECT_NE(branch, 0u) << error;
         m.node = branch ? m.net.findRoad(branch)->a : 0;
         return m;
       }},
  };
  for (const Case& c : cases) {
    TopologyMap right = c.make();
    const std::string before = splitSteps(right, Steps::AsDrawn);
    EXPECT_NE(before, "") << c.name;
    TopologyMap swapped = c.make();
    swapped.net.swapDrivingSide();
    EXPECT_EQ(splitSteps(swapped, Steps::Turned), before) << c.name;
    TopologyMap mirrored = c.make();
    mirrored.net = mirrorImageToLeftHand(mirrored.net);
    EXPECT_EQ(splitSteps(mirrored, Steps::Mirrored), before) << c.name;
  }
}

// ---- Routes ----

TEST(Route, LaneChangesComeLateInTheStretch) {
  struct Case {
    const char* name;
    Profile profile;
    LanePos from;
    LanePos to;
    const char* legs;
    float length;
  };
  const Profile avenue = presetNamed("Avenue 4-lane divided");
  const Profile three = profileOf({driving(1), driving(1), driving(1)});
  const Case cases[] = {
      {"one change, 30 m before the target",
       avenue,
       {3, 4, 10.0f},
       {3, 5, 390.0f},
       "3:4 +1 10.00..360.00\n3:5 +1 360.00..390.00 change w1\n",
       380.0f + 125.0f},
      {"two changes, 75 and 30 m before",
       three,
       {3, 0, 10.0f},
       {3, 2, 390.0f},
       "3:0 +1 10.00..315.00\n3:1 +1 315.00..360.00 change\n3:2 +1 360.00..390.00 change w1\n",
       // The second change costs less: 125 have been spent already.
       380.0f + 125.0f + 25.0f + 100.0f * (1.0f - 125.0f / 1500.0f)},
      {"two changes on a short stretch are spread",
       three,
       {3, 0, 10.0f},
       {3, 2, 100.0f},
       "3:0 +1 10.00..40.00\n3:1 +1 40.00..70.00 change\n3:2 +1 70.00..100.00 change w1\n",
       90.0f + 125.0f + 25.0f + 100.0f * (1.0f - 125.0f / 1500.0f)},
      {"against the road",
       avenue,
       {3, 2, 390.0f},
       {3, 1, 10.0f},
       "3:2 -1 390.00..40.00\n3:1 -1 40.00..10.00 change w1\n",
       380.0f + 125.0f},
      {"no change", avenue, {3, 4, 10.0f}, {3, 4, 20.0f}, "3:4 +1 10.00..20.00 w1\n", 10.0f},
  };
  for (const Case& c : cases) {
    const TopologyMap m = straightMap(c.profile, 400.0f);
    LaneGraph graph(m.net, m.cache);
    const RoutePlan plan = graph.route({c.from, c.to});
    EXPECT_TRUE(plan.ok) << c.name << ": " << plan.message;
    EXPECT_EQ(plan.failedLeg, -1) << c.name;
    EXPECT_EQ(plan.message, "") << c.name;
    EXPECT_EQ(dumpLegs(plan.legs), c.legs) << c.name;
    EXPECT_NEAR(plan.length, c.length, 1e-3f) << c.name;
  }
}

TEST(Route, ChangesBeforeAJunctionUseTheRoadsDrivableEnd) {
  // From the left lane of the west approach, turning right needs the right lane.
  const TopologyMap m = crossMap(presetNamed("Avenue 4-lane divided"), 300.0f);
  LaneGraph graph(m.net, m.cache);
  float lo = 0.0f;
  float hi = 0.0f;
  ASSERT_TRUE(graph.drivableRange(6, lo, hi));
  float lo9 = 0.0f;
  float hi9 = 0.0f;
  ASSERT_TRUE(graph.drivableRange(9, lo9, hi9));
  const RoutePlan plan = graph.route({{6, 4, 10.0f}, {9, 5, 100.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 3u);
  EXPECT_EQ(plan.legs[0].lane, 4);
  EXPECT_FLOAT_EQ(plan.legs[0].s1, hi - 30.0f);
  EXPECT_EQ(plan.legs[1].lane, 5);
  EXPECT_EQ(plan.legs[1].laneChange, 1);
  EXPECT_FLOAT_EQ(plan.legs[1].s0, hi - 30.0f);
  EXPECT_FLOAT_EQ(plan.legs[1].s1, hi);
  const RouteLeg& turn = plan.legs[2];
  EXPECT_EQ(turn.road, 9u);
  EXPECT_EQ(turn.lane, 5);
  EXPECT_EQ(turn.dir, 1);
  EXPECT_EQ(turn.turn, TurnRight);
  EXPECT_EQ(turn.node, m.node);
  EXPECT_EQ(turn.curve.size(), 21u);
  EXPECT_FLOAT_EQ(turn.s0, lo9);
  EXPECT_FLOAT_EQ(turn.s1, 100.0f);
  EXPECT_EQ(turn.waypoint, 1);
  EXPECT_NEAR(plan.length, 125.0f + (hi - 10.0f) + curveLength(turn.curve) + 5.0f + (100.0f - lo9),
              1e-2f);
}

TEST(Route, OnlyAUTurnLeadsThereAndCostsForty) {
  // A 2-lane street ending in dead ends: from the eastbound lane to the
  // westbound one behind the start.
  const TopologyMap m = straightMap(presetNamed("2-lane street"), 100.0f);
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{3, 2, 20.0f}, {3, 1, 10.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 2u);
  EXPECT_EQ(dumpLegs(plan.legs), "3:2 +1 20.00..100.00\n3:1 -1 100.00..10.00 t8 @2 n21 w1\n");
  EXPECT_NEAR(plan.length, 80.0f + curveLength(plan.legs[1].curve) + 40.0f + 90.0f, 1e-3f);
}

TEST(Route, AcrossALaneSplit) {
  const TopologyMap m = laneSplitMap();
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{6, 4, 20.0f}, {3, 1, 30.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(dumpLegs(plan.legs), "6:4 +1 20.00..100.00\n3:1 +1 0.00..30.00 t2 @7 w1\n");
  // The trunk's other lane lines up with the other branch only, and the
  // shoulders between them cannot be changed into.
  const RoutePlan other = graph.route({{6, 1, 20.0f}, {3, 1, 30.0f}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.message, kNoLegalWay);
}

TEST(Route, FailuresAndTheirMessages) {
  const TopologyMap m = tMap();
  LaneGraph graph(m.net, m.cache);
  struct Case {
    const char* name;
    std::vector<LanePos> waypoints;
    const char* message;
    int32_t failedLeg;
    size_t legs;
  };
  const Case cases[] = {
      {"one waypoint", {{5, 2, 20.0f}}, "a route needs at least two waypoints", -1, 0},
      {"no road",
       {{99, 2, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint's road or lane no longer exists",
       0,
       0},
      {"no lane",
       {{5, -1, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint's road or lane no longer exists",
       0,
       0},
      {"sidewalk",
       {{5, 0, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint is not on a lane traffic drives in",
       0,
       0},
      // Past the last lane: judged by the last lane, a sidewalk.
      {"past the last lane",
       {{5, 9, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint is not on a lane traffic drives in",
       0,
       0},
      {"target road gone",
       {{5, 2, 20.0f}, {5, 2, 30.0f}, {99, 1, 10.0f}},
       "the waypoint's road or lane no longer exists",
       1,
       1},
      {"target lane gone",
       {{5, 2, 20.0f}, {5, 7, 30.0f}},
       "the waypoint's road or lane no longer exists",
       0,
       0},
      // Half a metre behind is still ahead; more is not, and the start
      // lane's state is closed, so no detour reaches it.
      {"more than 0.5 m behind", {{5, 2, 20.0f}, {5, 2, 19.4f}}, kNoLegalWay, 0, 0},
      // The sidewalk is a lane nothing drives to; the legs found are kept.
      {"unreachable", {{7, 1, 30.0f}, {5, 2, 30.0f}, {5, 3, 40.0f}}, kNoLegalWay, 1, 2},
  };
  for (const Case& c : cases) {
    const RoutePlan plan = graph.route(c.waypoints);
    EXPECT_FALSE(plan.ok) << c.name;
    EXPECT_EQ(plan.message, c.message) << c.name;
    EXPECT_EQ(plan.failedLeg, c.failedLeg) << c.name;
    EXPECT_EQ(plan.legs.size(), c.legs) << c.name;
  }
  const RoutePlan behind = graph.route({{5, 2, 20.0f}, {5, 2, 19.5f}});
  EXPECT_TRUE(behind.ok);
  EXPECT_EQ(dumpLegs(behind.legs), "5:2 +1 20.00..19.50 w1\n");
  EXPECT_NEAR(behind.length, 0.5f, 1e-5f);
}

TEST(Route, AStartBeyondTheLastDrivableLaneHasNoDirection) {
  // The last lane drives, so the start is accepted, but its index names no
  // lane: direction 0, nothing leads on.
  const TopologyMap m = straightMap(profileOf({driving(1), driving(1)}), 100.0f);
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{3, 5, 20.0f}, {3, 1, 60.0f}});
  EXPECT_FALSE(plan.ok);
  EXPECT_EQ(plan.message, kNoLegalWay);
  EXPECT_EQ(plan.failedLeg, 0);
}

TEST(Route, WaypointsAreNumberedInTheFullList) {
  const TopologyMap m = tMap();
  LaneGraph graph(m.net, m.cache);
  // East road 5 westwards (lane 1), straight on to west road 7 and back.
  const RoutePlan plan = graph.route({{5, 1, 30.0f}, {7, 2, 20.0f}, {7, 2, 40.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  std::vector<int32_t> marks;
  for (const RouteLeg& l : plan.legs) marks.push_back(l.waypoint);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, 1, 2}));
  EXPECT_EQ(plan.legs[1].road, 7u);
  EXPECT_EQ(plan.legs[1].turn, TurnStraight);
  // routeFrom counts in its own list.
  const RoutePlan from =
      graph.routeFrom(LaneState{5, 1, -1}, 30.0f, {{7, 2, 20.0f}, {99, 0, 1.0f}});
  EXPECT_FALSE(from.ok);
  EXPECT_EQ(from.failedLeg, 0);
  ASSERT_EQ(from.legs.size(), 2u);
  EXPECT_EQ(from.legs[1].waypoint, 0);
  const RoutePlan first = graph.routeFrom(LaneState{5, 1, -1}, 30.0f, {{99, 0, 1.0f}});
  EXPECT_EQ(first.failedLeg, -1);
  EXPECT_FALSE(first.ok);
}

TEST(Route, TheHeapPopsCheaperFirstThenGoalsThenOlderNodes) {
  // Costs below zero come from a start past its road's drivable end; minus
  // zero ties with zero, as the float comparison has it.
  const HeapEntry pushed[] = {{3.0f, 4, 0}, {-1.5f, 9, 0}, {0.0f, 2, 0},  {-0.0f, 1, 0},
                              {3.0f, 7, 1}, {3.0f, 2, 0},  {1e30f, 0, 0}, {-7.0f, 3, 0},
                              {0.5f, 6, 1}, {0.5f, 5, 0},  {1e-40f, 8, 0}};
  const HeapEntry popped[] = {{-7.0f, 3, 0},  {-1.5f, 9, 0}, {0.0f, 1, 0}, {0.0f, 2, 0},
                              {1e-40f, 8, 0}, {0.5f, 6, 1},  {0.5f, 5, 0}, {3.0f, 7, 1},
                              {3.0f, 2, 0},   {3.0f, 4, 0},  {1e30f, 0, 0}};
  LegSearch search;
  for (const HeapEntry& e : pushed) search.push(e);
  for (const HeapEntry& want : popped) {
    ASSERT_FALSE(search.empty());
    const HeapEntry got = search.pop();
    EXPECT_EQ(got.cost, want.cost) << want.node;
    EXPECT_EQ(got.node, want.node);
    EXPECT_EQ(got.goal, want.goal) << want.node;
  }
  EXPECT_TRUE(search.empty());
}

TEST(Route, TheQueueKeepsHeapOrderWhilePushesAndPopsInterleave) {
  // As a search uses it: pops between pushes, most pushes no cheaper than
  // the last pop, some cheaper (a start past its road's end), goals at the
  // popped cost, repeated costs; every pop must be what a plain min-heap of
  // the same keys gives.
  std::mt19937 rng(9);
  LegSearch search;
  std::vector<uint64_t> reference;
  const auto greater = std::greater<uint64_t>{};
  float floor = -20.0f;
  int32_t node = 0;
  for (int32_t round = 0; round < 3; ++round) {
    search.reset(0);
    reference.clear();
    for (int32_t i = 0; i < 4000; ++i) {
      if (rng() % 3 != 0 || reference.empty()) {
        HeapEntry e;
        const uint32_t kind = rng() % 10;
        e.cost = kind == 0   ? floor - float(rng() % 50)
                 : kind == 1 ? floor
                             : floor + float(rng() % 400) * 0.25f;
        e.goal = rng() % 16 == 0 ? 1 : 0;
        e.node = kind == 2 ? int32_t(rng() % 64) : node++;
        search.push(e);
        reference.push_back(LegSearch::heapKey(e));
        std::push_heap(reference.begin(), reference.end(), greater);
        continue;
      }
      std::pop_heap(reference.begin(), reference.end(), greater);
      const uint64_t want = reference.back();
      reference.pop_back();
      ASSERT_FALSE(search.empty());
      const HeapEntry got = search.pop();
      ASSERT_EQ(LegSearch::heapKey(got), want) << round << " " << i;
      floor = got.cost;
    }
    // A search that stops early leaves entries behind; the next starts empty.
    EXPECT_FALSE(search.empty());
  }
}

TEST(Route, HighRoadIdsKeepTheirOwnStates) {
  // Two roads whose ids differ by 16384 (and by 4096): a key computed in 32
  // bits would take them for the same state.
  const LaneState a{5, 1, 1};
  const LaneState b{5 + 16384, 1, 1};
  const LaneState c{5 + 4096, 1, 1};
  EXPECT_NE(LegSearch::key(a), LegSearch::key(b));
  EXPECT_NE(LegSearch::key(a), LegSearch::key(c));
  EXPECT_NE(LegSearch::key(a), LegSearch::key(LaneState{5, 1, -1}));
  EXPECT_EQ(LegSearch::key(LaneState{5, 1, 0}), LegSearch::key(LaneState{5, 1, -1}));
  EXPECT_NE(LegSearch::key(LaneState{0xffffffffu, 1, 1}),
            LegSearch::key(LaneState{0x7fffffffu, 1, 1}));

  // A chain of two one-way roads, 5 and 16389.
  TopologyMap m;
  const Profile oneWay = presetNamed("One-way 2-lane");
  const uint32_t n0 = m.net.addNode(vec3(0.0f));
  const uint32_t n1 = m.net.addNode(vec3(100.0f, 0.0f, 0.0f));
  m.net.nextId = 5;
  const uint32_t first = m.net.addRoad(n0, n1, oneWay);
  m.net.nextId = 5 + 16384 - 1;
  const uint32_t n2 = m.net.addNode(vec3(200.0f, 0.0f, 0.0f));
  const uint32_t second = m.net.addRoad(n1, n2, oneWay);
  ASSERT_EQ(first, 5u);
  ASSERT_EQ(second, 5u + 16384u);
  m.build();
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{first, 1, 10.0f}, {second, 1, 50.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(plan.legs.back().road, second);
}

TEST(Route, TheSameMapGivesTheSameRoute) {
  // A grid of equal blocks has many routes of equal cost; ties must always
  // break the same way, in one graph and in a fresh one over a copy.
  TopologyMap m;
  const Profile street = presetNamed("2-lane street");
  uint32_t ids[4][4];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      ids[r][c] = m.net.addNode(vec3(float(c) * 80.0f, 0.0f, float(r) * 80.0f));
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      if (c + 1 < 4) m.net.addRoad(ids[r][c], ids[r][c + 1], street);
      if (r + 1 < 4) m.net.addRoad(ids[r][c], ids[r + 1][c], street);
    }
  m.build();
  const std::vector<LanePos> waypoints = {{m.net.roads.front().id, 2, 40.0f},
                                          {m.net.roads.back().id, 2, 40.0f}};
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route(waypoints);
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(dumpLegs(graph.route(waypoints).legs), dumpLegs(plan.legs));
  TopologyMap copy;
  copy.net = m.net;
  copy.build();
  LaneGraph other(copy.net, copy.cache);
  const RoutePlan again = other.route(waypoints);
  EXPECT_EQ(dumpLegs(again.legs), dumpLegs(plan.legs));
  EXPECT_EQ(again.length, plan.length);
}

namespace {

// Every field of the plans, floats as hex.
std::string planText(const std::vector<RoutePlan>& plans) {
  std::string text;
  char number[64];
  auto add = [&](double v) {
    std::snprintf(number, sizeof number, "%a ", v);
    text += number;
  };
  for (const RoutePlan& p : plans) {
    text += std::to_string(p.ok) + " " + std::to_string(p.failedLeg) + " " + p.message + " ";
    add(double(p.length));
    for (const RouteLeg& l : p.legs) {
      text += "\n" + std::to_string(l.road) + ":" + std::to_string(l.lane) + " " +
              std::to_string(l.dir) + " " + std::to_string(l.turn) + " " + std::to_string(l.node) +
              " " + std::to_string(l.laneChange) + " " + std::to_string(l.waypoint) + " ";
      add(double(l.s0));
      add(double(l.s1));
      for (const vec3& v : l.curve) {
        add(double(v.x));
        add(double(v.y));
        add(double(v.z));
      }
    }
    text += "\n\n";
  }
  return text;
}

// Hashed: a pinned digest shows that a faster search still finds exactly
// the same routes.
std::string planDigest(const std::vector<RoutePlan>& plans) {
  const std::string text = planText(plans);
  Sha256 h;
  h.update(text.data(), text.size());
  return h.hex();
}

}  // namespace

TEST(Route, PlansOnGeneratedMapsStayTheSame) {
  struct Case {
    const char* name;
    Network net;
    const char* digest;
  };
  const Case cases[] = {
      {"street grid", gridMap(420),
       "bbcf2258d9ac12b8156b543775b28cb8f982ece60a9616778c15a46c3e601c96"},
      {"random network", randomMap(420, 5),
       "43c99d63f68f6c80d7cd8fc9972dea7eeeeb047f71dadf913db26b0261ea8fac"},
  };
  for (const Case& c : cases) {
    GeoCache cache;
    cache.gpuUpload = false;
    cache.update(c.net);
    LaneGraph graph(c.net, cache);
    std::mt19937 rng(31);
    auto pick = [&]() {
      const Road& road = c.net.roads[rng() % c.net.roads.size()];
      // Mostly a driving lane; now and then a sidewalk or a lane past the last.
      const int32_t lane = rng() % 8 == 0 ? int32_t(rng() % 5) : int32_t(1 + rng() % 2);
      return LanePos{road.id, lane, float(rng() % 600) / 10.0f, 0.0f};
    };
    std::vector<RoutePlan> plans;
    for (int32_t i = 0; i < 40; ++i) plans.push_back(graph.route({pick(), pick()}));
    for (int32_t i = 0; i < 20; ++i) plans.push_back(graph.route({pick(), pick(), pick()}));
    // From states as the simulator holds them, either way along the road.
    for (int32_t i = 0; i < 40; ++i) {
      const LanePos at = pick();
      const int32_t dir = graph.laneDir(at.road, at.lane);
      const LaneState state{at.road, at.lane, rng() % 8 == 0 ? -dir : dir};
      plans.push_back(graph.routeFrom(state, at.s, {pick()}));
    }
    int32_t found = 0;
    for (const RoutePlan& p : plans) found += p.ok;
    EXPECT_GT(found, 60) << c.name;
    EXPECT_EQ(planDigest(plans), c.digest) << c.name;
  }
}

TEST(Route, PlansFromAlongTheFirstLegKeepTheirLaterLegs) {
  // A vehicle re-plans from further along its lane: the legs past the first
  // waypoint are asked again with the same inputs. Each plan must be what a
  // fresh graph finds, failed legs and a waypoint on another lane among them.
  const Network net = gridMap(120);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const uint32_t first = net.roads.front().id;
  const std::vector<std::vector<LanePos>> trips = {
      {{net.roads[net.roads.size() / 2].id, 2, 30.0f, 0.0f},
       {net.roads.back().id, 1, 20.0f, 0.0f},
       {net.roads[7].id, 2, 10.0f, 0.0f}},
      {{net.roads[40].id, 1, 25.0f, 0.0f}, {net.roads[41].id, 9, 5.0f, 0.0f}},
      // From the first trip's first waypoint elsewhere.
      {{net.roads[net.roads.size() / 2].id, 2, 30.0f, 0.0f}, {net.roads[9].id, 1, 20.0f, 0.0f}},
  };
  LaneGraph graph(net, cache);
  const LaneState state{first, 1, graph.laneDir(first, 1)};
  int32_t found = 0;
  for (int32_t round = 0; round < 2; ++round)
    for (const std::vector<LanePos>& trip : trips)
      for (float s = 5.0f; s < 50.0f; s += 7.5f) {
        const RoutePlan plan = graph.routeFrom(state, s, trip);
        LaneGraph fresh(net, cache);
        const RoutePlan want = fresh.routeFrom(state, s, trip);
        EXPECT_EQ(dumpLegs(plan.legs), dumpLegs(want.legs)) << s;
        EXPECT_EQ(plan.length, want.length) << s;
        EXPECT_EQ(plan.ok, want.ok) << s;
        EXPECT_EQ(plan.failedLeg, want.failedLeg) << s;
        EXPECT_EQ(plan.message, want.message) << s;
        found += plan.ok;
      }
  EXPECT_EQ(found, 24);
}

namespace {

// A small street grid with a trip from its first road to its last.
struct GridTrip {
  Network net = gridMap(60);
  GeoCache cache;
  std::vector<LanePos> trip;
  GridTrip() {
    cache.gpuUpload = false;
    cache.update(net);
    trip = {{net.roads.front().id, 1, 20.0f, 0.0f}, {net.roads.back().id, 2, 20.0f, 0.0f}};
  }
};

}  // namespace

TEST(Route, ACopiedGraphSearchesOnItsOwn) {
  // The graph keeps what its searches learnt; a copy must not lean on the
  // original's, which may be gone.
  const GridTrip m;
  const Network& net = m.net;
  const GeoCache& cache = m.cache;
  const std::vector<LanePos>& trip = m.trip;
  // A graph of its own indexes the map itself; one over shared tables reads
  // the map's index.
  for (const bool shared : {false, true}) {
    std::unique_ptr<LaneGraph> original = std::make_unique<LaneGraph>(net, cache);
    if (shared) original->shareTables();
    const RoutePlan first = original->route(trip);
    ASSERT_TRUE(first.ok) << first.message;
    LaneGraph copy = *original;
    LaneGraph assigned(net, cache);
    assigned = *original;
    original.reset();
    for (LaneGraph* graph : {&copy, &assigned}) {
      const RoutePlan again = graph->route(trip);
      EXPECT_EQ(dumpLegs(again.legs), dumpLegs(first.legs)) << shared;
      EXPECT_EQ(again.length, first.length) << shared;
    }
  }
}

TEST(Route, AMovedGraphAndTheOneMovedFromBothStillRoute) {
  // A graph makes its searches' working sets on its first search; moving
  // it takes them along and leaves the old one to make new ones.
  const GridTrip m;
  const std::vector<LanePos>& trip = m.trip;
  LaneGraph original(m.net, m.cache);
  const RoutePlan first = original.route(trip);
  ASSERT_TRUE(first.ok) << first.message;
  LaneGraph moved = std::move(original);
  LaneGraph assigned;
  assigned = std::move(moved);
  for (LaneGraph* graph : {&original, &moved, &assigned}) {
    const RoutePlan again = graph->route(trip);
    EXPECT_EQ(dumpLegs(again.legs), dumpLegs(first.legs));
    EXPECT_EQ(again.length, first.length);
  }
}

// ---- Goal-directed search ----

namespace {

// A map of the property test with its cache.
struct RouteCase {
  std::string name;
  TopologyMap map;
};

RouteCase routeCase(const std::string& name, const Network& net) {
  RouteCase c{name, TopologyMap{}};
  c.map.net = net;
  c.map.build();
  return c;
}

}  // namespace

TEST(Route, TheGoalDirectedSearchFindsWhatThePlainSearchFinds) {
  // Field by field, float bits included, over the generated maps, the
  // junction fixtures and the sample maps: starts along and outside the
  // drivable range, either way along the lane, on sidewalks and past the
  // last lane; targets behind, unreachable and on the start's own lane.
  std::vector<RouteCase> cases;
  cases.push_back(routeCase("grid 420", gridMap(420)));
  cases.push_back(routeCase("grid 2000", gridMap(2000)));
  cases.push_back(routeCase("random 600", randomMap(600, 3)));
  cases.push_back(routeCase("cross", crossMap().net));
  cases.push_back(routeCase("T", tMap().net));
  cases.push_back(routeCase("roundabout", threeArmRoundabout().net));
  cases.push_back(routeCase("lane split", laneSplitMap().net));
  cases.push_back(routeCase("dead end", deadEndMap(presetNamed("2-lane street")).net));
  cases.push_back(routeCase("avenue cross", crossMap(presetNamed("Avenue 4-lane divided")).net));
  for (const char* sample : kSampleMaps) {
    Network net;
    std::string error;
    ASSERT_TRUE(loadSampleMap(sample, net, &error)) << error;
    cases.push_back(routeCase(sample, net));
  }
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Network& net = c.map.net;
    const GeoCache& cache = c.map.cache;
    ASSERT_FALSE(net.roads.empty());
    LaneGraph fast(net, cache);
    LaneGraph plain(net, cache);
    plain.plainSearchOnly = true;
    std::mt19937 rng(11);
    auto pick = [&]() {
      const Road& road = net.roads[rng() % net.roads.size()];
      const int32_t lanes = int32_t(road.profile.lanes.size());
      // Mostly a driving lane; now and then any lane or one past the last.
      int32_t lane = int32_t(rng() % uint32_t(lanes + 1));
      for (int32_t tries = 0; tries < 8 && rng() % 8 != 0; ++tries) {
        if (lane < lanes && road.profile.lanes[size_t(lane)].isDrivable()) break;
        lane = int32_t(rng() % uint32_t(lanes));
      }
      float lo = 0.0f;
      float hi = 0.0f;
      fast.drivableRange(road.id, lo, hi);
      // Along the drivable range, and now and then a little outside it.
      const float s = lo - 4.0f + float(rng() % 1000) / 1000.0f * (hi - lo + 8.0f);
      return LanePos{road.id, lane, s, 0.0f};
    };
    std::vector<RoutePlan> got;
    std::vector<RoutePlan> want;
    // Twice: a target gets its table when it is asked for again.
    auto both = [&](const std::function<RoutePlan(LaneGraph&)>& ask) {
      want.push_back(ask(plain));
      for (int32_t again = 0; again < 2; ++again) {
        got.push_back(ask(fast));
        if (again) want.push_back(want.back());
      }
    };
    for (int32_t i = 0; i < 160; ++i) {
      const LanePos a = pick();
      const LanePos b = pick();
      const int32_t kind = i % 4;
      if (kind == 0) {
        both([&](LaneGraph& g) { return g.route({a, b}); });
      } else if (kind == 1) {
        const LanePos c = pick();
        both([&](LaneGraph& g) { return g.route({a, b, c}); });
      } else if (kind == 2) {
        // From a state as the simulator holds it, now and then against the lane.
        const int32_t dir = fast.laneDir(a.road, a.lane);
        const LaneState state{a.road, a.lane, rng() % 6 == 0 ? -dir : dir};
        both([&](LaneGraph& g) { return g.routeFrom(state, a.s, {b}); });
      } else {
        // The start's own lane, ahead and behind.
        const LanePos ahead{a.road, a.lane, a.s + float(int32_t(rng() % 80) - 20), 0.0f};
        both([&](LaneGraph& g) { return g.route({a, ahead, b}); });
      }
    }
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(planText({got[i]}), planText({want[i]})) << "query " << i;
    int32_t found = 0;
    for (const RoutePlan& p : want) found += p.ok;
    EXPECT_GT(found, 16);
    EXPECT_GT(fast.directedLegs, 40);
    EXPECT_EQ(plain.directedLegs, 0);
  }
}

TEST(Route, CornerToCornerOnTheGridTheGoalDirectedSearchAnswers) {
  // As the simulator's routed actors ask: from along the first road to the
  // last, again and again. Once the first search swept the map and asked
  // for the target, every leg is answered by the goal-directed search.
  const Network net = gridMap(2000);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  LaneGraph graph(net, cache);
  LaneGraph plain(net, cache);
  plain.plainSearchOnly = true;
  const uint32_t first = net.roads.front().id;
  const uint32_t last = net.roads.back().id;
  const std::vector<LanePos> there = {{last, 1, 20.0f, 0.0f}};
  const LaneState state{first, 1, graph.laneDir(first, 1)};
  ASSERT_TRUE(graph.routeFrom(state, 5.0f, there).ok);
  EXPECT_EQ(graph.directedLegs, 0);
  for (float s = 6.0f; s < 50.0f; s += 1.7f) {
    const RoutePlan plan = graph.routeFrom(state, s, there);
    ASSERT_TRUE(plan.ok) << plan.message;
    EXPECT_EQ(planText({plan}), planText({plain.routeFrom(state, s, there)})) << s;
  }
  EXPECT_EQ(graph.handedBackLegs, 0);
  EXPECT_EQ(graph.directedLegs, 26);
}

TEST(Route, SharedTablesFollowTheMap) {
  // Graphs that share tables over one map find what a graph of its own
  // finds; a map changed in place, with the cache as it was, gets tables
  // of its own.
  TopologyMap m = crossMap();
  LaneGraph own(m.net, m.cache);
  own.plainSearchOnly = true;
  const std::vector<LanePos> trip = {{6, 2, 10.0f, 0.0f}, {8, 1, 30.0f, 0.0f}};
  const RoutePlan want = own.route(trip);
  ASSERT_TRUE(want.ok) << want.message;
  for (int32_t i = 0; i < 3; ++i) {
    LaneGraph shared(m.net, m.cache);
    shared.shareTables();
    EXPECT_EQ(planText({shared.route(trip)}), planText({want})) << i;
    EXPECT_TRUE(shared.connections.empty());
  }
  m.net.findNode(m.node)->banned.push_back({6, 8});
  LaneGraph shared(m.net, m.cache);
  shared.shareTables();
  EXPECT_EQ(shared.successors(LaneState{6, 2, 1}).size(), 2u);
  LaneGraph changed(m.net, m.cache);
  changed.plainSearchOnly = true;
  const RoutePlan detour = changed.route(trip);
  EXPECT_NE(planText({detour}), planText({want}));
  EXPECT_EQ(planText({shared.route(trip)}), planText({detour}));
}

TEST(Route, SharedListsWorkedOutOnThreadsAreTheGraphsOwn) {
  // The shared index works every node's lists out on several threads
  // before its first search: each is the list a graph of its own works out.
  const Network net = gridMap(600);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.threads = 4;
  cache.update(net);
  LaneGraph shared(net, cache);
  shared.shareTables();
  const uint32_t first = net.roads.front().id;
  ASSERT_TRUE(shared.route({{first, 1, 10.0f, 0.0f}, {net.roads.back().id, 1, 20.0f, 0.0f}}).ok);
  LaneGraph own(net, cache);
  size_t compared = 0;
  for (const Node& n : net.nodes) {
    const std::vector<LaneConnection>& a = shared.nodeConnections(n.id);
    const std::vector<LaneConnection>& b = own.nodeConnections(n.id);
    ASSERT_EQ(a.size(), b.size()) << n.id;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].fromRoad == b[i].fromRoad && a[i].fromLane == b[i].fromLane &&
                  a[i].toRoad == b[i].toRoad && a[i].toLane == b[i].toLane &&
                  a[i].turn == b[i].turn && a[i].active == b[i].active && a[i].curve == b[i].curve)
          << n.id << " " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, net.nodes.size());
  EXPECT_TRUE(shared.connections.empty());
}

TEST(Route, GraphsOnSeveralThreadsShareTheTables) {
  // Simulator runs side by side: each thread's graph reads tables the first
  // to get there builds, and finds what a graph of its own finds.
  const Network net = gridMap(600);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const uint32_t first = net.roads.front().id;
  const std::vector<LanePos> there = {{net.roads.back().id, 1, 20.0f, 0.0f}};
  LaneGraph plain(net, cache);
  plain.plainSearchOnly = true;
  const LaneState state{first, 1, plain.laneDir(first, 1)};
  std::vector<std::string> want;
  for (int32_t i = 0; i < 12; ++i)
    want.push_back(planText({plain.routeFrom(state, 4.0f + float(i) * 3.0f, there)}));
  constexpr int32_t kThreads = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<int64_t> directed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t]() {
      LaneGraph graph(net, cache);
      graph.shareTables();
      for (int32_t i = 0; i < 12; ++i)
        got[size_t(t)].push_back(planText({graph.routeFrom(state, 4.0f + float(i) * 3.0f, there)}));
      directed[size_t(t)] = graph.directedLegs;
    });
  for (std::thread& t : threads) t.join();
  int64_t answered = 0;
  for (int32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[size_t(t)], want) << t;
    answered += directed[size_t(t)];
  }
  EXPECT_GT(answered, 30);
}
