// What a finding's fix buttons and a click on a finding do to the Editor.
#include <algorithm>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "editor/status_selection_modes.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr float kFixStatusSeconds = 3.0f;
// How near or far the camera stands from a focused finding, metres.
constexpr float kFocusNearest = 25.0f;
constexpr float kFocusFarthest = 90.0f;

}  // namespace

// Opens a tool, or applies the fix as one undo step and says how it went.
void Editor::applyFindingAction(const FixAction& fix) {
  switch (fix.kind) {
    case 0:
      openJunctionEditor(uint32_t(fix.id));
      return;
    case 18:
      cancelRoadDraw();
      tool = ToolTraffic;
      mode = ModeEdit;
      traffic.nodes = {uint32_t(fix.id)};
      traffic.roads.clear();
      return;
    case 19:
      cancelRoadDraw();
      tool = ToolScenarios;
      mode = ModeEdit;
      scenarioIndex = int32_t(fix.value);
      selectScenario(*this, int32_t(fix.value));
      return;
    default:
      break;
  }
  // The step goes first: a fix that changes nothing still leaves one.
  pushUndo();
  uint32_t created = 0;
  if (!applyFix(network, geoCache, fix, pierSpacing, &created)) {
    setStatus(*this, fix.label + ": nothing to change", kFixStatusSeconds);
    return;
  }
  if (created != 0) selected = ItemRef{ItemNode, created, -1};
  dirty = true;
  validationStale = true;
  flowStale = true;
  setStatus(*this, fix.label + ": done (undo to take it back)", kFixStatusSeconds);
  validateSelection();
  markers.pinnedMarker.clear();
}

// Selects the finding's element (when it still exists) and brings the camera to it.
void Editor::focusFinding(const Finding& finding) {
  const uint32_t id = uint32_t(finding.elementId);
  switch (finding.elementKind) {
    case 1:
      if (network.findRoad(id)) selected = ItemRef{ItemRoad, id, -1};
      break;
    case 2:
      if (network.findNode(id)) {
        selected = ItemRef{ItemNode, id, -1};
        if (tool == ToolTraffic) traffic.nodes = {id};
      }
      break;
    case 3:
      if (network.findRoad(id)) selected = ItemRef{ItemLane, id, finding.lane};
      break;
    case 4:
      if (network.findTunnel(id)) selected = ItemRef{ItemTunnel, id, -1};
      break;
    case 5:
      if (network.findBarrier(id)) selected = ItemRef{ItemBarrier, id, -1};
      break;
    case 6:
      if (network.findPier(id)) selected = ItemRef{ItemPier, id, -1};
      break;
    default:
      break;
  }
  selection.clear();
  laneSelection.clear();
  if (finding.elementKind == 0 && finding.position == vec3(0.0f)) return;
  camera.target = finding.position;
  camera.distance = std::clamp(camera.distance, kFocusNearest, kFocusFarthest);
  if (mode == ModeProject) mode = ModeEdit;
}

}  // namespace tarvane
