#pragma once

#include <string>

namespace tarvane {

class Editor;

// The system clipboard holds copied roads.
bool clipboardHasRoads();

// The clipboard's text through the interface library (the window library's
// selection in the program, a text the test sets without a window); empty
// when it holds none.
std::string readClipboardText();
void writeClipboardText(const std::string& text);

// The roads clipboard with the text passed in (editor/ui/roads_clipboard.cpp):
// the copy's text, empty when nothing is selected; a paste's result.
std::string copyRoadsText(Editor& editor);
bool pasteRoadsText(Editor& editor, const std::string& text);

}  // namespace tarvane
