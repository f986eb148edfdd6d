#pragma once

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in ui_root.cpp.

void uiSaveMapModal(Editor& editor);
void uiOpenMapModal(Editor& editor);

}  // namespace tarvane
