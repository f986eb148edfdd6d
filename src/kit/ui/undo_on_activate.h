#pragma once

namespace tarvane {

class Editor;

// After a continuous control: one undo step in the frame it became active,
// so a whole drag or all typing until the field is left is one step. Left
// with the map as it was (opened and closed, the same value typed, Escape),
// the control takes its step back: no "no change" step in the History.
void undoOnActivate(Editor& editor);
// Once a frame before the panels: the step of a field left in the last
// frame goes when the map is as it was before it.
void settleFieldStep(Editor& editor);

}  // namespace tarvane
