/*
 * Exercises the edits behind a scenario's actors and criteria, from adding and renaming actors to
 * planning their routes and picking points on the map. The fixture keeps its scenario apart from
 * the editor's network, so most tests change that plain value directly and use the network only
 * for lanes and routes. The undo test instead copies the scenario into the network, because that
 * is where its removals and undo() are checked. Actor order matters throughout: NPC1 is index 0
 * and the ego index 1, so code that takes the first actor for the ego fails here.
 */
#include "editor/scenario_actors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/actor_kind.h"
#include "scenario_editor_map.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// NPC1 and the ego on the straight road, the ego with a route of two waypoints.
struct ScenarioActorsTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;
  Scenario scenario;

  void SetUp() override {
    // The road comes first, since the actors and waypoints below store its id.
    road = fillScenarioStraightRoad(editor);
    scenario.actors = {actorAt("NPC1", false, road, 5, 150.0f),
                       actorAt("Ego", true, road, 4, 100.0f)};
    // The second waypoint, at 450 m, is the route end that the reaches tests compare with.
    scenario.actors[1].route = {{road, 4, 300.0f, 0.0f}, {road, 4, 450.0f, 0.0f}};
  }
};

// New actors land a fixed distance ahead of the ego, by type: from its s of 100 m a vehicle goes
// to 130, a pedestrian to 140 and an object to 150.
TEST_F(ScenarioActorsTest, AddsActorsAheadOfTheEgo) {
  struct Case {
    int32_t which;
    const char* name;
    int32_t kind;
    const char* catalog;
    float speed;
    float s;
  };
  const Case cases[] = {
      {kNewVehicle, "NPC2", kCar, "car", 13.9f, 130.0f},
      {kNewPedestrian, "Pedestrian2", kPedestrian, "pedestrian", 0.0f, 140.0f},
      {kNewObject, "Object2", kObstacle, "cone", 0.0f, 150.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the added actor at index 2.
    Scenario s = scenario;
    // These three settings are made non-default on the ego so the checks below show that they are
    // not inherited, while road, lane and route are.
    s.actors[1].reverse = true;
    s.actors[1].lateral = 0.5f;
    s.actors[1].control = 1;
    addScenarioActor(s, editor.network, c.which);
    ASSERT_EQ(s.actors.size(), 3u);
    const ScenarioActor& added = s.actors[2];
    EXPECT_EQ(added.name, c.name);
    EXPECT_EQ(added.kind, c.kind);
    EXPECT_EQ(added.catalog, c.catalog);
    EXPECT_FLOAT_EQ(added.speed, c.speed);
    EXPECT_FALSE(added.ego);
    EXPECT_FALSE(added.reverse);
    EXPECT_EQ(added.lateral, 0.0f);
    EXPECT_EQ(added.control, 0);
    EXPECT_EQ(added.road, road);
    EXPECT_EQ(added.lane, 4);
    EXPECT_FLOAT_EQ(added.s, c.s);
    EXPECT_EQ(added.route, s.actors[1].route);
  }
}

// The vehicle's 30 m lead is subtracted where the lane runs against the road: 100 - 30 = 70. For a
// lane the road lacks there is no direction to go by.
TEST_F(ScenarioActorsTest, NewActorsAgainstTheRoadGoToSmallerS) {
  struct Case {
    int32_t lane;
    float s;
  };
  // Lane 1 runs against the road; lane 9 is none of its lanes: s stays.
  for (const Case& c : {Case{1, 70.0f}, Case{9, 100.0f}}) {
    Scenario s = scenario;
    s.actors[1].lane = c.lane;
    addScenarioActor(s, editor.network, kNewVehicle);
    EXPECT_FLOAT_EQ(s.actors.back().s, c.s) << c.lane;
  }
}

TEST_F(ScenarioActorsTest, NamesKindsEgoAndHidden) {
  ScenarioActor& npc = scenario.actors[0];
  renameActor(npc, "lead car");
  EXPECT_EQ(npc.name, "lead_car");
  // An empty name is refused and the previous one kept.
  renameActor(npc, "");
  EXPECT_EQ(npc.name, "lead_car");

  // Set to a moving speed first, so the 0 below can only come from the switch to a cone.
  npc.speed = 20.0f;
  setActorKindRow(npc, *findActorKind("cone"));
  EXPECT_EQ(npc.kind, kObstacle);
  EXPECT_EQ(npc.catalog, "cone");
  EXPECT_EQ(npc.speed, 0.0f);

  // Choosing an ego also clears the flag on the former one, so a single ego remains.
  makeEgo(scenario, 0);
  EXPECT_TRUE(scenario.actors[0].ego);
  EXPECT_FALSE(scenario.actors[1].ego);
  makeEgo(scenario, 0);  // the ego's own box keeps it
  EXPECT_TRUE(scenario.actors[0].ego);

  // The list starts with a duplicate: hiding 1 again must leave it in there once, and showing it
  // must remove both entries.
  scenario.hidden = {1, 0, 1};
  setHiddenAtStart(scenario, 1, true);
  EXPECT_EQ(scenario.hidden, (std::vector<int32_t>{0, 1}));
  setHiddenAtStart(scenario, 1, false);
  EXPECT_EQ(scenario.hidden, (std::vector<int32_t>{0}));
}

TEST_F(ScenarioActorsTest, TheOnlyActorStays) {
  EXPECT_TRUE(removeActorIfNotLast(scenario, 0));
  ASSERT_EQ(scenario.actors.size(), 1u);
  EXPECT_FALSE(removeActorIfNotLast(scenario, 0));
  EXPECT_EQ(scenario.actors.size(), 1u);
}

TEST_F(ScenarioActorsTest, CriterionKindSwitchTakesItsStart) {
  addCriterion(scenario);
  ASSERT_EQ(scenario.criteria.size(), 1u);
  // A new criterion starts as time to collision at 1.5 with actor -1, which stands for the ego.
  EXPECT_EQ(scenario.criteria[0].kind, kCriterionTimeToCollision);
  EXPECT_FLOAT_EQ(scenario.criteria[0].value, 1.5f);
  EXPECT_EQ(scenario.criteria[0].actor, -1);

  // Being seen in time is judged on another actor, so -1 moves to NPC1 at index 0 and the value
  // takes this kind's own start.
  setCriterionKind(scenario, 0, kCriterionSeenInTime);
  EXPECT_EQ(scenario.criteria[0].actor, 0);  // off the ego
  EXPECT_FLOAT_EQ(scenario.criteria[0].value, 3.0f);

  setCriterionKind(scenario, 0, kCriterionReaches);
  // The unset point is placed 60 m ahead of the ego: 100 + 60 = 160 on lane 4. NPC1 is on lane 5
  // at 150 m, so it is not the source.
  EXPECT_EQ(scenario.criteria[0].at, (LanePos{road, 4, 160.0f, 0.0f}));
  scenario.criteria[0].at.s = 400.0f;  // a set point stays
  setCriterionKind(scenario, 0, kCriterionStopsBefore);
  EXPECT_FLOAT_EQ(scenario.criteria[0].at.s, 400.0f);
}

TEST_F(ScenarioActorsTest, ReachesButtonGoesOnceTheEndIsJudged) {
  EXPECT_FALSE(reachesRouteEnd(scenario, 1));
  EXPECT_FALSE(addReachesCriterion(scenario, 0));  // no route
  // A criterion near the route end must not hide the button: 448.5 is not taken for 450.
  ScenarioCriterion far;
  far.kind = kCriterionReaches;
  far.at = {road, 4, 448.5f, 0.0f};  // 1.5 m short
  scenario.criteria.push_back(far);
  EXPECT_FALSE(reachesRouteEnd(scenario, 1));
  ASSERT_TRUE(addReachesCriterion(scenario, 1));
  EXPECT_EQ(scenario.criteria.back().actor, -1);
  EXPECT_EQ(scenario.criteria.back().at, scenario.actors[1].route.back());
  EXPECT_TRUE(reachesRouteEnd(scenario, 1));
  // Naming the ego by its index counts too.
  scenario.criteria.back().actor = 1;
  EXPECT_TRUE(reachesRouteEnd(scenario, 1));
}

TEST_F(ScenarioActorsTest, PickButtonsArmAndDisarm) {
  ScenarioPanelState panel;
  const PickTarget first{5, 0, -1}, second{5, 1, -1};
  clickPickButton(panel, first);
  EXPECT_TRUE(pickArmedFor(panel, first));
  // Only one target is armed at a time, so arming the second releases the first; clicking the
  // armed one again disarms the panel.
  clickPickButton(panel, second);
  EXPECT_TRUE(pickArmedFor(panel, second));
  EXPECT_FALSE(pickArmedFor(panel, first));
  clickPickButton(panel, second);
  EXPECT_FALSE(panel.pickArmed);

  EXPECT_EQ(pickPlaceText("point", LanePos{}), "point: not set");
  // Lanes are stored from 0 and shown from 1, so lane 1 reads as 2; 40.4 m is rounded to 40.
  EXPECT_EQ(pickPlaceText("point", LanePos{3, 1, 40.4f, 0.0f}), "point: road 3 lane 2 at 40 m");
  EXPECT_EQ(pickPlaceText("point", LanePos{3, 1, 40.4f, 0.5f}),
            "point: road 3 lane 2 at 40 m (off centre)");
}

TEST_F(ScenarioActorsTest, PickTargetsNameTheirPositions) {
  scenario.events.resize(1);
  scenario.events[0].when.resize(2);
  scenario.criteria.resize(1);
  ScenarioEvent& e = scenario.events[0];
  // A target holds a kind, an item index and a condition index, which is -1 where unused.
  // Addresses are compared, so a pick must write into the scenario itself and not into a copy.
  EXPECT_EQ(pickTargetPosition(scenario, {2, 0, 1}), &e.when[1].at);
  EXPECT_EQ(pickTargetPosition(scenario, {3, 0, -1}), &e.syncAt);
  EXPECT_EQ(pickTargetPosition(scenario, {4, 0, -1}), &e.masterAt);
  EXPECT_EQ(pickTargetPosition(scenario, {5, 0, -1}), &scenario.criteria[0].at);
  // In turn: an unknown kind, a condition past the two, an event past the one, a negative event, a
  // criterion past the one, and another unknown kind.
  const PickTarget none[] = {{0, 0, -1}, {2, 0, 2}, {2, 1, 0}, {3, -1, -1}, {5, 1, -1}, {6, 0, 0}};
  for (const PickTarget& t : none) EXPECT_EQ(pickTargetPosition(scenario, t), nullptr) << t.kind;
}

TEST_F(ScenarioActorsTest, RouteLineSaysHowThePlanWent) {
  const RouteLine legal = actorRouteLine(editor, scenario.actors[1]);
  EXPECT_EQ(legal.tone, RouteLine::Success);
  // From 100 to 450 m is 350 m, or 0.35 km. rfind with position 0 matches only at the start,
  // leaving the rest of the line open.
  EXPECT_EQ(legal.text.rfind("  Legal from its start: 0.3", 0), 0u) << legal.text;

  ScenarioActor backwards = scenario.actors[1];
  // Lane 4 runs toward larger s, so 50 m lies behind 450 m, and this single road offers no way
  // round.
  backwards.route = {{road, 4, 450.0f, 0.0f}, {road, 4, 50.0f, 0.0f}};
  const RouteLine failed = actorRouteLine(editor, backwards);
  EXPECT_EQ(failed.tone, RouteLine::Error);
  EXPECT_EQ(failed.text.rfind("  No legal way from waypoint 1 to 2: ", 0), 0u) << failed.text;

  // The wrong-way message takes precedence over the failed plan, but an empty route gives no line
  // even for a wrong-way actor.
  backwards.reverse = true;
  EXPECT_EQ(actorRouteLine(editor, backwards).text, "  A wrong-way actor does not follow a route.");
  backwards.route.clear();
  EXPECT_EQ(actorRouteLine(editor, backwards).tone, RouteLine::None);
}

// The panel's edits record one undo step each, and none when nothing changes.
TEST_F(ScenarioActorsTest, PanelEditsRecordAStepOnlyWhenTheyEdit) {
  editor.network.scenarios = {scenario};
  Scenario& s = editor.network.scenarios[0];
  addCriterion(s);
  // Selected so that the test can see refused removals leave it alone and a real actor removal
  // reset it to -1.
  editor.scenarioPanel.selectedEvent = 0;

  EXPECT_FALSE(removeScenarioActor(editor, s, 2));
  EXPECT_FALSE(removeScenarioCriterion(editor, s, 1));
  EXPECT_FALSE(removeScenarioCriterion(editor, s, -1));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, 0);

  EXPECT_TRUE(removeScenarioActor(editor, s, 0));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, -1);
  ASSERT_EQ(s.actors.size(), 1u);
  EXPECT_EQ(s.actors[0].name, "Ego");
  EXPECT_FALSE(removeScenarioActor(editor, s, 0));  // the only actor stays
  EXPECT_EQ(editor.undoStepCount(), 1u);

  EXPECT_TRUE(removeScenarioCriterion(editor, s, 0));
  EXPECT_TRUE(s.criteria.empty());
  EXPECT_EQ(editor.undoStepCount(), 2u);

  // Undone in reverse order, the criterion first and then NPC1. The checks read the network again
  // instead of using s, which undo() may have left dangling.
  editor.undo();
  editor.undo();
  ASSERT_EQ(editor.network.scenarios[0].actors.size(), 2u);
  EXPECT_EQ(editor.network.scenarios[0].criteria.size(), 1u);
}

TEST_F(ScenarioActorsTest, PickedRouteIsFollowedOrCleared) {
  // Routes are chosen by index, with -1 to clear: index 0 has no waypoints and index 2 is past the
  // end, so neither can be followed.
  editor.network.routes = {Route{"Empty", {}},
                           Route{"East", {{road, 4, 200.0f, 0.0f}, {road, 4, 400.0f, 0.0f}}}};
  ScenarioActor& npc = scenario.actors[0];
  EXPECT_FALSE(setActorRoute(editor, npc, -1));  // nothing to clear
  EXPECT_FALSE(setActorRoute(editor, npc, 0));   // a route without waypoints
  EXPECT_FALSE(setActorRoute(editor, npc, 2));
  EXPECT_EQ(editor.undoStepCount(), 0u);

  EXPECT_TRUE(setActorRoute(editor, npc, 1));
  EXPECT_EQ(npc.route, editor.network.routes[1].points);
  EXPECT_TRUE(setActorRoute(editor, npc, -1));
  EXPECT_TRUE(npc.route.empty());
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

}  // namespace
