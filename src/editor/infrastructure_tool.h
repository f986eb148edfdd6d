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

// The Inspector's edits of one barrier, tunnel or area (by id), each one
// undo step that marks its road; nothing, and no step, when it is gone. A
// type or line chosen again still takes its step, as the lists always did.
void setBarrierKind(Editor& editor, uint32_t barrier, int32_t kind);
void setBarrierLine(Editor& editor, uint32_t barrier, int32_t line);
// From the road's start to its end; nothing without the road's geometry.
void barrierAlongWholeRoad(Editor& editor, uint32_t barrier);
void tunnelOverWholeRoad(Editor& editor, uint32_t tunnel);
void setAreaKind(Editor& editor, uint32_t area, int32_t kind);

}  // namespace tarvane
