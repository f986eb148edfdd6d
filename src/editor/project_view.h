#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "files/project.h"
#include "model/types.h"

namespace tarvane {

// The project view and the project panel's fields (editor/ui/project_view.cpp,
// editor/ui/project_panel.cpp). Per project: a change of its map keeps it.
struct ProjectViewState {
  // Project-view pictures by the map's file name as the project stores it.
  std::unordered_map<std::string, uint32_t> previewTextures;
  vec2 viewCentre{0.0f};  // project-view plan point at the canvas centre (x, z)
  float viewZoom = 0.5f;  // project-view pixels per metre
  int32_t selectedMap = -1;
  bool draggingMap = false;
  bool draggingRect = false;
  bool panning = false;
  vec2 dragStartWorld{0.0f};
  vec2 dragStartScreen{0.0f};
  vec2 dragStartOffset{0.0f};
  PlanRect pendingRect;  // the new map laid out on the project view
  bool pendingNewMap = false;
  char newMapName[64] = "world";
  char projectPathBuffer[512] = {};
  char addMapPathBuffer[512] = {};
  bool addMapRequest = false;
  int32_t newMapTemplate = 0;
  int32_t newMapSeed = 1;
  bool newMapBlend = true;
  bool blendOnMove = true;
};

// The project view's plan on the screen: plan (x, z) maps to pixels with
// z growing downwards and no rotation.
struct ProjectCanvas {
  vec2 origin{0.0f};  // top-left pixel
  vec2 size{1.0f};    // pixels
  vec2 viewCentre{0.0f};
  float zoom = 0.5f;  // pixels per metre

  vec2 centrePixel() const { return origin + size * 0.5f; }
  vec2 toScreen(vec2 plan) const { return (plan - viewCentre) * zoom + centrePixel(); }
  vec2 toPlan(vec2 pixel) const { return (pixel - centrePixel()) / zoom + viewCentre; }
};

inline constexpr float kMinViewZoom = 0.005f;
inline constexpr float kMaxViewZoom = 20.0f;
inline constexpr float kMapSnapPixels = 10.0f;
inline constexpr float kClickPixels = 5.0f;

// The wheel's zoom by notches about the plan point under the mouse, which stays put.
void zoomProjectView(vec2& viewCentre, float& viewZoom, vec2 mousePlan, float notches);

// Grid step in metres: 40..160 px apart, from 100 m by doubling or halving.
float projectGridStep(float zoom);

// The last map whose plan bounds hold the point, edges included; -1 for none.
int32_t projectMapAt(const Project& project, vec2 plan);

// Where a dragged map goes: the candidate offset, snapped to other maps'
// edges within 10 px unless free.
vec2 draggedMapOffset(const Project& project, int32_t index, vec2 candidate, float zoom, bool free);

// The new map a click at the plan point lays out: the free area around it of
// the first map's size (each side at least 128 m), or 512 x 512 m without
// maps. False when the area is 8 m or less either way.
bool clickedMapArea(const Project& project, vec2 plan, PlanRect& area);

// The rectangle two plan points span.
PlanRect spannedRect(vec2 a, vec2 b);

}  // namespace tarvane
