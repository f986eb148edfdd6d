#pragma once

#include <string>

namespace tarvane {

// A small modal with a path field, standing in for a native open dialog:
// open it with ImGui::OpenPopup(title). True in the frame a path was
// chosen (Enter or the action's button); the buffer holds the typed text
// between frames.
bool pathPromptModal(const char* title, char (&buffer)[512], std::string& chosen,
                     const char* action = "Open");

}  // namespace tarvane
