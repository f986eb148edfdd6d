// The lane graph: lane facts, locating points, lane changes and successors.
#include "geometry/lane_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "lane_graph_fixtures.h"
#include "model/ramps.h"
#include "support/left_hand_maps.h"
#include "topology_fixtures.h"

using namespace tarvane;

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
