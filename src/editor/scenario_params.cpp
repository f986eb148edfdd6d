/*
 * Binds scenario fields to parameters, runs the variants those parameters span, searches one
 * parameter for the value where the outcome turns, and fills a grid of outcomes over two of them.
 * The upper part works on a Scenario and plain state structs; the functions at the end take an
 * Editor, use its selected scenario and keep their results in its scenarioPanel. Results reach the
 * scenario through the preview functions and addCriticalCaseList, which push an undo step before
 * they write. The outcome map is spread over calls: makeOutcomeMap starts it, then
 * stepOutcomeMapFrame fills it for as long as the edit counter stays that of the start.
 */
#include "editor/scenario_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drive/drive_judge.h"
#include "editor/autosave.h"
#include "editor/editor.h"
#include "model/country.h"

namespace tarvane {

namespace {

constexpr float kMinParamStep = 0.001f;
// A time to collision above this counts as none: the critical case then says "never short" and a
// map cell's tooltip leaves the time out.
constexpr float kNoneAbove = 1e8f;
constexpr int32_t kCriticalRunLimit = 30;

bool validParam(const Scenario& scenario, int32_t i) {
  return i >= 0 && size_t(i) < scenario.params.size();
}

int32_t clampedParam(const Scenario& scenario, int32_t i) {
  // The empty list needs its own answer: std::clamp with an upper bound of -1 below its lower
  // bound of 0 is undefined.
  if (scenario.params.empty()) return -1;
  return std::clamp(i, 0, int32_t(scenario.params.size()) - 1);
}

int32_t clampedUnit(const Scenario& scenario, int32_t i) {
  const int32_t p = clampedParam(scenario, i);
  // Without parameters the unit is 0, which paramValueText prints as a bare number.
  return p < 0 ? 0 : scenario.params[size_t(p)].unit;
}

// The value a path stands for now, the derived ones too, so that making it a
// parameter moves nothing: an actor's distance from the ego along the road,
// an event's deceleration from its actor's speed and its duration.
float currentFieldValue(Scenario& scenario, const std::string& path) {
  // A path with a stored field is read directly; the code below is only for the derived values.
  if (const float* field = scenario.resolveField(ScenarioBinding{path, 0})) return *field;
  const std::vector<std::string> parts = splitPath(path);
  if (parts.size() != 3) return 0.0f;
  const char* digits = "0123456789";
  // Only pure digits pass as an index, since strtoul would also take a sign or leading spaces and
  // would read a word as 0.
  if (parts[1].empty() || parts[1].find_first_not_of(digits) != std::string::npos) return 0.0f;
  const size_t n = size_t(std::strtoul(parts[1].c_str(), nullptr, 10));
  if (parts[0] == "actor" && parts[2] == "ahead" && n < scenario.actors.size()) {
    // Actor 0 stands in when no actor is marked as the ego.
    size_t ego = 0;
    for (size_t i = 0; i < scenario.actors.size(); ++i)
      if (scenario.actors[i].ego) {
        ego = i;
        break;
      }
    // The distance carries no sign: an actor 30 m behind the ego gives 30 just as one 30 m ahead
    // does.
    return n == ego ? 0.0f : std::fabs(scenario.actors[n].s - scenario.actors[ego].s);
  }
  if (parts[0] == "event" && parts[2] == "decel" && n < scenario.events.size()) {
    const ScenarioEvent& e = scenario.events[n];
    // An event without an existing actor gives 0, and so does a duration of 0.01 or less, which
    // keeps the division below away from zero.
    if (e.actor < 0 || size_t(e.actor) >= scenario.actors.size() || e.duration <= 0.01f)
      return 0.0f;
    // The even deceleration that brings the actor to a stop within the duration: a speed of 20
    // over 4 s gives 5.
    return scenario.actors[size_t(e.actor)].speed / e.duration;
  }
  return 0.0f;
}

// Drops every binding of the path, so that one added afterwards is the only one for that field.
void unbindPath(Scenario& scenario, const std::string& path) {
  std::vector<ScenarioBinding>& list = scenario.bindings;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const ScenarioBinding& b) { return b.field == path; }),
             list.end());
}

}  // namespace

float paramUnitFactor(int32_t unit) { return unit == 1 ? msToDisplayFactor() : 1.0f; }

std::string paramUnitName(int32_t unit) {
  switch (std::clamp(unit, 0, 4)) {
    case 1:
      return speedUnitName(currentCountry());
    case 2:
      return "m";
    case 3:
      return "s";
    case 4:
      return "m/s2";
    default:
      return "";
  }
}

// Values are stored in metres per second for unit 1 and converted only here, for display. A unit
// outside 1 to 4 prints the bare number with three significant digits.
std::string paramValueText(int32_t unit, float value) {
  switch (unit) {
    case 1:
      return formatText("%.1f", double(value * msToDisplayFactor())) + " " + paramUnitName(1);
    case 2:
      return formatText("%.2f m", double(value));
    case 3:
      return formatText("%.2f s", double(value));
    case 4:
      return formatText("%.1f m/s2", double(value));
    default:
      return formatText("%.3g", double(value));
  }
}

// %g keeps six significant digits, so a list that goes through this text and back through
// parseParamList can lose its later digits.
std::string paramListText(const std::vector<float>& list, float factor) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ", ";
    text += formatText("%g", double(list[i] * factor));
  }
  return text;
}

// Reads display units back into stored ones: "36, 72" with a factor of 3.6 gives 10 and 20. strtof
// skips leading spaces itself and stops at the comma, which the next pass steps over.
std::vector<float> parseParamList(const std::string& text, float factor) {
  std::vector<float> list;
  const char* at = text.c_str();
  while (*at) {
    char* end = nullptr;
    const float value = std::strtof(at, &end);
    // "nan" and "inf" hide in words; they are no values of a list.
    if (end != at && std::isfinite(value)) {
      // A factor of 0 leaves the number as typed instead of dividing by zero.
      list.push_back(factor != 0.0f ? value / factor : value);
      at = end;
    } else {
      // Moving on by one character ensures the loop ends even when nothing can be read here.
      ++at;
    }
  }
  return list;
}

float paramStepFromInput(float step) {
  // NaN is tested apart because std::max returns its first argument when the comparison is false,
  // and so would hand NaN through.
  return std::isnan(step) ? kMinParamStep : std::max(step, kMinParamStep);
}

int32_t variantSeedFromInput(int32_t seed) { return seed < 1 ? 0 : seed; }

std::string bindButtonLabel(const Scenario& scenario, const std::string& path) {
  const int32_t bound = scenario.boundParameter(path);
  // A binding whose index lies outside the list looks the same as no binding.
  return validParam(scenario, bound) ? "$" + scenario.params[size_t(bound)].name : "$";
}

std::string bindTooltip(const Scenario& scenario, const std::string& path) {
  const int32_t bound = scenario.boundParameter(path);
  if (!validParam(scenario, bound)) return "Make this a parameter (a variant run tries its values)";
  return "Taken from parameter " + scenario.params[size_t(bound)].name +
         " (change it under Parameters)";
}

std::vector<BindEntry> bindEntries(const Scenario& scenario, const std::string& path) {
  std::vector<BindEntry> entries;
  entries.push_back({BindEntry::NewParameter, -1, "New parameter from this value", false});
  const int32_t bound = scenario.boundParameter(path);
  for (size_t i = 0; i < scenario.params.size(); ++i)
    entries.push_back({BindEntry::UseParameter, int32_t(i), "Use " + scenario.params[i].name,
                       bound == int32_t(i)});
  // Tests only for a binding, not for an existing parameter, so that one pointing past the list
  // can still be removed.
  if (bound >= 0) entries.push_back({BindEntry::NotParameter, -1, "Not a parameter", false});
  return entries;
}

void applyBindEntry(Scenario& scenario, const std::string& path, const BindEntry& entry) {
  if (entry.kind == BindEntry::NewParameter) {
    // The number is the count before the new one is added: with two parameters present,
    // "actor.1.speed" becomes "P2_actor_1_speed".
    std::string name = "P" + std::to_string(scenario.params.size()) + "_" + path;
    std::replace(name.begin(), name.end(), '.', '_');
    const float value = currentFieldValue(scenario, path);
    unbindPath(scenario, path);
    // A value of 20 passes 10 and 30 as its half and one and a half, and 5 as its quarter. The
    // floor of 0.1 keeps that last number above zero when the value is 0.
    scenario.addParameter(name, bindingUnit(path), value, kDistFixed, value * 0.5f, value * 1.5f,
                          std::max(std::fabs(value) * 0.25f, 0.1f), {}, path);
  } else if (entry.kind == BindEntry::UseParameter) {
    // Returns before unbinding, so an entry whose parameter has gone leaves the present binding in
    // place.
    if (!validParam(scenario, entry.param)) return;
    unbindPath(scenario, path);
    scenario.bindings.push_back(ScenarioBinding{path, entry.param});
  } else {
    unbindPath(scenario, path);
  }
  scenario.applyParameters();
}

// The two counts are independent: a result flagged as both passed and collided adds to each, while
// variantOutcomeText calls it a collision.
VariantTally tallyVariants(const std::vector<VariantResult>& results) {
  VariantTally tally;
  tally.all = int32_t(results.size());
  for (const VariantResult& r : results) {
    tally.passed += r.passed ? 1 : 0;
    tally.collided += r.egoCollided ? 1 : 0;
  }
  return tally;
}

const char* variantOutcomeText(const VariantResult& result) {
  if (result.egoCollided) return "collision";
  return result.passed ? "pass" : "fail";
}

void applyVariantValues(Scenario& scenario, const std::vector<float>& values) {
  // Values and parameters are matched by position, not by name; parameters past the shorter list
  // keep their value.
  const size_t count = std::min(values.size(), scenario.params.size());
  for (size_t k = 0; k < count; ++k) scenario.params[k].value = values[k];
  scenario.applyParameters();
}

std::string variantCellText(const Scenario& scenario, const VariantResult& result, size_t k) {
  if (k >= scenario.params.size() || k >= result.values.size()) return "-";
  return paramValueText(scenario.params[k].unit, result.values[k]);
}

std::pair<float, float> criticalRange(const Scenario& scenario, int32_t param) {
  float lo = 0.0f, hi = 0.0f;
  if (validParam(scenario, param)) {
    const ScenarioParameter& p = scenario.params[size_t(param)];
    if (p.dist == kDistRange || p.dist == kDistRandom) {
      lo = p.lo;
      hi = p.hi;
    } else {
      // A fixed or list parameter has no range of its own in use here, so one is made around its
      // value: 20 gives 10 to 30.
      lo = p.value * 0.5f;
      hi = p.value * 1.5f;
    }
  }
  // Written as a negation so that NaN bounds land here too. A value of 0 would give 0 to 0 and is
  // widened to 0 to 1, the same range an index outside the list gets.
  if (!(hi > lo)) hi = lo + 1.0f;
  return {lo, hi};
}

CriticalCaseState searchCriticalCase(const Network& network, const GeoCache& cache,
                                     const Scenario& scenario, int32_t param) {
  CriticalCaseState state;
  const auto [lo, hi] = criticalRange(scenario, param);
  // The step handed over is a two-hundredth of the range, 0.1 for 10 to 30, so it scales with the
  // parameter whether that is a speed or a distance.
  state.result = findCriticalValue(network, cache, scenario, param, lo, hi, (hi - lo) / 200.0f,
                                   kCriticalRunLimit);
  // Says only that a search ran; whoever uses the values must test result.found as well.
  state.valid = true;
  state.param = param;
  state.lo = lo;
  state.hi = hi;
  return state;
}

std::string criticalCaseText(const CriticalCaseState& state, int32_t unit) {
  const CriticalResult& r = state.result;
  char text[512];
  // With no turn found, the outcome at the low end stands for the whole range.
  if (!r.found) {
    std::snprintf(text, sizeof text,
                  "It %s for every value tried (%d runs): no critical case in this range.",
                  r.outcomeLow ? "passes" : "fails", int(r.runs));
    return text;
  }
  const std::string pass = paramValueText(unit, r.passSide);
  const std::string fail = paramValueText(unit, r.failSide);
  const std::string ttc = r.failTimeToCollision > kNoneAbove
                              ? std::string("never short")
                              : formatText("%.2f s", double(r.failTimeToCollision));
  // outcomeLow picks both the verbs and the order. When the low end passes, the passing value
  // comes first ("Passes up to", "fails from"); otherwise the failing one does. The time to
  // collision belongs to the failing side either way.
  std::snprintf(text, sizeof text,
                "%s %s, %s %s (%d runs). Just over it the ego's time to collision is %s.",
                r.outcomeLow ? "Passes up to" : "Fails up to", (r.outcomeLow ? pass : fail).c_str(),
                r.outcomeLow ? "fails from" : "passes from", (r.outcomeLow ? fail : pass).c_str(),
                int(r.runs), ttc.c_str());
  return text;
}

std::vector<float> criticalVariantList(const CriticalResult& result) {
  // The sign of d points from failing to passing, so the outer values land on the right sides in
  // both directions. Passing at 20 and failing at 21 gives d = -1 and the list 16, 20, 21, 25.
  const float d = result.passSide - result.failSide;
  return {result.passSide + 4.0f * d, result.passSide, result.failSide, result.failSide - 4.0f * d};
}

void startOutcomeMap(OutcomeMapState& map, const Scenario& scenario, int32_t a, int32_t b,
                     int32_t n, int32_t counter) {
  map = OutcomeMapState{};
  map.a = a;
  map.b = b;
  // At least one cell, which also keeps the divisions by n valid.
  map.n = std::max(n, 1);
  std::tie(map.loA, map.hiA) = criticalRange(scenario, a);
  std::tie(map.loB, map.hiB) = criticalRange(scenario, b);
  ParameterPairResult waiting;
  waiting.passed = true;
  map.cells.assign(size_t(map.n) * size_t(map.n), waiting);
  // The runs are spread over many frames; the copy keeps all cells on the same scenario whatever
  // happens to the selected one meanwhile.
  map.snapshot = scenario;
  map.startCounter = counter;
}

// With n = 4, a from 10 to 30 and b from 0 to 8, cell 6 is column 2, row 1: u = 0.625 and v =
// 0.375 give 22.5 and 3. The ends of the ranges are not sampled themselves. k is not checked here.
std::pair<float, float> outcomeCellValues(const OutcomeMapState& map, int32_t k) {
  const int32_t n = std::max(map.n, 1);
  const float u = (float(k % n) + 0.5f) / float(n);
  const float v = (float(k / n) + 0.5f) / float(n);
  return {map.loA + (map.hiA - map.loA) * u, map.loB + (map.hiB - map.loB) * v};
}

// A fresh state has no cells and a stopped map has exactly done cells, so neither is pending.
bool outcomeMapPending(const OutcomeMapState& map) {
  return map.done >= 0 && size_t(map.done) < map.cells.size();
}

int32_t stepOutcomeMap(OutcomeMapState& map, const Network& network, const GeoCache& cache,
                       int32_t counter, const std::function<double()>& clock, double budget) {
  // After an edit the map stays as far as it got: nothing more runs, and the finished cells are
  // kept.
  if (!outcomeMapPending(map) || counter != map.startCounter) return 0;
  const double start = clock();
  int32_t ran = 0;
  while (outcomeMapPending(map)) {
    const auto [va, vb] = outcomeCellValues(map, map.done);
    map.cells[size_t(map.done)] =
        runParameterPair(network, cache, map.snapshot, map.a, va, map.b, vb);
    ++map.done;
    ++ran;
    // The clock is read after the run, so a pending map advances by at least one cell per call
    // even with a budget of 0. With 0.03 s and runs of 0.02 s, two cells run.
    if (clock() - start >= budget) break;
  }
  return ran;
}

void stopOutcomeMap(OutcomeMapState& map) {
  // n stays as it was, so the kept cells still belong to the same columns and rows.
  map.cells.resize(size_t(std::clamp(map.done, 0, int32_t(map.cells.size()))));
}

int32_t outcomeMapPassed(const OutcomeMapState& map) {
  int32_t passed = 0;
  // Stops at done because waiting cells are marked as passed and would be counted.
  for (int32_t k = 0; k < map.done && size_t(k) < map.cells.size(); ++k)
    passed += map.cells[size_t(k)].passed ? 1 : 0;
  return passed;
}

std::string clampedParamName(const Scenario& scenario, int32_t i) {
  const int32_t p = clampedParam(scenario, i);
  return p < 0 ? std::string() : scenario.params[size_t(p)].name;
}

std::string outcomeCellTooltip(const Scenario& scenario, const OutcomeMapState& map, int32_t k) {
  if (k < 0 || size_t(k) >= map.cells.size()) return "";
  const ParameterPairResult& cell = map.cells[size_t(k)];
  // The values come from the map's own ranges, while names and units come from the scenario passed
  // in, with indices clamped in case its list has become shorter.
  const auto [va, vb] = outcomeCellValues(map, k);
  std::string text = clampedParamName(scenario, map.a) + " " +
                     paramValueText(clampedUnit(scenario, map.a), va) + ", " +
                     clampedParamName(scenario, map.b) + " " +
                     paramValueText(clampedUnit(scenario, map.b), vb) + ": ";
  text += cell.egoCollided ? "collision" : (cell.passed ? "passes" : "fails");
  if (cell.egoMinTimeToCollision < kNoneAbove)
    text += formatText(", time to collision %.2f s", double(cell.egoMinTimeToCollision));
  return text + "\nClick to preview it";
}

// Takes k unchecked; previewOutcomeCell tests it against the finished cells first.
void applyOutcomeCell(Scenario& scenario, const OutcomeMapState& map, int32_t k) {
  const auto [va, vb] = outcomeCellValues(map, k);
  if (validParam(scenario, map.a)) scenario.params[size_t(map.a)].value = va;
  if (validParam(scenario, map.b)) scenario.params[size_t(map.b)].value = vb;
  scenario.applyParameters();
}

// ---- The Editor's side ----

void runAllVariants(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  const Scenario* scenario = editor.selectedScenario();
  if (!scenario) return;
  {
    // The inner block ends the scope, and with it the use of the props' sight boxes, as soon as
    // the runs are over.
    PropOccluderScope occluders(editor);
    p.variantResults = runVariants(editor.network, editor.geoCache, *scenario, p.variantSamples,
                                   p.variantSeed, kMaxPanelVariants);
  }
  // The names are copied beside the results so that they stay those of this run when the
  // parameters change later.
  p.variantParamNames.clear();
  for (const ScenarioParameter& param : scenario->params) p.variantParamNames.push_back(param.name);
  // The old selection was a row of the table just replaced.
  p.selectedVariant = -1;
}

void previewVariant(Editor& editor, int32_t row) {
  ScenarioPanelState& p = editor.scenarioPanel;
  Scenario* scenario = editor.selectedScenario();
  if (!scenario || row < 0 || size_t(row) >= p.variantResults.size()) return;
  p.selectedVariant = row;
  // Comes before the first write to the scenario, so that the undo step can hold the values to go
  // back to.
  editor.pushUndo();
  // Asked for again so that the write does not rely on the earlier pointer surviving pushUndo; the
  // other functions that push an undo step do the same.
  scenario = editor.selectedScenario();
  applyVariantValues(*scenario, p.variantResults[size_t(row)].values);
  p.timelineTime = 0.0f;
  editor.dirty = true;
}

void findCriticalCase(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  const Scenario* scenario = editor.selectedScenario();
  if (!scenario || scenario->params.empty()) return;
  // Written back to the panel, so that a choice left over from a longer list becomes the parameter
  // actually searched.
  p.critParam = std::clamp(p.critParam, 0, int32_t(scenario->params.size()) - 1);
  PropOccluderScope occluders(editor);
  p.criticalCase = searchCriticalCase(editor.network, editor.geoCache, *scenario, p.critParam);
}

void previewCriticalCase(Editor& editor) {
  const CriticalCaseState& c = editor.scenarioPanel.criticalCase;
  Scenario* scenario = editor.selectedScenario();
  // The parameter is checked again because the list may have changed since the search stored its
  // index.
  if (!scenario || !c.valid || !c.result.found || !validParam(*scenario, c.param)) return;
  editor.pushUndo();
  scenario = editor.selectedScenario();
  scenario->params[size_t(c.param)].value = c.result.failSide;
  scenario->applyParameters();
  editor.scenarioPanel.timelineTime = 0.0f;
  editor.dirty = true;
}

void addCriticalCaseList(Editor& editor) {
  const CriticalCaseState& c = editor.scenarioPanel.criticalCase;
  Scenario* scenario = editor.selectedScenario();
  if (!scenario || !c.valid || !c.result.found || !validParam(*scenario, c.param)) return;
  editor.pushUndo();
  scenario = editor.selectedScenario();
  ScenarioParameter& param = scenario->params[size_t(c.param)];
  // The current value stays as it is, so there is nothing to apply and the timeline keeps its
  // time.
  param.dist = kDistList;
  param.list = criticalVariantList(c.result);
  editor.dirty = true;
}

void chooseCriticalParam(Editor& editor, int32_t& slot, int32_t value) {
  // There is no comparison with the old choice: picking the same parameter again clears the search
  // and the map too.
  slot = value;
  editor.scenarioPanel.criticalCase = CriticalCaseState{};
  editor.scenarioPanel.outcomeMap = OutcomeMapState{};
}

void makeOutcomeMap(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  const Scenario* scenario = editor.selectedScenario();
  if (!scenario || scenario->params.size() < 2) return;
  // The size is held to 4 to 24, which makes 16 to 576 simulations.
  startOutcomeMap(p.outcomeMap, *scenario, p.mapParamA, p.mapParamB, std::clamp(p.mapSize, 4, 24),
                  editor.editCounter);
}

void stepOutcomeMapFrame(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  // Repeats the test of stepOutcomeMap so that idle frames do not refresh the sight boxes for
  // nothing.
  if (!outcomeMapPending(p.outcomeMap) || p.outcomeMap.startCounter != editor.editCounter) return;
  PropOccluderScope occluders(editor);
  // A clock set in the panel takes precedence over steadySeconds; it has to count in seconds, as
  // the budget does.
  stepOutcomeMap(p.outcomeMap, editor.network, editor.geoCache, editor.editCounter,
                 p.mapClock ? p.mapClock : std::function<double()>(steadySeconds));
}

void previewOutcomeCell(Editor& editor, int32_t cell) {
  const OutcomeMapState& map = editor.scenarioPanel.outcomeMap;
  Scenario* scenario = editor.selectedScenario();
  // Cells from done onwards have not been simulated and cannot be previewed.
  if (!scenario || cell < 0 || cell >= map.done || size_t(cell) >= map.cells.size()) return;
  editor.pushUndo();
  scenario = editor.selectedScenario();
  applyOutcomeCell(*scenario, map, cell);
  editor.scenarioPanel.timelineTime = 0.0f;
  editor.dirty = true;
}

// Only results go; the chosen parameters, the map size, the sample count and the seed stay in the
// panel.
void clearScenarioVariants(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  p.variantResults.clear();
  p.variantParamNames.clear();
  p.selectedVariant = -1;
  p.criticalCase = CriticalCaseState{};
  p.outcomeMap = OutcomeMapState{};
}

}  // namespace tarvane
