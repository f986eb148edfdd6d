// The Scenarios panel's "Parameters and variants" header and the critical case.
#include "editor/editor.h"

namespace tarvane {

bool Editor::uiScenarioParameters(Scenario&) { return false; }

}  // namespace tarvane
