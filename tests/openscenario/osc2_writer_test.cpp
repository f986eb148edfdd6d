/*
 * Checks the text that a scenario becomes in OpenSCENARIO 2.0, from single names and speeds up to
 * files on disk. Where a test calls openDriveText it drops the text: it wants the OdrStats filled
 * on the way, through which openScenario2Text turns a scenario's roads and positions into those of
 * the written map. One scenario, everyKind, feeds a golden, the line checks and the export test,
 * so a change to it moves the expectations of all three.
 */
#include "openscenario/osc2_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/golden.h"
#include "support/temp_folder.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// The draft OpenSCENARIO 2.0 text. No 2.0 reader exists to check it, so
// whole texts are pinned as goldens.

namespace {

// A subject of -1 means the actor of the event itself: the time to collision on event 1 below
// comes out as time_to_collision(car_1, ego).
ScenarioCondition conditionOf(int32_t kind, float value, int32_t subject = -1, int32_t other = 0) {
  ScenarioCondition c;
  c.kind = kind;
  c.value = value;
  c.subject = subject;
  c.other = other;
  return c;
}

ScenarioEvent osc2Event(int32_t actor, int32_t action, std::vector<ScenarioCondition> when = {}) {
  ScenarioEvent e;
  e.actor = actor;
  e.action = action;
  e.when = std::move(when);
  return e;
}

// Every actor kind, every condition kind and every action kind, on the
// straight avenue.
Scenario everyKind(const StraightRoadMap& m) {
  Scenario s;
  s.name = "Every kind";
  s.notes = "Two lines\nof notes";
  // Events name actors by position in this list, so its order matters. "Car 1" and "car-1" both
  // reduce to car_1, which makes the writer number the second one car_1_2, and "Off" sits on road
  // 999, which the tests count on being absent from the map.
  s.actors = {actorAt("Ego", m.road, 4, 20.0f),        actorAt("Car 1", m.road, 4, 60.0f),
              actorAt("car-1", m.road, 5, 80.0f),      actorAt("Truck", m.road, 5, 120.0f, 1),
              actorAt("Walker", m.road, 6, 100.0f, 5), actorAt("Cone", m.road, 4, 200.0f, 7),
              actorAt("Bike", m.road, 6, 40.0f, 4),    actorAt("Off", 999, 0, 0.0f, 3)};
  s.actors[0].ego = true;
  ScenarioCondition after = conditionOf(kTriggerAfterEvent, 0.0f);
  after.event = 0;
  after.end = true;
  ScenarioCondition faster = conditionOf(kTriggerSpeed, 13.9f);
  faster.greater = true;
  s.events = {
      osc2Event(0, kActionChangeSpeed, {conditionOf(kTriggerAtTime, 1.0f)}),
      osc2Event(1, kActionChangeLane,
                {conditionOf(kTriggerCloserThan, 25.0f, 1, 0),
                 conditionOf(kTriggerTimeToCollision, 3.0f)}),
      osc2Event(2, kActionStop, {after, faster}),
      osc2Event(4, kActionWalkAcross, {conditionOf(kTriggerRelativeSpeed, 2.0f, 0, 1)}),
      osc2Event(1, kActionKeepGap, {conditionOf(kTriggerTimeGap, 1.5f, 0, 1)}),
      osc2Event(3, kActionMoveSideways, {conditionOf(kTriggerAfterTravelling, 30.0f)}),
      osc2Event(3, kActionFollowPath,
                {conditionOf(kTriggerStandsStill, 2.0f), conditionOf(kTriggerCollides, 0.0f)}),
      osc2Event(0, kActionTakeRoad, {conditionOf(kTriggerReachesPoint, 0.0f)}),
  };
  s.events[0].target = 25.0f;
  s.events[0].duration = 0.0f;  // the shortest 2.0 action lasts 0.1 s
  s.events[1].lane = 5;
  // Joins the two conditions of event 1 with "or"; event 2, which leaves this unset, gets "and".
  s.events[1].any = true;
  s.events[2].delay = 0.5f;
  s.events[3].target = 1.4f;
  s.events[4].timeGap = true;
  s.events[4].gap = 1.8f;
  s.events[4].other = 0;
  s.events[5].offset = -1.25f;
  // The line break has to come out as a space, or the rest of the name would leave the comment it
  // is written into.
  s.events[6].name = "odd\nname";
  return s;
}

struct Osc2Case {
  const char* name;  // the golden file's stem
  std::function<Scenario(const StraightRoadMap&)> scenario;
};

}  // namespace

TEST(Osc2Writer, IdentifiersSpeedsAndActorNames) {
  // Letters are lowered and a space, dash or dot becomes an underscore, as does each of the two
  // UTF-8 bytes of Ü. A leading digit or an empty text gets the prefix a_.
  const std::pair<const char*, const char*> ids[] = {
      {"Car 1", "car_1"}, {"car-1", "car_1"}, {"", "a_"},     {"2nd", "a_2nd"},
      {"Über", "__ber"},  {"EGO", "ego"},     {"a.b", "a_b"},
  };
  for (const auto& [text, id] : ids) EXPECT_EQ(oscIdentifier(text), id) << text;
  // Speeds go in as m/s: 13.9 * 3.6 = 50.04, written 50.0. The tiny negative one would round to
  // -0.0, and that sign must not show.
  EXPECT_EQ(oscSpeedText(13.9f), "50.0kph");
  EXPECT_EQ(oscSpeedText(0.0f), "0.0kph");
  EXPECT_EQ(oscSpeedText(-0.001f), "0.0kph");
  const std::vector<std::string> names = {"ego", "car_1"};
  EXPECT_EQ(oscActorName(names, 1, 0), "car_1");
  // An index outside the list falls back to the third argument, and when that is outside too, to
  // the first name.
  EXPECT_EQ(oscActorName(names, -1, 1), "car_1");
  EXPECT_EQ(oscActorName(names, 5, 7), "ego");
}

TEST(Osc2Writer, GoldenTexts) {
  const Osc2Case cases[] = {
      {"every_kind", everyKind},
      {"cut_in",
       [](const StraightRoadMap& m) {
         // Looked up by key, so the template's place in the list is free to change. The checks are
         // EXPECT because ASSERT can't stand in a function that returns a value.
         int32_t index = 0;
         EXPECT_TRUE(findScenarioTemplate("cut-in", index));
         Scenario s;
         EXPECT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s, nullptr));
         return s;
       }},
  };
  const StraightRoadMap m = straightRoadMap();
  for (const Osc2Case& c : cases) {
    OdrStats stats;
    openDriveText(m.net, m.cache, stats);
    std::vector<std::string> notes;
    const std::string text =
        openScenario2Text(m.net, m.cache, c.scenario(m), stats, "run.xodr", notes);
    expectGolden(std::string(TARVANE_TEST_DATA) + "/golden/" + c.name + ".osc", text);
  }
}

TEST(Osc2Writer, WhatTheTextSays) {
  const StraightRoadMap m = straightRoadMap();
  OdrStats stats;
  openDriveText(m.net, m.cache, stats);
  std::vector<std::string> notes;
  const Scenario s = everyKind(m);
  const std::string text = openScenario2Text(m.net, m.cache, s, stats, "run.xodr", notes);
  const std::vector<std::string> lines = splitLines(text);
  // Every line of a user's text stays a comment.
  for (const std::string& l : lines)
    if (l.find("notes") != std::string::npos || l.find("of notes") != std::string::npos ||
        l.find("Two lines") != std::string::npos) {
      EXPECT_EQ(l.rfind("# ", 0), 0u) << l;
    }
  for (const char* expected :
       {"    car_1: vehicle", "    car_1_2: vehicle", "    ego: vehicle", "    walker: person",
        "    cone: stationary_object", "    bike: cyclist", "    truck: truck",
        "    off: motorcycle", "                    duration(0.10s)",
        "                wait distance_between(car_1, ego) < 25.0m or "
        "time_to_collision(car_1, ego) < 3.00s",
        "                wait e0.end and car_1_2.state.speed > 50.0kph",
        "                truck.drive()  # odd name: not translated"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  // The actor off the written roads is not placed.
  EXPECT_EQ(text.find("off.drive()"), std::string::npos);
  // The order counts too: event 6 comes before event 7, which loses first its condition and then
  // its action. Having no name, event 7 is called after its actor and index, Ego_e7.
  EXPECT_EQ(notes, (std::vector<std::string>{"an action of event odd name is not translated",
                                             "condition \"Reaches a point\" is not translated",
                                             "an action of event Ego_e7 is not translated"}));

  // A piece written from s 12 on: an actor at s 5 stands at its start.
  Scenario early;
  early.actors = {actorAt("Ego", m.road, 4, 5.0f)};
  early.actors[0].ego = true;
  OdrStats moved = stats;
  // 5 - 12 = -7 would lie before the written piece, so the position is held at 0.
  moved.roadMap[m.road].sOffset = 12.0;
  notes.clear();
  const std::string placed = openScenario2Text(m.net, m.cache, early, moved, "run.xodr", notes);
  EXPECT_NE(placed.find("s: 0.00m), at: start)"), std::string::npos) << placed;
  EXPECT_EQ(placed.find("events: parallel:"), std::string::npos);
}

TEST(Osc2Writer, ExportWritesTheMapFirstAndReports) {
  const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  ExportReport report;
  report.laneCount = 4;
  std::string error;
  ASSERT_TRUE(exportOpenScenario2(m.net, m.cache, everyKind(m), t / "out.osc", &error, &report))
      << error;
  EXPECT_TRUE(std::filesystem::exists(t / "out.xodr"));
  EXPECT_NE(readBytes(t / "out.xodr").find("revMinor=\"6\""), std::string::npos);
  EXPECT_NE(readBytes(t / "out.osc").find("keep(it.map_file == \"out.xodr\")"), std::string::npos);
  // The 4 set above must be gone: the export clears an old report rather than adding to it.
  EXPECT_EQ(report.laneCount, 0);
  ASSERT_EQ(report.notes.size(), 4u);
  EXPECT_EQ(report.notes.back(), "OpenSCENARIO 2.0 is a draft translation: no 2.0 tool checked it");

  // Over its own map, or into a folder: refused, the old file whole.
  const std::string old = t.file("map.xodr", "old map");
  // The map goes beside the scenario under the same stem with .xodr, so here both would be
  // map.xodr. The report may be null.
  EXPECT_FALSE(exportOpenScenario2(m.net, m.cache, everyKind(m), old, &error, nullptr));
  EXPECT_EQ(error, "cannot write " + old + ": the OpenDRIVE map beside it takes that name");
  EXPECT_EQ(readBytes(old), "old map");
  const std::string folder = t.folder("busy.osc");
  EXPECT_FALSE(exportOpenScenario2(m.net, m.cache, everyKind(m), folder, &error, nullptr));
  EXPECT_EQ(error, "cannot write " + folder);
}

// On a grade s counts plan length, as OpenDRIVE does: 100.5 m up the 10 %
// slope lies 100 m along the plan.
TEST(Osc2Writer, SOnAGradeIsPlanLength) {
  const XoscMap<ScenarioMap> x(gradedStreet());
  Scenario s;
  s.actors = {actorAt("Ego", firstRoad(x.map), 1, 100.5f)};
  s.actors[0].ego = true;
  std::vector<std::string> notes;
  const std::string text = openScenario2Text(x.map.net, x.map.cache, s, x.stats, "g.xodr", notes);
  // A 10 % slope is sqrt(1.01) = 1.00499 m long for each metre of plan, and 100.5 / 1.00499 =
  // 100.00.
  EXPECT_NE(text.find("s: 100.00m), at: start)"), std::string::npos) << text;
}
