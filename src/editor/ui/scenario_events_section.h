#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in scenario_events_section.cpp.

bool uiScenarioEvents(Editor& editor, Scenario& scenario);

}  // namespace tarvane
