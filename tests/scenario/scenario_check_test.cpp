/*
 * Compares the messages checkScenario gives for scenarios broken on purpose, set on a four-arm
 * junction whose node has signals. Helpers fill in a few fields of an actor, condition or event
 * and leave the rest at their defaults; the tests then spoil single fields, often with the road
 * ids 999 and 777, which the map does not have. The whole list is compared, so the wording, number
 * and order of the messages count.
 */
#include "scenario/scenario_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

using Messages = std::vector<std::string>;

ScenarioActor actorOn(const std::string& name, uint32_t road, int32_t lane, bool ego = false) {
  ScenarioActor a;
  a.name = name;
  a.road = road;
  a.lane = lane;
  a.ego = ego;
  return a;
}

ScenarioCondition condition(int32_t kind) {
  ScenarioCondition c;
  c.kind = kind;
  return c;
}

ScenarioEvent eventOf(int32_t actor, int32_t action, std::vector<ScenarioCondition> when = {}) {
  ScenarioEvent e;
  e.actor = actor;
  e.action = action;
  e.when = std::move(when);
  return e;
}

}  // namespace

TEST(ScenarioCheck, ActorsAndTheEgo) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  Scenario empty;
  EXPECT_EQ(checkScenario(m.net, empty), Messages{"A scenario has exactly one ego."});

  Scenario s;
  // Three actors share the name Car, yet the clash is reported once. Two egos draw the same
  // message as none, and it comes after those about single actors.
  s.actors = {actorOn("Car", m.west, 2, true), actorOn("Car", 999, 0), actorOn("Car", m.east, 4),
              actorOn("Walker", m.east, 1)};
  s.actors[3].kind = 5;
  // Messages number waypoints from 1: the first here is valid, the second has a lane its road
  // lacks and the third a missing road.
  s.actors[3].route = {{m.east, 1, 5.0f, 0.0f}, {m.north, 9, 5.0f, 0.0f}, {777, 0, 0.0f, 0.0f}};
  s.actors[1].ego = true;
  EXPECT_EQ(checkScenario(m.net, s),
            (Messages{"Two actors are called Car.", "Car starts on a road that no longer exists.",
                      "Car starts on a lane that no longer exists.",
                      "Walker's route: waypoint 2 is on a road or lane that no longer exists.",
                      "Walker's route: waypoint 3 is on a road or lane that no longer exists.",
                      "Walker has a route, but only vehicles follow one.",
                      "A scenario has exactly one ego."}));
}

TEST(ScenarioCheck, EventsInOrder) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  Scenario s;
  s.actors = {actorOn("Ego", m.west, 2, true), actorOn("Lead", m.west, 2)};
  // With two actors, index 2 is the first that names nobody. A subject of -1, as in `own` below,
  // is accepted without a message.
  ScenarioCondition measures = condition(1);
  measures.other = 2;
  ScenarioCondition subject = condition(6);
  subject.subject = 2;
  ScenarioCondition own = condition(6);
  own.subject = -1;
  ScenarioCondition point = condition(7);
  point.at.road = 999;
  ScenarioCondition noSignals = condition(11);
  noSignals.node = m.net.findRoad(m.west)->a;
  ScenarioCondition farRoad = condition(11);
  farRoad.node = m.node;
  farRoad.road = 999;
  // The valid counterpart of the two before it: a junction with signals and a road that reaches
  // it, so it draws no message.
  ScenarioCondition light = condition(11);
  light.node = m.node;
  light.road = m.north;
  ScenarioCondition self = condition(12);
  // This event is itself number 2 in the list, and waiting for itself is reported as waiting for
  // an event that does not exist.
  self.event = 2;
  ScenarioEvent take = eventOf(5, 4, {measures, subject, own});
  take.road = 999;
  take.name = "take";
  ScenarioEvent gap = eventOf(1, 5, {point, noSignals, farRoad, light});
  // Actor 1 is the event's own actor, so it does not count as another one to follow.
  gap.other = 1;
  ScenarioEvent lead = eventOf(1, 7, {self});
  lead.other = 0;
  lead.syncAt.road = m.west;
  ScenarioEvent path = eventOf(0, 8);
  ScenarioEvent signal = eventOf(0, 9);
  signal.node = m.net.findRoad(m.east)->b;
  // Unnamed events are called by their actor's name and their index from 0: `gap` is Lead_e1 and
  // `signal` is Ego_e4. Within an event, messages about its conditions come before those about its
  // action.
  s.events = {take, gap, lead, path, signal};
  EXPECT_EQ(checkScenario(m.net, s),
            (Messages{"An event belongs to no actor.", "take: its condition measures to nobody.",
                      "take: its condition is about an actor that does not exist.",
                      "take: the route goes to a road that no longer exists.",
                      "Lead_e1: the point it waits for is not on the map.",
                      "Lead_e1: waits for a signal at a junction without signals.",
                      "Lead_e1: waits for the light of a road that does not reach the junction.",
                      "Lead_e1: names no other actor to follow / meet.",
                      "Lead_e2: waits for an event that does not exist.",
                      "Lead_e2: its meeting points are not on the map.",
                      "Ego_e3: the path has no points.",
                      "Ego_e4: sets the signals of a junction without any."}));
}

TEST(ScenarioCheck, ParametersAndBindings) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  Scenario s;
  s.actors = {actorOn("Ego", m.west, 2, true)};
  const char* names[] = {"_ok", "9lives", "", "Speed", "Speed", "Speed", "\xc3\xa9t\xc3\xa9"};
  for (const char* n : names) {
    ScenarioParameter p;
    p.name = n;
    s.params.push_back(p);
  }
  // Seven parameters make 0 to 6 valid, so 5 passes while 7, one past the end, and -1 are
  // reported.
  s.bindings = {{"actor.0.speed", 5}, {"actor.0.s", 7}, {"actor.0.s", -1}};
  EXPECT_EQ(
      checkScenario(m.net, s),
      (Messages{"A parameter's name must start with a letter.",
                "A parameter's name must start with a letter.", "Two parameters are called Speed.",
                "A parameter's name must start with a letter.",
                "A field is bound to a parameter that does not exist.",
                "A field is bound to a parameter that does not exist."}));

  Scenario two;
  two.actors = s.actors;
  two.params.resize(2);
  two.params[1].name = "q";
  two.bindings = {{"a", 5}, {"b", 5}};
  // Both bindings are reported, although the two messages are equal.
  EXPECT_EQ(checkScenario(m.net, two),
            Messages(2, "A field is bound to a parameter that does not exist."));
}
