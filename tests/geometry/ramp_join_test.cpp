// Where a ramp meets its motorway at a split, its road bends into the
// trunk's direction as a car can drive it: no sharper than the ramp's own
// bends allow at its speed, and without swinging past the trunk's heading
// and back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/lane_presets.h"
#include "model/network.h"
#include "model/ramps.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"

using namespace tarvane;

namespace {

constexpr float kRampSpeed = 70.0f / 3.6f;  // m/s
// Sideways at that speed: the ramps' 150 m arc asks 2.5 m/s², a kink where
// the road swings over and back at the gore asked 8.
constexpr float kMostSideways = 6.0f;  // m/s²
constexpr float kJoinReach = 30.0f;    // m of the branch next to the split

// The signed plan angle from a to b, positive turning right (+x to +z).
float planAngle(vec3 a, vec3 b) { return std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z); }

struct JoinShape {
  float sideways = 0.0f;   // m/s², the most at kRampSpeed
  float overshoot = 0.0f;  // rad, the most the heading swings past the trunk's
};

// The branch's last (or first) kJoinReach metres at the split, measured on
// the tangents every metre.
JoinShape joinShape(const Network& net, const Road& branch, bool endsAtSplit) {
  const RoadCurve c = net.buildRoadCurve(branch);
  const float atSplit = endsAtSplit ? c.length : 0.0f;
  const vec3 trunkWay = c.frameAt(atSplit).tangent;
  // The side the branch comes from (or goes to): its heading turns from
  // there, never beyond the trunk's.
  const float away =
      planAngle(trunkWay, c.frameAt(endsAtSplit ? c.length - kJoinReach : kJoinReach).tangent);
  const float side = away < 0.0f ? -1.0f : 1.0f;
  JoinShape out;
  for (float d = 1.0f; d < kJoinReach; d += 1.0f) {
    const float s = endsAtSplit ? c.length - d : d;
    const float a = planAngle(trunkWay, c.frameAt(s).tangent);
    out.overshoot = std::max(out.overshoot, -side * a);
    const float bend =
        std::fabs(planAngle(c.frameAt(s - 1.0f).tangent, c.frameAt(s + 1.0f).tangent)) / 2.0f;
    out.sideways = std::max(out.sideways, kRampSpeed * kRampSpeed * bend);
  }
  return out;
}

void expectSmoothJoins(const Network& net, int32_t expectedBranches) {
  int32_t branches = 0;
  for (const Node& node : net.nodes) {
    if (!node.split) continue;
    for (const Road& road : net.roads) {
      if (road.id == node.trunk || (road.a != node.id && road.b != node.id)) continue;
      SCOPED_TRACE("road " + std::to_string(road.id) + " at split " + std::to_string(node.id));
      const JoinShape j = joinShape(net, road, road.b == node.id);
      EXPECT_LT(j.sideways, kMostSideways);
      EXPECT_LT(j.overshoot, 0.001f);
      ++branches;
    }
  }
  EXPECT_EQ(branches, expectedBranches);
}

Profile highway() {
  for (const Profile& p : builtinLanePresets())
    if (p.name == "Highway 3+3") return p;
  return {};
}

// A 600 m motorway along +x with one ramp of the kind on the carriageway
// that runs along it; with traffic on the left that carriageway is on the
// road's left and so is the ramp.
Network generatedRamp(int32_t kind, bool leftHand) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0}), b = net.addNode({600, 0, 0});
  const uint32_t road = net.addRoad(a, b, highway());
  if (leftHand) net = mirroredToLeftHand(net);
  const Profile& p = net.findRoad(road)->profile;
  int32_t lane = -1;
  for (int32_t i = 0; i < int32_t(p.lanes.size()) && lane < 0; ++i)
    if (p.lanes[size_t(i)].isDrivable() && p.lanes[size_t(i)].dir > 0) lane = i;
  RampOptions o;
  o.kind = kind;
  std::string error;
  EXPECT_NE(net.addRamp(road, lane, 300.0f, o, &error), 0u) << error;
  return net;
}

}  // namespace

TEST(RampJoin, TheSamplesMotorwayRampsBendIntoTheTrunkWithoutAKink) {
  Network net;
  std::string error;
  ASSERT_TRUE(loadSampleMap("town-and-motorway", net, &error)) << error;
  for (const MapHand& hand : kMapHands) {
    SCOPED_TRACE(hand.name);
    expectSmoothJoins(hand.make(net), 4);
  }
}

TEST(RampJoin, NewRampsBendIntoTheTrunkWithoutAKink) {
  const struct {
    int32_t kind;
    bool leftHand;
  } cases[] = {{Entrance, false}, {Entrance, true}, {Exit, false}, {Exit, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind == Entrance ? "entrance" : "exit") +
                 (c.leftHand ? ", left-hand" : ", right-hand"));
    expectSmoothJoins(generatedRamp(c.kind, c.leftHand), 2);
  }
}
