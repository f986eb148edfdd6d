// The windowless side of the toolbar, rail, tool panel and status bar: what
// they read of the Editor and the choices their panels make.
#include "editor/frame_chrome.h"

#include <cstdio>

#include "editor/editor.h"
#include "editor/tool_table.h"
#include "import/geo_projection.h"
#include "model/country.h"
#include "model/enums.h"

namespace tarvane {

// The position under the mouse for the status bar: x, z and height, and
// the Earth position on a georeferenced map; "" over the interface, in the
// project view and off the ground.
std::string Editor::cursorReadout() const {
  if (uiHasMouse || mode == ModeProject) return "";
  vec3 p(0.0f);
  if (hover.kind != ItemNone)
    p = hover.point;
  else if (!pickGround(mouseRay(), p))
    return "";
  char buf[256];
  const GeoOrigin& geo = network.geoOrigin;
  if (!geo.valid) {
    std::snprintf(buf, sizeof buf, "x %.2f  z %.2f  height %.2f m", p.x, p.z, p.y);
    return buf;
  }
  const GeoProjection projection(network);
  const GeoPair latLon = projection.mapToLatLon(p);
  const std::string lat = hemisphereText(latLon.a, true);
  const std::string lon = hemisphereText(latLon.b, false);
  const double height = double(p.y) + geo.height0;
  const char* datum = geo.vdatum == 0 ? "MSL" : geo.vdatum == 1 ? "ellipsoid" : "local";
  if (geo.crs != 0) {
    const GeoPair en = projection.mapToProjected(p);
    std::snprintf(buf, sizeof buf, "%s  %s   %.2f E  %.2f N   %.2f m %s", lat.c_str(), lon.c_str(),
                  en.a, en.b, height, datum);
  } else {
    std::snprintf(buf, sizeof buf, "%s  %s   x %.2f  z %.2f   %.2f m %s", lat.c_str(), lon.c_str(),
                  p.x, p.z, height, datum);
  }
  return buf;
}

HintState hintState(const Editor& editor) {
  HintState s;
  s.mode = editor.mode;
  s.tool = editor.tool;
  s.roadsMode = editor.roadsMode;
  s.spaceHeld = editor.spaceHeld;
  s.drawing = editor.roadDraw.drawing;
  s.spanPending = editor.pendingSpan.active;
  s.pierFill = editor.infrastructure.pierFill;
  s.routesMode = editor.infrastructure.routesMode;
  s.fillPreview = editor.waterTool.fillActive;
  s.terrainTarget = editor.terrainTool.terrainTarget;
  s.waterMode = editor.waterTool.waterMode;
  s.egoArmed = editor.scenarioPanel.placeTemplate;
  return s;
}

void chooseDecalKind(Editor& editor, int32_t kind) {
  if (kind < 0 || kind >= kDecalKindCount) return;
  editor.decalKind = kind;
  editor.decalLength = decalPickLength(kind);
}

void chooseLanePreset(Editor& editor, const Profile& preset) {
  editor.drawProfile() = adaptProfileToCountry(preset, findCountry(editor.network.country));
}

}  // namespace tarvane
