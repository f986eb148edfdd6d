#pragma once

#include <cstdint>
#include <string>

#include "editor/editor.h"

namespace tarvane {

// The active tool's viewport input in edit mode.
void toolInput(Editor& editor, float dt);
// Re-fits automatic tunnels and eases, then rebuilds what is queued.
void geometryUpkeep(Editor& editor);

}  // namespace tarvane
