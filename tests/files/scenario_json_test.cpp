/*
 * Checks that a scenario survives being written to JSON and read back, and that the reader fills
 * in, clamps or refuses what the text gives it. One richly filled scenario is written, read and
 * written again; altered copies of it then show which values the writer leaves out. The tests of
 * defaults, clamps, the older trigger form and wrong kinds start from JSON text instead, and look
 * at the fields read or at the message of the exception thrown. Each test builds its own values,
 * so they can run in any order.
 */
#include "files/scenario_json.h"

#include <gtest/gtest.h>

#include <string>

#include "files/json_internal.h"

using namespace tarvane;

namespace {

// Json::parse throws on malformed text, so a typing slip in a test's JSON ends that test with an
// exception rather than giving a default scenario.
Scenario readScenario(const char* text) { return scenarioFromJson(Json::parse(text)); }

// A scenario with every field away from its default.
Scenario fullScenario() {
  Scenario s;
  // The three escaped bytes are one UTF-8 arrow, so the name also tests text outside ASCII. A hex
  // escape takes in every hex digit that follows it; the space after the last one ends it, and a
  // letter from a to f put there would change the byte.
  s.name = "Cut-in \xe2\x86\x92 left";
  s.kind = "cut-in";
  s.duration = 42.5f;
  s.notes = "two lanes";
  s.tags = {"ncap", "highway"};
  s.hidden = {1};
  s.traffic = {12, 20.5f, 77};
  s.environment.enabled = true;
  s.environment.date = {2025, 12, 24};
  s.environment.hour = 17.25f;
  s.environment.animate = true;
  s.environment.cloud = 6;
  s.environment.fog = 300.0f;
  s.environment.precip = 2;
  s.environment.precipRate = 1.5f;
  s.environment.wind = {4.5f, 270.0f};
  s.environment.temperature = -3.0f;
  s.environment.friction = 0.4f;
  s.environment.wetness = 3;

  ScenarioActor ego;
  ego.name = "Ego";
  ego.ego = true;
  ego.road = 4;
  ego.lane = 1;
  ego.s = 12.3f;
  ego.speed = 27.7f;
  ego.control = 1;
  ego.route = {{4, 1, 12.3f, 0.0f}, {9, 0, 80.0f, 0.5f}};
  ScenarioActor truck;
  truck.kind = 1;
  truck.catalog = "truck_small";
  truck.reverse = true;
  truck.lateral = -0.4f;
  s.actors = {ego, truck};

  ScenarioEvent gap;
  gap.actor = 1;
  gap.action = 5;
  gap.other = 0;
  gap.gap = 2.5f;
  gap.timeGap = true;
  gap.any = true;
  gap.delay = 0.75f;
  gap.name = "keep";
  ScenarioCondition closer;
  closer.kind = 1;
  closer.subject = 1;
  closer.other = 0;
  closer.value = 30.0f;
  closer.greater = true;
  closer.at = {4, 0, 50.0f, 0.0f};
  ScenarioCondition signal;
  signal.kind = 11;
  signal.node = 3;
  signal.road = 4;
  signal.state = 2;
  signal.step = 3;
  ScenarioCondition after;
  after.kind = 12;
  after.event = 1;
  after.end = true;
  // The tests find these by position: 0 is the kind 1 condition, 1 the signal condition of kind
  // 11, 2 the After event condition of kind 12.
  gap.when = {closer, signal, after};
  ScenarioEvent sync;
  sync.action = 7;
  sync.other = 1;
  sync.target = 10.0f;
  sync.syncAt = {4, 1, 90.0f, 0.0f};
  sync.masterAt = {9, 0, 20.0f, 0.25f};
  ScenarioEvent path;
  path.action = 8;
  path.path = {{1.0f, 0.5f, 2.0f}, {3.0f, 0.5f, 4.0f}};
  ScenarioEvent sideways;
  sideways.action = 6;
  sideways.offset = 0.8f;
  ScenarioEvent setSignal;
  setSignal.action = 9;
  setSignal.node = 3;
  // Differs from the signal condition's step of 3, so a step read into the wrong record would
  // show.
  setSignal.step = 2;
  // The order matters to the tests below, which use the index: 0 has action 5, 1 action 7, 2
  // action 8 (the path), 3 action 6 (the sideways move) and 4 action 9. Add new events at the end,
  // and raise the expected count of 5.
  s.events = {gap, sync, path, sideways, setSignal};

  // The first criterion has no position and the second has one on road 9, so both the left-out and
  // the written form of the point are covered.
  s.criteria = {{2, 1, 5.0f, {}}, {5, -1, 1.5f, {9, 0, 100.0f, 0.0f}}};
  ScenarioParameter speed;
  speed.name = "egoSpeed";
  speed.unit = 1;
  speed.value = 50.0f;
  speed.dist = 2;
  speed.lo = 30.0f;
  speed.hi = 70.0f;
  speed.step = 5.0f;
  speed.list = {30.0f, 50.0f, 70.0f};
  s.params = {speed};
  s.bindings = {{"actor.0.speed", 0}};
  return s;
}

// Gives the message of the exception that reading throws, or an empty string when the text is
// accepted, so a wrongly accepted text fails the comparison with its expected message. The base
// class is caught because the cases throw both type_error and out_of_range.
std::string scenarioReadError(const char* text) {
  try {
    scenarioFromJson(Json::parse(text));
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ScenarioJson, EveryFieldSurvivesAWriteAndARead) {
  const Scenario s = fullScenario();
  const std::string text = scenarioToJsonText(s);
  const Scenario back = scenarioFromJson(Json::parse(text));
  // Equal texts alone do not prove that a field was kept: one the writer forgets is missing from
  // both. The checks of single fields below cover that, so a new field needs its own line there as
  // well as a value in fullScenario.
  EXPECT_EQ(scenarioToJsonText(back), text);
  EXPECT_EQ(back.name, s.name);
  EXPECT_EQ(back.tags, s.tags);
  EXPECT_EQ(back.hidden, s.hidden);
  EXPECT_EQ(back.traffic.seed, 77u);
  EXPECT_EQ(back.environment.date, s.environment.date);
  EXPECT_EQ(back.environment.wind, s.environment.wind);
  // Compared exactly, although 0.4 has no exact float form: the text must carry enough digits to
  // give the same float back.
  EXPECT_EQ(back.environment.friction, 0.4f);
  // ASSERT stops the test here if the count is wrong, before the lines below index past the end.
  ASSERT_EQ(back.actors.size(), 2u);
  EXPECT_EQ(back.actors[0].route, s.actors[0].route);
  EXPECT_EQ(back.actors[0].control, 1);
  EXPECT_EQ(back.actors[1].catalog, "truck_small");
  EXPECT_EQ(back.actors[1].lateral, -0.4f);
  ASSERT_EQ(back.events.size(), 5u);
  const ScenarioEvent& gap = back.events[0];
  ASSERT_EQ(gap.when.size(), 3u);
  EXPECT_EQ(gap.when[0].at, s.events[0].when[0].at);
  EXPECT_TRUE(gap.when[0].greater);
  EXPECT_EQ(gap.when[1].state, 2);
  EXPECT_EQ(gap.when[1].step, 3);  // the step a signal condition waits for
  EXPECT_EQ(gap.when[2].event, 1);
  EXPECT_TRUE(gap.when[2].end);
  EXPECT_TRUE(gap.any && gap.timeGap);
  EXPECT_EQ(gap.delay, 0.75f);
  EXPECT_EQ(gap.gap, 2.5f);
  EXPECT_EQ(back.events[1].masterAt, s.events[1].masterAt);
  EXPECT_EQ(back.events[2].path, s.events[2].path);
  EXPECT_EQ(back.events[3].offset, 0.8f);
  EXPECT_EQ(back.events[4].step, 2);
  EXPECT_EQ(back.criteria[1].at, s.criteria[1].at);
  EXPECT_EQ(back.params[0].list, s.params[0].list);
  EXPECT_EQ(back.bindings[0].field, "actor.0.speed");
}

TEST(ScenarioJson, DroppedValuesReadBackAsDefaultsAndLeaveTheTextEqual) {
  // Each change sets a field that its record's kind or action does not use. Only the writer runs
  // on the two scenarios, so equal texts mean that the writer itself leaves the values out.
  const Scenario base = fullScenario();
  Scenario changed = base;
  changed.events[0].path = {{9.0f, 9.0f, 9.0f}};  // not a path action
  changed.events[0].when[0].node = 8;             // node only for a signal step
  changed.events[0].when[1].event = 4;            // event only for After event
  changed.events[1].offset = 3.0f;                // offset only for Move sideways
  changed.criteria[0].at = {0, 2, 7.0f, 1.0f};    // a point without a road
  EXPECT_EQ(scenarioToJsonText(changed), scenarioToJsonText(base));

  Scenario quiet = base;
  quiet.events[0].delay = -1.0f;
  // With no vehicles the other traffic values are not kept either: speed 20.5 and seed 77 come
  // back as the defaults 13.9 and 1.
  quiet.traffic.vehicles = 0;
  // Switching the environment off loses its settings in the saved form: cloud was 6 and reads back
  // as 0.
  quiet.environment.enabled = false;
  quiet.params.clear();
  const Scenario back = scenarioFromJson(scenarioToJson(quiet));
  EXPECT_EQ(back.events[0].delay, 0.0f);
  EXPECT_EQ(back.traffic.vehicles, 0);
  EXPECT_FLOAT_EQ(back.traffic.speed, 13.9f);
  EXPECT_EQ(back.traffic.seed, 1u);
  EXPECT_FALSE(back.environment.enabled);
  EXPECT_EQ(back.environment.cloud, 0);
  EXPECT_TRUE(back.bindings.empty());  // bindings go with their parameters
}

TEST(ScenarioJson, KeysComeInByteOrder) {
  // A default scenario shows which keys are written regardless: the empty lists of actors and
  // events, and the empty kind. Traffic, environment, tags and params are absent. The comparison
  // is of the whole text, so a new key that is written by default changes it.
  EXPECT_EQ(scenarioToJsonText(Scenario{}),
            R"({"actors":[],"duration":30.0,"events":[],"kind":"","name":"Scenario"})");
}

TEST(ScenarioJson, EnvironmentPresenceAndClamps) {
  // The presence of the key is what enables the environment; an empty object is enough, and every
  // setting then takes its default.
  Scenario s = readScenario(R"({"environment": {}})");
  EXPECT_TRUE(s.environment.enabled);
  EXPECT_EQ(s.environment.date, (std::array<int32_t, 3>{2026, 6, 21}));
  EXPECT_EQ(s.environment.hour, 12.0f);
  EXPECT_EQ(s.environment.temperature, 20.0f);
  EXPECT_EQ(s.environment.friction, 1.0f);
  EXPECT_EQ(s.environment.cloud + s.environment.precip + s.environment.wetness, 0);
  EXPECT_EQ(s.environment.fog + s.environment.precipRate + s.environment.wind[0], 0.0f);

  s = readScenario(R"({"environment": {"date": [2025, 1], "wind": [1, 2, 3], "friction": 0,
                               "cloud": 9, "precip": -1, "wetness": 7}})");
  // An array of the wrong length is ignored as a whole: the 2025 of the two-number date is not
  // used, nor are the first two of the three wind numbers.
  EXPECT_EQ(s.environment.date, (std::array<int32_t, 3>{2026, 6, 21}));
  EXPECT_EQ(s.environment.wind, (std::array<float, 2>{0.0f, 0.0f}));
  // Numbers out of range move to the nearest limit instead of failing: friction 0 becomes 0.05
  // and, further down, 2 becomes 1.5.
  EXPECT_EQ(s.environment.friction, 0.05f);
  EXPECT_EQ(s.environment.cloud, 8);
  EXPECT_EQ(s.environment.precip, 0);
  EXPECT_EQ(s.environment.wetness, 4);
  EXPECT_EQ(readScenario(R"({"environment": {"friction": 2}})").environment.friction, 1.5f);

  // Kinds and other choices given as numbers are clamped at both ends too: actor kind 12 becomes 7
  // and -3 becomes 0, event action 40 becomes 11, condition kind 13 becomes 12. Raising a highest
  // kind means changing the number expected here.
  s = readScenario(R"({"actors": [{"kind": 12, "control": 5}, {"kind": -3}],
               "criteria": [{"kind": 99}], "params": [{"unit": 9, "dist": -2}],
               "events": [{"action": 40, "when": [{"kind": 13}]}]})");
  EXPECT_EQ(s.actors[0].kind, 7);
  EXPECT_EQ(s.actors[0].control, 1);
  EXPECT_EQ(s.actors[1].kind, 0);
  EXPECT_EQ(s.criteria[0].kind, 7);
  EXPECT_EQ(s.criteria[0].actor, -1);
  EXPECT_EQ(s.criteria[0].value, 1.5f);
  EXPECT_EQ(s.params[0].unit, 4);
  EXPECT_EQ(s.params[0].dist, 0);
  EXPECT_EQ(s.params[0].name, "p");
  EXPECT_EQ(s.params[0].step, 1.0f);
  EXPECT_EQ(s.events[0].action, 11);
  EXPECT_EQ(s.events[0].when[0].kind, 12);
}

TEST(ScenarioJson, LegacyTriggerOnTheEvent) {
  // An event with a trigger and no list of conditions gets one condition made from its own fields.
  // The second event has an empty list and no trigger, and must stay without conditions.
  Scenario s = readScenario(R"({"events": [{"trigger": 5, "other": 2}, {"when": []},
                                   {"trigger": 1, "value": 15}]})");
  ASSERT_EQ(s.events.size(), 3u);
  ASSERT_EQ(s.events[0].when.size(), 1u);
  const ScenarioCondition& c = s.events[0].when[0];
  // Trigger numbers are not always condition kinds: 5 turns into kind 2, while 1 stays 1 in the
  // third event. The event's other is copied into the condition and also kept on the event.
  EXPECT_EQ(c.kind, 2);
  EXPECT_EQ(c.value, 2.0f);
  EXPECT_EQ(c.subject, -1);
  EXPECT_EQ(c.other, 2);
  EXPECT_EQ(c.event, -1);
  EXPECT_EQ(c.at, (LanePos{0, -1, 0.0f, 0.0f}));
  EXPECT_EQ(s.events[0].other, 2);
  EXPECT_TRUE(s.events[1].when.empty());
  EXPECT_EQ(s.events[2].when[0].kind, 1);
  EXPECT_EQ(s.events[2].when[0].value, 15.0f);
}

TEST(ScenarioJson, WrongKindsFail) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The messages are the JSON library's own, compared in full, so a library update that rewords
  // them fails here without any change in the reader. In the path cases a point of two numbers
  // fails on index 2, its third coordinate, and a bare number fails because it cannot be indexed.
  const Case cases[] = {
      {"5", "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"actors": [3]})", "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"events": [{"when": [true]}]})",
       "[json.exception.type_error.306] cannot use value() with boolean"},
      {R"({"actors": [{"speed": "fast"}]})",
       "[json.exception.type_error.302] type must be number, but is string"},
      {R"({"name": 1})", "[json.exception.type_error.302] type must be string, but is number"},
      {R"({"actors": [{"ego": 1}]})",
       "[json.exception.type_error.302] type must be boolean, but is number"},
      {R"({"events": [{"path": [[1, 2]]}]})",
       "[json.exception.out_of_range.401] array index 2 is out of range"},
      {R"({"events": [{"path": [7]}]})",
       "[json.exception.type_error.304] cannot use at() with number"},
      {R"({"tags": {}})", "[json.exception.type_error.302] type must be array, but is object"},
  };
  for (const Case& c : cases) EXPECT_EQ(scenarioReadError(c.text), c.error) << c.text;
  // Positions that are not objects read as no position.
  EXPECT_EQ(readScenario(R"({"criteria": [{"at": 4}]})").criteria[0].at,
            (LanePos{0, -1, 0.0f, 0.0f}));
}

// Records given as {} take the documented default of every key.
TEST(ScenarioJson, MissingKeysTakeTheirDocumentedDefaults) {
  const Scenario s = readScenario(R"({"actors": [{}], "events": [{"when": [{}]}], "criteria": [{}],
                             "params": [{}], "bindings": [{}], "traffic": {}})");
  // at() throws if the reader dropped an empty record, where plain indexing would be undefined.
  const ScenarioActor& a = s.actors.at(0);
  const ScenarioEvent& e = s.events.at(0);
  const ScenarioCondition& c = e.when.at(0);
  const ScenarioParameter& p = s.params.at(0);
  struct Case {
    const char* key;
    double got, want;
  };
  // All values go through double so that one table holds ints, bools and floats. The comparison is
  // exact, hence double(13.9f): the float nearest to 13.9 is about 13.8999996, which the double
  // 13.9 does not equal. Defaults such as 1.5 or 20 are exact in both types and need no cast.
  const Case cases[] = {
      {"scenario duration", s.duration, 30},
      {"traffic vehicles", double(s.traffic.vehicles), 0},
      {"traffic speed", s.traffic.speed, double(13.9f)},
      {"traffic seed", double(s.traffic.seed), 1},
      {"environment enabled", double(s.environment.enabled), 0},
      {"actor kind", double(a.kind), 0},
      {"actor ego", double(a.ego), 0},
      {"actor road", double(a.road), 0},
      {"actor lane", double(a.lane), -1},
      {"actor s", a.s, 0},
      {"actor speed", a.speed, double(13.9f)},
      {"actor reverse", double(a.reverse), 0},
      {"actor lateral", a.lateral, 0},
      {"actor control", double(a.control), 0},
      {"event actor", double(e.actor), 0},
      {"event action", double(e.action), 0},
      {"event target", e.target, 0},
      {"event lane", double(e.lane), -1},
      {"event duration", e.duration, 2},
      {"event road", double(e.road), 0},
      {"event any", double(e.any), 0},
      {"event delay", e.delay, 0},
      {"event other", double(e.other), 0},
      {"event gap", e.gap, 20},
      {"event timeGap", double(e.timeGap), 0},
      {"event offset", e.offset, 0},
      {"event node", double(e.node), 0},
      {"event step", double(e.step), 0},
      {"condition kind", double(c.kind), 0},
      {"condition subject", double(c.subject), -1},
      {"condition other", double(c.other), 0},
      {"condition value", c.value, 2},
      {"condition greater", double(c.greater), 0},
      {"condition node", double(c.node), 0},
      {"condition road", double(c.road), 0},
      {"condition state", double(c.state), 0},
      {"condition step", double(c.step), 0},
      {"condition event", double(c.event), -1},
      {"condition end", double(c.end), 0},
      {"criterion kind", double(s.criteria.at(0).kind), 0},
      {"criterion actor", double(s.criteria[0].actor), -1},
      {"criterion value", s.criteria[0].value, 1.5},
      {"parameter unit", double(p.unit), 0},
      {"parameter value", p.value, 0},
      {"parameter dist", double(p.dist), 0},
      {"parameter lo", p.lo, 0},
      {"parameter hi", p.hi, 0},
      {"parameter step", p.step, 1},
      {"binding param", double(s.bindings.at(0).param), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.key;
  EXPECT_EQ(s.name, "Scenario");
  EXPECT_TRUE(s.kind.empty() && s.notes.empty() && s.tags.empty() && s.hidden.empty());
  EXPECT_EQ(a.name, "NPC");
  EXPECT_TRUE(a.catalog.empty() && a.route.empty());
  EXPECT_TRUE(e.name.empty() && e.path.empty());
  const LanePos none{0, -1, 0.0f, 0.0f};
  EXPECT_EQ(e.syncAt, none);
  EXPECT_EQ(e.masterAt, none);
  EXPECT_EQ(c.at, none);
  EXPECT_EQ(s.criteria[0].at, none);
  EXPECT_EQ(p.name, "p");
  EXPECT_TRUE(p.list.empty());
  EXPECT_TRUE(s.bindings[0].field.empty());
}
