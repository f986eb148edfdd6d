#pragma once

#include <functional>
#include <string>

#include "editor/documents.h"

namespace tarvane {

class Editor;

// The "Unsaved changes" prompt, drawn once a frame after the content and
// before the frame is rendered. Its choice is carried out at once: apply
// receives the held action when it is to run, toastError the message of a
// failed save.
void uiUnsavedChanges(Editor& editor, HeldAction& held,
                      const std::function<void(const AppAction&)>& apply,
                      const std::function<void(const std::string&)>& toastError);

}  // namespace tarvane
