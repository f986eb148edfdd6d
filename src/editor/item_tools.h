#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in item_tools.cpp.

// One frame of each tool without the interface library.
void decalToolFrame(Editor& editor, const ItemToolInput& in);
void signToolFrame(Editor& editor, const ItemToolInput& in);
void propToolFrame(Editor& editor, const ItemToolInput& in);
void nudgeFrame(Editor& editor, const NudgeKeys& keys);

}  // namespace tarvane
