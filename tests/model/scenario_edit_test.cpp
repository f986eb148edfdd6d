/*
 * Pins down what happens to a scenario's index-based links when parts of it are removed, and how
 * text paths lead to its float fields. Actors, events, criteria, hidden entries and bindings refer
 * to one another by position, so a removal has to drop or renumber references as well as erase an
 * element. The editing tests start from a small scenario built by the helpers below, remove
 * something and check the surviving links. Later tests cover the actor kind table, path lookup and
 * the writing of parameter values through bindings, then lane geometry and signal queries on roads
 * and nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "model/scenario.h"

using namespace tarvane;

namespace {

// Condition kind whose event field holds an event index. It must match the value the scenario code
// treats that way, or the renumbering checks on conditions would fail.
constexpr int32_t kAfterEvent = 12;

ScenarioActor actor(const std::string& name, bool ego = false) {
  ScenarioActor a;
  a.name = name;
  a.ego = ego;
  return a;
}

ScenarioEvent eventOf(int32_t actorIndex, std::vector<ScenarioCondition> when = {}) {
  ScenarioEvent e;
  e.actor = actorIndex;
  e.when = std::move(when);
  return e;
}

ScenarioCondition afterEvent(int32_t event) {
  ScenarioCondition c;
  c.kind = kAfterEvent;
  c.event = event;
  return c;
}

// Lists the binding paths in stored order, so one comparison catches a dropped, rewritten or
// reordered binding.
std::vector<std::string> fields(const Scenario& s) {
  std::vector<std::string> out;
  for (const ScenarioBinding& b : s.bindings) out.push_back(b.field);
  return out;
}

// Ego, Lead, Cut with an event each; event 2 (Cut's) waits for Lead's event.
Scenario threeActors() {
  Scenario s;
  s.actors = {actor("Ego", true), actor("Lead"), actor("Cut")};
  // Both subject and other point at actor 1, so removing Lead has to repair two references in one
  // condition that itself survives.
  ScenarioCondition aboutLead;
  aboutLead.kind = 1;
  aboutLead.subject = 1;
  aboutLead.other = 1;
  ScenarioEvent egoEvent = eventOf(0, {aboutLead});
  egoEvent.other = 2;
  // The two waits are ordered so that either removal leaves one condition with index 0: removing
  // event 1 drops the first and keeps 0 as it is, while removing event 0 drops the second and
  // lowers 1 to 0.
  s.events = {egoEvent, eventOf(1), eventOf(2, {afterEvent(1), afterEvent(0)})};
  s.criteria = {{0, 1, 0.0f, {}}, {0, 2, 0.0f, {}}};
  s.hidden = {1, 2};
  s.params = {ScenarioParameter{}};
  // One path for each outcome of removing actor 1: index lowered, binding dropped, event index
  // lowered because Lead's event goes too, a prefix that merely starts with "actor", and an index
  // below the removed one.
  s.bindings = {{"actor.2.speed", 0},
                {"actor.1.lateral", 0},
                {"event.2.delay", 0},
                {"actorx.1.speed", 0},
                {"actor.0.s", 0}};
  return s;
}

}  // namespace

TEST(ScenarioEdit, RemovingAnActorRenumbersEverythingThatNamesActors) {
  Scenario s = threeActors();
  s.removeActor(1);
  // The fatal form of the check stops the test here on a wrong size, so the indexing below cannot
  // run past the end.
  ASSERT_EQ(s.actors.size(), 2u);
  EXPECT_EQ(s.actors[1].name, "Cut");
  // Lead's event went, and the After-event condition that waited for it.
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].actor, 1);
  ASSERT_EQ(s.events[1].when.size(), 1u);
  EXPECT_EQ(s.events[1].when[0].event, 0);
  // A condition on the removed actor measures its own actor and against actor 0.
  EXPECT_EQ(s.events[0].when[0].subject, -1);
  EXPECT_EQ(s.events[0].when[0].other, 0);
  // The event's other actor was Cut at index 2, which is now 1.
  EXPECT_EQ(s.events[0].other, 1);
  // A criterion about the removed actor stays in the list with actor -1, while the one about Cut
  // moves from 2 to 1.
  EXPECT_EQ(s.criteria[0].actor, -1);
  EXPECT_EQ(s.criteria[1].actor, 1);
  // Hidden entry 1 named Lead and is dropped; entry 2 becomes 1.
  EXPECT_EQ(s.hidden, (std::vector<int32_t>{1}));
  // Lead's event 1 went with it, so event 2 became event 1.
  EXPECT_EQ(fields(s), (std::vector<std::string>{"actor.1.speed", "event.1.delay", "actorx.1.speed",
                                                 "actor.0.s"}));
  EXPECT_TRUE(s.actors[0].ego);
}

TEST(ScenarioEdit, TheLastActorStaysAndTheEgoPassesToActorZero) {
  Scenario one;
  one.actors = {actor("Only", true)};
  // Indices -1 and 1 are out of range, and 0 is refused because it would leave the scenario
  // without actors.
  for (int32_t i : {-1, 0, 1}) one.removeActor(i);
  EXPECT_EQ(one.actors.size(), 1u);

  Scenario s = threeActors();
  s.removeActor(0);
  ASSERT_EQ(s.actors.size(), 2u);
  EXPECT_EQ(s.actors[0].name, "Lead");
  EXPECT_TRUE(s.actors[0].ego);
  EXPECT_FALSE(s.actors[1].ego);

  Scenario noEgo = threeActors();
  // Even when the removed actor was not the ego, a removal that leaves no ego marks actor 0.
  noEgo.actors[0].ego = false;
  noEgo.removeActor(2);
  EXPECT_TRUE(noEgo.actors[0].ego);
}

TEST(ScenarioEdit, RemovingAnEventRenumbersConditionsAndPaths) {
  Scenario s = threeActors();
  // Only the event index in a path shifts. The 0 after "when" is a condition index and stays, so
  // event.2.when.0.value becomes event.1.when.0.value.
  s.bindings = {{"event.2.when.0.value", 0}, {"event.0.decel", 0}, {"actor.0.speed", 0}};
  s.removeEvent(0);
  ASSERT_EQ(s.events.size(), 2u);
  ASSERT_EQ(s.events[1].when.size(), 1u);
  EXPECT_EQ(s.events[1].when[0].event, 0);
  EXPECT_EQ(fields(s), (std::vector<std::string>{"event.1.when.0.value", "actor.0.speed"}));
  // Two events are left, so -1 and 2 lie just outside the range on either side and change nothing.
  for (int32_t i : {-1, 2}) s.removeEvent(i);
  EXPECT_EQ(s.events.size(), 2u);
}

TEST(ScenarioEdit, RemovingAParameterDropsItsBindings) {
  Scenario s;
  s.params.resize(3);
  // Parameter 1 is bound twice, so both "b" and "d" must go, while "c" follows its parameter from
  // 2 to 1.
  s.bindings = {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 1}};
  s.removeParameter(1);
  EXPECT_EQ(s.params.size(), 2u);
  ASSERT_EQ(s.bindings.size(), 2u);
  EXPECT_EQ(s.bindings[0].param, 0);
  EXPECT_EQ(s.bindings[1].field, "c");
  EXPECT_EQ(s.bindings[1].param, 1);
  s.removeParameter(5);
  EXPECT_EQ(s.params.size(), 2u);
}

TEST(ScenarioEdit, EventNames) {
  Scenario s;
  s.actors = {actor("Ego", true), actor("Lead")};
  s.events.resize(5);
  s.events[3].actor = 1;
  // Index 7 has no actor, so the generated name uses "actor" in place of an actor's name.
  s.events[4].actor = 7;
  s.events[0].name = "brake";
  EXPECT_EQ(s.eventName(0), "brake");
  EXPECT_EQ(s.eventName(3), "Lead_e3");
  EXPECT_EQ(s.eventName(4), "actor_e4");
  EXPECT_EQ(s.eventName(5), "event");
  EXPECT_EQ(s.eventName(-1), "event");
}

// The return value tells whether the binding survives; false means the path named the removed
// element. The path is edited in place, and its text is checked only when it is kept. A rewritten
// index loses leading zeros, so 02 becomes 1, and a number too long to read is left untouched.
TEST(ScenarioEdit, RenameIndexedPath) {
  struct Case {
    const char* path;
    const char* prefix;
    int32_t removed;
    bool kept;
    const char* after;
  };
  const Case cases[] = {
      {"actor.2.speed", "actor", 1, true, "actor.1.speed"},
      {"actor.1.lateral", "actor", 1, false, ""},
      {"actor.0.s", "actor", 1, true, "actor.0.s"},
      {"actor.7", "actor", 3, true, "actor.6"},
      {"actorx.1.speed", "actor", 0, true, "actorx.1.speed"},
      {"event.1.delay", "actor", 0, true, "event.1.delay"},
      {"actor.02.speed", "actor", 1, true, "actor.1.speed"},
      {"actor..speed", "actor", 0, false, ""},  // a missing number reads as 0
      {"actor.1234567890123456789012345.speed", "actor", 0, true,
       "actor.1234567890123456789012345.speed"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(renameIndexedPath(path, c.prefix, c.removed), c.kept) << c.path;
    if (c.kept) {
      EXPECT_EQ(path, c.after) << c.path;
    }
  }
}

TEST(ScenarioEdit, SplitPath) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitPath("actor.1.speed"), (V{"actor", "1", "speed"}));
  EXPECT_EQ(splitPath(""), V{});
  EXPECT_EQ(splitPath("a..b"), (V{"a", "", "b"}));
  // A trailing dot adds no empty part, unlike a leading or doubled dot, which does.
  EXPECT_EQ(splitPath("a.b."), (V{"a", "b"}));
  EXPECT_EQ(splitPath(".a"), (V{"", "a"}));
}

TEST(ActorKinds, TableAndLookups) {
  const std::vector<ActorKind>& kinds = actorKinds();
  ASSERT_EQ(kinds.size(), 21u);
  EXPECT_EQ(kinds[14].id, "ncap-gvt");
  EXPECT_EQ(kinds[14].length, 4.02f);
  EXPECT_EQ(kinds[20].label, "Debris (tyre)");
  EXPECT_TRUE(kinds[6].model.empty());  // the bus is drawn without a model
  EXPECT_FALSE(kinds[0].model.empty());
  EXPECT_EQ(findActorKind("Car"), nullptr);
  // Comparing addresses shows that the lookup returns a pointer into the shared table, not to a
  // copy.
  EXPECT_EQ(findActorKind("ncap-gvt"), &kinds[14]);
  // Each base kind's default row has that base kind.
  for (int32_t k = 0; k < kBaseKindCount; ++k) {
    const ActorKind* row = findActorKind(baseKindName(k));
    ASSERT_NE(row, nullptr) << k;
    EXPECT_EQ(row->kind, k) << k;
  }

  struct Case {
    int32_t kind;
    const char* catalog;
    const char* row;
  };
  // A catalog id that does not suit the kind falls back to the kind's default row. Out-of-range
  // kinds still give a row: 9 ends up at the same one as 7, and -3 at the same one as 0.
  const Case cases[] = {{0, "truck", "car"},     {7, "", "cone"},
                        {7, "barrel", "barrel"}, {9, "", "cone"},
                        {-3, "", "car"},         {0, "nothing", "car"},
                        {5, "child", "child"},   {4, "ncap-ebt", "ncap-ebt"}};
  for (const Case& c : cases) {
    ScenarioActor a;
    a.kind = c.kind;
    a.catalog = c.catalog;
    EXPECT_EQ(a.kindInfo().id, c.row) << c.kind << " " << c.catalog;
  }
}

TEST(ScenarioParameters, FieldPathsResolve) {
  Scenario s;
  s.actors = {actor("Ego", true), actor("A"), actor("B")};
  s.events.resize(1);
  s.events[0].when.resize(2);
  struct Case {
    const char* path;
    float* field;
  };
  // The expected values are addresses inside the scenario's vectors, so this table must be built
  // after the last resize. The number 18446744073709551617 is 2^64 + 1 and would wrap to the valid
  // index 1 in 64 bits, so it has to be refused. Leading zeros are accepted, a sign is not, and
  // part names are case-sensitive. Paths ending in ahead or decel give null because they have no
  // float of their own; applyParameters works them out.
  const Case cases[] = {
      {"actor.01.speed", &s.actors[1].speed},
      {"actor.2.s", &s.actors[2].s},
      {"actor.0.lateral", &s.actors[0].lateral},
      {"event.0.target", &s.events[0].target},
      {"event.0.duration", &s.events[0].duration},
      {"event.0.gap", &s.events[0].gap},
      {"event.0.offset", &s.events[0].offset},
      {"event.0.delay", &s.events[0].delay},
      {"event.0.when.1.value", &s.events[0].when[1].value},
      {"event.0.syncat.s", &s.events[0].syncAt.s},
      {"event.0.syncat.lateral", &s.events[0].syncAt.lateral},
      {"event.0.masterat.s", &s.events[0].masterAt.s},
      {"event.0.masterat.lateral", nullptr},
      {"event.0.when.2.value", nullptr},
      {"event.0.syncAt.s", nullptr},
      {"actor.+1.speed", nullptr},
      {"actor.1.speed.x", nullptr},
      {"actor.3.speed", nullptr},
      {"actor..speed", nullptr},
      {"actor.1234567890123456789012345.speed", nullptr},
      {"actor.18446744073709551617.speed", nullptr},
      {"actor.1.ahead", nullptr},
      {"event.0.decel", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(s.resolveField({c.path, 0}), c.field) << c.path;
}

TEST(ScenarioParameters, BindingUnitsAndLookups) {
  struct Case {
    const char* path;
    int32_t unit;
  };
  // The unit comes from the path text alone, with no scenario at hand, so ahead and decel have
  // units even though resolveField finds no field for them.
  const Case cases[] = {{"actor.0.speed", 1}, {"event.0.target", 1},         {"actor.0.ahead", 2},
                        {"event.0.gap", 2},   {"event.0.syncat.lateral", 2}, {"event.0.delay", 3},
                        {"event.0.decel", 4}, {"event.0.when.0.value", 0},   {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(bindingUnit(c.path), c.unit) << c.path;

  Scenario s;
  EXPECT_EQ(s.boundParameter("actor.0.speed"), -1);
  // With two bindings on one path, the first in the list wins, giving 2.
  s.bindings = {{"actor.0.speed", 2}, {"actor.0.speed", 1}};
  EXPECT_EQ(s.boundParameter("actor.0.speed"), 2);
  EXPECT_EQ(s.boundParameter("actor.0.s"), -1);
}

TEST(ScenarioParameters, ApplyWritesFieldsInBindingOrder) {
  Scenario s;
  s.actors = {actor("A"), actor("Ego", true), actor("B")};
  s.actors[1].s = 100.0f;
  s.actors[0].s = 80.0f;   // behind the ego
  s.actors[2].s = 120.0f;  // ahead of it
  s.events.resize(2);
  s.events[0].actor = 1;
  s.events[1].actor = 5;
  s.actors[1].speed = 13.9f;
  // Each call appends a parameter and a binding that points at it, so bindings run in the order of
  // these calls. An ahead value is a distance from the ego, kept on the side where the actor
  // already is: A goes to 100 - 30 = 70 and B to 100 + 45 = 145.
  s.addParameter("Gap", 2, 30.0f, 0, 0, 0, 1, {}, "actor.0.ahead");
  s.addParameter("Gap2", 2, 45.0f, 0, 0, 0, 1, {}, "actor.2.ahead");
  s.addParameter("Self", 2, 7.0f, 0, 0, 0, 1, {}, "actor.1.ahead");
  s.addParameter("Decel", 4, 200.0f, 0, 0, 0, 1, {}, "event.0.decel");
  s.addParameter("Nobody", 4, 5.0f, 0, 0, 0, 1, {}, "event.1.decel");
  s.addParameter("Speed", 1, 20.0f, 2, 0, 0, 1, {1.0f}, "actor.1.speed");
  ASSERT_EQ(s.bindings.size(), 6u);
  EXPECT_EQ(s.bindings[5].param, 5);
  EXPECT_EQ(s.params[5].list, (std::vector<float>{1.0f}));
  s.bindings.push_back({"actor.2.lateral", 9});  // no such parameter: skipped
  s.applyParameters();
  EXPECT_EQ(s.actors[0].s, 70.0f);
  EXPECT_EQ(s.actors[2].s, 145.0f);
  EXPECT_EQ(s.actors[1].s, 100.0f);  // the ego itself does not move
  // 13.9 / 200 is below the floor; the decel binding ran before the speed one.
  EXPECT_EQ(s.events[0].duration, 0.1f);
  // Event 1 names actor 5, which does not exist, so there is no speed to work from and the
  // duration stays as it was.
  EXPECT_EQ(s.events[1].duration, 2.0f);
  EXPECT_EQ(s.actors[1].speed, 20.0f);
  EXPECT_EQ(s.actors[2].lateral, 0.0f);

  s.params[3].value = 0.05f;  // too small a deceleration changes nothing
  // A value the calculation would not give here, so finding it again shows the duration was left
  // alone.
  s.events[0].duration = 9.0f;
  s.applyParameters();
  EXPECT_EQ(s.events[0].duration, 9.0f);
  s.params[3].value = 2.0f;
  s.applyParameters();
  // The duration is the actor's speed divided by the deceleration. The speed is 20 since the first
  // apply, so 20 / 2 = 10.
  EXPECT_EQ(s.events[0].duration, 10.0f);
}

TEST(LaneQueries, DirectionCentreAndSignals) {
  Road road;
  road.profile.lanes.resize(3);
  road.profile.lanes[0].dir = -1;
  road.profile.lanes[1].dir = 0;
  road.profile.lanes[2].dir = 1;
  road.profile.fitToLanes();
  // Lanes -1 and 3 do not exist and count as direction 1, as does lane 1 with its dir of 0; only a
  // negative dir gives -1. The list starts at lane -1, hence the i + 1 below.
  const int32_t expected[] = {1, -1, 1, 1, 1};  // lanes -1 .. 3
  for (int32_t i = -1; i <= 3; ++i) EXPECT_EQ(road.laneDirection(i), expected[i + 1]) << i;
  // Three 3.5 m lanes centred on the road.
  EXPECT_FLOAT_EQ(road.profile.laneCenterOffset(0, 10.0f), -3.5f);
  EXPECT_FLOAT_EQ(road.profile.laneCenterOffset(1, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(road.profile.laneCenterOffset(-1, 10.0f), -5.25f);  // the left edge
  EXPECT_FLOAT_EQ(road.profile.laneCenterOffset(3, 10.0f), 5.25f);

  SignalGroup g;
  g.roads = {4, 5};
  EXPECT_TRUE(g.covers(4, TurnRight));
  EXPECT_FALSE(g.covers(6, TurnRight));
  // Turns are bit flags joined with |, and a group covers a movement only if both its road and its
  // turn match.
  g.turns = TurnLeft | TurnStraight;
  EXPECT_TRUE(g.covers(5, TurnStraight));
  EXPECT_FALSE(g.covers(5, TurnRight));
  g.kind = 1;  // pedestrians
  EXPECT_FALSE(g.covers(5, TurnStraight));
}

TEST(LaneQueries, WhichNodesHaveSignals) {
  Network net;
  Profile street;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") street = p;
  const uint32_t c = net.addNode(vec3(0.0f));
  for (int32_t k = 0; k < 3; ++k)
    net.addRoad(c, net.addNode(vec3(50.0f * float(k + 1), 0, 9)), street);
  const uint32_t end = net.roads[0].b;
  // Taken after the last addNode call, so the reference does not rely on nodes staying in place
  // while others are added.
  Node& node = *net.findNode(c);
  EXPECT_FALSE(net.hasSignals(c));  // priority, no program
  node.program.enabled = true;
  EXPECT_TRUE(net.hasSignals(c));
  // Switched off again so that the next check depends on the control setting alone; either one is
  // enough to give the node signals.
  node.program.enabled = false;
  node.control = ControlSignals;
  EXPECT_TRUE(net.hasSignals(c));
  // A split node reports no signals even though its control still asks for them.
  node.split = true;
  EXPECT_FALSE(net.hasSignals(c));
  net.findNode(end)->control = ControlSignals;  // one road end only
  EXPECT_FALSE(net.hasSignals(end));
  EXPECT_FALSE(net.hasSignals(999));
}
