#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drive/autopilot_run.h"
#include "model/scenario.h"

namespace tarvane {

// The last "Run it now" result and its window (drive/ui/autopilot_run_window.cpp).
// Per document.
struct AutopilotRunWindow {
  // Null when none or once the window closed.
  std::shared_ptr<AutopilotRun> autopilotRun;
  std::string autopilotRunTitle;  // Route "name" or Scenario "name"
  // The scenario a scenario run drove, parameters applied, for its replays.
  std::unique_ptr<Scenario> autopilotRunScenario;
  bool showAutopilotRun = false;
  // The interface frames it was last drawn in and it last appeared in: it
  // is placed and fitted to its content again when it returns.
  int32_t autopilotRunFrame = -1;
  int32_t autopilotRunAppeared = -1;
};

// The texts and choices of the Autopilot run window, without the interface.

// The time a finding's replay starts: a few seconds before it, not before 0.
float findingReplayStart(const DriveFinding& finding);

// The status line after a route run: the outcome and the serious findings
// of a run that took place, else the refusal alone.
std::string routeRunStatus(const std::string& routeName, const AutopilotRun& run);

enum VerdictTone : int32_t { VerdictPass, VerdictAmber, VerdictFail, VerdictMuted };

struct VerdictLine {
  std::string text;
  int32_t tone = VerdictMuted;  // VerdictTone
};

// The score line: "Limit fit 97", "Safety at the limit 71 (of the way it
// drove)" for a drive that did not finish, or "...: not scored".
VerdictLine verdictHeadline(const DriveVerdict& verdict, bool completed);
// The outcome (when completed), the mode, the distance and the duration.
std::string verdictRunLine(const AutopilotRun& run);
// A finding's bullet text: notes are marked as such.
std::string findingLine(const DriveFinding& finding);

}  // namespace tarvane
