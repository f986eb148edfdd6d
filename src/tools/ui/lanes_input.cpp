// The Lanes tool's mouse and keys of one frame, and the Editor's state lent
// to its frame.
#include "tools/ui/lanes_input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "editor/editor_picking.h"
#include "editor/history.h"
#include "editor/status_selection_modes.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

// Lends the Editor's state to the lane code that works without a window. laneToolContext bundles
// network, cache, selection and mouse with callbacks for undo, rebuild marks and status, and
// laneToolInput adds the frame's buttons and keys before passing both to laneToolFrame. The
// callbacks hold a plain Editor pointer, so a context must not outlive its editor.
LaneToolContext laneToolContext(Editor& editor) {
  Editor* e = &editor;
  return LaneToolContext{
      .network = editor.network,
      .cache = editor.geoCache,
      .state = editor.lanes,
      .scene = pickScene(editor),
      .mouse = editor.mousePos,
      .uiHasMouse = editor.uiHasMouse,
      .typing = editor.typing,
      .selected = editor.selected,
      .laneSelection = editor.laneSelection,
      .hover = editor.hover,
      .contextMenuRequest = editor.contextMenu.contextMenuRequest,
      .dirty = editor.dirty,
      .pushUndo = [e] { e->pushUndo(); },
      .editStep = [e](bool fieldStep) { takeEditStep(*e, fieldStep); },
      .dropLastUndo = [e] { e->dropLastUndo(); },
      .markRoad = [e](uint32_t road) { e->markRoadDirty(road); },
      .markNode = [e](uint32_t node) { e->markNodeDirty(node); },
      .status = [e](const std::string& text, float seconds) { setStatus(*e, text, seconds); },
  };
}

void Editor::laneToolInput() {
  const ImGuiIO& io = ImGui::GetIO();
  LaneToolInput in;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  // Shift, Ctrl and Super count as one modifier, so Cmd+click on a Mac acts like Shift+click. Alt
  // is kept apart.
  in.mods = io.KeyShift || io.KeyCtrl || io.KeySuper;
  in.alt = io.KeyAlt;
  in.escape = keyPressed(GLFW_KEY_ESCAPE, false);
  in.backspace = keyPressed(GLFW_KEY_BACKSPACE, true);
  in.enter = keyPressed(GLFW_KEY_ENTER, false);
  laneToolFrame(laneToolContext(*this), in);
}

}  // namespace tarvane
