#pragma once

#include <vector>

#include "tools/context_menu.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in editor_deletes.cpp.

// The menu for contextMenu.contextTarget, and the work of one of its entries.
std::vector<MenuEntry> contextMenuEntries(const Editor& editor);
void runMenuEntry(Editor& editor, const MenuEntry& entry);

// When the viewport context menu shows; the windowed menu reads it, so it
// tests without an interface. No menu shows or opens while a drive runs.
bool contextMenuShown(const Editor& editor);

}  // namespace tarvane
