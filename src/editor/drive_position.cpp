// The driving HUD's lane-position panel: where the car is in the OpenDRIVE
// export of the map, the export made in memory once per edit of the map.
#include "drive/drive_hud.h"
#include "drive/drive_session.h"
#include "editor/editor.h"
#include "opendrive/odr_writer.h"

namespace tarvane {

std::vector<std::string> Editor::drivePositionLines() {
  if (!drive) return {};
  if (!drivePositionStats || drivePositionEdit != editCounter) {
    // In memory: a file in a shared folder could be planted or clobbered.
    auto stats = std::make_shared<OdrStats>();
    OdrOptions options;
    options.revMinor = 6;
    openDriveText(network, geoCache, *stats, options);
    ++drivePositionExports;
    drivePositionStats = std::move(stats);
    drivePositionEdit = editCounter;
  }
  const LaneLocation& at = drive->lane;
  ExportedRoad exported;
  if (drivePositionStats) {
    const auto found = drivePositionStats->roadMap.find(at.road);
    if (found != drivePositionStats->roadMap.end()) {
      exported.found = true;
      exported.road = found->second.road;
      exported.sOffset = found->second.sOffset;
      exported.laneIds = found->second.laneIds;
    }
  }
  std::vector<std::string> lines{lanePositionLine(at, exported)};
  std::string detail = laneDetailLine(network, geoCache, at, drive->car.yaw);
  if (!detail.empty()) lines.push_back(std::move(detail));
  return lines;
}

}  // namespace tarvane
