// The live drive's window side: fills the frame's input record from the
// interface library and applies the cursor capture.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "drive/drive_session.h"
#include "drive/ui/drive_models.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "kit/ui/imgui_layer.h"
#include "render/ui/model_cache.h"

namespace tarvane {

namespace {

// Joins the drive to the window: each frame the keys, cursor, wheel and clocks are gathered into
// one record and handed to the drive step, and the cursor capture that step leaves behind is
// applied afterwards. It also draws numbered pins for the waypoints still ahead, and makes the
// hooks that answer a model's bounds and footprint from the model cache. Only keys listed in this
// table are polled for the record.
constexpr int32_t kDriveKeys[] = {
    kDriveKeySpace, kDriveKeyA,      kDriveKeyC,         kDriveKeyD,
    kDriveKeyE,     kDriveKeyG,      kDriveKeyR,         kDriveKeyS,
    kDriveKeyW,     kDriveKeyEscape, kDriveKeyRight,     kDriveKeyLeft,
    kDriveKeyDown,  kDriveKeyUp,     kDriveKeyLeftShift, kDriveKeyRightShift};

DriveFrameInput readDriveInput() {
  DriveFrameInput input;
  for (int32_t key : kDriveKeys) {
    if (keyDown(key)) input.held.push_back(key);
    if (keyPressed(key, false)) input.pressed.push_back(key);
  }
  const ImGuiIO& io = ImGui::GetIO();
  input.timer = glfwGetTime();
  input.now = ImGui::GetTime();
  input.cursor = vec2(io.MousePos.x, io.MousePos.y);
  input.wheel = io.MouseWheel;
  return input;
}

}  // namespace

void applyDriveCursor(bool captured) {
  // The interface's own flag remembers what was applied last.
  ImGuiIO& io = ImGui::GetIO();
  const bool applied = (io.ConfigFlags & ImGuiConfigFlags_NoMouse) != 0;
  // The library calls below are made only on a change, not on every frame.
  if (captured == applied) return;
  if (captured)
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
  else
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
  GLFWwindow* window = glfwGetCurrentContext();
  if (!window) return;
  glfwSetInputMode(window, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
  // GLFW applies raw motion only while the cursor is disabled, so the two settings change
  // together.
  if (glfwRawMouseMotionSupported())
    glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, captured ? GLFW_TRUE : GLFW_FALSE);
}

void Editor::updateDrive(float dt) {
  driveFrame(*this, dt, readDriveInput());
  // Read after the step, which may have ended the drive: without a drive the cursor is released
  // whatever the capture flag says.
  applyDriveCursor(drive && driveCursorCaptured);
}

void Editor::dropCarTool() {
  dropCarInput(*this, keyPressed(kDriveKeyEscape, false),
               ImGui::IsMouseClicked(ImGuiMouseButton_Left));
}

void Editor::drawWaypointMarkers(ImDrawList* list) {
  if (!drive || !navigate || drive->arrived) return;
  const std::vector<LanePos> route = driveRoute();
  // A negative index starts at the first waypoint. Pins keep their place in the route: with
  // nextWaypoint 2 the first pin drawn reads 3, and a skipped point does not renumber the rest.
  for (int32_t i = std::max(drive->nextWaypoint, 0); i < int32_t(route.size()); ++i) {
    vec3 point;
    if (!lanePositionToWorld(network, geoCache, route[size_t(i)], point)) continue;
    vec2 pin;
    if (!worldToScreen(point + vec3(0.0f, 2.2f, 0.0f), pin)) continue;
    const ImVec2 c(pin.x, pin.y);
    list->AddLine(c, ImVec2(c.x, c.y + 14.0f), IM_COL32(255, 255, 255, 200), 2.0f);
    list->AddCircleFilled(c, 12.0f, IM_COL32(12, 12, 14, 200));
    list->AddCircleFilled(c, 10.0f, IM_COL32(120, 190, 255, 255));
    char number[16];
    std::snprintf(number, sizeof number, "%d", i + 1);
    const ImVec2 size = ImGui::CalcTextSize(number);
    list->AddText(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), IM_COL32(255, 255, 255, 255),
                  number);
  }
}

ModelBoundsHook driveModelBounds(ModelCache& models) {
  // The cache is captured by reference, so it must outlive the hook.
  return [&models](int32_t index, vec3& min, vec3& max) {
    const GpuModel* model = index >= 0 ? models.get(index) : nullptr;
    if (!model || !model->loaded) return false;
    min = model->boundsMin;
    max = model->boundsMax;
    return true;
  };
}

ModelSliceHook driveModelSlice(ModelCache& models) {
  return [&models](int32_t index, float h, vec3& min, vec3& max) {
    const GpuModel* model = index >= 0 ? models.get(index) : nullptr;
    if (!model || !model->loaded) return false;
    const float bottom = model->boundsMin.y, top = model->boundsMax.y;
    // A model without height would make the division below meaningless.
    if (top - bottom <= 1e-6f) return false;
    // Picks one of eight equal height bands, rounding up so that its top reaches h. For a model 4
    // high and h = 1.2, 8 * 1.2 / 4 = 2.4 rounds up to 3, giving band 2, which ends at 1.5. The
    // clamp puts h = 0 in band 0 and anything above the top in band 7.
    const int32_t band = std::clamp(int32_t(std::ceil(8.0f * h / (top - bottom))) - 1, 0, 7);
    const vec2 lo = model->footprintMin[band], hi = model->footprintMax[band];
    // An inverted range is taken as no footprint in this band.
    if (lo.x > hi.x) return false;
    // The footprint's second component is the plan z; y spans the whole model.
    min = vec3(lo.x, bottom, lo.y);
    max = vec3(hi.x, top, hi.y);
    return true;
  };
}

}  // namespace tarvane
