#pragma once

struct ImDrawList;

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in drive_hud.cpp.

// The live scenario's title, collisions and criteria at the top left.
void drawHudScenario(Editor& editor, ImDrawList* list);
// The paused drive's menu's width over the window's left edge (px).
float driveMenuWidth();

}  // namespace tarvane
