// What the driving menu asks of the Editor: the route picked in it and the
// car put back on the map.
#include "drive/drive_menu.h"
#include "drive/drive_session.h"
#include "editor/editor.h"

namespace tarvane {

void Editor::chooseDriveMenuRoute(int32_t index) {
  if (drive) chooseMenuRoute(*drive, network, geoCache, index, navRouteIndex, navigate);
}

bool Editor::restartDriveRoute() {
  if (!drive || !restartMenuRoute(*drive, network, geoCache, driveRoute())) return false;
  setDrivePaused(false);
  return true;
}

bool Editor::driveBackOntoLane() {
  if (!drive) return false;
  vec3 position(0.0f);
  float yaw = 0.0f;
  if (!laneCentrePose(network, geoCache, drive->lane, position, yaw)) return false;
  resetDriveCar(*drive, position, yaw);
  setDrivePaused(false);
  return true;
}

void Editor::driveBackToDrop() {
  if (!drive) return;
  resetDriveCar(*drive, drive->startPosition, drive->startYaw);
  setDrivePaused(false);
}

void Editor::leaveDriveToMakeRoute() {
  endDrive();
  mode = ModeEdit;
  tool = ToolTraffic;
  setRoutesMode(true);
}

// Scenario drives keep their simulator beside the drive; until they do,
// every drive is a free one.
const Scenario* Editor::drivenScenario() const {
  const int32_t index = scenarioDrive.scenario;
  if (!scenarioDrive.sim || index < 0 || size_t(index) >= network.scenarios.size()) return nullptr;
  return &network.scenarios[size_t(index)];
}

}  // namespace tarvane
