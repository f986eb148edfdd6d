#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in scenario_params_section.cpp.

bool uiScenarioParameters(Editor& editor, Scenario& scenario);
// "ahead" and the "$" of an actor's distance to the ego, unless it is the ego.
bool uiActorAheadBinding(Editor& editor, Scenario& scenario, int32_t actor);

}  // namespace tarvane
