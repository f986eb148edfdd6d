#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvane {

class Editor;
struct DriveFrameInput;
struct OdrStats;
struct Scenario;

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

// Free functions of the Editor for driving: the frame (drive.cpp), the drive
// menu (drive_menu_ops.cpp), the autopilot and scenario actors
// (assisted_drive.cpp) and the lane-position panel (drive_position.cpp).

// One driving frame over the frame's input record.
void driveFrame(Editor& editor, float dt, const DriveFrameInput& input);
// The frame's body tilt, chase camera and drawing, after the steps or the replay.
void driveFrameTail(Editor& editor, float dt, const DriveFrameInput& input);
// The armed drop click: Esc disarms, a click on the map drops the car.
void dropCarInput(Editor& editor, bool escape, bool clicked);

// The route picked in the menu's list: index into the map's routes, -1 none.
// A route the autopilot cannot drive leaves it off and says why in the banner.
void chooseDriveMenuRoute(Editor& editor, int32_t index);
// How long that banner shows (s).
inline constexpr double kRouteRefusalSeconds = 6.0;
// Each puts the car at rest and the drive going on; false when it cannot.
bool restartDriveRoute(Editor& editor);
bool driveBackOntoLane(Editor& editor);
void driveBackToDrop(Editor& editor);
// Ends the drive in the Traffic tool's Routes.
void leaveDriveToMakeRoute(Editor& editor);
// The scenario played around a scenario drive; null when none runs.
const Scenario* drivenScenario(const Editor& editor);

// The banner when the autopilot is switched on off the lanes or against one.
inline constexpr const char* kAutopilotCannotStart =
    "The autopilot can't start here: drive onto a lane first";
// The autopilot just switched on: off the lanes (a sidewalk, the grass) or
// against one it has no way of its own to follow, so it hands back with
// that banner and cruise control off. True when it may drive.
bool autopilotMayStart(Editor& editor, double now);

// The scenario's actors and traffic of this frame, live or replayed.
void drawScenarioActors(Editor& editor);

// The panel's two lines for the car where it is now, the export made
// again first when the map changed since.
std::vector<std::string> drivePositionLines(Editor& editor);

}  // namespace tarvane
