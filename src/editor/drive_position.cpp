// The driving HUD's lane-position panel: where the car is in the OpenDRIVE
// export of the map, the export made in memory once per edit of the map.
#include "drive/drive_hud.h"
#include "drive/drive_session.h"
#include "editor/editor.h"
#include "opendrive/odr_writer.h"

namespace tarvane {

std::vector<std::string> drivePositionLines(Editor& editor) {
  if (!editor.drive) return {};
  if (!editor.driveHud.drivePositionStats ||
      editor.driveHud.drivePositionEdit != editor.editCounter) {
    // In memory: a file in a shared folder could be planted or clobbered.
    auto stats = std::make_shared<OdrStats>();
    OdrOptions options;
    options.revMinor = 6;
    openDriveText(editor.network, editor.geoCache, *stats, options);
    ++editor.driveHud.drivePositionExports;
    editor.driveHud.drivePositionStats = std::move(stats);
    editor.driveHud.drivePositionEdit = editor.editCounter;
  }
  const LaneLocation& at = editor.drive->lane;
  ExportedRoad exported;
  if (editor.driveHud.drivePositionStats) {
    const auto found = editor.driveHud.drivePositionStats->roadMap.find(at.road);
    if (found != editor.driveHud.drivePositionStats->roadMap.end()) {
      exported.found = true;
      exported.road = found->second.road;
      exported.sOffset = found->second.sOffset;
      exported.laneIds = found->second.laneIds;
    }
  }
  std::vector<std::string> lines{lanePositionLine(at, exported)};
  std::string detail = laneDetailLine(editor.network, editor.geoCache, at, editor.drive->car.yaw);
  if (!detail.empty()) lines.push_back(std::move(detail));
  return lines;
}

}  // namespace tarvane
