#include "kit/ui/undo_on_activate.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/editor.h"
#include "editor/history.h"
#include "kit/ui/interface_state.h"

namespace tarvane {

void undoOnActivate(Editor& editor) {
  InterfaceState& state = interfaceState();
  const ImGuiID item = ImGui::GetItemID();
  if (ImGui::IsItemActivated()) {
    // Tab from a typed part of a vector field on to its next part: the number
    // landed in this frame under the step the field took, which goes on.
    if (state.stepField != 0 && state.typingLeft == state.stepField &&
        state.typingLeftFrame == ImGui::GetFrameCount()) {
      state.stepField = item;
      return;
    }
    editor.pushUndo();
    state.stepField = item;
    state.stepMoves = editor.historyMoves;
    state.stepToSettle = false;
  } else if (item != 0 && state.stepField == item) {
    // The field's step is the newest: its History label follows the value.
    if (ImGui::IsItemEdited()) ++editor.mapTouches;
    if (ImGui::IsItemDeactivated()) {
      // The caller applies the field's last edit after this: the next frame
      // looks at the map.
      state.stepField = 0;
      state.stepToSettle = true;
    }
  }
}

void settleFieldStep(Editor& editor) {
  InterfaceState& state = interfaceState();
  if (!state.stepToSettle) return;
  state.stepToSettle = false;
  ++editor.mapTouches;
  dropStepIfNothingChanged(editor, state.stepMoves);
}

}  // namespace tarvane
