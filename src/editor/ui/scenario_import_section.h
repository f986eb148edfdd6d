#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in scenario_import_section.cpp.

// The panel's sections, each in a file of its own; the edit ones answer
// whether they changed the scenario.
void uiScenarioImport(Editor& editor);

}  // namespace tarvane
