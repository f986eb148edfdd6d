// The Inspector's continuous fields: the value written and what it rebuilds
// marked, with the undo step taken here unless the field took it.
#include <algorithm>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/intersection_panel.h"

namespace tarvane {

namespace {

// Linear search for the first item with this id, or null. The pointer aims into the vector, so it
// is good only until the vector changes; callers here search again after the undo step.
template <class T>
T* findById(std::vector<T>& items, uint32_t id) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const T& x) { return x.id == id; });
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

// A missing road or an index outside the control points returns before the step is taken, so a
// refused edit leaves neither an undo step nor a changed document. With three points, indices 0 to
// 2 pass, while -1 and 3 do not.
void setCurvePoint(Editor& editor, uint32_t road, int32_t index, vec3 point, bool fieldStep) {
  const Road* r = editor.network.findRoad(road);
  if (!r || index < 0 || size_t(index) >= r->ctrl.size()) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  // Found again after the step, so nothing depends on a pointer from before it; r is const and
  // serves only the check.
  editor.network.findRoad(road)->ctrl[size_t(index)] = point;
  editor.markRoadDirty(road);
}

// Marks through markNodeDirty, where setJunctionPosition goes through touchJunction; otherwise the
// two write the same field in the same order.
void setPointPosition(Editor& editor, uint32_t node, vec3 pos, bool fieldStep) {
  if (!editor.network.findNode(node)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  editor.network.findNode(node)->pos = pos;
  editor.markNodeDirty(node);
}

void setJunctionPosition(Editor& editor, uint32_t node, vec3 pos, bool fieldStep) {
  if (!editor.network.findNode(node)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  editor.network.findNode(node)->pos = pos;
  touchJunction(editor, node);
}

// Any `which` other than the ring or the island sets the corner radius.
void setJunctionRadius(Editor& editor, uint32_t node, int32_t which, float metres, bool fieldStep) {
  if (!editor.network.findNode(node)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  Node& n = *editor.network.findNode(node);
  // The ring goes through setRingRadius because the island may have to shrink with it; the other
  // two radii are plain writes.
  if (which == RadiusRing)
    setRingRadius(n, metres);
  else if (which == RadiusIsland)
    n.islandRadius = metres;
  else
    n.cornerRadius = metres;
  touchJunction(editor, node);
}

void setRoadSpacing(Editor& editor, uint32_t road, bool trees, float metres, bool fieldStep) {
  if (!editor.network.findRoad(road)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  Road& r = *editor.network.findRoad(road);
  (trees ? r.treeSpacing : r.lightSpacing) = metres;
  editor.markRoadDirty(road);
}

// Passes false to takeEditStep, so no field's step is counted on here. The change runs on the live
// road after the step, and must leave the road in the network for the marking that follows.
void editRoadFurniture(Editor& editor, uint32_t road, const std::function<void(Road&)>& change) {
  if (!editor.network.findRoad(road)) return;
  takeEditStep(editor, false);
  editor.dirty = true;
  change(*editor.network.findRoad(road));
  editor.markRoadDirty(road);
}

// Replaces the whole record, id included, so value has to carry the same id as `decal` or later
// searches for it fail. Start from a copy of the existing decal.
void setDecalFields(Editor& editor, uint32_t decal, const Decal& value, bool fieldStep) {
  if (!findById(editor.network.decals, decal)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  *findById(editor.network.decals, decal) = value;
  editor.geoCache.decalsDirty = true;
}

// As with decals, the whole record including its id is replaced. Only the document is marked
// changed; no geometry is flagged.
void setPropFields(Editor& editor, uint32_t prop, const Prop& value, bool fieldStep) {
  if (!findById(editor.network.props, prop)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  *findById(editor.network.props, prop) = value;
}

void setSignFields(Editor& editor, uint32_t sign, const Sign& value, bool fieldStep) {
  if (!editor.network.findSign(sign)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  *editor.network.findSign(sign) = value;
  editor.markRoadDirty(value.road);
}

// The offset is timing only, so no road or junction is marked for rebuilding.
void setSignalOffset(Editor& editor, uint32_t node, float seconds, bool fieldStep) {
  if (!editor.network.findNode(node)) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  editor.network.findNode(node)->signalOffset = seconds;
}

// The member pointer names which float of the phase is written, so one function serves several
// timing fields. The phase index is checked before the step is taken.
void setPhaseTime(Editor& editor, uint32_t node, int32_t phase, float SignalPhase::*time,
                  float seconds, bool fieldStep) {
  const Node* n = editor.network.findNode(node);
  if (!n || phase < 0 || size_t(phase) >= n->phases.size()) return;
  takeEditStep(editor, fieldStep);
  editor.dirty = true;
  editor.network.findNode(node)->phases[size_t(phase)].*time = seconds;
}

}  // namespace tarvane
