#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in assisted_drive.cpp.

// The banner when the autopilot is switched on off the lanes or against one.
inline constexpr const char* kAutopilotCannotStart =
    "The autopilot can't start here: drive onto a lane first";

// The scenario's actors and traffic of this frame, live or replayed.
void drawScenarioActors(Editor& editor);

}  // namespace tarvane
