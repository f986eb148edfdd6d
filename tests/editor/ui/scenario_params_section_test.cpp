/*
 * Exercises the parameter section of the Scenarios panel: binding actor values, running the
 * variants, the critical case and the outcome map. The fixture places a template with two
 * parameters, and most tests open the collapsed section before they click in it. Some results come
 * from real runs, others are written straight into the panel's state to check how a chosen outcome
 * is drawn. Where text can't tell pass from fail, the last frame's vertices are searched by exact
 * colour. The map's progress depends on a clock the fixture supplies, which a test can hold still
 * or move forward.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/editor.h"
#include "editor/scenario_editor_map.h"
#include "editor/scenario_params.h"
#include "kit/ui/theme.h"
#include "model/lane_presets.h"
#include "scenario/scenario_templates.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Vertices of every draw list of the last frame in one exact colour, and their bounds.
struct ColourHits {
  // With no hits the bounds stay inverted, min above max. The first vertex found then sets both,
  // and ImMin or ImMax with an empty result changes nothing.
  int32_t count = 0;
  ImVec2 min{1e9f, 1e9f};
  ImVec2 max{-1e9f, -1e9f};
};
// Looks at all windows of the frame, not just the panel, so a count includes anything else in that
// colour. Callers compare counts before and after a change rather than expect a fixed number.
ColourHits verticesIn(ImU32 colour) {
  ColourHits hits;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour) {
        ++hits.count;
        hits.min = ImMin(hits.min, v.pos);
        hits.max = ImMax(hits.max, v.pos);
      }
  return hits;
}

// The Scenarios panel with the straight road's AEB car-to-car rear test
// selected: EgoSpeed over 8 values and TargetOffset over 3.
struct ScenarioParamsUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  // The time that mapClock returns. The lambda captures the fixture, so a test can change this
  // member, or replace the lambda, while the editor keeps running.
  double clockNow = 0.0;

  ScenarioParamsUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);
    fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
    int32_t ccrs = 0;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a constructor.
    EXPECT_TRUE(findScenarioTemplate("ncap-ccrs", ccrs));
    editor.scenarioPanel.templateIndex = ccrs;
    EXPECT_TRUE(placeScenarioTemplate(editor));
    // A clock that stands still: a map fills in one frame.
    editor.scenarioPanel.mapClock = [this] { return clockNow; };
  }
  void drawFrame() override {
    inFixedWindow("Scenarios", ImVec2(640.0f, 2400.0f), [&] { editor.uiScenarioPanel(); });
  }
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  Scenario& scenario() { return editor.network.scenarios.back(); }
  // The section starts closed. The first frame gives its header a position to click, and the last
  // one draws the contents, so callers can look for them at once.
  void openParameters() {
    frame();
    ASSERT_TRUE(clickItem("Scenarios/Parameters and variants"));
    frame();
  }
  // Clicks the "$" of an actor's value, then an entry of its popup.
  void bindEntry(int32_t actor, const char* id, const std::string& label) {
    ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
    ASSERT_NE(window, nullptr);
    // The id scope of one value: the actor's index, then the value's own id. "vp" stands for the
    // speed path below, and any other id for the lateral one.
    const ImGuiID scope = ImHashStr(id, 0, intId(window->ID, actor));
    // The button's label is also its id and changes with the binding, as "$P2_actor_1_speed" does
    // once bound. It must therefore be worked out from the scenario as it is now, before the
    // click.
    const std::string button =
        bindButtonLabel(scenario(), "actor." + std::to_string(actor) +
                                        (std::string(id) == "vp" ? ".speed" : ".lateral"));
    ASSERT_TRUE(clickItem(window, ImHashStr(button.c_str(), 0, scope)));
    frame();  // the popup takes its place
    char popupName[32];
    // ImGui names a popup's window after the popup's id in eight hex digits, and that id is the
    // hash of "bind" in the button's scope.
    std::snprintf(popupName, sizeof popupName, "##Popup_%08x", ImHashStr("bind", 0, scope));
    ImGuiWindow* popup = ImGui::FindWindowByName(popupName);
    // A closed popup's window still exists in ImGui, so finding it by name isn't enough; Active
    // tells that it was drawn in this frame.
    ASSERT_TRUE(popup && popup->Active) << popupName;
    const std::vector<BindEntry> entries =
        bindEntries(scenario(), "actor." + std::to_string(actor) +
                                    (std::string(id) == "vp" ? ".speed" : ".lateral"));
    // An entry's id includes its index, and the list depends on the binding, so the index is
    // looked up by label instead of being fixed.
    for (size_t k = 0; k < entries.size(); ++k)
      if (entries[k].label == label) {
        ASSERT_TRUE(clickItem(popup, ImHashStr(label.c_str(), 0, intId(popup->ID, int(k)))));
        return;
      }
    FAIL() << "no entry " << label;
  }
};

TEST_F(ScenarioParamsUiTest, DollarMakesAParameterAndBindsAgain) {
  frame();
  const size_t steps = editor.undoStepCount();
  bindEntry(1, "vp", "New parameter from this value");
  // The template brings two parameters, so the new one is index 2, and its name joins that index
  // with the path "actor.1.speed".
  ASSERT_EQ(scenario().params.size(), 3u);
  const ScenarioParameter& p = scenario().params[2];
  EXPECT_EQ(p.name, "P2_actor_1_speed");
  EXPECT_EQ(p.unit, 1);
  EXPECT_FLOAT_EQ(p.step, 0.1f);  // the target stands: value 0
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);
  frame();
  EXPECT_TRUE(shows("$P2_actor_1_speed")) << drawn();

  // Bound now: the popup offers every parameter and the way back.
  bindEntry(1, "vp", "Use EgoSpeed");
  EXPECT_EQ(scenario().boundParameter("actor.1.speed"), 0);
  // Binding copies the parameter's value into the actor at once, with no need for a run or another
  // frame.
  EXPECT_FLOAT_EQ(scenario().actors[1].speed, scenario().params[0].value);
  bindEntry(1, "vp", "Not a parameter");
  EXPECT_EQ(scenario().boundParameter("actor.1.speed"), -1);
  // Three edits since the base count: making the parameter, binding to EgoSpeed and unbinding, one
  // step for each.
  EXPECT_EQ(editor.undoStepCount(), steps + 3);
}

TEST_F(ScenarioParamsUiTest, RunAllFillsTheTableAndARowPreviews) {
  openParameters();
  EXPECT_TRUE(shows("EgoSpeed")) << drawn();
  EXPECT_TRUE(shows("setsactor.1.lateral"));
  ASSERT_TRUE(clickItem("Scenarios/Run all 24 variants"));
  const ScenarioPanelState& p = editor.scenarioPanel;
  // The two parameters have 8 and 3 values, and 8 x 3 gives 24 rows. The results are complete as
  // soon as the click returns.
  ASSERT_EQ(p.variantResults.size(), 24u);
  frame();
  const VariantTally tally = tallyVariants(p.variantResults);
  const std::string summary = std::to_string(tally.passed) + "of24pass," +
                              std::to_string(tally.collided) + "withacollision";
  EXPECT_TRUE(shows(summary)) << drawn();
  EXPECT_TRUE(shows("#EgoSpeedTargetOffsetoutcomeminTTCmingap")) << drawn();

  // The row "3" previews: one undo step, its values in the parameters.
  ImGuiWindow* window = ImGui::FindWindowByName("Scenarios");
  ImGuiWindow* table = nullptr;
  // A scrolling table draws into a child window with a generated name, so it is found by its
  // parent and by the "variants" in that name.
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->ParentWindow == window && std::string(w->Name).find("variants") != std::string::npos)
      table = w;
  ASSERT_NE(table, nullptr);
  // A table's rows take their ids under the table's own.
  const ImGuiID tableId = ImHashStr("variants", 0, window->ID);
  const size_t steps = editor.undoStepCount();
  // The row pushes its index, and its label is the same number as text, so the id is "3" under 3
  // under the table.
  ASSERT_TRUE(clickItem(table, ImHashStr("3", 0, intId(tableId, 3))));
  EXPECT_EQ(p.selectedVariant, 3);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(scenario().params[0].value, p.variantResults[3].values[0]);
  EXPECT_FLOAT_EQ(scenario().params[1].value, p.variantResults[3].values[1]);
}

TEST_F(ScenarioParamsUiTest, CollisionReadsInThePassColourWhenItPasses) {
  openParameters();
  // A made-up result that passes although the ego collided. It shows that the word's colour
  // follows the verdict, not the collision.
  VariantResult r;
  r.values = {10.0f, 0.0f};
  r.passed = true;
  r.egoCollided = true;
  editor.scenarioPanel.variantResults = {r};
  editor.scenarioPanel.variantParamNames = {"EgoSpeed", "TargetOffset"};
  frame();
  EXPECT_TRUE(shows("collision")) << drawn();
  // The panel's colours repeated here; the search needs an exact match, so changing them there
  // means changing them here.
  const ImU32 pass = ImGui::ColorConvertFloat4ToU32(ImVec4(0.5f, 0.9f, 0.55f, 1.0f));
  const ImU32 fail = ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 0.45f, 0.38f, 1.0f));
  const ColourHits passing = verticesIn(pass);
  const ColourHits failing = verticesIn(fail);
  editor.scenarioPanel.variantResults[0].passed = false;
  frame();
  // "collision" moved from the one colour to the other.
  EXPECT_LT(verticesIn(pass).count, passing.count);
  EXPECT_GT(verticesIn(fail).count, failing.count);
}

TEST_F(ScenarioParamsUiTest, CriticalCaseChoicesAndTexts) {
  openParameters();
  ScenarioPanelState& p = editor.scenarioPanel;
  EXPECT_TRUE(shows("Thecriticalcase")) << drawn();
  EXPECT_TRUE(shows("12x12"));
  // Both map combos on the same parameter: the second moves on.
  p.mapParamA = 1;
  p.mapParamB = 1;
  frame();
  // With two parameters, index 0 is the only other choice for the second axis.
  EXPECT_EQ(p.mapParamB, 0);

  const int32_t crossesBefore = verticesIn(failColour(1.0f)).count;
  // Filled in by hand instead of searched: it passes at 0, fails at 20, and the change lies
  // between 10 and 11. No run has to produce these numbers.
  p.criticalCase.valid = true;
  p.criticalCase.param = 0;
  p.criticalCase.lo = 0.0f;
  p.criticalCase.hi = 20.0f;
  p.criticalCase.result.found = true;
  p.criticalCase.result.outcomeLow = true;
  p.criticalCase.result.passSide = 10.0f;
  p.criticalCase.result.failSide = 11.0f;
  p.criticalCase.result.runs = 7;
  p.criticalCase.result.samples = {{0.0f, true}, {20.0f, false}};
  frame();
  EXPECT_TRUE(shows("timetocollisionisnevershort.")) << drawn();
  EXPECT_TRUE(shows("Previewthecriticalcase"));
  // The failing end of the strip is a cross in the fail colour.
  EXPECT_GT(verticesIn(failColour(1.0f)).count, crossesBefore);

  // Picking the same parameter again clears the case.
  ASSERT_TRUE(clickItem("Scenarios/##critp"));
  frame();
  // ImGui names a combo's popup window by its depth in the popup stack, and 00 is one opened with
  // no other popup below it.
  ImGuiWindow* combo = ImGui::FindWindowByName("##Combo_00");
  ASSERT_TRUE(combo && combo->Active);
  ASSERT_TRUE(clickItem(combo, ImHashStr("EgoSpeed", 0, intId(combo->ID, 0))));
  EXPECT_FALSE(p.criticalCase.valid);
  frame();
  EXPECT_FALSE(shows("nevershort"));
}

TEST_F(ScenarioParamsUiTest, MapFillsPausesOnARoadEditAndCellsPreview) {
  openParameters();
  ScenarioPanelState& p = editor.scenarioPanel;
  p.mapSize = 4;
  frame();
  ASSERT_TRUE(clickItem("Scenarios/Make the map"));
  // The click only lays out the 4 x 4 cells. They are computed in the frame that follows, all 16
  // at once, since the standing clock never uses up the time allowed.
  ASSERT_EQ(p.outcomeMap.cells.size(), 16u);
  frame();
  EXPECT_EQ(p.outcomeMap.done, 16);
  const int32_t passed = outcomeMapPassed(p.outcomeMap);
  EXPECT_TRUE(shows(std::to_string(passed) + "of16pass.Clickacelltopreviewit.")) << drawn();

  // The computed cells' fills give the grid; cell 0 is at its bottom left.
  ColourHits grid;
  for (const ImU32 fill : {passColour(0.55f), failColour(0.85f), failColour(0.5f)}) {
    const ColourHits hits = verticesIn(fill);
    if (hits.count == 0) continue;
    grid.min = ImMin(grid.min, hits.min);
    grid.max = ImMax(grid.max, hits.max);
  }
  ASSERT_LT(grid.min.x, grid.max.x);
  // The width of one of the four columns. Screen y grows downwards, so the bottom left is min x
  // and max y, and half a cell in from there is the middle of cell 0.
  const float m = (grid.max.x - grid.min.x + 1.0f) / 4.0f;
  const size_t steps = editor.undoStepCount();
  click(ImVec2(grid.min.x + m * 0.5f, grid.max.y - m * 0.5f));
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  const auto [a, b] = outcomeCellValues(p.outcomeMap, 0);
  EXPECT_FLOAT_EQ(scenario().params[0].value, a);
  EXPECT_FLOAT_EQ(scenario().params[1].value, b);

  // A new map, then a road edit before it is done: it stays, reading "Stop".
  p.mapClock = [this] { return clockNow += 0.02; };
  ASSERT_TRUE(clickItem("Scenarios/Make the map"));
  const int32_t done = p.outcomeMap.done;
  // Stands in for a road edit. The two frames after it must compute no further cell, although the
  // map isn't done.
  ++editor.editCounter;
  frame();
  frame();
  EXPECT_EQ(p.outcomeMap.done, done);
  ASSERT_LT(done, 16);
  ASSERT_TRUE(clickItem("Scenarios/Stop"));
  // Stopping cuts the map down to the cells already computed, so none is left without a result.
  EXPECT_EQ(p.outcomeMap.cells.size(), size_t(done));
  frame();
  EXPECT_TRUE(shows("Makethemap"));
}

}  // namespace
