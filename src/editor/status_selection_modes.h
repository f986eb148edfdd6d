#pragma once

#include <string>

#include "render/camera.h"

namespace tarvane {

class Editor;

// The Editor's everyday free functions, defined in editor.cpp: the status
// line, the selection, the mode toggles and the frame's view of the map.

void cameraFromText(Editor& editor, const char* text);
// Edit <-> View (Tab, toolbar, View menu) and into or out of the project
// view (P, toolbar, Project menu); both end an unfinished road draw.
void toggleEditMode(Editor& editor);
void toggleProjectView(Editor& editor);
// Nothing selected: points, items and lanes.
void clearSelection(Editor& editor);
void setStatus(Editor& editor, const std::string& text, float seconds);
// The frame's selected and hovered elements, and the frame's copy of the
// render settings at that many seconds since the start.
Highlight frameHighlight(const Editor& editor);
RenderSettings frameSettings(Editor& editor, double seconds);
// geometryUpkeep's work without the interface, the button state given: the
// editor's one way to the cache's update pass outside a drive, so every
// rebuild advances editCounter and marks the lane flow stale; a held
// button leaves the tunnels.
void updateGeometry(Editor& editor, bool buttonDown);

}  // namespace tarvane
