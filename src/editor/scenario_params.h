#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/scenario.h"
#include "sim/scenario_sim.h"

namespace tarvane {

// ---- Parameters and variants of the Scenarios panel, without the interface ----

// Most variants one "Run all" simulates and the button counts.
inline constexpr int32_t kMaxPanelVariants = 500;
// Simulation time the outcome map may spend in one frame; the last run of a
// frame may end beyond it.
inline constexpr double kOutcomeMapFrameSeconds = 0.03;

// The last search for the value where the outcome turns.
struct CriticalCaseState {
  bool valid = false;
  int32_t param = 0;
  float lo = 0.0f;
  float hi = 1.0f;
  CriticalResult result;
};

// The outcome over a grid of two parameters, filled a few cells a frame on a
// copy of the scenario taken at the start.
struct OutcomeMapState {
  int32_t a = 0;
  int32_t b = 1;
  int32_t n = 12;
  int32_t done = 0;
  int32_t startCounter = -1;  // the map's edit counter when it was started
  float loA = 0.0f;
  float loB = 0.0f;
  float hiA = 1.0f;
  float hiB = 1.0f;
  std::vector<ParameterPairResult> cells;
  Scenario snapshot;
};

// Display factor of a parameter unit: the country's speed factor for speeds, else 1.
float paramUnitFactor(int32_t unit);
// "", the speed unit, "m", "s" or "m/s2"; other units count as 0..4 clamped.
std::string paramUnitName(int32_t unit);
// A value for tables and texts in its unit.
std::string paramValueText(int32_t unit, float value);

// A list in display units, ", " between the values.
std::string paramListText(const std::vector<float>& list, float factor);
// Every number that can be read from the text, divided by factor; any other
// character is skipped.
std::vector<float> parseParamList(const std::string& text, float factor);
// A typed step: never below 0.001.
float paramStepFromInput(float step);
// A typed seed: below 1 stored as 0.
int32_t variantSeedFromInput(int32_t seed);

// ---- The "$" button of a value ----

// One entry of its popup.
struct BindEntry {
  enum Kind : int32_t { NewParameter, UseParameter, NotParameter };
  int32_t kind = NewParameter;
  int32_t param = -1;  // for UseParameter
  std::string label;
  bool ticked = false;
};

// "$" alone, or "$" and the bound parameter's name.
std::string bindButtonLabel(const Scenario& scenario, const std::string& path);
std::string bindTooltip(const Scenario& scenario, const std::string& path);
// A new one, "Use " per parameter, and "Not a parameter" only when bound.
std::vector<BindEntry> bindEntries(const Scenario& scenario, const std::string& path);
// Carries out the entry and applies the parameters, so that the field shows
// its parameter's value at once.
void applyBindEntry(Scenario& scenario, const std::string& path, const BindEntry& entry);

// ---- Variants ----

struct VariantTally {
  int32_t passed = 0;
  int32_t all = 0;
  int32_t collided = 0;
};
VariantTally tallyVariants(const std::vector<VariantResult>& results);
// "collision" when the ego collided, else "pass" or "fail".
const char* variantOutcomeText(const VariantResult& result);
// The result's values into the parameters that exist in both, then applied.
void applyVariantValues(Scenario& scenario, const std::vector<float>& values);
// The table's text of a parameter column: "-" when the scenario has no such
// parameter or the result no such value.
std::string variantCellText(const Scenario& scenario, const VariantResult& result, size_t k);

// ---- The critical case ----

// Where the search looks: a range or random parameter's bounds, else half to
// one and a half times its value; hi at least lo + 1.
std::pair<float, float> criticalRange(const Scenario& scenario, int32_t param);
// The bisection over the parameter's range on the thread that calls it.
CriticalCaseState searchCriticalCase(const Network& network, const GeoCache& cache,
                                     const Scenario& scenario, int32_t param);
// The sentence under the strip, found or not.
std::string criticalCaseText(const CriticalCaseState& state, int32_t unit);
// passSide + 4d, passSide, failSide, failSide - 4d with d = passSide - failSide.
std::vector<float> criticalVariantList(const CriticalResult& result);

// ---- The outcome map ----

// A new map: n x n cells waiting, each passed without a collision until run.
void startOutcomeMap(OutcomeMapState& map, const Scenario& scenario, int32_t a, int32_t b,
                     int32_t n, int32_t counter);
// The two parameter values of cell k: column k mod n, row k div n, at the
// middle of their stretch of each range.
std::pair<float, float> outcomeCellValues(const OutcomeMapState& map, int32_t k);
bool outcomeMapPending(const OutcomeMapState& map);
// Runs cells in order while the edit counter is the start's and until the
// clock has moved budget seconds past its reading before the first; the
// number of cells run.
int32_t stepOutcomeMap(OutcomeMapState& map, const Network& network, const GeoCache& cache,
                       int32_t counter, const std::function<double()>& clock,
                       double budget = kOutcomeMapFrameSeconds);
// Keeps the cells done so far: the map is done.
void stopOutcomeMap(OutcomeMapState& map);
int32_t outcomeMapPassed(const OutcomeMapState& map);
// The name of parameter i, clamped into the list; "" without parameters.
std::string clampedParamName(const Scenario& scenario, int32_t i);
// The cell's tooltip: both values, the outcome, the time to collision.
std::string outcomeCellTooltip(const Scenario& scenario, const OutcomeMapState& map, int32_t k);
// The cell's two values into parameters a and b where they still exist.
void applyOutcomeCell(Scenario& scenario, const OutcomeMapState& map, int32_t k);

class Editor;

// The parameters section's work without the interface.
// Every variant of the selected scenario, at once; the table's rows.
void runAllVariants(Editor& editor);
// A row's values into the parameters: one undo step, the timeline at 0.
void previewVariant(Editor& editor, int32_t row);
// The bisection on the chosen parameter's range.
void findCriticalCase(Editor& editor);
// The parameter at the found case's failing side: one undo step.
void previewCriticalCase(Editor& editor);
// The found case's four values as the parameter's list: one undo step.
void addCriticalCaseList(Editor& editor);
// A choice in a parameter combo of the critical case or the map: stored,
// and both the search and the map start again empty.
void chooseCriticalParam(Editor& editor, int32_t& slot, int32_t value);
// A new map over the chosen parameters and size, on a copy of the scenario.
void makeOutcomeMap(Editor& editor);
// This frame's cells of the map, within its time budget on the map's clock.
void stepOutcomeMapFrame(Editor& editor);
// A map cell's two values into the scenario: one undo step, the timeline at 0.
void previewOutcomeCell(Editor& editor, int32_t cell);
// Forgets the variant table, the search and the map (another scenario).
void clearScenarioVariants(Editor& editor);

}  // namespace tarvane
