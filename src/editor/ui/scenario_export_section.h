#pragma once

#include "editor/editor.h"

namespace tarvane {

void uiScenarioExport(Editor& editor, Scenario& scenario, const std::vector<std::string>& problems);

}  // namespace tarvane
