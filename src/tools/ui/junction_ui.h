#pragma once

#include <cstdint>
#include <vector>

#include "geometry/junction_topology.h"
#include "tools/junction_editor.h"

struct ImDrawList;

namespace tarvane {

class Editor;

// The Junction Editor's plan in the current child window: draws the node,
// takes the wheel and the clicks; true when it changed the map.
// connections is the frame's full list, active its active subset whose
// indices in the full list are activeIndex, conflicts those of active.
bool junctionPlanCanvas(Editor& editor, uint32_t node, const std::vector<JunctionArm>& arms,
                        const std::vector<LaneConnection>& connections,
                        const std::vector<LaneConnection>& active,
                        const std::vector<int32_t>& activeIndex,
                        const std::vector<LaneConflict>& conflicts);

// Signal heads, crossing bars and detector boxes of the node's enabled
// program, in the preview's states; a detector click calls it.
void drawSignalOverlay(Editor& editor, ImDrawList* list, uint32_t node,
                       const std::vector<JunctionArm>& arms, const PlanTransform& plan,
                       bool clicksAllowed);

}  // namespace tarvane
