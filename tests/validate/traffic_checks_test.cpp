/*
 * Builds small road networks in code, runs validation on them and compares the findings with exact
 * expected values. Most tests change the node under test, call m.run with one check, pick findings
 * by code with withCode, and then compare message, severity, fix kinds and the element pointed at.
 * The lane flow and join tests call laneFlowFinding and checkJoins directly instead. The expected
 * texts name junctions and roads by number, so they depend on the order in which the map builders
 * add nodes and roads. Several tests then remove the cause and run the check again, to show that
 * the finding goes away.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/junction_topology.h"
#include "model/country.h"
#include "scenario/signal_program.h"
#include "validate_maps.h"

using namespace tarvane;

namespace {

// Four street arms meeting at node 1: roads 3 (west), 5 (east), 7 (north), 9 (south).
CheckMap crossroads() {
  CheckMap m;
  const uint32_t c = m.node(0.0f, 0.0f, 0.0f);
  // The order of the ends decides which road number lies on which side: west is -x, east is +x,
  // north is -z and south is +z. The signal tests rely on it, as 3 and 5 form the West/East pair.
  const vec3 ends[] = {vec3(-50.0f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -50.0f),
                       vec3(0.0f, 0.0f, 50.0f)};
  // Nodes and roads draw their ids from one counter, and the far node is added before its road.
  // The centre is 1, so the passes give node 2 with road 3, node 4 with road 5, node 6 with road 7
  // and node 8 with road 9. All the roads start at the centre.
  for (const vec3& e : ends) m.net.addRoad(c, m.net.addNode(e), street());
  m.build();
  return m;
}

// Roads 4 and 5 meeting end to start at node 2.
CheckMap twoRoads(const Profile& second = street()) {
  CheckMap m;
  // All three nodes are added before any road, so they take ids 1 to 3 and the roads get 4 and 5.
  // Adding a road earlier would shift the numbers that the tests expect.
  const uint32_t a = m.node(0.0f, 0.0f, 0.0f);
  const uint32_t b = m.node(50.0f, 0.0f, 0.0f);
  const uint32_t c = m.node(100.0f, 0.0f, 0.0f);
  m.net.addRoad(a, b, street());
  m.net.addRoad(b, c, second);
  m.build();
  return m;
}

}  // namespace

TEST(TrafficChecks, StaleManualLinks) {
  CheckMap m = crossroads();
  Node& node = *m.net.findNode(1);
  node.manualLinks = true;
  // Starting from the automatic links gives a manual set in which each entry fits the junction, so
  // the one link pushed below is the only stale one and the message must count exactly 1.
  node.links = automaticLaneLinks(m.net, m.cache, 1);
  ASSERT_FALSE(node.links.empty());
  node.links.push_back(LaneLink{3, 5, 5, 0});  // no lane 5 on road 3
  const std::vector<Finding> stale = withCode(m.run(checkTraffic), "stale-link");
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].message,
            "Junction 1: 1 manual lane connection(s) refer to lanes that no longer arrive or "
            "leave here.");
  // Fix kinds are compared in the order offered. The labels below show what each does here: 5
  // removes the stale links, 1 goes back to automatic ones and 0 opens the Junction Editor.
  EXPECT_EQ(fixKinds(stale[0]), (std::vector<int32_t>{5, 1, 0}));
  EXPECT_EQ(stale[0].fixes[0].label, "Remove the stale connections");
  EXPECT_EQ(stale[0].fixes[1].label, "Use automatic lane connections");
  EXPECT_EQ(stale[0].fixes[2].label, "Open the Junction Editor");
  EXPECT_EQ(stale[0].elementKind, 2);
  EXPECT_EQ(stale[0].elementId, 1);

  // Links that all still fit give nothing.
  m.net.findNode(1)->links.pop_back();
  // The stale link was pushed last, so pop_back takes out just that one. The node is still set to
  // manual links, which shows that manual links alone are not reported.
  EXPECT_TRUE(withCode(m.run(checkTraffic), "stale-link").empty());
}

TEST(TrafficChecks, PriorityJunctionWithoutPriority) {
  CheckMap m = crossroads();
  Node& node = *m.net.findNode(1);
  // Every approach gets the same rule, 2, which the message below reads as giving way. The node's
  // control is left at its default, and that already counts as a priority junction.
  for (uint32_t r : {3u, 5u, 7u, 9u}) node.rules.push_back(ApproachRule{r, 2});
  const std::vector<Finding> f = withCode(m.run(checkTraffic), "no-priority");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].message,
            "Junction 1 is a priority junction but no approach has priority: everyone gives way.");
  EXPECT_EQ(fixKinds(f[0]), (std::vector<int32_t>{6, 0}));
  // The four rules stay as they are and only the control changes, so the finding must depend on
  // both.
  m.net.findNode(1)->control = ControlAllWayStop;
  EXPECT_TRUE(withCode(m.run(checkTraffic), "no-priority").empty());
}

// The wording of the issue's message selects the code, severity and fixes, so the texts in the
// table act as keys. Rewording a lane flow message can therefore change how it is classified, even
// though the finding passes the text on unchanged.
TEST(LaneFlowFindings, CodeSeverityAndFixesByMessageForm) {
  struct Case {
    const char* message;
    const char* code;
    int32_t severity;
    std::vector<int32_t> kinds;
  };
  // Node 2 joins roads 4 and 5: no junction, so the Traffic tool is offered.
  const Case cases[] = {
      {"Roads meet head-on here", "head-on", 0, {4, 4, 18}},
      {"lanes run away from each other", "lanes-apart", 0, {4, 4, 18}},
      {"a one-way road runs into a dead end", "one-way-dead-end", 0, {4, 18}},
      {"the lane split does not carry on", "split-mismatch", 0, {18}},
      {"Nothing can drive into road 5", "road-unreachable", 1, {18}},
      {"2 lanes run into 1 with no lane change", "lane-count-jump", 1, {}},
      {"traffic on road 5 has nowhere to go", "lane-no-successor", 0, {4, 4, 18}},
  };
  // Road 4 ends at node 2 and road 5 starts there. A finding that offers to turn a road round can
  // thus offer it for either one, which is why kind 4 appears twice in some rows.
  CheckMap m = twoRoads();
  const Node& node = *m.net.findNode(2);
  TopologyScope scope(m.net);
  for (const Case& c : cases) {
    LaneFlowIssue issue;
    issue.node = 2;
    issue.road = 5;
    // Lane -1 means that the issue concerns no single lane. The finding then points at the node,
    // element kind 2 with id 2, and carries the -1 along.
    issue.lane = -1;
    issue.message = c.message;
    const Finding f = laneFlowFinding(m.net, m.cache, node, issue);
    EXPECT_EQ(f.code, c.code) << c.message;
    EXPECT_EQ(f.severity, c.severity) << c.message;
    EXPECT_EQ(fixKinds(f), c.kinds) << c.message;
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.elementKind, 2);
    EXPECT_EQ(f.elementId, 2);
    EXPECT_EQ(f.lane, -1);
  }
  LaneFlowIssue issue;
  issue.node = 2;
  issue.road = 5;
  // A text that matches none of the table's wordings still gets the two turn-round fixes and the
  // Traffic tool, in that order.
  issue.message = "x";
  const Finding f = laneFlowFinding(m.net, m.cache, node, issue);
  EXPECT_EQ(f.fixes[0].label, "Make road 4 run the other way");
  EXPECT_EQ(f.fixes[1].label, "Make road 5 run the other way");
  EXPECT_EQ(f.fixes[2].label, "Edit the directions (Traffic tool)");
}

TEST(LaneFlowFindings, ALaneLeftOutOfManualLinksIsExplained) {
  CheckMap m = crossroads();
  Node& node = *m.net.findNode(1);
  node.manualLinks = true;
  node.links = automaticLaneLinks(m.net, m.cache, 1);
  ASSERT_FALSE(node.links.empty());
  // Taken as a copy, because node.links is replaced below while the road and lane of this link are
  // still needed.
  const LaneLink dropped = node.links.front();
  std::vector<LaneLink> kept;
  for (const LaneLink& l : node.links)
    if (l.fromRoad != dropped.fromRoad || l.fromLane != dropped.fromLane) kept.push_back(l);
  node.links = kept;
  TopologyScope scope(m.net);
  LaneFlowIssue issue;
  issue.node = 1;
  issue.road = dropped.fromRoad;
  issue.lane = dropped.fromLane;
  issue.message = "lane has nowhere to go";
  const Finding f = laneFlowFinding(m.net, m.cache, *m.net.findNode(1), issue);
  EXPECT_EQ(f.code, "lane-no-successor");
  // Lanes count from 0 in the data and from 1 in messages, so fromLane 0 reads as "Lane 1". With
  // manual links the finding explains the cause in its own words instead of passing on the issue's
  // message.
  EXPECT_EQ(f.message, "Lane " + std::to_string(dropped.fromLane + 1) + " of road " +
                           std::to_string(dropped.fromRoad) +
                           " has no successor at Junction 1: this junction's lane connections are "
                           "set by hand, and none leaves from it.");
  EXPECT_EQ(fixKinds(f), (std::vector<int32_t>{1, 0}));
  // With a lane given, the finding points at the lane, kind 3, where the table test above, with
  // lane -1, gets the node, kind 2.
  EXPECT_EQ(f.elementKind, 3);
  EXPECT_EQ(f.lane, dropped.fromLane);
}

TEST(JoinChecks, RoadsMeetingOutOfLine) {
  Profile wide = street();
  // Each lane of the second road is 1 m wider than its counterpart on the first, so the lane edges
  // cannot line up at node 2. Both roads still have the same number of lanes.
  for (ProfileLane& l : wide.lanes) l.width += 1.0f;
  wide.fitToLanes();
  CheckMap m = twoRoads(wide);
  std::vector<Finding> f;
  checkJoins(m.net, f);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].code, "join-out-of-line");
  // Comparing rfind(text, 0) with 0 tests that the message starts with the text. The size of the
  // step comes after it and is left open.
  EXPECT_EQ(f[0].message.rfind("Road 4 and Road 5 meet out of line at point 2: their lanes differ "
                               "there (width, position, or a lane only one has), so edges step "
                               "by up to ",
                               0),
            0u)
      << f[0].message;
  ASSERT_EQ(f[0].fixes.size(), 2u);
  EXPECT_EQ(f[0].fixes[0].label, "Ease road 5 into line with road 4");
  // The two fixes differ in the road they change: the first carries road 5 in id2, while the id of
  // the second is node 2, where the roads meet.
  EXPECT_EQ(f[0].fixes[0].id2, 5);
  EXPECT_EQ(f[0].fixes[1].label, "Ease road 4 into line with road 5");
  EXPECT_EQ(f[0].fixes[1].id, 2);

  CheckMap same = twoRoads();
  // Both calls share one vector, so it is emptied first; otherwise the finding from the wide road
  // could still be in it.
  f.clear();
  checkJoins(same.net, f);
  EXPECT_TRUE(f.empty());
}

TEST(GeometryChecks, RadiusForSpeedInMilesPerHour) {
  // A bend of about 35 m radius away from the road's ends, 100 km/h lanes.
  CheckMap m;
  m.net.country = "US";
  Profile p = street();
  // Lane speeds are in km/h whatever the country, so 100 here is about 62 mph on a US map. Only
  // labels and messages use the country's unit.
  for (ProfileLane& l : p.lanes) l.speed = 100.0f;
  const uint32_t a = m.node(0.0f, 0.0f, 0.0f);
  const uint32_t b = m.node(200.0f, 0.0f, 200.0f);
  const uint32_t r = m.net.addRoad(a, b, p);
  // The control points make the road run along x as far as 150, turn through a right angle towards
  // (200, 50) and go on along z, which keeps the bend clear of both ends.
  m.net.findRoad(r)->ctrl = {vec3(150.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 50.0f)};
  const std::vector<Finding> f = withCode(m.run(checkGeometry), "radius-for-speed");
  ASSERT_EQ(f.size(), 1u);
  const Finding& x = f[0];
  ASSERT_FALSE(x.fixes.empty());
  EXPECT_EQ(x.fixes[0].kind, 20);
  const Country& us = findCountry("US");
  // The fix holds its value in km/h and is converted before the check. A multiple of 5 mph seldom
  // comes back exact, so it is rounded first: 56.3 km/h is about 34.98 mph and becomes 35, where
  // fmod by 5 gives 0. Unrounded, fmod would give about 4.98.
  const float shown = std::round(kmhToDisplayFor(x.fixes[0].value, us));
  EXPECT_EQ(std::fmod(shown, 5.0f), 0.0f);
  EXPECT_GE(shown, 5.0f);
  char label[64];
  std::snprintf(label, sizeof label, "Lower its limit to %.0f mph", double(shown));
  EXPECT_EQ(x.fixes[0].label, label);
  EXPECT_NE(x.message.find(" mph limit"), std::string::npos) << x.message;
  // A level road gets the banking offer when banking would be enough, and
  // smoothing because it has control points.
  EXPECT_EQ(x.fixes.back().kind, 10);
}

TEST(TrafficChecks, SignalPhases) {
  CheckMap m = crossroads();
  Node& node = *m.net.findNode(1);
  node.control = ControlSignals;
  SignalPhase all;
  // One phase gives green to all four arms at once, so west-east traffic crosses north-south
  // traffic while both have green. Every approach is in a phase, hence no missing signal.
  all.roads = {3, 5, 7, 9};
  node.phases = {all};
  std::vector<Finding> f = m.run(checkTraffic);
  const std::vector<Finding> conflicting = withCode(f, "conflicting-connections");
  ASSERT_EQ(conflicting.size(), 1u);
  EXPECT_EQ(conflicting[0].severity, 0);
  EXPECT_EQ(conflicting[0].message.rfind("Junction 1 contains conflicting connections: ", 0), 0u);
  EXPECT_NE(conflicting[0].message.find(" pair(s) of movements cross while the same phase is "
                                        "green (road "),
            std::string::npos)
      << conflicting[0].message;
  EXPECT_EQ(fixKinds(conflicting[0]), std::vector<int32_t>{0});
  EXPECT_TRUE(withCode(f, "signal-missing").empty());

  SignalPhase some;
  // Roads 7 and 9 are in no phase, so there is one finding for each of them, two in all, with road
  // 7 first.
  some.roads = {3, 5};
  m.net.findNode(1)->phases = {some};
  f = m.run(checkTraffic);
  const std::vector<Finding> missing = withCode(f, "signal-missing");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].message,
            "Signal-controlled Junction 1: the approach from road 7 is in no phase, so its traffic "
            "light never turns green (missing signal definition).");

  // Without phases every approach is its own phase: nothing crosses while green.
  m.net.findNode(1)->phases.clear();
  f = m.run(checkTraffic);
  EXPECT_TRUE(withCode(f, "conflicting-connections").empty());
  EXPECT_TRUE(withCode(f, "signal-missing").empty());
}

TEST(TrafficChecks, SignalPrograms) {
  CheckMap m = crossroads();
  Node& node = *m.net.findNode(1);
  node.control = ControlSignals;
  // An unchanged template must pass without errors, warnings or conflicts, so that what is
  // reported further down comes from the two edits made there.
  node.program = buildSignalTemplate(m.net, m.cache, 1, 1, 25.0f);
  std::vector<Finding> f = m.run(checkTraffic);
  EXPECT_TRUE(withCode(f, "signal-program").empty());
  EXPECT_TRUE(withCode(f, "signal-program-warning").empty());
  EXPECT_TRUE(withCode(f, "conflicting-connections").empty());

  // No amber after the first green, and a cycle of 202 s.
  SignalProgram& program = m.net.findNode(1)->program;
  // Without stage 1 the first green is followed directly by "All red", which gives the error.
  // Setting that green to 150 s gives the warning: the other stages last 52 s, and 150 + 52 = 202.
  // The two come out under different codes, with severity 0 and 1.
  program.stages.erase(program.stages.begin() + 1);
  program.stages[0].duration = 150.0f;
  f = m.run(checkTraffic);
  const std::vector<Finding> errors = withCode(f, "signal-program");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].severity, 0);
  EXPECT_EQ(errors[0].message,
            "Signal program at Junction 1: West/East goes from green straight to red "
            "(\"West/East green\" to \"All red\") with no amber.");
  EXPECT_EQ(errors[0].elementKind, 2);
  EXPECT_EQ(errors[0].elementId, 1);
  EXPECT_EQ(fixKinds(errors[0]), std::vector<int32_t>{0});
  const std::vector<Finding> warnings = withCode(f, "signal-program-warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].severity, 1);
  EXPECT_EQ(warnings[0].message,
            "Signal program at Junction 1: The cycle is 202 s; above about 120 s waits get long "
            "and queues spill back.");

  // A program switched off leaves the node to its phases.
  m.net.findNode(1)->program.enabled = false;
  SignalPhase all;
  all.roads = {3, 5, 7, 9};
  m.net.findNode(1)->phases = {all};
  f = m.run(checkTraffic);
  EXPECT_TRUE(withCode(f, "signal-program").empty());
  EXPECT_TRUE(withCode(f, "signal-program-warning").empty());
  EXPECT_FALSE(withCode(f, "conflicting-connections").empty());
}

// A node with more road ends than a junction takes is reported once and not
// worked out movement by movement: no movements, lane flow or signal
// findings there, whatever its control. At the most it is an ordinary
// junction.
TEST(TrafficChecks, NodeWithMoreEndsThanAJunctionTakes) {
  struct Case {
    size_t arms;
    int32_t control;
    bool reported;
  };
  // The first two rows sit on either side of the limit: exactly kMaxJunctionArms is accepted and
  // one more is reported. The others go past it under different kinds of control.
  const Case cases[] = {
      {kMaxJunctionArms, ControlPriority, false},
      {kMaxJunctionArms + 1, ControlPriority, true},
      {kMaxJunctionArms + 1, ControlSignals, true},
      {2 * kMaxJunctionArms + 3, ControlRoundabout, true},
  };
  for (const Case& c : cases) {
    CheckMap m;
    const uint32_t centre = m.node(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < c.arms; ++i) {
      // The arms are spread evenly round a circle of 80 m radius, so the angle between neighbours
      // is a full turn divided by the number of arms.
      const float a = 6.2831853f * float(i) / float(c.arms);
      m.net.addRoad(centre, m.net.addNode(vec3(80.0f * std::cos(a), 0.0f, 80.0f * std::sin(a))),
                    street());
    }
    m.net.findNode(centre)->control = c.control;
    const std::vector<Finding> all = m.run(checkTraffic);
    const std::vector<Finding> found = withCode(all, "too-many-arms");
    const std::string trace = std::to_string(c.arms) + " arms";
    if (!c.reported) {
      EXPECT_TRUE(found.empty()) << trace;
      EXPECT_FALSE(laneConnections(m.net, m.cache, centre, false, false).empty()) << trace;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << trace;
    EXPECT_EQ(found[0].message, "Junction " + std::to_string(centre) + " has " +
                                    std::to_string(c.arms) + " road ends, more than the " +
                                    std::to_string(kMaxJunctionArms) +
                                    " a junction can have: no traffic is led through it. Join "
                                    "some of its roads at other nodes.")
        << trace;
    EXPECT_EQ(found[0].severity, 1) << trace;
    EXPECT_EQ(found[0].elementKind, 2) << trace;
    EXPECT_EQ(found[0].elementId, int32_t(centre)) << trace;
    EXPECT_TRUE(found[0].fixes.empty()) << trace;
    // Nothing else is said of that node; the roads' far ends are dead ends.
    for (const Finding& f : all)
      if (f.code != "too-many-arms") {
        // Comparing the id without the element kind is enough, because nodes and roads share one
        // run of ids and no road can have the centre's.
        EXPECT_NE(f.elementId, int32_t(centre)) << f.code;
      }
    EXPECT_TRUE(laneConnections(m.net, m.cache, centre, true, false).empty()) << trace;
    EXPECT_TRUE(laneFlowIssues(m.net, m.cache, centre).empty()) << trace;
  }
}
