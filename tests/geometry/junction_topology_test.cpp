#include "geometry/junction_topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "geometry/lane_graph.h"
#include "model/country.h"
#include "support/left_hand_maps.h"
#include "support/shape_maps.h"
#include "topology_fixtures.h"

using namespace tarvane;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Plan direction of a bearing in degrees (0 is -z, 90 is +x).
vec3 bearingDir(double degrees) {
  return vec3(float(std::sin(degrees * kDeg)), 0.0f, float(-std::cos(degrees * kDeg)));
}

ProfileLane drivingWithTurns(int32_t dir, uint8_t turns = 0) {
  ProfileLane lane = laneOf(LaneDriving, 3.5f, 0.0f, dir);
  lane.turns = turns;
  return lane;
}

const JunctionArm* armOf(const std::vector<JunctionArm>& arms, uint32_t road) {
  for (const JunctionArm& a : arms)
    if (a.road == road) return &a;
  return nullptr;
}

// Masks of an arm's arriving lanes, left to right.
std::vector<int32_t> masksOf(const TopologyMap& m, uint32_t road) {
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  for (size_t k = 0; k < arms.size(); ++k)
    if (arms[k].road == road) {
      const std::vector<uint8_t> masks =
          laneTurnAssignment(m.net, *m.net.findNode(m.node), arms, int32_t(k));
      return std::vector<int32_t>(masks.begin(), masks.end());
    }
  return {};
}

// ---- An independent crossing test over the curves ----

int orientation(vec3 a, vec3 b, vec3 c) {
  const double v =
      (double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x);
  return v > 0.0 ? 1 : v < 0.0 ? -1 : 0;
}

bool segmentsMeet(vec3 p, vec3 q, vec3 r, vec3 s) {
  const int o1 = orientation(p, q, r);
  const int o2 = orientation(p, q, s);
  const int o3 = orientation(r, s, p);
  const int o4 = orientation(r, s, q);
  return o1 != o2 && o3 != o4;
}

// Pairs of connections from different roads, sharing neither lane, whose
// curves meet in plan once their first and last segments are left out.
std::set<std::pair<int32_t, int32_t>> crossingPairs(const std::vector<LaneConnection>& conns) {
  std::set<std::pair<int32_t, int32_t>> out;
  for (size_t i = 0; i < conns.size(); ++i)
    for (size_t j = i + 1; j < conns.size(); ++j) {
      const LaneConnection& a = conns[i];
      const LaneConnection& b = conns[j];
      if (a.fromRoad == b.fromRoad) continue;
      if (a.toRoad == b.toRoad && a.toLane == b.toLane) continue;
      bool meet = false;
      for (size_t p = 1; p + 2 < a.curve.size() && !meet; ++p)
        for (size_t q = 1; q + 2 < b.curve.size() && !meet; ++q)
          meet = segmentsMeet(a.curve[p], a.curve[p + 1], b.curve[q], b.curve[q + 1]);
      if (meet) out.insert({int32_t(i), int32_t(j)});
    }
  return out;
}

}  // namespace

// ---- Golden connection lists ----

TEST(LaneConnections, GoldenListsOfTheFixtures) {
  struct Case {
    const char* name;
    std::function<TopologyMap()> build;
    const char* expected;
  };
  // Reviewed by hand: traffic keeps right, a single arriving lane takes every
  // turn but the U-turn, and the leaving lane of each road is the one whose
  // direction runs away from the node.
  const Case cases[] = {
      {"cross", [] { return crossMap(); },
       // West 6 and north 8 arrive on lane 2 (dir +1, they end here); east 7
       // and south 9 on lane 1. Heading east, north is left, south right.
       "6:2>7:2 t2 a1 l1 n21\n6:2>8:1 t1 a1 l1 n21\n6:2>9:2 t4 a1 l1 n21\n"
       "7:1>6:1 t2 a1 l1 n21\n7:1>8:1 t4 a1 l1 n21\n7:1>9:2 t1 a1 l1 n21\n"
       "8:2>6:1 t4 a1 l1 n21\n8:2>7:2 t1 a1 l1 n21\n8:2>9:2 t2 a1 l1 n21\n"
       "9:1>6:1 t1 a1 l1 n21\n9:1>7:2 t4 a1 l1 n21\n9:1>8:1 t2 a1 l1 n21\n"},
      {"T junction", [] { return tMap(); },
       // From the east: south is left, west straight; from the south: east
       // right, west left; from the west: east straight, south right.
       "5:1>6:1 t1 a1 l1 n21\n5:1>7:2 t2 a1 l1 n21\n"
       "6:2>5:2 t4 a1 l1 n21\n6:2>7:2 t1 a1 l1 n21\n"
       "7:1>5:2 t2 a1 l1 n21\n7:1>6:1 t4 a1 l1 n21\n"},
      {"roundabout", [] { return threeArmRoundabout(); },
       // Arms 60 degrees off straight: each exit is a left or a right turn,
       // every curve an arc of 27 points.
       "3:1>5:2 t1 a1 l1 n41\n3:1>7:2 t4 a1 l1 n41\n"
       "5:1>3:2 t4 a1 l1 n41\n5:1>7:2 t1 a1 l1 n41\n"
       "7:1>3:2 t1 a1 l1 n41\n7:1>5:2 t4 a1 l1 n41\n"},
      {"one-lane dead end", [] { return deadEndMap(presetNamed("2-lane street")); },
       "3:2>3:1 t8 a1 l1 n21\n"},
      {"two-lane dead end", [] { return deadEndMap(presetNamed("Avenue 4-lane divided")); }, ""},
      {"one-way dead end", [] { return deadEndMap(presetNamed("Ramp 1-lane")); }, ""},
      {"lane split", [] { return laneSplitMap(); }, ""},
  };
  for (const Case& c : cases) {
    const TopologyMap m = c.build();
    EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, false, false)), c.expected)
        << c.name;
    // Nothing is banned, so the inactive movements add nothing.
    EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, true, false)), c.expected)
        << c.name;
  }
}

TEST(LaneConnections, CurvesRunFromLaneToLane) {
  const TopologyMap m = crossMap();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  for (const LaneConnection& c : laneConnections(m.net, m.cache, m.node, false, false)) {
    const JunctionArm* from = armOf(arms, c.fromRoad);
    const JunctionArm* to = armOf(arms, c.toRoad);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(c.fromAtEnd, from->atEnd);
    EXPECT_EQ(c.toAtEnd, to->atEnd);
    EXPECT_EQ(c.curve.front(), armLanePoint(m.net, m.cache, *from, c.fromLane));
    EXPECT_EQ(c.curve.back(), armLanePoint(m.net, m.cache, *to, c.toLane));
    // Lane centres are 1.75 m off the road's centre, 5 cm above the surface.
    EXPECT_NEAR(c.curve.front().y, 0.05f, 1e-5f);
    EXPECT_NEAR(std::fabs(glm::dot(c.curve.front() - from->position, from->side)), 1.75f, 1e-4f);
  }
}

TEST(LaneConnections, RightHandTrafficCirclesCounterClockwise) {
  for (const char* country : {"", "GB"}) {
    TopologyMap m = threeArmRoundabout();
    m.net.country = country;
    const bool left = findCountry(country).drivesLeft;
    ASSERT_EQ(left, std::string(country) == "GB");
    const Node& node = *m.net.findNode(m.node);
    const float R = std::max(4.0f, (node.roundaboutRadius + node.islandRadius + 1.5f) / 2.0f);
    const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
    for (const LaneConnection& c : laneConnections(m.net, m.cache, m.node, false, false)) {
      // In from the arm, 24 segments round the ring, out to the other arm.
      ASSERT_EQ(c.curve.size(), 41u);
      const size_t ringFrom = 8, ringTo = c.curve.size() - 9;
      // The angle atan2(-z, x) grows counter-clockwise seen from above.
      auto angle = [](vec3 p) { return std::atan2(-p.z, p.x); };
      float turned = 0.0f;
      for (size_t i = ringFrom; i < ringTo; ++i) {
        EXPECT_NEAR(glm::length(vec2(c.curve[i].x, c.curve[i].z)), R, 1e-3f);
        float d = angle(c.curve[i + 1]) - angle(c.curve[i]);
        if (d > 3.14159265f) d -= 6.2831853f;
        if (d < -3.14159265f) d += 6.2831853f;
        turned += d;
      }
      EXPECT_EQ(turned > 0.2f, !left) << country;
      EXPECT_EQ(turned < -0.2f, left) << country;
      // A car drives it as it is: it leaves the arm along the arm's heading,
      // meets the other arm along its way out, and nowhere turns tighter
      // (each corner's turn over its segments' mean length) than the
      // smallest ring, 4 m, which a car turns on at full lock.
      const JunctionArm* from = armOf(arms, c.fromRoad);
      const JunctionArm* to = armOf(arms, c.toRoad);
      ASSERT_TRUE(from && to);
      auto along = [&](size_t i) {
        const vec2 d(c.curve[i + 1].x - c.curve[i].x, c.curve[i + 1].z - c.curve[i].z);
        return d / glm::length(d);
      };
      const vec2 in(from->heading.x, from->heading.z), out(-to->heading.x, -to->heading.z);
      EXPECT_GT(glm::dot(along(0), in), std::cos(0.2f)) << country;
      EXPECT_GT(glm::dot(along(c.curve.size() - 2), out), std::cos(0.2f)) << country;
      for (size_t i = 1; i + 1 < c.curve.size(); ++i) {
        const float turn = std::acos(std::clamp(glm::dot(along(i - 1), along(i)), -1.0f, 1.0f));
        const float span =
            (glm::length(c.curve[i] - c.curve[i - 1]) + glm::length(c.curve[i + 1] - c.curve[i])) /
            2.0f;
        EXPECT_GE(span, turn * 4.0f) << country << " at point " << i;
      }
    }
  }
}

TEST(LaneConnections, TwoArmRoundaboutUsesBezierCurves) {
  TopologyMap m;
  Star star({0.0f, 90.0f}, 50.0f, presetNamed("2-lane street"));
  m.net = star.net;
  m.node = star.centre;
  m.net.findNode(m.node)->control = ControlRoundabout;
  m.build();
  const std::vector<LaneConnection> conns = laneConnections(m.net, m.cache, m.node, false, false);
  ASSERT_FALSE(conns.empty());
  for (const LaneConnection& c : conns) EXPECT_EQ(c.curve.size(), 21u);
}

TEST(LaneConnections, ThreeLanesTurningRightIntoTwoAlignRight) {
  // West road 3 arrives with three lanes that may only turn right; south
  // road 5 leaves with two lanes, east road 7 with two.
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const Profile three = profileOf({drivingWithTurns(1, TurnRight), drivingWithTurns(1, TurnRight),
                                   drivingWithTurns(1, TurnRight)});
  const Profile two = profileOf({drivingWithTurns(1), drivingWithTurns(1)});
  m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, three);
  m.net.addRoad(m.node, m.net.addNode(vec3(0.0f, 0.0f, 60.0f)), two);
  m.net.addRoad(m.node, m.net.addNode(vec3(60.0f, 0.0f, 0.0f)), two);
  m.build();
  // South starts at the node, so its leaving positions are its lanes 0, 1.
  EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, false, false)),
            "3:0>5:0 t4 a1 l1 n21\n3:1>5:0 t4 a1 l1 n21\n3:2>5:1 t4 a1 l1 n21\n");
}

TEST(LaneConnections, LeftTurnsAlignLeftAndStraightAlignsRight) {
  // Two lanes into one and one lane into two (k = min(q, m - 1) for left
  // turns, clamp(q - c + m, 0, m - 1) for the others).
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const Profile two = profileOf(
      {drivingWithTurns(1, TurnLeft | TurnStraight), drivingWithTurns(1, TurnLeft | TurnStraight)});
  const Profile one = profileOf({drivingWithTurns(1, TurnLeft | TurnStraight)});
  const Profile wide = profileOf({drivingWithTurns(1), drivingWithTurns(1)});
  const Profile single = profileOf({drivingWithTurns(1)});
  m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, two);    // 3: west, arrives
  m.net.addRoad(m.node, m.net.addNode(vec3(60.0f, 0.0f, 0.0f)), single);  // 5: east, leaves
  m.net.addRoad(m.net.addNode(vec3(0.0f, 0.0f, 60.0f)), m.node, one);     // 7: south, arrives
  m.net.addRoad(m.node, m.net.addNode(vec3(0.0f, 0.0f, -60.0f)), wide);   // 9: north, leaves
  m.build();
  EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, false, false)),
            // West: both lanes straight into east's one lane, left north
            // into positions 0 and 1.
            "3:0>5:0 t2 a1 l1 n21\n3:1>5:0 t2 a1 l1 n21\n"
            "3:0>9:0 t1 a1 l1 n21\n3:1>9:1 t1 a1 l1 n21\n"
            // South: straight north into the right lane; east would be a
            // right turn, which its lane does not make, and west only arrives.
            "7:0>9:1 t2 a1 l1 n21\n");
}

// Where traffic keeps left the rules are mirrored, not the side: the mirror
// image of a map (reflected, traffic on the left) connects the mirrors of
// the original's lanes. One lane straight into two keeps to the kerb's lane
// in either hand, and roads meeting head on whose two ways part at
// different boundaries connect the lanes that lie in line.
TEST(LaneConnections, MirrorImageConnectsTheMirroredLanes) {
  auto alignments = [] {
    TopologyMap m;
    m.node = m.net.addNode(vec3(0.0f));
    const Profile two = profileOf({drivingWithTurns(1, TurnLeft | TurnStraight),
                                   drivingWithTurns(1, TurnLeft | TurnStraight)});
    const Profile one = profileOf({drivingWithTurns(1, TurnLeft | TurnStraight)});
    const Profile wide = profileOf({drivingWithTurns(1), drivingWithTurns(1)});
    const Profile single = profileOf({drivingWithTurns(1)});
    m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, two);
    m.net.addRoad(m.node, m.net.addNode(vec3(60.0f, 0.0f, 0.0f)), single);
    m.net.addRoad(m.net.addNode(vec3(0.0f, 0.0f, 60.0f)), m.node, one);
    m.net.addRoad(m.node, m.net.addNode(vec3(0.0f, 0.0f, -60.0f)), wide);
    return m;
  };
  auto headOn = [] {
    TopologyMap m;
    const Profile p = profileOf({drivingWithTurns(-1), drivingWithTurns(-1), drivingWithTurns(1)});
    m.node = m.net.addNode(vec3(0.0f));
    m.net.addRoad(m.net.addNode(vec3(-50.0f, 0.0f, 0.0f)), m.node, p);
    m.net.addRoad(m.net.addNode(vec3(50.0f, 0.0f, 0.0f)), m.node, p);
    return m;
  };
  for (TopologyMap (*make)() : {+alignments, +headOn}) {
    TopologyMap right = make();
    right.build();
    TopologyMap left = make();
    left.net = mirrorImageToLeftHand(left.net);
    left.build();
    std::set<std::tuple<uint32_t, int32_t, uint32_t, int32_t>> want, got;
    auto lanes = [&](uint32_t road) {
      return int32_t(right.net.findRoad(road)->profile.lanes.size());
    };
    for (const LaneConnection& c :
         laneConnections(right.net, right.cache, right.node, false, false))
      want.insert({c.fromRoad, mirroredLane(c.fromLane, lanes(c.fromRoad)), c.toRoad,
                   mirroredLane(c.toLane, lanes(c.toRoad))});
    for (const LaneConnection& c : laneConnections(left.net, left.cache, left.node, false, false))
      got.insert({c.fromRoad, c.fromLane, c.toRoad, c.toLane});
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
  }
}

TEST(LaneConnections, InactiveMovementsShowBansAndUnassignedTurns) {
  // A cross of two-lane approaches: the left lane may go left or straight,
  // the right lane straight or right.
  const Profile avenue = presetNamed("Avenue 4-lane divided");
  TopologyMap m = crossMap(avenue, 80.0f);
  Node& node = *m.net.findNode(m.node);
  node.banned.push_back({6, 8});  // west may not turn left (north)
  node.banned.push_back({6, 6});  // nor make a U-turn
  m.build();
  const std::vector<LaneConnection> all = laneConnections(m.net, m.cache, m.node, true, false);
  std::vector<std::string> fromWest;
  for (const LaneConnection& c : all)
    if (c.fromRoad == 6) fromWest.push_back(dumpConnections({c}));
  // West arrives on lanes 4 (left) and 5 (right) at its end.
  const std::vector<std::string> expected = {
      "6:4>6:2 t8 a0 l0 n21\n",  // banned U-turn: from the leftmost lane
      "6:4>7:4 t2 a1 l1 n21\n", "6:5>7:5 t2 a1 l1 n21\n",
      "6:4>8:2 t1 a0 l0 n21\n",  // banned left: one per lane with the Left bit
      "6:5>9:5 t4 a1 l1 n21\n",
  };
  EXPECT_EQ(fromWest, expected);
  // The allowed U-turns of the other approaches, which no lane has, give nothing.
  for (const LaneConnection& c : all)
    if (c.fromRoad != 6) {
      EXPECT_NE(c.turn, TurnU) << dumpConnections({c});
    }
  // In force: none of the inactive ones.
  for (const LaneConnection& c : laneConnections(m.net, m.cache, m.node, false, false)) {
    EXPECT_TRUE(c.active && c.allowed);
    EXPECT_FALSE(c.fromRoad == 6 && (c.toRoad == 8 || c.toRoad == 6));
  }
}

TEST(LaneConnections, UnassignedRightTurnTakesTheRightmostLane) {
  // Both west lanes may only go straight; the right turn stays unassigned.
  TopologyMap m = crossMap(presetNamed("Avenue 4-lane divided"), 80.0f);
  m.net.findRoad(6)->profile.lanes[4].turns = TurnStraight;
  m.net.findRoad(6)->profile.lanes[5].turns = TurnStraight;
  m.build();
  std::string right;
  for (const LaneConnection& c : laneConnections(m.net, m.cache, m.node, true, false))
    if (c.fromRoad == 6 && c.turn == TurnRight) right += dumpConnections({c});
  EXPECT_EQ(right, "6:5>9:5 t4 a0 l1 n21\n");
}

TEST(LaneConnections, ManualLinksReplaceTheAutomaticMovements) {
  TopologyMap m = tMap();
  Node& node = *m.net.findNode(m.node);
  node.manualLinks = true;
  node.banned.push_back({5, 7});  // bans play no part for hand-made links
  node.links = {
      {5, 7, 1, 2},  // east straight on to west
      {6, 5, 2, 2},  // south right to east
      {6, 5, 1, 2},  // lane 1 does not arrive from the south: skipped
      {9, 5, 1, 2},  // no such road: skipped
  };
  EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, false, false)),
            "5:1>7:2 t2 a1 l1 n21\n6:2>5:2 t4 a1 l1 n21\n");
  // automaticOnly ignores them; the ban then holds.
  EXPECT_EQ(dumpConnections(laneConnections(m.net, m.cache, m.node, false, true)),
            "5:1>6:1 t1 a1 l1 n21\n6:2>5:2 t4 a1 l1 n21\n6:2>7:2 t1 a1 l1 n21\n"
            "7:1>5:2 t2 a1 l1 n21\n7:1>6:1 t4 a1 l1 n21\n");
  const std::vector<LaneLink> links = automaticLaneLinks(m.net, m.cache, m.node);
  const std::vector<LaneConnection> automatic =
      laneConnections(m.net, m.cache, m.node, false, true);
  ASSERT_EQ(links.size(), automatic.size());
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].fromRoad, automatic[i].fromRoad);
    EXPECT_EQ(links[i].toRoad, automatic[i].toRoad);
    EXPECT_EQ(links[i].fromLane, automatic[i].fromLane);
    EXPECT_EQ(links[i].toLane, automatic[i].toLane);
  }
}

TEST(LaneConnections, LoopRoadGivesTwoArmsStartFirst) {
  // Road 3 leaves the node east and comes back from the south; road 5 runs west.
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const Profile street = presetNamed("2-lane street");
  const uint32_t loop = m.net.addRoad(m.node, m.node, street);
  m.net.findRoad(loop)->ctrl = {vec3(60.0f, 0.0f, 0.0f), vec3(60.0f, 0.0f, 60.0f),
                                vec3(0.0f, 0.0f, 60.0f)};
  m.net.addRoad(m.node, m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), street);
  m.build();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 3u);
  EXPECT_EQ(arms[0].road, loop);
  EXPECT_EQ(arms[0].atEnd, 0);
  EXPECT_EQ(arms[1].road, loop);
  EXPECT_EQ(arms[1].atEnd, 1);
  // From the loop's end (arriving northwards) into its start (leaving east)
  // is a right turn by angle, not a U-turn.
  bool found = false;
  for (const LaneConnection& c : laneConnections(m.net, m.cache, m.node, false, false))
    if (c.fromRoad == loop && c.toRoad == loop && c.fromAtEnd == 1 && c.toAtEnd == 0) {
      EXPECT_EQ(c.turn, TurnRight);
      found = true;
    }
  EXPECT_TRUE(found);
  // Within one arm of several it is always a U-turn.
  EXPECT_EQ(classifyTurn(arms[0].heading, -arms[0].heading, true), TurnU);
}

// How far a curve turns in plan from the arriving heading, through its
// segments, to the leaving direction: the sum of every change of heading.
// Segments under 0.1 mm carry no direction.
double turningOf(const std::vector<vec3>& curve, vec3 fromHeading, vec3 leaving) {
  auto bearing = [](vec3 d) { return std::atan2(double(d.x), -double(d.z)); };
  double turned = 0.0;
  double heading = bearing(fromHeading);
  auto turnTo = [&](double b) {
    turned += std::fabs(std::remainder(b - heading, 2.0 * 3.14159265358979323846));
    heading = b;
  };
  for (size_t i = 1; i < curve.size(); ++i) {
    const vec3 d = curve[i] - curve[i - 1];
    if (std::hypot(d.x, d.z) >= 1e-4f) turnTo(bearing(d));
  }
  turnTo(bearing(leaving));
  return turned;
}

TEST(LaneConnections, CurvesTurnNoMoreThanTheirLanes) {
  // Two roads meeting end to end at the origin (no junction area), and the
  // lane ends moved apart along the way on; then a real crossing.
  TopologyMap join;
  Star star({0.0f, 180.0f}, 50.0f, presetNamed("2-lane street"));
  join.net = star.net;
  join.node = star.centre;
  join.build();
  const std::vector<LaneConnection> joined =
      laneConnections(join.net, join.cache, join.node, false, false);
  ASSERT_EQ(joined.size(), 2u);
  const std::vector<JunctionArm> joinArms = junctionArms(join.net, join.cache, join.node);
  const TopologyMap cross = crossMap();
  const std::vector<JunctionArm> crossArms = junctionArms(cross.net, cross.cache, cross.node);
  const Node& joinNode = *join.net.findNode(join.node);
  struct JoinCase {
    const char* name;
    float gap;  // the leaving lane's end moved on by it; < 0: the crossing's own curves
  };
  const JoinCase cases[] = {
      {"ends meet", 0.0f}, {"1 mm apart", 0.001f}, {"1 cm apart", 0.01f}, {"real junction", -1.0f}};
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool real = c.gap < 0.0f;
    const TopologyMap& m = real ? cross : join;
    const std::vector<JunctionArm>& arms = real ? crossArms : joinArms;
    const std::vector<LaneConnection> conns =
        real ? laneConnections(m.net, m.cache, m.node, false, false) : joined;
    ASSERT_FALSE(conns.empty());
    for (const LaneConnection& conn : conns) {
      const JunctionArm* from = armOf(arms, conn.fromRoad);
      const JunctionArm* to = armOf(arms, conn.toRoad);
      ASSERT_TRUE(from && to);
      const vec3 leaving = -to->heading;
      std::vector<vec3> curve = conn.curve;
      if (!real) {
        const vec3 end = curve.back() + c.gap * leaving;
        curve = junctionCurve(joinNode, false, curve.front(), from->heading, end, leaving, false);
        ASSERT_EQ(curve.size(), 21u);
        EXPECT_EQ(curve.back(), end);
        // The straight continuation: no longer than the gap.
        float length = 0.0f;
        for (size_t i = 1; i < curve.size(); ++i) length += glm::length(curve[i] - curve[i - 1]);
        EXPECT_LE(length, c.gap + 1e-4f);
      }
      const double own = std::fabs(
          std::remainder(std::atan2(double(leaving.x), -double(leaving.z)) -
                             std::atan2(double(from->heading.x), -double(from->heading.z)),
                         2.0 * 3.14159265358979323846));
      EXPECT_LE(turningOf(curve, from->heading, leaving), own + 0.01)
          << conn.fromRoad << " > " << conn.toRoad;
    }
  }
}

// ---- Arms ----

TEST(JunctionArms, ListsRunFromTheDriversLeftToRight) {
  // A two-way road of two lanes each way ending at the node (road 3) and
  // one starting there (road 5), in line.
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const Profile avenue = presetNamed("Avenue 4-lane divided");
  m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, avenue);
  m.net.addRoad(m.node, m.net.addNode(vec3(60.0f, 0.0f, 0.0f)), avenue);
  m.build();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 2u);
  // At an end, the lanes along the road arrive: left is low t.
  EXPECT_EQ(arms[0].lanesIn, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(arms[0].lanesOut, (std::vector<int32_t>{2, 1}));
  // At a start, the lanes against the road arrive: left is high t.
  EXPECT_EQ(arms[1].lanesIn, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(arms[1].lanesOut, (std::vector<int32_t>{4, 5}));
  EXPECT_NEAR(arms[0].heading.x, 1.0f, 1e-5f);
  EXPECT_NEAR(arms[1].heading.x, -1.0f, 1e-5f);
  const RoadGeo& geo = *m.cache.findRoad(3);
  EXPECT_FLOAT_EQ(arms[0].s, geo.curve.length - geo.endSetback);
  EXPECT_FLOAT_EQ(arms[1].s, m.cache.findRoad(5)->startSetback);
}

TEST(JunctionArms, LeaveOutNarrowParkingBikeAndUndirectedLanes) {
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const Profile p =
      profileOf({laneOf(LaneParking, 2.5f, 0.0f, 1), laneOf(LaneBike, 1.8f, 0.0f, 1),
                 laneOf(LaneDriving, 3.5f, 0.0f, 0), laneOf(LaneDriving, 0.29f, 0.0f, 1),
                 laneOf(LaneBus, 3.5f, 0.0f, 1), laneOf(LaneDriving, 0.3f, 0.0f, 1)});
  m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, p);
  m.build();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 1u);
  EXPECT_EQ(arms[0].lanesIn, (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(arms[0].lanesOut.empty());
}

TEST(JunctionArms, RoadsWithoutGeometryTakeNoPart) {
  TopologyMap m = tMap();
  m.cache.roads.erase(6);
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 2u);
  EXPECT_EQ(arms[0].road, 5u);
  EXPECT_EQ(arms[1].road, 7u);
  EXPECT_TRUE(junctionArms(m.net, m.cache, 999).empty());
  EXPECT_TRUE(laneConnections(m.net, m.cache, 999, true, false).empty());
}

// ---- Turns ----

TEST(ClassifyTurn, LimitsAtThirtyAndOneHundredFiftyFiveDegrees) {
  struct Case {
    double change;  // degrees, positive clockwise (towards the right)
    uint8_t turn;
  };
  const Case cases[] = {
      {0.0, TurnStraight}, {29.9, TurnStraight}, {-29.9, TurnStraight}, {30.0, TurnRight},
      {-30.0, TurnLeft},   {90.0, TurnRight},    {-90.0, TurnLeft},     {155.0, TurnRight},
      {-155.0, TurnLeft},  {155.1, TurnU},       {-155.1, TurnU},       {180.0, TurnU},
  };
  for (double base : {0.0, 17.0, 45.0, 90.0, 180.0, -120.0, 300.0})
    for (const Case& c : cases)
      EXPECT_EQ(classifyTurn(bearingDir(base), bearingDir(base + c.change), false), c.turn)
          << "base " << base << " change " << c.change;
  EXPECT_EQ(classifyTurn(bearingDir(0.0), bearingDir(0.0), true), TurnU);
}

// Two curved arms leaving the node some 25 degrees apart, whose cross-
// sections trim them back by different lengths on either side: the hairpin
// between them lay on either side of the U-turn limit by the headings where
// their lanes end, so the driving-side swap of the plan dropped it (seed
// 185) or gained one (seed 152). The plan decides: the same road pairs and
// turns in the plan, its swap and its mirror image, whose turns mirror.
TEST(LaneTurns, HairpinsBetweenCloseCurvedArmsAreTheSameInEitherHand) {
  using Moves = std::set<std::tuple<uint32_t, uint32_t, uint8_t>>;
  auto moves = [](const Network& net, bool mirrored) {
    GeoCache cache = windowlessCache();
    cache.update(net);
    Moves out;
    for (const LaneConnection& c : laneConnections(net, cache, 1, false, false)) {
      const uint8_t turn = !mirrored             ? c.turn
                           : c.turn == TurnLeft  ? uint8_t(TurnRight)
                           : c.turn == TurnRight ? uint8_t(TurnLeft)
                                                 : c.turn;
      out.insert({c.fromRoad, c.toRoad, turn});
    }
    return out;
  };
  for (const uint32_t seed : {152u, 185u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Network plan = shapeMap(ShapeFamily::Junction, seed);
    const Moves right = moves(plan, false);
    EXPECT_EQ(moves(mirroredToLeftHand(plan), false), right);
    EXPECT_EQ(moves(mirrorImageToLeftHand(plan), true), right);
  }
}

// A seeded junction whose roads 3 and 11 bend and run side by side away
// from the node, meeting it some 55 m off: the hairpin between their far
// lane ends doubles back by the plan and by about 150 degrees where the
// lanes end, and its curve would leave the junction's surface, so it is a
// U-turn and no movement. Every movement in force runs over lanes or the
// junction's surface, and road 11 still turns left, into road 5.
TEST(LaneTurns, AHairpinBetweenArmsRunningSideBySideIsNoMovement) {
  const Network net = shapeMap(ShapeFamily::Junction, 1);
  GeoCache cache = windowlessCache();
  cache.update(net);
  const LaneGraph graph(net, cache);
  std::set<std::tuple<uint32_t, uint32_t, uint8_t>> moves;
  for (const LaneConnection& c : laneConnections(net, cache, 1, false, false)) {
    moves.insert({c.fromRoad, c.toRoad, c.turn});
    int32_t off = 0;
    for (size_t i = 1; i < c.curve.size(); ++i) {
      LaneLocation at;
      const bool found = graph.locate(c.curve[i], c.curve[i] - c.curve[i - 1], at);
      if (!found || (at.junction == 0 && !(at.road != 0 && at.drivable))) ++off;
    }
    EXPECT_EQ(off, 0) << "road " << c.fromRoad << " lane " << c.fromLane << " to road " << c.toRoad
                      << " lane " << c.toLane << ", turn " << int(c.turn);
  }
  EXPECT_EQ(moves.count({11, 3, uint8_t(TurnLeft)}), 0u);
  EXPECT_EQ(moves.count({11, 5, uint8_t(TurnLeft)}), 1u);
}

namespace {

// The T junction with the south road's way into one road banned.
TopologyMap tMapBanning(const Profile& profile, uint32_t into) {
  TopologyMap m = tMap(profile);
  m.net.findNode(m.node)->banned.push_back({6, into});
  return m;
}

}  // namespace

TEST(LaneTurns, AutomaticFillOfTheApproaches) {
  struct Case {
    const char* name;
    std::function<TopologyMap()> build;
    uint32_t road;
    std::vector<int32_t> masks;
  };
  const Profile avenue = presetNamed("Avenue 4-lane divided");
  const Profile threeEach =
      profileOf({drivingWithTurns(-1), drivingWithTurns(-1), drivingWithTurns(-1),
                 drivingWithTurns(1), drivingWithTurns(1), drivingWithTurns(1)});
  const int32_t L = TurnLeft;
  const int32_t S = TurnStraight;
  const int32_t R = TurnRight;
  const Case cases[] = {
      {"cross, two lanes", [&] { return crossMap(avenue, 80.0f); }, 6, {L | S, S | R}},
      {"T without a straight way, two lanes", [&] { return tMap(avenue); }, 6, {L, R}},
      {"T without a straight way, three lanes", [&] { return tMap(threeEach); }, 6, {L, L | R, R}},
      {"T with only a right turn, two lanes", [&] { return tMapBanning(avenue, 7); }, 6, {R, R}},
      {"T with only a left turn, two lanes", [&] { return tMapBanning(avenue, 5); }, 6, {L, L}},
      {"T through road, two lanes", [&] { return tMap(avenue); }, 5, {L | S, S}},
      {"single lane takes every turn", [] { return tMap(); }, 6, {L | R}},
      {"roundabout lanes take every turn",
       [&] { return threeArmRoundabout(avenue); },
       3,
       {L | R, L | R}},
      {"dead end, one lane", [] { return deadEndMap(presetNamed("2-lane street")); }, 3, {TurnU}},
      {"dead end, two lanes", [&] { return deadEndMap(avenue); }, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    const TopologyMap m = c.build();
    EXPECT_EQ(masksOf(m, c.road), c.masks) << c.name;
  }
}

TEST(LaneTurns, OneExplicitTurnStopsTheFillForTheWholeArm) {
  // Three lanes without a straight way: the middle lane would get Left and
  // Right, but a hand-set turn on the left lane leaves it with Straight
  // only, which is not available here.
  const Profile threeEach =
      profileOf({drivingWithTurns(-1), drivingWithTurns(-1), drivingWithTurns(-1),
                 drivingWithTurns(1), drivingWithTurns(1), drivingWithTurns(1)});
  TopologyMap m = tMap(threeEach);
  // South (road 6) ends at the node: its arriving lanes are 3, 4, 5 from the left.
  m.net.findRoad(6)->profile.lanes[3].turns = TurnLeft | TurnRight;
  EXPECT_EQ(masksOf(m, 6), (std::vector<int32_t>{TurnLeft | TurnRight, 0, TurnRight}));
  EXPECT_EQ(laneTurnMask(m.net, m.cache, m.node, 6, 3), TurnLeft | TurnRight);
  EXPECT_EQ(laneTurnMask(m.net, m.cache, m.node, 6, 4), 0);
  EXPECT_EQ(laneTurnMask(m.net, m.cache, m.node, 6, 5), TurnRight);
  // Lanes that do not arrive, roads not at the node, missing nodes: 0.
  EXPECT_EQ(laneTurnMask(m.net, m.cache, m.node, 6, 0), 0);
  EXPECT_EQ(laneTurnMask(m.net, m.cache, m.node, 99, 3), 0);
  EXPECT_EQ(laneTurnMask(m.net, m.cache, 999, 6, 3), 0);
}

TEST(LaneTurns, BannedPairsAreNotAvailable) {
  TopologyMap m = tMap();
  m.net.findNode(m.node)->banned.push_back({6, 7});  // south may not turn left
  EXPECT_EQ(masksOf(m, 6), (std::vector<int32_t>{TurnRight}));
}

// ---- Conflicts ----

TEST(FindConflicts, CrossingsMatchAnIndependentSegmentTest) {
  const std::function<TopologyMap()> fixtures[] = {
      [] { return crossMap(); },
      [] { return crossMap(presetNamed("Avenue 4-lane divided"), 80.0f); },
      [] { return tMap(); },
      [] { return tMap(presetNamed("Avenue 4-lane divided")); },
      [] { return threeArmRoundabout(); },
  };
  for (const auto& build : fixtures) {
    const TopologyMap m = build();
    const std::vector<LaneConnection> conns = laneConnections(m.net, m.cache, m.node, false, false);
    std::set<std::pair<int32_t, int32_t>> found;
    for (const LaneConflict& c : findConflicts(conns)) {
      ASSERT_LT(c.first, c.second);
      const LaneConnection& a = conns[size_t(c.first)];
      const LaneConnection& b = conns[size_t(c.second)];
      if (c.kind == ConflictDiverge) {
        EXPECT_TRUE(a.fromRoad == b.fromRoad && a.fromLane == b.fromLane);
        EXPECT_EQ(c.position, a.curve.front());
      } else if (c.kind == ConflictMerge) {
        EXPECT_TRUE(a.toRoad == b.toRoad && a.toLane == b.toLane);
        EXPECT_EQ(c.position, a.curve.back());
      } else {
        EXPECT_EQ(c.kind, ConflictCrossing);
        found.insert({c.first, c.second});
      }
    }
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found, crossingPairs(conns)) << dumpConnections(conns);
  }
}

TEST(FindConflicts, DivergeAndMergeWinOverCrossingAndOneRoadNeverCrosses) {
  auto straight = [](vec3 a, vec3 b) {
    std::vector<vec3> c;
    for (int i = 0; i <= 20; ++i) c.push_back(a + (b - a) * (float(i) / 20.0f));
    return c;
  };
  LaneConnection a;
  a.fromRoad = 1;
  a.fromLane = 0;
  a.toRoad = 2;
  a.toLane = 0;
  a.curve = straight(vec3(-10, 0, 0), vec3(10, 0, 0));
  LaneConnection b = a;  // same lane, crossing curve: a diverge
  b.toRoad = 3;
  b.curve = straight(vec3(0, 0, -10), vec3(0, 0, 10));
  LaneConnection c = b;  // another lane of road 1: never a crossing
  c.fromLane = 1;
  c.toRoad = 4;
  LaneConnection d = c;  // from road 5 into road 2's lane: merge with a
  d.fromRoad = 5;
  d.toRoad = 2;
  d.toLane = 0;
  const std::vector<LaneConflict> found = findConflicts({a, b, c, d});
  std::vector<std::tuple<int32_t, int32_t, int32_t>> got;
  for (const LaneConflict& f : found) got.emplace_back(f.first, f.second, f.kind);
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> expected = {{0, 1, ConflictDiverge},
                                                                       {0, 3, ConflictMerge}};
  EXPECT_EQ(got, expected);
  // A crossing is found where the curves meet, here the origin.
  LaneConnection e = b;
  e.fromRoad = 6;
  const std::vector<LaneConflict> cross = findConflicts({a, e});
  ASSERT_EQ(cross.size(), 1u);
  EXPECT_EQ(cross[0].kind, ConflictCrossing);
  EXPECT_NEAR(glm::length(cross[0].position), 0.0f, 1e-5f);
  // Meeting only in the first or last segment is no crossing.
  LaneConnection f = e;
  f.curve = straight(vec3(-10.5f, 0, -5), vec3(-10.5f, 0, 5));
  f.curve.front() = vec3(-9.5f, 0, -5);
  EXPECT_TRUE(findConflicts({a, f}).empty());
}

// ---- Approach rules ----

TEST(ApproachRules, ByControlAndExplicitRules) {
  struct Case {
    const char* name;
    int32_t control;
    std::vector<ApproachRule> rules;
    std::vector<int32_t> expected;  // roads 5, 6, 7 of the T junction
  };
  const Case cases[] = {
      // East and west are most opposite: the through road has priority.
      {"priority", ControlPriority, {}, {1, 2, 1}},
      {"priority, explicit priority on the side road", ControlPriority, {{6, 1}}, {2, 1, 2}},
      {"priority, rule 0 falls through", ControlPriority, {{5, 0}, {5, 3}}, {1, 2, 1}},
      {"all-way stop", ControlAllWayStop, {}, {3, 3, 3}},
      {"all-way stop, own rule", ControlAllWayStop, {{6, 2}}, {3, 2, 3}},
      {"yield", ControlYield, {}, {2, 2, 2}},
      {"roundabout", ControlRoundabout, {}, {2, 2, 2}},
      {"signals", ControlSignals, {}, {0, 0, 0}},
      {"uncontrolled", ControlUncontrolled, {{7, 1}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    TopologyMap m = tMap();
    Node& node = *m.net.findNode(m.node);
    node.control = c.control;
    node.rules = c.rules;
    std::vector<int32_t> got;
    for (uint32_t road : {5u, 6u, 7u})
      got.push_back(resolveApproachRule(m.net, m.cache, m.node, road));
    EXPECT_EQ(got, c.expected) << c.name;
  }
  TopologyMap m = deadEndMap(presetNamed("2-lane street"));
  EXPECT_EQ(resolveApproachRule(m.net, m.cache, m.node, 3), 1);  // priority, one arm
  EXPECT_EQ(resolveApproachRule(m.net, m.cache, 999, 3), 0);
}

TEST(ApproachRules, EquallyOpposedPairsLeaveTheFirstAsTheMainRoad) {
  // West-east (roads 6, 7) and north-south (8, 9) are both straight through;
  // of the tie, the pair met first in arm order is the main road.
  TopologyMap m = crossMap();
  m.net.findNode(m.node)->control = ControlPriority;
  std::vector<int32_t> got;
  for (uint32_t road : {6u, 7u, 8u, 9u})
    got.push_back(resolveApproachRule(m.net, m.cache, m.node, road));
  EXPECT_EQ(got, (std::vector<int32_t>{1, 1, 2, 2}));
}

// ---- Lane flow ----

TEST(LaneFlow, MessagesOfTwoArmAndDeadEndNodes) {
  struct Case {
    const char* name;
    Profile a;  // road 3 from the west, ending at node 1
    Profile b;  // road 5 to the east, starting at node 1
    std::vector<std::string> messages;
  };
  const Profile street = presetNamed("2-lane street");
  const Profile oneWay = presetNamed("One-way 2-lane");
  Profile oneWayBack = oneWay;
  for (ProfileLane& lane : oneWayBack.lanes) lane.dir = -lane.dir;
  const Profile footpath = presetNamed("Footpath");
  const Profile ramp = presetNamed("Ramp 1-lane");
  const Case cases[] = {
      {"in line", oneWay, oneWay, {}},
      {"head-on",
       oneWay,
       oneWayBack,
       {"road 3 and road 5 meet head-on here: both run into this point."}},
      {"away",
       oneWayBack,
       oneWay,
       {"road 3 and road 5 run away from each other here: nothing drives into them."}},
      {"into a footpath",
       oneWay,
       footpath,
       {"Traffic on road 3 has nowhere to go here: the lanes beyond run the other way."}},
      {"one-way into two-way",
       oneWay,
       street,
       {"Traffic on road 5 has nowhere to go here: the lanes beyond run the other way.",
        "2 lane(s) of road 3 run into 1 of road 5 with no lane change: end or add a lane before "
        "this point."}},
      {"two lanes into one",
       oneWay,
       ramp,
       {"2 lane(s) of road 3 run into 1 of road 5 with no lane change: end or add a lane before "
        "this point."}},
  };
  for (const Case& c : cases) {
    TopologyMap m;
    m.node = m.net.addNode(vec3(0.0f));
    m.net.addRoad(m.net.addNode(vec3(-60.0f, 0.0f, 0.0f)), m.node, c.a);
    m.net.addRoad(m.node, m.net.addNode(vec3(60.0f, 0.0f, 0.0f)), c.b);
    m.build();
    std::vector<std::string> got;
    for (const LaneFlowIssue& i : laneFlowIssues(m.net, m.cache, m.node)) {
      EXPECT_EQ(i.node, m.node);
      EXPECT_EQ(i.lane, -1);
      got.push_back(i.message);
    }
    EXPECT_EQ(got, c.messages) << c.name;
  }

  TopologyMap dead = deadEndMap(presetNamed("Ramp 1-lane"));
  const std::vector<LaneFlowIssue> issues = laneFlowIssues(dead.net, dead.cache, 0);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].node, dead.node);
  EXPECT_EQ(issues[0].road, 3u);
  EXPECT_EQ(issues[0].message, "One-way into a dead end: traffic on road 3 has no way out here.");
  EXPECT_EQ(issues[0].position, junctionArms(dead.net, dead.cache, dead.node)[0].position);
  EXPECT_TRUE(laneFlowIssues(dead.net, dead.cache, 1).empty());  // the open start
}

TEST(LaneFlow, JunctionLanesWithNowhereToGoAndRoadsNothingEnters) {
  TopologyMap m = tMap();
  Node& node = *m.net.findNode(m.node);
  // South (road 6, lane 2) may go nowhere; nothing may enter west (road 7).
  node.banned = {{6, 5}, {6, 7}, {5, 7}};
  const std::vector<LaneFlowIssue> issues = laneFlowIssues(m.net, m.cache, m.node);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].message, "Lane 3 of road 6 has nowhere to go here.");
  EXPECT_EQ(issues[0].lane, 2);
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  EXPECT_EQ(issues[0].position, armLanePoint(m.net, m.cache, *armOf(arms, 6), 2));
  EXPECT_EQ(issues[1].message, "Nothing can drive into road 7 from this intersection.");
  EXPECT_EQ(issues[1].lane, -1);
  EXPECT_EQ(issues[1].position, armOf(arms, 7)->position);
}

TEST(LaneFlow, LaneSplitCountsMustMatch) {
  TopologyMap m = laneSplitMap();
  const Node& node = *m.net.findNode(m.node);
  ASSERT_TRUE(node.split);
  EXPECT_TRUE(laneFlowIssues(m.net, m.cache, m.node).empty());
  // Turn one branch's lane round: two lanes arrive, one leaves, one comes back.
  ASSERT_EQ(node.trunk, 6u);
  Road& r = *m.net.findRoad(3);
  for (ProfileLane& lane : r.profile.lanes) lane.dir = -lane.dir;
  const std::vector<LaneFlowIssue> issues = laneFlowIssues(m.net, m.cache, m.node);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].road, node.trunk);
  EXPECT_EQ(issues[0].message,
            "3 lanes arrive at this lane split but 1 carry on: lane directions do not match "
            "across it.");
}

// ---- Lane directions ----

TEST(SetLaneDirection, WholeRoadWithoutControlPoints) {
  TopologyMap m = tMap();
  Network& net = m.net;
  // South (road 6) ends at the node: towards it is +1 along the road.
  EXPECT_EQ(net.setLaneDirection(m.node, 6, 1, 1), 6u);
  EXPECT_EQ(net.findRoad(6)->profile.lanes[1].dir, 1);
  // Both driving lanes now run the same way: dashed white between them.
  EXPECT_EQ(net.findRoad(6)->profile.marks[2], MarkDashedWhite);
  // East (road 5) starts at the node: away from it is +1.
  EXPECT_EQ(net.setLaneDirection(m.node, 5, 1, -1), 5u);
  EXPECT_EQ(net.findRoad(5)->profile.lanes[1].dir, 1);
  EXPECT_EQ(net.setLaneDirection(m.node, 5, 1, 1), 5u);
  EXPECT_EQ(net.findRoad(5)->profile.lanes[1].dir, -1);
  EXPECT_EQ(net.findRoad(5)->profile.marks[2], MarkDoubleYellow);
  // The sidewalk boundary keeps its mark.
  EXPECT_EQ(net.findRoad(5)->profile.marks[1], 0);
  // Already so: the road's id and nothing changes.
  const Profile before = net.findRoad(5)->profile;
  EXPECT_EQ(net.setLaneDirection(m.node, 5, 1, 5), 5u);
  EXPECT_TRUE(net.findRoad(5)->profile.sameLanes(before));
  // No direction.
  EXPECT_EQ(net.setLaneDirection(m.node, 5, 2, 0), 5u);
  EXPECT_EQ(net.findRoad(5)->profile.lanes[2].dir, 0);
  EXPECT_EQ(net.findRoad(5)->profile.marks[2], MarkDoubleYellow);  // a lane without direction
  // Refusals.
  const size_t roads = net.roads.size();
  EXPECT_EQ(net.setLaneDirection(m.node, 99, 1, 1), 0u);
  EXPECT_EQ(net.setLaneDirection(m.node, 5, 4, 1), 0u);
  EXPECT_EQ(net.setLaneDirection(m.node, 5, -1, 1), 0u);
  EXPECT_EQ(net.setLaneDirection(3, 5, 1, 1), 0u);  // node 3 is no end of road 5
  EXPECT_EQ(net.roads.size(), roads);
}

TEST(SetLaneDirection, RoadWithControlPointsChangesOnlyTheStretchNextToTheNode) {
  for (bool atEnd : {true, false}) {
    Network net;
    const uint32_t a = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(vec3(100.0f, 0.0f, 0.0f));
    const uint32_t road = net.addRoad(a, b, presetNamed("2-lane street"));
    const vec3 near = atEnd ? vec3(70.0f, 0.0f, 10.0f) : vec3(30.0f, 0.0f, 10.0f);
    net.findRoad(road)->ctrl = {vec3(30.0f, 0.0f, 10.0f), vec3(70.0f, 0.0f, 10.0f)};
    // A second point within 0.75 m of the cut goes too.
    auto& ctrl = net.findRoad(road)->ctrl;
    ctrl.insert(atEnd ? ctrl.end() - 1 : ctrl.begin() + 1, near + vec3(0.5f, 0.0f, 0.0f));
    const uint32_t next = net.nextId;
    // Lane 1 runs against the road; both calls turn it to run along it.
    const uint32_t changed = net.setLaneDirection(atEnd ? b : a, road, 1, atEnd ? 1 : -1);
    ASSERT_EQ(net.roads.size(), 2u) << atEnd;
    const uint32_t second = next + 1;  // the cut's node takes next
    EXPECT_EQ(changed, atEnd ? second : road);
    const Road& first = *net.findRoad(road);
    const Road& rest = *net.findRoad(second);
    EXPECT_EQ(net.findNode(first.b)->pos, near);
    EXPECT_EQ(first.b, rest.a);
    const vec3 far = atEnd ? vec3(30.0f, 0.0f, 10.0f) : vec3(70.0f, 0.0f, 10.0f);
    EXPECT_EQ(atEnd ? first.ctrl : rest.ctrl, std::vector<vec3>{far});
    EXPECT_TRUE((atEnd ? rest.ctrl : first.ctrl).empty());
    const Road& other = atEnd ? first : rest;
    EXPECT_EQ(net.findRoad(changed)->profile.lanes[1].dir, 1);
    EXPECT_EQ(other.profile.lanes[1].dir, -1);
  }
}
