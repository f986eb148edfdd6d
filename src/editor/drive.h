#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in drive.cpp.

// One driving frame over the frame's input record.
void driveFrame(Editor& editor, float dt, const DriveFrameInput& input);
// The frame's body tilt, chase camera and drawing, after the steps or the replay.
void driveFrameTail(Editor& editor, float dt, const DriveFrameInput& input);
// The armed drop click: Esc disarms, a click on the map drops the car.
void dropCarInput(Editor& editor, bool escape, bool clicked);

}  // namespace tarvane
