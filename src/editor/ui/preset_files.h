#pragma once

#include "editor/editor.h"

namespace tarvane {

// The in-app path modals standing in for the dialogs.
void uiPresetFileModals(Editor& editor);

}  // namespace tarvane
