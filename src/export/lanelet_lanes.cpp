#include "export/lanelet_lanes.h"

#include "model/enums.h"

namespace tarvane {

bool isLaneletLane(int32_t laneType, bool includeSidewalks) {
  // Rows outside the table clamp as every catalogue accessor does.
  const int32_t row =
      laneType < 0 ? 0 : (laneType >= kLaneTypeCount ? kLaneTypeCount - 1 : laneType);
  switch (row) {
    case LaneDriving:
    case LaneBus:
    case LaneBike:
    case LaneCentreTurn:
    case LaneTram:
      return true;
    case LaneSidewalk:
      return includeSidewalks;
    default:
      return false;
  }
}

}  // namespace tarvane
