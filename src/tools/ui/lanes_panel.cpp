// The Lanes tool's panel: its mode rows and the options of the active one.
#include <imgui.h>

#include <algorithm>

#include "editor/editor.h"
#include "editor/ui_text.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/enums.h"
#include "tools/lanes_tool.h"
#include "tools/ui/lane_widgets.h"
#include "tools/ui/lanes_input.h"

namespace tarvane {

namespace {

// Draws the Lanes tool's side panel afresh on each call of uiLanesPanel, section by section. A row
// is a button that switches the tool through setLanesMode, and only the active row has its options
// drawn beneath it. The mode is read once at the top and handed to the sections, so a clicked row
// opens its options on the next call. The widgets write straight into the editor's lanes state, so
// there is no separate apply step. Ramp edits also set rampStale, and finishing an area goes
// through the context that laneToolContext lends.
struct ModeRow {
  const char* name;
  const char* description;
  int32_t picture;
};

// The position of a row is the value stored in laneChangeKind when it is clicked, so reordering
// the rows changes which change is made. The last field is the picture number given to
// laneModeButton; the panel uses 0 for picking, 1 to 4 here, 5 for width, 6 to 8 for ramps, 9 for
// joining, 10 for painting and 11 and 12 for areas.
constexpr ModeRow kChangeRows[kLaneToolChangeCount] = {
    {"Lane ends", "The lane narrows away and the lanes beyond it close up: a lane drop.", 1},
    {"Lane begins", "The lane widens in from nothing: it starts here.", 2},
    {"Add a lane", "A lane like it opens beside it, on the outside, and runs on to the road's end.",
     3},
    {"Turn pocket", "A lane opens on the inside and runs up to the junction ahead: a turning bay.",
     4},
};

// The row position becomes ramp.kind, which uiRampSettings compares with LaneSplit, Exit and
// Entrance, so the rows have to stay in the order of those constants.
constexpr ModeRow kRampRows[kRampKindCount] = {
    {"Exit",
     "A deceleration lane opens beside the outer lane; at the gore (where you click) the ramp "
     "leaves on a curve.",
     6},
    {"Entrance",
     "The ramp joins at the gore (where you click) as an acceleration lane, which then tapers "
     "away.",
     7},
    {"Lane split",
     "The lane you click and those beyond it leave as their own road: a motorway fork.", 8},
};

// Indexed by the shape number 0 to 3 kept in lanes.taperShape; the same number goes to
// taperShapeName and taperEase, so text, name and curve agree only while the order matches.
constexpr const char* kShapeDescriptions[4] = {
    "An S-curve: it eases away and eases in (the usual).",
    "A straight line at a constant rate.",
    "Eases away gently, then meets its new width at an angle.",
    "Leaves at an angle, then eases gently into its new width.",
};

// Indexed by areaKind, like areaKindName in the section that shows them.
constexpr const char* kAreaDescriptions[2] = {
    "Hatched paint inside an outline: a gore, a ghost island, a no-entry area.",
    "A curbed, grassed island on the road: a refuge, a channelising island.",
};

// The options under the active row, indented.
struct Indented {
  // Works by scope: the constructor indents and the destructor takes the same 10 pixels off again,
  // so the two amounts have to stay equal or the rest of the panel drifts sideways.
  Indented() {
    ImGui::Indent(10.0f);
    ImGui::Spacing();
  }
  ~Indented() {
    ImGui::Spacing();
    ImGui::Unindent(10.0f);
  }
  // A copy would run the destructor a second time and unindent once too often.
  Indented(const Indented&) = delete;
  Indented& operator=(const Indented&) = delete;
};

// Zero means no snapping, and the format is then replaced by plain words, which the slider shows
// in place of a number. The callers all pass alongSnap, so a step set in one mode carries over to
// the others. Each caller needs its own id.
void snapSlider(const char* id, float& snap, const char* format) {
  ImGui::SetNextItemWidth(-1.0f);
  sliderFloat(id, &snap, 0.0f, 25.0f, snap <= 0.0f ? "no snapping along the road" : format);
}

// The text goes in as an argument of "%s", so a percent sign in it is printed and not read as a
// format.
void wrapped(const char* text) { ImGui::TextWrapped("%s", text); }

}  // namespace

// Draws four cells, each with a small plot of its taper curve, and stores the clicked shape in
// lanes.taperShape. The result is true only when the click picked a different shape; the callers
// in this panel ignore it and rely on the stored value.
bool Editor::uiTaperShapePicker() {
  ImGui::TextDisabled("%s", "Taper shape");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Four cells share the width left after the three gaps between them: with 300 pixels available
  // and a spacing of 8, each is (300 - 24) / 4 = 69 wide.
  const float width = (ImGui::GetContentRegionAvail().x - 3.0f * spacing) / 4.0f;
  const ThemeColours& theme = themeColours();
  bool changed = false;
  for (uint8_t shape = 0; shape < 4; ++shape) {
    if (shape > 0) ImGui::SameLine();
    // The four selectables share one label, so the pushed number is what gives each its own ImGui
    // id.
    ImGui::PushID(shape);
    // Read before the selectable is submitted, because submitting it moves the cursor on and the
    // curve has to land inside this cell.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    if (ImGui::Selectable("##shape", lanes.taperShape == shape, 0, ImVec2(width, 30.0f))) {
      // Compared before the assignment below; afterwards the two would always be equal.
      changed = lanes.taperShape != shape;
      lanes.taperShape = shape;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s: %s", taperShapeName(shape), kShapeDescriptions[shape]);
    ImVec2 points[17];
    // Sixteen steps give seventeen points. In a cell 69 wide, x runs from 6 to 63 pixels. Screen y
    // grows downward, so an ease of 0 sits 23 pixels below the cell's top and an ease of 1 sits 7
    // below it.
    for (int32_t j = 0; j <= 16; ++j) {
      const float t = float(j) / 16.0f;
      points[j] =
          ImVec2(top.x + 6.0f + t * (width - 12.0f), top.y + 23.0f - 16.0f * taperEase(t, shape));
    }
    // Tested after the click was handled, so a newly picked shape is already bright in the same
    // frame.
    const ImVec4& colour = lanes.taperShape == shape ? theme.text : theme.mutedText;
    ImGui::GetWindowDrawList()->AddPolyline(points, 17, ImGui::ColorConvertFloat4ToU32(colour), 0,
                                            1.6f);
    ImGui::PopID();
  }
  return changed;
}

// Edits lanes.ramp in place and collects in one flag whether any widget changed something. It is
// drawn under the active ramp row only, and the kind decides which fields appear and how they are
// worded.
void Editor::uiRampSettings() {
  RampOptions& r = lanes.ramp;
  bool changed = false;
  // ImGui applies this width to the next item only, so it has to be repeated before each slider.
  const auto full = [] { ImGui::SetNextItemWidth(-1.0f); };
  // A lane split takes the clicked lane and those beyond it, so it has no lane count and no
  // speed-change lane to set.
  if (r.kind != LaneSplit) {
    full();
    // The |= always evaluates its right side, so the slider is drawn even when an earlier one
    // changed; a short-circuiting || would make the later widgets vanish for that frame.
    changed |= sliderInt("##lanes", &r.lanes, 1, 2, r.lanes == 1 ? "1 lane" : "%d lanes");
    full();
    changed |=
        sliderFloat("##aux", &r.laneLength, 0.0f, 400.0f,
                    r.kind == Exit ? "deceleration lane %.0f m" : "acceleration lane %.0f m");
  }
  full();
  changed |= sliderFloat("##len", &r.rampLength, 40.0f, 600.0f, "ramp length %.0f m");
  full();
  changed |= sliderFloat("##rad", &r.radius, 30.0f, 800.0f, "curve radius %.0f m");
  full();
  changed |= sliderFloat("##ang", &r.angle, 5.0f, 90.0f, "turns away by %.0f deg");
  full();
  // The format prints the sign, so a fall of 3 m reads "-3.0 m up".
  changed |= sliderFloat("##rise", &r.rise, -30.0f, 30.0f,
                         r.kind == Entrance ? "starts %+.1f m up" : "ends %+.1f m up");
  // This is the same setting as the checkbox under "Change lanes", kept outside the ramp options,
  // so ticking it here changes it there too.
  changed |= ImGui::Checkbox("Its lane takes its room from the edge", &lanes.takeRoomFromEdge);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The deceleration / acceleration lane narrows the shoulder, verge or "
                      "sidewalk beside it (a sidewalk to 1.5 m)\ninstead of widening the road.");
  changed |= ImGui::Checkbox("Edge on the ramp's inner side too", &r.innerEdge);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The ramp gets a copy of the road's edge (sidewalk, shoulder, verge) on the "
                      "side facing the road.\nEither way the edges facing each other fill the "
                      "gore between them, meeting halfway, until they part.");
  // The flag is only raised here, never lowered, so a frame without changes leaves an earlier
  // request standing.
  if (changed) lanes.rampStale = true;
  ImGui::Spacing();
  wrapped(
      "Hover a driving lane at the gore: the preview shows the ramp (red: why it cannot go "
      "there). Click to build it; where the road is short, the deceleration / acceleration lane "
      "is shortened to fit.");
  ImGui::TextDisabled("%s",
                      "It goes on the lane's outer side. Afterwards the ramp is an ordinary road: "
                      "reshape it with the Select tool.");
}

namespace {

// "Change lanes": the kinds of lane change with the taper and snap
// options, then "Adjust width".
void changeLanesSection(Editor& e, LanesState& st, int32_t m) {
  // Here st is the lanes member of e: the taper picker is called on the editor while the other
  // widgets write through st, and both reach the same state.
  separatorText("Change lanes");
  for (int32_t k = 0; k < kLaneToolChangeCount; ++k) {
    const ModeRow& row = kChangeRows[k];
    const bool active = m == LanesChange && st.laneChangeKind == k;
    if (laneModeButton(row.name, row.picture, row.name, row.description, active)) {
      setLanesMode(st, LanesChange);
      st.laneChangeKind = k;
    }
    if (!active) continue;
    // It has to be a named local: its destructor closes the indentation at the end of this pass of
    // the loop, whereas an unnamed temporary would close it at once.
    const Indented block;
    // A taper length of zero or less stands for the standard taper. Clearing the box starts at 30
    // m, and the slider begins at 8 m, clear of the value that means standard.
    bool standard = st.taperLength <= 0.0f;
    if (ImGui::Checkbox("Standard taper (8 x the lane width)", &standard))
      st.taperLength = standard ? 0.0f : 30.0f;
    // The checkbox has already updated this flag, so the slider appears in the very frame the box
    // is cleared.
    if (!standard) {
      ImGui::SetNextItemWidth(-1.0f);
      sliderFloat("##taper", &st.taperLength, 8.0f, 150.0f, "%.0f m taper");
    }
    e.uiTaperShapePicker();
    snapSlider("##snap", st.alongSnap, "snap every %.0f m");
    ImGui::Checkbox("New lanes take their room from the edge", &st.takeRoomFromEdge);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "A lane added on the outside narrows the shoulder, verge or sidewalk "
                        "beside it (a sidewalk to 1.5 m) instead of\nwidening the road; whatever "
                        "they cannot give, the road widens by.");
    ImGui::Spacing();
    wrapped(
        "Hover a lane where the change should be: green shows the lanes after it, red says why "
        "it cannot go there. Click to make it. A taper that does not fit is shortened to fit; "
        "drag and reshape it afterwards.");
    ImGui::TextDisabled("%s", "Changes follow the lane's direction of travel.");
  }

  if (laneModeButton("width", 5, "Adjust width",
                     "Drag a lane's edge to set its width there; the lanes beyond move with it.",
                     m == LanesWidth))
    setLanesMode(st, LanesWidth);
  if (m == LanesWidth) {
    const Indented block;
    wrapped(
        "Hover near a lane's edge: points along it are where its width is set. Drag a point "
        "sideways to change the width there, or drag the edge between points to add one.");
    bulletLine("%s",
               "Between two points the width changes with the taper shape; beyond the last "
               "it holds.");
    bulletLine("%s", shortcutLabel("Right-click (or Alt+click) a point to remove it."));
    // The shape is shared with the lane changes above, so picking one here also sets the taper of
    // the next lane change.
    e.uiTaperShapePicker();
    ImGui::TextDisabled("%s", "(for points you add)");
    snapSlider("##wsnap", st.alongSnap, "new points snap every %.0f m");
  }
}

// "Join": a free road end continued as lanes of another road.
void joinSection(LanesState& st, int32_t m) {
  separatorText("Join");
  if (laneModeButton("join", 9, "Join a road end",
                     "A free road end continues as lanes of another road.", m == LanesJoin))
    setLanesMode(st, LanesJoin);
  if (m == LanesJoin) {
    const Indented block;
    // Joining takes two clicks, and a source road of 0 means the first has not been made yet; the
    // prompt and the Cancel button both follow from that.
    wrapped(st.joinSource.road != 0 ? "Now click the road it joins, where it joins."
                                    : "Click a free road end (a yellow marker).");
    bulletLine("%s", "Its lanes continue as lanes of that road, on the side it arrives from.");
    bulletLine("%s", "End them further on with Lane ends.");
    // The source is tested first, so the button exists only when there is something to cancel.
    // Resetting the source returns to the first click and leaves the mode as it is.
    if (st.joinSource.road != 0 && ImGui::Button("Cancel")) st.joinSource = JoinSource{};
  }
}

// "Markings": painting a stretch of a lane line.
void markingsSection(LanesState& st, int32_t m) {
  separatorText("Markings");
  if (laneModeButton("paint", 10, "Paint lane lines",
                     "Restyle a lane line along a stretch: solid before a junction, no overtaking "
                     "over a crest.",
                     m == LanesPaint))
    setLanesMode(st, LanesPaint);
  if (m == LanesPaint) {
    const Indented block;
    wrapped(
        "Drag along a lane line to paint that stretch; click a line to restyle it the whole way "
        "along the road.");
    ImGui::Checkbox("Paint the road's own line back", &st.paintRoadLine);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "Removes what was painted over the stretch you drag: the line goes back "
                        "to the one set for the whole road.");
    // Painting the road's own line back needs no marking, so the choice is greyed out but keeps
    // its value for when the box is cleared.
    ImGui::BeginDisabled(st.paintRoadLine);
    ImGui::SetNextItemWidth(-1.0f);
    markingCombo("##paintmark", st.paintMarking);
    ImGui::EndDisabled();
    snapSlider("##psnap", st.alongSnap, "ends snap every %.0f m");
    ImGui::TextDisabled("%s", "Each line's changes are listed in the lane's Inspector.");
  }
}

// "Areas": outlining a marked area on a road.
void areasSection(Editor& e, LanesState& st, int32_t m) {
  separatorText("Areas");
  for (int32_t k = 0; k < 2; ++k) {
    const bool active = m == LanesAreas && st.areaKind == k;
    // The kind's name serves as both the button's id and its title, so the two names have to
    // differ.
    if (laneModeButton(areaKindName(k), 11 + k, areaKindName(k), kAreaDescriptions[k], active)) {
      setLanesMode(st, LanesAreas);
      st.areaKind = k;
    }
    if (!active) continue;
    const Indented block;
    // The draft outline decides the content: instructions while it is empty, then the point count
    // with Finish and Cancel.
    if (e.lanes.areaDraft.points.empty()) {
      wrapped(
          "Click points on a road to outline the area, then click the first point (or press "
          "Enter) to finish.");
    } else {
      ImGui::Text("%d points", int(e.lanes.areaDraft.points.size()));
      wrapped("Keep clicking along the outline; click the first point or press Enter to finish.");
      bulletLine("%s", "Backspace removes the last point, Esc starts again.");
      // Finish stays disabled until outlineCanFinish accepts the draft. The matching EndDisabled
      // comes before Cancel, so an outline too short to finish can still be dropped.
      ImGui::BeginDisabled(!outlineCanFinish(e.lanes.areaDraft));
      if (ImGui::Button("Finish")) finishArea(laneToolContext(e));
      ImGui::EndDisabled();
      ImGui::SameLine();
      if (ImGui::Button("Cancel")) e.lanes.areaDraft.clear();
    }
    ImGui::TextDisabled("%s",
                        "An area belongs to one road and follows it when the road is reshaped. "
                        "Click an area to select it.");
  }
}

}  // namespace

// The mode is copied, not referenced: the sections further down still compare against the value
// from the start of the call even if a row above has just changed it.
void Editor::uiLanesPanel() {
  LanesState& st = lanes;
  const int32_t m = st.lanesMode;

  separatorText("Select");
  if (laneModeButton("select", 0, "Pick lanes",
                     "Edit their type, width, speed limit and markings in the Inspector.",
                     m == LanesPick))
    setLanesMode(st, LanesPick);
  if (m == LanesPick) {
    const Indented block;
    bulletLine("%s", shortcutLabel("Shift or Cmd+click adds lanes, on any road, to edit them "
                                   "together."));
    bulletLine("%s", "Delete removes the selected lanes.");
    bulletLine("%s",
               "In this tool a click always picks a lane, never the whole road (use the Select "
               "tool for that).");
  }

  changeLanesSection(*this, st, m);

  separatorText("Ramps");
  for (int32_t k = 0; k < kRampKindCount; ++k) {
    const ModeRow& row = kRampRows[k];
    const bool active = m == LanesRamps && st.ramp.kind == k;
    if (laneModeButton(row.name, row.picture, row.name, row.description, active)) {
      setLanesMode(st, LanesRamps);
      st.ramp.kind = k;
      // A change of kind alters the ramp as much as a slider does, so it raises the same flag as
      // uiRampSettings.
      st.rampStale = true;
    }
    if (!active) continue;
    const Indented block;
    uiRampSettings();
  }

  joinSection(st, m);
  markingsSection(st, m);
  areasSection(*this, st, m);

  // Indices count from 0 and the text from 1, so lane index 0 reads "Lane 1". The count is used
  // only for two or more lanes; otherwise the primary selection names the lane and its road.
  if (selected.kind == ItemLane) {
    separatorText("Selected");
    if (laneSelection.size() > 1)
      ImGui::TextDisabled("%d lanes", int(laneSelection.size()));
    else
      ImGui::TextDisabled("Lane %d of road #%u", selected.index + 1, selected.id);
  }
}

}  // namespace tarvane
