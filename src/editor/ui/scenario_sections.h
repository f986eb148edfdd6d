#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

class Editor;
struct Scenario;

// The Scenario panel's sections, each defined in a file of its own
// (scenario_<name>_section.cpp); the edit ones answer whether they changed
// the scenario.

void uiScenarioImport(Editor& editor);
void uiScenarioExport(Editor& editor, Scenario& scenario, const std::vector<std::string>& problems);
bool uiScenarioEvents(Editor& editor, Scenario& scenario);
bool uiScenarioParameters(Editor& editor, Scenario& scenario);
// "ahead" and the "$" of an actor's distance to the ego, unless it is the ego.
bool uiActorAheadBinding(Editor& editor, Scenario& scenario, int32_t actor);

}  // namespace tarvane
