#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in scenario_export_section.cpp.

void uiScenarioExport(Editor& editor, Scenario& scenario, const std::vector<std::string>& problems);

}  // namespace tarvane
