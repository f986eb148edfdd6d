// Copy and paste of roads through the system clipboard.
#include "editor/ui/roads_clipboard.h"

#include <imgui.h>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/ui_text.h"
#include "files/clipboard.h"
#include "tools/roads_paste.h"

namespace tarvane {

std::string readClipboardText() {
  const char* text = ImGui::GetClipboardText();
  return text ? std::string(text) : std::string();
}

namespace {

struct ClipboardCheck {
  ImGuiContext* context = nullptr;  // the context the answer was read through
  bool roads = false;
};

ClipboardCheck& clipboardCheck() {
  static ClipboardCheck check;
  return check;
}

}  // namespace

void writeClipboardText(const std::string& text) {
  ImGui::SetClipboardText(text.c_str());
  refreshClipboardCheck();
}

bool clipboardHasRoads() {
  ClipboardCheck& check = clipboardCheck();
  if (check.context != ImGui::GetCurrentContext()) {
    check.roads = isRoadClipboardText(ImGui::GetClipboardText());
    check.context = ImGui::GetCurrentContext();
  }
  return check.roads;
}

void refreshClipboardCheck() { clipboardCheck().context = nullptr; }

std::string copyRoadsText(Editor& editor) {
  const std::vector<uint32_t> ids = editor.roadsToCopy();
  if (ids.empty()) return {};
  setStatus(editor, shortcutLabel(copiedStatus(ids.size()).c_str()), 3.0f);
  return roadClipboardText(extractRoads(editor.network, ids));
}

void Editor::copyRoads() {
  const std::string text = copyRoadsText(*this);
  if (!text.empty()) writeClipboardText(text);
}

bool pasteRoadsText(Editor& editor, const std::string& text) {
  Network clip;
  if (!isRoadClipboardText(text) || !parseRoadClipboardText(text, clip)) {
    setStatus(editor, shortcutLabel(kNothingToPaste), 3.0f);
    return false;
  }
  const vec3 centroid = nodeCentroid(clip);
  vec3 ground{0.0f};
  const bool overMap = !editor.uiHasMouse && editor.pickGround(editor.mouseRay(), ground);
  const vec2 target =
      pasteTarget(editor.network.terrain, overMap, ground, centroid, editor.camera.target);
  const vec3 offset = pasteOffset(editor.network.terrain, clip, centroid, target);

  editor.pushUndo();
  std::string error;
  const std::vector<uint32_t> roads =
      tarvane::pasteRoads(editor.network, clip, offset, nullptr, &error);
  if (roads.empty()) {
    // The map refused the roads: no step to undo, the selection stays.
    editor.dropLastUndo();
    setStatus(editor, "Nothing pasted: " + error, 4.0f);
    return false;
  }
  editor.geoCache.allDirty = true;
  editor.dirty = true;
  editor.selectedRoads.clear();
  editor.rangeRoads = roads;
  editor.selection = pastedSelection(editor.network, roads);
  editor.selected = editor.selection.empty() ? ItemRef{} : editor.selection.back();
  editor.rangeAnchor = editor.selected;
  setStatus(editor, pastedStatus(roads.size()), 4.0f);
  return true;
}

void Editor::pasteRoads() { pasteRoadsText(*this, readClipboardText()); }

}  // namespace tarvane
