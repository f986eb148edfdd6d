// The Routes block of the Traffic tool's panel: the map's routes with their
// state, the selected route's name and waypoints, and its autopilot.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drive/autopilot_run.h"
#include "editor/editor.h"
#include "editor/traffic.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "tools/routes_tool.h"

namespace tarvane {

namespace {

// A greyed line, wrapped to the panel: the longer hints do not fit one line.
void routeHint(const char* text) {
  // A wrap position of 0 means the right edge of the window. The text goes through "%s" so that a
  // percent sign in it is not taken for a format.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextDisabled("%s", text);
  ImGui::PopTextWrapPos();
}

// One row per route. It turns red when routeRowLabel reports it broken or when its legal plan is
// refused; a click is handed to clickRouteRow.
void routeRows(Editor& e) {
  separatorText("Routes on this map");
  if (e.network.routes.empty()) routeHint("None yet. Click a lane on the map to start one.");
  for (int32_t i = 0; i < int32_t(e.network.routes.size()); ++i) {
    bool broken = false;
    const RoutePlan& plan = e.routePlan(i);
    const std::string label = routeRowLabel(e.network.routes[size_t(i)], plan, broken);
    // A legal way the autopilot cannot drive is as red as none.
    broken = broken || (plan.ok && !routeRefusal(e.network, plan).empty());
    // ImGui takes a row's label for its ID, so two routes with the same label would act as one
    // without the index.
    ImGui::PushID(i);
    // broken is a local that the click cannot change, so the push and the pop below stay paired.
    if (broken) ImGui::PushStyleColor(ImGuiCol_Text, themeColours().danger);
    if (ImGui::Selectable(label.c_str(), i == e.traffic.selectedRoute)) clickRouteRow(e, i);
    if (broken) ImGui::PopStyleColor();
    ImGui::PopID();
  }
}

// One of four messages: too few waypoints, legal but refused, legal and drivable, or stuck at a
// leg. The number of waypoints is tested first, since a route without a leg has no failed leg to
// name.
void routeState(const Network& network, const Route& route, const RoutePlan& plan) {
  const ThemeColours& theme = themeColours();
  if (route.points.size() < 2) {
    routeHint("Click lanes on the map to add waypoints (at least two).");
  } else if (plan.ok) {
    // The verdict the autopilot's runs give: legal is not enough where the
    // car cannot make a turn.
    if (const std::string refusal = routeRefusal(network, plan); !refusal.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme.danger);
      ImGui::TextWrapped("%s", refusal.c_str());
      ImGui::PopStyleColor();
    } else {
      // The plan's length is in metres: 2350 shows as 2.35 km.
      ImGui::TextColored(theme.success, "Legal all the way: %.2f km", double(plan.length) / 1000.0);
    }
  } else {
    ImGui::PushStyleColor(ImGuiCol_Text, theme.danger);
    // failedLeg counts from 0 and the waypoints are shown from 1: a failedLeg of 1 reads as from
    // waypoint 2 to 3.
    ImGui::TextWrapped("No legal way on from waypoint %d to %d: %s.", int(plan.failedLeg) + 1,
                       int(plan.failedLeg) + 2, plan.message.c_str());
    ImGui::PopStyleColor();
    routeHint("Show the junctions in between in Directions to see what is missing.");
  }
}

// route has to be the selected route: the highlight and the edit helpers go by the editor's
// selection and get just an index. Moves and removals are noted in the loop, because they change
// the list it walks.
void waypointRows(Editor& e, const Route& route) {
  const float square = ImGui::GetFrameHeight();
  int32_t earlier = -1, remove = -1;
  for (int32_t i = 0; i < int32_t(route.points.size()); ++i) {
    const LanePos& p = route.points[size_t(i)];
    char label[96];
    std::snprintf(label, sizeof label, "%d   road %u, lane %d, %.0f m", int(i) + 1,
                  unsigned(p.road), int(p.lane) + 1, double(p.s));
    ImGui::PushID(i);
    // Leaves room for two square buttons with 4 px each: at a frame height of 20 px the label gets
    // the free width less 48 px.
    const float width = ImGui::GetContentRegionAvail().x - 2.0f * (square + 4.0f);
    if (ImGui::Selectable(label, i == e.traffic.selectedWaypoint, 0, ImVec2(width, 0.0f)))
      clickWaypointRow(e, i);
    ImGui::SameLine();
    // The first row has this button too, but an index of 0 is ignored after the loop, as nothing
    // comes before it.
    if (ImGui::Button("^", ImVec2(square, square))) earlier = i;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Earlier in the route");
    ImGui::SameLine();
    if (ImGui::Button("x", ImVec2(square, square))) remove = i;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Remove this waypoint");
    ImGui::PopID();
  }
  // After the list, so that the rows above were drawn from one state.
  if (earlier > 0) moveWaypointEarlier(e, earlier);
  if (remove >= 0) removeWaypoint(e, remove);
}

void autopilotBlock(Editor& e, const RoutePlan& plan) {
  separatorText("Autopilot");
  routeHint(
      "Drives the route with the car's physics at the lanes' speed limits, pressing the keys a "
      "driver would, and says what the limits are like to drive.");
  e.uiAutopilotMode();
  const int32_t route = e.traffic.selectedRoute;
  // The same condition as the green line in routeState: legal and not refused. The mode choice
  // above stays usable.
  ImGui::BeginDisabled(!plan.ok || !routeRefusal(e.network, plan).empty());
  const float half =
      ImGui::GetContentRegionAvail().x * 0.5f - ImGui::GetStyle().ItemSpacing.x * 0.5f;
  if (ImGui::Button("Watch it drive", ImVec2(half, 0.0f))) e.watchRouteAutopilot(route);
  // ImGui does not report a disabled item as hovered unless this flag is set, and the explanation
  // should be readable while the button is grey.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s",
                      "In the car, in real time, from waypoint 1: any driving key takes over "
                      "(then you are navigated along it).\nIts findings appear as it drives and "
                      "in the driving menu (Esc).");
  ImGui::SameLine();
  if (ImGui::Button("Run it now", ImVec2(-1.0f, 0.0f))) e.runRouteAutopilot(route);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s",
                      "The same drive simulated at once, without the view: its results open in a "
                      "window, with its highlights to watch.");
  ImGui::EndDisabled();
}

}  // namespace

void Editor::uiRoutesPanel() {
  ImGui::TextWrapped("%s",
                     "A route is waypoints on lanes, driven in order by the legal way between "
                     "them: the lanes' directions and the turns each junction allows. Use one as "
                     "a test's mission: drive it with navigation, or give it to a scenario actor.");
  TrafficState& st = traffic;
  // The selection is a bare index, so it may lie past the end once the list has shrunk. It is
  // dropped before anything below indexes with it.
  if (st.selectedRoute >= int32_t(network.routes.size())) st.selectedRoute = -1;
  routeRows(*this);
  // A new route can become the selection here, so the test for a negative selection comes after
  // this button.
  if (ImGui::Button("New route")) addRoute(*this);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Then click lanes on the map, in the order they are driven.");
  if (st.selectedRoute < 0) return;
  ImGui::SameLine();
  if (ImGui::Button("Delete route")) {
    deleteSelectedRoute(*this);
    // The code below indexes the routes by a selection that the deletion has made out of date, so
    // the rest waits for the next frame.
    return;
  }

  separatorText("Selected route");
  Route& route = network.routes[size_t(st.selectedRoute)];
  // InputText needs a fixed buffer. It is refilled from the name each frame and holds 63 bytes and
  // the terminator; the route itself changes through renameRoute.
  char name[64];
  std::snprintf(name, sizeof name, "%s", route.name.c_str());
  ImGui::SetNextItemWidth(-1.0f);
  editField(*this, ImGui::InputText("##rname", name, sizeof name),
            [&] { renameRoute(*this, st.selectedRoute, name, true); });
  const RoutePlan& plan = routePlan(st.selectedRoute);
  routeState(network, route, plan);
  waypointRows(*this, network.routes[size_t(st.selectedRoute)]);
  routeHint(st.selectedWaypoint < 0 ? "A click on a lane adds a waypoint at the end."
                                    : "A click on a lane adds a waypoint after the selected one.");
  // The rows may have changed the waypoints: the autopilot asks the new plan.
  autopilotBlock(*this, routePlan(st.selectedRoute));
  bulletLine("%s",
             "Scenarios: an actor takes a route as its own in its Route settings. It exports as "
             "the actor's OpenSCENARIO route.");
}

}  // namespace tarvane
