#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

class Editor;

// The active tool's viewport input in edit mode.
void toolInput(Editor& editor, float dt);
// Re-fits automatic tunnels and eases, then rebuilds what is queued.
void geometryUpkeep(Editor& editor);

}  // namespace tarvane
