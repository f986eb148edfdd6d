/*
 * Checks the XML that XoscWriter produces for the actions and conditions of scenario events, and
 * one whole document for a pedestrian's crossing. The table tests start from the same small scene,
 * let a row change it, write one event and compare a single XPath result as text. The junction
 * tests take the expected road, lane and signal ids from the export statistics or from the writer,
 * so they hold whatever numbers the export gives out. Writers are made after the scenario has its
 * final values for the case, and their error text is read after writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "model/actor_kind.h"
#include "xosc_fixtures.h"

using namespace tarvane;

namespace {

// The straight avenue: Ego and Lead eastbound on lane 4, a pedestrian on
// the south sidewalk; event 0 is Lead's.
struct EventScene {
  XoscMap<StraightRoadMap> x{straightRoadMap()};
  Scenario s;

  // The rows refer to actors by index, so the order here matters: 0 is Ego, 1 is Lead, 2 is Ped.
  // The event keeps its default action, a speed change, until a row sets another.
  EventScene() {
    s.actors = {actorAt("Ego", x.map.road, 4, 50.0f), actorAt("Lead", x.map.road, 4, 100.0f),
                actorAt("Ped", x.map.road, 6, 150.0f, kPedestrian)};
    s.actors[0].ego = true;
    ScenarioEvent e;
    e.actor = 1;
    s.events = {e};
  }

  // Writes the action of one event. Passing ok also changes what is expected: without it
  // writeAction must return true, with it the call must return false, so a caller passes ok only
  // for an action that should be refused.
  std::string action(int32_t event = 0, bool* ok = nullptr, std::string* error = nullptr) const {
    XoscWriter w(x.map.net, x.map.cache, s, x.stats);
    const std::string text =
        xmlOf([&](XmlOut& xml) { EXPECT_EQ(w.writeAction(xml, event), ok == nullptr); });
    // Read after xmlOf has run the lambda, since the writing is what can set the error.
    if (ok) *ok = w.error().empty();
    if (error) *error = w.error();
    return text;
  }

  // Unlike action(), this does not look at the result of writeCondition, so a row is judged by its
  // XML alone.
  std::string condition(int32_t event, int32_t k, std::string* error = nullptr) const {
    XoscWriter w(x.map.net, x.map.cache, s, x.stats);
    const std::string text = xmlOf([&](XmlOut& xml) { w.writeCondition(xml, event, k); });
    if (error) *error = w.error();
    return text;
  }
};

// One row of a table: setup changes the scene before anything is written, and expected is compared
// as text, where (none) means that the XPath found nothing. expected owns its string because some
// rows compute it at run time.
struct XpathCase {
  const char* name;
  std::function<void(Scenario&)> setup;
  const char* xpath;
  std::string expected;
};

}  // namespace

TEST(XoscActions, WhatEachKindWrites) {
  // The pace expected of a walker whose event gives no target speed.
  const std::string walk = numberText(1.4);
  // Taken from the kind of a default actor, so the row on the gap's limits follows the kind's data
  // and not a number repeated here.
  const std::string carTop = numberText(double(ScenarioActor{}.kindInfo().maxSpeed));
  const XpathCase cases[] = {
      {"speed at once", [](Scenario& s) { s.events[0].duration = 0.0f; },
       "//SpeedActionDynamics/@dynamicsShape", "step"},
      {"speed at once: value", [](Scenario& s) { s.events[0].duration = 0.0f; },
       "//SpeedActionDynamics/@value", "0"},
      {"speed over 3 s", [](Scenario& s) { s.events[0].duration = 3.0f; },
       "//SpeedActionDynamics/@dynamicsShape", "linear"},
      {"speed over 3 s: value", [](Scenario& s) { s.events[0].duration = 3.0f; },
       "//SpeedActionDynamics/@value", "3"},
      {"speed target", [](Scenario& s) { s.events[0].target = 8.5f; },
       "//AbsoluteTargetSpeed/@value", "8.5"},
      {"stop at once is still linear",
       [](Scenario& s) {
         // A speed change of 0 s becomes a step, as in the first row, but a stop keeps its linear
         // shape.
         s.events[0].action = kActionStop;
         s.events[0].duration = 0.0f;
       },
       "//SpeedActionDynamics/@dynamicsShape", "linear"},
      {"stop at once: the duration",
       [](Scenario& s) {
         s.events[0].action = kActionStop;
         s.events[0].duration = 0.0f;
       },
       "//SpeedActionDynamics/@value", "0"},
      {"stop: to zero", [](Scenario& s) { s.events[0].action = kActionStop; },
       "//AbsoluteTargetSpeed/@value", "0"},
      {"stop at a bound deceleration",
       [](Scenario& s) {
         // With the deceleration bound to a parameter, the time to stop cannot be worked out on
         // export. It is written as the actor's speed over the parameter, for the player to
         // evaluate; with 6 for $dec that is about 2.32 s.
         s.events[0].action = kActionStop;
         s.actors[1].speed = 13.9f;
         bindParameter(s, "dec", 6.0f, "event.0.decel");
       },
       "//SpeedActionDynamics/@value", "${13.9 / $dec}"},
      {"lane change held to 0.5 s",
       [](Scenario& s) {
         // 0.2 s is shorter than the least duration written for a lane change, so the row expects
         // 0.5.
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 5;
         s.events[0].duration = 0.2f;
       },
       "//LaneChangeActionDynamics/@value", "0.5"},
      // The avenue's lanes 1, 2, 4 and 5 are OpenDRIVE lanes 2, 1, -2 and -3:
      // the target is the lane itself, whichever lane the actor is in then.
      {"lane change to the lower index, driving along",
       [](Scenario& s) {
         s.actors[1].lane = 5;
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 4;
       },
       "//AbsoluteTargetLane/@value", "-2"},
      {"the same change driving reversed",
       [](Scenario& s) {
         // Reversing swaps the driver's left and right, which would turn the sign of a relative
         // change. An absolute lane id does not depend on it, so the result equals that of the row
         // before.
         s.actors[1].lane = 5;
         s.actors[1].reverse = true;
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 4;
       },
       "//AbsoluteTargetLane/@value", "-2"},
      {"lane change on a lane against the road",
       [](Scenario& s) {
         // Scene lanes 1 and 2 have positive OpenDRIVE ids that count down towards the middle of
         // the road, so a higher index here means a lower id.
         s.actors[1].lane = 1;
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 2;
       },
       "//AbsoluteTargetLane/@value", "1"},
      {"a change back to the start lane still names it",
       [](Scenario& s) {
         // Start and target are the same lane, yet the change is not dropped: an earlier event may
         // have moved the actor away by then.
         s.actors[1].lane = 4;
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 4;
       },
       "//AbsoluteTargetLane/@value", "-2"},
      {"no lanes counted from the start",
       [](Scenario& s) {
         // The query yields a number and not a node; the loop below evaluates such rows
         // separately.
         s.actors[1].lane = 5;
         s.events[0].action = kActionChangeLane;
         s.events[0].lane = 4;
       },
       "count(//RelativeTargetLane)", "0"},
      {"sideways 1.5 m in 2 s",
       [](Scenario& s) {
         // Speeding up for half of the way and braking for the other half covers 1.5 m in 2 s with
         // 4 * 1.5 / (2 * 2) = 1.5 m/s2, the value expected here.
         s.events[0].action = kActionMoveSideways;
         s.events[0].offset = 1.5f;
         s.events[0].duration = 2.0f;
       },
       "//LaneOffsetActionDynamics/@maxLateralAcc", "1.5"},
      {"sideways: the target is negated",
       [](Scenario& s) {
         // OpenSCENARIO counts a lane offset along the road's t axis, positive to the left, so the
         // scenario's 1.5 is a move to the right and changes its sign.
         s.events[0].action = kActionMoveSideways;
         s.events[0].offset = 1.5f;
       },
       "//AbsoluteTargetLaneOffset/@value", "-1.5"},
      {"sideways in 0 s",
       [](Scenario& s) {
         // No acceleration covers a distance in no time, so the row expects a finite 60 in place
         // of a division by zero.
         s.events[0].action = kActionMoveSideways;
         s.events[0].offset = 1.5f;
         s.events[0].duration = 0.0f;
       },
       "//LaneOffsetActionDynamics/@maxLateralAcc", "60"},
      {"sideways by 0 m",
       [](Scenario& s) {
         // Without any distance to cover the acceleration would come out as 0; the row expects it
         // to be held at 0.2.
         s.events[0].action = kActionMoveSideways;
         s.events[0].offset = 0.0f;
       },
       "//LaneOffsetActionDynamics/@maxLateralAcc", "0.2"},
      {"walk across at walking pace",
       [](Scenario& s) {
         // Actor 2 is the pedestrian. A target of 0 means that no speed was given, so walking pace
         // is written and not a standstill.
         s.events[0].actor = 2;
         s.events[0].action = kActionWalkAcross;
         s.events[0].target = 0.0f;
       },
       "//AbsoluteTargetSpeed/@value", walk},
      {"walk across: a trajectory of two points",
       [](Scenario& s) {
         // The walker stands at 150 m along a road that runs along x. It goes straight across, so
         // the second point has the same x.
         s.events[0].actor = 2;
         s.events[0].action = kActionWalkAcross;
       },
       "//Trajectory[@name='crossing0']/Shape/Polyline/Vertex[2]/Position/WorldPosition/@x", "150"},
      {"keep a distance",
       [](Scenario& s) {
         s.events[0].action = kActionKeepGap;
         s.events[0].other = 0;
         s.events[0].gap = 25.0f;
       },
       "//LongitudinalDistanceAction/@distance", "25"},
      {"keep a time gap to the other",
       [](Scenario& s) {
         // The same gap field is read in seconds once timeGap is set, and goes into another
         // attribute than the distance of the row before.
         s.events[0].action = kActionKeepGap;
         s.events[0].other = 0;
         s.events[0].timeGap = true;
         s.events[0].gap = 2.0f;
       },
       "//LongitudinalDistanceAction[@entityRef='Ego']/@timeGap", "2"},
      {"keep a gap within the kind's limits",
       [](Scenario& s) {
         s.events[0].action = kActionKeepGap;
         s.events[0].other = 0;
       },
       "//DynamicConstraints/@maxSpeed", carTop},
      {"sync: the master's meeting point",
       [](Scenario& s) {
         // syncAt belongs to the event's own actor and masterAt to the other one. The two s values
         // differ, 300 and 250, so the row would fail if the points were swapped.
         s.events[0].action = kActionArriveInSync;
         s.events[0].other = 0;
         s.events[0].syncAt = {s.actors[1].road, 4, 300.0f, 0.0f};
         s.events[0].masterAt = {s.actors[1].road, 5, 250.0f, 0.0f};
       },
       "//SynchronizeAction[@masterEntityRef='Ego']/TargetPositionMaster/Position/LanePosition/@s",
       "250"},
      {"sync without a target has no final speed",
       [](Scenario& s) {
         // A target of 0 stands for no final speed. Writing it as a number would ask the actor to
         // arrive at a standstill.
         s.events[0].action = kActionArriveInSync;
         s.events[0].other = 0;
         s.events[0].target = 0.0f;
         s.events[0].syncAt = {s.actors[1].road, 4, 300.0f, 0.0f};
         s.events[0].masterAt = {s.actors[1].road, 5, 250.0f, 0.0f};
       },
       "//FinalSpeed/AbsoluteSpeed/@value", "(none)"},
      {"sync with a bound meeting point",
       [](Scenario& s) {
         s.events[0].action = kActionArriveInSync;
         s.events[0].other = 0;
         s.events[0].target = 10.0f;
         s.events[0].syncAt = {s.actors[1].road, 4, 300.0f, 0.0f};
         s.events[0].masterAt = {s.actors[1].road, 5, 250.0f, 0.0f};
         // The binding wins over the 300 stored in syncAt: the attribute holds a reference, which
         // a player can vary.
         bindParameter(s, "meet", 300.0f, "event.0.syncat.s");
       },
       "//TargetPosition/Position/LanePosition/@s", "$meet"},
      {"a pedestrian meets on foot: three points",
       [](Scenario& s) {
         s.events[0].actor = 2;
         s.events[0].action = kActionArriveInSync;
         s.events[0].other = 0;
         s.events[0].syncAt = {s.actors[2].road, 4, 150.0f, 0.0f};
       },
       "count(//Vertex)", "3"},
      {"follow a path: each point faces the next",
       [](Scenario& s) {
         // The scene's z runs against OpenDRIVE's y, so the step from z 0 to z -10 is 10 along y
         // and the heading is atan2(10, 0), a quarter turn.
         s.events[0].action = kActionFollowPath;
         s.events[0].path = {vec3(0, 0, 0), vec3(0, 0, -10), vec3(10, 0, -10)};
       },
       "//Vertex[1]/Position/WorldPosition/@h", numberText(std::atan2(10.0, 0.0))},
      {"follow a path: the last keeps its way",
       [](Scenario& s) {
         // The last point has no next one to face. It keeps the direction of the segment that led
         // to it, from (0, 0, -10) to (10, 0, -10), which runs along x and so has heading 0.
         s.events[0].action = kActionFollowPath;
         s.events[0].path = {vec3(0, 0, 0), vec3(0, 0, -10), vec3(10, 0, -10)};
       },
       "//Vertex[3]/Position/WorldPosition/@h", "0"},
      {"follow a path without a speed",
       [](Scenario& s) {
         // With a target of 0 the path is written without a speed action beside it, so the actor
         // keeps the speed it has.
         s.events[0].action = kActionFollowPath;
         s.events[0].target = 0.0f;
         s.events[0].path = {vec3(5, 0, 5)};
       },
       "//SpeedAction/@name", "(none)"},
      {"disappear", [](Scenario& s) { s.events[0].action = kActionDisappear; },
       "//VisibilityAction[@graphics='false'][@traffic='false']/@sensors", "false"},
      {"appear", [](Scenario& s) { s.events[0].action = kActionAppear; },
       "//Action[@name='visibility0']/PrivateAction/VisibilityAction/@graphics", "true"},
  };
  for (const XpathCase& c : cases) {
    // A fresh scene for each row, so that no change made by one setup reaches the next.
    EventScene scene;
    c.setup(scene.s);
    pugi::xml_document doc;
    ASSERT_TRUE(parseFragment(doc, scene.action())) << c.name;
    const std::string xpath = c.xpath;
    // rfind from position 0 tests for the prefix. A count() query has a numeric result and must be
    // evaluated as a number, while the others select an attribute.
    const std::string got = xpath.rfind("count(", 0) == 0
                                ? numberText(pugi::xpath_query(xpath.c_str()).evaluate_number(doc))
                                : attrAt(doc, xpath);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The route runs from the car's road to a second waypoint 20 m from the junction on the road
// taken. Which end of that road touches the junction decides how s is measured, so the two cases
// cover one road that starts there and one that ends there.
TEST(XoscActions, TakeRoadLeavesTheJunctionTwentyMetresIn) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  Scenario s;
  s.actors = {actorAt("Car", x.map.west, 2, 100.0f)};
  ScenarioEvent e;
  e.action = kActionTakeRoad;
  s.events = {e};
  struct Case {
    uint32_t road;
    int32_t lane;  // the first lane leaving that way
    double s;
  };
  // A road that ends at the junction has its 20 m point at its exported length less 20, so the
  // length is read from the export statistics.
  const OdrRoadRef& north = x.stats.roadMap.at(x.map.north);
  const Case cases[] = {
      {x.map.east, 2, 20.0},                  // starts at the junction: forward
      {x.map.north, 1, north.length - 20.0},  // ends there: backward
  };
  for (const Case& c : cases) {
    s.events[0].road = c.road;
    XoscWriter w(x.map.net, x.map.cache, s, x.stats);
    pugi::xml_document doc;
    ASSERT_TRUE(
        parseFragment(doc, xmlOf([&](XmlOut& xml) { EXPECT_TRUE(w.writeAction(xml, 0)); })));
    const OdrRoadRef& ref = x.stats.roadMap.at(c.road);
    EXPECT_EQ(attrAt(doc, "//Route[@name='route0']/Waypoint[2]/Position/LanePosition/@roadId"),
              std::to_string(ref.road));
    // laneIds turns the scene's lane index into the OpenDRIVE lane id of that road.
    EXPECT_EQ(attrAt(doc, "//Waypoint[2]/Position/LanePosition/@laneId"),
              std::to_string(ref.laneIds[size_t(c.lane)]));
    // Compared as a number with a tolerance, since the length may not survive its way through text
    // to the last digit.
    EXPECT_NEAR(std::atof(attrAt(doc, "//Waypoint[2]/Position/LanePosition/@s").c_str()), c.s,
                0.01);
    EXPECT_EQ(attrAt(doc, "//Waypoint[1]/Position/LanePosition/@roadId"),
              std::to_string(x.stats.roadMap.at(x.map.west).road));
  }
}

// A set-signal action becomes one controller action followed by one action per exported light. It
// is written once with the full export and once with a light missing, because the names of the
// lights must count on without a gap and the missing light must not appear.
TEST(XoscActions, SetSignalNumbersOnlyTheLightsWritten) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  Scenario s;
  s.actors = {actorAt("Car", x.map.west, 2, 100.0f)};
  ScenarioEvent e;
  e.action = kActionSetSignal;
  e.node = x.map.node;
  e.step = 1;
  s.events = {e};
  ASSERT_EQ(x.stats.controllers.size(), 1u);
  const OdrController& controller = x.stats.controllers[0];
  const size_t lights = controller.approaches.size();
  ASSERT_GE(lights, 3u);

  OdrStats fewer = x.stats;  // one approach whose light was not exported
  // Kept before the erase, which removes this entry; the last check needs the road to ask for the
  // missing light.
  const uint32_t dark = fewer.controllers[0].approaches[0].first;
  fewer.controllers[0].approaches.erase(fewer.controllers[0].approaches.begin());
  // Both entries need the same pointer type for the list to be deduced, hence the cast to a
  // pointer to const.
  for (const OdrStats* stats : {&x.stats, static_cast<const OdrStats*>(&fewer)}) {
    XoscWriter w(x.map.net, x.map.cache, s, *stats);
    pugi::xml_document doc;
    ASSERT_TRUE(
        parseFragment(doc, xmlOf([&](XmlOut& xml) { EXPECT_TRUE(w.writeAction(xml, 0)); })));
    EXPECT_EQ(attrAt(doc, "/root/Action[1]/@name"), "signal0");
    EXPECT_EQ(attrAt(doc, "//TrafficSignalControllerAction/@trafficSignalControllerRef"),
              "junction_" + std::to_string(controller.junction));
    EXPECT_EQ(attrAt(doc, "//TrafficSignalControllerAction/@phase"), "NS");
    const size_t written = stats == &x.stats ? lights : lights - 1;
    EXPECT_EQ(size_t(countOf(doc, "//TrafficSignalStateAction")), written);
    // XPath counts from 1 and the controller action takes the first place, so light 0 is
    // Action[2], named signal0_0, and light 1 is Action[3], named signal0_1.
    for (size_t c = 0; c < written; ++c)
      EXPECT_EQ(attrAt(doc, "/root/Action[" + std::to_string(c + 2) + "]/@name"),
                "signal0_" + std::to_string(c));
    // In step NS the north and south lights are green, the others red.
    for (const auto& [road, signal] : stats->controllers[0].approaches) {
      // The three fields of a state are red, yellow and green in that order, so off;off;on is a
      // green light.
      const bool green = road == x.map.north || road == x.map.south;
      EXPECT_EQ(
          attrAt(doc, "//TrafficSignalStateAction[@name='" + std::to_string(signal) + "']/@state"),
          green ? "off;off;on" : "on;off;off");
    }
    // The writer still gives the id that the missing light would carry, so the check asks for
    // exactly that one.
    if (stats == &fewer) {
      EXPECT_EQ(attrAt(doc, "//TrafficSignalStateAction[@name='" +
                                std::to_string(w.signalIdFor(x.map.node, dark)) + "']/@state"),
                "(none)");
    }
  }
}

// The condition under test is the first of event 3, so names such as cut_e3_c0 and parameter paths
// such as event.3.delay show that the right index is used and not a default of 0.
TEST(XoscConditions, WhatEachKindWrites) {
  const XpathCase cases[] = {
      {"named after its event",
       [](Scenario& s) {
         s.actors[1].name = "cut";
         s.events.assign(4, s.events[0]);
       },
       "//Condition/@name", "cut_e3_c0"},
      {"reach at least 0.5 m", [](Scenario& s) { s.events[3].when[0].value = 0.2f; },
       "//DistanceCondition/@value", "0.5"},
      {"reach a bound distance",
       [](Scenario& s) {
         // The value 0.2 would be raised to 0.5, as in the row before. Once bound, it is a
         // reference to which that limit is not applied.
         s.events[3].when[0].value = 0.2f;
         bindParameter(s, "r", 3.0f, "event.3.when.0.value");
       },
       "//DistanceCondition/@value", "$r"},
      {"reach: the point", [](Scenario& s) { s.events[3].when[0].at.s = 220.0f; },
       "//DistanceCondition/Position/LanePosition/@s", "220"},
      {"collides with anyone",
       [](Scenario& s) {
         s.events[3].when[0].kind = kTriggerCollides;
         // -1 stands for no particular actor, so the condition names a type of object and not an
         // entity.
         s.events[3].when[0].other = -1;
       },
       "//CollisionCondition/ByType/@type", "vehicle"},
      {"collides with the ego", [](Scenario& s) { s.events[3].when[0].kind = kTriggerCollides; },
       "//CollisionCondition/EntityRef/@entityRef", "Ego"},
      {"a bound delay", [](Scenario& s) { bindParameter(s, "d", 1.0f, "event.3.delay"); },
       "//Condition/@delay", "$d"},
      {"after the end of event 0",
       [](Scenario& s) {
         // A storyboard reference goes by name, so event 0 gets one that can be recognised; end
         // selects its end over its start.
         s.events[0].name = "brake";
         s.events[3].when[0].kind = kTriggerAfterEvent;
         s.events[3].when[0].event = 0;
         s.events[3].when[0].end = true;
       },
       "//StoryboardElementStateCondition[@storyboardElementRef='brake']/@state", "endTransition"},
      {"closer than nobody measures to its subject",
       [](Scenario& s) {
         s.events[3].when[0].kind = kTriggerCloserThan;
         s.events[3].when[0].subject = 2;
         // The scene has three actors, so index 9 names none of them. The distance is then
         // measured to the subject itself, which keeps the entity reference valid.
         s.events[3].when[0].other = 9;
       },
       "//ByEntityCondition/EntityCondition/RelativeDistanceCondition/@entityRef", "Ped"},
      {"the subject triggers",
       [](Scenario& s) {
         s.events[3].when[0].kind = kTriggerTimeToCollision;
         // The subject replaces the event's own actor, Lead, as the entity that triggers.
         s.events[3].when[0].subject = 2;
       },
       "//TriggeringEntities/EntityRef/@entityRef", "Ped"},
      {"speed above",
       [](Scenario& s) {
         s.events[3].when[0].kind = kTriggerSpeed;
         s.events[3].when[0].greater = true;
       },
       "//SpeedCondition/@rule", "greaterThan"},
      {"at a time", [](Scenario& s) { s.events[3].when[0].kind = kTriggerAtTime; },
       "//ByValueCondition/SimulationTimeCondition/@value", "2"},
      {"an unknown kind writes the frame only", [](Scenario& s) { s.events[3].when[0].kind = 99; },
       "//Condition/*", "(none)"},
  };
  for (const XpathCase& c : cases) {
    EventScene scene;
    // The base that the rows alter. A row that sets another kind keeps the rest of the condition
    // at its defaults; the collision with the ego relies on the default other actor being index 0.
    ScenarioCondition reach;
    reach.kind = kTriggerReachesPoint;
    reach.at = {scene.x.map.road, 4, 200.0f, 0.0f};
    scene.s.events[0].when = {reach};
    scene.s.events.assign(4, scene.s.events[0]);
    c.setup(scene.s);
    pugi::xml_document doc;
    ASSERT_TRUE(parseFragment(doc, scene.condition(3, 0))) << c.name;
    EXPECT_EQ(attrAt(doc, c.xpath), c.expected) << c.name;
  }
}

TEST(XoscConditions, SignalStepNamesItsState) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  Scenario s;
  s.actors = {actorAt("Car", x.map.west, 2, 100.0f)};
  ScenarioCondition c;
  c.kind = kTriggerSignalStep;
  c.node = x.map.node;
  c.road = x.map.south;
  ScenarioEvent e;
  e.when = {c};
  s.events = {e};
  // Used only to ask for the light's id, which comes from the junction and the approach road and
  // so holds for all the states below.
  XoscWriter probe(x.map.net, x.map.cache, s, x.stats);
  const std::string id = std::to_string(probe.signalIdFor(x.map.node, x.map.south));
  struct Case {
    int32_t state;
    const char* lamps;
  };
  // States 0, 1 and 2 are green, yellow and red. Values outside are held to the nearest end: 7 is
  // written as red and -3 as green.
  for (const Case k : {Case{0, "off;off;on"}, Case{1, "off;on;off"}, Case{2, "on;off;off"},
                       Case{7, "on;off;off"}, Case{-3, "off;off;on"}}) {
    s.events[0].when[0].state = k.state;
    XoscWriter w(x.map.net, x.map.cache, s, x.stats);
    pugi::xml_document doc;
    ASSERT_TRUE(
        parseFragment(doc, xmlOf([&](XmlOut& xml) { EXPECT_TRUE(w.writeCondition(xml, 0, 0)); })));
    EXPECT_EQ(attrAt(doc, "//TrafficSignalCondition/@name"), id);
    EXPECT_EQ(attrAt(doc, "//TrafficSignalCondition/@state"), k.lamps) << k.state;
  }
}

// A walker stands where its crossing ends, as ours does: the document stops
// it, at once, when its own crossing's path ends; a player would otherwise
// walk on at the speed it had, off the far side of the road.
TEST(XoscActions, AWalkerStopsWhereItsCrossingEnds) {
  for (const int32_t index : {4, 5}) {  // crossing and sudden pedestrian
    const XoscMap<StraightRoadMap> x{straightRoadMap()};
    Scenario s;
    ASSERT_TRUE(buildScenario(index, x.map.net, x.map.cache, 0, -1, 0.0f, s)) << index;
    // The queries below find the walker through actor 1, so this must hold before they mean
    // anything.
    ASSERT_EQ(s.actors[1].kind, kPedestrian);
    bool ok = false;
    std::string error;
    const std::string text = documentOf(x.map, x.stats, s, &ok, &error);
    // Stops here with the writer's own message if the export was refused, before the text is
    // parsed.
    ASSERT_TRUE(ok) << error;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const std::string group =
        "//ManeuverGroup[Actors/EntityRef/@entityRef='" + s.actors[1].name + "']";
    // The crossing: a path the walker follows, its action named after event 0.
    const std::string cross =
        attrAt(doc, group + "//Action[PrivateAction/RoutingAction/FollowTrajectoryAction]/@name");
    EXPECT_EQ(cross, "cross0") << index;
    // One event of the walker's own sets its speed to 0 at once when that
    // action ends.
    const std::string stop =
        group + "//Event[.//StoryboardElementStateCondition[@storyboardElementType='action' and " +
        "@storyboardElementRef='" + cross + "' and @state='endTransition']]";
    // Exactly one, because the two checks below read only the first match and would not notice a
    // second stop. The query includes the action name found above, so it also ties the stop to
    // this crossing.
    EXPECT_EQ(countOf(doc, stop), 1) << index;
    EXPECT_EQ(attrAt(doc, stop + "//AbsoluteTargetSpeed/@value"), "0") << index;
    EXPECT_EQ(attrAt(doc, stop + "//SpeedActionDynamics/@dynamicsShape"), "step") << index;
  }
}
