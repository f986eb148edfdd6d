// Copy and paste of roads through the system clipboard.
#include "editor/ui/roads_clipboard.h"

#include <imgui.h>

#include "editor/editor.h"
#include "editor/ui_text.h"
#include "files/clipboard.h"
#include "tools/roads_paste.h"

namespace tarvane {

std::string readClipboardText() {
  const char* text = ImGui::GetClipboardText();
  return text ? std::string(text) : std::string();
}

void writeClipboardText(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

bool clipboardHasRoads() { return isRoadClipboardText(ImGui::GetClipboardText()); }

std::string Editor::copyRoadsText() {
  const std::vector<uint32_t> ids = roadsToCopy();
  if (ids.empty()) return {};
  setStatus(shortcutLabel(copiedStatus(ids.size()).c_str()), 3.0f);
  return roadClipboardText(extractRoads(network, ids));
}

void Editor::copyRoads() {
  const std::string text = copyRoadsText();
  if (!text.empty()) writeClipboardText(text);
}

bool Editor::pasteRoadsText(const std::string& text) {
  Network clip;
  if (!isRoadClipboardText(text) || !parseRoadClipboardText(text, clip)) {
    setStatus(shortcutLabel(kNothingToPaste), 3.0f);
    return false;
  }
  const vec3 centroid = nodeCentroid(clip);
  vec3 ground{0.0f};
  const bool overMap = !uiHasMouse && pickGround(mouseRay(), ground);
  const vec2 target = pasteTarget(network.terrain, overMap, ground, centroid, camera.target);
  const vec3 offset = pasteOffset(network.terrain, clip, centroid, target);

  pushUndo();
  std::string error;
  const std::vector<uint32_t> roads = tarvane::pasteRoads(network, clip, offset, nullptr, &error);
  if (roads.empty()) {
    // The map refused the roads: no step to undo, the selection stays.
    dropLastUndo();
    setStatus("Nothing pasted: " + error, 4.0f);
    return false;
  }
  geoCache.allDirty = true;
  dirty = true;
  selectedRoads.clear();
  rangeRoads = roads;
  selection = pastedSelection(network, roads);
  selected = selection.empty() ? ItemRef{} : selection.back();
  rangeAnchor = selected;
  setStatus(pastedStatus(roads.size()), 4.0f);
  return true;
}

void Editor::pasteRoads() { pasteRoadsText(readClipboardText()); }

}  // namespace tarvane
