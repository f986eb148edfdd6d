#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in bulk_roads.cpp.

// One undo step, then every drivable lane of the roads gets the speed shown
// in the country's unit, rounded.
void setBulkSpeed(Editor& editor, const std::vector<uint32_t>& roads, float shown);

}  // namespace tarvane
