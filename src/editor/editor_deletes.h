#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"
#include "tools/context_menu.h"

namespace tarvane {

class Editor;
class Network;

// Free functions of the Editor, defined in editor_deletes.cpp.

// The menu for contextMenu.contextTarget, and the work of one of its entries.
std::vector<MenuEntry> contextMenuEntries(const Editor& editor);
void runMenuEntry(Editor& editor, const MenuEntry& entry);

// The clipboard's roads pasted offset by offset, with their undo step, and
// selected; false, with no step and the reason in the status line, when the
// map refuses them.
bool pasteRoadsAt(Editor& editor, const Network& clip, vec3 offset);
// A curve point added to the road at s, with its undo step, and selected;
// its index, or -1 with no step when the road takes none there.
int32_t addCurvePoint(Editor& editor, uint32_t road, float s);
// A handle (0 the start, 1 the end) of a tunnel or barrier grabbed: the
// drag's one undo step, the stretch's ends put in order, the drag armed.
void grabSpanHandle(Editor& editor, int32_t kind, uint32_t id, int32_t handle);

// When the viewport context menu shows; the windowed menu reads it, so it
// tests without an interface. No menu shows or opens while a drive runs.
bool contextMenuShown(const Editor& editor);

}  // namespace tarvane
