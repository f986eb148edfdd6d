#pragma once

#include <cstdint>

#include "tools/infrastructure_state.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in infrastructure_tool.cpp.

void infrastructureToolFrame(Editor& editor, const InfraToolInput& in);
// The panel's actions, each one undo step; too few ids leave the map as it was.
uint32_t selectedRoadId(const Editor& editor);  // the selected road or curve point's road, else 0
void fillEveryElevatedRoad(Editor& editor);
void barriersAlongElevatedRoads(Editor& editor);
void removeSelectedRoadPiers(Editor& editor);
void removeSelectedRoadBarriers(Editor& editor);
void tunnelUndergroundRoads(Editor& editor);
// Switches discard a pending first click or the Traffic selection.
void setBarrierWholeRoad(Editor& editor, bool whole);
void setRoutesMode(Editor& editor, bool routes);

}  // namespace tarvane
