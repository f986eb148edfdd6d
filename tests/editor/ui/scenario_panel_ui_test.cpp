/*
 * Feeds the Scenarios panel scripted clicks, drags and typed text, then checks the scenario data,
 * the undo count and the drawn text. The fixture keeps one Editor over a straight road, and its
 * frames settle the last field's undo step before they draw the panel. Tests put a cut-in straight
 * into the network, which records no undo step, and draw a frame so that the controls have
 * positions to click. They mostly compare the undo count with one taken just before the input.
 * Expected texts have no spaces, because drawn() gives the text that way.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "drive/drive_session.h"
#include "editor/editor.h"
#include "editor/scenario_editor_map.h"
#include "editor/scenario_edits.h"
#include "kit/ui/theme.h"
#include "kit/ui/undo_on_activate.h"
#include "model/lane_presets.h"
#include "scenario/scenario_templates.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Scenarios panel in a tall window beside an Editor over a straight
// divided road of 500 m along +x.
struct ScenarioPanelUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  // The display is as tall as the window drawFrame makes, 2400 px, so that the long panel has room
  // for its lower controls with several headers open.
  ScenarioPanelUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
    road = fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
  }
  // As Editor::update: the step of a field left in the last frame settles first.
  void drawFrame() override {
    settleFieldStep(editor);
    inFixedWindow("Scenarios", ImVec2(480.0f, 2400.0f), [&] { editor.uiScenarioPanel(); });
  }
  // A plain substring search over the whole frame, so "Outcome" is also found inside "Outcome:". A
  // test that needs the shorter form must also check that the longer one is absent.
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // The only scenario a cut-in with every header open and its values away
  // from every control's low end, where a click lands; the first event
  // takes that action (its details shown) unless it is -1, and with param
  // a range parameter is there.
  void addCutInForEveryField(int32_t action, bool param) {
    // Clearing first lets a loop call this once per case: the new cut-in is then index 0, and it
    // starts from the template's values rather than from what the last case left.
    editor.network.scenarios.clear();
    addCutIn();
    Scenario& s = editor.network.scenarios[0];
    // More than zero vehicles are needed for another reason too: with none, the traffic speed
    // slider takes no input, as TrafficSpeedWaitsForAVehicle checks.
    s.traffic.vehicles = 50;
    // assign replaces whatever criteria the template brought, so index 0 is surely this distance
    // criterion and its row is the one the ids point to.
    s.criteria.assign(1, ScenarioCriterion{});
    s.criteria[0].kind = kCriterionDistance;
    s.criteria[0].value = 50.0f;
    ScenarioEnvironment& env = s.environment;
    env.enabled = true;
    env.cloud = 4;
    env.fog = 1000.0f;
    env.precip = 1;
    env.precipRate = 25.0f;
    env.friction = 0.5f;
    env.wind = {10.0f, 90.0f};
    // A failing ASSERT leaves only this helper, not the test that called it. Callers therefore
    // check the window and the control's position again before they use them.
    ASSERT_FALSE(s.events.empty());
    if (action >= 0) {
      s.events[0].action = action;
      // Replaces the template's trigger by a single default condition, so the condition's value is
      // found at when[0] whatever the template waits for.
      s.events[0].when.assign(1, ScenarioCondition{});
      s.events[0].when[0].value = 30.0f;
      editor.scenarioPanel.selectedEvent = 0;
    }
    if (param) {
      s.params.assign(1, ScenarioParameter{});
      s.params[0].value = 10.0f;
      s.params[0].dist = kDistRange;
      s.params[0].lo = 5.0f;
      s.params[0].hi = 20.0f;
      s.params[0].step = 2.0f;
    }
    // ImGui creates a window the first time it is drawn. Without this frame, the lookup below
    // would find nothing in a fresh context.
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
    ASSERT_NE(window, nullptr);
    // ImGui keeps a header's open state in the window's storage under the header's id, with
    // nonzero meaning open. Writing it avoids clicks, which would close a header that an earlier
    // case had left open. The contents get their positions in the frame that follows.
    for (const char* header : {"Criteria (pass / fail)", "Background traffic",
                               "Weather and time of day", "Parameters and variants"})
      window->StateStorage.SetInt(ImHashStr(header, 0, window->ID), 1);
    frame();
  }
  // A cut-in on the road, selected.
  void addCutIn() {
    int32_t cutIn = 0;
    ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
    Scenario s;
    ASSERT_TRUE(buildScenario(cutIn, editor.network, editor.geoCache, 0, -1, 0.0f, s));
    editor.network.scenarios.push_back(s);
    // The index of the scenario just pushed: with one already there, the size is 2 and the new one
    // is selected as 1. After a clear it is 0.
    selectScenario(editor, int32_t(editor.network.scenarios.size()) - 1);
  }
};

TEST_F(ScenarioPanelUiTest, EmptyMapOffersTheTemplates) {
  frame();
  frame();
  EXPECT_TRUE(shows("Noneyet:startfromatemplatebelow,orimportone.")) << drawn();
  EXPECT_TRUE(shows("Findaplaceonthemap"));  // "New from a template" starts open
  EXPECT_TRUE(shows("Situations"));
  EXPECT_FALSE(shows("Deletethisscenario"));
}

TEST_F(ScenarioPanelUiTest, FindAPlaceAddsAndSelects) {
  int32_t cutIn = 0;
  ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
  // Chooses the template in the panel's state instead of clicking its row, so the test depends
  // only on the button.
  editor.scenarioPanel.templateIndex = cutIn;
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Find a place on the map"));
  ASSERT_EQ(editor.network.scenarios.size(), 1u);
  EXPECT_EQ(editor.statusText, "Cut-in placed on road " + std::to_string(road));
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);
  // An absolute count: filling the road in the constructor leaves no undo step, so placing the
  // template is the first one.
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("Deletethisscenario"));
}

TEST_F(ScenarioPanelUiTest, ListRowsShowTags) {
  addCutIn();
  editor.network.scenarios[0].name = "name";
  editor.network.scenarios[0].tags = {"AEB", "night"};
  frame();
  EXPECT_TRUE(shows("name[AEB,night]")) << drawn();
}

TEST_F(ScenarioPanelUiTest, TypedTagsAreTrimmedAndOneStep) {
  addCutIn();
  frame();
  const size_t steps = editor.undoStepCount();
  ASSERT_TRUE(clickItem("Scenarios/##tags"));
  // The click gave the field the focus, and the queued characters reach it in the next frame.
  // Splitting at the commas gives " urban", "" and " night"; the blanks are trimmed and the empty
  // piece is dropped, which leaves two tags.
  ImGui::GetIO().AddInputCharactersUTF8(" urban,, night");
  frame();
  frame();
  EXPECT_EQ(editor.network.scenarios[0].tags, (std::vector<std::string>{"urban", "night"}));
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(ScenarioPanelUiTest, OutcomeTitleFollowsTheCriteria) {
  addCutIn();
  editor.network.scenarios[0].criteria.clear();
  frame();
  EXPECT_TRUE(shows("Outcome")) << drawn();
  // The colon comes only with a verdict, and with no criteria there is none to give.
  EXPECT_FALSE(shows("Outcome:"));
  EXPECT_TRUE(shows("Nocriteria:addsomebelow."));
  // A gap no cut-in keeps.
  ScenarioCriterion far;
  far.kind = kCriterionDistance;
  far.value = 100.0f;
  // Written straight into the scenario, with no edit call to announce it. The very next frame must
  // show the new verdict, so the panel may not go on showing the earlier result.
  editor.network.scenarios[0].criteria.push_back(far);
  frame();
  EXPECT_TRUE(shows("Outcome:fails")) << drawn();
  EXPECT_FALSE(shows("Nocriteria"));
}

TEST_F(ScenarioPanelUiTest, DurationDragIsOneUndoStep) {
  addCutIn();
  frame();
  const std::optional<ImVec2> at = find("Scenarios/##dur");
  ASSERT_TRUE(at.has_value());
  const float before = editor.network.scenarios[0].duration;
  const size_t steps = editor.undoStepCount();
  frameAt(*at, true);
  // Moves the pointer to 10, 20, 30 and 40 px with the button held. The value can change in
  // several of these frames, yet the whole gesture must count as one step.
  for (int32_t i = 1; i <= 4; ++i) frameAt(ImVec2(at->x + 10.0f * float(i), at->y), true);
  frameAt(ImVec2(at->x + 40.0f, at->y), false);
  EXPECT_NE(editor.network.scenarios[0].duration, before);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);
  editor.undo();
  EXPECT_EQ(editor.network.scenarios[0].duration, before);
}

TEST_F(ScenarioPanelUiTest, DeleteThenUndoLeavesNoneSelected) {
  addCutIn();
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Delete this scenario"));
  EXPECT_TRUE(editor.network.scenarios.empty());
  editor.undo();
  frame();
  EXPECT_EQ(editor.network.scenarios.size(), 1u);
  // Undo restores the scenario list but not the selection, which deleting had set to none. The
  // panel must cope with a filled list and index -1.
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
  EXPECT_FALSE(shows("Deletethisscenario"));
}

TEST_F(ScenarioPanelUiTest, BoundActorValuesCannotBeDragged) {
  struct Case {
    const char* field;
    const char* item;
    bool bound;
  };
  // The unbound row shows that the drag reaches the control.
  const Case cases[] = {
      {"speed", "##v", true}, {"lateral", "##lat", true}, {"lateral", "##lat", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.bound ? " bound" : " free"));
    editor.network.scenarios.clear();
    addCutIn();
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
    ASSERT_NE(window, nullptr);
    // The panel pushes the actor's index before it draws that actor's controls, so the same label
    // has a different id per actor. Here it is actor 1, matching the "actor.1." path below.
    const ImGuiID id = ImHashStr(c.item, 0, intId(window->ID, 1));
    const std::optional<ImVec2> at = find(window, id);
    ASSERT_TRUE(at.has_value());
    Scenario& s = editor.network.scenarios[0];
    const std::string path = std::string("actor.1.") + c.field;
    if (c.bound) {
      s.addParameter("P", 0, 0.5f, 0, 0.0f, 1.0f, 0.1f, {}, path);
      // Writes the parameter's 0.5 into the bound field now, before the value is read below.
      // Otherwise applying it later would look like a change made by the drag.
      s.applyParameters();
    }
    const float before = *s.resolveField(ScenarioBinding{path, 0});
    const size_t steps = editor.undoStepCount();
    frameAt(*at, true);
    // Goes on to 80 px to the right. "##v" is a slider and "##lat" moves with the pointer, so a
    // free control of either kind would have changed by then.
    for (int32_t i = 1; i <= 4; ++i) frameAt(ImVec2(at->x + 20.0f * float(i), at->y), true);
    frameAt(ImVec2(at->x + 80.0f, at->y), false);
    const float after = *editor.network.scenarios[0].resolveField(ScenarioBinding{path, 0});
    if (c.bound) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(editor.undoStepCount(), steps);
    } else {
      EXPECT_NE(after, before);
      EXPECT_EQ(editor.undoStepCount(), steps + 1);
    }
  }
}

TEST_F(ScenarioPanelUiTest, DriveButtonsPutTheUserOrTheAutopilotInTheEgosSeat) {
  addCutIn();
  for (const bool autopilot : {false, true}) {
    SCOPED_TRACE(autopilot ? "Autopilot it" : "Drive it");
    // Lays the panel out again: in the second round the buttons must be back after endDrive before
    // one can be clicked.
    frame();
    ASSERT_TRUE(
        clickItem(autopilot ? "Scenarios/Autopilot it" : "Scenarios/Drive it (you are the ego)"));
    ASSERT_NE(editor.drive, nullptr);
    EXPECT_EQ(editor.drive->autopilot, autopilot);
    EXPECT_NE(editor.scenarioDrive.sim, nullptr);
    EXPECT_EQ(editor.scenarioDrive.scenario, 0);
    // Ending the drive must also drop the scenario's simulation; the second round then starts from
    // a clean state and its checks can't pass on leftovers.
    editor.endDrive();
    EXPECT_EQ(editor.scenarioDrive.sim, nullptr);
  }
}

TEST_F(ScenarioPanelUiTest, WeatherFlagOffShowsOnlyTheCheckbox) {
  addCutIn();
  // The reference is held over several frames and clicks, which works because nothing here adds,
  // removes or undoes a scenario. Any of those could move the list's elements.
  ScenarioEnvironment& env = editor.network.scenarios[0].environment;
  // The half hour gives text that is easy to look for: 7.5 h reads 07:30. It is set while the flag
  // is off, so the value must survive both clicks on the checkbox.
  env.hour = 7.5f;
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Weather and time of day"));
  frame();
  EXPECT_TRUE(shows("Settheweatherandtime"));
  EXPECT_FALSE(shows("07:30"));
  ASSERT_TRUE(clickItem("Scenarios/Set the weather and time"));
  frame();
  EXPECT_TRUE(env.enabled);
  EXPECT_TRUE(shows("07:30")) << drawn();
  EXPECT_TRUE(shows("sun"));
  ASSERT_TRUE(clickItem("Scenarios/Set the weather and time"));
  frame();
  EXPECT_FALSE(shows("07:30"));
  EXPECT_FLOAT_EQ(env.hour, 7.5f);  // kept
}

}  // namespace

// Builds a fresh cut-in for each row, works out the control's id, then clicks it and drags it,
// undoing after each change. A new slider or drag in the panel is covered by adding a row with its
// label, its place in the id stack and the value it edits.
TEST_F(ScenarioPanelUiTest, EverySliderAndDragIsOneStepThatUndoes) {
  // The value of the first event's first condition, which no ScenarioValue
  // names.
  constexpr ScenarioValue kConditionValue = ScenarioValue(-1);
  struct Case {
    const char* label;
    int32_t actor;  // pushed under the actor's index; -1 at the window's level
    int32_t criterion;
    ScenarioValue field;
    bool slider;          // jumps to the click; a drag moves only with the pointer
    int32_t action = -1;  // the first event's action; its details shown
    bool param = false;   // on the first parameter's row
  };
  // A label alone doesn't identify a control: "##cv" is both the criterion's value and the
  // condition's, told apart by the ids pushed above them.
  const Case cases[] = {
      {"##dur", -1, -1, ValueDuration, true},
      {"##v", 1, -1, ValueActorSpeed, true},
      {"##lat", 1, -1, ValueActorLateral, false},
      {"##cv", -1, 0, ValueCriterion, false},
      {"##veh", -1, -1, ValueTrafficVehicles, true},
      {"##tspd", -1, -1, ValueTrafficSpeed, true},
      {"time", -1, -1, ValueHour, true},
      {"cloud", -1, -1, ValueCloud, true},
      {"fog", -1, -1, ValueFog, true},
      {"##rate", -1, -1, ValuePrecipRate, true},
      {"road grip", -1, -1, ValueFriction, true},
      {"##wind", -1, -1, ValueWindSpeed, false},
      {"##wdir", -1, -1, ValueWindFrom, false},
      {"##temp", -1, -1, ValueTemperature, false},
      {"##tv", -1, -1, ValueEventTarget, false, kActionChangeSpeed},
      {"##td", -1, -1, ValueEventDuration, false, kActionChangeSpeed},
      {"##gap", -1, -1, ValueEventGap, false, kActionKeepGap},
      {"##off", -1, -1, ValueEventOffset, false, kActionMoveSideways},
      {"##slat", -1, -1, ValueEventSyncLateral, false, kActionArriveInSync},
      {"##fv", -1, -1, ValueEventTarget, false, kActionArriveInSync},
      {"##delay", -1, -1, ValueEventDelay, false, kActionChangeSpeed},
      {"##cv", -1, -1, kConditionValue, false, kActionChangeSpeed},
      {"##pv", -1, -1, ValueParam, false, -1, true},
      {"##lo", -1, -1, ValueParamLo, false, -1, true},
      {"##hi", -1, -1, ValueParamHi, false, -1, true},
      {"##st", -1, -1, ValueParamStep, false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    addCutInForEveryField(c.action, c.param);
    ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
    ASSERT_NE(window, nullptr);
    // Repeats the panel's id stack, starting from the window. Criterion 0 pushes 3000; the first
    // event pushes 1000 and then 2000, and its first condition 0 on top; the first parameter
    // pushes 4000. If these differ from the panel's, find gives nothing and the test stops at the
    // ASSERT.
    ImGuiID seed = window->ID;
    if (c.actor >= 0) seed = intId(seed, c.actor);
    if (c.criterion >= 0) seed = intId(seed, c.criterion + 3000);
    if (c.action >= 0) seed = intId(intId(seed, 1000), 2000);
    if (c.field == kConditionValue) seed = intId(seed, 0);
    if (c.param) seed = intId(seed, 4000);
    const std::optional<ImVec2> at = find(window, ImHashStr(c.label, 0, seed));
    ASSERT_TRUE(at.has_value());
    const auto value = [&] {
      const Scenario& now = editor.network.scenarios[0];
      if (c.field == kConditionValue) return double(now.events[0].when[0].value);
      // Event and parameter rows use item 0. Otherwise the larger index wins: actor 1 with
      // criterion -1 gives 1, criterion 0 with actor -1 gives 0, and -1 with -1 stays -1 for
      // values of the scenario itself.
      const int32_t item = c.action >= 0 || c.param ? 0 : std::max(c.actor, c.criterion);
      return scenarioValue(now, c.field, item);
    };
    const double before = value();
    const size_t steps = editor.undoStepCount();

    // A click: a slider jumps there, a drag keeps its value and no step.
    frameAt(*at, true);
    frameAt(*at, false);
    // The release leaves the field, and its step settles at the start of the next frame. Counting
    // before that could still include the step of a click that changed nothing.
    frame();
    if (c.slider) {
      EXPECT_NE(value(), before);
      EXPECT_EQ(editor.undoStepCount(), steps + 1);
      const double clicked = value();
      // The same click again changes nothing: its step goes.
      frameAt(*at, true);
      frameAt(*at, false);
      frame();
      EXPECT_EQ(value(), clicked);
      EXPECT_EQ(editor.undoStepCount(), steps + 1);
      editor.undo();
      EXPECT_EQ(value(), before);
    } else {
      EXPECT_EQ(value(), before);
      EXPECT_EQ(editor.undoStepCount(), steps);
    }

    // A drag (later than a double click would be): one step, undone to the
    // value before it.
    frame(0.5f);
    dragRight(*at, 48.0f);
    EXPECT_NE(value(), before);
    // The base is still the count from before the click: a slider's click was undone above, and a
    // plain drag control kept no step.
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_TRUE(editor.dirty);
    editor.undo();
    EXPECT_EQ(value(), before);
  }
}

TEST_F(ScenarioPanelUiTest, TrafficSpeedWaitsForAVehicle) {
  addCutIn();
  Scenario& s = editor.network.scenarios[0];
  s.traffic.vehicles = 0;
  frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
  ASSERT_NE(window, nullptr);
  // Opens the header through its stored state, since the slider exists only while the header is
  // open.
  window->StateStorage.SetInt(ImHashStr("Background traffic", 0, window->ID), 1);
  frame();
  const std::optional<ImVec2> at = find(window, ImHashStr("##tspd", 0, window->ID));
  ASSERT_TRUE(at.has_value());
  const float before = s.traffic.speed;
  const size_t steps = editor.undoStepCount();
  // The file would keep neither the speed nor a step: the slider stays put.
  frameAt(*at, true);
  frameAt(*at, false);
  frame(0.5f);
  dragRight(*at, 48.0f);
  EXPECT_EQ(editor.network.scenarios[0].traffic.speed, before);
  EXPECT_EQ(editor.undoStepCount(), steps);
  // With a vehicle the same click moves it, one step that undoes.
  editor.network.scenarios[0].traffic.vehicles = 5;
  // Draws the panel once with vehicles present, so that the click meets a slider that already
  // accepts input.
  frame();
  frameAt(*at, true);
  frameAt(*at, false);
  frame();
  EXPECT_NE(editor.network.scenarios[0].traffic.speed, before);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  editor.undo();
  EXPECT_EQ(editor.network.scenarios[0].traffic.speed, before);
}
