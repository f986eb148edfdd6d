// Per-frame calls of the editor frame into the interface, the camera, the
// tools and the overlays that are still to come: each does nothing until its
// own work replaces the body here.
#include "editor/editor.h"

namespace tarvane {

void Editor::updateDrive(float) {}
void Editor::updateUnderlays() {}
void Editor::dropCarTool() {}
void Editor::signToolInput() {}
void Editor::decalToolInput() {}
void Editor::laneToolInput() {}
void Editor::infrastructureToolInput() {}
void Editor::scenarioToolInput(float) {}
void Editor::propToolInput() {}
void Editor::terrainToolInput(float) {}
void Editor::waterToolInput() {}
void Editor::foliageToolInput(float) {}
void Editor::clearWaterPreview() { fillActive = false; }
void Editor::nudgeSelection() {}
void Editor::openCommandPalette() {}

}  // namespace tarvane
