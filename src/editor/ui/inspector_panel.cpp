// The Inspector: the fixed panel on the right that edits the selection in
// place, and the Map size dialog. Buttons and list entries call the edits of
// editor/inspector.h, each one undo step; drags take theirs in the frame they
// start.
#define GLFW_INCLUDE_NONE
#include "editor/ui/inspector_panel.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/ui_layout.h"
#include "editor/ui_text.h"
#include "geometry/terrain_edit.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// ImGui finds a popup by its name, so OpenPopup and BeginPopupModal must be given the same string;
// both take it from here.
constexpr const char* kMapSizePopup = "Map size";
// The road stores the index into this list as its light model, so reordering the names changes
// what existing values show. furnitureRow passes the length as a literal 4, which has to follow
// any change here.
constexpr const char* kLightModels[] = {"light-square", "light-curved", "light-square-double",
                                        "light-curved-double"};
// Indexed by the road's tree model in the same way; furnitureRow passes 8 as the length.
constexpr const char* kTreeModels[] = {"tree_default",    "tree_oak",       "tree_detailed",
                                       "tree_cone",       "tree_fat",       "tree_palmTall",
                                       "tree_pineRoundC", "plant_bushLarge"};
constexpr const char* kBankingTip =
    "Level: flat across.\nAutomatic: tilts into curves for the lanes' speed limit.\nFixed "
    "slope: one cross slope all along (e.g. a one-way ramp).\nEither eases level at junctions "
    "and dead ends, and carries on smoothly into a road it continues into.";
constexpr const char* kEndsTip =
    "The width set is what the lane has where nothing changes it. At an end eased into line "
    "with the road it\nmeets, or where a lane change narrows it, it differs: these are its "
    "widths at the road's two ends.";

// The format goes to ImGui with one string argument, so it must hold exactly one %s and no other
// conversion.
void inspectorMuted(const char* format, const std::string& text) {
  ImGui::TextDisabled(format, text.c_str());
}

// Tests the item submitted last, so the call has to come straight after the widget it describes.
// The text goes through "%s", which keeps a percent sign in a tip from being read as a format.
void hoverTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

bool smallButtonFits(const char* label) {
  sameLineIfFits(label, false);
  return ImGui::Button(label);
}

// A combo over a list of names; true with the index when another is chosen.
bool nameCombo(const char* label, int32_t& value, const char* const* names, int32_t count) {
  bool chosen = false;
  // Clamping keeps the lookup inside the list when the stored value is out of range: with count 4,
  // a value of 7 shows entry 3. The value itself stays as it is until another entry is chosen.
  // count must be at least 1, or the upper limit falls below the lower.
  const int32_t shown = std::clamp(value, 0, count - 1);
  if (ImGui::BeginCombo(label, names[shown])) {
    for (int32_t i = 0; i < count; ++i)
      if (ImGui::Selectable(names[i], i == shown) && i != shown) {
        value = i;
        chosen = true;
      }
    // ImGui wants EndCombo only after a BeginCombo that returned true, so it stays inside the if.
    ImGui::EndCombo();
  }
  return chosen;
}

// The selected curve point's position and its delete button; false once the
// road is gone.
bool roadViewCurvePoint(Editor& e, uint32_t id) {
  // Any other kind of selection, or an index past the road's curve points, returns true: there is
  // nothing to show here, and uiRoadView goes on with its other sections.
  Road* road = e.network.findRoad(id);
  const ItemRef& selected = e.selected;
  if (selected.kind != ItemCurvePoint || selected.index < 0 ||
      selected.index >= int32_t(road->ctrl.size()))
    return true;
  separatorText("Curve point");
  vec3 point = road->ctrl[size_t(selected.index)];
  // The pattern used for values throughout these views: the widget changes a local copy, and the
  // lambda hands that copy to an edit function. The widget runs first, as an argument of
  // editField, and the lambda captures by reference, so it sees the changed value. Passing
  // &point.x needs x, y and z to lie next to each other in vec3.
  editField(e, dragFloat3("Point", &point.x, 0.1f, 0.0f, 0.0f, "%.3f"),
            [&] { setCurvePoint(e, id, selected.index, point, true); });
  if (ImGui::Button("Delete curve point")) {
    // The selected index no longer names this point after the deletion, so false stops the rest of
    // the road view for this frame.
    e.deleteSelection();
    return false;
  }
  return e.network.findRoad(id) != nullptr;
}

// The heights of the road's two end points.
void roadViewEndHeights(Editor& e, uint32_t id) {
  const Road* road = e.network.findRoad(id);
  const uint32_t ends[2] = {road->a, road->b};
  const char* endLabels[2] = {"Start height", "End height"};
  for (int k = 0; k < 2; ++k) {
    const Node* node = e.network.findNode(ends[k]);
    if (!node) continue;
    // Only y is offered for editing; x and z go back as they were read. The height belongs to the
    // node, so changing it also moves the end of another road that shares the node.
    vec3 pos = node->pos;
    editField(e, dragFloat(endLabels[k], &pos.y, 0.05f, -50.0f, 200.0f, "%.2f m"),
              [&] { setPointPosition(e, ends[k], pos, true); });
  }
}

// Banking: its mode and the mode's value. A change rebuilds the road and
// every road at its ends, which ease into it.
void roadViewBanking(Editor& e, uint32_t id) {
  Network& network = e.network;
  // The combo works on a copy of the mode, and setRoadBankMode carries a new choice to the road.
  // The names are listed by mode number, because the index chosen is used as the mode.
  int32_t bankMode = network.findRoad(id)->bankMode;
  const char* bankNames[3] = {bankModeName(0), bankModeName(1), bankModeName(2)};
  if (nameCombo("Banking", bankMode, bankNames, 3)) setRoadBankMode(e, id, bankMode);
  hoverTip(kBankingTip);
  // Looked up again after the combo, so the slider below already suits a mode chosen in this
  // frame. Modes other than the two tested here have no slider.
  const Road* road = network.findRoad(id);
  if (road->bankMode == BankAutomatic) {
    float value = road->bankMax;
    editField(e, sliderFloat("Steepest", &value, 1.0f, 12.0f, "%.1f %%"),
              [&] { setRoadBankMax(e, id, value, true); });
    // Reads the road afresh, because the slider above may just have changed it.
    inspectorMuted("%s", designSpeedText(*network.findRoad(id)));
  } else if (road->bankMode == BankFixed) {
    float value = road->bank;
    editField(e, sliderFloat("Cross slope", &value, -10.0f, 10.0f, "%+.1f %%"),
              [&] { setRoadBank(e, id, value, true); });
    hoverTip("Positive raises the road's right side (looking from its start).");
  }
}

// The road's buttons; false once one of them replaced or removed it.
bool roadViewButtons(Editor& e, uint32_t id) {
  // Straighten, Reverse and Match neighbour let the view carry on with the same id. Split middle
  // and Delete return false at once, so that uiRoadView does not go on to look up a road that may
  // be gone.
  if (ImGui::Button("Straighten")) straightenRoad(e, id);
  if (smallButtonFits("Reverse")) reverseRoads(e, {id});
  if (smallButtonFits("Match neighbour")) e.matchNeighbourLanes(id);
  hoverTip("This road takes the lanes of the road it continues (turned to run its way).");
  if (smallButtonFits("Split middle")) {
    splitRoadMiddle(e, id);
    return false;
  }
  if (smallButtonFits("Delete")) {
    e.deleteSelection();
    return false;
  }
  return true;
}

void roadViewCrossSection(Editor& e, uint32_t id) {
  if (ImGui::SmallButton("Copy to draw profile")) e.drawProfile() = e.network.findRoad(id)->profile;
  ImGui::SameLine();
  if (ImGui::SmallButton("Paste draw profile")) pasteRoadProfile(e, id);
  // The editor works directly on the road's stored profile and returns true on a change, which is
  // when the road is marked for rebuilding. The road is looked up again here since the paste above
  // may have altered it.
  if (e.uiProfileEditor(e.network.findRoad(id)->profile, "road", true)) e.markRoadDirty(id);
}

void roadViewEnds(Editor& e, uint32_t id) {
  Road* road = e.network.findRoad(id);
  bool changed = false;
  ImGui::TextUnformatted("Start (A)");
  ImGui::SameLine(90.0f * interfaceScale());
  // ImGui leaves out what follows ## when it draws the label but uses it in the widget's id.
  // Without ##a and ##b the two Crosswalk boxes would share one id. Using |= rather than || keeps
  // the later boxes drawn after an earlier one has changed.
  changed |= ImGui::Checkbox("Crosswalk##a", &road->crosswalkA);
  ImGui::SameLine();
  changed |= ImGui::Checkbox("Stop line##a", &road->stopLineA);
  ImGui::TextUnformatted("End (B)");
  ImGui::SameLine(90.0f * interfaceScale());
  changed |= ImGui::Checkbox("Crosswalk##b", &road->crosswalkB);
  ImGui::SameLine();
  changed |= ImGui::Checkbox("Stop line##b", &road->stopLineB);
  changed |= ImGui::Checkbox("Lane arrows at junctions", &road->arrows);
  // The boxes write straight into the road instead of going through an edit function, so the
  // change has to be reported here.
  if (changed) {
    e.dirty = true;
    e.markRoadDirty(id);
  }
}

// A row per lane with its edit button, then the fold back of a branch; false
// once the road is gone.
bool roadViewLanes(Editor& e, uint32_t id, float length, bool hasGeometry) {
  Network& network = e.network;
  const Road* road = network.findRoad(id);
  // Counted once before the loop. The edit button can change the lanes or the road while the rows
  // are being drawn, so each pass looks the road up again and checks the index against the current
  // count.
  const int32_t lanes = int32_t(road->profile.lanes.size());
  for (int32_t i = 0; i < lanes; ++i) {
    road = network.findRoad(id);
    if (!road || i >= int32_t(road->profile.lanes.size())) break;
    // The row number goes into the id, since the rows' buttons all read "edit". The break above
    // comes before this push, so leaving early keeps the id stack balanced.
    ImGui::PushID(i);
    ImGui::Text("%d  %s", i + 1, laneType(road->profile.lanes[size_t(i)].type)->name);
    ImGui::SameLine(150.0f * interfaceScale());
    inspectorMuted("%s", laneRowDetail(road->profile, i, length, hasGeometry));
    // Belongs to the detail text just drawn, and appears only for a lane that has a text about its
    // ends.
    if (!laneEndsText(road->profile, i, length, hasGeometry).empty()) hoverTip(kEndsTip);
    // Places the button a fixed distance from the right edge: with the content ending at 310 and a
    // scale of 1 it starts at 280.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 30.0f * interfaceScale());
    if (ImGui::SmallButton("edit")) e.editLane(id, i);
    ImGui::PopID();
  }
  road = network.findRoad(id);
  if (!road) return false;
  // Both ids are copied first, so the loop does not read them through a road that folding back may
  // remove.
  const uint32_t roadEnds[2] = {road->a, road->b};
  for (uint32_t end : roadEnds) {
    const Node* node = network.findNode(end);
    // Offers the button at an end where the node is marked as split and its trunk is another road.
    // On the trunk itself, or with a trunk of 0, there is no branch to fold back.
    if (!node || !node->split || node->trunk == id || node->trunk == 0) continue;
    ImGui::PushID(int(end));
    // The press is kept in a variable so that the tip can follow its button and PopID can run
    // before the edit.
    const bool pressed = ImGui::Button("Fold back into lanes");
    hoverTip(
        "Removes this road; its lanes continue along the road it branched from (or merged "
        "into).");
    ImGui::PopID();
    if (pressed) {
      foldBackIntoLanes(e, end, id);
      // The road may be gone now, so the other end is not examined; the lookup below tells the
      // caller the result.
      break;
    }
  }
  return network.findRoad(id) != nullptr;
}

// False once the road is gone.
bool roadViewPiers(Editor& e, uint32_t id) {
  Network& network = e.network;
  int piers = 0, tunnels = 0;
  // Adds the comparison as 0 or 1, which counts the piers that belong to this road.
  for (const Pier& p : network.piers) piers += p.road == id;
  for (const Tunnel& t : network.tunnels) tunnels += t.road == id;
  ImGui::TextDisabled("%d pier(s), %d tunnel(s)", piers, tunnels);
  if (ImGui::Button("Fill elevated parts with piers")) fillRoadWithPiers(e, id);
  ImGui::SameLine();
  // Uses the count taken before the Fill button was handled, so piers added in this frame enable
  // the button in the next one. BeginDisabled needs its EndDisabled whether the condition holds or
  // not.
  ImGui::BeginDisabled(piers == 0);
  if (ImGui::Button("Remove piers")) removePiers(e, id);
  ImGui::EndDisabled();
  return network.findRoad(id) != nullptr;
}

// One side's lights or trees: the two switches, the model and the spacing,
// each read into a local and written through its edit.
void furnitureRow(Editor& e, uint32_t id, bool trees) {
  const Road& road = *e.network.findRoad(id);
  // The three references below bind to fields of this copy, so the widgets leave the road itself
  // alone until editRoadFurniture is called.
  Road shown = road;
  bool& left = trees ? shown.treesLeft : shown.lightsLeft;
  bool& right = trees ? shown.treesRight : shown.lightsRight;
  int32_t& model = trees ? shown.treeModel : shown.lightModel;
  bool switched = ImGui::Checkbox(trees ? "Trees left" : "Lights left", &left);
  ImGui::SameLine();
  switched |= ImGui::Checkbox(trees ? "Trees right" : "Lights right", &right);
  switched |= trees ? nameCombo("Tree model", model, kTreeModels, 8)
                    : nameCombo("Light model", model, kLightModels, 4);
  if (switched)
    editRoadFurniture(e, id, [&](Road& r) {
      (trees ? r.treesLeft : r.lightsLeft) = left;
      (trees ? r.treesRight : r.lightsRight) = right;
      (trees ? r.treeModel : r.lightModel) = model;
    });
  float spacing = trees ? road.treeSpacing : road.lightSpacing;
  editField(
      e,
      dragFloat(trees ? "Tree spacing" : "Light spacing", &spacing, 0.2f, 4.0f, 200.0f, "%.1f m"),
      [&] { setRoadSpacing(e, id, trees, spacing, true); });
}

void roadViewFurniture(Editor& e, uint32_t id) {
  furnitureRow(e, id, false);
  furnitureRow(e, id, true);
}

// Raising, lowering, levelling and grading the selected points.
void selectionHeightOps(Editor& e) {
  const float scale = interfaceScale();
  separatorText("Height");
  ImGui::SetNextItemWidth(90.0f * scale);
  dragFloat("##step", &e.pointStep, 0.05f, 0.01f, 50.0f, "%.2f m");
  ImGui::SameLine();
  if (ImGui::Button("Raise")) e.applyPointOp(0, e.pointStep, vec3(0.0f));
  ImGui::SameLine();
  // Lowering is the raise operation with the sign turned: a step of 0.5 gives 0.5 for Raise and
  // -0.5 for Lower.
  if (ImGui::Button("Lower")) e.applyPointOp(0, -e.pointStep, vec3(0.0f));
  ImGui::SetNextItemWidth(90.0f * scale);
  dragFloat("##height", &e.pointHeight, 0.05f, -100.0f, 300.0f, "%.2f m");
  ImGui::SameLine();
  if (ImGui::Button("Set height")) e.applyPointOp(1, e.pointHeight, vec3(0.0f));
  if (ImGui::Button("Level")) e.applyPointOp(2, 0.0f, vec3(0.0f));
  hoverTip("All points to their average height.");
  ImGui::SameLine();
  if (ImGui::Button("Even grade")) e.applyPointOp(4, 0.0f, vec3(0.0f));
  hoverTip("Constant slope from the first to the last point (in selection / range order).");
  ImGui::SameLine();
  if (ImGui::Button("Smooth")) e.applyPointOp(5, 0.0f, vec3(0.0f));
  hoverTip("Soften bumps in height along the selection; the ends stay put.");
  ImGui::SameLine();
  if (ImGui::Button("On terrain")) e.applyPointOp(3, 0.0f, vec3(0.0f));
}

// Moving, rotating, spreading and straightening the selected points.
void selectionPositionOps(Editor& e) {
  const float scale = interfaceScale();
  separatorText("Position");
  ImGui::SetNextItemWidth(200.0f * scale);
  // The drag only sets up the offset, which is kept in the editor between frames; the points move
  // when the button is pressed. The angle and the scale below work the same way.
  dragFloat3("##move", &e.inspector.pointMove.x, 0.1f, -1000.0f, 1000.0f, "%.1f");
  ImGui::SameLine();
  if (ImGui::Button("Move")) e.applyPointOp(6, 0.0f, e.inspector.pointMove);
  ImGui::SetNextItemWidth(90.0f * scale);
  dragFloat("##angle", &e.pointAngle, 0.5f, -180.0f, 180.0f, "%.1f deg");
  ImGui::SameLine();
  if (ImGui::Button("Rotate")) e.applyPointOp(7, e.pointAngle, vec3(0.0f));
  hoverTip("Rotate around the selection's centre.");
  ImGui::SetNextItemWidth(90.0f * scale);
  dragFloat("##scale", &e.pointScale, 0.01f, 0.1f, 10.0f, "x%.2f");
  ImGui::SameLine();
  if (ImGui::Button("Spread")) e.applyPointOp(8, e.pointScale, vec3(0.0f));
  hoverTip("Move the points apart (>1) or together (<1) around the centre.");
  if (ImGui::Button("Straighten")) e.applyPointOp(9, 0.0f, vec3(0.0f));
  hoverTip("Line up all points between the first and the last.");
}

// One change to every fully selected road, in one undo step.
void selectionRoadOps(Editor& e, const std::vector<uint32_t>& roads) {
  separatorText("Selected roads");
  if (ImGui::Button("Apply draw profile")) applyDrawProfile(e, roads);
  ImGui::SameLine();
  if (ImGui::Button("Remove curves")) removeRoadCurves(e, roads);
  if (ImGui::Button("Lights on")) setRoadsLights(e, roads, true);
  ImGui::SameLine();
  if (ImGui::Button("Lights off")) setRoadsLights(e, roads, false);
  ImGui::SameLine();
  if (ImGui::Button("Conform terrain")) conformSelectedRoads(e);
}

// The control of every selected intersection, "(mixed)" when they differ.
void selectionIntersectionOps(Editor& e) {
  separatorText("Selected intersections");
  std::vector<uint32_t> nodes;
  // Starts at -2 for "none seen yet", becomes the first control found, and drops to -1 at the
  // first that differs. It then stays there, since no listed control is negative: controls 1, 1, 3
  // give 1, 1, -1, which shows as "(mixed)".
  int32_t common = -2;
  for (const ItemRef& item : e.selection) {
    // Curve points are passed over, as are nodes where fewer than three road ends meet.
    if (item.kind == ItemCurvePoint || e.network.nodeDegree(item.id) < 3) continue;
    const Node* node = e.network.findNode(item.id);
    if (!node) continue;
    nodes.push_back(item.id);
    common = common == -2 || common == node->control ? node->control : -1;
  }
  ImGui::SetNextItemWidth(180.0f * interfaceScale());
  if (ImGui::BeginCombo("Control", common >= 0 ? junctionControlName(common) : "(mixed)")) {
    for (int32_t c = 0; c < 6; ++c)
      if (ImGui::Selectable(junctionControlName(c), c == common)) setJunctionsControl(e, nodes, c);
    ImGui::EndCombo();
  }
}

// Deleting the selected points, and dissolving their 2-way ones.
void selectionDeleteOps(Editor& e) {
  separatorText("Delete");
  if (ImGui::Button("Delete points")) {
    deleteSelectedPoints(e);
    // The selection has just been deleted, so the part below, which reads it again, waits for the
    // next frame.
    return;
  }
  hoverTip("Curve points are removed; road points and intersections are removed with their roads.");
  std::vector<uint32_t> twoWay;
  // Just nodes with exactly two road ends qualify, since dissolving joins one road to one other.
  // Without such a node the button is left out.
  for (const ItemRef& item : e.selection)
    if (item.kind == ItemNode && e.network.nodeDegree(item.id) == 2) twoWay.push_back(item.id);
  if (twoWay.empty()) return;
  ImGui::SameLine();
  char label[64];
  std::snprintf(label, sizeof label, "Dissolve %d point(s)", int(twoWay.size()));
  if (ImGui::Button(label)) dissolvePoints(e, twoWay);
  hoverTip("Join the roads on either side of each 2-way point; the points become curve points.");
}

}  // namespace

// Draws the panel once per frame. inspectorView picks one view from the editor's state, and the
// switch hands the selected id or item to it. The cases leave by break rather than return, so the
// wrap position is popped and the window ended after whichever view ran.
void Editor::uiInspector() {
  const ImGuiIO& io = ImGui::GetIO();
  const float y = ImGui::GetFrameHeight() + toolbarHeight();
  const ImVec2 pos(io.DisplaySize.x - sidePanelWidth(), y);
  // Fills the height between the toolbar and the status bar. On a 1600 by 900 display with a panel
  // 320 wide, a frame height of 20, a toolbar of 40 and a status bar of 24, the panel starts at
  // (1280, 60) and is 816 high.
  const ImVec2 size(sidePanelWidth(), io.DisplaySize.y - y - statusBarHeight());
  if (!beginFixedFrame("Inspector", pos, size, 0, &showInspector)) {
    // ImGui pairs End with Begin whatever Begin returned, so this early way out needs it too.
    ImGui::End();
    return;
  }
  // A wrap position of 0 wraps text at the window's right edge; it holds until the matching pop at
  // the end.
  ImGui::PushTextWrapPos(0.0f);
  switch (inspectorView(*this)) {
    case ViewSelectionSummary:
      uiSelectionSummary();
      uiBulkRoadSection();
      break;
    case ViewBulkRoads:
      uiBulkRoadSection();
      if (ImGui::Button("Clear the selection")) {
        // Both the road list and the single selection are emptied, or the inspector would still
        // have something to show.
        selectedRoads.clear();
        selected = ItemRef{};
      }
      break;
    case ViewTrafficInspector:
      uiTrafficInspector();
      break;
    case ViewMapSummary:
      ImGui::TextDisabled("%s", "Nothing selected.");
      ImGui::Spacing();
      ImGui::TextWrapped("Map: %d roads, %d nodes, %d decals, %d props", int(network.roads.size()),
                         int(network.nodes.size()), int(network.decals.size()),
                         int(network.props.size()));
      ImGui::Spacing();
      ImGui::TextWrapped("%s",
                         "Tab switches between View and Edit mode. Press F1 for all controls.");
      break;
    case ViewLaneSplit:
      uiLaneSplitSection(*network.findNode(selected.id));
      break;
    case ViewIntersection:
      uiIntersectionSection(*network.findNode(selected.id));
      break;
    case ViewRoadPoint:
      uiRoadPointView(*this, selected.id);
      break;
    case ViewRoad:
      uiRoadView(*this, selected.id);
      break;
    case ViewDecal:
      uiDecalView(*this, selected.id);
      break;
    case ViewProp:
      uiPropView(*this, selected.id);
      break;
    case ViewSign:
      uiSignSection(selected.id);
      break;
    case ViewMultiLane:
      uiMultiLaneSection();
      break;
    case ViewLane:
      uiLaneSection(selected.id, selected.index);
      break;
    case ViewPier:
      // The item is looked up by id, and nothing is drawn when it no longer exists. Tunnels,
      // barriers and areas follow the same rule.
      if (Pier* item = network.findPier(selected.id)) uiPierSection(*item);
      break;
    case ViewTunnel:
      if (Tunnel* item = network.findTunnel(selected.id)) uiTunnelSection(*item);
      break;
    case ViewBarrier:
      if (Barrier* item = network.findBarrier(selected.id)) uiBarrierSection(*item);
      break;
    case ViewArea:
      if (Area* item = network.findArea(selected.id)) uiAreaSection(*item);
      break;
    default:
      break;
  }
  ImGui::PopTextWrapPos();
  checkOverflow("panel");
  ImGui::End();
}

void uiRoadPointView(Editor& editor, uint32_t id) {
  Node* node = editor.network.findNode(id);
  if (!node) return;
  // Read once, before the buttons. The checks further down use this value even if a click has just
  // changed what meets here.
  const int32_t degree = editor.network.nodeDegree(id);
  ImGui::Text("Road point #%u", id);
  ImGui::SameLine();
  ImGui::TextDisabled("%s", degree == 0   ? "not connected"
                            : degree == 1 ? "end of a road"
                                          : "joins 2 roads");
  vec3 pos = node->pos;
  editField(editor, dragFloat3("Position", &pos.x, 0.1f, 0.0f, 0.0f, "%.3f"),
            [&] { setPointPosition(editor, id, pos, true); });
  if (ImGui::Button("Snap to terrain")) snapPointToTerrain(editor, id);
  if (degree == 2) {
    ImGui::SameLine();
    if (ImGui::Button("Dissolve")) {
      dissolvePoint(editor, id);
      // The point has become a curve point, so there is no node left for the rest of the view.
      return;
    }
    hoverTip("Join the two roads into one; this point becomes a curve point.");
    ImGui::SameLine();
    if (ImGui::Button("Detach roads")) detachRoadsAt(editor, id);
  }
  ImGui::SameLine();
  if (ImGui::Button("Delete")) {
    editor.deleteSelection();
    return;
  }
  // Snapping and detaching do not return, so the point is checked again before more is drawn.
  if (!editor.network.findNode(id)) return;
  if (degree == 2) editor.uiJoinSection(id);
  // The join section can edit the network, hence another lookup before the position is read. The
  // binding section is for a road's loose end close to the terrain's edge, with a margin of 1.
  node = editor.network.findNode(id);
  if (node && degree == 1 && editor.network.terrain.nearEdge(vec2(node->pos.x, node->pos.z), 1.0f))
    uiEdgeBinding(editor, id);
  ImGui::Spacing();
  ImGui::TextDisabled("%s", shortcutLabel("Cmd+click adds points, Shift+click selects a range,\n"
                                          "drag on empty ground to box-select."));
}

void uiEdgeBinding(Editor& editor, uint32_t id) {
  const ThemeColours& theme = themeColours();
  separatorText("Edge binding point");
  Node* node = editor.network.findNode(id);
  // An index into neighbourEnds, negative when there is no end to offer; the tests below rely on
  // that before indexing.
  const int32_t nearest = nearestBindEnd(editor.neighbourEnds, node->pos);
  if (node->bindWorld.empty()) {
    ImGui::TextWrapped("%s",
                       "This road continues into the neighbouring map. Drag it onto a "
                       "neighbour's binding point (cyan) to join them.");
  } else {
    bool joined = false;
    if (nearest >= 0) {
      const vec3 d = editor.neighbourEnds[size_t(nearest)].position - node->pos;
      // Compares squared lengths, so 0.25 stands for a distance of 0.5. An offset of (0.3, 0, 0.3)
      // gives 0.18 and counts as joined; (0.4, 0, 0.4) gives 0.32 and does not.
      joined = d.x * d.x + d.y * d.y + d.z * d.z <= 0.25f;
    }
    ImGui::TextColored(joined ? theme.success : theme.danger, "%s %s (#%u)",
                       joined ? "Joined to" : "Bound to (moved?)", node->bindWorld.c_str(),
                       node->bindNode);
  }
  if (nearest >= 0) {
    if (ImGui::Button("Snap to nearest neighbour end")) bindToNeighbourEnd(editor, id, nearest);
    ImGui::SameLine();
    if (ImGui::Button("Match its profile")) matchNeighbourEndProfile(editor, id, nearest);
  }
  node = editor.network.findNode(id);
  // The button comes last in the condition, so it is drawn only while the point exists and is
  // bound.
  if (node && !node->bindWorld.empty() && ImGui::Button("Unbind")) unbindPoint(editor, id);
}

void uiRoadView(Editor& editor, uint32_t id) {
  Road* road = editor.network.findRoad(id);
  if (!road) return;
  // The geometry may be absent or empty, in which case the length shown is 0. The length and the
  // flag are copied out here, so later sections need not touch the cached geometry after an edit.
  const RoadGeo* geo = editor.geoCache.findRoad(id);
  const bool hasGeometry = geo && !geo->curve.frames.empty();
  const float length = hasGeometry ? geo->curve.length : 0.0f;
  ImGui::Text("Road #%u", id);
  ImGui::SameLine();
  ImGui::TextDisabled("length %.1f m, %d curve point(s)", double(length), int(road->ctrl.size()));
  // Sections that can remove the road return false, and the view stops there for this frame. Their
  // order matters, since the later ones use the road without checking for it.
  if (!roadViewCurvePoint(editor, id)) return;

  separatorText("Shape");
  roadViewEndHeights(editor, id);
  roadViewBanking(editor, id);
  if (!roadViewButtons(editor, id)) return;
  editor.uiRoadPinSection(id);
  // The pin section returns nothing, so whether the road still exists has to be looked up.
  if (!editor.network.findRoad(id)) return;

  if (ImGui::CollapsingHeader("Cross-section", ImGuiTreeNodeFlags_DefaultOpen))
    roadViewCrossSection(editor, id);
  if (ImGui::CollapsingHeader("Ends & markings", ImGuiTreeNodeFlags_DefaultOpen))
    roadViewEnds(editor, id);
  // A closed header skips the call and the view carries on; it stops only when the section was
  // open and reported the road gone.
  if (ImGui::CollapsingHeader("Lanes", ImGuiTreeNodeFlags_DefaultOpen) &&
      !roadViewLanes(editor, id, length, hasGeometry))
    return;
  if (ImGui::CollapsingHeader("Piers & tunnels") && !roadViewPiers(editor, id)) return;
  if (ImGui::CollapsingHeader("Street furniture", ImGuiTreeNodeFlags_DefaultOpen))
    roadViewFurniture(editor, id);
  if (ImGui::CollapsingHeader("Markings & sensors")) editor.uiMarkingsSensorsSection(id);
}

void uiDecalView(Editor& editor, uint32_t id) {
  // Searches the list anew at each call, so no pointer is kept across an edit that might move the
  // decals.
  auto find = [&]() -> Decal* {
    for (Decal& d : editor.network.decals)
      if (d.id == id) return &d;
    return nullptr;
  };
  Decal* decal = find();
  if (!decal) return;
  ImGui::Text("Decal #%u", id);
  std::vector<const char*> names;
  for (int32_t k = 0; k < kDecalKindCount; ++k) names.push_back(tarvane::decalKind(k)->name);
  int32_t kind = decal->kind;
  if (nameCombo("Kind", kind, names.data(), kDecalKindCount)) setDecalKind(editor, id, kind);
  // Copied after the combo, so the fields below start from the decal as a change of kind left it.
  Decal copy = *find();
  // Captures the copy by reference and sends the whole of it, so one lambda serves all the fields:
  // at the call it holds whatever the widget has just changed.
  const auto write = [&] { setDecalFields(editor, id, copy, true); };
  editField(editor, dragFloat("Size", &copy.length, 0.02f, 0.2f, 40.0f, "%.2f m"), write);
  editField(editor, dragFloat("Rotation", &copy.rot, 0.5f, -720.0f, 720.0f, "%.1f deg"), write);
  // Road 0 means a free decal, edited by its world position. An attached one is placed by its
  // distance along the road and its sideways offset instead.
  if (copy.road != 0) {
    ImGui::TextDisabled("Attached to road #%u", copy.road);
    editField(editor, dragFloat("Along (s)", &copy.s, 0.05f, 0.0f, 5000.0f, "%.2f m"), write);
    editField(editor, dragFloat("Lateral (t)", &copy.t, 0.02f, -50.0f, 50.0f, "%.2f m"), write);
  } else {
    editField(editor, dragFloat3("Position", &copy.pos.x, 0.05f, 0.0f, 0.0f, "%.3f"), write);
  }
  // Deletes the editor's selection, not the id passed in. The two agree because uiInspector calls
  // this view with the selected id.
  if (ImGui::Button("Delete")) editor.deleteSelection();
}

void uiPropView(Editor& editor, uint32_t id) {
  auto find = [&]() -> Prop* {
    for (Prop& p : editor.network.props)
      if (p.id == id) return &p;
    return nullptr;
  };
  if (!find()) return;
  Prop copy = *find();
  ImGui::Text("Prop #%u  (%s)", id, copy.model.c_str());
  // Works as in the decal view: the widgets change the copy, and this sends all of it.
  const auto write = [&] { setPropFields(editor, id, copy, true); };
  editField(editor, dragFloat3("Position", &copy.pos.x, 0.05f, 0.0f, 0.0f, "%.3f"), write);
  editField(editor, dragFloat("Yaw", &copy.yaw, 0.5f, -720.0f, 720.0f, "%.1f deg"), write);
  editField(editor, dragFloat("Scale", &copy.scale, 0.01f, 0.05f, 20.0f, "%.2f"), write);
  if (ImGui::Button("Delete")) editor.deleteSelection();
}

void Editor::uiSelectionSummary() {
  const SelectionCounts counts = selectionCounts(*this);
  ImGui::Text("%d points selected", counts.points);
  ImGui::TextDisabled("%d road points, %d intersections, %d curve points", counts.roadPoints,
                      counts.intersections, counts.curvePoints);
  if (counts.roads > 0) ImGui::TextDisabled("%d road(s) fully selected", counts.roads);
  if (ImGui::SmallButton("Deselect all")) {
    selection.clear();
    rangeRoads.clear();
    selected = ItemRef{};
    // The counts above describe the selection that was just cleared, so the remaining sections are
    // skipped.
    return;
  }
  ImGui::TextDisabled("%s", "Drag any selected point to move them all (Alt: height).");
  selectionHeightOps(*this);
  selectionPositionOps(*this);
  // Gathered after the height and position buttons, whereas the counts still date from the top of
  // the function.
  const std::vector<uint32_t> roads = selectedRoadIds();
  if (!roads.empty()) selectionRoadOps(*this, roads);
  if (counts.intersections > 0) selectionIntersectionOps(*this);
  selectionDeleteOps(*this);
}

void Editor::uiMapSizeDialog() {
  // The request is a flag that is cleared as it is taken, so the popup is opened once and the size
  // is read from the terrain once; later frames keep what the user entered.
  if (inspector.mapSizeRequest) {
    inspector.mapSizeRequest = false;
    const Terrain& t = network.terrain;
    // Samples sit at both edges, so there is one cell fewer than there are samples: 257 samples
    // with a cell of 2 span 512.
    inspector.mapSize = vec2(float(t.resX - 1) * t.cell, float(t.resZ - 1) * t.cell);
    ImGui::OpenPopup(kMapSizePopup);
  }
  ImGui::SetNextWindowSize(ImVec2(420.0f * interfaceScale(), 0.0f), ImGuiCond_Appearing);
  // A closed popup returns false here, and EndPopup must then not be called.
  if (!ImGui::BeginPopupModal(kMapSizePopup, nullptr, ImGuiWindowFlags_NoResize)) return;
  ImGui::TextWrapped("%s",
                     "Grow or shrink the map around its centre. Anything outside the new edge "
                     "is kept but lies out of bounds.");
  ImGui::SetNextItemWidth(200.0f * interfaceScale());
  dragFloat2("Width x depth", &inspector.mapSize.x, 2.0f, kMapSizeMin, kMapSizeMax, "%.0f m");
  // Applied each frame the dialog is open, so that a typed size also goes through the limits
  // before Resize uses it.
  inspector.mapSize = clampMapSize(inspector.mapSize);
  const float width = 110.0f * interfaceScale();
  bool resize = ImGui::Button("Resize", ImVec2(width, 0.0f));
  ImGui::SameLine();
  bool close = ImGui::Button("Cancel", ImVec2(width, 0.0f));
  // Enter is ignored while a widget is active, which leaves the key to a size field still being
  // edited. The keypad's Enter has its own key code.
  if (!ImGui::IsAnyItemActive() &&
      (keyPressedOnce(GLFW_KEY_ENTER) || keyPressedOnce(GLFW_KEY_KP_ENTER)))
    resize = true;
  if (keyPressedOnce(GLFW_KEY_ESCAPE)) close = true;
  // Closing wins when both happen in one frame, so Escape or Cancel prevents the resize. Either
  // way the popup closes.
  if (resize && !close) resizeMap(*this, inspector.mapSize);
  if (resize || close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace tarvane
