// The Lanes tool's rules and its frame on the map, one frame of input at a
// time, without the interface: tools/ui/lanes_input.cpp reads the mouse and
// keys and lends it the Editor's map, selection and history.
#include "tools/lanes_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "model/enums.h"
#include "model/plan_geometry.h"

namespace tarvane {

// With a step of 5, 12.4 becomes 10 and 12.5 becomes 15. A zero, negative or NaN step returns the
// value as it is.
float snapToStep(float value, float step) {
  if (!(step > 0.0f)) return value;
  return std::round(value / step) * step;  // round() takes halves away from zero
}

// The tool names a change as seen along the road, the profile as its traffic meets it. For a lane
// running against the road, ChangeLaneEnds therefore becomes LaneBegins. A direction of 0 counts
// as along the road.
LaneChangeCall laneChangeCall(int32_t kind, int32_t dir, int32_t side, uint8_t shape) {
  LaneChangeCall call;
  const bool along = dir >= 0;
  switch (kind) {
    case ChangeLaneEnds:
      call.code = along ? LaneEnds : LaneBegins;
      break;
    case ChangeLaneBegins:
      call.code = along ? LaneBegins : LaneEnds;
      break;
    default:
      // Covers ChangeAddLane and ChangeTurnPocket, which share their codes and differ only in the
      // side.
      call.code = along ? NewLaneBegins : NewLaneEnds;
      break;
  }
  // A turn pocket opens on the inside.
  call.side = kind == ChangeTurnPocket ? -side : side;
  call.shape = shape;
  // The gentle end swaps with the direction too. Both tests read the shape passed in, not
  // call.shape, so the second cannot undo the first.
  if (!along && shape == TaperGentleStart) call.shape = TaperGentleEnd;
  if (!along && shape == TaperGentleEnd) call.shape = TaperGentleStart;
  return call;
}

const char* laneChangeTitle(int32_t kind) {
  static const char* const titles[] = {"The lane ends here", "The lane begins here",
                                       "A lane is added here", "A turn pocket opens here"};
  return titles[std::clamp(kind, 0, kLaneToolChangeCount - 1)];
}

// A lane inserted on the negative side takes the picked lane's index and pushes that lane up by
// one. For lane 2 with laneSide 1, a turn pocket goes to side -1 and gives 3, while an added lane
// gives 2.
int32_t laneAfterChange(int32_t kind, int32_t lane, int32_t laneSide) {
  if (kind != ChangeAddLane && kind != ChangeTurnPocket) return lane;
  const int32_t side = kind == ChangeTurnPocket ? -laneSide : laneSide;
  return side < 0 ? lane + 1 : lane;
}

// A drivable lane is returned at once, whatever its width at s. Otherwise candidates must be wider
// than 0.5 m there, which skips lanes tapered away at that point. On a tie the lower index wins:
// from lane 2, lane 1 comes before 3. Returns -1 when nothing fits.
int32_t nearestTrafficLane(const Network& network, uint32_t road, int32_t lane, float s) {
  const Road* r = network.findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return -1;
  const Profile& p = r->profile;
  if (p.lanes[size_t(lane)].isDrivable()) return lane;
  int32_t best = -1;
  for (int32_t i = 0; i < int32_t(p.lanes.size()); ++i) {
    if (!p.lanes[size_t(i)].isDrivable() || p.laneWidthAt(i, s) <= 0.5f) continue;
    if (best < 0 || std::abs(i - lane) < std::abs(best - lane)) best = i;
  }
  return best;
}

int32_t laneEdgeSide(const Profile& profile, int32_t lane, float s, float t) {
  const float middle = 0.5f * (profile.boundaryAt(lane, s) + profile.boundaryAt(lane + 1, s));
  // A point exactly on the middle counts as the left edge.
  return t > middle ? 1 : -1;
}

// Works on a copy and leaves the network untouched. A missing road, geometry or lane returns false
// without a message. profile may have been written even when the result is false, so use it only
// after true.
bool previewLaneChange(const Network& network, const GeoCache& cache, const LanesState& state,
                       uint32_t road, int32_t lane, float s, Profile& profile, std::string& message,
                       std::string& note) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? cache.findRoad(road) : nullptr;
  if (!geo || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return false;
  const int32_t type = r->profile.lanes[size_t(lane)].type;
  if (!laneType(type)->traffic && type != LaneParking && type != LaneBus && type != LaneBike &&
      type != LaneShoulder) {
    message =
        std::string("Lane changes are for traffic lanes, not a ") + laneType(type)->name + " lane.";
    return false;
  }
  const LaneChangeCall call = laneChangeCall(state.laneChangeKind, r->laneDirection(lane),
                                             r->profile.laneSide(lane), state.taperShape);
  profile = r->profile;
  return profile.addLaneChange(call.code, lane, call.side, s, state.taperLength, geo->curve.length,
                               &message, call.shape, &note, state.takeRoomFromEdge);
}

// The radius itself does not count as a hit, and of equally near points the first wins.
int32_t nearestPixel(const std::vector<vec2>& pixels, vec2 mouse, float radius) {
  int32_t best = -1;
  float bestD = radius;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const float d = glm::distance(pixels[i], mouse);
    if (d < bestD) best = int32_t(i), bestD = d;
  }
  return best;
}

// Stops the dragged edge 0.1 m short of the lane's other edge, so a drag cannot close or invert
// the lane. With the left boundary at 1.0, a right edge pulled to 0.5 stays at 1.1.
float clampDraggedEdge(const Profile& profile, int32_t lane, int32_t side, float s, float u) {
  if (side < 1) return std::min(u, profile.boundaryAt(lane + 1, s) - 0.1f);
  return std::max(u, profile.boundaryAt(lane, s) + 0.1f);
}

float draggedOffset(const CurveFrame& frame, vec3 point) {
  const vec3 flat(frame.lateral.x, 0.0f, frame.lateral.z);
  const float len = glm::length(flat);
  if (len <= 0.0f) return 0.0f;
  return glm::dot(point - frame.pos, flat / len) / std::max(len, 0.2f);
}

// A click acts on the whole boundary, a longer stroke on its stretch alone. stroke.boundary must
// be a valid index into profile.marks, which paintDrag checks before calling.
std::string applyPaintStroke(Profile& profile, const PaintStroke& stroke, bool paintRoadLine,
                             int32_t paintMarking) {
  const int32_t b = stroke.boundary;
  char text[160];
  if (strokeIsClick(stroke)) {
    // Painting the road line leaves the boundary's own mark alone and only drops the stretches
    // laid over it.
    if (!paintRoadLine) profile.marks[size_t(b)] = paintMarking;
    if (size_t(b) < profile.spans.size()) profile.spans[size_t(b)].clear();
    if (!profile.hasSpans()) profile.clearSpans();
    if (paintRoadLine) return "The line is the road's own again";
    return std::string(markingName(paintMarking)) + " the whole way along";
  }
  // Over a stretch, the road line is painted as a span carrying the boundary's own mark, which
  // replaces what was painted there.
  const int32_t mark = paintRoadLine ? profile.marks[size_t(b)] : paintMarking;
  profile.setMarkSpan(b, stroke.s0, stroke.s1, mark);
  // A stroke drawn backwards has s0 above s1, so the text puts them in order.
  std::snprintf(text, sizeof text, "%s from %.0f to %.0f m", markingName(mark),
                double(std::min(stroke.s0, stroke.s1)), double(std::max(stroke.s0, stroke.s1)));
  return text;
}

// Keeps laneSelection either empty or at two lanes or more; a single lane lives in selected alone.
// With A selected, a modified click on B gives the list A, B and selects B. A second one removes
// B, selects A and empties the list.
void pickLaneClick(ItemRef& selected, std::vector<ItemRef>& laneSelection, const ItemRef& lane,
                   bool mods) {
  if (lane.kind != ItemLane) {
    // A modified click beside the lanes is taken as a miss and keeps the selection.
    if (mods) return;
    selected = ItemRef{};
    laneSelection.clear();
    return;
  }
  if (!mods || selected.kind != ItemLane) {
    selected = lane;
    laneSelection.clear();
    return;
  }
  // The lane selected so far joins the list first, or the new lane would replace it instead of
  // adding to it.
  if (laneSelection.empty()) laneSelection.push_back(selected);
  const auto it = std::find(laneSelection.begin(), laneSelection.end(), lane);
  if (it == laneSelection.end()) {
    laneSelection.push_back(lane);
    selected = lane;
  } else {
    laneSelection.erase(it);
    // After a removal the last listed lane becomes the selected one, or none if the clicked lane
    // was the only one.
    selected = laneSelection.empty() ? ItemRef{} : laneSelection.back();
  }
  if (laneSelection.size() < 2) laneSelection.clear();
}

void setLanesMode(LanesState& state, int32_t mode) {
  // Choosing the current mode again returns here, so an outline or join in progress survives. A
  // real switch drops all unfinished work.
  if (state.lanesMode == mode) return;
  state.lanesMode = mode;
  state.joinSource = JoinSource{};
  state.lanePreview = LanePreview{};
  state.widthEdit = WidthEdit{};
  state.paintStroke = PaintStroke{};
  state.areaDraft.clear();
  state.rampStale = true;
}

bool isLaneSelected(const ItemRef& selected, const std::vector<ItemRef>& laneSelection,
                    uint32_t road, int32_t lane) {
  const ItemRef item{ItemLane, road, lane};
  // Both places are checked because a single selection leaves laneSelection empty.
  return selected == item ||
         std::find(laneSelection.begin(), laneSelection.end(), item) != laneSelection.end();
}

vec2 clampToRoad(const Profile& profile, float s, float t) {
  const float lo = profile.boundaryAt(0, s);
  const float hi = profile.boundaryAt(int32_t(profile.lanes.size()), s);
  // std::clamp needs its limits in order, so where the outer boundaries cross the upper limit is
  // raised to the lower one.
  return vec2(s, std::clamp(t, lo, std::max(lo, hi)));
}

void finishArea(const LaneToolContext& c) {
  if (!outlineCanFinish(c.state.areaDraft) || !c.network.findRoad(c.state.areaDraft.road)) return;
  c.pushUndo();
  // The step comes before any change. When no id is left it is dropped again, and the draft stays
  // as it was.
  if (!c.network.idsLeft(1)) {
    c.dropLastUndo();
    c.status(c.network.noIdLeftText(), 4.0f);
    return;
  }
  Area area;
  area.id = c.network.nextId++;
  area.road = c.state.areaDraft.road;
  area.kind = c.state.areaKind;
  area.pts = c.state.areaDraft.points;
  area.height = 0.15f;
  c.network.areas.push_back(area);
  c.markRoad(area.road);
  c.dirty = true;
  c.selected = ItemRef{ItemArea, area.id, -1};
  // Cleared last, since the new area takes its road and points from the draft.
  c.state.areaDraft.clear();
  c.status(std::string(areaKindName(area.kind)) + " added", 3.0f);
}

namespace {

// profile keeps its old content, so read it only after a lane change preview has succeeded.
void resetPreview(LanePreview& preview) {
  preview.valid = false;
  preview.road = 0;
  preview.lane = -1;
  preview.s = 0.0f;
  preview.message.clear();
  preview.note.clear();
  preview.curve.clear();
}

void markEverything(const LaneToolContext& c) {
  for (const Road& r : c.network.roads) c.markRoad(r.id);
  for (const Node& n : c.network.nodes) c.markNode(n.id);
}

// Joining takes two clicks: the first stores a free road end in joinSource, the second merges it
// into the road under the pointer. Escape is handled before the uiHasMouse test, so it also works
// over the interface.
void joinInput(const LaneToolContext& c, const LaneToolInput& in, const Ray& ray) {
  LanesState& st = c.state;
  if (in.escape) st.joinSource = JoinSource{};
  if (c.uiHasMouse) return;
  if (st.joinSource.road == 0) {
    const PickHit h = pickHandle(c.scene, c.mouse, 0);
    // Only a node with a single road is a free end; other nodes are neither hovered nor accepted.
    if (h.kind != ItemNode || c.network.nodeDegree(h.id) != 1) {
      c.hover = PickHit{};
      return;
    }
    c.hover = h;
    if (!in.leftClicked) return;
    // The node has one road, so the first match is the right one. atEnd records whether the node
    // is that road's b.
    for (const Road& r : c.network.roads) {
      if (r.a != h.id && r.b != h.id) continue;
      st.joinSource = JoinSource{r.id, r.b == h.id};
      break;
    }
    return;
  }
  if (!in.leftClicked) return;
  const PickHit hit = pickRoad(c.scene, ray, st.joinSource.road);
  // A click that misses the roads keeps the source, so the second click can be tried again.
  if (hit.kind != ItemRoad) return;
  c.pushUndo();
  std::string message;
  const uint32_t node = c.network.mergeRoadEnd(st.joinSource.road, st.joinSource.atEnd ? 1 : 0,
                                               hit.id, hit.s, &message);
  if (node != 0) {
    // The roads are marked as a whole, because the merge and autoTunnels are not confined to the
    // two picked.
    for (const Road& r : c.network.roads) c.markRoad(r.id);
    c.markNode(node);
    c.network.autoTunnels();
    c.dirty = true;
    c.status("The road now joins as lanes", 3.0f);
  } else {
    c.dropLastUndo();
    c.status(message, 3.0f);
  }
  // The source is forgotten after a failed merge as well, so the next join starts with a new end.
  st.joinSource = JoinSource{};
}

// The drag of a width point; false when it ended.
void widthDrag(const LaneToolContext& c, const LaneToolInput& in, const Ray& ray) {
  // Takes no undo step, since widthInput took one for the whole drag. The drag ends when the
  // button is up or when the road, its geometry or the lane is gone.
  WidthEdit& w = c.state.widthEdit;
  Road* road = c.network.findRoad(w.road);
  const RoadGeo* geo = road ? c.cache.findRoad(w.road) : nullptr;
  if (!geo || !in.leftDown || w.lane < 0 || size_t(w.lane) >= road->profile.lanes.size()) {
    w.dragging = false;
    return;
  }
  Profile& p = road->profile;
  const CurveFrame frame = geo->curve.frameAt(w.s);
  const int32_t b = w.lane + (w.side > 0 ? 1 : 0);
  const float d = p.boundaryAt(b, w.s);
  const float h = p.laneHeightAt(w.s, d);
  vec3 point;
  // The pointer is read on a level plane at the height of the edge. If the ray gives no point
  // there, the width stays as it is for this frame.
  if (!rayAtHeight(ray, frame.pos.y + h, point)) return;
  const float u = clampDraggedEdge(p, w.lane, w.side, w.s, draggedOffset(frame, point));
  // Measured from where the boundary is now, not from where the drag began, because earlier frames
  // have already moved it. Differences up to 1 mm are ignored, so a resting pointer does not keep
  // rebuilding the road.
  const float delta = u - d;
  if (std::abs(delta) > 0.001f) {
    p.addWidthPoint(w.lane, w.side, w.s, delta, c.state.taperShape);
    c.markRoad(w.road);
    c.dirty = true;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Lane %d: %.2f m wide at %.0f m", w.lane + 1,
                double(p.laneWidthAt(w.lane, w.s)), double(w.s));
  c.status(text, 2.0f);
}

// The map changes only on release, which makes the stroke one undo step. Until then s1 follows the
// pointer, and off the stroke's road or over the interface it keeps its last value. Letting go
// there still finishes the stroke.
void paintDrag(const LaneToolContext& c, const LaneToolInput& in, const Ray& ray) {
  LanesState& st = c.state;
  PaintStroke& stroke = st.paintStroke;
  if (!c.uiHasMouse) {
    const PickHit hit = pickLane(c.scene, ray);
    if (hit.kind == ItemLane && hit.id == stroke.road) stroke.s1 = snapToStep(hit.s, st.alongSnap);
  }
  if (in.leftDown) return;
  Road* road = c.network.findRoad(stroke.road);
  // The road is looked up anew and the boundary checked before applyPaintStroke indexes the marks
  // with it. If either fails, the stroke ends without an undo step.
  if (road && stroke.boundary >= 0 && size_t(stroke.boundary) < road->profile.marks.size()) {
    c.pushUndo();
    const std::string text =
        applyPaintStroke(road->profile, stroke, st.paintRoadLine, st.paintMarking);
    c.status(text, 3.0f);
    c.markRoad(road->id);
    c.dirty = true;
  }
  stroke = PaintStroke{};
}

void changeInput(const LaneToolContext& c, const LaneToolInput& in, const PickHit& hit) {
  LanesState& st = c.state;
  const Road* road = c.network.findRoad(hit.id);
  if (!road || hit.index < 0 || size_t(hit.index) >= road->profile.lanes.size()) return;
  const float s = snapToStep(hit.s, st.alongSnap);
  int32_t lane = hit.index;
  const ProfileLane& picked = road->profile.lanes[size_t(lane)];
  // Parking and bike lanes are worked on as picked. Over other lanes that are not drivable the
  // nearest traffic lane stands in; if there is none, the picked lane stays and previewLaneChange
  // judges it.
  if (!picked.isDrivable() && picked.type != LaneParking && picked.type != LaneBike) {
    const int32_t nearest = nearestTrafficLane(c.network, hit.id, lane, s);
    if (nearest != -1) lane = nearest;
  }
  LanePreview& pv = st.lanePreview;
  pv.road = hit.id;
  pv.lane = lane;
  pv.s = s;
  // Tried every frame while a lane is under the pointer. A click then stores this very profile, so
  // what was previewed is what gets built.
  pv.valid =
      previewLaneChange(c.network, c.cache, st, hit.id, lane, s, pv.profile, pv.message, pv.note);
  if (!in.leftClicked) return;
  if (!pv.valid) {
    c.status(pv.message, 4.0f);
    return;
  }
  c.pushUndo();
  // Read before the profile is replaced: afterwards the same index may belong to the inserted
  // lane.
  const int32_t side = road->profile.laneSide(lane);
  c.network.findRoad(hit.id)->profile = pv.profile;
  c.markRoad(hit.id);
  c.dirty = true;
  c.selected = ItemRef{ItemLane, hit.id, laneAfterChange(st.laneChangeKind, lane, side)};
  // An inserted lane shifts the indices after it, so listed lanes could point at the wrong ones.
  c.laneSelection.clear();
  std::string text = laneChangeTitle(st.laneChangeKind);
  if (!pv.note.empty()) text += " (" + pv.note + ")";
  c.status(text, 3.0f);
}

void widthInput(const LaneToolContext& c, const LaneToolInput& in, const PickHit& hit) {
  LanesState& st = c.state;
  st.widthEdit.hover = false;
  Road* road = hit.kind == ItemLane ? c.network.findRoad(hit.id) : nullptr;
  const RoadGeo* geo = road ? c.cache.findRoad(hit.id) : nullptr;
  if (!geo || hit.index < 0 || size_t(hit.index) >= road->profile.lanes.size()) return;
  Profile& p = road->profile;
  const int32_t side = tarvane::laneEdgeSide(p, hit.index, hit.s, hit.t);
  const int32_t b = hit.index + (side > 0 ? 1 : 0);
  // The hit is clamped to the road first, then snapped. The shape list is tested below because it
  // may hold fewer entries than there are boundaries.
  float s = snapToStep(std::clamp(hit.s, 0.0f, geo->curve.length), st.alongSnap);
  std::vector<vec2> pixels;
  std::vector<float> along;
  if (size_t(b) < p.shape.size()) {
    for (const WidthPoint& wp : p.shape[size_t(b)]) {
      const float t = p.boundaryAt(b, wp.s);
      vec2 px;
      // A point that cannot be projected is left out of both lists, which keeps pixels and along
      // matched by index.
      if (!worldToScreen(c.scene.camera, c.scene.viewport,
                         geo->curve.pointAt(wp.s, t, p.laneHeightAt(wp.s, t)), px))
        continue;
      pixels.push_back(px);
      along.push_back(wp.s);
    }
  }
  const int32_t under = nearestPixel(pixels, c.mouse, kWidthPointGrab);
  // A grabbed point gives its own s in place of the snapped one, so dragging or removing addresses
  // exactly that point.
  if (under >= 0) s = along[size_t(under)];
  WidthEdit& w = st.widthEdit;
  w = WidthEdit{true, false, hit.id, hit.index, side, s, hit.t, under >= 0};
  // Handled before the ordinary click, otherwise Alt with a left click would start a drag on the
  // point it should remove.
  if (w.onPoint && (c.contextMenuRequest || (in.leftClicked && in.alt))) {
    // The right-click is the point's: no menu opens.
    c.contextMenuRequest = false;
    c.pushUndo();
    p.removeWidthPoints(w.lane, w.side, w.s);
    c.markRoad(hit.id);
    c.dirty = true;
    w = WidthEdit{};
    c.status("Width point removed", 2.0f);
    return;
  }
  if (!in.leftClicked) return;
  c.pushUndo();  // one step for the whole drag
  if (!w.onPoint) {
    // A new point starts with no shift, so pressing the button alone does not change the width;
    // widthDrag moves it in the following frames.
    p.addWidthPoint(w.lane, w.side, w.s, 0.0f, st.taperShape);
    c.markRoad(hit.id);
    c.dirty = true;
  }
  w.onPoint = true;
  w.dragging = true;
  c.selected = ItemRef{ItemLane, hit.id, hit.index};
  c.laneSelection.clear();
}

// The curve is computed every frame, but the full trial copies the whole network. It therefore
// runs only when the road, lane or s differs from the last preview or rampStale is set. Code that
// changes something else the trial depends on must set rampStale, or the old verdict stays.
void rampInput(const LaneToolContext& c, const LaneToolInput& in, const PickHit& hit,
               const LanePreview& last) {
  LanesState& st = c.state;
  const float s = snapToStep(hit.s, st.alongSnap);
  const int32_t nearest = nearestTrafficLane(c.network, hit.id, hit.index, s);
  const int32_t lane = nearest != -1 ? nearest : hit.index;
  st.ramp.takeRoom = st.takeRoomFromEdge;
  LanePreview& pv = st.lanePreview;
  pv.road = hit.id;
  pv.lane = lane;
  pv.s = s;
  std::string local;
  // The curve's error goes into local, so it is used only if no other message was set.
  pv.valid = c.network.rampCurve(hit.id, lane, s, st.ramp, pv.curve, &local);
  if (pv.valid) {
    if (last.road != pv.road || last.lane != lane || last.s != s || st.rampStale) {
      Network trial = c.network;  // the map stays untouched until the click
      pv.valid = trial.addRamp(hit.id, lane, s, st.ramp, &pv.message, &pv.note) != 0;
      ++st.rampTrials;
      st.rampStale = false;
    } else {
      // The preview was reset at the start of the frame, so the earlier verdict and its texts have
      // to be carried over.
      pv.valid = last.valid;
      pv.message = last.message;
      pv.note = last.note;
    }
  }
  if (!pv.valid && pv.message.empty()) pv.message = local;
  if (!in.leftClicked) return;
  if (!pv.valid) {
    c.status(pv.message, 4.0f);
    return;
  }
  c.pushUndo();
  std::string message, note;
  const uint32_t id = c.network.addRamp(hit.id, lane, s, st.ramp, &message, &note);
  // The trial's verdict may come from an earlier frame, so the real call is checked again and its
  // undo step dropped on failure.
  if (id == 0) {
    c.dropLastUndo();
    c.status(message, 4.0f);
    return;
  }
  c.network.autoTunnels();
  // Runs after autoTunnels so that the marks follow the last change to the network.
  markEverything(c);
  c.selected = ItemRef{ItemRoad, id, -1};
  c.dirty = true;
  static const char* const titles[] = {"Exit ramp added", "Entrance ramp added",
                                       "The lanes split off into a road"};
  std::string text = titles[std::clamp(st.ramp.kind, 0, kRampKindCount - 1)];
  if (!note.empty()) text += " (" + note + ")";
  c.status(text + ": reshape it with the Select tool", 4.0f);
}

void paintInput(const LaneToolContext& c, const LaneToolInput& in, const PickHit& hit) {
  LanesState& st = c.state;
  st.paintHover = PaintStroke{};
  const Road* road = hit.kind == ItemLane ? c.network.findRoad(hit.id) : nullptr;
  if (!road) return;
  const int32_t side = tarvane::laneEdgeSide(road->profile, hit.index, hit.s, hit.t);
  const int32_t boundary = side > 0 ? hit.index + 1 : hit.index;
  const float s = snapToStep(hit.s, st.alongSnap);
  st.paintHover = PaintStroke{false, hit.id, boundary, s, s};
  // The stroke begins with s0 equal to s1. From the next frame laneToolFrame hands it to
  // paintDrag, which moves s1 and applies the result.
  if (in.leftClicked) st.paintStroke = PaintStroke{true, hit.id, boundary, s, s};
}

void areaInput(const LaneToolContext& c, const LaneToolInput& in, const Ray& ray) {
  AreaDraft& draft = c.state.areaDraft;
  if (in.escape) draft.clear();
  // Backspace and Enter belong to a text field while one is being typed in; Escape clears the
  // outline either way.
  if (!c.typing) {
    if (in.backspace && !draft.points.empty()) {
      draft.points.pop_back();
      // Without points the outline is tied to no road, so the next one can begin elsewhere.
      if (draft.points.empty()) draft.road = 0;
    }
    if (in.enter && outlineCanFinish(draft)) {
      finishArea(c);
      return;
    }
  }
  draft.hoverValid = false;
  if (c.uiHasMouse) return;
  const PickHit hit = pickRoad(c.scene, ray, 0);
  const Road* road = hit.kind == ItemRoad ? c.network.findRoad(hit.id) : nullptr;
  if (!road) return;
  // Existing areas can be picked only before an outline is begun. A first click inside one selects
  // it; later clicks there add points as usual.
  if (draft.points.empty()) {
    for (const Area& area : c.network.areas) {
      if (area.road != hit.id || !pointInPolygon(area.pts, hit.s, hit.t)) continue;
      c.hover = PickHit{ItemArea, area.id, -1, hit.point, 0.0f, 0.0f, hit.dist - 0.05f};
      if (in.leftClicked) c.selected = ItemRef{ItemArea, area.id, -1};
      return;
    }
  }
  // An outline's (s, t) values belong to one road, so the pointer counts for nothing over another.
  if (draft.road != 0 && draft.road != hit.id) return;
  const vec2 point = clampToRoad(road->profile, hit.s, hit.t);
  draft.hover = point;
  draft.hoverValid = true;
  if (!in.leftClicked) return;
  // Checked before the point is added, or the closing click would leave an extra corner beside the
  // first. Nearness is measured in pixels, so the grab range looks the same at any zoom.
  if (outlineCanFinish(draft)) {
    const RoadGeo* geo = c.cache.findRoad(hit.id);
    const vec2 first = draft.points.front();
    vec2 px;
    if (geo &&
        worldToScreen(
            c.scene.camera, c.scene.viewport,
            geo->curve.pointAt(first.x, first.y, road->profile.laneHeightAt(first.x, first.y)),
            px) &&
        glm::distance(px, c.mouse) <= kFirstPointGrab) {
      finishArea(c);
      return;
    }
  }
  if (draft.road == 0) draft.road = hit.id;
  draft.points.push_back(point);
}

}  // namespace

// Runs one frame in a fixed order: clear the hover and preview, let modes with their own picking
// or a running drag take over, then pick a lane for the rest. Drags go before the lane pick so
// that they continue when the pointer leaves the lane or enters the interface.
void laneToolFrame(const LaneToolContext& c, const LaneToolInput& in) {
  LanesState& st = c.state;
  st.laneHover = PickHit{};
  // Copied before the reset because rampInput compares against it to decide whether a new trial is
  // needed.
  const LanePreview last = st.lanePreview;
  resetPreview(st.lanePreview);
  const Ray ray = screenRay(c.scene.camera, c.scene.viewport, c.mouse);

  if (st.lanesMode == LanesJoin) {
    joinInput(c, in, ray);
    return;
  }
  if (st.lanesMode == LanesWidth && st.widthEdit.dragging) {
    widthDrag(c, in, ray);
    return;
  }
  if (st.lanesMode == LanesPaint && st.paintStroke.active) {
    paintDrag(c, in, ray);
    return;
  }
  if (st.lanesMode == LanesAreas) {
    areaInput(c, in, ray);
    return;
  }
  PickHit hit;
  if (!c.uiHasMouse) {
    hit = pickLane(c.scene, ray);
    if (hit.kind == ItemLane) st.laneHover = hit;
  }
  const bool laneHit = hit.kind == ItemLane;
  // A click over the interface does not reach the modes below; they receive the filtered copy in
  // place of in.
  const bool click = in.leftClicked && !c.uiHasMouse;
  LaneToolInput here = in;
  here.leftClicked = click;
  switch (st.lanesMode) {
    case LanesPick:
      // A click beside the lanes passes an empty reference, which clears the selection unless a
      // modifier is held.
      c.hover = laneHit ? hit : PickHit{};
      if (click)
        pickLaneClick(c.selected, c.laneSelection, laneHit ? hit.ref() : ItemRef{}, in.mods);
      break;
    case LanesChange:
      if (laneHit) changeInput(c, here, hit);
      break;
    case LanesWidth:
      // Called without a lane hit too, because it has to clear the old hover itself; paintInput
      // does the same. The change and ramp modes can skip the call, as their preview is already
      // reset.
      widthInput(c, here, hit);
      break;
    case LanesRamps:
      if (laneHit) rampInput(c, here, hit, last);
      break;
    case LanesPaint:
      paintInput(c, here, hit);
      break;
    default:
      break;
  }
}

}  // namespace tarvane
