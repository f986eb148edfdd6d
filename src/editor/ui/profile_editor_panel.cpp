// The lane profile editor: a drawn cross-section whose boundaries drag, the
// lane table, the selected lane's height and lines, and the lane buttons.
// In road mode every change records its undo step first.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "editor/profile_editor.h"
#include "editor/ui_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "model/enums.h"
#include "tools/lane_sections.h"
#include "tools/ui/lanes_input.h"

namespace tarvane {

namespace {

// Edits one lane profile in immediate mode: a drawn cross-section, a lane table, fields for the
// selected lane and buttons for the whole profile. uiProfileEditor fits the profile, sets up a
// ProfileStrip, draws it and then runs the input parts; drawStrip must come before stripHandles,
// which uses the lane it found under the pointer. Each part returns whether it reported a change,
// and the combined result triggers a last fit and pin alignment. A road id of 0 means values are
// written in place, while another id sends continuous fields through editField. The selected lane
// is kept in ProfileEditorState between frames.
constexpr float kStripHeight = 96.0f;
// Pixels from the strip's top to road level. Lanes rise at most 44 px above it, and the 30 px
// below hold the total bar and the width labels.
constexpr float kBaseline = 66.0f;
// Indexed by dir + 1, so -1 reads "back", 0 "none" and 1 "fwd".
constexpr const char* kDirNames[3] = {"back", "none", "fwd"};

// A continuous field of the profile: a road's goes through editField and the
// road's setter (which marks and aligns the pin itself, so no change is
// reported); the draw template's is written in place and records no step.
// True when the template changed.
template <typename RoadSet, typename TemplateSet>
bool profileField(Editor& e, uint32_t road, bool changed, const RoadSet& roadSet,
                  const TemplateSet& templateSet) {
  // editField is called on frames without a change too and is handed the flag; only the template
  // path tests it here.
  if (road != 0) {
    editField(e, changed, roadSet);
    return false;
  }
  if (changed) templateSet();
  return changed;
}

ImU32 laneColour(int32_t type) {
  const LaneType* row = laneType(type);
  return ImGui::ColorConvertFloat4ToU32(
      ImVec4(row->colour[0], row->colour[1], row->colour[2], 1.0f));
}

void markingLine(ImDrawList* list, float x, float top, float bottom, ImU32 colour, bool dashed) {
  if (!dashed) {
    list->AddLine(ImVec2(x, top), ImVec2(x, bottom), colour, 1.5f);
    return;
  }
  // Dashes of 4 px with 3 px gaps: a 26 px line gets four, starting at 0, 7, 14 and 21. The min
  // cuts a dash that would run past the bottom.
  for (float y = top; y < bottom; y += 7.0f)
    list->AddLine(ImVec2(x, y), ImVec2(x, std::min(y + 4.0f, bottom)), colour, 1.5f);
}

void drawMarking(ImDrawList* list, int32_t mark, float x, float baseline) {
  if (mark <= MarkNone) return;
  // This relies on the enum's order: a kind numbered from MarkSolidYellow upwards draws yellow, so
  // a white kind must be numbered below it.
  const ImU32 colour =
      mark >= MarkSolidYellow ? IM_COL32(245, 195, 40, 255) : IM_COL32(245, 245, 245, 255);
  const float top = baseline - 26.0f;
  switch (mark) {
    case MarkSolidWhite:
    case MarkSolidYellow:
      markingLine(list, x, top, baseline, colour, false);
      break;
    case MarkDashedWhite:
    case MarkShortDashWhite:
    case MarkDashedYellow:
      markingLine(list, x, top, baseline, colour, true);
      break;
    case MarkDoubleWhite:
    case MarkDoubleYellow:
      markingLine(list, x - 2.0f, top, baseline, colour, false);
      markingLine(list, x + 2.0f, top, baseline, colour, false);
      break;
    case MarkSolidDashedWhite:
    case MarkSolidDashedYellow:
      // A double line straddles its boundary, 2 px to each side; here the solid one is on the left
      // and the dashed one on the right.
      markingLine(list, x - 2.0f, top, baseline, colour, false);
      markingLine(list, x + 2.0f, top, baseline, colour, true);
      break;
    default:
      // Kinds not listed above end up here, as the mirror image of the previous case: dashed on
      // the left, solid on the right.
      markingLine(list, x - 2.0f, top, baseline, colour, true);
      markingLine(list, x + 2.0f, top, baseline, colour, false);
      break;
  }
}

// The cross-section strip of one frame: where it stands and how wide a
// metre draws.
struct ProfileStrip {
  // A reference to the caller's profile, so the strip must not outlive the call. Edits made
  // through it show in boundaryX at once, while scale and left keep the values set at the start of
  // the frame.
  Profile& profile;
  ImVec2 p0;
  float width = 0.0f;
  float scale = 1.0f;  // pixels a metre
  float left = 0.0f;   // the profile's left edge, metres
  float baseline = 0.0f;
  // Written by drawStrip and read by stripHandles; -1 when the pointer is over no lane.
  int32_t hovered = -1;  // the lane under the pointer

  // Boundary b is the left edge of lane b, so n lanes have boundaries 0 to n. The 10 px is the
  // strip's side margin: with left at -3.5 m and 20 px a metre, the road's line at 0 m draws 3.5 *
  // 20 + 10 = 80 px from p0.x.
  float boundaryX(int32_t b) const { return (profile.boundary(b) - left) * scale + p0.x + 10.0f; }
};

// The lanes, their widths and directions, the road's line, the pin and
// the markings; notes the lane under the pointer.
void drawStrip(ProfileStrip& s, int32_t lane) {
  const Profile& profile = s.profile;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 p0 = s.p0;
  const int32_t n = int32_t(profile.lanes.size());
  const float total = profile.totalWidth();
  const float baseline = s.baseline;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  list->AddRectFilled(p0, ImVec2(p0.x + s.width, p0.y + kStripHeight), IM_COL32(28, 31, 36, 255));
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& l = profile.lanes[size_t(i)];
    const float x0 = s.boundaryX(i), x1 = s.boundaryX(i + 1);
    // Heights are exaggerated to 55 px a metre so that low kerbs show: 0.1 m rises 5.5 px. The 44
    // px cap is reached at 0.8 m.
    const float top = baseline - std::min(l.height * 55.0f, 44.0f);
    list->AddRectFilled(ImVec2(x0, top), ImVec2(x1, baseline + 8.0f), laneColour(l.type));
    // The test is half-open in x, so a pointer exactly on a shared boundary belongs to the
    // right-hand lane alone. In y it takes in the strip's whole height, not just the coloured
    // block.
    if (x0 <= mouse.x && mouse.x < x1 && p0.y <= mouse.y && mouse.y < p0.y + kStripHeight)
      s.hovered = i;
    // The selected lane keeps its dark outline even under the pointer; the light one is for other
    // lanes.
    if (i == lane)
      list->AddRect(ImVec2(x0 + 1.0f, top + 1.0f), ImVec2(x1 - 1.0f, baseline + 7.0f),
                    IM_COL32(12, 12, 14, 255), 0.0f, 0, 2.0f);
    else if (i == s.hovered)
      list->AddRect(ImVec2(x0 + 1.0f, top + 1.0f), ImVec2(x1 - 1.0f, baseline + 7.0f),
                    IM_COL32(185, 188, 194, 255), 0.0f, 0, 1.0f);
    if (l.hasTraffic() && l.dir != 0 && x1 - x0 > 10.0f) {
      const float a = std::min((x1 - x0) * 0.3f, 7.0f);
      const ImVec2 c((x0 + x1) * 0.5f, (top + baseline) * 0.5f);
      // Screen y grows downwards, so a negative tip makes the arrow of a forward lane point up.
      const float tip = l.dir > 0 ? -a : a;
      list->AddTriangleFilled(ImVec2(c.x, c.y + tip), ImVec2(c.x - a, c.y - tip),
                              ImVec2(c.x + a, c.y - tip), IM_COL32(255, 255, 255, 200));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", double(l.width));
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The width is left out where the text would not fit the lane with 2 px to spare.
    if (size.x < x1 - x0 - 2.0f)
      list->AddText(ImVec2((x0 + x1 - size.x) * 0.5f, baseline + 10.0f),
                    IM_COL32(200, 200, 200, 255), text);
  }
  // The 0.5 m floor keeps a bar visible under a profile without width, and matches the floor used
  // for the scale.
  list->AddRectFilled(ImVec2(s.boundaryX(0), baseline + 8.0f),
                      ImVec2(s.boundaryX(0) + std::max(total, 0.5f) * s.scale, baseline + 12.0f),
                      IM_COL32(120, 120, 120, 255));
  const ImU32 accent = ImGui::ColorConvertFloat4ToU32(themeColours().accent);
  // The road's line is offset 0 of the profile. It can lie outside the lanes, and the clamp then
  // holds the marker 2 px inside the strip: with left at 1 m and 20 px a metre it would fall at
  // -10 px and is drawn at 2 px.
  const float rx =
      std::clamp((0.0f - s.left) * s.scale + p0.x + 10.0f, p0.x + 2.0f, p0.x + s.width - 2.0f);
  for (float y = p0.y + 4.0f; y < baseline + 12.0f; y += 6.0f)
    list->AddLine(ImVec2(rx, y), ImVec2(rx, std::min(y + 3.0f, baseline + 12.0f)), accent, 1.5f);
  list->AddTriangleFilled(ImVec2(rx - 5.0f, p0.y + 2.0f), ImVec2(rx + 5.0f, p0.y + 2.0f),
                          ImVec2(rx, p0.y + 8.0f), accent);
  // A negative pin means none is set. The min keeps a pin beyond the last boundary on that
  // boundary.
  if (profile.pin >= 0) {
    const ImVec2 c(s.boundaryX(std::min(profile.pin, n)), baseline + 10.0f);
    list->AddCircleFilled(c, 4.5f, accent);
    list->AddCircle(c, 4.5f, IM_COL32(20, 20, 20, 255), 0, 1.5f);
  }
  for (int32_t b = 0; b <= n && b < int32_t(profile.marks.size()); ++b)
    drawMarking(list, profile.marks[size_t(b)], s.boundaryX(b), baseline);
}

// The boundary handles that drag, the strip that selects a lane, and the
// total under it; true when a boundary moved.
bool stripHandles(Editor& e, ProfileEditorState& state, ProfileStrip& s, uint32_t road) {
  Profile& profile = s.profile;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 p0 = s.p0;
  const int32_t n = int32_t(profile.lanes.size());
  bool changed = false;
  bool handleBusy = false;
  // Boundary 0 gets no handle; handle b is the right edge of lane b - 1.
  for (int32_t b = 1; b <= n; ++b) {
    const float x = s.boundaryX(b);
    ImGui::SetCursorScreenPos(ImVec2(x - 4.0f, p0.y + 4.0f));
    ImGui::PushID(b);
    // The handle is 8 px wide, centred on the boundary, and covers 4 to 62 px below the strip's
    // top. PushID(b) keeps the repeated "##b" label unique.
    ImGui::InvisibleButton("##b", ImVec2(8.0f, 58.0f));
    const bool active = ImGui::IsItemActive();
    // Pixels to metres: 10 px at 20 px a metre is 0.5 m.
    const float d = ImGui::GetIO().MouseDelta.x / s.scale;
    // The last boundary has no lane on its right to share the move with, so it counts as alone
    // even without Shift.
    const bool alone = b == n || shiftHeld();
    changed |= profileField(
        e, road, active && ImGui::GetIO().MouseDelta.x != 0.0f,
        [&] { dragRoadBoundary(e, road, b, d, alone, true); },
        [&] { dragProfileBoundary(profile, b, d, alone); });
    ImGui::PopID();
    // The active test keeps the cursor and highlight while a drag runs ahead of the narrow handle.
    if (ImGui::IsItemHovered() || active) {
      handleBusy = true;
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      list->AddLine(ImVec2(x, p0.y + 4.0f), ImVec2(x, s.baseline), IM_COL32(185, 188, 194, 255),
                    2.0f);
    }
  }
  // The strip's button covers the same area as the handles. ImGui gives the hover to the item
  // submitted first, so it has to come after them or they could not be grabbed.
  ImGui::SetCursorScreenPos(p0);
  // ImGui asserts on an invisible button of zero width, hence the minimum of 1.
  ImGui::InvisibleButton("strip", ImVec2(std::max(s.width, 1.0f), kStripHeight));
  // handleBusy stops a click on a handle from also selecting the lane beneath it.
  if (!handleBusy && s.hovered >= 0 && ImGui::IsItemHovered()) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) state.lane = s.hovered;
    const ProfileLane& l = profile.lanes[size_t(s.hovered)];
    ImGui::SetTooltip("%s  %.2f m  (drag boundaries to resize)", laneType(l.type)->name,
                      double(l.width));
  }

  ImGui::Text("Total width %.2f m, %d lanes", double(profile.totalWidth()), n);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Dashed: the road's line (its points and curve). Dot: the boundary "
                      "pinned to it.");
  return changed;
}

// One row of the lane table: type, width and direction of lane i.
bool laneRow(Editor& e, ProfileEditorState& state, Profile& profile, int32_t i, uint32_t road) {
  bool changed = false;
  int32_t& lane = state.lane;
  ImGui::TableNextRow();
  if (i == lane) {
    ImVec4 bg = themeColours().accent;
    // The tint is faint and goes into RowBg1, which ImGui blends over the alternating row colour
    // in RowBg0.
    bg.w *= 0.28f;
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::ColorConvertFloat4ToU32(bg));
  }
  ProfileLane& l = profile.lanes[size_t(i)];
  ImGui::TableSetColumnIndex(0);
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  const float rowHeight = ImGui::GetFrameHeight();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(cell.x, cell.y + 4.0f),
                                            ImVec2(cell.x + 8.0f, cell.y + rowHeight - 4.0f),
                                            laneColour(l.type));
  // The swatch goes straight to the draw list and takes no layout space, so the cursor is moved
  // past its 8 px plus a 4 px gap.
  ImGui::SetCursorScreenPos(ImVec2(cell.x + 12.0f, cell.y));
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##t", laneType(l.type)->name)) {
    // Opening the type list is enough to select the row, even if no other type is picked.
    lane = i;
    for (int32_t t = 0; t < kLaneTypeCount; ++t)
      if (ImGui::Selectable(laneType(t)->name, t == l.type) && t != l.type) {
        chooseProfileLaneType(e, profile, i, t, road != 0);
        changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::TableSetColumnIndex(1);
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The field edits a copy read after the type list has run. The profile itself is written by the
  // callbacks below, so a road's width passes through its setter.
  float width = profile.lanes[size_t(i)].width;
  const bool widthChanged =
      dragFloat("##w", &width, 0.02f, kProfileMinLane, kProfileMaxLane, "%.2f m");
  if (ImGui::IsItemActivated()) lane = i;
  changed |= profileField(
      e, road, widthChanged,
      [&] {
        setLanesWidth(laneToolContext(e), {ItemRef{ItemLane, road, i}}, width, true);
      },
      [&] { profile.lanes[size_t(i)].width = width; });
  ImGui::TableSetColumnIndex(2);
  // The clamp keeps the index within the three names whatever dir holds.
  const int32_t dirIndex = std::clamp(profile.lanes[size_t(i)].dir + 1, 0, 2);
  if (road != 0) {
    ImGui::TextDisabled("%s", kDirNames[dirIndex]);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "Directions are changed with the Traffic tool (at each node, "
                        "or all along the road).");
  } else {
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##d", kDirNames[dirIndex])) {
      for (int32_t d = 0; d < 3; ++d)
        if (ImGui::Selectable(kDirNames[d], d == dirIndex) && d != dirIndex) {
          profile.lanes[size_t(i)].dir = d - 1;
          changed = true;
        }
      ImGui::EndCombo();
    }
  }
  return changed;
}

// The lane table: a row per lane.
bool laneTable(Editor& e, ProfileEditorState& state, Profile& profile, uint32_t road) {
  bool changed = false;
  // A negative wrap position turns wrapping off, so text in narrow cells stays on one line.
  ImGui::PushTextWrapPos(-1.0f);
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("lanes", 3, flags)) {
    ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, 1.4f);
    ImGui::TableSetupColumn("Width", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Dir", ImGuiTableColumnFlags_WidthStretch, 0.8f);
    ImGui::TableHeadersRow();
    for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
      // Each row repeats the labels "##t", "##w" and "##d"; the row index keeps their ids apart.
      ImGui::PushID(i);
      changed |= laneRow(e, state, profile, i, road);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopTextWrapPos();
  return changed;
}

// "Selected lane": its height, its two lines and the lane buttons.
bool selectedLane(Editor& e, ProfileEditorState& state, Profile& profile, uint32_t road) {
  bool changed = false;
  int32_t& lane = state.lane;
  // lane refers to the stored selection, so the clamp is kept. It indexes lanes below, which needs
  // at least one lane; uiProfileEditor skips this part for an empty profile.
  lane = clampProfileLane(profile, lane);
  separatorText("Selected lane");
  ImGui::SetNextItemWidth(120.0f * interfaceScale());
  float height = profile.lanes[size_t(lane)].height;
  changed |= profileField(
      e, road, dragFloat("Height", &height, 0.005f, -1.0f, 3.0f, "%.2f m"),
      [&] {
        setLanesHeight(laneToolContext(e), {ItemRef{ItemLane, road, lane}}, height, true);
      },
      [&] { profile.lanes[size_t(lane)].height = height; });
  ImGui::SameLine();
  ImGui::TextDisabled("%s", "(?)");
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(
        "Height of the lane surface above road level. Raised lanes get curbs automatically; "
        "road-level lanes flow into junctions.");
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  const char* lineLabels[2] = {"Left line", "Right line"};
  for (int32_t side = 0; side < 2; ++side) {
    // marks has one entry per boundary, one more than there are lanes. Lane 2 uses marks 2 and 3,
    // so its left line is also the right line of lane 1.
    const size_t b = size_t(lane + side);
    ImGui::SetNextItemWidth(180.0f * interfaceScale());
    if (ImGui::BeginCombo(lineLabels[side], markingName(profile.marks[b]))) {
      for (int32_t m = 0; m < kMarkingCount; ++m)
        if (ImGui::Selectable(markingName(m), m == profile.marks[b]) && m != profile.marks[b]) {
          chooseProfileLine(e, profile, int32_t(b), m, road != 0);
          changed = true;
        }
      ImGui::EndCombo();
    }
  }
  if (ImGui::SmallButton("+ Left"))
    changed |= applyProfileButton(e, profile, lane, ProfileButton::AddLeft, road != 0);
  ImGui::SameLine();
  if (ImGui::SmallButton("+ Right"))
    changed |= applyProfileButton(e, profile, lane, ProfileButton::AddRight, road != 0);
  ImGui::SameLine();
  if (ImGui::SmallButton("<"))
    changed |= applyProfileButton(e, profile, lane, ProfileButton::MoveLeft, road != 0);
  ImGui::SameLine();
  if (ImGui::SmallButton(">"))
    changed |= applyProfileButton(e, profile, lane, ProfileButton::MoveRight, road != 0);
  ImGui::SameLine();
  // The last remaining lane cannot be deleted with this button.
  ImGui::BeginDisabled(profile.lanes.size() < 2);
  if (ImGui::SmallButton("Delete"))
    changed |= applyProfileButton(e, profile, lane, ProfileButton::Delete, road != 0);
  ImGui::EndDisabled();
  return changed;
}

// The whole profile's buttons: "Mirror" (not on a road), "Clear lines",
// "Auto lines".
bool profileButtons(Editor& e, ProfileEditorState& state, Profile& profile, uint32_t road) {
  bool changed = false;
  if (road == 0) {
    if (ImGui::SmallButton("Mirror")) {
      profile.reverse();
      changed = true;
    }
    ImGui::SameLine();
  }
  if (ImGui::SmallButton("Clear lines"))
    changed |= applyProfileButton(e, profile, state.lane, ProfileButton::ClearLines, road != 0);
  ImGui::SameLine();
  if (ImGui::SmallButton("Auto lines"))
    changed |= applyProfileButton(e, profile, state.lane, ProfileButton::AutoLines, road != 0);
  return changed;
}

// The road whose own profile this is, 0 for none.
uint32_t profileOwner(const Network& network, const Profile& profile) {
  // Compares addresses, not contents: roads with equal profiles stay distinct, and a copy of a
  // road's profile has no owner.
  for (const Road& r : network.roads)
    if (&r.profile == &profile) return r.id;
  return 0;
}

}  // namespace

// Edits the profile in place; road mode records undo steps, and the road's
// continuous fields go through its setters. True on a change.
bool Editor::uiProfileEditor(Profile& profile, const char* label, bool roadMode) {
  // In road mode a profile that belongs to no road also gets 0, and its continuous fields are then
  // written in place.
  const uint32_t road = roadMode ? profileOwner(network, profile) : 0;
  // Runs before the lines are indexed and before the copy below, so the copy holds the fitted
  // profile as it was ahead of this frame's input.
  profile.fitToLanes();
  const Profile before = profile;
  ProfileEditorState& state = profileEditor;
  // The selection outlives the frame and may come from a profile with more lanes.
  state.lane = clampProfileLane(profile, state.lane);
  ImGui::PushID(label);

  const float total = profile.totalWidth();
  ProfileStrip strip{profile, ImGui::GetCursorScreenPos()};
  strip.width = ImGui::GetContentRegionAvail().x;
  // The 20 px are the two side margins: a 220 px strip draws an 8 m profile at 25 px a metre. The
  // floor avoids dividing by zero for an empty profile.
  strip.scale = (strip.width - 20.0f) / std::max(total, 0.5f);
  strip.left = profile.boundary(0);
  strip.baseline = strip.p0.y + kBaseline;
  drawStrip(strip, state.lane);
  bool changed = stripHandles(*this, state, strip, road);
  changed |= laneTable(*this, state, profile, road);
  if (!profile.lanes.empty()) changed |= selectedLane(*this, state, profile, road);
  changed |= profileButtons(*this, state, profile, road);
  // Continuous edits on a road are not reported and so do not come here; their setter has already
  // aligned the pin.
  if (changed) {
    profile.fitToLanes();
    profile.alignPinTo(before);
  }
  ImGui::PopID();
  return changed;
}

}  // namespace tarvane
