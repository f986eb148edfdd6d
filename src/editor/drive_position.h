#pragma once

#include <cstdint>
#include <memory>

namespace tarvane {

struct OdrStats;

// The driving HUD's switches and the lane-position panel's OpenDRIVE figures
// (editor/drive_position.cpp, drive/ui/drive_hud.cpp). Per document: the
// figures (reset()); the switches stay.
struct DriveHudState {
  bool showSpeedLimits = true;
  bool showLanePosition = false;
  // The figures of the last export made for the panel, with the editCounter
  // it was made at; null when none or failed.
  std::shared_ptr<OdrStats> drivePositionStats;
  int32_t drivePositionEdit = -1;
  int32_t drivePositionExports = 0;  // how many exports the panel made

  void reset() {
    drivePositionStats.reset();
    drivePositionEdit = -1;
  }
};

class Editor;

// The panel's two lines for the car where it is now, the export made
// again first when the map changed since.
std::vector<std::string> drivePositionLines(Editor& editor);

}  // namespace tarvane
