#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in lane_flow.cpp.

// This frame's cards of the cached problems at the node.
std::vector<MapMarker> flowMarkers(Editor& editor, uint32_t node);
// The list's "Show": the Traffic selection becomes the problem's node and
// the view moves there, no farther than 90 m.
void showFlowIssue(Editor& editor, size_t index);

}  // namespace tarvane
