/*
 * Exercises edits that address a scenario by its index in the editor's network, and values or
 * texts within it by field and item. The last argument of the value, text and date setters decides
 * about undo: false makes the edit record its own step, true leaves that to the field being typed
 * in. Each applied edit has to mark the map dirty, while one with a bad index must leave the
 * values, the undo count and the dirty flag as they were.
 */
#include "editor/scenario_edits.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"
#include "support/one_step_edit.h"

using namespace tarvane;

namespace {

// A cut-in on a straight road, with one criterion to judge.
struct ScenarioEditsTest : testing::Test {
  Editor editor{nullptr};

  ScenarioEditsTest() {
    fillScenarioStraightRoad(editor);
    int32_t cutIn = 0;
    // EXPECT is used because gtest's ASSERT macros return from the function and cannot stand in a
    // constructor.
    EXPECT_TRUE(findScenarioTemplate("cut-in", cutIn));
    Scenario s;
    EXPECT_TRUE(buildScenario(cutIn, editor.network, editor.geoCache, 0, -1, 0.0f, s));
    // Replaces whatever criteria the template brought, so item 0 is valid and item 1 is out of
    // range below.
    s.criteria.assign(1, ScenarioCriterion{});
    editor.network.scenarios.push_back(s);
  }
  // Looks the scenario up on every call, so no reference is held across an undo that may replace
  // the list.
  const Scenario& scenario() const { return editor.network.scenarios[0]; }
};

TEST_F(ScenarioEditsTest, EveryValueIsOneStepAndMarksTheMap) {
  // Item is -1 for a value of the whole scenario, otherwise the index of an actor or criterion.
  // The values are exact in binary floating point, so they survive storage as float and can be
  // compared with EXPECT_EQ.
  const struct Case {
    ScenarioValue field;
    int32_t item;
    double value;
  } cases[] = {
      {ValueDuration, -1, 42.0},
      {ValueActorSpeed, 1, 3.5},
      {ValueActorLateral, 1, -0.75},
      {ValueCriterion, 0, 7.25},
      {ValueTrafficVehicles, -1, 37.0},
      {ValueTrafficSpeed, -1, 12.5},
      {ValueTrafficSeed, -1, 99.0},
      {ValueHour, -1, 18.5},
      {ValueCloud, -1, 6.0},
      {ValueFog, -1, 300.0},
      {ValuePrecipRate, -1, 4.5},
      {ValueFriction, -1, 0.25},
      {ValueWindSpeed, -1, 8.0},
      {ValueWindFrom, -1, 270.0},
      {ValueTemperature, -1, -5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.field));
    expectOneStepEdit(
        editor, [&] { setScenarioValue(editor, 0, c.field, c.item, c.value, false); },
        [&] { return std::to_string(scenarioValue(scenario(), c.field, c.item)); },
        [&] { return editor.dirty; });
    // Applied again after the helper, so the stored value can be read back whichever state the
    // helper left.
    setScenarioValue(editor, 0, c.field, c.item, c.value, false);
    EXPECT_EQ(scenarioValue(scenario(), c.field, c.item), c.value);
  }
}

// With the flag set to true the value still changes and the map still becomes dirty; only the undo
// step is left out.
TEST_F(ScenarioEditsTest, AFieldsEditTakesNoStepOfItsOwn) {
  const size_t steps = editor.undoStepCount();
  setScenarioValue(editor, 0, ValueDuration, -1, 12.0, true);
  setScenarioText(editor, 0, TextName, -1, "renamed", true);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(scenario().duration, 12.0f);
  EXPECT_EQ(scenario().name, "renamed");
  EXPECT_TRUE(editor.dirty);
}

TEST_F(ScenarioEditsTest, TextsAndTheDateAreOneStepEach) {
  const std::function<void()> edits[] = {
      [&] { setScenarioText(editor, 0, TextName, -1, "Merge at dusk", false); },
      [&] { setScenarioText(editor, 0, TextTags, -1, " urban,, night", false); },
      [&] { setScenarioText(editor, 0, TextNotes, -1, "from the field test", false); },
      [&] { setScenarioText(editor, 0, TextActorName, 1, "truck two", false); },
      [&] {
        setScenarioDate(editor, 0, {2030, 13, 40}, false);
      },
      [&] { editScenario(editor, 0, [](Scenario& s) { s.environment.enabled = true; }); },
  };
  // Joins a value from every edit in the list, so each one shows up as a changed string.
  const auto probe = [&] {
    const Scenario& s = scenario();
    return s.name + "|" + joinTags(s.tags) + "|" + s.notes + "|" + s.actors[1].name + "|" +
           std::to_string(s.environment.date[1]) + std::to_string(s.environment.enabled);
  };
  for (const auto& edit : edits)
    expectOneStepEdit(editor, edit, probe, [&] { return editor.dirty; });
  // Tags are split at commas, trimmed, and dropped when empty: \" urban,, night\" leaves two.
  setScenarioText(editor, 0, TextTags, -1, " urban,, night", false);
  EXPECT_EQ(scenario().tags, (std::vector<std::string>{"urban", "night"}));
  setScenarioDate(editor, 0, {2030, 13, 40}, false);
  // Index 1 of the date is the month, where 13 is limited to 12.
  EXPECT_EQ(scenario().environment.date[1], 12);
}

TEST_F(ScenarioEditsTest, OutOfRangeChangesNothingAndTakesNoStep) {
  const Scenario before = scenario();
  const size_t steps = editor.undoStepCount();
  // One scenario, so 1 and -1 both miss; then actor 9, criterion 1 of one, and an actor name
  // without an actor. The function given to editScenario would set the duration to 1 if it ran at
  // all.
  setScenarioValue(editor, 1, ValueDuration, -1, 5.0, false);
  setScenarioValue(editor, -1, ValueDuration, -1, 5.0, false);
  setScenarioValue(editor, 0, ValueActorSpeed, 9, 5.0, false);
  setScenarioValue(editor, 0, ValueCriterion, 1, 5.0, false);
  setScenarioText(editor, 0, TextActorName, -1, "x", false);
  editScenario(editor, 3, [](Scenario& s) { s.duration = 1.0f; });
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(scenario().duration, before.duration);
  EXPECT_FALSE(editor.dirty);
}

}  // namespace
