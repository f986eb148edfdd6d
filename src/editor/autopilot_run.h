#pragma once

#include <cstdint>
#include <string>

#include "drive/autopilot_run.h"

namespace tarvane {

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
