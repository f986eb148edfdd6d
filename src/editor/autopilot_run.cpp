// "Run it now" on a route or a scenario: the headless autopilot run on the
// open map, kept for the Autopilot run window and its replays.
#include "editor/autopilot_run.h"

#include <algorithm>
#include <cmath>

#include "drive/drive_world.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"

namespace tarvane {

namespace {

// Runs the autopilot to its end inside the call and turns the result into text. The two Editor
// methods build a request, from a route's points or from a scenario, and both turn back while a
// drive is on. They bring the geometry up to date first, bind the drive world for the run alone
// and leave the result and its title in runWindow. The free functions only read a run or its
// verdict, so they work without an editor.
constexpr float kRunStatusSeconds = 5.0f;
constexpr float kWatchLeadSeconds = 4.0f;

std::string runTitleQuote(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

float findingReplayStart(const DriveFinding& finding) {
  // A finding at 10 s is replayed from 6 s, one at 2.5 s from 0.
  return std::max(0.0f, finding.start - kWatchLeadSeconds);
}

std::string routeRunStatus(const std::string& routeName, const AutopilotRun& run) {
  if (!run.ok) return run.text;
  return routeName + ": " + run.text + " " + std::to_string(countSeriousFindings(run.verdict)) +
         " warning(s)";
}

VerdictLine verdictHeadline(const DriveVerdict& verdict, bool completed) {
  const char* title = verdict.mode == 0 ? "Limit fit" : "Safety at the limit";
  if (!verdict.scored) return {formatText("%s: not scored", title), VerdictMuted};
  // The tone stays muted whatever the score, so a good start to an unfinished drive doesn't look
  // like a pass.
  if (!completed)
    return {formatText("%s %.0f%s", title, verdict.score, " (of the way it drove)"), VerdictMuted};
  // The tone goes by the unrounded score: 94.6 is printed as 95 but is still amber.
  const int32_t tone =
      verdict.score >= 95.0f ? VerdictPass : (verdict.score >= 80.0f ? VerdictAmber : VerdictFail);
  return {formatText("%s %.0f", title, verdict.score), tone};
}

std::string verdictRunLine(const AutopilotRun& run) {
  const std::string outcome = run.completed ? run.text + " " : std::string();
  // Part seconds are dropped: 125.9 becomes 125 and prints as 2:05.
  const int32_t seconds = int32_t(std::max(0.0f, run.verdict.duration));
  return formatText("%s%s  %.2f km in %d:%02d", outcome.c_str(),
                    autopilotModeName(run.verdict.mode), run.verdict.distance / 1000.0f,
                    seconds / 60, seconds % 60);
}

std::string findingLine(const DriveFinding& finding) {
  return (finding.serious ? std::string() : std::string("(note) ")) + finding.text;
}

void Editor::runRouteAutopilot(int32_t route) {
  // The drive world is the process's one: no run beside a drive.
  if (route < 0 || route >= int32_t(network.routes.size()) || drive) return;
  updateGeometry(*this, false);
  const Route& r = network.routes[size_t(route)];
  AutopilotRequest request;
  request.mode = autopilotMode;
  request.waypoints = r.points;
  bindDriveWorld();
  runWindow.autopilotRun = std::make_shared<AutopilotRun>(runAutopilot(network, geoCache, request));
  setDriveWorldBoundsHook({});
  setDriveWorldSliceHook({});
  runWindow.autopilotRunTitle = "Route " + runTitleQuote(r.name);
  // A scenario left by an earlier run would not belong to this result.
  runWindow.autopilotRunScenario.reset();
  runWindow.showAutopilotRun = true;
  setStatus(*this, routeRunStatus(r.name, *runWindow.autopilotRun), kRunStatusSeconds);
}

// The selected scenario's ego driven by the autopilot at once.
void Editor::runScenarioAutopilot() {
  const Scenario* selected = selectedScenario();
  if (!selected || drive) return;
  updateGeometry(*this, false);
  // applyParameters() changes this copy, so the map's own scenario stays as it was. The request
  // holds only its address, so the copy has to live until runAutopilot returns.
  Scenario copy = *selected;
  copy.applyParameters();
  AutopilotRequest request;
  request.mode = autopilotMode;
  request.scenario = &copy;
  bindDriveWorld();
  runWindow.autopilotRun = std::make_shared<AutopilotRun>(runAutopilot(network, geoCache, request));
  setDriveWorldBoundsHook({});
  setDriveWorldSliceHook({});
  runWindow.autopilotRunTitle = "Scenario " + runTitleQuote(copy.name);
  runWindow.autopilotRunScenario = std::make_unique<Scenario>(copy);
  runWindow.showAutopilotRun = true;
  setStatus(*this, copy.name + ": " + runWindow.autopilotRun->text, kRunStatusSeconds);
}

}  // namespace tarvane
