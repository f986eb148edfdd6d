#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/junction_topology.h"
#include "model/network.h"
#include "tools/junction_editor.h"

namespace tarvane {

class Editor;

// The Junction Editor's edits of its node. Each records its undo step first
// and returns whether it changed the map; the window marks the junction
// once a frame (junctionEdited) when any did.
bool junctionSetControl(Editor& editor, uint32_t node, int32_t control);
bool junctionSetRule(Editor& editor, uint32_t node, uint32_t road, int32_t item);
bool junctionSetManual(Editor& editor, uint32_t node, bool manual);
bool junctionRegenerateLinks(Editor& editor, uint32_t node);
bool junctionClearLinks(Editor& editor, uint32_t node);
// Manual first, then every link naming the connection's lanes goes.
bool junctionRemoveConnection(Editor& editor, uint32_t node, const LaneConnection& connection);
bool junctionSetMovement(Editor& editor, uint32_t node, uint32_t fromRoad, uint32_t toRoad,
                         bool allowed);
bool junctionPhasesPerApproach(Editor& editor, uint32_t node, const std::vector<JunctionArm>& arms);
bool junctionAddPhase(Editor& editor, uint32_t node);
bool junctionRemovePhase(Editor& editor, uint32_t node, int32_t phase);
bool junctionSetPhaseRoad(Editor& editor, uint32_t node, int32_t phase, uint32_t road, bool on);

// The plan's left click: a marker (-1 none) and a connection (-1 none)
// under the pointer, indices into markers and the full connection list.
bool junctionPlanClick(Editor& editor, const std::vector<LaneMarker>& markers, int32_t marker,
                       const std::vector<LaneConnection>& connections, int32_t connection);
// The plan's right click on a hovered connection (only active ones hover).
bool junctionPlanRightClick(Editor& editor, const std::vector<LaneConnection>& connections,
                            int32_t connection);

// After a frame's change: the node and its roads rebuilt, the document
// changed, the lane-flow conflicts stale.
void junctionEdited(Editor& editor, uint32_t node);

// One edit of the node's signal program, the way the signal program panel
// makes each of its edits: the undo step, the change, and the junction
// marked for rebuilding (junctionEdited). Nothing, and no step, when the node
// is gone; true when the edit was made. fieldStep: the edit comes from a
// field's drag or typing, whose one step editField took when the field
// became active, so the edit takes none of its own.
bool editSignalProgram(Editor& editor, uint32_t node,
                       const std::function<void(SignalProgram&)>& change, bool fieldStep = false);

}  // namespace tarvane
