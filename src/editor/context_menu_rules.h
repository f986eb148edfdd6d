#pragma once

// When the viewport context menu shows, as plain functions of the Editor.
// The windowed menu reads from these, so they test without an interface.

namespace tarvane {

class Editor;

// No menu shows or opens while a drive runs.
bool contextMenuShown(const Editor& editor);

}  // namespace tarvane
