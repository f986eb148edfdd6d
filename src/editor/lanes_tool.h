#pragma once

#include "editor/editor.h"

namespace tarvane {

void laneToolFrame(Editor& editor, const LaneToolInput& in);

}  // namespace tarvane
