#pragma once

#include <cstdint>

#include "tools/infrastructure_state.h"

namespace tarvane {

class Editor;
struct Area;
struct Barrier;
struct Pier;
struct Tunnel;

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
// The Inspector's drags of a pier, barrier, tunnel or area: the record as
// its fields left it. fieldStep: the drag's one step was taken when it
// became active, so the edit takes none of its own. A tunnel's edit marks
// the nodes at its road's ends too, where its mouths are built.
void setPierFields(Editor& editor, uint32_t pier, const Pier& value, bool fieldStep);
void setBarrierFields(Editor& editor, uint32_t barrier, const Barrier& value, bool fieldStep);
void setTunnelFields(Editor& editor, uint32_t tunnel, const Tunnel& value, bool fieldStep);
void setAreaFields(Editor& editor, uint32_t area, const Area& value, bool fieldStep);

}  // namespace tarvane
