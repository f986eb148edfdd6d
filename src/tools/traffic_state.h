#pragma once

#include <cstdint>

namespace tarvane {

// State of the Traffic tool, its Routes mode and the Traffic Inspector, held by
// the Editor as one member. Map data (directions, bans, routes) lives in the
// map; this keeps only what the interface needs between frames.
struct TrafficState {
  // ---- Lane directions, movements, conflicts and the Traffic Inspector ----

  // ---- Routes mode and the lane graph's plans ----
};

}  // namespace tarvane
