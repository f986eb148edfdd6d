#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

class Editor;
struct Scenario;

// The Scenario panel's sections, each defined in a file of its own
// (scenario_<name>_section.cpp). Their edits go through the windowless ones
// of editor/scenario_edits.h, which mark the map changed.

void uiScenarioImport(Editor& editor);
void uiScenarioExport(Editor& editor, Scenario& scenario, const std::vector<std::string>& problems);
void uiScenarioEvents(Editor& editor, Scenario& scenario);
void uiScenarioParameters(Editor& editor, Scenario& scenario);
// "ahead" and the "$" of an actor's distance to the ego, unless it is the ego.
void uiActorAheadBinding(Editor& editor, const Scenario& scenario, int32_t actor);

}  // namespace tarvane
