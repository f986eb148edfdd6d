// The Terrain, Water and Foliage tools: the interface's input for their
// windowless work, and their brushes and outlines over the viewport.
#define GLFW_INCLUDE_NONE
#include "editor/ground_tools.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "kit/ui/imgui_layer.h"
#include "tools/terrain_tool.h"
#include "tools/ui/ground_overlays.h"
#include "tools/ui/ground_tools.h"
#include "tools/water_tool.h"

namespace tarvane {

namespace {

// Feeds the terrain, water and foliage tools with mouse, key and clock state, and draws their
// brushes, outlines and labels over the viewport. The three Editor methods start from the same
// ground input and pass it to a frame function that does the tool's work. Drawing is separate:
// drawGroundToolOverlays picks by the active tool and reads the state held in the Editor. Rings
// and outlines go through drawGroundOutline, which samples plan points over the terrain and
// projects them to pixels. A plan point's y is the world z, so cursors are converted as (x, z).
GroundToolInput readGroundInput(const Editor& e) {
  const ImGuiIO& io = ImGui::GetIO();
  return groundInput(e, ImGui::IsMouseClicked(ImGuiMouseButton_Left),
                     ImGui::IsMouseDown(ImGuiMouseButton_Left), io.KeyShift, io.KeyAlt);
}

void drawTerrainToolOverlay(const Editor& e, ImDrawList* list) {
  const TerrainToolState& s = e.terrainTool;
  if (!s.terrainArea.empty())
    drawGroundOutline(e, list, s.terrainArea, true, IM_COL32(255, 255, 255, 225), 2.5f);
  // In lasso mode the pending outline is left open; otherwise its last point is joined back to the
  // first.
  if (!s.pendingArea.empty())
    drawGroundOutline(e, list, s.pendingArea, !s.lassoMode, IM_COL32(120, 210, 255, 255), 2.0f);
  if (s.terrainTarget == 0 && s.terrainCursorValid) {
    const vec2 c(s.terrainCursor.x, s.terrainCursor.z);
    drawGroundRing(e, list, c, s.brushRadius, IM_COL32(255, 255, 255, 220));
    // The fainter ring marks half the radius: a brush of 10 m draws rings at 10 m and 5 m.
    drawGroundRing(e, list, c, s.brushRadius * 0.5f, IM_COL32(255, 255, 255, 90));
  }
}

WaterToolInput readWaterInput(const Editor& e) {
  WaterToolInput in;
  in.ground = readGroundInput(e);
  in.doubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // Keys are skipped while the user is typing, so that Enter or Backspace in a text field doesn't
  // also act on the water tool. The mouse state above is read either way.
  if (!e.typing) {
    in.enter = keyPressed(GLFW_KEY_ENTER, false) || keyPressed(GLFW_KEY_KP_ENTER, false);
    in.escape = keyPressed(GLFW_KEY_ESCAPE, false);
    // Backspace repeats while held, unlike Enter and Escape, which count once per press.
    in.backspace = keyPressed(GLFW_KEY_BACKSPACE, true);
  }
  return in;
}

constexpr ImU32 kWaterOverlay = IM_COL32(90, 200, 255, 240);
constexpr ImU32 kFillLabelBox = IM_COL32(200, 110, 20, 235);

void drawWaterToolOverlay(const Editor& e, ImDrawList* list) {
  const WaterToolState& s = e.waterTool;
  const Terrain& terrain = e.network.terrain;
  const vec2 cursor(s.waterCursor.x, s.waterCursor.z);
  if (s.waterMode == 1 && s.waterCursorValid)
    drawGroundRing(e, list, cursor, s.waterRadius, kWaterOverlay);
  if (!s.waterArea.empty())
    drawGroundOutline(e, list, s.waterArea, !s.waterLasso, kWaterOverlay, 2.0f);
  if (!s.riverCourse.empty()) {
    // A copy, so the cursor can be shown as a provisional last point without entering the tool's
    // own course. One placed point plus the cursor is already enough for a line.
    std::vector<vec2> course = s.riverCourse;
    if (s.waterCursorValid) course.push_back(cursor);
    drawGroundOutline(e, list, course, false, kWaterOverlay, 3.0f);
    // The dots come from the stored course, not the copy, so the cursor's provisional point gets
    // none.
    for (const vec2& p : s.riverCourse) {
      vec2 px;
      if (e.worldToScreen(vec3(p.x, terrain.heightAt(p.x, p.y) + 0.15f, p.y), px))
        list->AddCircleFilled(ImVec2(px.x, px.y), 5.0f, kWaterOverlay);
    }
  }
  if (s.fillActive) {
    const FillPreview& f = s.fill;
    vec2 p;
    // The label hangs at the fill level above the fill point's x and z. If that spot doesn't
    // project, the box, dot and line are all skipped.
    if (e.worldToScreen(vec3(f.fillPoint.x, f.fillLevel, f.fillPoint.z), p)) {
      const std::string label = fillPreviewLabel(f);
      const ImVec2 size = ImGui::CalcTextSize(label.c_str());
      // The box leaves 4 px around the text on every side: the text starts at x + 16 and the box
      // at x + 12, and they end at x + size.x + 16 and x + size.x + 20.
      list->AddRectFilled(ImVec2(p.x + 12.0f, p.y - size.y - 10.0f),
                          ImVec2(p.x + size.x + 20.0f, p.y - 2.0f), kFillLabelBox);
      list->AddText(ImVec2(p.x + 16.0f, p.y - size.y - 6.0f), IM_COL32_WHITE, label.c_str());
      list->AddCircleFilled(ImVec2(p.x, p.y), 4.0f, kFillLabelBox);
      vec2 q;
      if (e.worldToScreen(f.fillPoint, q))
        list->AddLine(ImVec2(q.x, q.y), ImVec2(p.x, p.y), IM_COL32(90, 200, 255, 200), 1.5f);
    }
  }
  // The height readout gives way to the fill label while a fill is active, and mode 3 goes without
  // it.
  if (s.waterCursorValid && s.waterMode != 3 && !s.fillActive) {
    vec2 px;
    if (e.worldToScreen(s.waterCursor, px)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "ground %.1f m%s", double(s.waterCursor.y),
                    std::isnan(terrain.waterAt(cursor.x, cursor.y)) ? "" : "  (water)");
      list->AddText(ImVec2(px.x + 14.0f, px.y + 4.0f), IM_COL32(255, 255, 255, 230), buf);
    }
  }
}

}  // namespace

void drawGroundOutline(const Editor& editor, ImDrawList* list, const std::vector<vec2>& points,
                       bool closed, ImU32 colour, float thickness) {
  std::vector<ImVec2> pixels;
  for (const vec3& p : groundOutlineSamples(editor.network.terrain, points, closed)) {
    vec2 px;
    if (editor.worldToScreen(p, px)) pixels.push_back(ImVec2(px.x, px.y));
  }
  // A line needs two points, so an empty outline or one with fewer than two projected samples
  // draws nothing.
  if (pixels.size() >= 2)
    list->AddPolyline(pixels.data(), int(pixels.size()), colour,
                      closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
}

void drawGroundRing(const Editor& editor, ImDrawList* list, vec2 centre, float radius,
                    ImU32 colour) {
  drawGroundOutline(editor, list, groundRingPoints(centre, radius), true, colour, 2.0f);
}

void Editor::terrainToolInput(float dt) { terrainToolFrame(*this, readGroundInput(*this), dt); }

void Editor::waterToolInput() { waterToolFrame(*this, readWaterInput(*this), ImGui::GetTime()); }

void Editor::foliageToolInput(float dt) {
  // Wall-clock milliseconds since the epoch, passed beside the frame's dt. The water tool gets
  // ImGui's own clock in seconds instead, so the two values can't be compared.
  const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
  foliageToolFrame(*this, readGroundInput(*this), dt, ms);
}

void drawGroundToolOverlays(Editor& editor, ImDrawList* list) {
  if (editor.tool == ToolTerrain) drawTerrainToolOverlay(editor, list);
  if (editor.tool == ToolWater) drawWaterToolOverlay(editor, list);
  // The ring turns from green to red while Shift is held, the same key state that readGroundInput
  // passes to the foliage frame.
  if (editor.tool == ToolFoliage && editor.foliageTool.foliageCursorValid)
    drawGroundRing(
        editor, list, vec2(editor.foliageTool.foliageCursor.x, editor.foliageTool.foliageCursor.z),
        editor.foliageTool.foliageRadius,
        ImGui::GetIO().KeyShift ? IM_COL32(255, 90, 80, 230) : IM_COL32(140, 255, 140, 230));
}

}  // namespace tarvane
