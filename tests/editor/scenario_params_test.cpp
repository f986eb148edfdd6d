/*
 * Checks how scenario parameters are shown, typed in, bound to fields and swept over many runs.
 * The plain tests feed literal tables to the text, range and cell helpers. The fixture tests drive
 * an Editor constructed with nullptr over one straight road, and most of them work through
 * editor.scenarioPanel. There the order matters: a template is placed and thereby selected, panel
 * fields are set, a call such as runAllVariants, findCriticalCase or makeOutcomeMap stores its
 * results in the panel, and a preview call writes values from those results back into the
 * scenario's parameters.
 */
#include "editor/scenario_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/country.h"
#include "scenario/scenario_templates.h"
#include "scenario/variants.h"
#include "scenario_editor_map.h"

using namespace tarvane;

namespace {

// Two actors on the straight road (the ego behind NPC1) and two parameters
// bound to nothing.
Scenario twoActorsTwoParams(uint32_t road) {
  Scenario s;
  ScenarioActor npc;
  npc.name = "NPC1";
  npc.road = road;
  npc.lane = 4;
  npc.s = 150.0f;
  npc.speed = 8.0f;
  // The ego starts as a copy of the NPC, so both share road and lane. With s at 100 and 150 the
  // NPC is 50 m ahead, a number the derived-field test relies on.
  ScenarioActor ego = npc;
  ego.name = "Ego";
  ego.ego = true;
  ego.s = 100.0f;
  ego.speed = 12.0f;
  // The order fixes the binding paths used below: actor.0 is the ego and actor.1 is NPC1.
  s.actors = {ego, npc};
  for (const char* name : {"A", "B"}) {
    ScenarioParameter p;
    p.name = name;
    // Just the name is set. A and B take indices 0 and 1, so the first parameter a test creates
    // gets index 2.
    s.params.push_back(p);
  }
  return s;
}

// Resets the country when the test's scope ends. The setting outlives a test, and a destructor
// also runs when a fatal assertion returns early, where a plain call at the end of the body would
// be skipped.
struct CountryReset {
  ~CountryReset() { setCurrentCountry(""); }
};

// Values are stored in base units and scaled for display: 10 m/s x 3.6 gives 36.0 km/h. A unit
// outside the known range prints as a bare number (unit 7 gives "0.5"), whereas paramUnitName
// clamps, so unit 9 still has a name.
TEST(ScenarioParamsTexts, ValuesInTheirUnits) {
  CountryReset reset;
  struct Case {
    const char* country;
    int32_t unit;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {"", 1, 10.0f, "36.0 km/h"}, {"US", 1, 10.0f, "22.4 mph"}, {"", 2, 1.234f, "1.23 m"},
      {"", 3, 2.0f, "2.00 s"},     {"", 4, 3.5f, "3.5 m/s2"},    {"", 0, 1234.5f, "1.23e+03"},
      {"", 7, 0.5f, "0.5"},        {"", -1, 12.0f, "12"},
  };
  for (const Case& c : cases) {
    // The country has to be set before the text is built, because the same unit 1 reads as km/h or
    // mph depending on it.
    setCurrentCountry(c.country);
    EXPECT_EQ(paramValueText(c.unit, c.value), c.text) << c.unit << " " << c.value;
  }
  setCurrentCountry("");
  EXPECT_EQ(paramUnitName(9), "m/s2");  // clamped to the last unit
  EXPECT_EQ(paramUnitName(-3), "");
  EXPECT_EQ(paramUnitName(1), "km/h");
  EXPECT_FLOAT_EQ(paramUnitFactor(2), 1.0f);
  EXPECT_FLOAT_EQ(paramUnitFactor(1), 3.6f);
}

// Parsing divides by the unit factor and printing multiplies by it: "36;72" with 3.6 becomes 10
// and 20, and 2.5 is printed as 9. Letters and punctuation merely separate numbers, so "x3" still
// yields 3.
TEST(ScenarioParamsTexts, ListsReadEveryNumberAndSkipTheRest) {
  struct Case {
    const char* text;
    float factor;
    std::vector<float> list;
  };
  const Case cases[] = {
      {"1, 2,x3 ;4", 1.0f, {1.0f, 2.0f, 3.0f, 4.0f}},
      {"36;72", 3.6f, {10.0f, 20.0f}},
      {"  -1.5e1 and 2", 1.0f, {-15.0f, 2.0f}},
      {"", 1.0f, {}},
      {"banana, info", 1.0f, {}},  // no "nan" or "inf" from words
  };
  for (const Case& c : cases) {
    const std::vector<float> list = parseParamList(c.text, c.factor);
    // Fatal on a size mismatch, since the loop below indexes c.list by the parsed list's length.
    ASSERT_EQ(list.size(), c.list.size()) << c.text;
    for (size_t k = 0; k < list.size(); ++k) EXPECT_FLOAT_EQ(list[k], c.list[k]) << c.text;
  }
  EXPECT_EQ(paramListText({10.0f, 2.5f, -1.0f}, 3.6f), "36, 9, -3.6");
  EXPECT_EQ(paramListText({}, 1.0f), "");
}

// A typed step of zero or less is raised to 0.001, which keeps steps positive. A negative seed
// becomes 0, while 0 and positive seeds pass through unchanged.
TEST(ScenarioParamsTexts, TypedStepsAndSeeds) {
  EXPECT_FLOAT_EQ(paramStepFromInput(0.0f), 0.001f);
  EXPECT_FLOAT_EQ(paramStepFromInput(-4.0f), 0.001f);
  EXPECT_FLOAT_EQ(paramStepFromInput(0.25f), 0.25f);
  EXPECT_EQ(variantSeedFromInput(0), 0);
  EXPECT_EQ(variantSeedFromInput(-7), 0);
  EXPECT_EQ(variantSeedFromInput(1), 1);
  EXPECT_EQ(variantSeedFromInput(42), 42);
}

// Gives each test a fresh Editor holding the straight road. The field road keeps that road's id,
// so scenarios built by hand can put their actors on it.
struct ScenarioParamsTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override { road = fillScenarioStraightRoad(editor); }
  // A template placed on the road and selected.
  Scenario& place(const char* id) {
    int32_t index = -1;
    // These checks are non-fatal because gtest's ASSERT macros need a function that returns void,
    // and this one returns a reference.
    EXPECT_TRUE(findScenarioTemplate(id, index));
    editor.scenarioPanel.templateIndex = index;
    EXPECT_TRUE(placeScenarioTemplate(editor));
    // The reference points into the network's scenario list. After calls that may grow or replace
    // that list, fetch the scenario again with back(), as the run-all and critical-case tests do.
    return editor.network.scenarios.back();
  }
};

TEST_F(ScenarioParamsTest, NewParameterTakesTheFieldsValue) {
  Scenario s = twoActorsTwoParams(road);
  // A default BindEntry asks for a new parameter made from the field's present value; no entry
  // from the popup list is needed.
  BindEntry make;
  applyBindEntry(s, "actor.1.speed", make);
  ASSERT_EQ(s.params.size(), 3u);
  // p refers into s.params, so it must not be read after the second applyBindEntry, which adds an
  // element and may move the others.
  const ScenarioParameter& p = s.params[2];
  // The name is P, the new index and the path with its dots turned into underscores. The range
  // runs from half to one and a half times the value, 4 to 12 for 8, with a quarter of the value,
  // 2, as the step.
  EXPECT_EQ(p.name, "P2_actor_1_speed");
  EXPECT_EQ(p.unit, 1);
  EXPECT_EQ(p.dist, kDistFixed);
  EXPECT_FLOAT_EQ(p.value, 8.0f);
  EXPECT_FLOAT_EQ(p.lo, 4.0f);
  EXPECT_FLOAT_EQ(p.hi, 12.0f);
  EXPECT_FLOAT_EQ(p.step, 2.0f);
  EXPECT_TRUE(p.list.empty());
  EXPECT_EQ(s.boundParameter("actor.1.speed"), 2);
  EXPECT_EQ(bindButtonLabel(s, "actor.1.speed"), "$P2_actor_1_speed");
  EXPECT_EQ(bindTooltip(s, "actor.1.speed"),
            "Taken from parameter P2_actor_1_speed (change it under Parameters)");

  // A field at 0: an empty range and the smallest step.
  s.actors[0].lateral = 0.0f;
  applyBindEntry(s, "actor.0.lateral", make);
  EXPECT_FLOAT_EQ(s.params[3].lo, 0.0f);
  EXPECT_FLOAT_EQ(s.params[3].hi, 0.0f);
  EXPECT_FLOAT_EQ(s.params[3].step, 0.1f);
  EXPECT_EQ(s.params[3].unit, 2);
}

// The fields "ahead" and "decel" are computed from others: 150 - 100 = 50 m, and 8 m/s over 2 s =
// 4 m/s2. A binding is applied at once, so the new parameter has to start from the computed value,
// or the actor's position and the event's duration would change.
TEST_F(ScenarioParamsTest, DerivedFieldsKeepTheirValueWhenMadeParameters) {
  Scenario s = twoActorsTwoParams(road);
  ScenarioEvent stop;
  stop.actor = 1;
  stop.duration = 2.0f;
  s.events.push_back(stop);
  applyBindEntry(s, "actor.1.ahead", BindEntry{});
  EXPECT_FLOAT_EQ(s.params.back().value, 50.0f);
  EXPECT_FLOAT_EQ(s.actors[1].s, 150.0f);  // not pulled onto the ego
  applyBindEntry(s, "event.0.decel", BindEntry{});
  EXPECT_FLOAT_EQ(s.params.back().value, 4.0f);
  EXPECT_FLOAT_EQ(s.events[0].duration, 2.0f);
  EXPECT_EQ(s.params.back().unit, 4);
}

// An unbound path offers the new-parameter entry plus one entry per parameter, here 1 + 2 = 3. A
// bound path gets a fourth entry at the end that removes the binding.
TEST_F(ScenarioParamsTest, PopupEntriesFollowTheBinding) {
  Scenario s = twoActorsTwoParams(road);
  const std::string path = "actor.0.speed";
  std::vector<BindEntry> entries = bindEntries(s, path);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, "New parameter from this value");
  EXPECT_EQ(entries[1].label, "Use A");
  EXPECT_EQ(entries[2].label, "Use B");
  EXPECT_FALSE(entries[1].ticked || entries[2].ticked);
  EXPECT_EQ(bindButtonLabel(s, path), "$");
  EXPECT_EQ(bindTooltip(s, path), "Make this a parameter (a variant run tries its values)");

  // B's value differs from the ego's 12 m/s, so the speed check below can tell that the binding
  // was applied.
  s.params[1].value = 20.0f;
  s.bindings.push_back({path, 0});
  s.bindings.push_back({path, 0});
  applyBindEntry(s, path, entries[2]);
  ASSERT_EQ(s.bindings.size(), 1u);  // every earlier binding of the path went
  EXPECT_EQ(s.boundParameter(path), 1);
  EXPECT_FLOAT_EQ(s.actors[0].speed, 20.0f);  // applied at once

  // The ticks are worked out when the list is built, so it is built again after the binding
  // changed.
  entries = bindEntries(s, path);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[2].ticked);
  EXPECT_EQ(entries[3].label, "Not a parameter");
  applyBindEntry(s, path, entries[3]);
  EXPECT_TRUE(s.bindings.empty());
  EXPECT_EQ(bindEntries(s, path).size(), 3u);
}

TEST_F(ScenarioParamsTest, RunAllOfCcrsFillsTheTable) {
  Scenario& s = place("ncap-ccrs");
  // Samples with the panel's own sample count and seed and the panel's cap, which gives the row
  // count expected from runAllVariants below.
  const std::vector<std::vector<float>> variants =
      sampleVariants(s, editor.scenarioPanel.variantSamples,
                     uint32_t(editor.scenarioPanel.variantSeed), kMaxPanelVariants);
  EXPECT_EQ(variants.size(), 24u);
  runAllVariants(editor);
  const ScenarioPanelState& p = editor.scenarioPanel;
  ASSERT_EQ(p.variantResults.size(), 24u);
  ASSERT_EQ(p.variantParamNames.size(), s.params.size());
  EXPECT_EQ(p.variantParamNames[0], s.params[0].name);
  const VariantTally tally = tallyVariants(p.variantResults);
  EXPECT_EQ(tally.all, 24);
  EXPECT_LE(tally.passed, 24);

  // A new parameter gets no column until the next run.
  applyBindEntry(s, "actor.0.lateral", BindEntry{});
  // The stored rows keep the parameters of the run. The new parameter's index is one past the end
  // of each row, and variantCellText answers "-" for it.
  EXPECT_EQ(p.variantParamNames.size(), s.params.size() - 1);
  EXPECT_EQ(variantCellText(s, p.variantResults[0], s.params.size() - 1), "-");

  // Moved off zero so that the rewind done by the preview shows.
  editor.scenarioPanel.timelineTime = 4.0f;
  const size_t steps = editor.undoStepCount();
  previewVariant(editor, 5);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_EQ(p.selectedVariant, 5);
  EXPECT_FLOAT_EQ(p.timelineTime, 0.0f);
  Scenario& now = editor.network.scenarios.back();
  // Loops over the stored values, not over now.params, which has one parameter more than the row
  // since the binding above.
  for (size_t k = 0; k < p.variantResults[5].values.size(); ++k)
    EXPECT_FLOAT_EQ(now.params[k].value, p.variantResults[5].values[k]);

  // Another scenario: the table goes.
  place("ncap-ccrs");
  // The rows belong to the scenario they were run for, so the table and the selected row 5 are
  // both dropped.
  EXPECT_TRUE(editor.scenarioPanel.variantResults.empty());
  EXPECT_EQ(editor.scenarioPanel.selectedVariant, -1);
}

// A collision outranks a pass in the wording: with both flags set the text is "collision". By the
// time of the tally r has neither flag, so it adds to the total alone.
TEST(ScenarioParamsVariants, OutcomeWords) {
  VariantResult r;
  r.passed = true;
  r.egoCollided = true;
  EXPECT_STREQ(variantOutcomeText(r), "collision");
  r.egoCollided = false;
  EXPECT_STREQ(variantOutcomeText(r), "pass");
  r.passed = false;
  EXPECT_STREQ(variantOutcomeText(r), "fail");
  const VariantTally t = tallyVariants({r, VariantResult{{}, true, true}, VariantResult{}});
  EXPECT_EQ(t.all, 3);
  EXPECT_EQ(t.passed, 1);
  EXPECT_EQ(t.collided, 1);
}

// Fixed and list parameters search from 0.5 to 1.5 times their value, while range and random ones
// use their own lo and hi. If the upper end is not above the lower one, it becomes the lower end
// plus 1.
TEST(ScenarioParamsCritical, RangeOfTheSearch) {
  struct Case {
    int32_t dist;
    float value, lo, hi;
    float wantLo, wantHi;
  };
  // For the fixed value -2 the ends come out as -1 and -3; -3 is not above -1, so the range
  // becomes -1 to 0. In the same way 8 to 2 becomes 8 to 9.
  const Case cases[] = {
      {kDistFixed, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},  // nothing to scale: one unit
      {kDistFixed, 10.0f, 0.0f, 0.0f, 5.0f, 15.0f}, {kDistList, 4.0f, 0.0f, 0.0f, 2.0f, 6.0f},
      {kDistRange, 99.0f, 2.0f, 8.0f, 2.0f, 8.0f},  {kDistRandom, 99.0f, 5.0f, 5.0f, 5.0f, 6.0f},
      {kDistRange, 99.0f, 8.0f, 2.0f, 8.0f, 9.0f},  {kDistFixed, -2.0f, 0.0f, 0.0f, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Scenario s;
    ScenarioParameter p;
    p.dist = c.dist;
    p.value = c.value;
    p.lo = c.lo;
    p.hi = c.hi;
    s.params.push_back(p);
    const auto [lo, hi] = criticalRange(s, 0);
    EXPECT_FLOAT_EQ(lo, c.wantLo) << c.dist << " " << c.value;
    EXPECT_FLOAT_EQ(hi, c.wantHi) << c.dist << " " << c.value;
  }
  // An index with no parameter behind it yields the default range 0 to 1 instead of reading past
  // the list.
  const auto [lo, hi] = criticalRange(Scenario{}, 3);
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 1.0f);
}

TEST(ScenarioParamsCritical, CaseTexts) {
  // outcomeLow says whether the low end of the range passes, and so picks the wording. When
  // nothing was found it names the one outcome that was seen. A huge time to collision such as 1e9
  // reads as "never short".
  CriticalCaseState c;
  c.valid = true;
  c.result.found = true;
  c.result.outcomeLow = true;
  c.result.passSide = 10.0f;
  c.result.failSide = 12.0f;
  c.result.runs = 9;
  c.result.failTimeToCollision = 1e9f;
  EXPECT_EQ(criticalCaseText(c, 2),
            "Passes up to 10.00 m, fails from 12.00 m (9 runs). Just over it the ego's time to "
            "collision is never short.");
  c.result.outcomeLow = false;
  c.result.failTimeToCollision = 0.756f;
  EXPECT_EQ(criticalCaseText(c, 3),
            "Fails up to 12.00 s, passes from 10.00 s (9 runs). Just over it the ego's time to "
            "collision is 0.76 s.");
  c.result.found = false;
  EXPECT_EQ(criticalCaseText(c, 0),
            "It fails for every value tried (9 runs): no critical case in this range.");
  c.result.outcomeLow = true;
  EXPECT_EQ(criticalCaseText(c, 0),
            "It passes for every value tried (9 runs): no critical case in this range.");

  CriticalResult r;
  r.passSide = 10.0f;
  r.failSide = 12.0f;
  // The list holds both sides of the limit and one value four gaps beyond each: the gap is 12 - 10
  // = 2, so 10 - 8 = 2 and 12 + 8 = 20.
  EXPECT_EQ(criticalVariantList(r), (std::vector<float>{2.0f, 10.0f, 12.0f, 20.0f}));
}

TEST_F(ScenarioParamsTest, CriticalSearchAndItsPreview) {
  Scenario& s = place("ncap-ccrs");
  ScenarioPanelState& p = editor.scenarioPanel;
  p.critParam = 0;  // the ego's speed
  findCriticalCase(editor);
  ASSERT_TRUE(p.criticalCase.valid);
  const auto [lo, hi] = criticalRange(s, 0);
  EXPECT_FLOAT_EQ(p.criticalCase.lo, lo);
  EXPECT_FLOAT_EQ(p.criticalCase.hi, hi);
  EXPECT_LE(p.criticalCase.result.runs, 30);
  EXPECT_FALSE(p.criticalCase.result.samples.empty());

  // Pretend a found case to check what its buttons do.
  p.criticalCase.result.found = true;
  p.criticalCase.result.passSide = 8.0f;
  p.criticalCase.result.failSide = 9.0f;
  p.timelineTime = 3.0f;
  const size_t steps = editor.undoStepCount();
  previewCriticalCase(editor);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  // The preview takes the failing side, 9, not the passing side, 8.
  EXPECT_FLOAT_EQ(editor.network.scenarios.back().params[0].value, 9.0f);
  EXPECT_FLOAT_EQ(p.timelineTime, 0.0f);
  addCriticalCaseList(editor);
  // Preview and list are separate undo steps, hence two more than before. The list replaces the
  // parameter's distribution, with a gap of 1 giving 8 - 4 and 9 + 4 as its outer values.
  EXPECT_EQ(editor.undoStepCount(), steps + 2);
  const ScenarioParameter& q = editor.network.scenarios.back().params[0];
  EXPECT_EQ(q.dist, kDistList);
  EXPECT_EQ(q.list, (std::vector<float>{4.0f, 8.0f, 9.0f, 13.0f}));

  // Picking a parameter, even the same one, forgets the case and the map.
  makeOutcomeMap(editor);
  // The map was made just before, so the empty cell list below shows that it was cleared.
  chooseCriticalParam(editor, p.critParam, 0);
  EXPECT_FALSE(p.criticalCase.valid);
  EXPECT_TRUE(p.outcomeMap.cells.empty());
}

// Parameter a varies fastest, and a cell stands for the values at its centre. With n = 4, cell 5
// is column 1, row 1: a = 1.5 / 4 = 0.375 and b = 10 + 20 x 1.5 / 4 = 17.5.
TEST(ScenarioParamsMap, CellValuesAndPlaces) {
  OutcomeMapState map;
  map.n = 4;
  map.loA = 0.0f;
  map.hiA = 1.0f;
  map.loB = 10.0f;
  map.hiB = 30.0f;
  struct Case {
    int32_t k;
    float a, b;
  };
  const Case cases[] = {
      {0, 0.125f, 12.5f}, {3, 0.875f, 12.5f}, {5, 0.375f, 17.5f}, {15, 0.875f, 27.5f}};
  for (const Case& c : cases) {
    const auto [a, b] = outcomeCellValues(map, c.k);
    EXPECT_FLOAT_EQ(a, c.a) << c.k;
    EXPECT_FLOAT_EQ(b, c.b) << c.k;
  }
}

TEST_F(ScenarioParamsTest, MapFillsOverFramesWithinItsBudget) {
  Scenario& s = place("ncap-ccrs");
  s.duration = 2.0f;  // short runs: many of them
  ScenarioPanelState& p = editor.scenarioPanel;
  p.mapSize = 24;
  p.mapParamA = 0;
  p.mapParamB = 1;
  double now = 0.0;
  int32_t reads = 0;
  // The clock captures locals by reference and stays stored in the panel, so no frame may be
  // stepped once this test body has ended.
  p.mapClock = [&] {
    ++reads;
    now += 1.0 / 128.0;  // exact in binary: 0.03 s pass during the fourth cell
    return now;
  };
  makeOutcomeMap(editor);
  OutcomeMapState& map = p.outcomeMap;
  ASSERT_EQ(map.cells.size(), 576u);
  EXPECT_EQ(map.startCounter, editor.editCounter);
  int32_t frames = 0;
  // The frame limit ends the loop if a step stops making progress; the exact count, 576 / 4 = 144,
  // is checked afterwards.
  while (outcomeMapPending(map) && frames < 1000) {
    const int32_t before = map.done;
    reads = 0;
    stepOutcomeMapFrame(editor);
    // The start and one reading per cell.
    EXPECT_EQ(map.done - before, std::min(4, 576 - before));
    EXPECT_LE(reads, 5);
    ++frames;
  }
  EXPECT_EQ(map.done, 576);
  EXPECT_EQ(frames, 144);
  EXPECT_LE(outcomeMapPassed(map), 576);
}

TEST_F(ScenarioParamsTest, RoadEditPausesTheMapAndStopKeepsItsCells) {
  place("ncap-ccrs");
  ScenarioPanelState& p = editor.scenarioPanel;
  double now = 0.0;
  // With 0.02 s per reading the first cell ends at 0.02 s, still inside the 0.03 s budget, and the
  // second at 0.04 s. The frame therefore stops after two cells.
  p.mapClock = [&] { return now += 0.02; };
  p.mapSize = 4;
  makeOutcomeMap(editor);
  stepOutcomeMapFrame(editor);
  OutcomeMapState& map = p.outcomeMap;
  ASSERT_EQ(map.done, 2);
  ++editor.editCounter;  // the map's geometry moved on
  // The edit counter no longer equals the map's startCounter, so this frame adds no cells, yet the
  // map still counts as pending.
  stepOutcomeMapFrame(editor);
  EXPECT_EQ(map.done, 2);
  EXPECT_TRUE(outcomeMapPending(map));
  stopOutcomeMap(map);
  EXPECT_FALSE(outcomeMapPending(map));
  // Stopping cuts the 4 x 4 cells down to the two that were run, which leaves nothing pending.
  EXPECT_EQ(map.cells.size(), 2u);
}

TEST_F(ScenarioParamsTest, CellPreviewTouchesOnlyParametersThatExist) {
  Scenario& s = place("ncap-ccrs");
  ScenarioPanelState& p = editor.scenarioPanel;
  double now = 0.0;
  // One reading already exceeds the budget, yet a frame still completes one cell, so even slow
  // runs make progress.
  p.mapClock = [&] { return now += 1.0; };
  p.mapSize = 4;
  p.mapParamA = 0;
  p.mapParamB = 1;
  makeOutcomeMap(editor);
  stepOutcomeMapFrame(editor);
  const OutcomeMapState& map = p.outcomeMap;
  ASSERT_EQ(map.done, 1);
  const size_t steps = editor.undoStepCount();
  // Cell 1 has not been run yet, so previewing it changes nothing and records no undo step.
  previewOutcomeCell(editor, 1);
  EXPECT_EQ(editor.undoStepCount(), steps);

  const auto [va, vb] = outcomeCellValues(map, 0);
  p.timelineTime = 2.0f;
  previewOutcomeCell(editor, 0);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(s.params[0].value, va);
  EXPECT_FLOAT_EQ(s.params[1].value, vb);
  EXPECT_FLOAT_EQ(p.timelineTime, 0.0f);

  // Parameter b removed after the map: only a is set, and the labels name the last one.
  while (s.params.size() > 1) s.removeParameter(int32_t(s.params.size()) - 1);
  // Set to another value so that the second preview has something to restore.
  s.params[0].value = 1.0f;
  previewOutcomeCell(editor, 0);
  ASSERT_EQ(s.params.size(), 1u);
  EXPECT_FLOAT_EQ(s.params[0].value, va);
  // map.b is still 1 while index 0 is the last one left, so the name lookup clamps to it.
  EXPECT_EQ(clampedParamName(s, map.b), s.params[0].name);
  const std::string tip = outcomeCellTooltip(s, map, 0);
  EXPECT_NE(tip.find("\nClick to preview it"), std::string::npos) << tip;
}

// With n = 2, cell 1 is the right column of the first row: speed 15 m/s x 3.6 = 54.0 km/h and gap
// 10 + 20 x 0.25 = 15 m. The time to collision appears for the colliding cell and is left out for
// the other two.
TEST(ScenarioParamsMap, TooltipNamesBothValuesAndTheOutcome) {
  CountryReset reset;
  Scenario s;
  ScenarioParameter speed;
  speed.name = "EgoSpeed";
  speed.unit = 1;
  ScenarioParameter gap;
  gap.name = "Gap";
  gap.unit = 2;
  s.params = {speed, gap};
  OutcomeMapState map;
  map.n = 2;
  map.hiA = 20.0f;
  map.loB = 10.0f;
  map.hiB = 30.0f;
  map.cells.resize(4);
  map.done = 4;
  map.cells[1].egoCollided = true;
  map.cells[1].egoMinTimeToCollision = 0.5f;
  map.cells[2].passed = true;
  EXPECT_EQ(outcomeCellTooltip(s, map, 1),
            "EgoSpeed 54.0 km/h, Gap 15.00 m: collision, time to collision 0.50 s\nClick to "
            "preview it");
  EXPECT_EQ(outcomeCellTooltip(s, map, 2),
            "EgoSpeed 18.0 km/h, Gap 25.00 m: passes\nClick to preview it");
  EXPECT_EQ(outcomeCellTooltip(s, map, 0),
            "EgoSpeed 18.0 km/h, Gap 15.00 m: fails\nClick to preview it");
  EXPECT_EQ(outcomeMapPassed(map), 1);
}

}  // namespace
