#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in drive_menu_ops.cpp.

// The route picked in the menu's list: index into the map's routes, -1 none.
void chooseDriveMenuRoute(Editor& editor, int32_t index);
// Each puts the car at rest and the drive going on; false when it cannot.
bool restartDriveRoute(Editor& editor);
bool driveBackOntoLane(Editor& editor);
void driveBackToDrop(Editor& editor);
// Ends the drive in the Traffic tool's Routes.
void leaveDriveToMakeRoute(Editor& editor);
// The scenario played around a scenario drive; null when none runs.
const Scenario* drivenScenario(const Editor& editor);

}  // namespace tarvane
