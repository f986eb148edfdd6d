/*
 * Places the viewport's north arrow and scale bar, edits the map's georeference values and moves
 * the simulation origin. The overlay is measured rather than computed from the zoom: short probes
 * from the camera target are projected to the screen, and their direction and length give the
 * arrow's heading and the pixels per metre. That figure then picks the bar's length, which in turn
 * picks its label. Both kinds of edit take their undo step before they touch the network, so the
 * step holds the old values.
 */
#include "editor/georeference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "editor/ui_layout.h"
#include "import/geo_projection.h"
#include "import/origin_move.h"

namespace tarvane {

namespace {

constexpr float kBarLengths[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr float kBarMaxPixels = 120.0f;
constexpr float kArrowProbe = 10.0f;  // metres towards north
constexpr double kGeoMaxLatitude = 84.0;
constexpr double kGeoMinScale = 1e-6;
constexpr float kBarProbe = 100.0f;  // metres across the view
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

}  // namespace

float scaleBarMetres(float pixelsPerMetre) {
  // Starting at 1 m gives a bar even when 1 m is already longer than the limit. The table ascends,
  // so the last length that fits is the longest: at 0.5 px per metre the limit is 240 m and the
  // result 200.
  float best = 1.0f;
  for (const float length : kBarLengths)
    if (length <= kBarMaxPixels / pixelsPerMetre) best = length;
  return best;
}

std::string scaleBarLabel(float metres) {
  char text[32];
  if (metres >= 1000.0f)
    std::snprintf(text, sizeof text, "%.0f km", double(metres) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.0f m", double(metres));
  return text;
}

// Refused in a project; else one undo step, the view following.
void Editor::moveSimulationOrigin(vec3 p, const std::string& label) {
  if (projectOpen(*this)) {
    setStatus(*this,
              "Moving the origin of a map in a project would shift it against its neighbours",
              kOriginStatusSeconds);
    return;
  }
  pushUndo();
  moveOrigin(network, p);
  // The same horizontal shift as the map's keeps the view over the same ground; the target's
  // height stays.
  camera.target += vec3(-p.x, 0.0f, -p.z);
  geoCache.allDirty = true;
  geoCache.terrainDirty = true;
  dirty = true;
  setStatus(*this, "The simulation origin is now " + label, kOriginStatusSeconds);
}

NorthArrow northArrow(const Editor& editor) {
  NorthArrow a;
  const vec2 display = glm::max(editor.viewportSize, vec2(1.0f));
  const float panel = editor.showInspector ? sidePanelWidth() : 0.0f;
  a.anchor = vec2(display.x - panel - 24.0f, display.y - statusBarHeight() - 24.0f);
  a.centre = a.anchor + vec2(-30.0f, -70.0f);
  const vec3 centre = editor.camera.target;
  const bool geo = editor.network.geoOrigin.valid;
  // Without a georeference north is simply -z. The angle turns from -z towards +x, so 90 degrees
  // puts the probe at +10 m in x.
  const double bearing =
      geo ? GeoProjection(editor.network).northBearing(centre) * kDegreesToRadians : 0.0;
  vec2 from, to;
  const vec3 ahead = centre + vec3(float(kArrowProbe * std::sin(bearing)), 0.0f,
                                   float(-kArrowProbe * std::cos(bearing)));
  // When a point can't be projected or both fall on one pixel, the arrow keeps its default,
  // straight up; normalizing a zero vector would give NaN.
  if (editor.worldToScreen(centre, from) && editor.worldToScreen(ahead, to) &&
      glm::distance(from, to) > 0.001f)
    a.north = glm::normalize(to - from);
  const vec3 across = centre + vec3(kBarProbe * std::cos(editor.camera.yaw), 0.0f,
                                    -kBarProbe * std::sin(editor.camera.yaw));
  if (!editor.worldToScreen(centre, from) || !editor.worldToScreen(across, to)) return a;
  float perMetre = glm::distance(from, to) / kBarProbe;
  if (geo) perMetre = float(perMetre / editor.network.geoOrigin.scale);
  // Written as a negation so that NaN is refused too, leaving the arrow without a bar.
  if (!(perMetre > 0.0001f)) return a;
  a.bar = true;
  a.pixelsPerMetre = perMetre;
  a.metres = scaleBarMetres(perMetre);
  a.label = scaleBarLabel(a.metres);
  return a;
}

void setGeoValue(Editor& editor, GeoValue which, double value, bool fieldStep) {
  takeEditStep(editor, fieldStep);
  GeoOrigin& g = editor.network.geoOrigin;
  switch (which) {
    case GeoValid:
      g.valid = value != 0.0;
      break;
    case GeoLatitude:
      g.lat = std::clamp(value, -kGeoMaxLatitude, kGeoMaxLatitude);
      break;
    case GeoLongitude:
      g.lon = std::clamp(value, -180.0, 180.0);
      break;
    case GeoSystem:
      g.crs = int32_t(value);
      break;
    case GeoUtmZone:
      g.utmZone = std::clamp(int32_t(value), 0, 60);
      break;
    case GeoUtmSouth:
      g.utmSouth = value != 0.0;
      break;
    case GeoNorth:
      g.north = value;
      break;
    case GeoScale:
      // Kept above zero because northArrow divides by it.
      g.scale = std::max(value, kGeoMinScale);
      break;
    case GeoDatum:
      g.vdatum = int32_t(value);
      break;
    case GeoHeight0:
      g.height0 = value;
      break;
  }
  editor.dirty = true;
}

}  // namespace tarvane
