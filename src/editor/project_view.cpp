/*
 * Does the arithmetic behind the project view: zooming, grid spacing, hit tests and the placing of
 * dragged or new maps. It works in plan metres, where a vec2's y is the world's z, and uses the
 * zoom in pixels per metre to turn screen distances into metres.
 */
#include "editor/project_view.h"

#include <algorithm>
#include <cmath>

namespace tarvane {

namespace {

constexpr float kZoomPerNotch = 1.15f;
constexpr float kGridStart = 100.0f;
constexpr float kGridMinPixels = 40.0f;
constexpr float kGridMaxPixels = 160.0f;
constexpr float kClickMapSize = 512.0f;
constexpr float kClickMinSide = 128.0f;
constexpr float kSmallestArea = 8.0f;

}  // namespace

void zoomProjectView(vec2& viewCentre, float& viewZoom, vec2 mousePlan, float notches) {
  const float next =
      std::clamp(viewZoom * std::pow(kZoomPerNotch, notches), kMinViewZoom, kMaxViewZoom);
  // Needs the old viewZoom, so it comes before the assignment. Zooming from 1 to 2 with the centre
  // at 0 and the mouse at 100 moves the centre to 50, and the mouse is still 100 px away.
  viewCentre = (viewCentre - mousePlan) * (viewZoom / next) + mousePlan;
  viewZoom = next;
}

float projectGridStep(float zoom) {
  // A negative zoom would keep the doubling loop running for ever; the negated test also catches
  // NaN.
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return kGridStart;
  // At zoom 0.125 a step of 100 m is 12.5 px, so it doubles twice to 400 m, or 50 px.
  float step = kGridStart;
  while (step * zoom < kGridMinPixels) step *= 2.0f;
  while (step * zoom > kGridMaxPixels) step *= 0.5f;
  return step;
}

int32_t projectMapAt(const Project& project, vec2 plan) {
  for (int32_t i = int32_t(project.maps.size()) - 1; i >= 0; --i) {
    const ProjectMap& m = project.maps[size_t(i)];
    const PlanRect r = m.boundsAt(m.offset, m.rotation);
    if (plan.x >= r.minX && plan.x <= r.maxX && plan.y >= r.minZ && plan.y <= r.maxZ) return i;
  }
  return -1;
}

vec2 draggedMapOffset(const Project& project, int32_t index, vec2 candidate, float zoom,
                      bool free) {
  if (free) return candidate;
  // 10 px at zoom 0.5 reach 20 m.
  return project.snapOffset(index, candidate, kMapSnapPixels / zoom);
}

bool clickedMapArea(const Project& project, vec2 plan, PlanRect& area) {
  vec2 size(kClickMapSize);
  if (!project.maps.empty()) {
    const ProjectMap& first = project.maps[0];
    const PlanRect r = first.boundsAt(first.offset, first.rotation);
    size = vec2(std::max(r.maxX - r.minX, kClickMinSide), std::max(r.maxZ - r.minZ, kClickMinSide));
  }
  area = project.freeArea(plan, size);
  return area.maxX - area.minX > kSmallestArea && area.maxZ - area.minZ > kSmallestArea;
}

PlanRect spannedRect(vec2 a, vec2 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace tarvane
