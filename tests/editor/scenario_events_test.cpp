/*
 * Exercises the events of a scenario: their one-line summaries, the starting values given to a
 * newly picked action or condition, the field paths that bindings use, and the junction and signal
 * choices. Most tests share a fixture with the ego as actor 0 and Lead as actor 1, 40 m ahead in
 * the same lane. Events refer to actors, other events and conditions by index, so many checks are
 * about indices that shift or point nowhere. The displayed units follow a global country setting,
 * which the fixture resets before and after each test.
 */
#include "editor/scenario_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/country.h"
#include "support/builders.h"
#include "support/traffic_editor.h"

using namespace tarvane;

namespace {

// Leaves every other member at its default; tests that need a road, a state or an event set it
// afterwards.
ScenarioCondition eventCondition(int32_t kind, float value) {
  ScenarioCondition c;
  c.kind = kind;
  c.value = value;
  return c;
}

// Lead ahead of the ego on road 7, and one event of Lead's.
struct ScenarioEventsTest : testing::Test {
  Scenario scenario;
  ScenarioPanelState panel;

  ScenarioEventsTest() {
    setCurrentCountry("");  // speeds in km/h, whatever an earlier test chose
    scenario.actors = {actorAt("Ego", true, 7, 4, 100.0f), actorAt("Lead", false, 7, 4, 140.0f)};
    ScenarioEvent e;
    e.actor = 1;
    scenario.events.push_back(e);
  }
  // The country is global, so it is reset here even when a test stops early at a failed ASSERT.
  ~ScenarioEventsTest() override { setCurrentCountry(""); }
  // Looked up on each call, because adding events may move the list and leave a stored reference
  // dangling.
  ScenarioEvent& event() { return scenario.events[0]; }
};

TEST_F(ScenarioEventsTest, SummaryReadsAsOneLine) {
  // Becomes event 1, so the \"after event\" condition below has a name to show.
  ScenarioEvent after;
  after.actor = 0;
  after.name = "brake";
  scenario.events.push_back(after);
  struct Case {
    const char* country;
    int32_t action;
    std::vector<ScenarioCondition> when;
    bool any;
    const char* expected;
  };
  ScenarioCondition signal = eventCondition(kTriggerSignalStep, 0.0f);
  signal.road = 7;
  // State 2 is the one the summary words as red.
  signal.state = 2;
  ScenarioCondition ends = eventCondition(kTriggerAfterEvent, 0.0f);
  ends.event = 1;
  ends.end = true;
  const std::vector<Case> cases = {
      {"",
       kActionChangeSpeed,
       {eventCondition(kTriggerAtTime, 2.0f), eventCondition(kTriggerCloserThan, 30.0f)},
       false,
       "Lead: Change speed to 50 km/h (at 2.0 s and within 30 m)"},
      {"US", kActionChangeSpeed, {}, false, "Lead: Change speed to 31 mph"},
      {"",
       kActionChangeLane,
       {eventCondition(kTriggerSpeed, 5.0f)},
       false,
       "Lead: Change lane to lane 3 (Speed)"},
      {"",
       kActionKeepGap,
       {eventCondition(kTriggerTimeToCollision, 2.04f), eventCondition(kTriggerTimeGap, 1.0f),
        signal},
       true,
       "Lead: Keep a gap 1.5 s behind Ego (TTC < 2.0 s or gap < 1.0 s or light on road 7 red)"},
      {"",
       kActionStop,
       {eventCondition(kTriggerAfterTravelling, 120.0f), ends},
       false,
       "Lead: Stop (after 120 m and after brake ends)"},
  };
  // Every case gets the same target, lane and gap, and the action decides which of them appears.
  // The target of 13.9 m/s is 50.04 km/h or 31.1 mph, shown as 50 and 31; lane 2 is shown as 3.
  // Conditions are joined with \"or\" when any is set and with \"and\" otherwise, and an empty
  // list drops the brackets.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    setCurrentCountry(c.country);
    event().action = c.action;
    event().target = 13.9f;
    event().lane = 2;
    event().gap = 1.5f;
    event().timeGap = true;
    event().other = 0;
    event().when = c.when;
    event().any = c.any;
    EXPECT_EQ(eventSummary(scenario, 0), c.expected);
  }
  // Actors that do not exist are written as a question mark, and with timeGap off the same 1.5 is
  // read as metres instead of seconds. An event index out of range gives an empty summary.
  event().actor = 9;
  event().when.clear();
  event().action = kActionKeepGap;
  event().timeGap = false;
  event().other = -1;
  EXPECT_EQ(eventSummary(scenario, 0), "?: Keep a gap 1.5 m behind ?");
  EXPECT_EQ(eventSummary(scenario, 5), "");
}

TEST_F(ScenarioEventsTest, RemovingAConditionRenumbersItsBindings) {
  event().when = {eventCondition(kTriggerAtTime, 1.0f), eventCondition(kTriggerAtTime, 2.0f),
                  eventCondition(kTriggerAtTime, 3.0f)};
  // Ten copies make events 0 to 10, so event 10 exists beside event 1 and a loose prefix match
  // would confuse them.
  for (int32_t i = 0; i < 10; ++i) scenario.events.push_back(event());
  // The params number the bindings, so each can be followed through the renumbering. The last
  // field begins like a condition path without being one.
  scenario.bindings = {{"event.0.when.0.value", 0}, {"event.0.when.1.value", 1},
                       {"event.0.when.2.value", 2}, {"event.0.target", 3},
                       {"event.1.when.2.value", 4}, {"event.10.when.2.value", 5},
                       {"event.0.whenever", 6}};
  // Condition 0 takes its binding with it, and conditions 1 and 2 of the same event become 0 and
  // 1. Paths of other events, and other fields of this one, stay as they are.
  removeCondition(scenario, 0, 0);
  ASSERT_EQ(event().when.size(), 2u);
  EXPECT_EQ(event().when[0].value, 2.0f);
  const std::vector<std::string> expected = {"event.0.when.0.value",  "event.0.when.1.value",
                                             "event.0.target",        "event.1.when.2.value",
                                             "event.10.when.2.value", "event.0.whenever"};
  std::vector<std::string> fields;
  for (const ScenarioBinding& b : scenario.bindings) fields.push_back(b.field);
  EXPECT_EQ(fields, expected);
  // The binding now at when.1 is the former when.2: its path was rewritten, its param kept.
  EXPECT_EQ(scenario.bindings[1].param, 2);

  removeCondition(scenario, 0, 5);  // out of range: nothing
  removeCondition(scenario, 42, 0);
  EXPECT_EQ(event().when.size(), 2u);
  EXPECT_EQ(scenario.bindings.size(), expected.size());
}

TEST_F(ScenarioEventsTest, PickedActionsStartWithWhatTheyNeed) {
  // Follow a path: an empty path is drawn at once, one with points is not.
  setEventAction(scenario, 0, kActionFollowPath, panel);
  EXPECT_EQ(event().action, kActionFollowPath);
  EXPECT_EQ(panel.pathDrawEvent, 0);
  // Reset to -1, meaning no path is being drawn, so the next call would show if it started drawing
  // again.
  panel.pathDrawEvent = -1;
  event().path = {vec3(1.0f, 0.0f, 0.0f)};
  setEventAction(scenario, 0, kActionFollowPath, panel);
  EXPECT_EQ(panel.pathDrawEvent, -1);

  // Arrive in sync: both points 40 m ahead of the actor, the ego as the other.
  scenario.actors.push_back(actorAt("Bike", false, 7, 5, 10.0f));
  event().other = 2;
  event().actor = 1;
  // Lead is at 140 m, so both points start at 140 + 40 = 180, and the other actor changes from
  // Bike to the ego because the points were still unset.
  setEventAction(scenario, 0, kActionArriveInSync, panel);
  EXPECT_EQ(event().syncAt, (LanePos{7, 4, 180.0f, 0.0f}));
  EXPECT_EQ(event().masterAt, event().syncAt);
  EXPECT_EQ(event().other, 0);

  // Set points and the other stay.
  event().syncAt = {7, 5, 60.0f, 0.5f};
  event().masterAt = {7, 1, 80.0f, 0.0f};
  event().other = 2;
  setEventAction(scenario, 0, kActionArriveInSync, panel);
  EXPECT_EQ(event().syncAt, (LanePos{7, 5, 60.0f, 0.5f}));
  EXPECT_EQ(event().masterAt, (LanePos{7, 1, 80.0f, 0.0f}));
  EXPECT_EQ(event().other, 2);

  // The ego's own sync event has no other ego to wait for: other stays.
  event().actor = 0;
  event().syncAt = {};
  setEventAction(scenario, 0, kActionArriveInSync, panel);
  // Counted from the ego this time: 100 + 40 = 140.
  EXPECT_EQ(event().syncAt, (LanePos{7, 4, 140.0f, 0.0f}));
  EXPECT_EQ(event().other, 2);

  // Keep a gap: the first actor that is not its own.
  struct GapCase {
    int32_t actor;
    int32_t other;
  };
  for (const GapCase& c : {GapCase{0, 1}, GapCase{1, 0}, GapCase{2, 0}}) {
    event().actor = c.actor;
    // An actor cannot keep a gap to itself, so starting with its own index forces a new choice:
    // the ego gets Lead at 1, and the other two get the ego at 0.
    event().other = c.actor;
    setEventAction(scenario, 0, kActionKeepGap, panel);
    EXPECT_EQ(event().other, c.other) << c.actor;
  }
}

TEST_F(ScenarioEventsTest, ReachesAPointStartsAtTheActor) {
  event().when = {eventCondition(kTriggerAtTime, 1.0f), eventCondition(kTriggerAtTime, 1.0f)};
  // Only the second condition has a point already. The first takes Lead's position, 140 m on lane
  // 4, while this one must survive the switch.
  event().when[1].at = {7, 1, 20.0f, 0.0f};
  setConditionKind(scenario, 0, 0, kTriggerReachesPoint);
  setConditionKind(scenario, 0, 1, kTriggerReachesPoint);
  EXPECT_EQ(event().when[0].kind, kTriggerReachesPoint);
  EXPECT_EQ(event().when[0].at, (LanePos{7, 4, 140.0f, 0.0f}));
  EXPECT_EQ(event().when[1].at, (LanePos{7, 1, 20.0f, 0.0f}));
  // No actor 5 exists to take a position from, so the point stays unset, which road 0 marks.
  event().actor = 5;
  event().when[0].at = {};
  setConditionKind(scenario, 0, 0, kTriggerReachesPoint);
  EXPECT_EQ(event().when[0].at.road, 0u);
}

TEST_F(ScenarioEventsTest, AddedEventsAndConditions) {
  // A new event belongs to the first actor that is not the ego and aims at half its speed: 20
  // gives 10 m/s, shown as 36 km/h.
  scenario.actors[1].speed = 20.0f;
  const int32_t added = addScenarioEvent(scenario);
  ASSERT_EQ(added, 1);
  const ScenarioEvent& e = scenario.events[1];
  EXPECT_EQ(e.actor, 1);
  EXPECT_EQ(e.action, kActionChangeSpeed);
  EXPECT_FLOAT_EQ(e.target, 10.0f);
  ASSERT_EQ(e.when.size(), 1u);
  EXPECT_EQ(e.when[0].kind, kTriggerAtTime);
  EXPECT_FLOAT_EQ(e.when[0].value, 3.0f);
  EXPECT_EQ(eventSummary(scenario, 1), "Lead: Change speed to 36 km/h (at 3.0 s)");

  // With nobody but the ego in the scenario, the event falls to the ego, with a target of 6.95
  // m/s.
  Scenario alone;
  alone.actors = {actorAt("Ego", true, 7, 4, 0.0f)};
  addScenarioEvent(alone);
  EXPECT_EQ(alone.events[0].actor, 0);
  EXPECT_FLOAT_EQ(alone.events[0].target, 13.9f * 0.5f);

  // A condition added to an existing event starts at 2 s, unlike the 3 s that comes with a new
  // event.
  addEventCondition(scenario, 0);
  ASSERT_EQ(scenario.events[0].when.size(), 1u);
  EXPECT_EQ(scenario.events[0].when[0].kind, kTriggerAtTime);
  EXPECT_FLOAT_EQ(scenario.events[0].when[0].value, 2.0f);
}

TEST(ScenarioEventValues, TakeRoadStopAndLanes) {
  // Lanes: 0 sidewalk, 1 and 2 westbound, 3 median, 4 and 5 eastbound, 6 sidewalk.
  Network net;
  const uint32_t road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(500.0f, 0.0f, 0.0f)),
                                    trafficPreset("Avenue 4-lane divided"));
  struct RoadCase {
    int32_t typed;
    uint32_t stored;
    const char* text;
  };
  // Negative input is stored as 0, which names no road, rather than wrapping to a huge unsigned
  // id. An id that does not exist is still stored as typed, and only the text reports it.
  const RoadCase roads[] = {{-5, 0, "no such road"},
                            {0, 0, "no such road"},
                            {int32_t(road), road, "road to take at the next junction"},
                            {int32_t(road) + 40, road + 40, "no such road"}};
  for (const RoadCase& c : roads) {
    EXPECT_EQ(takeRoadFromInput(c.typed), c.stored) << c.typed;
    EXPECT_EQ(takeRoadText(net, takeRoadFromInput(c.typed)), c.text) << c.typed;
  }
  // Speed over time: 12 / 4 = 3. For a time of 0.01 or 0 the result is 0 instead of a huge number
  // or a division by zero.
  EXPECT_FLOAT_EQ(stopDeceleration(12.0f, 4.0f), 3.0f);
  EXPECT_EQ(stopDeceleration(12.0f, 0.01f), 0.0f);
  EXPECT_EQ(stopDeceleration(12.0f, 0.0f), 0.0f);
  // Both sidewalks and the median are left out, so the list is not a continuous range; an unknown
  // road has no lanes.
  EXPECT_EQ(drivableLanes(net, road), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_TRUE(drivableLanes(net, road + 40).empty());
  EXPECT_EQ(targetLaneText(2), "to lane 3");
  EXPECT_EQ(targetLaneText(-1), "to lane ?");
  EXPECT_EQ(eventFieldPath(3, ".syncat.lateral"), "event.3.syncat.lateral");
  // Has the same form as the binding paths that removeCondition renumbers, so the two must change
  // together.
  EXPECT_EQ(conditionValuePath(3, 12), "event.3.when.12.value");
}

TEST(ScenarioEventSignals, JunctionsStepsAndApproaches) {
  // West, east, north and south arms; west and east green first.
  CrossroadsMap m = plainCrossroads();
  // Ids are copied out in the order of the arms, which the labels further down follow.
  const uint32_t west = m.net.roads[0].id, east = m.net.roads[1].id;
  const uint32_t north = m.net.roads[2].id, south = m.net.roads[3].id;
  EXPECT_TRUE(signalNodes(m.net).empty());
  Node& node = *m.net.findNode(m.node);
  node.control = ControlSignals;
  // Each phase gives a green, a yellow and an all-red step. Setting allRed to 0 for the second
  // removes its last step, which leaves five names instead of six.
  SignalPhase ew, ns;
  ew.roads = {west, east};
  ns.roads = {north, south};
  ns.allRed = 0.0f;
  node.phases = {ew, ns};
  GeoCache cache;
  cache.gpuUpload = false;
  cache.allDirty = true;
  // Filled once the signals are set and before any query below that takes the cache.
  cache.update(m.net);

  EXPECT_EQ(signalNodes(m.net), (std::vector<uint32_t>{m.node}));
  EXPECT_EQ(junctionLabel(m.node), "junction " + std::to_string(m.node));
  EXPECT_EQ(junctionLabel(0), "junction?");
  EXPECT_EQ(signalStepNames(m.net, cache, m.node),
            (std::vector<std::string>{"phase0_green", "phase0_yellow", "phase0_allred",
                                      "phase1_green", "phase1_yellow"}));
  // An unknown junction gives an empty list of steps.
  EXPECT_TRUE(signalStepNames(m.net, cache, m.node + 100).empty());
  std::vector<std::string> labels;
  for (const SignalApproach& a : signalApproaches(m.net, cache, m.node)) labels.push_back(a.label);
  const auto label = [](uint32_t road, const char* side) {
    return "road " + std::to_string(road) + "  (" + side + ")";
  };
  EXPECT_EQ(labels, (std::vector<std::string>{label(west, "West"), label(east, "East"),
                                              label(north, "North"), label(south, "South")}));
  EXPECT_EQ(approachPreview(north), "light on road " + std::to_string(north));
  EXPECT_EQ(approachPreview(0), "approach?");

  // The light of the road the actor starts on, else the first approach's.
  Scenario s;
  // The ego starts on the south arm, so it gets that light. Road 999 is no arm of this junction,
  // so Far gets the first approach, west.
  s.actors = {actorAt("Ego", true, south, 1, 20.0f), actorAt("Far", false, 999, 1, 0.0f)};
  ScenarioEvent e;
  e.when = {eventCondition(kTriggerSignalStep, 0.0f)};
  s.events = {e, e};
  s.events[1].actor = 1;
  setConditionJunction(s, m.net, cache, 0, 0, m.node);
  setConditionJunction(s, m.net, cache, 1, 0, m.node);
  EXPECT_EQ(s.events[0].when[0].node, m.node);
  EXPECT_EQ(s.events[0].when[0].road, south);
  EXPECT_EQ(s.events[1].when[0].road, west);
  // An unknown junction is still stored, but the road goes back to 0, so the west light chosen
  // before does not linger with a junction it does not belong to.
  setConditionJunction(s, m.net, cache, 1, 0, m.node + 100);
  EXPECT_EQ(s.events[1].when[0].node, m.node + 100);
  EXPECT_EQ(s.events[1].when[0].road, 0u);
}

}  // namespace
