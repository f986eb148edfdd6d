/*
 * Applies the Junction Editor's changes to one node. The edits go through editNode, which checks
 * the node, takes the undo step and only then hands out a pointer to change. Clicks on the plan
 * are turned into the same kind of edit, with the half-made link kept in editor.junctionEditor
 * between clicks. Nothing is rebuilt by the edits themselves; that waits for junctionEdited.
 */
#include "editor/junction_edits.h"

#include "editor/editor.h"
#include "model/enums.h"

namespace tarvane {

// Opens the window afresh on the node; nothing when it does not exist.
void Editor::openJunctionEditor(uint32_t node) {
  if (!network.findNode(node)) return;
  // Replacing the whole state drops the lane pick and selected connection of the node shown
  // before, which would mean nothing on this one.
  junctionEditor = JunctionEditorState{};
  junctionEditor.node = node;
  signalPreviewPlaying = false;
}

namespace {

// The node after the undo step, or null (and no step) when it is gone.
Node* editNode(Editor& editor, uint32_t node) {
  // Checked before pushUndo so a missing node costs no step, then found again after it so the
  // caller's pointer is a fresh one.
  if (!editor.network.findNode(node)) return nullptr;
  editor.pushUndo();
  return editor.network.findNode(node);
}

}  // namespace

bool junctionSetControl(Editor& editor, uint32_t node, int32_t control) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  n->control = control;
  return true;
}

bool junctionSetRule(Editor& editor, uint32_t node, uint32_t road, int32_t item) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  setApproachRule(*n, road, item);
  return true;
}

bool junctionSetManual(Editor& editor, uint32_t node, bool manual) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  if (!manual) {
    // The links stay in the map, unused.
    n->manualLinks = false;
    return true;
  }
  n->manualLinks = false;  // starts again from the automatic connections
  ensureManualLinks(editor.network, editor.geoCache, node);
  return true;
}

bool junctionRegenerateLinks(Editor& editor, uint32_t node) {
  if (!editNode(editor, node)) return false;
  // The links are worked out into a local first and the node is found again for the write. The
  // manualLinks flag is left as it is.
  std::vector<LaneLink> links = automaticLaneLinks(editor.network, editor.geoCache, node);
  editor.network.findNode(node)->links = std::move(links);
  return true;
}

bool junctionClearLinks(Editor& editor, uint32_t node) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  n->links.clear();
  return true;
}

bool junctionRemoveConnection(Editor& editor, uint32_t node, const LaneConnection& c) {
  if (!editNode(editor, node)) return false;
  // The node is taken from ensureManualLinks, not from editNode: the links must be manual before
  // one can be removed.
  Node* n = ensureManualLinks(editor.network, editor.geoCache, node);
  removeLinksLike(*n, c.fromRoad, c.toRoad, c.fromLane, c.toLane);
  // The selection is an index into the connection list, which this edit changes, so the old number
  // could name a different connection.
  editor.junctionEditor.selectedConnection = -1;
  return true;
}

bool junctionSetMovement(Editor& editor, uint32_t node, uint32_t fromRoad, uint32_t toRoad,
                         bool allowed) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  setMovementAllowed(*n, fromRoad, toRoad, allowed);
  return true;
}

bool junctionPhasesPerApproach(Editor& editor, uint32_t node,
                               const std::vector<JunctionArm>& arms) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  // Replaces every phase, so timings set by hand before come back only through undo.
  n->phases = phasesPerApproach(arms);
  return true;
}

bool junctionAddPhase(Editor& editor, uint32_t node) {
  Node* n = editNode(editor, node);
  if (!n) return false;
  n->phases.push_back(newSimplePhase());
  return true;
}

bool junctionRemovePhase(Editor& editor, uint32_t node, int32_t phase) {
  const Node* before = editor.network.findNode(node);
  // The index is checked before editNode so a bad one takes no undo step. Removing phase 1 of 0 to
  // 2 makes the former phase 2 the new phase 1, so indices held elsewhere shift.
  if (!before || phase < 0 || phase >= int32_t(before->phases.size())) return false;
  Node* n = editNode(editor, node);
  n->phases.erase(n->phases.begin() + phase);
  return true;
}

bool junctionSetPhaseRoad(Editor& editor, uint32_t node, int32_t phase, uint32_t road, bool on) {
  const Node* before = editor.network.findNode(node);
  if (!before || phase < 0 || phase >= int32_t(before->phases.size())) return false;
  Node* n = editNode(editor, node);
  setListed(n->phases[size_t(phase)].roads, road, on);
  return true;
}

// A link takes two clicks: an arriving lane is remembered, then a marker that is not arriving
// completes it. Only that second click changes the map and returns true. A marker wins over a
// connection under the same pointer.
bool junctionPlanClick(Editor& editor, const std::vector<LaneMarker>& markers, int32_t marker,
                       const std::vector<LaneConnection>& connections, int32_t connection) {
  JunctionEditorState& st = editor.junctionEditor;
  if (marker >= 0 && marker < int32_t(markers.size())) {
    const LaneMarker& m = markers[size_t(marker)];
    // Another arriving marker simply replaces the earlier pick.
    if (m.arriving) {
      st.pickRoad = m.road;
      st.pickLane = m.lane;
      return false;
    }
    // Road 0 stands for no pick, so a leaving lane clicked first does nothing.
    if (st.pickRoad == 0) return false;
    if (!editNode(editor, st.node)) return false;
    Node* n = ensureManualLinks(editor.network, editor.geoCache, st.node);
    // LaneLink takes both roads first, then both lanes: picking road 3 lane 0 and then road 5 lane
    // 1 gives {3, 5, 0, 1}.
    toggleLaneLink(*n, LaneLink{st.pickRoad, m.road, st.pickLane, m.lane});
    st.pickRoad = 0;
    st.pickLane = -1;
    return true;
  }
  if (connection >= 0 && connection < int32_t(connections.size())) {
    // Selecting a connection keeps a pending lane pick; only a click on neither clears both.
    st.selectedConnection = connection;
    return false;
  }
  st.selectedConnection = -1;
  st.pickRoad = 0;
  st.pickLane = -1;
  return false;
}

bool junctionPlanRightClick(Editor& editor, const std::vector<LaneConnection>& connections,
                            int32_t connection) {
  if (connection < 0 || connection >= int32_t(connections.size())) return false;
  if (!connections[size_t(connection)].active) return false;
  return junctionRemoveConnection(editor, editor.junctionEditor.node,
                                  connections[size_t(connection)]);
}

// flowStale makes the next laneFlowCache call work out the issues again instead of returning the
// kept ones.
void junctionEdited(Editor& editor, uint32_t node) {
  touchJunction(editor, node);
  editor.dirty = true;
  editor.flowStale = true;
}

}  // namespace tarvane
