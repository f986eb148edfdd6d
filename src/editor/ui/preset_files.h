#pragma once

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in preset_files.cpp.

// The in-app path modals standing in for the dialogs.
void uiPresetFileModals(Editor& editor);

}  // namespace tarvane
