// The Georeference window: the map's place on Earth, conversions between
// latitude and longitude, projected and map coordinates, and the move of
// the simulation origin; the Underlays section follows at its end.
#include <imgui.h>

#include <cmath>

#include "editor/editor.h"
#include "editor/georeference.h"
#include "import/geo_projection.h"
#include "import/origin_move.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// Two widths because the conversion rows place two fields side by side: 2 x 160 = 320 of the
// window's initial 520, which leaves room for the label after them.
constexpr float kGeoFieldWidth = 200.0f;
constexpr float kGeoConvertWidth = 160.0f;

// What prints as zero has no sign: "-0.00" would read as a place.
float shownCoordinate(float v) { return std::fabs(v) < 0.005f ? 0.0f : v; }

// Acts on the last item submitted, so it has to follow its widget directly. The text goes through
// "%s" so that a percent sign in it is not read as a format.
void geoTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// The sections below edit copies of the values through setGeoValue.
void geoOriginSection(Editor& e, const GeoOrigin& g) {
  separatorText("Origin");
  ImGui::TextUnformatted("The map's point (0, 0): its WGS84 position.");
  // The widgets write to these copies, reloaded from g each frame; the map changes only through
  // setGeoValue. The lambdas capture by reference, so they see the typed value whichever argument
  // of editField is evaluated first.
  double lat = g.lat, lon = g.lon;
  ImGui::SetNextItemWidth(kGeoFieldWidth);
  editField(e, inputDouble("Latitude", &lat, 0.0001, 0.01, "%.8f"),
            [&] { setGeoValue(e, GeoLatitude, lat, true); });
  ImGui::SetNextItemWidth(kGeoFieldWidth);
  editField(e, inputDouble("Longitude", &lon, 0.0001, 0.01, "%.8f"),
            [&] { setGeoValue(e, GeoLongitude, lon, true); });
}

void geoSystemSection(Editor& e, const GeoOrigin& g) {
  separatorText("Projected coordinate system");
  if (ImGui::BeginCombo("System", crsName(g.crs))) {
    // The loop index is itself the stored crs value, 0 to 2, so a further system needs this bound
    // raised as well as a name in crsName.
    for (int32_t kind = 0; kind < 3; ++kind)
      if (ImGui::Selectable(crsName(kind), g.crs == kind)) setGeoValue(e, GeoSystem, kind, false);
    ImGui::EndCombo();
  }
  if (g.crs == 1) {
    int zone = g.utmZone;
    ImGui::SetNextItemWidth(120.0f);
    editField(e, inputInt("Zone (0: automatic)", &zone, 1, 100),
              [&] { setGeoValue(e, GeoUtmZone, zone, true); });
    // The hemisphere is offered only with a fixed zone. The test reads the stored g.utmZone, not
    // the copy being typed into.
    if (g.utmZone > 0) {
      ImGui::SameLine();
      bool south = g.utmSouth;
      if (ImGui::Checkbox("South", &south)) setGeoValue(e, GeoUtmSouth, south ? 1.0 : 0.0, false);
    }
  }
  {
    // Built after the controls above have run, so the description and the origin are computed from
    // the network as they leave it.
    const GeoProjection projection(e.network);
    ImGui::TextUnformatted(projection.describe().c_str());
    ImGui::Text("Origin in it: %.3f E  %.3f N", projection.originEasting,
                projection.originNorthing);
  }
}

void geoNorthAndScale(Editor& e, const GeoOrigin& g) {
  // A bearing of 90 means that the map's up axis points to grid east. The variable has to stay a
  // double: ImGuiDataType_Double makes the widget read and write eight bytes through the pointer.
  double north = g.north;
  ImGui::SetNextItemWidth(kGeoFieldWidth);
  editField(
      e, dragScalar("Map north", ImGuiDataType_Double, &north, 0.05f, nullptr, nullptr, "%.3f deg"),
      [&] { setGeoValue(e, GeoNorth, north, true); });
  geoTip("Bearing of the map's up axis, clockwise from grid north (0: the map's up is north).");
  // Grid convergence varies with position, so this figure is taken at the camera target and
  // changes as the view moves, even with Map north untouched.
  ImGui::Text(
      "True north at the view's centre: %.3f deg from the map's up (includes grid convergence).",
      GeoProjection(e.network).northBearing(e.camera.target));
  // With a scale of 2, 100 map metres cover 200 projected metres.
  double scale = g.scale;
  ImGui::SetNextItemWidth(kGeoFieldWidth);
  editField(
      e, dragScalar("Map scale", ImGuiDataType_Double, &scale, 0.0001f, nullptr, nullptr, "%.6f"),
      [&] { setGeoValue(e, GeoScale, scale, true); });
  geoTip("Projected metres per map metre (1: the map is to scale).");
}

void geoElevationSection(Editor& e, const GeoOrigin& g) {
  separatorText("Elevation");
  if (ImGui::BeginCombo("Datum", verticalDatumName(g.vdatum))) {
    for (int32_t kind = 0; kind < 3; ++kind)
      if (ImGui::Selectable(verticalDatumName(kind), g.vdatum == kind))
        setGeoValue(e, GeoDatum, kind, false);
    ImGui::EndCombo();
  }
  double height0 = g.height0;
  ImGui::SetNextItemWidth(kGeoFieldWidth);
  editField(e,
            dragScalar("Height of map 0", ImGuiDataType_Double, &height0, 0.05f, nullptr, nullptr,
                       "%.3f m"),
            [&] { setGeoValue(e, GeoHeight0, height0, true); });
  geoTip("Map height 0 is this many metres above the datum.");
}

// Conversions between the three kinds of coordinates, and jumps of the view.
void geoConvertSection(Editor& e) {
  separatorText("Convert");
  // The typed values live in the panel state, not in the map, so they survive between frames and
  // are edited without editField or setGeoValue.
  GeoreferencePanel& c = e.georeference;
  const GeoProjection projection(e.network);
  // Only x and z of the point are used; the height comes from the terrain there, which is why the
  // conversions below can pass 0 as height.
  auto goThere = [&](vec3 p) {
    e.camera.target = vec3(p.x, e.network.terrain.heightAt(p.x, p.z), p.z);
  };
  ImGui::SetNextItemWidth(kGeoConvertWidth);
  // ImGui hides a label from "##" on but still uses it as the ID, so the text after the second
  // field names both.
  inputDouble("##lat", &c.convLat, 0.0, 0.0, "%.8f");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kGeoConvertWidth);
  inputDouble("lat / lon##lon", &c.convLon, 0.0, 0.0, "%.8f");
  const vec3 fromLatLon = projection.latLonToMap(c.convLat, c.convLon, 0.0f);
  const GeoPair projected = projection.latLonToProjected(c.convLat, c.convLon);
  // shownCoordinate's limit of 0.005 is half of the last digit printed here: -0.004 shows as 0.00,
  // while -0.006 still shows as -0.01.
  ImGui::Text("map x %.2f  z %.2f   projected %.3f E %.3f N", shownCoordinate(fromLatLon.x),
              shownCoordinate(fromLatLon.z), projected.a, projected.b);
  ImGui::SameLine();
  if (ImGui::SmallButton("Go there##ll")) goThere(fromLatLon);

  ImGui::SetNextItemWidth(kGeoConvertWidth);
  inputDouble("##e", &c.convEasting, 0.0, 0.0, "%.3f");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kGeoConvertWidth);
  inputDouble("easting / northing##n", &c.convNorthing, 0.0, 0.0, "%.3f");
  // The meaning of a GeoPair depends on the call: a and b are latitude and longitude here, but
  // easting and northing from latLonToProjected.
  const GeoPair latLon = projection.projectedToLatLon(c.convEasting, c.convNorthing);
  const vec3 fromProjected = projection.projectedToMap(c.convEasting, c.convNorthing, 0.0f);
  ImGui::Text("%.8f, %.8f   map x %.2f  z %.2f", latLon.a, latLon.b,
              shownCoordinate(fromProjected.x), shownCoordinate(fromProjected.z));
  ImGui::SameLine();
  if (ImGui::SmallButton("Go there##en")) goThere(fromProjected);

  // Fills both rows from the same point, so they agree. The results above are already drawn for
  // this frame and follow in the next one.
  if (ImGui::SmallButton("Fill in the view's centre")) {
    const GeoPair ll = projection.mapToLatLon(e.camera.target);
    const GeoPair en = projection.mapToProjected(e.camera.target);
    c.convLat = ll.a;
    c.convLon = ll.b;
    c.convEasting = en.a;
    c.convNorthing = en.b;
  }
}

// Re-centring the map, which keeps everything's place on Earth.
void simulationOriginSection(Editor& e) {
  separatorText("Simulation origin");
  ImGui::TextWrapped(
      "Real-time engines use single-precision floats, which lose precision far from their "
      "origin. Re-centre the map on where the work is: everything keeps its place on Earth (the "
      "georeference moves with it), and exports get small coordinates there.");
  // The factor 1000 turns metres into millimetres. For comparison, floats between 8192 and 16384
  // are 2^-10 apart, so a coordinate there in metres moves in steps of about 0.98 mm.
  ImGui::Text("Precision at the map's farthest point now: %.3f mm",
              mapFloatPrecision(e.network) * 1000.0);
  if (ImGui::Button("At the view's centre"))
    e.moveSimulationOrigin(e.camera.target, "at the view's centre");
  ImGui::SameLine();
  if (ImGui::Button("At the map's centre")) {
    const Terrain& t = e.network.terrain;
    // resX samples span resX - 1 cells: with originX 0, 101 samples and a cell of 10, the centre
    // is at x = 500.
    const vec3 centre(t.originX + float(t.resX - 1) * t.cell / 2.0f, 0.0f,
                      t.originZ + float(t.resZ - 1) * t.cell / 2.0f);
    e.moveSimulationOrigin(centre, "at the map's centre");
  }
  ImGui::SameLine();
  // Null when something other than a node is selected or the id is not found; the button is then
  // greyed out, and its own test of node guards the dereference.
  const Node* node = e.selected.kind == ItemNode ? e.network.findNode(e.selected.id) : nullptr;
  ImGui::BeginDisabled(node == nullptr);
  if (ImGui::Button("At the selected point") && node)
    e.moveSimulationOrigin(node->pos, "at the selected point");
  ImGui::EndDisabled();
}

}  // namespace

void Editor::uiGeoreference() {
  if (!georeferenceOpen) return;
  ImGui::SetNextWindowSize(ImVec2(520.0f, 640.0f), ImGuiCond_FirstUseEver);
  // ImGui needs End for each Begin, even when the window is collapsed and its contents are
  // skipped.
  if (!beginWindow("Georeference", &georeferenceOpen)) {
    ImGui::End();
    return;
  }
  const GeoOrigin& g = network.geoOrigin;
  bool valid = g.valid;
  if (ImGui::Checkbox("This map is georeferenced", &valid))
    setGeoValue(*this, GeoValid, valid ? 1.0 : 0.0, false);
  if (!g.valid)
    ImGui::TextWrapped(
        "Give the map a place on Earth: its origin's latitude and longitude, a projected "
        "coordinate system, its north and its elevation datum. Exports then carry the "
        "georeference (OpenDRIVE geoReference and offset, OpenSCENARIO through it).");

  // Without a georeference these sections stay visible but cannot be edited. The simulation origin
  // and the underlays come after EndDisabled, so they remain usable on such a map.
  ImGui::BeginDisabled(!g.valid);
  geoOriginSection(*this, g);
  geoSystemSection(*this, g);
  geoNorthAndScale(*this, g);
  geoElevationSection(*this, g);
  geoConvertSection(*this);
  ImGui::EndDisabled();

  simulationOriginSection(*this);

  uiUnderlays();
  ImGui::End();
}

}  // namespace tarvane
