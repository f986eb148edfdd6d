
/*
 * Applies one change to a junction's signal program, with its undo step and rebuild mark.
 */
#include "editor/editor.h"
#include "editor/junction_edits.h"

namespace tarvane {

bool editSignalProgram(Editor& editor, uint32_t node,
                       const std::function<void(SignalProgram&)>& change, bool fieldStep) {
  if (!editor.network.findNode(node)) return false;
  takeEditStep(editor, fieldStep);
  // Looked up again instead of holding a pointer across the undo step.
  change(editor.network.findNode(node)->program);
  junctionEdited(editor, node);
  return true;
}

}  // namespace tarvane
