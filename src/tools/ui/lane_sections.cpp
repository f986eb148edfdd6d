// The Inspector's lane sections: one lane, or every lane of the lane
// selection at once. The edits themselves (step, change, rebuild mark) are
// windowless (tools/lane_sections.h); a field's drag takes its one step
// when it starts.
#include "tools/lane_sections.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/ui_text.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/country.h"
#include "model/enums.h"
#include "tools/lanes_state.h"
#include "tools/lanes_tool.h"
#include "tools/ui/lane_widgets.h"
#include "tools/ui/lanes_input.h"

namespace tarvane {

namespace {

// Each widget here starts from a value copied out of the road's profile, and a change goes back
// through one of the lane setters with a context from laneToolContext, so the profile is not
// written directly. The single-lane helpers wrap their lane in a one-item list and use the same
// setters as a whole lane selection. uiLaneSection checks the road and the lane index once, and
// the helpers it calls rely on that check. uiMultiLaneSection shows the values of one reference
// lane, marks those that differ across the selection, and sends each edit to all the selected
// lanes.
constexpr const char* kLaneWidthTip =
    "The lane's full width (where a lane change is not narrowing it).";
constexpr const char* kLaneSpeedTip =
    "The lane's legal speed, for simulators (exported to OpenDRIVE with the lane, and the road's "
    "highest as\nthe road's limit). Speed limit signs show it to drivers; automatic banking uses "
    "the road's highest\nlimit as its design speed.";
constexpr const char* kLaneMarkTip =
    "The line the whole way along; Paint lane lines changes it over a stretch.";
constexpr const char* kAutoTurnsTip =
    "Automatic: the leftmost lane may also turn left, the rightmost right.";

// Tests the item submitted last, so it has to follow its widget directly. The text goes through
// "%s", so a percent sign in it is not read as a format.
void laneSectionTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Continues the row of the item submitted last, so the call belongs right after the field it
// describes.
void laneMixedMark(bool mixed) {
  if (!mixed) return;
  ImGui::SameLine();
  ImGui::TextDisabled("(mixed)");
}

// The lanes' speed limit, a field over km/h shown in the country's unit.
void laneSpeedField(Editor& e, const std::vector<ItemRef>& lanes, float kmh) {
  // The value is rounded after the conversion to the display unit, so the field starts from the
  // whole number that "%.0f" prints. The range of 0 to 250 below is in that unit too, not in km/h.
  float shown = std::round(kmhToDisplay(kmh));
  // A limit that rounds to zero reads as the word "none"; 0.4 in the display unit becomes 0 and
  // shows no number.
  const std::string format = shown > 0.0f ? withSpeedUnit("%.0f km/h") : std::string("none");
  // The lambda captures by reference and so reads the number the drag has just written, then
  // converts it back from the display unit. Setters called from drag fields pass true as their
  // last argument; the combo and check box edits leave it out.
  editField(e, dragFloat("Speed limit", &shown, 1.0f, 0.0f, 250.0f, format.c_str()),
            [&] { setLanesSpeed(laneToolContext(e), lanes, laneSpeedFromDisplay(shown), true); });
  laneSectionTip(kLaneSpeedTip);
}

// The seven control check boxes; the index of the one clicked, else -1.
int32_t laneControlBoxes(ProfileLane& lane) {
  // A pointer to member ties each label to its flag, so one loop can draw all the boxes.
  struct Box {
    const char* label;
    bool ProfileLane::*field;
  };
  // The order matters: the position in this table is the index returned to the caller, which
  // passes it on to laneControlValue and setLanesControl. Reordering it alone would make a box act
  // on another flag.
  static const Box boxes[] = {
      {"Arrows", &ProfileLane::arrows},        {"Stop line", &ProfileLane::stopLine},
      {"Crosswalk", &ProfileLane::crosswalk},  {"Lights L", &ProfileLane::lightsLeft},
      {"Lights R", &ProfileLane::lightsRight}, {"Trees L", &ProfileLane::treesLeft},
      {"Trees R", &ProfileLane::treesRight}};
  int32_t clicked = -1;
  for (int32_t i = 0; i < 7; ++i) {
    // Skipping SameLine at 0 and 3 starts a new row there: three boxes in the first row, the four
    // lights and trees boxes in the second.
    if (i != 0 && i != 3) ImGui::SameLine();
    bool value = lane.*boxes[i].field;
    if (ImGui::Checkbox(boxes[i].label, &value)) clicked = i;
  }
  return clicked;
}

// Uses the same order as the table in laneControlBoxes; index 3, for example, is lightsLeft. The
// index is not checked and must be 0 to 6, so the -1 for no click must be filtered out first.
bool laneControlValue(const ProfileLane& lane, int32_t index) {
  bool ProfileLane::*const fields[] = {&ProfileLane::arrows,      &ProfileLane::stopLine,
                                       &ProfileLane::crosswalk,   &ProfileLane::lightsLeft,
                                       &ProfileLane::lightsRight, &ProfileLane::treesLeft,
                                       &ProfileLane::treesRight};
  return lane.*fields[index];
}

// Boundaries are counted from the left: lane i lies between boundary i and boundary i + 1. An
// index outside the marks list reads as MarkNone, so a list shorter than the boundaries is fine.
int32_t boundaryMark(const Profile& profile, int32_t i) {
  return i >= 0 && i < int32_t(profile.marks.size()) ? profile.marks[size_t(i)] : MarkNone;
}

// The lane's type and width.
void laneTypeAndWidth(Editor& e, uint32_t roadId, int32_t lane) {
  const std::vector<ItemRef> lanes = {ItemRef{ItemLane, roadId, lane}};
  int32_t type = e.network.findRoad(roadId)->profile.lanes[size_t(lane)].type;
  if (laneTypeCombo(type)) setLanesType(laneToolContext(e), lanes, type);
  // Read after the type edit, so the field starts from the width the lane has once that edit is
  // done.
  float width = e.network.findRoad(roadId)->profile.lanes[size_t(lane)].width;
  editField(e, dragFloat("Width", &width, 0.02f, 0.1f, 20.0f, "%.2f m"),
            [&] { setLanesWidth(laneToolContext(e), lanes, width, true); });
  laneSectionTip(kLaneWidthTip);
}

// The lane's direction, changed in the Traffic tool; false once its button
// left for that tool.
bool laneDirectionRow(Editor& e, uint32_t roadId, int32_t lane) {
  const Road* road = e.network.findRoad(roadId);
  ImGui::Text("Direction: %s", laneDirectionText(road->profile.lanes[size_t(lane)].dir));
  ImGui::SameLine();
  if (ImGui::SmallButton("Change in Traffic")) {
    // The Traffic tool opens in edit mode with this road as its whole selection; nodes left from
    // earlier are dropped.
    e.tool = ToolTraffic;
    e.mode = ModeEdit;
    e.traffic.nodes.clear();
    e.traffic.roads = {roadId};
    return false;
  }
  return true;
}

// Height, speed limit and the two boundary markings.
void laneHeightSpeedMarks(Editor& e, uint32_t roadId, int32_t lane) {
  const std::vector<ItemRef> lanes = {ItemRef{ItemLane, roadId, lane}};
  Network& network = e.network;
  float height = network.findRoad(roadId)->profile.lanes[size_t(lane)].height;
  editField(e, dragFloat("Height", &height, 0.01f, -2.0f, 3.0f, "%.2f m"),
            [&] { setLanesHeight(laneToolContext(e), lanes, height, true); });
  laneSpeedField(e, lanes, network.findRoad(roadId)->profile.lanes[size_t(lane)].speed);
  // Side 0 is boundary lane and side 1 is lane + 1: for lane 2 these are boundaries 2 and 3. An
  // inner boundary is shared, so the right marking of lane 2 is also the left marking of lane 3.
  // The profile is read again for each side, after any edit made on the side before.
  for (int32_t side = 0; side < 2; ++side) {
    int32_t mark = boundaryMark(network.findRoad(roadId)->profile, lane + side);
    if (markingCombo(side == 0 ? "Left marking" : "Right marking", mark))
      setLanesMark(laneToolContext(e), lanes, side, mark);
    laneSectionTip(kLaneMarkTip);
  }
}

// The control check boxes and the turns the lane may make.
void laneControlsAndTurns(Editor& e, uint32_t roadId, int32_t lane) {
  const std::vector<ItemRef> lanes = {ItemRef{ItemLane, roadId, lane}};
  Network& network = e.network;
  ProfileLane shown = network.findRoad(roadId)->profile.lanes[size_t(lane)];
  const int32_t clicked = laneControlBoxes(shown);
  if (clicked >= 0)
    setLanesControl(laneToolContext(e), lanes, clicked, laneControlValue(shown, clicked));

  // A bit mask of the allowed turns, where 0 stands for automatic.
  const uint8_t turns = network.findRoad(roadId)->profile.lanes[size_t(lane)].turns;
  bool automatic = turns == 0;
  // Unticking starts from straight ahead alone, because an empty mask would read as automatic
  // again.
  if (ImGui::Checkbox("Automatic turns", &automatic))
    setLanesTurns(laneToolContext(e), lanes, automatic ? 0 : TurnStraight);
  laneSectionTip(kAutoTurnsTip);
  // turns still holds the value from before the click. A box ticked just now is caught by the
  // first test, one unticked just now by the second, so the four turn boxes appear from the next
  // frame on.
  if (automatic || turns == 0) return;
  static const char* const names[] = {"Left", "Straight", "Right", "U-turn"};
  for (int32_t i = 0; i < 4; ++i) {
    if (i > 0) ImGui::SameLine();
    // The names are in bit order: Left is 1, Straight 2, Right 4 and U-turn 8.
    const uint8_t bit = uint8_t(1u << i);
    bool on = (turns & bit) != 0;
    if (ImGui::Checkbox(names[i], &on)) {
      // When the toggle gives back the same mask, no edit is made.
      const uint8_t next = toggledTurns(turns, bit);
      if (next != turns) setLanesTurns(laneToolContext(e), lanes, next);
    }
  }
}

// How the lane's width and lines change along the road, each line stretch
// with its remove button.
void laneAlongRoad(Editor& e, uint32_t roadId, int32_t lane) {
  Network& network = e.network;
  const Road* road = network.findRoad(roadId);
  // Without cached geometry there is no curve length to sample over, so the width part is left out
  // and the line stretches still follow.
  if (const RoadGeo* geo = e.geoCache.findRoad(roadId)) {
    // A profile that does not vary keeps every lane at full width: nothing to sample.
    const std::vector<LaneWidthRun> runs =
        road->profile.varies() ? laneWidthRuns(road->profile, lane, geo->curve.length)
                               : std::vector<LaneWidthRun>{};
    if (runs.empty()) ImGui::TextDisabled("Full width all the way.");
    for (const LaneWidthRun& run : runs) bulletLine("%s", laneWidthRunText(run).c_str());
  }
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t b = lane + side;
    // The spans list may be shorter than the number of boundaries; a missing entry counts as
    // having no stretches.
    if (size_t(b) >= road->profile.spans.size() || road->profile.spans[size_t(b)].empty()) continue;
    const int32_t own = boundaryMark(road->profile, b);
    ImGui::TextDisabled("%s line (%s elsewhere)", side == 0 ? "Left" : "Right", markingName(own));
    // A copy, because the remove button edits the profile's own list inside the loop, which could
    // leave span dangling. Removal names the stretch by its start and end, not by k, so the
    // remaining entries of the copy stay usable.
    const std::vector<MarkSpan> spans = road->profile.spans[size_t(b)];
    for (size_t k = 0; k < spans.size(); ++k) {
      const MarkSpan& span = spans[k];
      bulletLine("%s %.0f - %.0f m", markingName(span.mark), double(span.s0), double(span.s1));
      ImGui::SameLine();
      char id[32];
      // All the buttons share the label "remove", so ImGui needs a separate ID for each; the first
      // stretch of boundary 2 gets "span2.0". Two 11-character numbers still fit: 4 + 11 + 1 + 11
      // + 1 is 28 of the 32 bytes.
      std::snprintf(id, sizeof id, "span%d.%d", b, int(k));
      ImGui::PushID(id);
      if (ImGui::SmallButton("remove"))
        removeLineStretch(laneToolContext(e), roadId, b, span.s0, span.s1);
      ImGui::PopID();
    }
    // Looked up again in case a removal changed the road, before the second side reads from it.
    road = network.findRoad(roadId);
  }
}

// The Lanes tool's modes for this road, and clearing its lane changes.
void laneShapeButtons(Editor& e, uint32_t roadId) {
  static const struct {
    const char* label;
    int32_t mode;
  } modeButtons[] = {{"Change lanes here...", LanesChange},
                     {"Adjust width...", LanesWidth},
                     {"Paint lines...", LanesPaint},
                     {"Ramps...", LanesRamps}};
  for (int32_t i = 0; i < 4; ++i) {
    // Puts the buttons in two rows of two.
    if (i % 2 == 1) ImGui::SameLine();
    if (ImGui::Button(modeButtons[i].label)) {
      e.tool = ToolLanes;
      setLanesMode(e.lanes, modeButtons[i].mode);
    }
  }
  // The button is drawn only while the profile varies, as the second operand is not evaluated
  // otherwise.
  if (e.network.findRoad(roadId)->profile.varies() &&
      ImGui::Button("Remove every lane change on this road"))
    clearLaneChanges(laneToolContext(e), roadId);
}

// Adding a lane beside this one, deleting it.
void laneActionButtons(Editor& e, uint32_t roadId, int32_t lane) {
  for (int32_t right = 0; right < 2; ++right) {
    if (right) ImGui::SameLine();
    if (ImGui::Button(right ? "Add lane right" : "Add lane left"))
      addLaneNextTo(laneToolContext(e), roadId, lane, right != 0);
  }
  ImGui::SameLine();
  // The last lane cannot be deleted from here. The count is read after the add buttons, so a lane
  // added this frame is included.
  ImGui::BeginDisabled(e.network.findRoad(roadId)->profile.lanes.size() <= 1);
  if (ImGui::Button("Delete lane")) deleteLaneOf(laneToolContext(e), roadId, lane);
  ImGui::EndDisabled();
}

}  // namespace

// The road may be gone or the index out of date, and then nothing is drawn. The helpers below
// dereference the road and index its lanes without checking again.
void Editor::uiLaneSection(uint32_t roadId, int32_t lane) {
  const Road* road = network.findRoad(roadId);
  if (!road || lane < 0 || lane >= int32_t(road->profile.lanes.size())) return;
  const int32_t count = int32_t(road->profile.lanes.size());

  ImGui::Text("Lane %d of %d", lane + 1, count);
  ImGui::SameLine();
  ImGui::TextDisabled("road #%u", roadId);
  // From here the selection is the road, with index -1 for no lane, so the rest of the lane
  // section is skipped.
  if (ImGui::SmallButton("Select the road")) {
    tool = ToolSelect;
    selected = ItemRef{ItemRoad, roadId, -1};
    return;
  }

  separatorText("Lane");
  laneTypeAndWidth(*this, roadId, lane);
  if (!laneDirectionRow(*this, roadId, lane)) return;
  laneHeightSpeedMarks(*this, roadId, lane);
  separatorText("Controls");
  laneControlsAndTurns(*this, roadId, lane);
  separatorText("Along the road");
  laneAlongRoad(*this, roadId, lane);
  laneShapeButtons(*this, roadId);
  separatorText("Lane actions");
  // Kept last because adding or deleting shifts lane indices. After deleting lane 2 of three
  // lanes, a helper that ran later would read lanes[2] from a list of two.
  laneActionButtons(*this, roadId, lane);
}

void Editor::uiMultiLaneSection() {
  // A copy, so the setters work on a fixed list even if the selection changes during the frame.
  const std::vector<ItemRef> lanes = laneSelection;
  if (lanes.empty()) return;
  ImGui::Text("%d lanes", int(lanes.size()));
  ImGui::SameLine();
  ImGui::TextDisabled("%s", laneRoadsText(lanes).c_str());

  // The selected item supplies the reference lane. If it does not point to an existing lane, the
  // section ends after its heading.
  const Road* refRoad = network.findRoad(selected.id);
  if (!refRoad || selected.index < 0 || selected.index >= int32_t(refRoad->profile.lanes.size()))
    return;
  // Copied by value, so the fields and the mixed marks compare against one state while the setters
  // below change the network.
  const ProfileLane ref = refRoad->profile.lanes[size_t(selected.index)];
  const int32_t refLeft = boundaryMark(refRoad->profile, selected.index);
  const int32_t refRight = boundaryMark(refRoad->profile, selected.index + 1);
  const LaneMixed mixed = mixedLanes(network, lanes, ref, refLeft, refRight);

  separatorText("Lanes");
  int32_t type = ref.type;
  if (laneTypeCombo(type)) setLanesType(laneToolContext(*this), lanes, type);
  laneMixedMark(mixed.type);

  float width = ref.width;
  // One width goes to the whole list: with lanes of 3.0 and 3.5 m, dragging to 3.6 passes 3.6 for
  // both, not a difference of 0.1.
  editField(*this, dragFloat("Width", &width, 0.02f, 0.1f, 20.0f, "%.2f m"),
            [&] { setLanesWidth(laneToolContext(*this), lanes, width, true); });
  laneMixedMark(mixed.width);

  float height = ref.height;
  editField(*this, dragFloat("Height", &height, 0.01f, -2.0f, 3.0f, "%.2f m"),
            [&] { setLanesHeight(laneToolContext(*this), lanes, height, true); });
  laneMixedMark(mixed.height);

  laneSpeedField(*this, lanes, ref.speed);
  laneMixedMark(mixed.speed);

  for (int32_t side = 0; side < 2; ++side) {
    int32_t mark = side == 0 ? refLeft : refRight;
    if (markingCombo(side == 0 ? "Left marking" : "Right marking", mark))
      setLanesMark(laneToolContext(*this), lanes, side, mark);
    laneMixedMark(side == 0 ? mixed.leftMark : mixed.rightMark);
  }

  separatorText("Controls");
  ProfileLane shown = ref;
  const int32_t clicked = laneControlBoxes(shown);
  if (clicked >= 0)
    setLanesControl(laneToolContext(*this), lanes, clicked, laneControlValue(shown, clicked));

  separatorText("Lane actions");
  // Returns at once, since the lanes listed above may no longer exist.
  if (ImGui::Button("Delete these lanes")) {
    deleteSelection();
    return;
  }
  ImGui::SameLine();
  // Empties just the lane list; selected is untouched, so the reference lane remains.
  if (ImGui::Button("Select only the last")) laneSelection.clear();
  ImGui::TextDisabled("%s", shortcutLabel("Shift or Cmd+click a lane to add or remove it."));
}

}  // namespace tarvane
