#pragma once

#include <cstdint>

#include "editor/status_text.h"
#include "model/network.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in frame_chrome.cpp.

// What the status bar's hints read of the tools.
HintState hintState(const Editor& editor);
// Picking a decal kind also takes its usual length.
void chooseDecalKind(Editor& editor, int32_t kind);
// New roads take the preset as the map's country drives.
void chooseLanePreset(Editor& editor, const Profile& preset);

}  // namespace tarvane
