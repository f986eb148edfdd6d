#pragma once

namespace tarvane {

class Editor;

// After a continuous control: one undo step in the frame it became active,
// so a whole drag or all typing until the field is left is one step.
void undoOnActivate(Editor& editor);

}  // namespace tarvane
