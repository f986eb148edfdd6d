/*
 * Keeps the Scenarios panel's state in step with the network's list of scenarios and words what
 * the panel shows. The selection is an index into that list, so code that changes the list or the
 * selection also drops the event index, and readers go through selectedScenario(), which turns an
 * index out of range into null. Placing and deleting push the undo step first, then change the
 * list and mark the editor dirty. The text helpers work on their arguments alone.
 */
#include "editor/scenario_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/scenario_weather.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "import/geo_projection.h"
#include "model/utf8_text.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

namespace {

constexpr float kPanelStatusSeconds = 5.0f;

}  // namespace

void ScenarioPanelState::reset() {
  // Whatever is not carried over below falls back to its default, so a new field that should
  // outlive a reset has to be added here.
  ScenarioPanelState fresh;
  fresh.templateIndex = templateIndex;
  std::memcpy(fresh.importPath, importPath, sizeof importPath);
  std::memcpy(fresh.exportPath, exportPath, sizeof exportPath);
  // A running check cannot be called back; its output arrives as usual.
  fresh.esminiTask = std::move(esminiTask);
  // Has to travel with the task: the poll takes the output only while this flag is set.
  fresh.esminiRunning = esminiRunning;
  fresh.showScenarioWeather = showScenarioWeather;
  fresh.variantSamples = variantSamples;
  fresh.variantSeed = variantSeed;
  fresh.mapSize = mapSize;
  fresh.mapClock = std::move(mapClock);
  *this = std::move(fresh);
}

std::string joinTags(const std::vector<std::string>& tags) {
  std::string text;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) text += ", ";
    text += tags[i];
  }
  return text;
}

std::string scenarioListLabel(const Scenario& scenario) {
  if (scenario.tags.empty()) return scenario.name;
  return scenario.name + "   [" + joinTags(scenario.tags) + "]";
}

// Undoes joinTags for trimmed, non-empty tags that hold no comma themselves. Only spaces are
// trimmed, not tabs.
std::vector<std::string> tagsFromText(const std::string& text) {
  std::vector<std::string> tags;
  size_t start = 0;
  // " night, ,rain " gives "night" and "rain". After the last piece start is size + 1, which ends
  // the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (b > a) tags.push_back(text.substr(a, b - a));
    start = end + 1;
  }
  return tags;
}

void copyToField(const std::string& text, char* buffer, size_t size) {
  // A buffer of no bytes has no room for the closing zero, and size - 1 below would wrap round.
  if (size == 0) return;
  const std::string cut = utf8Prefix(text, size - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
}

std::string outcomeTitle(const ScenarioRun& run) {
  // A run without results has neither passed nor failed; otherwise a single failed criterion
  // decides.
  if (run.results.empty()) return "Outcome";
  for (const CriterionResult& r : run.results)
    if (!r.passed) return "Outcome: fails";
  return "Outcome: passes";
}

std::vector<OutcomeLine> outcomeLines(const ScenarioRun& run) {
  std::vector<OutcomeLine> lines;
  for (const CriterionResult& r : run.results)
    lines.push_back({std::string(r.passed ? "pass" : "fail") + "  " + r.text, r.passed});
  return lines;
}

std::string backgroundContactLine(const Scenario& scenario, const ScenarioRun& run) {
  for (const SimContact& c : run.contacts) {
    // So -2 is the first background vehicle and -3 the second, while -1 and the actors' own
    // indexes are skipped.
    if (c.other > -2) continue;  // background vehicles are -2 - k
    const std::string name = c.actor >= 0 && size_t(c.actor) < scenario.actors.size()
                                 ? scenario.actors[size_t(c.actor)].name
                                 : std::string("?");
    char text[160];
    // A long name is cut to fit the 160 bytes, which may cost the end of the sentence.
    std::snprintf(text, sizeof text, "%s touches background traffic at %.1f s", name.c_str(),
                  double(c.time));
    return text;
  }
  return "";
}

// The valid selected scenario, or null.
Scenario* Editor::selectedScenario() {
  const int32_t i = scenarioPanel.selectedScenario;
  // The sign is tested before the cast, which would turn -1 into a huge number. The pointer
  // returned holds only until the list of scenarios grows or shrinks.
  if (i < 0 || size_t(i) >= network.scenarios.size()) return nullptr;
  return &network.scenarios[size_t(i)];
}

void selectScenario(Editor& editor, int32_t index) {
  // Compared before the index is overwritten: a click on the row already selected keeps the
  // variants, though it still rewinds the timeline.
  if (index != editor.scenarioPanel.selectedScenario) clearScenarioVariants(editor);
  editor.scenarioPanel.selectedScenario = index;
  editor.scenarioPanel.selectedEvent = -1;
  editor.scenarioPanel.timelineTime = 0.0f;
  editor.timelinePlaying = false;
}

bool placeScenarioTemplate(Editor& editor) {
  const int32_t index = editor.scenarioPanel.templateIndex;
  Scenario scenario;
  std::string error;
  // The undo step waits until a scenario has been built, so a template that fits nowhere leaves
  // the map and its history alone.
  if (!buildScenario(index, editor.network, editor.geoCache, 0, -1, 0.0f, scenario, &error)) {
    setStatus(editor, error, kPanelStatusSeconds);
    return false;
  }
  editor.pushUndo();
  editor.network.scenarios.push_back(scenario);
  clearScenarioVariants(editor);
  editor.scenarioPanel.selectedScenario = int32_t(editor.network.scenarios.size()) - 1;
  editor.scenarioPanel.selectedEvent = -1;
  editor.scenarioPanel.timelineTime = 0.0f;
  editor.dirty = true;
  std::string where;
  if (!scenario.actors.empty()) {
    const ScenarioActor& first = scenario.actors.front();
    // The camera moves to the first actor's place, and stays put when the road has no geometry to
    // give a point.
    const RoadGeo* geo = editor.geoCache.findRoad(first.road);
    if (geo && !geo->curve.frames.empty())
      editor.camera.target = geo->curve.pointAt(first.s, 0.0f, 0.0f);
    where = std::to_string(first.road);
  }
  setStatus(editor, scenarioTemplate(index).title + " placed on road " + where,
            kPanelStatusSeconds);
  return true;
}

void scenarioLight(Editor& editor, RenderSettings& frame) {
  const Scenario* scenario = editor.selectedScenario();
  // Unless each of these conditions holds, the frame keeps the light it came with.
  if (!editor.scenarioPanel.showScenarioWeather || editor.tool != ToolScenarios ||
      editor.mode != ModeEdit || !scenario || !scenario->environment.enabled)
    return;
  double latitude = 0.0, longitude = 0.0;
  scenarioLatLon(editor.network, latitude, longitude);
  // The projection is only built for a map with a valid geographic origin; without one north is
  // taken as bearing 0.
  const double north = editor.network.geoOrigin.valid
                           ? GeoProjection(editor.network).northBearing(editor.camera.target)
                           : 0.0;
  applyScenarioLight(scenario->environment, latitude, longitude, north, frame);
}

void deleteSelectedScenario(Editor& editor) {
  // This check also makes the index valid for the erase below.
  if (!editor.selectedScenario()) return;
  editor.pushUndo();
  editor.network.scenarios.erase(editor.network.scenarios.begin() +
                                 editor.scenarioPanel.selectedScenario);
  // The scenarios behind the erased one move down by one, so keeping the index would silently
  // select the next.
  editor.scenarioPanel.selectedScenario = -1;
  editor.scenarioPanel.selectedEvent = -1;
  editor.dirty = true;
}

}  // namespace tarvane
