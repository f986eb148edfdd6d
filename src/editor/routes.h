#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in routes.cpp.

// The Routes block's edits, each one undo step.
void addRoute(Editor& editor);
void deleteSelectedRoute(Editor& editor);
void moveWaypointEarlier(Editor& editor, int32_t index);
void removeWaypoint(Editor& editor, int32_t index);
// A click on a row: selects it, or clears the selection when it was selected.
void clickRouteRow(Editor& editor, int32_t index);
void clickWaypointRow(Editor& editor, int32_t index);
// The Delete key on a selected waypoint in the Routes mode; false when
// there is none, so the key deletes the selection instead.
bool deleteSelectedWaypoint(Editor& editor);

}  // namespace tarvane
