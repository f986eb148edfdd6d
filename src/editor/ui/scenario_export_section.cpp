// The Scenarios panel's "Export and run" header.
#include "editor/editor.h"

namespace tarvane {

void Editor::uiScenarioExport(Scenario&, const std::vector<std::string>&) {}

}  // namespace tarvane
