// Per-frame calls of the editor frame into the interface, the camera, the
// tools and the overlays that are still to come: each does nothing until its
// own work replaces the body here.
#include "editor/editor.h"
#include "editor/menu_state.h"

namespace tarvane {

void Editor::updateDrive(float) {}
void Editor::dropCarTool() {}
bool Editor::directionToolInput() { return false; }
bool Editor::routeToolInput() { return false; }
void Editor::uiConflictsList() {}
void Editor::uiRoutesPanel() {}
void Editor::beginDropCar() { setStatus(kNotAvailableText, kNotAvailableSeconds); }
void Editor::scenarioToolInput(float) {}

// The Inspector's sections of panels still to come.
void Editor::uiTrafficInspector() {}

}  // namespace tarvane
