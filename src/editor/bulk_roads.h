#pragma once

#include <cstdint>
#include <vector>

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in bulk_roads.cpp.

// One undo step, then every drivable lane of the roads gets the speed shown
// in the country's unit, rounded.
void setBulkSpeed(Editor& editor, const std::vector<uint32_t>& roads, float shown);
// One undo step, then each road turned to run the other way (the road view's
// "Reverse" passes its one road).
void reverseRoads(Editor& editor, const std::vector<uint32_t>& roads);

}  // namespace tarvane
