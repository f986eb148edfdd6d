#pragma once

#include <cstdint>

#include "tools/terrain_state.h"
#include "tools/water_state.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in ground_tools.cpp.

// Undo steps and rebuilds of the ground tools' kernel calls.
GroundEdits groundEdits(Editor& editor);
// The frame's ground cursor (none over the interface) with these buttons.
GroundToolInput groundInput(const Editor& editor, bool leftClicked, bool leftDown, bool shift,
                            bool alt);
// The Terrain tool's work of one frame without the interface.
void terrainToolFrame(Editor& editor, const GroundToolInput& in, float dt);
// The Water tool's work of one frame at that time (seconds) without the
// interface; a right click reaches it as the context menu's request.
void waterToolFrame(Editor& editor, const WaterToolInput& in, double now);
// The Foliage tool's work of one frame; clockMs (milliseconds of the wall
// clock) seeds a new stroke.
void foliageToolFrame(Editor& editor, const GroundToolInput& in, float dt, uint64_t clockMs);
// The terrain panel's whole-map buttons, each one undo step.
void conformTerrainToAllRoads(Editor& editor);
void resetTerrainToFlat(Editor& editor);
void removeAllWater(Editor& editor);

}  // namespace tarvane
