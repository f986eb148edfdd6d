#pragma once

#include <string>

namespace tarvane {

// The system clipboard holds copied roads.
bool clipboardHasRoads();

// The clipboard's text through the interface library (the window library's
// selection in the program, a text the test sets without a window); empty
// when it holds none.
std::string readClipboardText();
void writeClipboardText(const std::string& text);

}  // namespace tarvane
