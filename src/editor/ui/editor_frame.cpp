#include "editor/ui/editor_frame.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <iterator>
#include <string>

#include "editor/editor.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "editor/ui/roads_clipboard.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/undo_on_activate.h"
#include "model/country.h"
#include "online/usage.h"

namespace tarvane {

namespace {

// Usage-key names of the tools, in Tool order.
constexpr const char* kToolNames[] = {"select",  "roads",   "lanes",     "piers", "barriers",
                                      "tunnels", "traffic", "scenarios", "prop",  "terrain",
                                      "water",   "foliage", "delete"};
static_assert(std::size(kToolNames) == kNoTool);

// Hot keys of the tools: digits of the main row, not the keypad.
struct ToolKey {
  int32_t key;
  int32_t tool;
};
constexpr ToolKey kToolKeys[] = {
    {GLFW_KEY_1, ToolSelect},  {GLFW_KEY_2, ToolRoads},    {GLFW_KEY_3, ToolLanes},
    {GLFW_KEY_4, ToolPiers},   {GLFW_KEY_5, ToolBarriers}, {GLFW_KEY_6, ToolTunnels},
    {GLFW_KEY_7, ToolTraffic}, {GLFW_KEY_8, ToolProp},     {GLFW_KEY_9, ToolTerrain},
    {GLFW_KEY_0, ToolWater},
};

void countUsageChanges(Editor& e) {
  void (*frameUsageCounter)(const std::string&, int32_t) =
      e.usageCounter ? e.usageCounter : countUsage;
  const int32_t mode = e.mode, tool = e.tool;
  if (mode == ModeEdit && tool != e.countedTool && tool >= 0 && tool < kNoTool) {
    frameUsageCounter(std::string("tool.") + kToolNames[tool], 1);
    e.countedTool = tool;
  }
  if (mode != e.countedMode) {
    frameUsageCounter(mode == ModeEdit      ? "mode.edit"
                      : mode == ModeProject ? "mode.project"
                                            : "mode.view",
                      1);
    e.countedMode = mode;
  }
}

bool pressed(int32_t key) { return keyPressed(key, false); }

// A left click, its release or a frame of a drag: input that can change the
// map without a rebuild pass. Keys and typing leave it be: their edits take
// steps or pass through the fields, and a label of a large map is slow.
bool frameMayEdit(const Editor& editor) {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
         ImGui::IsMouseReleased(ImGuiMouseButton_Left) || editor.drag.active;
}

}  // namespace

// One frame's work inside an interface frame: input, interface,
// shortcuts, camera, the active tool and the geometry upkeep. dt in
// seconds, at most 0.1.
void Editor::update(float dt) {
  const ImGuiIO& io = ImGui::GetIO();
  viewportSize = vec2(std::max(io.DisplaySize.x, 1.0f), std::max(io.DisplaySize.y, 1.0f));
  prevMousePos = mousePos;
  // Without a pointer over the window the old position stays: nothing moves.
  if (ImGui::IsMousePosValid(&io.MousePos)) mousePos = vec2(io.MousePos.x, io.MousePos.y);
  fps = io.Framerate;
  interfaceTime = ImGui::GetTime();
  thumbnailBudget = 3;

  if (statusSeconds > 0.0f) statusSeconds -= dt;
  // Once more in the frame after: the tools apply a click after the panels.
  const bool mayEdit = frameMayEdit(*this);
  if (mayEdit || lastFrameMayEdit) ++mapTouches;
  lastFrameMayEdit = mayEdit;
  settleFieldStep(*this);
  pollFileDialog();
  pollExportJob();
  autosaveTick();
  countUsageChanges(*this);

  uiRoot();
  PointerButtons buttons;
  for (int b = 0; b < kCapturedButtons; ++b) {
    buttons.pressed[b] = ImGui::IsMouseClicked(b);
    buttons.down[b] = ImGui::IsMouseDown(b);
    buttons.released[b] = ImGui::IsMouseReleased(b);
  }
  uiHasMouse = interfaceOwnsPointer(pointerCapture, io.WantCaptureMouse, buttons) &&
               cameraDragButton < 0 && !drag.active;
  // A field made active this frame (a Ctrl+click into a drag field) wants the
  // keys before the library says so in the next one: a key it takes is no shortcut.
  typing = io.WantTextInput || ImGui::IsAnyItemActive();
  setCurrentCountry(network.country);

  if (drive) {
    hover = PickHit{};
    if (geoCache.needsRebuild()) geoCache.update(network);
    updateDrive(dt);
    return;
  }

  if (!typing) {
    const bool paletteWasOpen = paletteOpen;
    shortcuts();
    // Ctrl+K opened it after the interface was drawn: drawn now, its field
    // has the keys typed after Ctrl+K in this frame and the next.
    if (paletteOpen && !paletteWasOpen) uiCommandPalette();
  }
  if (mode == ModeProject) {
    uiContextMenu();
    return;
  }
  updateCamera(dt);

  cursorOutsideMap = false;
  vec3 ground;
  if (mode == ModeEdit && !uiHasMouse && pickGround(screenRay(mousePos), ground))
    cursorOutsideMap = !network.terrain.contains(ground.x, ground.z, 0.0f);

  previewVisible = false;
  previewMesh.clear();
  if (waterTool.fillActive && (mode != ModeEdit || tool != ToolWater || waterTool.waterMode != 0))
    clearWaterPreview();
  if (!drag.active) bindCandidate = -1;

  hoveredRoad = hover.kind == ItemRoad || hover.kind == ItemCurvePoint ? hover.id : 0;
  if (hoveredRoad != 0 && !network.findRoad(hoveredRoad)) hoveredRoad = 0;
  hover = PickHit{};
  if (uiHasMouse) traffic.directionHover = DirectionHover{};

  const bool editing = mode == ModeEdit && !spaceHeld;
  if (dropCarArmed) {
    dropCarTool();
  } else if (measure.on) {
    measureToolInput();
  } else if (showValidation && !drag.active && clickMapBadge()) {
  } else if (editing && (tool == ToolSelect || tool == ToolBarriers || tool == ToolTunnels) &&
             !drag.active && dragSpanEnds()) {
  } else if (editing) {
    toolInput(*this, dt);
  } else if (mode == ModeView && !uiHasMouse) {
    const PickHit hit = pickAt(mousePos);
    hover = hit;
    // A release that moved 3 px or more from the press was a camera drag.
    if (cameraDragButton < 0 && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
        glm::distance(mousePos, pressPos) < 3.0f)
      selected = hit.kind != ItemNone ? hit.ref() : ItemRef{};
  }

  if (!spaceHeld) updateHoverHints();
  uiContextMenu();
  if (selected.kind != ItemNone && selected.kind != ItemNode && selected.kind != ItemCurvePoint) {
    selection.clear();
    // Lanes picked together keep their list beside the primary lane.
    if (selected.kind != ItemLane) laneSelection.clear();
  }
  geometryUpkeep(*this);
  updateUnderlays();
  if (showInterface) {
    drawOverlays();
    drawMarkerCards();
  }
}

void toolInput(Editor& editor, float dt) {
  switch (editor.tool) {
    case ToolSelect:
      editor.selectToolInput();
      break;
    case ToolRoads:
      if (editor.roadsMode == RoadsSigns)
        editor.signToolInput();
      else if (editor.roadsMode == RoadsDecals)
        editor.decalToolInput();
      else
        editor.roadDrawInput();
      break;
    case ToolLanes:
      editor.laneToolInput();
      break;
    case ToolPiers:
    case ToolBarriers:
    case ToolTunnels:
    case ToolTraffic:
      editor.infrastructureToolInput();
      break;
    case ToolScenarios:
      editor.scenarioToolInput(dt);
      break;
    case ToolProp:
      editor.propToolInput();
      break;
    case ToolTerrain:
      editor.terrainToolInput(dt);
      break;
    case ToolWater:
      editor.waterToolInput();
      break;
    case ToolFoliage:
      editor.foliageToolInput(dt);
      break;
    case ToolDelete:
      if (editor.uiHasMouse) break;
      editor.hover = editor.pickAt(editor.mousePos);
      if (editor.hover.kind != ItemNone && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        editor.deleteItem(editor.hover.ref());
        editor.hover = PickHit{};
      }
      break;
    default:
      break;
  }
}

void geometryUpkeep(Editor& editor) {
  updateGeometry(editor, ImGui::IsMouseDown(ImGuiMouseButton_Left));
}

// The keyboard shortcuts of one frame.
void Editor::shortcuts() {
  // Space is a held state rather than a shortcut: it follows the key.
  spaceHeld = mode == ModeEdit && keyDown(GLFW_KEY_SPACE);
  // A modal owns the keyboard: an undo behind it would break its own step.
  if (modalPopupOpen()) return;
  const bool cmd = cmdHeld();
  const bool shift = shiftHeld();

  if (pressed(GLFW_KEY_TAB) && mode != ModeProject) toggleEditMode(*this);
  if (!cmd && pressed(GLFW_KEY_B) && mode != ModeProject) setTopView(!topView);
  if (!cmd && pressed(GLFW_KEY_P) && projectOpen(*this)) toggleProjectView(*this);
  if (cmd && keyPressed(GLFW_KEY_Z, true)) {
    if (shift)
      redo();
    else
      undo();
  }
  if (cmd && keyPressed(GLFW_KEY_Y, true)) redo();
  if (cmd && pressed(GLFW_KEY_S)) {
    if (shift || documentPath.empty())
      saveAsDialog();
    else
      saveMap(documentPath);
  }
  if (cmd && pressed(GLFW_KEY_O)) {
    if (shift)
      openProjectDialog();
    else
      openMapDialog();
  }
  if (cmd && pressed(GLFW_KEY_N)) {
    request = shift ? RequestNewProject : RequestNewMap;
    requestPath.clear();
  }
  if (cmd && pressed(GLFW_KEY_W)) {
    request = RequestStartScreen;
    requestPath.clear();
  }
  if (cmd && pressed(GLFW_KEY_K)) {
    if (paletteOpen)
      paletteOpen = false;
    else
      openCommandPalette();
  }
  if (cmd && pressed(GLFW_KEY_C) && mode != ModeProject && !roadsToCopy().empty()) copyRoads();
  if (cmd && pressed(GLFW_KEY_V) && mode != ModeProject) {
    refreshClipboardCheck();
    if (clipboardHasRoads()) pasteRoads();
  }
  if (!cmd && !shift && pressed(GLFW_KEY_M) && mode != ModeProject && !measure.on) toggleMeasure();
  if (!paletteOpen) nudgeSelection();
  if (!cmd && mode == ModeEdit && !roadDraw.drawing && !pendingSpan.active && !span.drag.active) {
    for (const ToolKey& k : kToolKeys) {
      if (!pressed(k.key)) continue;
      if (k.tool != tool) pendingSpan = PendingSpan{};
      tool = k.tool;
    }
  }
  if (!cmd && pressed(GLFW_KEY_F)) frameSelection();
  if (!cmd && pressed(GLFW_KEY_G)) gridSnap = !gridSnap;
  if (!cmd && pressed(GLFW_KEY_V)) {
    if (shift)
      semanticLook = !semanticLook;
    else if (semanticLook)
      semanticLook = false;
    else
      linework = !linework;
  }
  if (!cmd && pressed(GLFW_KEY_H)) showInterface = !showInterface;
  if (!cmd && pressed(GLFW_KEY_F1)) showControlsHelp = !showControlsHelp;
  const bool riverPending = tool == ToolWater && !waterTool.riverCourse.empty();
  if (!cmd && (pressed(GLFW_KEY_DELETE) || pressed(GLFW_KEY_BACKSPACE)) && mode == ModeEdit &&
      !roadDraw.drawing && !riverPending && lanes.areaDraft.empty())
    deleteSelection();
  // Escape with the context menu open only closes the menu (the menu does that).
  if (!cmd && pressed(GLFW_KEY_ESCAPE) && !ImGui::IsPopupOpen("##ctx")) {
    if (roadDraw.drawing) {
      cancelRoadDraw();
    } else if (!(tool == ToolWater && (!waterTool.riverCourse.empty() || waterTool.fillActive))) {
      clearSelection(*this);
    }
  }
  if (!cmd && keyPressed(GLFW_KEY_PAGE_UP, true)) roadDraw.drawHeight += 0.5f;
  if (!cmd && keyPressed(GLFW_KEY_PAGE_DOWN, true)) roadDraw.drawHeight -= 0.5f;
}

}  // namespace tarvane
