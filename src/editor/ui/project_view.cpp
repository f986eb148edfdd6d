// The project view: every map of the project on a metric plan, arranged,
// turned, laid out and opened with the mouse and keys.
#include "editor/project_view.h"

#include <GLFW/glfw3.h>
#include <glad/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "editor/editor.h"
#include "editor/neighbour_maps.h"
#include "files/project_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "render/map_raster.h"

namespace tarvane {

namespace {

constexpr float kSidePanelWidth = 360.0f;
constexpr float kBarsBelowMenu = 44.0f;
constexpr float kStatusBarHeight = 28.0f;
constexpr float kPanSpeed = 600.0f;  // pixels per second

ImU32 paperColour(const ImVec4& c, float alphaScale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w * alphaScale));
}

ImVec2 toIm(vec2 v) { return ImVec2(v.x, v.y); }

// The new-map rectangle's edge: dashes and gaps of about 8 px.
void drawDashedLine(ImDrawList* list, ImVec2 a, ImVec2 b) {
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  const int32_t n = std::max(1, int32_t(std::floor(length / 8.0f)));
  const ImU32 ink = paperColour(lineworkDarkFlag().highlight);
  auto at = [&](int32_t k) {
    const float t = float(k) / float(n);
    return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  };
  for (int32_t i = 0; i < n; i += 2) list->AddLine(at(i), at(std::min(n, i + 1)), ink, 2.0f);
}

constexpr int32_t kPreviewSize = 256;

// The map's picture as a texture that turns with the map on the canvas.
uint32_t uploadPreview(const RgbaImage& image) {
  uint32_t texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  return texture;
}

void deletePreview(uint32_t texture) { glDeleteTextures(1, &texture); }

}  // namespace

void Editor::uiProjectView() {
  if (!project) return;
  const LineworkPalette& paper = lineworkDarkFlag();
  const ImGuiIO& io = ImGui::GetIO();
  const float x0 = showInterface && showToolPanel ? kSidePanelWidth : 0.0f;
  const float y0 = ImGui::GetFrameHeight() + kBarsBelowMenu;
  ProjectCanvas canvas;
  canvas.origin = vec2(x0, y0);
  canvas.size = vec2(std::max(1.0f, io.DisplaySize.x - x0),
                     std::max(1.0f, io.DisplaySize.y - y0 - kStatusBarHeight));
  canvas.viewCentre = projectView.viewCentre;
  canvas.zoom = projectView.viewZoom;

  ImGui::SetNextWindowPos(toIm(canvas.origin));
  ImGui::SetNextWindowSize(toIm(canvas.size));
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
  ImGui::InvisibleButton("##canvas", toIm(canvas.size),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const vec2 mouse(io.MousePos.x, io.MousePos.y);
  vec2 m = canvas.toPlan(mouse);

  if (hovered && io.MouseWheel != 0.0f) {
    zoomProjectView(projectView.viewCentre, projectView.viewZoom, m, io.MouseWheel);
    canvas.viewCentre = projectView.viewCentre;
    canvas.zoom = projectView.viewZoom;
  }
  if (hovered && (ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2))) projectView.panning = true;
  if (projectView.panning) {
    if (ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2))
      projectView.viewCentre -= vec2(io.MouseDelta.x, io.MouseDelta.y) / projectView.viewZoom;
    else
      projectView.panning = false;
  }
  if (!io.WantTextInput) {
    const float step = kPanSpeed / projectView.viewZoom * io.DeltaTime;
    if (keyDown(GLFW_KEY_W)) projectView.viewCentre.y -= step;
    if (keyDown(GLFW_KEY_S)) projectView.viewCentre.y += step;
    if (keyDown(GLFW_KEY_A)) projectView.viewCentre.x -= step;
    if (keyDown(GLFW_KEY_D)) projectView.viewCentre.x += step;
  }
  canvas.viewCentre = projectView.viewCentre;
  m = canvas.toPlan(mouse);

  ImDrawList* list = ImGui::GetWindowDrawList();
  const vec2 topLeft = canvas.toPlan(canvas.origin);
  const vec2 bottomRight = canvas.toPlan(canvas.origin + canvas.size);
  const float g = projectGridStep(projectView.viewZoom);
  const ImU32 minor = paperColour(paper.gridMinor);
  const ImU32 major = paperColour(paper.gridMajor);
  for (float x = std::floor(topLeft.x / g) * g; x <= bottomRight.x; x += g) {
    const float sx = canvas.toScreen(vec2(x, 0.0f)).x;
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
  list->AddText(ImVec2(x0 + 10.0f, y0 + canvas.size.y - 22.0f), paperColour(paper.mutedText), text);

  const int32_t hoveredMap = projectMapAt(*project, m);
  // Every map's road ends in the plan, for the link test.
  std::vector<std::vector<vec2>> planEnds(project->maps.size());
  for (size_t i = 0; i < project->maps.size(); ++i) {
    const ProjectMap& map = project->maps[i];
    if (!map.network) continue;
    for (const EdgeRoadEnd& end : edgeRoadEnds(*map.network, kNeighbourEndTolerance))
      planEnds[i].push_back(rotateQuarterTurns(vec2(end.position.x, end.position.z), map.rotation) +
                            map.offset);
  }
  for (int32_t i = 0; i < int32_t(project->maps.size()); ++i) {
    const ProjectMap& map = project->maps[size_t(i)];
    const PlanRect r = map.boundsAt(map.offset, map.rotation);
    const ImVec2 rMin = toIm(canvas.toScreen(vec2(r.minX, r.minZ)));
    const ImVec2 rMax = toIm(canvas.toScreen(vec2(r.maxX, r.maxZ)));
    const PlanRect local = map.localBounds();
    const vec2 corners[4] = {{local.minX, local.minZ},
                             {local.maxX, local.minZ},
                             {local.maxX, local.maxZ},
                             {local.minX, local.maxZ}};
    vec2 q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = canvas.toScreen(rotateQuarterTurns(corners[k], map.rotation) + map.offset);
    // Pictures need the renderer's GL context; without it maps show plain.
    if (renderer && map.network && !projectView.previewTextures.count(map.file)) {
      deletePreviewTexture = deletePreview;
      projectView.previewTextures[map.file] =
          uploadPreview(renderMapPreview(*map.network, kPreviewSize));
    }
    const auto texture = projectView.previewTextures.find(map.file);
    if (texture != projectView.previewTextures.end() && texture->second != 0)
      list->AddImageQuad(ImTextureID(intptr_t(texture->second)), toIm(q[0]), toIm(q[1]), toIm(q[2]),
                         toIm(q[3]));
    else
      list->AddRectFilled(rMin, rMax, IM_COL32(200, 210, 190, 255));

    const vec2 e = (q[0] + q[1]) * 0.5f;
    const vec2 o = (q[0] + q[2]) * 0.5f;
    const float reach = std::hypot(e.x - o.x, e.y - o.y);
    if (reach > 20.0f) {
      const vec2 u = (e - o) / reach;
      const vec2 tip = e - u * 4.0f;
      const vec2 base = tip - u * 12.0f;
      const vec2 across = vec2(-u.y, u.x) * 7.0f;
      list->AddTriangleFilled(toIm(tip), toIm(base + across), toIm(base - across),
                              paperColour(paper.line, 0.85f));
    }

    if (project->overlapsOther(i))
      list->AddRect(rMin, rMax, IM_COL32(230, 60, 50, 255), 0.0f, 0, 3.0f);
    else if (i == projectView.selectedMap)
      list->AddRect(rMin, rMax, paperColour(paper.highlight), 0.0f, 0, 3.0f);
    else if (i == hoveredMap)
      list->AddRect(rMin, rMax, paperColour(paper.highlight, 0.55f), 0.0f, 0, 1.5f);
    else
      list->AddRect(rMin, rMax, paperColour(paper.line), 0.0f, 0, 1.5f);

    std::snprintf(text, sizeof text, "%s%s  %.0f x %.0f m", map.name.c_str(),
                  i == activeMap ? " (editing)" : "", double(r.maxX - r.minX),
                  double(r.maxZ - r.minZ));
    const ImVec2 size = ImGui::CalcTextSize(text);
    const bool selected = i == projectView.selectedMap;
    list->AddRectFilled(ImVec2(rMin.x + 2.0f, rMin.y + 2.0f),
                        ImVec2(rMin.x + size.x + 10.0f, rMin.y + size.y + 6.0f),
                        paperColour(selected ? paper.highlight : paper.labelBg));
    list->AddText(ImVec2(rMin.x + 6.0f, rMin.y + 4.0f),
                  paperColour(selected ? paper.highlightText : paper.line), text);

    for (const vec2& end : planEnds[size_t(i)]) {
      bool linked = false;
      for (size_t k = 0; k < planEnds.size() && !linked; ++k) {
        if (k == size_t(i)) continue;
        for (const vec2& other : planEnds[k])
          if (std::hypot(other.x - end.x, other.y - end.y) <= kBindMatchDistance) linked = true;
      }
      list->AddCircleFilled(toIm(canvas.toScreen(end)), 4.0f,
                            linked ? IM_COL32(40, 190, 90, 255) : IM_COL32(255, 150, 30, 255));
    }
  }

  if (!io.WantTextInput) {
    if (projectView.pendingNewMap) {
      if (keyPressedOnce(GLFW_KEY_ESCAPE))
        projectView.pendingNewMap = false;
      else if (keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER))
        createLaidOutMap();
    }
    if (project && projectView.selectedMap >= 0 &&
        projectView.selectedMap < int32_t(project->maps.size()) && keyPressedOnce(GLFW_KEY_R))
      turnProjectMap(projectView.selectedMap, !shiftHeld());
  }
  if (!project) {
    ImGui::End();
    return;
  }

  if (hovered) {
    if (ImGui::IsMouseDoubleClicked(0) && hoveredMap >= 0) {
      ImGui::End();
      editProjectMap(hoveredMap);
      return;
    }
    if (ImGui::IsMouseClicked(0)) {
      projectView.dragStartWorld = m;
      projectView.dragStartScreen = mouse;
      if (hoveredMap < 0) {
        projectView.selectedMap = -1;
        projectView.draggingRect = true;
      } else {
        projectView.selectedMap = hoveredMap;
        projectView.pendingNewMap = false;
        projectView.draggingMap = true;
        projectView.dragStartOffset = project->maps[size_t(hoveredMap)].offset;
      }
    }
  }
  if (projectView.draggingMap) {
    const bool valid =
        projectView.selectedMap >= 0 && projectView.selectedMap < int32_t(project->maps.size());
    if (valid && ImGui::IsMouseDown(0)) {
      project->maps[size_t(projectView.selectedMap)].offset =
          draggedMapOffset(*project, projectView.selectedMap,
                           m - projectView.dragStartWorld + projectView.dragStartOffset,
                           projectView.viewZoom, io.KeyAlt);
    } else {
      projectView.draggingMap = false;
      if (valid &&
          project->maps[size_t(projectView.selectedMap)].offset != projectView.dragStartOffset) {
        project->save();
        if (projectView.blendOnMove) blendProjectMap(projectView.selectedMap);
        if (activeMap >= 0) loadNeighbours();
      }
    }
  }
  if (projectView.draggingRect) {
    const float d = std::hypot(mouse.x - projectView.dragStartScreen.x,
                               mouse.y - projectView.dragStartScreen.y);
    if (ImGui::IsMouseDown(0)) {
      if (d > kClickPixels) {
        projectView.pendingRect = spannedRect(projectView.dragStartWorld, m);
        projectView.pendingNewMap = true;
      }
    } else {
      projectView.draggingRect = false;
      if (d <= kClickPixels)
        projectView.pendingNewMap = clickedMapArea(*project, m, projectView.pendingRect);
    }
  }

  if (projectView.pendingNewMap) {
    const vec2 a =
        canvas.toScreen(vec2(projectView.pendingRect.minX, projectView.pendingRect.minZ));
    const vec2 b =
        canvas.toScreen(vec2(projectView.pendingRect.maxX, projectView.pendingRect.maxZ));
    list->AddRectFilled(toIm(a), toIm(b), paperColour(paper.highlight, 0.08f));
    drawDashedLine(list, ImVec2(a.x, a.y), ImVec2(b.x, a.y));
    drawDashedLine(list, ImVec2(b.x, a.y), ImVec2(b.x, b.y));
    drawDashedLine(list, ImVec2(b.x, b.y), ImVec2(a.x, b.y));
    drawDashedLine(list, ImVec2(a.x, b.y), ImVec2(a.x, a.y));
    char label[96];
    std::snprintf(label, sizeof label, "new map %.0f x %.0f m  (Enter: create, Esc: discard)",
                  double(projectView.pendingRect.maxX - projectView.pendingRect.minX),
                  double(projectView.pendingRect.maxZ - projectView.pendingRect.minZ));
    const ImVec2 size = ImGui::CalcTextSize(label);
    list->AddText(ImVec2((a.x + b.x - size.x) * 0.5f, (a.y + b.y - size.y) * 0.5f),
                  paperColour(paper.highlight), label);
  } else if (project->maps.empty()) {
    const char* hint = "Drag a rectangle (or click) to lay out the first map";
    const ImVec2 size = ImGui::CalcTextSize(hint);
    const vec2 c = canvas.centrePixel();
    list->AddText(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), paperColour(paper.mutedText),
                  hint);
  }
  ImGui::End();
}

}  // namespace tarvane
