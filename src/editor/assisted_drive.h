#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in assisted_drive.cpp.

// The scenario's actors and traffic of this frame, live or replayed.
void drawScenarioActors(Editor& editor);

}  // namespace tarvane
