#include "kit/ui/undo_on_activate.h"

#include <imgui.h>

#include "editor/editor.h"

namespace tarvane {

void undoOnActivate(Editor& editor) {
  if (ImGui::IsItemActivated()) editor.pushUndo();
}

}  // namespace tarvane
