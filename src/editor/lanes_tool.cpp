// The Lanes tool's work on the map, one frame of input at a time, without
// the interface: tools/ui/lanes_input.cpp reads the mouse and keys.
#include "editor/lanes_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "model/enums.h"
#include "model/plan_geometry.h"
#include "tools/lanes_tool.h"

namespace tarvane {

void Editor::setLanesMode(int32_t mode) { tarvane::setLanesMode(lanes, lanes.areaDraft, mode); }

// Nothing on the map changes here. The changed profile, or the reason for a refusal, goes out
// through the references, and changeInput writes that profile to the road only on a click.
bool Editor::previewLaneChange(uint32_t road, int32_t lane, float s, Profile& profile,
                               std::string& message, std::string& note) const {
  return tarvane::previewLaneChange(network, geoCache, lanes, road, lane, s, profile, message,
                                    note);
}

int32_t Editor::nearestTrafficLane(uint32_t road, int32_t lane, float s) const {
  return tarvane::nearestTrafficLane(network, road, lane, s);
}

int32_t Editor::laneEdgeSide(uint32_t road, int32_t lane, float s, float t) const {
  const Road* r = network.findRoad(road);
  return r ? tarvane::laneEdgeSide(r->profile, lane, s, t) : -1;
}

// A lane counts as selected in two ways: as the one primary item, or as a member of the lane
// selection, which the ItemRef overload checks.
bool Editor::isLaneSelected(uint32_t road, int32_t lane) const {
  const ItemRef item{ItemLane, road, lane};
  return selected == item || isLaneSelected(item);
}

void Editor::editLane(uint32_t road, int32_t lane) {
  // A road still being drawn is cancelled while its own tool is active, before the tool changes
  // under it.
  if (roadDraw.drawing) cancelRoadDraw();
  tool = ToolLanes;
  mode = ModeEdit;
  setLanesMode(LanesPick);
  selected = ItemRef{ItemLane, road, lane};
  selection.clear();
}

// Turns the outline into an area; without ids or three points the map stays.
void Editor::finishArea() {
  if (!outlineCanFinish(lanes.areaDraft) || !network.findRoad(lanes.areaDraft.road)) return;
  // The undo step is taken before the map changes. When no id is left it is dropped again, so a
  // refused finish leaves no empty step, and the draft keeps its points.
  pushUndo();
  if (!network.idsLeft(1)) {
    dropLastUndo();
    setStatus(*this, network.noIdLeftText(), 4.0f);
    return;
  }
  Area area;
  area.id = network.nextId++;
  area.road = lanes.areaDraft.road;
  area.kind = lanes.areaKind;
  // The points are road coordinates, s along and t across, so the area has a meaning only together
  // with its road, and it is the road that gets marked for rebuilding.
  area.pts = lanes.areaDraft.points;
  area.height = 0.15f;
  network.areas.push_back(area);
  markRoadDirty(area.road);
  dirty = true;
  selected = ItemRef{ItemArea, area.id, -1};
  lanes.areaDraft.clear();
  setStatus(*this, std::string(areaKindName(area.kind)) + " added", 3.0f);
}

// The traffic lanes of the road arriving at the node (or leaving it): the
// middle of their width at the road's trimmed end there, 0.3 m up, and
// their direction of travel; false without such lanes.
bool Editor::movementEndPoint(uint32_t road, uint32_t node, bool arriving, vec3& point,
                              vec3& direction) const {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo || (r->a != node && r->b != node)) return false;
  // A road with both ends at the node is read at its end b.
  const bool atEnd = r->b == node;
  // The setback is the length trimmed off for the junction: a 100 m road with an endSetback of 12
  // is measured at s = 88.
  const float s = atEnd ? geo->curve.length - geo->endSetback : geo->startSetback;
  // Along s the traffic runs into the node at the road's end b.
  const int32_t wanted = (atEnd == arriving) ? 1 : -1;
  float lo = 1e30f, hi = -1e30f;
  for (int32_t i = 0; i < int32_t(r->profile.lanes.size()); ++i) {
    const ProfileLane& lane = r->profile.lanes[size_t(i)];
    if (!laneType(lane.type)->traffic || lane.dir != wanted) continue;
    // Lane i lies between boundaries i and i + 1. Two matching lanes from 0 to 3.5 and from 3.5 to
    // 7 give lo 0 and hi 7, so the point sits at 3.5.
    lo = std::min(lo, r->profile.boundaryAt(i, s));
    hi = std::max(hi, r->profile.boundaryAt(i + 1, s));
  }
  // Without a matching lane both start values are untouched, and lo is still above hi.
  if (lo > hi) return false;
  const CurveFrame f = geo->curve.frameAt(s);
  point = f.pos + f.lateral * (0.5f * (lo + hi)) + vec3(0.0f, 0.3f, 0.0f);
  direction = f.tangent * float(wanted);
  return true;
}

namespace {

// The profile field is not cleared, so it can hold an older result. changeInput has it filled
// again before reading it.
void resetPreview(LanePreview& preview) {
  preview.valid = false;
  preview.road = 0;
  preview.lane = -1;
  preview.s = 0.0f;
  preview.message.clear();
  preview.note.clear();
  preview.curve.clear();
}

// Used after a ramp is added: addRamp returns only the new road's id and not what else it touched,
// so every road and node is marked.
void markEverything(Editor& e) {
  for (const Road& r : e.network.roads) e.markRoadDirty(r.id);
  for (const Node& n : e.network.nodes) e.markNodeDirty(n.id);
}

// Joining takes two clicks: the first picks a loose road end and stores it in joinSource, the
// second picks the road it merges into. A joinSource road of 0 means the first click is still to
// come.
void joinInput(Editor& e, const Editor::LaneToolInput& in, const Ray& ray) {
  LanesState& st = e.lanes;
  // Escape is handled before the interface check, so it drops the chosen end even with the pointer
  // over a panel.
  if (in.escape) st.joinSource = JoinSource{};
  if (e.uiHasMouse) return;
  if (st.joinSource.road == 0) {
    const PickHit h = e.pickHandle(e.mousePos, 0);
    // Only a node with a single road end can be the source. That is also why the loop below can
    // stop at the first road touching the node.
    if (h.kind != ItemNode || e.network.nodeDegree(h.id) != 1) {
      e.hover = PickHit{};
      return;
    }
    e.hover = h;
    if (!in.leftClicked) return;
    for (const Road& r : e.network.roads) {
      if (r.a != h.id && r.b != h.id) continue;
      st.joinSource = JoinSource{r.id, r.b == h.id};
      break;
    }
    return;
  }
  if (!in.leftClicked) return;
  const PickHit hit = e.pickRoad(ray, st.joinSource.road);
  // A click that misses every road keeps the chosen end, so the user can simply click again.
  if (hit.kind != ItemRoad) return;
  e.pushUndo();
  std::string message;
  // The second argument names the end to merge: 1 for end b, 0 for end a. A result of 0 means
  // failure, with the reason in message, and the undo step is then taken back.
  const uint32_t node = e.network.mergeRoadEnd(st.joinSource.road, st.joinSource.atEnd ? 1 : 0,
                                               hit.id, hit.s, &message);
  if (node != 0) {
    for (const Road& r : e.network.roads) e.markRoadDirty(r.id);
    e.markNodeDirty(node);
    e.network.autoTunnels();
    e.dirty = true;
    setStatus(e, "The road now joins as lanes", 3.0f);
  } else {
    e.dropLastUndo();
    setStatus(e, message, 3.0f);
  }
  // The source is cleared after a refusal too, so another try starts with picking the end again.
  st.joinSource = JoinSource{};
}

// The drag of a width point; false when it ended.
void widthDrag(Editor& e, const Editor::LaneToolInput& in, const Ray& ray) {
  WidthEdit& w = e.lanes.widthEdit;
  Road* road = e.network.findRoad(w.road);
  const RoadGeo* geo = road ? e.geoCache.findRoad(w.road) : nullptr;
  // The drag ends on release, and also when the road, its geometry or the lane is gone. No undo
  // step is pushed here because widthInput pushed one when the drag began.
  if (!geo || !in.leftDown || w.lane < 0 || size_t(w.lane) >= road->profile.lanes.size()) {
    w.dragging = false;
    return;
  }
  Profile& p = road->profile;
  const CurveFrame frame = geo->curve.frameAt(w.s);
  // For lane 2, a positive side means boundary 3 and any other side boundary 2.
  const int32_t b = w.lane + (w.side > 0 ? 1 : 0);
  const float d = p.boundaryAt(b, w.s);
  const float h = p.laneHeightAt(w.s, d);
  vec3 point;
  // The pointer is placed on a level plane at the height of the edge. When the ray misses it, the
  // edge stays put for this frame and the drag goes on.
  if (!rayAtHeight(ray, frame.pos.y + h, point)) return;
  const float u = clampDraggedEdge(p, w.lane, w.side, w.s, draggedOffset(frame, point));
  // The change is measured from where the edge is now, which includes the earlier frames of the
  // drag. With the edge at 3.5 and the pointer at 3.8, 0.3 is added; if the pointer then rests,
  // the next delta is about 0 and no rebuild is asked for.
  const float delta = u - d;
  if (std::abs(delta) > 0.001f) {
    p.addWidthPoint(w.lane, w.side, w.s, delta, e.lanes.taperShape);
    e.markRoadDirty(w.road);
    e.dirty = true;
  }
  char text[96];
  // The width is read after the change, so the text shows the new value. Lanes count from 0 in the
  // profile but from 1 in the text.
  std::snprintf(text, sizeof text, "Lane %d: %.2f m wide at %.0f m", w.lane + 1,
                double(p.laneWidthAt(w.lane, w.s)), double(w.s));
  setStatus(e, text, 2.0f);
}

// Extends the stroke that paintInput started and paints it when the button is released. Until then
// the road's profile is untouched, so the whole stroke is one undo step.
void paintDrag(Editor& e, const Editor::LaneToolInput& in, const Ray& ray) {
  LanesState& st = e.lanes;
  PaintStroke& stroke = st.paintStroke;
  if (!e.uiHasMouse) {
    const PickHit hit = e.pickLane(ray);
    // Only s1 follows the pointer, and only on the stroke's own road. Over another road or the
    // interface it keeps its last value; the boundary stays the one first clicked.
    if (hit.kind == ItemLane && hit.id == stroke.road) stroke.s1 = snapToStep(hit.s, st.alongSnap);
  }
  if (in.leftDown) return;
  Road* road = e.network.findRoad(stroke.road);
  // The stroke lives across frames, so its road and boundary are checked again here. If either no
  // longer fits, the stroke is dropped without an undo step.
  if (road && stroke.boundary >= 0 && size_t(stroke.boundary) < road->profile.marks.size()) {
    e.pushUndo();
    const std::string text =
        applyPaintStroke(road->profile, stroke, st.paintRoadLine, st.paintMarking);
    setStatus(e, text, 3.0f);
    e.markRoadDirty(road->id);
    e.dirty = true;
  }
  stroke = PaintStroke{};
}

// Fills the preview on every frame over a lane, and on a click applies that same preview, so the
// map gets what was shown.
void changeInput(Editor& e, const Editor::LaneToolInput& in, const PickHit& hit) {
  LanesState& st = e.lanes;
  const Road* road = e.network.findRoad(hit.id);
  if (!road || hit.index < 0 || size_t(hit.index) >= road->profile.lanes.size()) return;
  const float s = snapToStep(hit.s, st.alongSnap);
  int32_t lane = hit.index;
  const ProfileLane& picked = road->profile.lanes[size_t(lane)];
  // Over a lane that is neither drivable, parking nor bike, the change goes to the nearest traffic
  // lane instead. When there is none (-1), the lane under the pointer is kept.
  if (!picked.isDrivable() && picked.type != LaneParking && picked.type != LaneBike) {
    const int32_t nearest = e.nearestTrafficLane(hit.id, lane, s);
    if (nearest != -1) lane = nearest;
  }
  LanePreview& pv = st.lanePreview;
  pv.road = hit.id;
  pv.lane = lane;
  pv.s = s;
  pv.valid = e.previewLaneChange(hit.id, lane, s, pv.profile, pv.message, pv.note);
  if (!in.leftClicked) return;
  if (!pv.valid) {
    setStatus(e, pv.message, 4.0f);
    return;
  }
  e.pushUndo();
  // The side must be read before the next line replaces the profile: road points at the same road,
  // so afterwards the index could mean another lane.
  const int32_t side = road->profile.laneSide(lane);
  e.network.findRoad(hit.id)->profile = pv.profile;
  e.markRoadDirty(hit.id);
  e.dirty = true;
  e.selected = ItemRef{ItemLane, hit.id, laneAfterChange(st.laneChangeKind, lane, side)};
  // Its lane indices belong to the old profile and may point at other lanes now.
  e.laneSelection.clear();
  std::string text = laneChangeTitle(st.laneChangeKind);
  if (!pv.note.empty()) text += " (" + pv.note + ")";
  setStatus(e, text, 3.0f);
}

// Finds the lane edge for the pointer and any width point close to it, then either removes that
// point or starts a drag that widthDrag continues. Without a lane hit it only clears the hover.
void widthInput(Editor& e, const Editor::LaneToolInput& in, const PickHit& hit) {
  LanesState& st = e.lanes;
  st.widthEdit.hover = false;
  Road* road = hit.kind == ItemLane ? e.network.findRoad(hit.id) : nullptr;
  const RoadGeo* geo = road ? e.geoCache.findRoad(hit.id) : nullptr;
  if (!geo || hit.index < 0 || size_t(hit.index) >= road->profile.lanes.size()) return;
  Profile& p = road->profile;
  const int32_t side = tarvane::laneEdgeSide(p, hit.index, hit.s, hit.t);
  const int32_t b = hit.index + (side > 0 ? 1 : 0);
  float s = snapToStep(std::clamp(hit.s, 0.0f, geo->curve.length), st.alongSnap);
  std::vector<vec2> pixels;
  std::vector<float> along;
  if (size_t(b) < p.shape.size()) {
    for (const WidthPoint& wp : p.shape[size_t(b)]) {
      const float t = p.boundaryAt(b, wp.s);
      vec2 px;
      // A point that has no place on the screen is left out of both lists, so an index into pixels
      // always fits along as well.
      if (!e.worldToScreen(geo->curve.pointAt(wp.s, t, p.laneHeightAt(wp.s, t)), px)) continue;
      pixels.push_back(px);
      along.push_back(wp.s);
    }
  }
  const int32_t under = nearestPixel(pixels, e.mousePos, kWidthPointGrab);
  // An existing point's own s replaces the snapped one, so the edit reaches that point and does
  // not put another beside it.
  if (under >= 0) s = along[size_t(under)];
  WidthEdit& w = st.widthEdit;
  w = WidthEdit{true, false, hit.id, hit.index, side, s, hit.t, under >= 0};
  // A menu request or Alt with a left click removes the point under the pointer. The return below
  // keeps that same click from starting a drag.
  if (w.onPoint && (e.contextMenu.contextMenuRequest || (in.leftClicked && in.alt))) {
    // The right-click is the point's: no menu opens.
    e.contextMenu.contextMenuRequest = false;
    e.pushUndo();
    p.removeWidthPoints(w.lane, w.side, w.s);
    e.markRoadDirty(hit.id);
    e.dirty = true;
    w = WidthEdit{};
    setStatus(e, "Width point removed", 2.0f);
    return;
  }
  if (!in.leftClicked) return;
  e.pushUndo();  // one step for the whole drag
  // A click on a bare edge first puts in a point with a delta of 0, which the frames of the drag
  // then move.
  if (!w.onPoint) {
    p.addWidthPoint(w.lane, w.side, w.s, 0.0f, st.taperShape);
    e.markRoadDirty(hit.id);
    e.dirty = true;
  }
  w.onPoint = true;
  // From the next frame on, laneToolFrame sends the input to widthDrag until this flag is cleared.
  w.dragging = true;
  e.selected = ItemRef{ItemLane, hit.id, hit.index};
  e.laneSelection.clear();
}

// Previews the ramp under the pointer and adds it on a click. `last` is the preview of the frame
// before; its verdict is reused while nothing has changed, because a full trial copies the whole
// network.
void rampInput(Editor& e, const Editor::LaneToolInput& in, const PickHit& hit,
               const LanePreview& last) {
  LanesState& st = e.lanes;
  const float s = snapToStep(hit.s, st.alongSnap);
  const int32_t nearest = e.nearestTrafficLane(hit.id, hit.index, s);
  const int32_t lane = nearest != -1 ? nearest : hit.index;
  st.ramp.takeRoom = st.takeRoomFromEdge;
  LanePreview& pv = st.lanePreview;
  pv.road = hit.id;
  pv.lane = lane;
  pv.s = s;
  std::string local;
  // The curve is computed on every frame, since laneToolFrame has just cleared it. Only the trial
  // below is saved between frames.
  pv.valid = e.network.rampCurve(hit.id, lane, s, st.ramp, pv.curve, &local);
  if (pv.valid) {
    // With the pointer resting on one road, lane and s, the first frame runs the trial and the
    // later ones copy its result. rampStale forces a new trial at the same spot.
    if (last.road != pv.road || last.lane != lane || last.s != s || st.rampStale) {
      Network trial = e.network;  // the map stays untouched until the click
      pv.valid = trial.addRamp(hit.id, lane, s, st.ramp, &pv.message, &pv.note) != 0;
      ++st.rampTrials;
      st.rampStale = false;
    } else {
      pv.valid = last.valid;
      pv.message = last.message;
      pv.note = last.note;
    }
  }
  // The curve's own reason is used only when the trial gave none, as when the curve failed and no
  // trial ran.
  if (!pv.valid && pv.message.empty()) pv.message = local;
  if (!in.leftClicked) return;
  if (!pv.valid) {
    setStatus(e, pv.message, 4.0f);
    return;
  }
  e.pushUndo();
  std::string message, note;
  // The real call can still refuse, so its result is checked like the trial's and the undo step
  // dropped on 0.
  const uint32_t id = e.network.addRamp(hit.id, lane, s, st.ramp, &message, &note);
  if (id == 0) {
    e.dropLastUndo();
    setStatus(e, message, 4.0f);
    return;
  }
  e.network.autoTunnels();
  markEverything(e);
  e.selected = ItemRef{ItemRoad, id, -1};
  e.dirty = true;
  static const char* const titles[] = {"Exit ramp added", "Entrance ramp added",
                                       "The lanes split off into a road"};
  // The clamp keeps the index inside the kinds: kind 1 reads "Entrance ramp added", and a kind
  // below 0 reads as 0.
  std::string text = titles[std::clamp(st.ramp.kind, 0, kRampKindCount - 1)];
  if (!note.empty()) text += " (" + note + ")";
  setStatus(e, text + ": reshape it with the Select tool", 4.0f);
}

void paintInput(Editor& e, const Editor::LaneToolInput& in, const PickHit& hit) {
  LanesState& st = e.lanes;
  st.paintHover = PaintStroke{};
  const Road* road = hit.kind == ItemLane ? e.network.findRoad(hit.id) : nullptr;
  if (!road) return;
  const int32_t side = tarvane::laneEdgeSide(road->profile, hit.index, hit.s, hit.t);
  const int32_t boundary = side > 0 ? hit.index + 1 : hit.index;
  const float s = snapToStep(hit.s, st.alongSnap);
  st.paintHover = PaintStroke{false, hit.id, boundary, s, s};
  // A click starts a stroke of no length, s0 equal to s1. laneToolFrame then calls paintDrag while
  // it is active.
  if (in.leftClicked) st.paintStroke = PaintStroke{true, hit.id, boundary, s, s};
}

// Draws the outline of an area point by point. The keys come before the interface check, so they
// work with the pointer over a panel; Backspace and Enter are ignored while text is being typed.
void areaInput(Editor& e, const Editor::LaneToolInput& in, const Ray& ray) {
  AreaDraft& draft = e.lanes.areaDraft;
  if (in.escape) draft.clear();
  if (!e.typing) {
    if (in.backspace && !draft.points.empty()) {
      draft.points.pop_back();
      // With its last point gone the outline belongs to no road, so the next one may begin on a
      // different road.
      if (draft.points.empty()) draft.road = 0;
    }
    if (in.enter && outlineCanFinish(draft)) {
      e.finishArea();
      return;
    }
  }
  draft.hoverValid = false;
  if (e.uiHasMouse) return;
  const PickHit hit = e.pickRoad(ray, 0);
  const Road* road = hit.kind == ItemRoad ? e.network.findRoad(hit.id) : nullptr;
  if (!road) return;
  // Before an outline is begun, existing areas take the pointer and a click selects one. Once it
  // has a point they are passed over, so an outline may run across them.
  if (draft.points.empty()) {
    for (const Area& area : e.network.areas) {
      if (area.road != hit.id || !pointInPolygon(area.pts, hit.s, hit.t)) continue;
      e.hover = PickHit{ItemArea, area.id, -1, hit.point, 0.0f, 0.0f, hit.dist - 0.05f};
      if (in.leftClicked) e.selected = ItemRef{ItemArea, area.id, -1};
      return;
    }
  }
  // An outline stays on the road of its first point, because its coordinates are measured along
  // that road.
  if (draft.road != 0 && draft.road != hit.id) return;
  const vec2 point = clampToRoad(road->profile, hit.s, hit.t);
  draft.hover = point;
  draft.hoverValid = true;
  if (!in.leftClicked) return;
  // A click near the first point closes the outline instead of adding a point. The distance is
  // measured in screen pixels, so the grab radius does not change with the zoom.
  if (outlineCanFinish(draft)) {
    const RoadGeo* geo = e.geoCache.findRoad(hit.id);
    const vec2 first = draft.points.front();
    vec2 px;
    if (geo &&
        e.worldToScreen(
            geo->curve.pointAt(first.x, first.y, road->profile.laneHeightAt(first.x, first.y)),
            px) &&
        glm::distance(px, e.mousePos) <= kFirstPointGrab) {
      e.finishArea();
      return;
    }
  }
  if (draft.road == 0) draft.road = hit.id;
  draft.points.push_back(point);
}

}  // namespace

// Runs once per frame and hands the input to the current mode. Joining, areas and running drags
// come first and return, because they deal with the interface and the button themselves; the other
// modes share one lane pick and a filtered click.
void laneToolFrame(Editor& editor, const Editor::LaneToolInput& in) {
  LanesState& st = editor.lanes;
  st.laneHover = PickHit{};
  // The copy must be taken before the reset, as rampInput compares this frame with it.
  const LanePreview last = st.lanePreview;
  resetPreview(st.lanePreview);
  const Ray ray = editor.mouseRay();

  if (st.lanesMode == LanesJoin) {
    joinInput(editor, in, ray);
    return;
  }
  // A running drag gets the unfiltered input, so releasing the button over the interface still
  // ends it.
  if (st.lanesMode == LanesWidth && st.widthEdit.dragging) {
    widthDrag(editor, in, ray);
    return;
  }
  if (st.lanesMode == LanesPaint && st.paintStroke.active) {
    paintDrag(editor, in, ray);
    return;
  }
  if (st.lanesMode == LanesAreas) {
    areaInput(editor, in, ray);
    return;
  }
  PickHit hit;
  if (!editor.uiHasMouse) {
    hit = editor.pickLane(ray);
    if (hit.kind == ItemLane) st.laneHover = hit;
  }
  const bool laneHit = hit.kind == ItemLane;
  const bool click = in.leftClicked && !editor.uiHasMouse;
  Editor::LaneToolInput here = in;
  // Clicks over the interface are removed here, so the modes below need no check of their own.
  here.leftClicked = click;
  switch (st.lanesMode) {
    case LanesPick:
      editor.hover = laneHit ? hit : PickHit{};
      if (click)
        pickLaneClick(editor.selected, editor.laneSelection, laneHit ? hit.ref() : ItemRef{},
                      in.mods);
      break;
    case LanesChange:
      if (laneHit) changeInput(editor, here, hit);
      break;
    case LanesWidth:
      // Called without a lane hit too, as is paintInput, because both must clear the hover left by
      // the frame before.
      widthInput(editor, here, hit);
      break;
    case LanesRamps:
      if (laneHit) rampInput(editor, here, hit, last);
      break;
    case LanesPaint:
      paintInput(editor, here, hit);
      break;
    default:
      break;
  }
}

}  // namespace tarvane
