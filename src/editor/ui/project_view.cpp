// The project view: every map of the project on a metric plan, arranged,
// turned, laid out and opened with the mouse and keys.
#include "editor/project_view.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "editor/editor.h"
#include "editor/neighbour_maps.h"
#include "editor/project_panel.h"
#include "files/project_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "render/map_raster.h"
#include "render/ui/rgba_texture.h"

namespace tarvane {

namespace {

// Runs one frame of the project plan. uiProjectView builds a ProjectCanvas from the view state,
// lets navigateCanvas move it, then draws the grid and maps, reads keys and mouse, and draws the
// laid-out rectangle last. The canvas turns screen pixels into plan metres and back, so it must be
// up to date before anything is drawn or hit-tested. What outlasts a frame (centre, zoom,
// selection, drags, the pending rectangle and the preview textures) sits in ProjectViewState.
// Creating or opening a map can change the project in mid-frame, so the caller checks for that
// after both input steps.
constexpr float kSidePanelWidth = 360.0f;
constexpr float kBarsBelowMenu = 44.0f;
constexpr float kStatusBarHeight = 28.0f;
// navigateCanvas divides this by the zoom, so the plan slides equally fast on screen at any zoom.
constexpr float kPanSpeed = 600.0f;  // pixels per second

// alphaScale multiplies the colour's own alpha: 0.5 on an alpha of 0.8 gives 0.4.
ImU32 paperColour(const ImVec4& c, float alphaScale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w * alphaScale));
}

ImVec2 toIm(vec2 v) { return ImVec2(v.x, v.y); }

// The new-map rectangle's edge: dashes and gaps of about 8 px.
void drawDashedLine(ImDrawList* list, ImVec2 a, ImVec2 b) {
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  // A 50 px edge gives 6 pieces. At least one piece is kept, so a very short edge never divides by
  // zero below.
  const int32_t n = std::max(1, int32_t(std::floor(length / 8.0f)));
  const ImU32 ink = paperColour(lineworkDarkFlag().highlight);
  auto at = [&](int32_t k) {
    const float t = float(k) / float(n);
    return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  };
  // Every second piece is drawn: with n = 6 these are 0-1, 2-3 and 4-5, and the pieces between
  // them are the gaps.
  for (int32_t i = 0; i < n; i += 2) list->AddLine(at(i), at(std::min(n, i + 1)), ink, 2.0f);
}

constexpr int32_t kPreviewSize = 256;

// A plain function, so that drawMaps can store it in the editor as the way to release a preview
// texture.
void deletePreview(uint32_t texture) { glDeleteTextures(1, &texture); }

// The canvas: the window's area right of the side panel and between the bars.
ProjectCanvas canvasArea(const Editor& e, const ProjectViewState& v) {
  const ImGuiIO& io = ImGui::GetIO();
  // The side panel takes width only while the interface and the tool panel are both shown;
  // otherwise the canvas starts at the window's left edge.
  const float x0 = e.showInterface && e.showToolPanel ? kSidePanelWidth : 0.0f;
  const float y0 = ImGui::GetFrameHeight() + kBarsBelowMenu;
  ProjectCanvas canvas;
  canvas.origin = vec2(x0, y0);
  // At least 1 px each way: a tiny or minimised window would otherwise give a zero or negative
  // size, which InvisibleButton does not accept.
  canvas.size = vec2(std::max(1.0f, io.DisplaySize.x - x0),
                     std::max(1.0f, io.DisplaySize.y - y0 - kStatusBarHeight));
  canvas.viewCentre = v.viewCentre;
  canvas.zoom = v.viewZoom;
  return canvas;
}

// The wheel zooms about the mouse, the right or middle button pans, and so
// do W, A, S and D while no text field has the keyboard.
void navigateCanvas(ProjectViewState& v, ProjectCanvas& canvas, bool hovered, vec2 mouse) {
  const ImGuiIO& io = ImGui::GetIO();
  if (hovered && io.MouseWheel != 0.0f) {
    // The point under the mouse is worked out with the old centre and zoom, before the call
    // changes them.
    zoomProjectView(v.viewCentre, v.viewZoom, canvas.toPlan(mouse), io.MouseWheel);
    canvas.zoom = v.viewZoom;
  }
  // A pan must begin over the canvas, but then lasts while either button is down, even when the
  // mouse leaves it.
  if (hovered && (ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2))) v.panning = true;
  if (v.panning) {
    // The mouse movement is turned from pixels into metres and subtracted, so the plan follows the
    // hand: at zoom 2, 10 px to the right moves the centre 5 m to the left.
    if (ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2))
      v.viewCentre -= vec2(io.MouseDelta.x, io.MouseDelta.y) / v.viewZoom;
    else
      v.panning = false;
  }
  if (!io.WantTextInput) {
    // At zoom 2 and a frame of 1/60 s this is 600 / 2 / 60 = 5 m, or 10 px on screen.
    const float step = kPanSpeed / v.viewZoom * io.DeltaTime;
    // The centre's y is the plan's z, which grows down the screen, so W lowers it.
    if (keyDown(GLFW_KEY_W)) v.viewCentre.y -= step;
    if (keyDown(GLFW_KEY_S)) v.viewCentre.y += step;
    if (keyDown(GLFW_KEY_A)) v.viewCentre.x -= step;
    if (keyDown(GLFW_KEY_D)) v.viewCentre.x += step;
  }
  // The canvas is a copy of the view state; without this the frame would be drawn and hit-tested
  // at the old centre.
  canvas.viewCentre = v.viewCentre;
}

// Lines sit on multiples of the step in plan metres, not on screen positions, so the grid moves
// with the maps.
void drawGrid(ImDrawList* list, const ProjectCanvas& canvas, const LineworkPalette& paper) {
  const vec2 topLeft = canvas.toPlan(canvas.origin);
  const vec2 bottomRight = canvas.toPlan(canvas.origin + canvas.size);
  const float g = projectGridStep(canvas.zoom);
  const ImU32 minor = paperColour(paper.gridMinor);
  const ImU32 major = paperColour(paper.gridMajor);
  // Starts on the multiple at or left of the edge: with a 50 m step and the edge at 237 m, the
  // first line is at 200 m.
  for (float x = std::floor(topLeft.x / g) * g; x <= bottomRight.x; x += g) {
    const float sx = canvas.toScreen(vec2(x, 0.0f)).x;
    // Every fifth multiple is a major line: with a 50 m step, 250 leaves no remainder and 300
    // leaves 50. The small tolerance absorbs rounding.
    list->AddLine(ImVec2(sx, canvas.origin.y), ImVec2(sx, canvas.origin.y + canvas.size.y),
                  std::abs(std::fmod(x, 5.0f * g)) < 0.01f ? major : minor, 1.0f);
  }
  for (float z = std::floor(topLeft.y / g) * g; z <= bottomRight.y; z += g) {
    const float sy = canvas.toScreen(vec2(0.0f, z)).y;
    list->AddLine(ImVec2(canvas.origin.x, sy), ImVec2(canvas.origin.x + canvas.size.x, sy),
                  std::abs(std::fmod(z, 5.0f * g)) < 0.01f ? major : minor, 1.0f);
  }
  char text[160];
  std::snprintf(text, sizeof text, "grid %.0f m", double(g));
  list->AddText(ImVec2(canvas.origin.x + 10.0f, canvas.origin.y + canvas.size.y - 22.0f),
                paperColour(paper.mutedText), text);
}

// Every map: its picture (made on first sight), north arrow, outline, label
// and road ends, green where they meet another map's.
void drawMaps(Editor& e, ProjectViewState& v, ImDrawList* list, const ProjectCanvas& canvas,
              const LineworkPalette& paper, int32_t hoveredMap) {
  Project& project = *e.project;
  // Every map's road ends in the plan, for the link test.
  std::vector<std::vector<vec2>> planEnds(project.maps.size());
  // A map without a network keeps an empty list, so planEnds and project.maps share their indices.
  for (size_t i = 0; i < project.maps.size(); ++i) {
    const ProjectMap& map = project.maps[i];
    if (!map.network) continue;
    // Each end is turned first and then moved by the map's offset, the same order as the corners
    // below, so ends and outline stay together.
    for (const EdgeRoadEnd& end : edgeRoadEnds(*map.network, kNeighbourEndTolerance))
      planEnds[i].push_back(rotateQuarterTurns(vec2(end.position.x, end.position.z), map.rotation) +
                            map.offset);
  }
  char text[160];
  for (int32_t i = 0; i < int32_t(project.maps.size()); ++i) {
    const ProjectMap& map = project.maps[size_t(i)];
    const PlanRect r = map.boundsAt(map.offset, map.rotation);
    const ImVec2 rMin = toIm(canvas.toScreen(vec2(r.minX, r.minZ)));
    const ImVec2 rMax = toIm(canvas.toScreen(vec2(r.maxX, r.maxZ)));
    const PlanRect local = map.localBounds();
    const vec2 corners[4] = {{local.minX, local.minZ},
                             {local.maxX, local.minZ},
                             {local.maxX, local.maxZ},
                             {local.minX, local.maxZ}};
    // The corners keep their local order through the turn: q[0] to q[1] is the local minZ side
    // wherever it now faces. The picture and the arrow turn with the map because of this, while
    // rMin and rMax are only its upright box.
    vec2 q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = canvas.toScreen(rotateQuarterTurns(corners[k], map.rotation) + map.offset);
    // Pictures need the renderer's GL context; without it maps show plain.
    if (e.renderer && map.network && !v.previewTextures.count(map.file)) {
      e.deletePreviewTexture = deletePreview;
      // Whatever handle comes back is stored under the map's file, zero too, so a picture is
      // rendered once and not on each frame.
      v.previewTextures[map.file] =
          uploadRgbaTexture(renderMapPreview(*map.network, kPreviewSize), 0, false);
    }
    const auto texture = v.previewTextures.find(map.file);
    if (texture != v.previewTextures.end() && texture->second != 0)
      list->AddImageQuad(ImTextureID(intptr_t(texture->second)), toIm(q[0]), toIm(q[1]), toIm(q[2]),
                         toIm(q[3]));
    else
      list->AddRectFilled(rMin, rMax, IM_COL32(200, 210, 190, 255));

    // The arrow points from the map's centre to the middle of its local minZ side.
    const vec2 edge = (q[0] + q[1]) * 0.5f;
    const vec2 o = (q[0] + q[2]) * 0.5f;
    const float reach = std::hypot(edge.x - o.x, edge.y - o.y);
    // The arrow takes up 16 px below the edge, so smaller maps go without. The test also keeps a
    // zero reach out of the division.
    if (reach > 20.0f) {
      const vec2 u = (edge - o) / reach;
      const vec2 tip = edge - u * 4.0f;
      const vec2 base = tip - u * 12.0f;
      const vec2 across = vec2(-u.y, u.x) * 7.0f;
      list->AddTriangleFilled(toIm(tip), toIm(base + across), toIm(base - across),
                              paperColour(paper.line, 0.85f));
    }

    // The first match wins: an overlap shows red even on the selected map, whose label still has
    // the highlight colour.
    if (project.overlapsOther(i))
      list->AddRect(rMin, rMax, IM_COL32(230, 60, 50, 255), 0.0f, 0, 3.0f);
    else if (i == v.selectedMap)
      list->AddRect(rMin, rMax, paperColour(paper.highlight), 0.0f, 0, 3.0f);
    else if (i == hoveredMap)
      list->AddRect(rMin, rMax, paperColour(paper.highlight, 0.55f), 0.0f, 0, 1.5f);
    else
      list->AddRect(rMin, rMax, paperColour(paper.line), 0.0f, 0, 1.5f);

    // The size comes from the turned bounds, so a 400 x 200 m map reads 200 x 400 m after one
    // quarter turn.
    std::snprintf(text, sizeof text, "%s%s  %.0f x %.0f m", map.name.c_str(),
                  i == e.activeMap ? " (editing)" : "", double(r.maxX - r.minX),
                  double(r.maxZ - r.minZ));
    const ImVec2 size = ImGui::CalcTextSize(text);
    const bool selected = i == v.selectedMap;
    list->AddRectFilled(ImVec2(rMin.x + 2.0f, rMin.y + 2.0f),
                        ImVec2(rMin.x + size.x + 10.0f, rMin.y + size.y + 6.0f),
                        paperColour(selected ? paper.highlight : paper.labelBg));
    list->AddText(ImVec2(rMin.x + 6.0f, rMin.y + 4.0f),
                  paperColour(selected ? paper.highlightText : paper.line), text);

    for (const vec2& end : planEnds[size_t(i)]) {
      bool linked = false;
      // Ends of the same map are skipped, since each end would match itself at distance zero. Only
      // plan distance counts, not height.
      for (size_t k = 0; k < planEnds.size() && !linked; ++k) {
        if (k == size_t(i)) continue;
        for (const vec2& other : planEnds[k])
          if (std::hypot(other.x - end.x, other.y - end.y) <= kBindMatchDistance) linked = true;
      }
      list->AddCircleFilled(toIm(canvas.toScreen(end)), 4.0f,
                            linked ? IM_COL32(40, 190, 90, 255) : IM_COL32(255, 150, 30, 255));
    }
  }
}

// Enter creates the laid-out map, Esc discards it, R turns the selected map
// (Shift: the other way).
void mapKeys(Editor& e, ProjectViewState& v) {
  // Without this, typing an R into a text field would turn the selected map.
  if (ImGui::GetIO().WantTextInput) return;
  if (v.pendingNewMap) {
    if (keyPressedOnce(GLFW_KEY_ESCAPE))
      v.pendingNewMap = false;
    else if (keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER))
      e.createLaidOutMap();
  }
  // The project and index are checked again because createLaidOutMap may just have run;
  // selectedMap is -1 when no map is selected.
  if (e.project && v.selectedMap >= 0 && v.selectedMap < int32_t(e.project->maps.size()) &&
      keyPressedOnce(GLFW_KEY_R))
    turnProjectMap(e, v.selectedMap, !shiftHeld());
}

// A double click opens the map under the mouse (false: the view is left); a
// press selects and drags a map, or lays out a new one on empty ground.
bool mapMouse(Editor& e, ProjectViewState& v, bool hovered, int32_t hoveredMap, vec2 m,
              vec2 mouse) {
  Project& project = *e.project;
  if (hovered) {
    // Handled before the single click, because ImGui reports the second press as a click too and a
    // drag would start.
    if (ImGui::IsMouseDoubleClicked(0) && hoveredMap >= 0) {
      // The window is closed before the map opens, so the caller must return without calling End
      // again.
      ImGui::End();
      e.editProjectMap(hoveredMap);
      return false;
    }
    if (ImGui::IsMouseClicked(0)) {
      // The plan point drives the movement; the screen point tells a click from a drag, so that
      // limit is the same at every zoom.
      v.dragStartWorld = m;
      v.dragStartScreen = mouse;
      if (hoveredMap < 0) {
        v.selectedMap = -1;
        v.draggingRect = true;
      } else {
        v.selectedMap = hoveredMap;
        v.pendingNewMap = false;
        v.draggingMap = true;
        // Both the base of the drag and what the release compares with to see whether the map
        // moved.
        v.dragStartOffset = project.maps[size_t(hoveredMap)].offset;
      }
    }
  }
  // Outside the hovered test, so a drag goes on and ends properly when the mouse is off the
  // canvas.
  if (v.draggingMap) {
    const bool valid = v.selectedMap >= 0 && v.selectedMap < int32_t(project.maps.size());
    if (valid && ImGui::IsMouseDown(0)) {
      // The wanted offset is worked out from the press each time, so adjustments do not add up:
      // pressed at x 100 with offset 20, the mouse at 130 asks for 50.
      project.maps[size_t(v.selectedMap)].offset =
          draggedMapOffset(project, v.selectedMap, m - v.dragStartWorld + v.dragStartOffset,
                           v.viewZoom, ImGui::GetIO().KeyAlt);
    } else {
      v.draggingMap = false;
      // A plain click leaves the offset as it was and so neither saves nor blends.
      if (valid && project.maps[size_t(v.selectedMap)].offset != v.dragStartOffset) {
        project.save();
        if (v.blendOnMove) e.blendProjectMap(v.selectedMap);
        if (e.activeMap >= 0) e.loadNeighbours();
      }
    }
  }
  if (v.draggingRect) {
    const float d = std::hypot(mouse.x - v.dragStartScreen.x, mouse.y - v.dragStartScreen.y);
    if (ImGui::IsMouseDown(0)) {
      if (d > kClickPixels) {
        v.pendingRect = spannedRect(v.dragStartWorld, m);
        v.pendingNewMap = true;
      }
    } else {
      v.draggingRect = false;
      // A release near the press counts as a click, even after a longer drag that came back. The
      // result decides whether a rectangle is pending, so it can also clear one.
      if (d <= kClickPixels) v.pendingNewMap = clickedMapArea(project, m, v.pendingRect);
    }
  }
  return true;
}

// The laid-out map's dashed outline and size, or the first map's hint.
void drawPendingMap(const Editor& e, const ProjectViewState& v, ImDrawList* list,
                    const ProjectCanvas& canvas, const LineworkPalette& paper) {
  if (v.pendingNewMap) {
    const PlanRect& r = v.pendingRect;
    const vec2 a = canvas.toScreen(vec2(r.minX, r.minZ));
    const vec2 b = canvas.toScreen(vec2(r.maxX, r.maxZ));
    list->AddRectFilled(toIm(a), toIm(b), paperColour(paper.highlight, 0.08f));
    drawDashedLine(list, ImVec2(a.x, a.y), ImVec2(b.x, a.y));
    drawDashedLine(list, ImVec2(b.x, a.y), ImVec2(b.x, b.y));
    drawDashedLine(list, ImVec2(b.x, b.y), ImVec2(a.x, b.y));
    drawDashedLine(list, ImVec2(a.x, b.y), ImVec2(a.x, a.y));
    char label[96];
    std::snprintf(label, sizeof label, "new map %.0f x %.0f m  (Enter: create, Esc: discard)",
                  double(r.maxX - r.minX), double(r.maxZ - r.minZ));
    const ImVec2 size = ImGui::CalcTextSize(label);
    list->AddText(ImVec2((a.x + b.x - size.x) * 0.5f, (a.y + b.y - size.y) * 0.5f),
                  paperColour(paper.highlight), label);
  } else if (e.project->maps.empty()) {
    // Shown only while the project has no maps and nothing is laid out.
    const char* hint = "Drag a rectangle (or click) to lay out the first map";
    const ImVec2 size = ImGui::CalcTextSize(hint);
    const vec2 c = canvas.centrePixel();
    list->AddText(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), paperColour(paper.mutedText),
                  hint);
  }
}

}  // namespace

void Editor::uiProjectView() {
  if (!project) return;
  ProjectViewState& v = projectView;
  const LineworkPalette& paper = lineworkDarkFlag();
  ProjectCanvas canvas = canvasArea(*this, v);

  ImGui::SetNextWindowPos(toIm(canvas.origin));
  ImGui::SetNextWindowSize(toIm(canvas.size));
  // Colour and padding are pushed just for Begin and popped right after it; zero padding lets the
  // canvas fill the window.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, paper.background);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##projectview", nullptr, flags);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::SetCursorScreenPos(toIm(canvas.origin));
  // One invisible item over the whole canvas takes all three buttons, so hovered is false where
  // another window covers it.
  ImGui::InvisibleButton("##canvas", toIm(canvas.size),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiIO& io = ImGui::GetIO();
  const vec2 mouse(io.MousePos.x, io.MousePos.y);
  navigateCanvas(v, canvas, hovered, mouse);
  // Taken after navigateCanvas, so hit tests use the view being drawn.
  const vec2 m = canvas.toPlan(mouse);

  ImDrawList* list = ImGui::GetWindowDrawList();
  drawGrid(list, canvas, paper);
  const int32_t hoveredMap = projectMapAt(*project, m);
  // Maps are drawn before mapMouse moves them, so a dragged map shows its new place one frame
  // later.
  drawMaps(*this, v, list, canvas, paper, hoveredMap);
  mapKeys(*this, v);
  // mapKeys can create a map and may leave no project; Begin still needs its End.
  if (!project) {
    ImGui::End();
    return;
  }
  // On false, mapMouse has already ended the window.
  if (!mapMouse(*this, v, hovered, hoveredMap, m, mouse)) return;
  drawPendingMap(*this, v, list, canvas, paper);
  ImGui::End();
}

}  // namespace tarvane
