// The Inspector's sections of a pier, barrier, tunnel and area.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "model/enums.h"
#include "tools/infrastructure_tool.h"

namespace tarvane {

namespace {

// A drag field over one number of an item on a road; set writes the item
// with the number changed.
template <typename Item>
void itemDrag(Editor& e, const Item& item, float Item::*field,
              void (*set)(Editor&, uint32_t, const Item&, bool), const char* label, float speed,
              float lo, float hi, const char* format) {
  // The field is edited in a local copy. The pointer to member lets one template serve any float
  // of a pier, barrier, tunnel or area.
  float v = item.*field;
  // The lambda holds references to this call's locals, so it has to run before itemDrag returns
  // and can't be stored for later.
  editField(e, dragFloat(label, &v, speed, lo, hi, format), [&] {
    Item edited = item;
    // The clamp keeps the range whatever number the field hands back: with limits of 0 and 60, a
    // value of 75 is written as 60. It needs lo to be no greater than hi.
    edited.*field = std::clamp(v, lo, hi);
    set(e, item.id, edited, true);
  });
}

// "Delete" and "Select the road"; true for the latter.
bool objectButtons(Editor& e, uint32_t road) {
  // Returns right after deleting, because the item shown by the caller may be gone. The second
  // button isn't drawn in that frame.
  if (ImGui::Button("Delete")) {
    e.deleteSelection();
    return false;
  }
  ImGui::SameLine();
  if (!ImGui::Button("Select the road")) return false;
  // The road replaces the item as the single selection, and the multiple selection is emptied so
  // that the two don't disagree.
  e.selected = ItemRef{ItemRoad, road, -1};
  e.selection.clear();
  return true;
}

}  // namespace

bool Editor::uiPierSection(Pier& pier) {
  // Kept by value, so the buttons at the end don't have to read it through the reference after the
  // fields above may have rewritten the pier.
  const uint32_t road = pier.road;
  ImGui::Text("Pier #%u", pier.id);
  ImGui::TextDisabled("under road #%u", road);
  const RoadGeo* geo = geoCache.findRoad(road);
  // Without cached geometry the length is unknown, and 1000 m stands in so that the field still
  // has a usable range.
  const float length = geo ? geo->curve.length : 1000.0f;
  itemDrag(*this, pier, &Pier::s, setPierFields, "Along the road", 0.1f, 0.0f, length, "%.1f m");
  itemDrag(*this, pier, &Pier::lateral, setPierFields, "Lateral", 0.05f, -30.0f, 30.0f, "%.2f m");
  // A width of 0 means automatic, which is why the lower limit is 0 and the format switches to a
  // word there.
  itemDrag(*this, pier, &Pier::width, setPierFields, "Cross-head width", 0.05f, 0.0f, 60.0f,
           pier.width <= 0.0f ? "automatic" : "%.2f m");
  float height = 0.0f;
  if (pierHeight(network, geoCache, pier, height)) ImGui::TextDisabled("height %.1f m", height);
  return objectButtons(*this, road);
}

bool Editor::uiBarrierSection(Barrier& barrier) {
  const uint32_t road = barrier.road;
  // Keeps the index inside the type table for display: a stored -1 shows as type 0. The barrier
  // isn't changed unless the user picks a type.
  const int32_t kind = std::clamp(barrier.kind, 0, kBarrierTypeCount - 1);
  ImGui::Text("%s #%u", barrierType(kind)->name, barrier.id);
  ImGui::TextDisabled("along road #%u", road);
  ImGui::TextUnformatted(spanSummary(barrier.s0, barrier.s1).c_str());
  ImGui::TextWrapped("%s", "Drag the round handles at its ends to move them along the road.");
  if (ImGui::BeginCombo("Type", barrierType(kind)->name)) {
    for (int32_t k = 0; k < kBarrierTypeCount; ++k)
      if (ImGui::Selectable(barrierType(k)->name, k == kind)) setBarrierKind(*this, barrier.id, k);
    ImGui::EndCombo();
  }
  // LineOffset is itself a valid line and the last one offered, hence the clamp up to it and the
  // <= in the loop below.
  const int32_t line = std::clamp(barrier.line, 0, int32_t(LineOffset));
  if (ImGui::BeginCombo("Line", barrierLineName(line))) {
    for (int32_t k = 0; k <= LineOffset; ++k)
      if (ImGui::Selectable(barrierLineName(k), k == line)) setBarrierLine(*this, barrier.id, k);
    ImGui::EndCombo();
  }
  // The same number has two meanings: with LineOffset it is measured from the road's centre line,
  // otherwise from the chosen line. The label and the tooltip follow this.
  const bool offset = barrier.line == LineOffset;
  itemDrag(*this, barrier, &Barrier::shift, setBarrierFields, offset ? "Offset" : "Shift", 0.02f,
           -30.0f, 30.0f, "%.2f m");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "%s", offset ? "From the centre line (+ right)." : "Sideways from its line (+ right).");
  if (geoCache.findRoad(road) && ImGui::Button("Along the whole road"))
    barrierAlongWholeRoad(*this, barrier.id);
  return objectButtons(*this, road);
}

bool Editor::uiTunnelSection(Tunnel& tunnel) {
  const uint32_t road = tunnel.road;
  ImGui::Text("Tunnel #%u", tunnel.id);
  ImGui::TextDisabled("over road #%u", road);
  ImGui::TextUnformatted(spanSummary(tunnel.s0, tunnel.s1).c_str());
  ImGui::TextWrapped("%s",
                     "Drag the round handles at its ends to move them along the road. An end on a "
                     "junction where another tunnel arrives carries on into it.");
  itemDrag(*this, tunnel, &Tunnel::diameter, setTunnelFields, "Diameter", 0.05f, 0.0f, 40.0f,
           tunnel.diameter <= 0.0f ? "automatic" : "%.1f m");
  if (tunnel.diameter <= 0.0f)
    ImGui::TextDisabled("automatic: %.1f m (road width + 2 m)", network.tunnelDiameter(tunnel));
  if (geoCache.findRoad(road) && ImGui::Button("Cover the whole road"))
    tunnelOverWholeRoad(*this, tunnel.id);
  return objectButtons(*this, road);
}

void Editor::uiAreaSection(Area& area) {
  const uint32_t road = area.road;
  ImGui::Text("%s", areaKindName(area.kind));
  ImGui::SameLine();
  ImGui::TextDisabled("on road #%u, %d points", road, int(area.pts.size()));
  separatorText("Area");
  // Steps through the kinds by number, so the enum values from AreaPainted to AreaRaisedIsland
  // must have no gaps.
  for (int32_t k = AreaPainted; k <= AreaRaisedIsland; ++k) {
    if (k > AreaPainted) ImGui::SameLine();
    // The second test ignores a click on the current kind, which would otherwise write an edit
    // that changes nothing.
    if (ImGui::RadioButton(areaKindName(k), area.kind == k) && area.kind != k)
      setAreaKind(*this, area.id, k);
  }
  if (area.kind == AreaRaisedIsland)
    itemDrag(*this, area, &Area::height, setAreaFields, "Curb height", 0.005f, 0.05f, 0.5f,
             "%.2f m");
  if (!area.pts.empty()) {
    // A point's x is its distance along the road. Starting from the first point needs the
    // emptiness check above; points at 12, 30 and 18 give a range of 12 to 30 m.
    float lo = area.pts.front().x, hi = lo;
    for (const vec2& p : area.pts) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    ImGui::TextDisabled("From %.0f to %.0f m along the road", lo, hi);
  }
  ImGui::TextWrapped("Exported to OpenDRIVE as a %s object with its outline.",
                     area.kind == AreaRaisedIsland ? "traffic island" : "road marking");
  // Unlike objectButtons, this also switches to the Select tool, and there is no result to tell
  // the caller.
  if (ImGui::Button("Select the road")) {
    selected = ItemRef{ItemRoad, road, -1};
    selection.clear();
    tool = ToolSelect;
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button("Delete")) {
    // Nothing may touch area after this call, since the item it refers to may no longer exist, so
    // the function returns at once.
    deleteSelection();
    return;
  }
  ImGui::TextDisabled("%s",
                      "To change its outline, delete it and draw it again (Lanes tool > Areas).");
}

}  // namespace tarvane
