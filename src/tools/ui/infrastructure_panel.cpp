// The tool panel of the Piers, Barriers, Tunnels and Traffic tools.
#include <imgui.h>

#include <cstdio>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/enums.h"
#include "tools/infrastructure_tool.h"

namespace tarvane {

namespace {

// Builds the tool panel for piers, barriers, tunnels and traffic. uiInfrastructurePanel picks one
// panel function by the active tool. The panels write simple options straight into the Editor's
// infrastructure state, which carries them from frame to frame, while changes to the road network
// go through functions such as fillEveryElevatedRoad or tunnelUndergroundRoads. This table is
// indexed by barrierPlacement, so its order must follow the placement values.
constexpr const char* kPlacementLabels[kBarrierPlacementCount] = {
    "Nearest edge to the click", "Both edges", "Left edge", "Right edge", "Median", "Nearest curb"};

// Two buttons sharing the line; true when the inactive one was clicked.
bool twoWayChoice(const char* first, const char* second, bool firstActive, bool& chooseFirst,
                  const char* tipFirst = nullptr, const char* tipSecond = nullptr) {
  // Both buttons share the line after the gap is taken off: 208 px with a spacing of 8 gives 100
  // px each.
  const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
  const ThemeColours& theme = themeColours();
  bool switched = false;
  for (int32_t i = 0; i < 2; ++i) {
    // Exactly one button is active. With firstActive false, the test fails for button 0 and holds
    // for button 1.
    const bool active = (i == 0) == firstActive;
    if (i == 1) ImGui::SameLine();
    if (active) {
      ImGui::PushStyleColor(ImGuiCol_Button, theme.accent);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.accent);
      ImGui::PushStyleColor(ImGuiCol_Text, theme.accentText);
    }
    // A click on the active button is ignored, so the caller hears of real switches only.
    // chooseFirst is written in that case alone and otherwise keeps the caller's value.
    if (ImGui::Button(i == 0 ? first : second, ImVec2(w, 0.0f)) && !active) {
      switched = true;
      chooseFirst = i == 0;
    }
    // The pop must match the three pushes above. It can rely on active because that is a constant,
    // fixed before the click is handled.
    if (active) ImGui::PopStyleColor(3);
    // The hover test refers to the last item drawn, so it has to come before the next button.
    const char* tip = i == 0 ? tipFirst : tipSecond;
    if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  }
  return switched;
}

// In ImGui a negative width stretches the button towards the right edge of the region, and a
// height of 0 means the default height.
bool fullButton(const char* label) { return ImGui::Button(label, ImVec2(-1.0f, 0.0f)); }

void piersPanel(Editor& e) {
  InfrastructureState& o = e.infrastructure;
  separatorText("A click on a road");
  if (radioOption("one", "Places a pier",
                  "One pier under the road where you click. Click a pier to select it.",
                  !o.pierFill))
    o.pierFill = false;
  if (radioOption("fill", "Fills the road",
                  "Piers at even spacing wherever the road stands at least 1 m above the ground.",
                  o.pierFill))
    o.pierFill = true;
  // Shown for single piers alone, since filling a road doesn't start from a spot across it.
  if (!o.pierFill)
    checkOption("atpointer", "Where clicked across the road (else under its middle)", nullptr,
                &o.pierAtPointer);
  ImGui::SetNextItemWidth(-1.0f);
  // The part after ## is an ID and isn't displayed, so the format string has to say what the
  // slider sets.
  sliderFloat("##spacing", &e.pierSpacing, 6.0f, 120.0f, "fill every %.0f m");
  separatorText("Every road");
  if (fullButton("Fill every elevated road")) fillEveryElevatedRoad(e);
  // Road id 0 means that no road is selected. The button is then greyed out rather than hidden,
  // which keeps the layout steady.
  ImGui::BeginDisabled(selectedRoadId(e) == 0);
  if (fullButton("Remove the selected road's piers")) removeSelectedRoadPiers(e);
  ImGui::EndDisabled();
  ImGui::TextDisabled("%d piers on this map", int(e.network.piers.size()));
}

void barriersPanel(Editor& e) {
  InfrastructureState& o = e.infrastructure;
  separatorText("Type");
  for (int32_t k = 0; k < kBarrierTypeCount; ++k) {
    const BarrierType* type = barrierType(k);
    // The type's name serves as both the option's id and its visible label.
    if (radioOption(type->name, type->name, type->description, o.barrierType == k))
      o.barrierType = k;
  }
  separatorText("Where");
  ImGui::SetNextItemWidth(-1.0f);
  // A stored value outside the table falls back to entry 0 for display, so -1 shows as "Nearest
  // edge to the click". The stored value itself stays as it is until the user picks an entry.
  const int32_t where = o.barrierPlacement >= 0 && o.barrierPlacement < kBarrierPlacementCount
                            ? o.barrierPlacement
                            : 0;
  if (ImGui::BeginCombo("##where", kPlacementLabels[where])) {
    for (int32_t i = 0; i < kBarrierPlacementCount; ++i)
      if (ImGui::Selectable(kPlacementLabels[i], i == where)) o.barrierPlacement = i;
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Edges: the outside of the whole cross-section. Curb: where the carriageway "
                      "meets raised lanes (sidewalks).\nMedian: the middle strip, or the line "
                      "between the two directions.");
  ImGui::SetNextItemWidth(-1.0f);
  sliderFloat("##inset", &o.barrierShift, -2.0f, 3.0f, "inset %.2f m");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Moves it towards the road's middle (negative: outwards).");
  separatorText("Length");
  // Starts as the current mode and changes only on a switch. The new mode then goes through
  // setBarrierWholeRoad, whereas the placement and inset are written directly to the state.
  bool whole = o.barrierWholeRoad;
  if (twoWayChoice("Whole road", "Between two clicks", o.barrierWholeRoad, whole))
    setBarrierWholeRoad(e, whole);
  ImGui::Spacing();
  // Whole-road mode is tested first, so the hint about a second click appears only in two-click
  // mode with a span already started.
  ImGui::TextWrapped(
      "%s", o.barrierWholeRoad ? "Hover a road to preview the barrier, click to place it. Click a "
                                 "barrier to select it; drag its end handles along the road."
            : e.pendingSpan.active ? "Now click where it ends (Esc cancels)."
                                   : "Click where the barrier starts, then where it ends.");
  separatorText("Bridges");
  if (fullButton("Along both edges of every elevated road")) barriersAlongElevatedRoads(e);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Wherever a road stands at least 1 m above the ground (replaces that type's "
                      "barriers there).");
  ImGui::BeginDisabled(selectedRoadId(e) == 0);
  if (fullButton("Remove the selected road's barriers")) removeSelectedRoadBarriers(e);
  ImGui::EndDisabled();
  ImGui::TextDisabled("%d barriers on this map", int(e.network.barriers.size()));
}

void tunnelsPanel(Editor& e) {
  InfrastructureState& o = e.infrastructure;
  separatorText("Placing");
  // The same pendingSpan serves the barriers panel, so a started span is recorded in one place for
  // both tools.
  ImGui::TextWrapped("%s", e.pendingSpan.active
                               ? "Now click where the tunnel ends (Esc cancels)."
                               : "Click where the tunnel starts on a road, then where it ends.");
  bulletLine("%s", "Select a tunnel and drag the round handles at its ends to move them.");
  bulletLine("%s", "A road that joins inside a tunnel opens into it, with a tube of its own.");
  bulletLine("%s",
             "Terrain never fills a tunnel: raise the ground over the road and it stays "
             "open.");
  ImGui::SetNextItemWidth(-1.0f);
  // A diameter of 0 or less means automatic, and the slider then shows words in place of a number.
  sliderFloat("##diam", &o.tunnelDiameter, 0.0f, 40.0f,
              o.tunnelDiameter <= 0.0f ? "diameter: automatic" : "diameter %.1f m");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Automatic: the road's width plus 2 m.");
  separatorText("Every road");
  if (fullButton("Tunnel roads where they run under ground")) tunnelUndergroundRoads(e);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Wherever the terrain stands above a road's tunnel crown (and there is no "
                      "tunnel yet).");
  ImGui::TextDisabled("%d tunnels on this map", int(e.network.tunnels.size()));
}

void trafficPanel(Editor& e) {
  // The inverse of routesMode, passed both as the active flag, which is copied, and as the result,
  // which is written. A click on "Routes" sets it to false, so setRoutesMode receives true.
  bool directions = !e.infrastructure.routesMode;
  if (twoWayChoice("Directions", "Routes", directions, directions,
                   "Lane directions, the turns each lane may make, signal plans",
                   "Waypoints on lanes, joined by the legal route: a test's mission, driven with "
                   "navigation or given to a scenario actor"))
    setRoutesMode(e, !directions);
  // Read again from the state rather than from directions, so the panel below follows whatever
  // setRoutesMode left there in this same frame.
  if (e.infrastructure.routesMode) {
    e.uiRoutesPanel();
  } else {
    ImGui::TextWrapped("%s",
                       "Click a node (an intersection, a point between two roads, a road end) to "
                       "see its directions: an arrow at the end of each lane, and a line for each "
                       "movement through it, lane by lane.");
    bulletLine("%s",
               "Click a lane's arrow: it runs the other way, from the node to the road's "
               "nearest point.");
    bulletLine("%s",
               "Click a movement: that lane may (or may not) make that turn. Alt+click: "
               "allow or ban it for the whole road.");
    bulletLine("%s",
               "Click roads (Cmd/Shift adds) to set their lane directions all along them "
               "in the Inspector.");
    ImGui::TextDisabled("%s", "Conflicts in direction are flagged in red.");
    ImGui::TextDisabled("%d intersection(s), %d road(s) selected", int(e.traffic.nodes.size()),
                        int(e.traffic.roads.size()));
    // The button is drawn only if a node or a road is selected. The emptiness tests come first, so
    // nothing is drawn when they fail.
    if ((!e.traffic.nodes.empty() || !e.traffic.roads.empty()) &&
        ImGui::Button("Clear selection")) {
      e.traffic.nodes.clear();
      e.traffic.roads.clear();
    }
    e.uiConflictsList();
  }
  separatorText("Drive");
  // While a drop is armed the button turns into a prompt, and clicking it again doesn't start a
  // second drop.
  if (fullButton(e.dropCarArmed ? "Click a spot on the map..." : "Drop a car and drive") &&
      !e.dropCarArmed)
    e.beginDropCar();
  ImGui::TextDisabled("%s",
                      "Click where the car goes, then drive it: W/S, A/D, Space, Shift. Lane "
                      "guidance shows where your lane may go by these directions; Esc opens the "
                      "driving menu.");
}

}  // namespace

void Editor::uiInfrastructurePanel() {
  // The panel's long lines wrap at its width.
  ImGui::PushTextWrapPos(0.0f);
  // Every case leaves by break, not return, so that the wrap position pushed above is popped at
  // the end.
  switch (tool) {
    case ToolBarriers:
      barriersPanel(*this);
      break;
    case ToolTunnels:
      tunnelsPanel(*this);
      break;
    case ToolTraffic:
      trafficPanel(*this);
      break;
    // Piers is also the fallback for any tool without a case here, so a new tool needs its own
    // case to get its own panel.
    default:
      piersPanel(*this);
      break;
  }
  ImGui::PopTextWrapPos();
}

}  // namespace tarvane
