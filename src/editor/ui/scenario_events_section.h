#pragma once

#include "editor/editor.h"

namespace tarvane {

bool uiScenarioEvents(Editor& editor, Scenario& scenario);

}  // namespace tarvane
