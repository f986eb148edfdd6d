#pragma once

#include "tools/item_tools.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in item_tools.cpp.

// One frame of each tool without the interface library.
void decalToolFrame(Editor& editor, const ItemToolInput& in);
void signToolFrame(Editor& editor, const ItemToolInput& in);
void propToolFrame(Editor& editor, const ItemToolInput& in);
void nudgeFrame(Editor& editor, const NudgeKeys& keys);

}  // namespace tarvane
