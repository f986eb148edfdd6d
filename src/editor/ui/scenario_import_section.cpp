// The Scenarios panel's "Import OpenSCENARIO" header.
#include "editor/editor.h"

namespace tarvane {

void Editor::uiScenarioImport() {}

}  // namespace tarvane
