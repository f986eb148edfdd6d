// Per-frame calls of the editor frame into the interface, the camera, the
// tools and the overlays that are still to come: each does nothing until its
// own work replaces the body here.
#include "editor/editor.h"
#include "editor/menu_state.h"

namespace tarvane {

void Editor::runRouteAutopilot(int32_t) {}
void Editor::uiAutopilotMode() {}

}  // namespace tarvane
