// Per-frame calls of the editor frame into the interface, the camera, the
// tools and the overlays that are still to come: each does nothing until its
// own work replaces the body here.
#include "editor/editor.h"
#include "editor/ui/roads_clipboard.h"

namespace tarvane {

void Editor::updateDrive(float) {}
void Editor::updateHoverHints() {}
void Editor::updateUnderlays() {}
void Editor::drawMarkerCards() {}
void Editor::dropCarTool() {}
void Editor::measureToolInput() {}
bool Editor::clickMapBadge() { return false; }
bool Editor::dragSpanEnds() { return false; }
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
std::vector<uint32_t> Editor::roadsToCopy() const { return {}; }
void Editor::copyRoads() {}
void Editor::pasteRoads() {}
void Editor::toggleMeasure() {}
void Editor::nudgeSelection() {}
void Editor::openCommandPalette() {}

bool clipboardHasRoads() { return false; }

}  // namespace tarvane
