#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in ui_root.cpp.

void uiSaveMapModal(Editor& editor);
void uiOpenMapModal(Editor& editor);

}  // namespace tarvane
