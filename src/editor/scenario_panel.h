#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "editor/scenario_params.h"
#include "model/lane_pos.h"
#include "sim/scenario_sim.h"
#include "tools/prop_shape.h"

namespace tarvane {

class Network;
struct Prop;
struct Scenario;

// What the next lane picked on the map sets: kind 2 a condition's point
// (sub names it within event index), 3 an event's own sync point, 4 the
// other actor's sync point, 5 a criterion's point (index names it).
struct PickTarget {
  int32_t kind = 0;
  int32_t index = -1;
  int32_t sub = -1;

  bool operator==(const PickTarget&) const = default;
};

// The Scenarios panel's own state; none of it is saved with the map. Per
// document but the user's choices and a running outside check (reset()).
struct ScenarioPanelState {
  int32_t selectedScenario = -1;
  int32_t selectedEvent = -1;
  int32_t templateIndex = 1;
  bool placeTemplate = false;  // the next clicked lane places the chosen template
  float timelineTime = 0.0f;
  int32_t pathDrawEvent = -1;
  bool pickArmed = false;
  PickTarget pickTarget;
  char importPath[512] = {};
  std::vector<std::string> importNotes;
  char exportPath[512] = {};
  // The outside player's headless check: running until its output is taken.
  std::shared_future<std::string> esminiTask;
  bool esminiRunning = false;
  std::string esminiOutput;
  bool showScenarioWeather = true;

  // Parameters and variants: random draws per random parameter and their
  // seed; the last "Run all" and the scenario's parameter names then, the
  // table's columns.
  int32_t variantSamples = 10;
  int32_t variantSeed = 1;
  std::vector<VariantResult> variantResults;
  std::vector<std::string> variantParamNames;
  int32_t selectedVariant = -1;
  // The critical case and the outcome map: the chosen parameters, the grid
  // size and the last search and map.
  int32_t critParam = 0;
  int32_t mapParamA = 0;
  int32_t mapParamB = 1;
  int32_t mapSize = 12;
  CriticalCaseState criticalCase;
  OutcomeMapState outcomeMap;
  // Seconds of the clock the outcome map's frame budget reads; null: a steady clock.
  std::function<double()> mapClock;

  // The preview run of the selected scenario, made again only when the
  // scenario's text or the map's edit counter moved.
  std::shared_ptr<const ScenarioRun> cachedRun;
  std::string cachedRunText;
  int32_t cachedRunCounter = -1;
  // Footprints of the map's tall props, which block the ego's view.
  std::vector<SightOccluder> propOccluders;
  int32_t occluderCounter = -1;
  int64_t occluderProps = -1;

  // The row, the clock, the picks, the run cache and the variants' and
  // critical case's results go; the template, the paths, the weather
  // switch, the sampling and the map size stay.
  void reset();
};

// The line under an actor's route: how its plan went.
struct RouteLine {
  enum Tone : int32_t { None, Success, Warning, Error };
  int32_t tone = None;  // None: no route, no line
  std::string text;
};

// ---- Texts and edits of the panel ----

// The list row: the name, and "   [tags]" when it has tags.
std::string scenarioListLabel(const Scenario& scenario);
std::string joinTags(const std::vector<std::string>& tags);
// The pieces between commas, trimmed of spaces, empty ones dropped.
std::vector<std::string> tagsFromText(const std::string& text);
// Copies text into a field's buffer of size bytes, cut at a character
// boundary so that the field never stores half a character.
void copyToField(const std::string& text, char* buffer, size_t size);

// One line of an outcome: its words and whether it passed.
struct OutcomeLine {
  std::string text;
  bool passed = true;
};
// "Outcome: passes", "Outcome: fails", or "Outcome" for a run without results.
std::string outcomeTitle(const ScenarioRun& run);
// "pass  ..." or "fail  ..." per criterion result, in order.
std::vector<OutcomeLine> outcomeLines(const ScenarioRun& run);
// The first contact of an actor with background traffic, as the panel
// words it; empty when there is none.
std::string backgroundContactLine(const Scenario& scenario, const ScenarioRun& run);

// The sight box of one prop: the footprint of its model up to 2.5 m above
// its base; false for a prop under 1.5 m, an unknown model or a footprint
// under 0.4 m both ways.
bool propSightBox(const Prop& prop, const PropShapeLookup& shapes, SightOccluder& box);
std::vector<SightOccluder> propSightBoxes(const Network& network, const PropShapeLookup& shapes);

class Editor;
struct RenderSettings;

// A click on a list row: the scenario is selected, the timeline rewound.
void selectScenario(Editor& editor, int32_t index);
// "Find a place on the map": the chosen template at the first place that
// fits, one undo step; the status line says where, or why not.
bool placeScenarioTemplate(Editor& editor);
// Removes the selected scenario as one undo step; none stays selected.
void deleteSelectedScenario(Editor& editor);
// The selected scenario's light in the frame while the Scenarios tool
// shows its weather in the Edit mode.
void scenarioLight(Editor& editor, RenderSettings& frame);
// The .xosc at the path as a new scenario, one undo step, selected; the
// status line says how it went and the panel lists the import's notes
// (scenario_import.cpp).
bool importScenarioFile(Editor& editor, const std::string& path);

}  // namespace tarvane
