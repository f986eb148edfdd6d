#pragma once

#include <cstdint>

namespace tarvane {

// Whether a lane of the given LaneType row becomes a lanelet: the lanes
// traffic uses (driving, bus, bike, centre turn, tram) always, sidewalks only
// when asked for; parking, shoulders, hatching, medians, verges and barriers
// never. Rows outside the table clamp into it, as laneType() does.
bool isLaneletLane(int32_t laneType, bool includeSidewalks);

}  // namespace tarvane
