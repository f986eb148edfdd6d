// The Scenarios panel's "What happens" header: the events and their conditions.
#include "editor/editor.h"

namespace tarvane {

bool Editor::uiScenarioEvents(Scenario&) { return false; }

}  // namespace tarvane
