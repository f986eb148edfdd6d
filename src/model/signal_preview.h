#pragma once

#include <cstdint>
#include <vector>

#include "model/network.h"

namespace tarvane {

// Runs a signal program in time for the Junction Editor's preview: fixed-time
// stages for their duration, actuated stages only when a detector called
// them, ended by the gap between detections within their minimum and maximum
// green; the amber and all-red stages of a passed-over stage are passed over
// too, and a green rests while no other stage wants to run. The program may
// change between calls (an undo while the preview plays): a current stage no
// longer in the list starts again from stage 0.
struct SignalPreview {
  int32_t stage = 0;            // index of the current stage
  double elapsed = 0.0;         // seconds in the current stage
  double sinceDetection = 1e9;  // seconds since a detection on its detectors
  double clock = 0.0;           // seconds since the reset, offset run-in not counted
  std::vector<bool> calls;      // per stage: called and not yet served
  int32_t lastGreen = -1;       // last stage entered that shows green

  // Stage 0 and then run on by the program's offset into its cycle.
  void reset(const SignalProgram& program);
  void enterStage(const SignalProgram& program, int32_t k);
  // occupied: per detector index, whether a vehicle stands on it now.
  void advance(const SignalProgram& program, double dt, const std::vector<bool>& occupied);
  // Whether stage k is passed over as things stand.
  bool skips(const SignalProgram& program, int32_t k) const;
  // Seconds left in the current stage; 0 without stages or outside the list.
  double remaining(const SignalProgram& program) const;
  // Off outside the stage list; Red for a group the stage has no state for.
  int32_t groupState(const SignalProgram& program, int32_t group) const;
};

// The stage's state of the group; Red where its list is short.
int32_t stageState(const SignalStage& stage, int32_t group);
// Some group is Green or Flashing amber in it.
bool showsGreen(const SignalStage& stage);

}  // namespace tarvane
