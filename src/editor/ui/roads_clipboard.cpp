// Copy and paste of roads through the system clipboard.
#include "editor/ui/roads_clipboard.h"

#include <imgui.h>

#include "editor/editor.h"
#include "editor/editor_deletes.h"
#include "editor/status_selection_modes.h"
#include "editor/ui_text.h"
#include "files/clipboard.h"
#include "tools/roads_paste.h"

namespace tarvane {

// Moves roads between the network and the system clipboard as text. Copying extracts the chosen
// roads and writes their text; pasting parses text into a separate network and then places it at a
// target on the map. Whether the clipboard holds roads is remembered per interface context, and
// writing through here makes that answer be read anew.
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

// A null context differs from the current one, so the next clipboardHasRoads reads again.
void refreshClipboardCheck() { clipboardCheck().context = nullptr; }

std::string copyRoadsText(Editor& editor) {
  const std::vector<uint32_t> ids = editor.roadsToCopy();
  // With nothing to copy the clipboard keeps its content, as copyRoads does not write an empty
  // text.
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
  // Both checks come before the editor's network is touched, so a failed paste only sets a status.
  if (!isRoadClipboardText(text) || !parseRoadClipboardText(text, clip)) {
    setStatus(editor, shortcutLabel(kNothingToPaste), 3.0f);
    return false;
  }
  const vec3 centroid = nodeCentroid(clip);
  vec3 ground{0.0f};
  // The mouse counts only when it is off the interface and its ray meets the ground.
  const bool overMap = !editor.uiHasMouse && editor.pickGround(editor.mouseRay(), ground);
  const vec2 target =
      pasteTarget(editor.network.terrain, overMap, ground, centroid, editor.camera.target);
  return pasteRoadsAt(editor, clip, pasteOffset(editor.network.terrain, clip, centroid, target));
}

void Editor::pasteRoads() { pasteRoadsText(*this, readClipboardText()); }

}  // namespace tarvane
