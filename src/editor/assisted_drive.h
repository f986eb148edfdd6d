#pragma once

#include "editor/editor.h"

namespace tarvane {

// The scenario's actors and traffic of this frame, live or replayed.
void drawScenarioActors(Editor& editor);

}  // namespace tarvane
