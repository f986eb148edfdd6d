#pragma once

#include <cstdint>
#include <string>

#include "editor/editor.h"

namespace tarvane {

// Where the frame's usage keys go: the run's usage counter; tests record them.
extern void (*frameUsageCounter)(const std::string& key, int32_t count);

// The active tool's viewport input in edit mode.
void toolInput(Editor& editor, float dt);
// Re-fits automatic tunnels and eases, then rebuilds what is queued.
void geometryUpkeep(Editor& editor);

}  // namespace tarvane
