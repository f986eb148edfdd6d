#pragma once

#include <cstdint>
#include <vector>

#include "model/finding.h"
#include "model/network.h"

namespace tarvane {

class Editor;

// What a join or gore fix would move, as world polylines over the lane
// boundaries that leave where any boundary was: the fix is applied to a copy
// of the map and every changed road compared with the open one. Empty when
// the fix cannot be applied.
using PreviewLines = std::vector<std::vector<vec3>>;
PreviewLines fixPreviewLinesFor(const Network& network, const FixAction& fix);

// Every stored field of two profiles equal (exact floats).
bool sameProfile(const Profile& a, const Profile& b);

// The hovered fix's preview lines, computed again only when the fix or the
// map's state changed; dropped once the button was not hovered in the
// previous frame (editor/fix_preview_lines.cpp).
void refreshFixPreview(Editor& editor, int32_t frame);

}  // namespace tarvane
