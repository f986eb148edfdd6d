// What the driving menu asks of the Editor: the route picked in it and the
// car put back on the map.
#include "drive/drive_menu.h"
#include "drive/drive_session.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/infrastructure_tool.h"

namespace tarvane {

void chooseDriveMenuRoute(Editor& editor, int32_t index) {
  if (!editor.drive) return;
  DriveSession& s = *editor.drive;
  const std::string refusal = chooseMenuRoute(s, editor.network, editor.geoCache, index,
                                              editor.navRouteIndex, editor.navigate);
  if (refusal.empty()) return;
  s.message = refusal;
  s.messageUntil = editor.interfaceTime + kRouteRefusalSeconds;
}

bool restartDriveRoute(Editor& editor) {
  if (!editor.drive ||
      !restartMenuRoute(*editor.drive, editor.network, editor.geoCache, editor.driveRoute()))
    return false;
  editor.setDrivePaused(false);
  return true;
}

bool driveBackOntoLane(Editor& editor) {
  if (!editor.drive) return false;
  vec3 position(0.0f);
  float yaw = 0.0f;
  if (!laneCentrePose(editor.network, editor.geoCache, editor.drive->lane, position, yaw))
    return false;
  resetDriveCar(*editor.drive, position, yaw);
  editor.setDrivePaused(false);
  return true;
}

void driveBackToDrop(Editor& editor) {
  if (!editor.drive) return;
  resetDriveCar(*editor.drive, editor.drive->startPosition, editor.drive->startYaw);
  editor.setDrivePaused(false);
}

void leaveDriveToMakeRoute(Editor& editor) {
  editor.endDrive();
  editor.mode = ModeEdit;
  editor.tool = ToolTraffic;
  setRoutesMode(editor, true);
}

// Scenario drives keep their simulator beside the drive; until they do,
// every drive is a free one.
const Scenario* drivenScenario(const Editor& editor) {
  const int32_t index = editor.scenarioDrive.scenario;
  if (!editor.scenarioDrive.sim || index < 0 || size_t(index) >= editor.network.scenarios.size())
    return nullptr;
  return &editor.network.scenarios[size_t(index)];
}

}  // namespace tarvane
