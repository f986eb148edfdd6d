// Map cards, junction badges, marker dots and the viewport's hover hints.
#include <imgui.h>

#include <string>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace tarvane {

namespace {

// The junction badge's icon.
constexpr int32_t kJunctionBadgeIcon = 30;

ImU32 markerColour(const ImVec4& colour, float alphaFactor) {
  return ImGui::GetColorU32(ImVec4(colour.x, colour.y, colour.z, colour.w * alphaFactor));
}

void drawDashedPolyline(ImDrawList* list, const std::vector<vec2>& points, ImU32 colour,
                        float thickness, float dash, float gap) {
  for (const auto& [a, b] : dashSegments(points, dash, gap))
    list->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), colour, thickness);
}

}  // namespace

// Markers last for one frame. drawMarkerCards draws the list and empties it, so whatever wants a
// card has to add it again each frame before that call.
void Editor::addMapMarker(MapMarker marker) { markers.mapMarkers.push_back(std::move(marker)); }

// The namespace is spelled out because the bare name would find this member again instead of the
// free function.
uint32_t Editor::junctionOfInterest() const {
  return tarvane::junctionOfInterest(network, selected, markers, ImGui::GetTime());
}

// Works out two things from the pointer: the junction it is over, kept with a time stamp, and
// whether the item under it belongs to another tool. foreignHover is cleared before the first
// return, so leaving early also removes the outline that drawJunctionBadges draws.
void Editor::updateHoverHints() {
  markers.foreignHover = PickHit{};
  if (mode != ModeEdit || uiHasMouse || drive || drag.active) return;
  const double now = ImGui::GetTime();
  uint32_t junction = 0;
  // The junction's area is tried first. Only when it misses does the hovered node count, and then
  // only if that node is a junction.
  const PickHit area = pickJunctionArea(mouseRay());
  if (area.kind == ItemNode) {
    junction = area.id;
  } else if (hover.kind == ItemNode) {
    const Node* node = network.findNode(hover.id);
    if (node && node->isJunction(network)) junction = hover.id;
  }
  if (junction != 0) {
    // Written only on a hit, so the last junction and its time outlive the pointer leaving it. The
    // time comes from the same clock that junctionOfInterest passes on.
    markers.hoverJunction = junction;
    markers.hoverJunctionTime = now;
  }
  // With any other tool the work ends here: the junction hover above is recorded, but no tool is
  // suggested.
  if (tool != ToolLanes && tool != ToolPiers && tool != ToolBarriers && tool != ToolTunnels &&
      tool != ToolTraffic)
    return;
  const PickHit hit = pickAt(mousePos);
  bool hitIsJunction = false;
  if (hit.kind == ItemNode) {
    const Node* node = network.findNode(hit.id);
    hitIsJunction = node && node->isJunction(network);
  }
  // The Lanes tool's own lane hover is still to come.
  const int32_t suggestion = hoverHintTool(tool, hit, hitIsJunction, false);
  // A negative result means there is no other tool to suggest; the suggestion and its time then
  // keep their earlier values.
  if (suggestion < 0) return;
  markers.foreignHover = hit;
  suggestedTool = suggestion;
  suggestedToolTime = now;
  ImGui::SetMouseCursor(ImGuiMouseCursor_NotAllowed);
}

// The badge is not drawn here but queued as a marker, so this has to run before drawMarkerCards.
// The dashed outline of the foreign item, by contrast, goes straight onto the given list.
void Editor::drawJunctionBadges(ImDrawList* list) {
  if (mode != ModeEdit || drive) return;
  const uint32_t j = junctionOfInterest();
  const Node* node = j ? network.findNode(j) : nullptr;
  vec2 pixel;
  if (node && node->isJunction(network) && worldToScreen(node->pos + vec3(0, 0.5f, 0), pixel)) {
    MapMarker badge;
    // The key is the same for whichever junction has the badge, so one card window is reused as
    // the interest moves from junction to junction.
    badge.key = "jbadge";
    badge.screen = pixel;
    badge.severity = 1;
    badge.junctionBadge = true;
    badge.node = j;
    addMapMarker(std::move(badge));
  }

  const PickHit& item = markers.foreignHover;
  if (item.kind == ItemNone) return;
  const ImU32 outline = markerColour(themeColours().mutedText, 0.9f);
  std::vector<vec2> points;
  float dash = 6.0f, gap = 5.0f;
  if (item.kind == ItemRoad || item.kind == ItemCurvePoint) {
    const RoadGeo* geo = geoCache.findRoad(item.id);
    if (geo)
      for (const vec3& p : roadOutlinePoints(geo->curve, geo->startSetback, geo->endSetback)) {
        vec2 s;
        // Points that do not project to the screen are left out, and the dashes then join the
        // neighbours that remain.
        if (worldToScreen(p, s)) points.push_back(s);
      }
    dash = 7.0f;
    gap = 6.0f;
  } else {
    vec3 at = item.point;
    // The ring sits on the node itself, so it stays still while the pointer moves over it. If the
    // node is not found, the picked point serves instead.
    if (item.kind == ItemNode)
      if (const Node* hovered = network.findNode(item.id)) at = hovered->pos;
    vec2 centre;
    if (worldToScreen(at + vec3(0, 0.3f, 0), centre))
      points = outlineCircle(centre, item.kind == ItemNode ? 26.0f : 15.0f);
  }
  // The same dashes are drawn twice, dark and 4 pixels wide, then coloured and 2 wide, which
  // leaves a dark rim of one pixel on each side.
  drawDashedPolyline(list, points, IM_COL32(12, 12, 14, 160), 4.0f, dash, gap);
  drawDashedPolyline(list, points, outline, 2.0f, dash, gap);
  drawIcon(list, IconNoEntry, ImVec2(mousePos.x + 16, mousePos.y + 16), 14.0f, failColour(1.0f),
           1.8f);
}

bool Editor::clickMapBadge() {
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) || uiHasMouse) return false;
  return clickBadge(markers, mousePos);
}

// Gives each marker on screen a small window of its own, placed anew every frame. Hover works with
// a frame's delay: the card under the pointer is noted during the loop, settled after it, and
// opens on a later pass.
void Editor::drawMarkerCards() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const double now = ImGui::GetTime();
  const uint32_t interest = junctionOfInterest();
  const bool junctionFix = junctionFixOffered(markers.mapMarkers, interest);
  const ThemeColours& theme = themeColours();
  std::string hoveredKey;
  for (const MapMarker& marker : markers.mapMarkers) {
    // The badge gives way when junctionFixOffered finds a fix for the same junction among the
    // cards.
    if (marker.junctionBadge && junctionFix) continue;
    if (!markerOnScreen(marker.screen, vec2(display.x, display.y))) continue;
    // A pinned card shows its full text anyway and a badge has none to show, so neither of them
    // expands.
    const bool expanded =
        !marker.pinned && !marker.junctionBadge && marker.key == markers.hoveredMarker;
    const auto remembered = markers.markerCardPos.find(marker.key);
    const CardPlacement place =
        cardPlacement(marker, expanded,
                      remembered != markers.markerCardPos.end() ? &remembered->second : nullptr);
    ImGui::SetNextWindowPos(ImVec2(place.pos.x, place.pos.y), ImGuiCond_Always,
                            ImVec2(place.pivot.x, place.pivot.y));
    ImGui::SetNextWindowBgAlpha(marker.junctionBadge ? 0.85f : 0.94f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        marker.junctionBadge ? ImVec2(3, 3) : ImVec2(6, 5));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // The marker's key is the window's identity. Two markers with one key would land in the same
    // window.
    const std::string title = "##callout" + marker.key;
    if (ImGui::Begin(title.c_str(), nullptr, flags)) {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const float frame = ImGui::GetFrameHeight();
      if (marker.junctionBadge) {
        const float side = frame + 4.0f;
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("##je", ImVec2(side, side))) openJunctionEditor(marker.node);
        // updateHoverHints stamps no time while the interface has the mouse, so the badge's own
        // window keeps the junction's hover time current.
        if (ImGui::IsWindowHovered()) markers.hoverJunctionTime = now;
        if (ImGui::IsItemHovered()) {
          list->AddRectFilled(corner, ImVec2(corner.x + side, corner.y + side),
                              markerColour(theme.text, 0.12f), 4.0f);
          ImGui::SetTooltip(
              "Junction Editor: lane connections, who gives way, signals (or double-click the "
              "junction)");
        }
        drawIcon(list, kJunctionBadgeIcon, ImVec2(corner.x + side * 0.5f, corner.y + side * 0.5f),
                 0.72f * side, markerColour(theme.text, 1.0f), 1.6f);
      } else {
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(frame, frame));
        drawSeverityMarker(list, ImVec2(corner.x + frame * 0.5f, corner.y + frame * 0.5f),
                           0.36f * frame, marker.severity, 1.0f);
        // Lays the fixes out in one row after the severity marker and stops at the first button
        // that returns true. The ids f0, f1 and so on need to differ only within this card, since
        // each window has its own id scope.
        const auto fixButtons = [&](bool compact) {
          for (size_t i = 0; i < marker.actions.size(); ++i) {
            ImGui::SameLine();
            const std::string id = "f" + std::to_string(i);
            if (fixButton(marker.actions[i], id.c_str(), compact)) break;
          }
        };
        if (marker.pinned) {
          ImGui::SameLine();
          ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
          ImGui::TextUnformatted(marker.text.c_str());
          ImGui::PopTextWrapPos();
          ImGui::SameLine();
          if (ImGui::SmallButton("x")) markers.pinnedMarker.clear();
          fixButtons(false);
        } else {
          fixButtons(true);
          if (expanded) {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
            ImGui::TextUnformatted(marker.text.c_str());
            ImGui::PopTextWrapPos();
          } else {
            const ImVec2 topLeft = ImGui::GetWindowPos();
            // Only a closed card's corner is remembered. cardPlacement gets it on the next pass,
            // also when the card is then open.
            markers.markerCardPos[marker.key] = vec2(topLeft.x, topLeft.y);
          }
        }
        // A card still counts as hovered while one of its buttons is held down, which would
        // otherwise block the test.
        if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                   ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
          hoveredKey = marker.key;
      }
    }
    // End is due whatever Begin returned, and the three pops match the three style pushes above,
    // so both stand outside the if.
    ImGui::End();
    ImGui::PopStyleVar(3);
  }
  // Comes after the loop because hoveredKey is known only then; it is empty when the pointer is on
  // no card.
  settleHoveredMarker(markers, hoveredKey, now);
  markers.mapMarkers.clear();
}

}  // namespace tarvane
