#pragma once

#include <cstdint>
#include <functional>

#include "model/network.h"

namespace tarvane {

class Editor;

// One edit of the node's signal program, the way the signal program panel
// makes each of its edits: the undo step, the change, and the junction
// marked for rebuilding (junctionEdited). Nothing, and no step, when the node
// is gone; true when the edit was made. fieldStep: the edit comes from a
// field's drag or typing, whose one step undoOnActivate took when the field
// became active, so the edit takes none of its own.
bool editSignalProgram(Editor& editor, uint32_t node,
                       const std::function<void(SignalProgram&)>& change, bool fieldStep = false);

}  // namespace tarvane
