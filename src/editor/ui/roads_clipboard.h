#pragma once

#include <string>

namespace tarvane {

class Editor;

// The system clipboard holds copied roads. The answer is read once and kept
// until refreshClipboardCheck (or a copy, or another interface context):
// each read is a round trip to the window system, and an empty clipboard
// answers it with an error line, so a menu or the palette must not ask
// every frame.
bool clipboardHasRoads();
// The next clipboardHasRoads reads the clipboard again: called where its
// content may have changed since (the palette or the Edit menu opens, the
// window gains focus, Cmd+V).
void refreshClipboardCheck();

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
