/*
 * Covers the logic of the junction editor without drawing it: edits to a node's lane links, banned
 * movements and approach rules, the mapping of the junction onto a plan with its hover tests, and
 * the editing and preview of a signal program. Maps come from fixtures, and their cache has to be
 * built before arms, connections or detector boxes are asked for. Stages refer to groups and
 * detectors by index, so several checks guard those indices when an entry is added or deleted.
 */
#include "tools/junction_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/topology_fixtures.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// World x and z pass straight through, so distances on the plan are metres and results can be
// compared with world points.
const PlanTransform kIdentityPlan = [](vec3 p) { return vec2(p.x, p.z); };

// A T whose east arm is a one-way road leading away from the junction.
TopologyMap oneWayLeavingT() {
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const uint32_t w = m.net.addNode(vec3(-60, 0, 0));
  const uint32_t e = m.net.addNode(vec3(60, 0, 0));
  const uint32_t s = m.net.addNode(vec3(0, 0, 60));
  m.net.addRoad(w, m.node, presetNamed("2-lane street"));
  // Starts at the junction, so its forward lane leaves it and this arm has no arriving lane.
  m.net.addRoad(m.node, e, driving(1));
  m.net.addRoad(m.node, s, presetNamed("2-lane street"));
  m.build();
  return m;
}

std::vector<LaneConnection> activeOf(const std::vector<LaneConnection>& all) {
  std::vector<LaneConnection> out;
  for (const LaneConnection& c : all)
    if (c.active) out.push_back(c);
  return out;
}

}  // namespace

TEST(JunctionEditorEdits, ManualLinksStartFromTheAutomaticOnes) {
  TopologyMap m = tMap();
  const std::vector<LaneLink> automatic = automaticLaneLinks(m.net, m.cache, m.node);
  ASSERT_FALSE(automatic.empty());
  Node* n = ensureManualLinks(m.net, m.cache, m.node);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->manualLinks);
  ASSERT_EQ(n->links.size(), automatic.size());
  for (size_t i = 0; i < automatic.size(); ++i) {
    EXPECT_EQ(n->links[i].fromRoad, automatic[i].fromRoad);
    EXPECT_EQ(n->links[i].toLane, automatic[i].toLane);
  }
  // Already manual: the hand-made list stays.
  n->links.pop_back();
  // A second call has to keep the list; rebuilding it would bring the removed link back.
  EXPECT_EQ(ensureManualLinks(m.net, m.cache, m.node)->links.size(), automatic.size() - 1);
  EXPECT_EQ(ensureManualLinks(m.net, m.cache, 999), nullptr);
}

TEST(JunctionEditorEdits, LinkToggleAndRemovalOfEqualLinks) {
  Node node;
  const LaneLink link{5, 7, 1, 0};
  EXPECT_TRUE(toggleLaneLink(node, link));
  EXPECT_EQ(node.links.size(), 1u);
  EXPECT_FALSE(toggleLaneLink(node, link));
  EXPECT_TRUE(node.links.empty());
  // Two equal links around one that differs only in fromLane: the equal ones both go, and the
  // count returned is 2.
  node.links = {link, LaneLink{5, 7, 0, 0}, link};
  EXPECT_EQ(removeLinksLike(node, 5, 7, 1, 0), 2);
  ASSERT_EQ(node.links.size(), 1u);
  EXPECT_EQ(node.links[0].fromLane, 0);
}

TEST(JunctionEditorEdits, MovementsAndRules) {
  Node node;
  // A pair is ordered, from road then to road, and (5, 6) is stored twice. Allowing it has to
  // erase both copies, or turnAllowed would still find one.
  node.banned = {{5, 6}, {6, 5}, {5, 6}};
  setMovementAllowed(node, 7, 5, false);
  EXPECT_EQ(std::count(node.banned.begin(), node.banned.end(), std::make_pair(7u, 5u)), 1);
  EXPECT_FALSE(node.turnAllowed(7, 5));
  setMovementAllowed(node, 5, 6, true);
  EXPECT_TRUE(node.turnAllowed(5, 6));
  EXPECT_EQ(node.banned.size(), 2u);  // (6, 5) and (7, 5) stay

  // Road 5 has two entries. Rule 0 means automatic and is stored as no entry, so both go; rule 1
  // then replaces road 6's entry instead of adding a second.
  node.rules = {{5, 2}, {6, 3}, {5, 1}};
  setApproachRule(node, 5, 0);
  ASSERT_EQ(node.rules.size(), 1u);
  EXPECT_EQ(node.rules[0].road, 6u);
  setApproachRule(node, 6, 1);
  ASSERT_EQ(node.rules.size(), 1u);
  EXPECT_EQ(node.rules[0].rule, 1);
}

TEST(JunctionEditorEdits, AutomaticRuleShowsTheResolvedOne) {
  JunctionMap m = fourArmJunction(ControlPriority);
  Node& node = *m.net.findNode(m.node);
  const int32_t explicitRule = resolveApproachRule(m.net, m.cache, m.node, m.north);
  EXPECT_EQ(explicitRule, 3);
  setApproachRule(node, m.north, 0);
  EXPECT_TRUE(std::none_of(node.rules.begin(), node.rules.end(),
                           [&](const ApproachRule& r) { return r.road == m.north; }));
  // With no entry left the rule is worked out from the junction, and its name has to be a real
  // one, not the dash.
  EXPECT_NE(std::string(approachRuleName(resolveApproachRule(m.net, m.cache, m.node, m.north))),
            "-");
}

TEST(JunctionEditorEdits, PhasesPerApproachSkipLeavingOnlyArms) {
  TopologyMap m = oneWayLeavingT();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  ASSERT_EQ(arms.size(), 3u);
  const std::vector<SignalPhase> phases = phasesPerApproach(arms);
  // Three arms but two phases: the one-way east arm has no traffic to release. Each phase takes 25
  // + 3 + 2 = 30 s.
  ASSERT_EQ(phases.size(), 2u);
  for (const SignalPhase& p : phases) {
    EXPECT_EQ(p.roads.size(), 1u);
    EXPECT_EQ(p.green, 25.0f);
    EXPECT_EQ(p.yellow, 3.0f);
    EXPECT_EQ(p.allRed, 2.0f);
  }
  EXPECT_EQ(newSimplePhase().green, 20.0f);
  EXPECT_TRUE(newSimplePhase().roads.empty());
}

TEST(JunctionEditorEdits, CrossingsGreenTogetherLeaveLeftTurnsOut) {
  JunctionMap m = fourArmJunction(ControlSignals);
  const std::vector<LaneConnection> active =
      activeOf(laneConnections(m.net, m.cache, m.node, false, false));
  // The conflicts and the connections passed on below have to come from the same filtered list.
  const std::vector<LaneConflict> conflicts = findConflicts(active);
  SignalPhase crossing;
  crossing.roads = {m.west, m.north};
  EXPECT_GT(crossingsGreenTogether(crossing, active, conflicts), 0);
  // Opposite approaches cross only through their left turns.
  SignalPhase opposite;
  opposite.roads = {m.west, m.east};
  EXPECT_EQ(crossingsGreenTogether(opposite, active, conflicts), 0);
  SignalPhase none;
  EXPECT_EQ(crossingsGreenTogether(none, active, conflicts), 0);
}

TEST(JunctionEditorPlan, WheelZoomAndLimits) {
  struct Case {
    float notches;
    float zoom;
  };
  // A notch multiplies by 1.15: 1.15 cubed is 1.520875. Thirty notches either way run into the
  // limits of 6 and 0.3.
  for (const Case c :
       {Case{3.0f, 1.520875f}, Case{30.0f, 6.0f}, Case{-30.0f, 0.3f}, Case{0.0f, 1.0f}})
    EXPECT_NEAR(wheelZoom(1.0f, c.notches), c.zoom, 1e-4f) << c.notches;
  EXPECT_EQ(wheelZoom(6.0f, 1.0f), 6.0f);
}

TEST(JunctionEditorPlan, ScaleFromTheArms) {
  const JunctionPlan bare = junctionPlan(vec3(10, 0, 20), {}, vec2(100, 50), vec2(600, 400), 1.5f);
  // With no arms the radius falls back to 20 m, so half the smaller side gives 200 / 20 = 10
  // pixels per metre, times the zoom of 1.5.
  EXPECT_FLOAT_EQ(bare.scale, 400.0f / 40.0f * 1.5f);
  EXPECT_EQ(bare.toScreen(vec3(10, 5, 20)), vec2(400, 250));
  // North (-z) is up.
  EXPECT_LT(bare.toScreen(vec3(10, 0, 0)).y, 250.0f);

  JunctionArm arm;
  arm.position = vec3(30, 0, 20);  // 20 m from the node, plus 40 m of road
  const JunctionPlan plan = junctionPlan(vec3(10, 0, 20), {arm}, vec2(0), vec2(600, 400), 1.0f);
  EXPECT_FLOAT_EQ(plan.scale, 200.0f / 60.0f);
}

TEST(JunctionEditorPlan, HoverRules) {
  // Of two points both near, the later one.
  EXPECT_EQ(lastPointWithin({vec2(0, 0), vec2(4, 0)}, vec2(2, 0), 6.0f), 1);
  EXPECT_EQ(lastPointWithin({vec2(0, 0), vec2(40, 0)}, vec2(7, 0), 6.0f), -1);
  // Of two lines, the nearer; a degenerate segment counts as its point.
  const std::vector<std::vector<vec2>> lines = {
      {vec2(0, 0), vec2(100, 0)}, {vec2(0, 3), vec2(100, 3)}, {vec2(50, 5), vec2(50, 5)}};
  // Distances are 2, 1 and 3, so the second line wins; at y 5.5 they are 5.5, 2.5 and 0.5, so the
  // degenerate one does.
  EXPECT_EQ(nearestPolyline(lines, vec2(50, 2), 6.0f), 1);
  EXPECT_EQ(nearestPolyline(lines, vec2(50, 5.5f), 6.0f), 2);
  EXPECT_EQ(nearestPolyline(lines, vec2(50, 20), 6.0f), -1);
}

TEST(JunctionEditorPlan, MarkersArrivingThenLeavingPerArm) {
  TopologyMap m = tMap();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  const std::vector<LaneMarker> markers = junctionLaneMarkers(m.net, m.cache, arms, kIdentityPlan);
  size_t expected = 0;
  for (const JunctionArm& a : arms) expected += a.lanesIn.size() + a.lanesOut.size();
  ASSERT_EQ(markers.size(), expected);
  ASSERT_FALSE(arms[0].lanesIn.empty());
  EXPECT_TRUE(markers[0].arriving);
  EXPECT_EQ(markers[0].road, arms[0].road);
  // Each arm lists its arriving lanes first, so the index after them holds the first leaving one.
  EXPECT_FALSE(markers[arms[0].lanesIn.size()].arriving);
}

TEST(SignalProgramLists, DeletesKeepTheRestInPlace) {
  SignalProgram p;
  p.addGroup("A", 0, {}, 0);
  p.addGroup("B", 0, {}, 0);
  p.addGroup("C", 0, {}, 0);
  SignalStage& s = p.addStage("one", 20.0f, {}, SignalRed);
  // One state per group, in group order, while detectors holds indices into the program's list.
  s.states = {SignalGreen, SignalAmber, SignalRedAmber};
  s.detectors = {0, 2};
  p.detectors.resize(3);
  // Removing B takes the middle state out of the stage, so C, now group 1, keeps its red-amber.
  deleteSignalGroup(p, 1);
  EXPECT_EQ(p.stages[0].states, (std::vector<int32_t>{SignalGreen, SignalRedAmber}));
  EXPECT_EQ(p.groups[1].name, "C");
  deleteSignalDetector(p, 0);
  // Index 0 is dropped and 2 becomes 1, as the detectors behind the deleted one move up.
  EXPECT_EQ(p.stages[0].detectors, (std::vector<int32_t>{1}));
  EXPECT_EQ(p.detectors.size(), 2u);
  deleteSignalGroup(p, 5);  // none such
  EXPECT_EQ(p.groups.size(), 2u);
}

TEST(SignalProgramLists, MoveUpAndDuplicate) {
  SignalProgram p;
  p.addStage("a", 10.0f, {}, SignalRed);
  p.addStage("b", 20.0f, {}, SignalRed);
  moveStageUp(p, 0);
  EXPECT_EQ(p.stages[0].name, "a");
  duplicateStage(p, 1);
  ASSERT_EQ(p.stages.size(), 3u);
  EXPECT_EQ(p.stages[2].name, "b");
  EXPECT_EQ(p.stages[2].duration, 20.0f);
  moveStageUp(p, 1);
  EXPECT_EQ(p.stages[0].name, "b");
  // The order is now b, a, b; the stage added fourth is named by that number.
  appendDefaultStage(p);
  EXPECT_EQ(p.stages.back().name, "Stage 4");
  EXPECT_EQ(p.stages.back().duration, 20.0f);
}

TEST(SignalProgramLists, TurnsStatesAndLanes) {
  SignalGroup g;
  setGroupTurn(g, TurnLeft, false);
  // A mask of 0 stands for every turn. Unticking left leaves 2 + 4 + 8 = 14, and ticking it again
  // completes the set, which is stored as 0.
  EXPECT_EQ(g.turns, 14);
  EXPECT_FALSE(groupTurnTicked(g, TurnLeft));
  setGroupTurn(g, TurnLeft, true);
  EXPECT_EQ(g.turns, 0);
  EXPECT_TRUE(groupTurnTicked(g, TurnU));

  const int32_t cycle[][2] = {{SignalRed, SignalGreen},      {SignalGreen, SignalAmber},
                              {SignalAmber, SignalRedAmber}, {SignalRedAmber, SignalRed},
                              {SignalOff, SignalRed},        {SignalFlashingAmber, SignalRed}};
  for (const auto& c : cycle) EXPECT_EQ(nextSignalState(c[0]), c[1]) << c[0];

  // Lanes are typed from 1 and stored from 0; zero and below become -1, no particular lane.
  const int32_t lanes[][2] = {{0, -1}, {-3, -1}, {1, 0}, {3, 2}};
  for (const auto& c : lanes) EXPECT_EQ(detectorLaneFromInput(c[0]), c[1]) << c[0];
}

TEST(SignalProgramLists, NewGroupsAndDetectors) {
  TopologyMap m = oneWayLeavingT();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  SignalProgram p;
  p.addStage("one", 20.0f, {}, SignalGreen);
  appendVehicleGroup(p);
  appendPedestrianGroup(p, arms);
  EXPECT_EQ(p.groups[0].name, "Group 1");
  EXPECT_EQ(p.groups[1].name, "Crossings");
  EXPECT_EQ(p.groups[1].roads.size(), arms.size());
  // Each new group adds a red state to the stage that was there before it, so states and groups
  // stay the same length.
  EXPECT_EQ(p.stages[0].states, (std::vector<int32_t>{SignalRed, SignalRed}));
  appendDefaultDetector(p, arms, [](const JunctionArm&) { return std::string("West"); });
  ASSERT_EQ(p.detectors.size(), 1u);
  EXPECT_EQ(p.detectors[0].name, "West loop");
  EXPECT_NE(p.detectors[0].road, 0u);
  EXPECT_EQ(p.detectors[0].lane, -1);
  SignalProgram none;
  // Without arms there is no road to take, so the detector gets road 0 and an empty name.
  appendDefaultDetector(none, {}, [](const JunctionArm&) { return std::string("x"); });
  EXPECT_EQ(none.detectors[0].road, 0u);
  EXPECT_EQ(none.detectors[0].name, "");
}

TEST(SignalPreviewStep, SpeedCapAndDetectorOccupancy) {
  SignalProgram p;
  p.addGroup("A", 0, {}, 0);
  p.addStage("long", 100.0f, {0}, SignalGreen);
  p.detectors.resize(1);
  JunctionEditorState st;
  st.preview.reset(p);
  st.previewSpeed = 20.0f;
  stepSignalPreview(st, p, 0.5f);  // a slow frame counts as 0.1 s
  // 0.1 s at speed 20 moves the clock by 2 s; uncapped it would be 10.
  EXPECT_NEAR(st.preview.clock, 2.0, 1e-6);
  ASSERT_EQ(st.detectorCalls.size(), 1u);

  st.previewSpeed = 1.0f;
  // The value is the time left of a call, counted down by the step: nine steps leave about 0.1.
  // Two more follow, so rounding cannot leave a remainder.
  st.detectorCalls[0] = 1.0f;
  for (int i = 0; i < 9; ++i) stepSignalPreview(st, p, 0.1f);
  EXPECT_GT(st.detectorCalls[0], 0.0f);
  stepSignalPreview(st, p, 0.1f);
  stepSignalPreview(st, p, 0.1f);
  EXPECT_EQ(st.detectorCalls[0], 0.0f);
}

TEST(SignalOverlayShapes, SplitLaneGetsTwoHeads) {
  JunctionMap m = fourArmJunction(ControlSignals);
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  SignalProgram p;
  // The two groups share out the west arm's turns, so its lane needs a head for each, set 9 apart
  // side by side.
  p.addGroup("West left", 0, {m.west}, TurnLeft);
  p.addGroup("West ahead", 0, {m.west}, TurnStraight | TurnRight);
  const std::vector<LaneConnection> conns = laneConnections(m.net, m.cache, m.node, false, false);
  const std::vector<SignalHead> heads = signalHeads(m.net, m.cache, arms, p, conns, kIdentityPlan);
  std::vector<SignalHead> covered, bare;
  for (const SignalHead& h : heads) (h.group >= 0 ? covered : bare).push_back(h);
  ASSERT_EQ(covered.size(), 2u);
  EXPECT_EQ(covered[0].group, 0);
  EXPECT_NEAR(covered[1].at.x - covered[0].at.x, 9.0f, 1e-4f);
  EXPECT_EQ(covered[1].at.y, covered[0].at.y);
  EXPECT_FALSE(bare.empty());  // the other arms' lanes, covered by no group
}

TEST(SignalOverlayShapes, DetectorBoxes) {
  TopologyMap m = crossMap(presetNamed("Avenue 4-lane divided"));
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  const JunctionArm& arm = arms[0];
  ASSERT_EQ(arm.lanesIn.size(), 2u);
  SignalProgram p;
  SignalDetector every;
  every.road = arm.road;
  p.detectors.push_back(every);
  SignalDetector shortOne;
  shortOne.road = arm.road;
  shortOne.lane = arm.lanesIn[0];
  // Distance reaches to the far end, so an 8 m box at 6 m would start 2 m past the stop line. It
  // is cut there and measures 6 m.
  shortOne.distance = 6.0f;
  shortOne.length = 8.0f;
  p.detectors.push_back(shortOne);
  const std::vector<DetectorBox> boxes = detectorBoxes(m.net, m.cache, arms, p, kIdentityPlan);
  // The detector without a lane gets a box for each of the two arriving lanes, the other one box.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].detector, 0);
  EXPECT_EQ(boxes[1].detector, 0);
  EXPECT_EQ(boxes[2].detector, 1);
  // Longer than its distance: the near end stays at the stop line.
  const vec3 a = armLanePoint(m.net, m.cache, arm, arm.lanesIn[0]);
  const vec2 nearMid = (boxes[2].corners[0] + boxes[2].corners[1]) * 0.5f;
  EXPECT_NEAR(nearMid.x, a.x, 1e-3f);
  EXPECT_NEAR(nearMid.y, a.z, 1e-3f);
  const vec2 farMid = (boxes[2].corners[2] + boxes[2].corners[3]) * 0.5f;
  EXPECT_NEAR(glm::distance(farMid, nearMid), 6.0f, 1e-3f);
}
