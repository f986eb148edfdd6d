// Per-frame calls of the editor frame into the interface, the camera, the
// tools and the overlays that are still to come: each does nothing until its
// own work replaces the body here.
#include "editor/editor.h"
#include "editor/menu_state.h"

namespace tarvane {

void Editor::scenarioToolInput(float) {}
void Editor::watchRouteAutopilot(int32_t) {}
void Editor::startReplay(std::shared_ptr<AutopilotRun>, float, bool, const Scenario*) {}

}  // namespace tarvane
