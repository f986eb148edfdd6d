#pragma once

#include "tools/picking.h"
#include "tools/selection.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in editor_picking.cpp.

PickScene pickScene(const Editor& editor);
SelectionRefs selectionRefs(Editor& editor);
// The Select tool's work of one left click on the hover (no interface).
void selectClick(Editor& editor, bool shift, bool cmd, bool alt);
void dragFrame(Editor& editor, bool buttonDown, bool alt);
// Ends the rubber band at the mouse.
void endBoxSelection(Editor& editor);

}  // namespace tarvane
