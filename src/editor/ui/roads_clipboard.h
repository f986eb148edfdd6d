#pragma once

namespace tarvane {

// The system clipboard holds copied roads.
bool clipboardHasRoads();

}  // namespace tarvane
