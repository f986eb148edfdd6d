// The Scenarios panel's "Parameters and variants" header, the "$" buttons of
// its values and the critical case with the outcome map.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_edits.h"
#include "editor/scenario_panel.h"
#include "editor/scenario_params.h"
#include "editor/ui/scenario_sections.h"
#include "editor/ui_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "scenario/variants.h"

namespace tarvane {

namespace {

// Draws the parameters part of the Scenarios panel in ImGui's immediate mode, so the widgets are
// rebuilt from the scenario on each frame. uiScenarioParameters is the way in: it draws the
// parameter rows, the variant run with its results table and, once a parameter exists, passes on
// to uiCriticalCase for the search strip and the outcome map. Edits to the scenario go through
// helpers that take the editor and the selected scenario's index, while choices and results sit in
// the editor's ScenarioPanelState. Order matters in places: the parameter combos clamp the stored
// slots before other code indexes with them, and removals wait until the rows are drawn.
const ImVec4 kParamPassColour(0.5f, 0.9f, 0.55f, 1.0f);
const ImVec4 kParamFailColour(1.0f, 0.45f, 0.38f, 1.0f);
const ImVec4 kBoundColour(0.55f, 0.8f, 1.0f, 1.0f);
// Indexed by a parameter's dist. The combo in paramRow stores the picked index as dist, so the
// order here must agree with the kDist values.
const char* const kDistNames[] = {"fixed", "range", "list", "random"};
// A table has at most 64 columns: four of them are not parameters.
constexpr size_t kMaxParamColumns = 60;
// Results above this are shown as "-" in the variants table, so a huge number standing for "none"
// is not printed as seconds or metres.
constexpr float kParamNoneAbove = 1e8f;

// A parameter combo of the critical case; the picked index, or -1.
int32_t paramCombo(const char* id, int32_t& slot, const Scenario& scenario, float scale) {
  const int32_t count = int32_t(scenario.params.size());
  // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when its
  // bounds cross. The slot is written back, so with at least one parameter the caller can index
  // params by it afterwards.
  slot = std::clamp(slot, 0, std::max(count - 1, 0));
  int32_t picked = -1;
  ImGui::SetNextItemWidth(120.0f * scale);
  if (ImGui::BeginCombo(id, count > 0 ? scenario.params[size_t(slot)].name.c_str() : "")) {
    for (int32_t k = 0; k < count; ++k) {
      // Two parameters may share a name, so the index is what keeps their entries' ids distinct.
      ImGui::PushID(k);
      if (ImGui::Selectable(scenario.params[size_t(k)].name.c_str(), k == slot)) picked = k;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // The pick is only returned, not stored in slot: the callers hand it to chooseCriticalParam.
  return picked;
}

// On the same line when the item fits in what is left of it, else on the next:
// a narrow panel must not hide its buttons past its edge.
void sameLineOrWrap(float width) {
  // SameLine has to come first, because only then does the available width mean what is left
  // beside the previous item. NewLine afterwards takes the cursor back to the next line's start
  // without leaving a blank row.
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

float buttonWidth(const char* label) {
  // The true leaves out anything after "##" in the label, as the button does when drawn; the
  // padding counts once for each side.
  return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

std::string boundPaths(const Scenario& scenario, int32_t param) {
  std::string text;
  for (const ScenarioBinding& b : scenario.bindings) {
    // param is an index into scenario.params. With bindings of that index to actor.0.ahead and
    // actor.1.ahead the text becomes "sets actor.0.ahead, actor.1.ahead".
    if (b.param != param) continue;
    text += text.empty() ? "sets " : ", ";
    text += b.field;
  }
  return text.empty() ? "used nowhere (bind fields with their $ button)" : text;
}

// The parameter j's field of a number typed in the unit shown.
void paramNumberField(Editor& e, int32_t j, ScenarioValue field, const char* id, float shown,
                      float lo, const char* format, float factor) {
  // dragFloat changes the local copy in shown, and the lambda divides it by factor to get back to
  // the stored unit: with a factor of 3.6 a stored 10 is shown as 36, and typing 72 stores 20. The
  // factor must not be zero. The lambda captures by reference, so it is valid only during this
  // call.
  editField(e, dragFloat(id, &shown, 0.05f, lo, 1000000.0f, format), [&] {
    setScenarioValue(e, e.scenarioPanel.selectedScenario, field, j, shown / factor, true);
  });
}

// The values parameter j's distribution draws from: a range (with its step)
// or a list. factor turns stored values into the unit shown.
void paramDistributionFields(Editor& e, const ScenarioParameter& q, int32_t j, float factor) {
  const float scale = interfaceScale();
  // Range and random share the two bounds, and only a range adds a step. A fixed parameter gets no
  // fields here, as its value is already in the row.
  if (q.dist == kDistRange || q.dist == kDistRandom) {
    sameLineOrWrap(70.0f * scale);
    ImGui::SetNextItemWidth(70.0f * scale);
    paramNumberField(e, j, ValueParamLo, "##lo", q.lo * factor, -1000000.0f, "%.2f", factor);
    sameLineOrWrap(ImGui::CalcTextSize("to").x);
    ImGui::TextDisabled("%s", "to");
    sameLineOrWrap(70.0f * scale);
    ImGui::SetNextItemWidth(70.0f * scale);
    paramNumberField(e, j, ValueParamHi, "##hi", q.hi * factor, -1000000.0f, "%.2f", factor);
    if (q.dist == kDistRange) {
      sameLineOrWrap(70.0f * scale);
      ImGui::SetNextItemWidth(70.0f * scale);
      // The lower limit is in the unit shown, like the value, so it corresponds to 0.001 / factor
      // in the stored unit.
      paramNumberField(e, j, ValueParamStep, "##st", q.step * factor, 0.001f, "step %.2f", factor);
    }
  } else if (q.dist == kDistList) {
    char list[256];
    // The same factor is used to write the list out as text and is passed on to setParamList for
    // the way back, so both directions must keep using one unit.
    copyToField(paramListText(q.list, factor), list, sizeof list);
    sameLineOrWrap(120.0f * scale);
    // A negative width stretches the field towards the right edge; the 120 above is therefore the
    // least width it gets before wrapping, not its size.
    ImGui::SetNextItemWidth(-1.0f);
    editField(e, ImGui::InputText("##list", list, sizeof list),
              [&] { setParamList(e, e.scenarioPanel.selectedScenario, j, list, factor, true); });
  }
}

// One parameter: its name, value, remove button, distribution and where it
// is bound. removeParam is set when its remove button was pressed.
void paramRow(Editor& e, const Scenario& scenario, int32_t j, int32_t& removeParam) {
  const float scale = interfaceScale();
  const ScenarioParameter& q = scenario.params[size_t(j)];
  // Ids such as "##pn" and "x" repeat in every row, so the row's index has to be part of them or
  // the rows would share their state.
  ImGui::PushID(j + 4000);
  char name[48];
  copyToField(q.name, name, sizeof name);
  ImGui::SetNextItemWidth(120.0f * scale);
  editField(e, ImGui::InputText("##pn", name, sizeof name), [&] {
    setScenarioText(e, e.scenarioPanel.selectedScenario, TextParamName, j, name, true);
  });
  ImGui::SameLine();
  const float factor = paramUnitFactor(q.unit);
  const std::string valueFormat = "%.2f " + paramUnitName(q.unit);
  ImGui::SetNextItemWidth(110.0f * scale);
  paramNumberField(e, j, ValueParam, "##pv", q.value * factor, -1000000.0f, valueFormat.c_str(),
                   factor);
  ImGui::SameLine();
  // Only noted here. The rest of the row still reads q, a reference into params, and the caller's
  // loop relies on the indices staying put, so uiScenarioParameters does the removal after its
  // loop.
  if (ImGui::SmallButton("x")) removeParam = j;
  sameLineOrWrap(90.0f * scale);
  ImGui::SetNextItemWidth(90.0f * scale);
  // The clamp covers only the lookup of the name, so that a dist outside 0 to 3 does not read past
  // the array; the stored value stays as it is until an entry is picked.
  if (ImGui::BeginCombo("##pd", kDistNames[std::clamp(q.dist, 0, 3)])) {
    for (int32_t k = 0; k < 4; ++k)
      if (ImGui::Selectable(kDistNames[k], q.dist == k))
        editScenario(e, e.scenarioPanel.selectedScenario,
                     [&](Scenario& edited) { edited.params[size_t(j)].dist = k; });
    ImGui::EndCombo();
  }
  paramDistributionFields(e, q, j, factor);
  ImGui::TextDisabled("  %s", boundPaths(scenario, j).c_str());
  ImGui::PopID();
}

// How many random draws, their seed, and the button running every variant.
void variantRunRow(Editor& e, Scenario& scenario) {
  const float scale = interfaceScale();
  ScenarioPanelState& p = e.scenarioPanel;
  // The variants are sampled on each frame just to put their number on the button. This happens
  // before the slider and the seed field, so a change made there reaches the label one frame
  // later.
  const size_t variantCount =
      sampleVariants(scenario, p.variantSamples, uint32_t(p.variantSeed), kMaxPanelVariants).size();
  ImGui::SetNextItemWidth(110.0f * scale);
  sliderInt("##samples", &p.variantSamples, 1, 200, "%d random draws");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0f * scale);
  // The field edits a copy, so what is typed reaches the panel's state only after
  // variantSeedFromInput has turned it into a seed.
  int seed = p.variantSeed;
  if (inputInt("##seed", &seed, 1, 100)) p.variantSeed = variantSeedFromInput(seed);
  const std::string runLabel = "Run all " + std::to_string(variantCount) + " variants";
  if (ImGui::Button(runLabel.c_str(), ImVec2(-1.0f, 0.0f))) runAllVariants(e);
}

// One row of the variants table; true when it was clicked.
bool variantTableRow(const Scenario& scenario, const ScenarioPanelState& p, size_t i,
                     size_t columns) {
  const VariantResult& r = p.variantResults[i];
  bool clicked = false;
  ImGui::PushID(int(i));
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  char row[16];
  std::snprintf(row, sizeof row, "%d", int(i));
  // The selectable spans all columns, so a click anywhere in the row counts. The click is returned
  // instead of acted on, as the table is still being built.
  if (ImGui::Selectable(row, p.selectedVariant == int32_t(i), ImGuiSelectableFlags_SpanAllColumns))
    clicked = true;
  for (size_t k = 0; k < columns; ++k) {
    // The cells must be filled in the order the columns are set up in variantResultsTable: number,
    // parameters, outcome, time to collision, distance.
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(variantCellText(scenario, r, k).c_str());
  }
  ImGui::TableNextColumn();
  ImGui::TextColored(r.passed ? kParamPassColour : kParamFailColour, "%s", variantOutcomeText(r));
  ImGui::TableNextColumn();
  if (r.egoMinTimeToCollision > kParamNoneAbove)
    ImGui::TextDisabled("%s", "-");
  else
    ImGui::Text("%.2f s", double(r.egoMinTimeToCollision));
  ImGui::TableNextColumn();
  if (r.egoMinDistance > kParamNoneAbove)
    ImGui::TextDisabled("%s", "-");
  else
    ImGui::Text("%.2f m", double(r.egoMinDistance));
  ImGui::PopID();
  return clicked;
}

// The tally and the table of the variants run; true when a row was clicked
// to preview its variant.
void variantResultsTable(Editor& e, const Scenario& scenario) {
  const float scale = interfaceScale();
  ScenarioPanelState& p = e.scenarioPanel;
  const VariantTally tally = tallyVariants(p.variantResults);
  ImGui::Text("%d of %d pass, %d with a collision", int(tally.passed), int(tally.all),
              int(tally.collided));
  // The names come from the panel's state, not from the scenario's current parameters. With 70 of
  // them the first 60 are shown, which with the four others makes the full 64 columns.
  const size_t columns = std::min(p.variantParamNames.size(), kMaxParamColumns);
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
  if (ImGui::BeginTable("variants", int(columns) + 4, flags, ImVec2(0.0f, 180.0f * scale))) {
    // Keeps the header row in sight while the body scrolls. This and the column setup must come
    // before the first row is begun.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("#");
    for (size_t k = 0; k < columns; ++k) ImGui::TableSetupColumn(p.variantParamNames[k].c_str());
    ImGui::TableSetupColumn("outcome");
    ImGui::TableSetupColumn("min TTC");
    ImGui::TableSetupColumn("min gap");
    ImGui::TableHeadersRow();
    // The preview waits for EndTable: it puts the variant's values into the parameters, which
    // should not change while the remaining rows are still being drawn from them.
    int32_t previewRow = -1;
    for (size_t i = 0; i < p.variantResults.size(); ++i)
      if (variantTableRow(scenario, p, i, columns)) previewRow = int32_t(i);
    ImGui::EndTable();
    if (previewRow >= 0) previewVariant(e, previewRow);
  }
  ImGui::TextDisabled("%s",
                      "Click a row to preview that variant (its values go to the parameters).");
}

// The parameter the critical case searches, its range and the search button.
void criticalParamRow(Editor& e, const Scenario& scenario) {
  ScenarioPanelState& p = e.scenarioPanel;
  // paramCombo also clamps p.critParam, which the indexing of params below depends on. At least
  // one parameter must exist; uiCriticalCase returns early when there is none.
  const int32_t picked = paramCombo("##critp", p.critParam, scenario, interfaceScale());
  if (picked >= 0) chooseCriticalParam(e, p.critParam, picked);
  const auto [lo, hi] = criticalRange(scenario, p.critParam);
  const int32_t critUnit = scenario.params[size_t(p.critParam)].unit;
  const std::string range =
      "from " + paramValueText(critUnit, lo) + " to " + paramValueText(critUnit, hi);
  sameLineOrWrap(ImGui::CalcTextSize(range.c_str()).x);
  ImGui::TextDisabled("%s", range.c_str());
  sameLineOrWrap(buttonWidth("Find where it flips"));
  if (ImGui::Button("Find where it flips")) findCriticalCase(e);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Bisection on this parameter (the others as they are) to the value where "
                      "the outcome turns: the critical case.");
}

// The search's samples on a strip, the flip marked, what was found and
// its buttons.
void criticalStrip(Editor& e, const Scenario& scenario) {
  const float scale = interfaceScale();
  const ThemeColours& theme = themeColours();
  const CriticalCaseState& c = e.scenarioPanel.criticalCase;
  // The result outlives the frame it was found in, and parameters can be removed meanwhile, so its
  // index is checked again before params is read with it below.
  if (!c.valid || c.param < 0 || c.param >= int32_t(scenario.params.size())) return;
  const CriticalResult& r = c.result;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  // The strip is inset by 8 on each side, hence the 16 taken off the width, which leaves room for
  // the marks at its two ends.
  const ImVec2 origin(cursor.x + 8.0f * scale, cursor.y + 14.0f * scale);
  const float width = ImGui::GetContentRegionAvail().x - 16.0f * scale;
  const float span = c.hi - c.lo;
  auto stripX = [&](float value) {
    // Linear from lo at the left to hi at the right: with lo 10 and hi 30 the value 15 lands at 5
    // / 20, a quarter of the width. An empty range puts each sample at the left end instead of
    // dividing by zero.
    return origin.x + (span != 0.0f ? (value - c.lo) / span : 0.0f) * width;
  };
  list->AddLine(origin, ImVec2(origin.x + width, origin.y), ImGui::GetColorU32(theme.faint), 1.5f);
  for (const auto& [value, passed] : r.samples) {
    const ImVec2 at(stripX(value), origin.y);
    if (passed) {
      drawIcon(list, IconTick, at, 9.0f * scale, passColour(1.0f), 1.6f);
    } else {
      const float d = 3.5f * scale;
      list->AddLine(ImVec2(at.x - d, at.y - d), ImVec2(at.x + d, at.y + d), failColour(1.0f), 1.8f);
      list->AddLine(ImVec2(at.x - d, at.y + d), ImVec2(at.x + d, at.y - d), failColour(1.0f), 1.8f);
    }
  }
  if (r.found) {
    // The flip lies somewhere between the passing and the failing side, so the mark goes halfway:
    // 12 and 12.5 put it at 12.25.
    const float x = stripX((r.passSide + r.failSide) * 0.5f);
    list->AddLine(ImVec2(x, origin.y - 10.0f * scale), ImVec2(x, origin.y + 10.0f * scale),
                  ImGui::GetColorU32(theme.text), 2.5f);
  }
  // Drawing through the draw list does not move the layout cursor, so this reserves the strip's
  // space; without it the text below would be drawn over the strip.
  ImGui::Dummy(ImVec2(width + 16.0f * scale, 26.0f * scale));
  ImGui::TextWrapped("%s", criticalCaseText(c, scenario.params[size_t(c.param)].unit).c_str());
  if (r.found) {
    if (ImGui::Button("Preview the critical case")) previewCriticalCase(e);
    sameLineOrWrap(buttonWidth("Add it as a variant list"));
    if (ImGui::Button("Add it as a variant list")) addCriticalCaseList(e);
  }
}

// The two parameters of the outcome map, its size and the button making or
// stopping it.
void outcomeMapControls(Editor& e, const Scenario& scenario) {
  const float scale = interfaceScale();
  ScenarioPanelState& p = e.scenarioPanel;
  const int32_t count = int32_t(scenario.params.size());
  ImGui::Spacing();
  ImGui::TextUnformatted("Map over");
  ImGui::SameLine();
  // The combo clamps mapParamA before it is used to choose the second parameter below.
  int32_t picked = paramCombo("##mapa", p.mapParamA, scenario, scale);
  if (picked >= 0) chooseCriticalParam(e, p.mapParamA, picked);
  sameLineOrWrap(ImGui::CalcTextSize("and").x);
  ImGui::TextUnformatted("and");
  sameLineOrWrap(120.0f * scale);
  p.mapParamB = std::clamp(p.mapParamB, 0, count - 1);
  // A map needs two different parameters, so an equal second one moves to the next, wrapping at
  // the end: with three parameters and both at 2 it becomes 0. This works only with two or more,
  // which uiCriticalCase ensures.
  if (p.mapParamB == p.mapParamA) p.mapParamB = (p.mapParamA + 1) % count;
  picked = paramCombo("##mapb", p.mapParamB, scenario, scale);
  if (picked >= 0) chooseCriticalParam(e, p.mapParamB, picked);
  sameLineOrWrap(70.0f * scale);
  ImGui::SetNextItemWidth(70.0f * scale);
  p.mapSize = std::clamp(p.mapSize, 4, 24);
  char sizeText[32];
  // The finished text is passed as the slider's format, so it reads "12 x 12" instead of a bare
  // number. It is made before the slider runs and so shows the size from before this frame's drag.
  std::snprintf(sizeText, sizeof sizeText, "%d x %d", int(p.mapSize), int(p.mapSize));
  sliderInt("##mapn", &p.mapSize, 4, 24, sizeText);
  OutcomeMapState& map = p.outcomeMap;
  sameLineOrWrap(buttonWidth(outcomeMapPending(map) ? "Stop" : "Make the map"));
  // One place serves both actions, so a new map cannot be started from here while one is still
  // pending.
  if (outcomeMapPending(map)) {
    if (ImGui::Button("Stop")) stopOutcomeMap(map);
  } else if (ImGui::Button("Make the map")) {
    makeOutcomeMap(e);
  }
}

// Where the outcome map is drawn: n cells a side of m pixels, s pixels in
// all, from origin.
struct OutcomeMapGrid {
  int32_t n = 1;
  float s = 0.0f;
  float m = 0.0f;
  ImVec2 origin;
};

// The cells done so far (a cross on each fail), the outlines of those to
// come, and the two parameters' names and ranges along the axes.
void drawOutcomeMap(const Scenario& scenario, const OutcomeMapState& map, const OutcomeMapGrid& g) {
  const float scale = interfaceScale();
  const ThemeColours& theme = themeColours();
  const int32_t count = int32_t(scenario.params.size());
  const int32_t n = g.n;
  const float m = g.m;
  const ImVec2 origin = g.origin;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 panelShade = ImGui::GetColorU32(theme.panel);
  for (int32_t k = 0; k < int32_t(map.cells.size()); ++k) {
    // Cells are stored row by row, the first parameter along a row and the second from row to row.
    // Screen y grows downwards, so the rows are flipped to put the second one's low end at the
    // bottom: with n of 4, cell 5 is column 1 of row 1 and is drawn in the third row from the top.
    const ImVec2 corner(origin.x + float(k % n) * m, origin.y + float(n - 1 - k / n) * m);
    // One pixel short of the full cell, which leaves a thin gap between neighbours.
    const ImVec2 far(corner.x + m - 1.0f, corner.y + m - 1.0f);
    // Cells are finished in index order, so done alone separates the results from those still to
    // come, whose contents must not be read as outcomes.
    if (k >= map.done) {
      list->AddRect(corner, far, panelShade, 0.0f, 0, 1.0f);
      continue;
    }
    const ParameterPairResult& cell = map.cells[size_t(k)];
    // Among the fails, those where the ego collided are told apart by the higher value, 0.85
    // against 0.5.
    list->AddRectFilled(
        corner, far, cell.passed ? passColour(0.55f) : failColour(cell.egoCollided ? 0.85f : 0.5f));
    // Cells under 7 pixels get no cross and rely on colour alone. The arms reach a quarter of the
    // cell but at most 4 pixels: 2.5 in a cell of 10, 4 in a cell of 20.
    if (!cell.passed && m >= 7.0f) {
      const float h = std::min(4.0f, m / 4.0f);
      const ImVec2 mid((corner.x + far.x) * 0.5f, (corner.y + far.y) * 0.5f);
      const ImU32 cross = IM_COL32(12, 12, 14, 200);
      list->AddLine(ImVec2(mid.x - h, mid.y - h), ImVec2(mid.x + h, mid.y + h), cross, 1.4f);
      list->AddLine(ImVec2(mid.x - h, mid.y + h), ImVec2(mid.x + h, mid.y - h), cross, 1.4f);
    }
  }
  const ImU32 muted = ImGui::GetColorU32(theme.mutedText);
  const ImU32 faint = ImGui::GetColorU32(theme.faint);
  // The map keeps the indices it was made with, and the scenario may have fewer parameters by now,
  // so they are clamped before the lookup. That needs a count of at least 1.
  const int32_t unitA = scenario.params[size_t(std::clamp(map.a, 0, count - 1))].unit;
  const int32_t unitB = scenario.params[size_t(std::clamp(map.b, 0, count - 1))].unit;
  const std::string under = clampedParamName(scenario, map.a) + " " +
                            paramValueText(unitA, map.loA) + " .. " +
                            paramValueText(unitA, map.hiA);
  list->AddText(ImVec2(origin.x, origin.y + g.s + 4.0f * scale), muted, under.c_str());
  // The second axis is labelled in the margin that outcomeMapView leaves to the left of the
  // origin, with the high end at the top to match the flipped rows.
  const float left = origin.x - 46.0f * scale;
  list->AddText(ImVec2(left, origin.y - 2.0f * scale), muted,
                clampedParamName(scenario, map.b).c_str());
  list->AddText(ImVec2(left, origin.y + 12.0f * scale), faint,
                paramValueText(unitB, map.hiB).c_str());
  list->AddText(ImVec2(left, origin.y + g.s - 14.0f * scale), faint,
                paramValueText(unitB, map.loB).c_str());
}

// The outcome map: a cell's tooltip under the pointer, a click previews it
// and the progress or the tally under it.
void outcomeMapView(Editor& e, const Scenario& scenario) {
  const float scale = interfaceScale();
  const OutcomeMapState& map = e.scenarioPanel.outcomeMap;
  // The same grid serves the drawing and the pointer test below, so the cell under the pointer is
  // the one seen there.
  OutcomeMapGrid g;
  // At least one cell a side, so that the cell size can be divided out even when the map's n is
  // zero.
  g.n = std::max(map.n, 1);
  g.s = std::min(260.0f * scale, ImGui::GetContentRegionAvail().x - 60.0f * scale);
  g.m = g.s / float(g.n);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  g.origin = ImVec2(cursor.x + 50.0f * scale, cursor.y + 4.0f * scale);
  drawOutcomeMap(scenario, map, g);
  const int32_t n = g.n;
  const float m = g.m;
  // Reserves the space of what was just drawn and makes it clickable. It takes in the labels'
  // margin on the left and the text below, so being hovered does not yet mean that the pointer is
  // on a cell.
  ImGui::InvisibleButton("##map", ImVec2(g.s + 50.0f * scale, g.s + 22.0f * scale));
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (ImGui::IsItemHovered() && m > 0.0f) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float fx = (mouse.x - g.origin.x) / m;
    const float fy = (mouse.y - g.origin.y) / m;
    // Tested before the conversion to int, which rounds towards zero: -0.4 would become 0 and
    // count the margin beside the map as its first column.
    if (fx >= 0.0f && fy >= 0.0f && fx < float(n) && fy < float(n)) {
      // Undoes the placing in drawOutcomeMap, row flip included: with n of 4, fx 1.3 and fy 2.6
      // give (4 - 1 - 2) * 4 + 1, cell 5.
      const int32_t k = (n - 1 - int32_t(fy)) * n + int32_t(fx);
      // Only finished cells have an outcome to show or preview; outlined ones ignore the pointer.
      if (k < map.done && size_t(k) < map.cells.size()) {
        ImGui::SetTooltip("%s", outcomeCellTooltip(scenario, map, k).c_str());
        if (clicked) previewOutcomeCell(e, k);
      }
    }
  }
  const int32_t all = int32_t(map.cells.size());
  if (outcomeMapPending(map))
    ImGui::ProgressBar(float(map.done) / float(std::max(all, 1)), ImVec2(-1.0f, 0.0f));
  else
    ImGui::TextDisabled("%d of %d pass. Click a cell to preview it.", int(outcomeMapPassed(map)),
                        int(all));
}

}  // namespace

// The "$" button of the value at path, drawn on its line, with its popup.
void Editor::uiParamBinding(const Scenario& scenario, const std::string& path, const char* id) {
  ImGui::SameLine();
  // The popup is called "bind" for every value, so the caller's id must be unique among its
  // neighbours. Opening and beginning the popup both have to happen inside this scope, or they
  // would refer to different popups.
  ImGui::PushID(id);
  const bool bound = scenario.boundParameter(path) >= 0;
  if (bound) ImGui::PushStyleColor(ImGuiCol_Text, kBoundColour);
  if (ImGui::SmallButton(bindButtonLabel(scenario, path).c_str())) ImGui::OpenPopup("bind");
  // Popped before the tooltip and the popup, so that only the button takes the bound colour.
  if (bound) ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", bindTooltip(scenario, path).c_str());
  if (ImGui::BeginPopup("bind")) {
    // A local copy of the entries, so an edit made by one of them does not alter the list while it
    // is being walked.
    const std::vector<BindEntry> entries = bindEntries(scenario, path);
    for (size_t k = 0; k < entries.size(); ++k) {
      ImGui::PushID(int(k));
      if (ImGui::MenuItem(entries[k].label.c_str(), nullptr, entries[k].ticked))
        editScenario(*this, scenarioPanel.selectedScenario,
                     [&](Scenario& edited) { applyBindEntry(edited, path, entries[k]); });
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

// Adds a "$" button for how far ahead an actor is, on the line of the item before it. The ego and
// an index outside the actors draw nothing; the negative test comes before the cast to size_t,
// which would turn it into a huge number. Actor 2 is bound under the path "actor.2.ahead".
void uiActorAheadBinding(Editor& editor, const Scenario& scenario, int32_t actor) {
  if (actor < 0 || size_t(actor) >= scenario.actors.size() || scenario.actors[size_t(actor)].ego)
    return;
  ImGui::SameLine();
  ImGui::TextDisabled("%s", "ahead");
  editor.uiParamBinding(scenario, "actor." + std::to_string(actor) + ".ahead", "aheadp");
}

void uiScenarioParameters(Editor& editor, Scenario& scenario) {
  // While the header is collapsed nothing below runs, including the stepOutcomeMapFrame call in
  // uiCriticalCase.
  if (!ImGui::CollapsingHeader("Parameters and variants")) return;
  int32_t removeParam = -1;
  for (size_t j = 0; j < scenario.params.size(); ++j)
    paramRow(editor, scenario, int32_t(j), removeParam);
  // Done once all rows are drawn, so that no row is skipped or drawn with another's index.
  if (removeParam >= 0)
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { edited.removeParameter(removeParam); });
  if (scenario.params.empty())
    ImGui::TextDisabled("%s", "No parameters: the $ beside a value makes it one.");

  variantRunRow(editor, scenario);
  if (!editor.scenarioPanel.variantResults.empty()) variantResultsTable(editor, scenario);

  if (!scenario.params.empty()) editor.uiCriticalCase(scenario);
}

// The end of the parameters section.
void Editor::uiCriticalCase(const Scenario& scenario) {
  const int32_t count = int32_t(scenario.params.size());
  // The rows below index params without a test of their own, so they must not be reached with an
  // empty list.
  if (count == 0) return;
  separatorText("The critical case");
  ImGui::TextDisabled("%s",
                      scenario.criteria.empty()
                          ? "Outcome: the ego touches nobody (add criteria for a stricter one)."
                          : "Outcome: every criterion passes.");
  criticalParamRow(*this, scenario);
  criticalStrip(*this, scenario);

  // The map's second parameter is chosen modulo the count, which gives a different one only from
  // two parameters on.
  if (count < 2) {
    ImGui::TextDisabled("%s", "With two parameters: a map of the outcome over both.");
    return;
  }
  outcomeMapControls(*this, scenario);
  if (scenarioPanel.outcomeMap.cells.empty()) return;
  // Stepped before the view, so that cells finished in this frame are already drawn in it.
  stepOutcomeMapFrame(*this);
  outcomeMapView(*this, scenario);
}

}  // namespace tarvane
