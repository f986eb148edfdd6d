/*
 * Drives the junction editor's actions on a T junction and reads the results back from the node,
 * the editor's state and its undo count. The fixture builds the network first, then the geometry,
 * then opens the junction, because arms, markers and connections are worked out from the cached
 * geometry. Clicks are given as indices into marker or connection lists instead of screen
 * positions. Many tests count undo steps, so an edit that succeeds must take exactly one step and
 * a refused one none.
 */
#include "editor/junction_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "editor/status_selection_modes.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// Searches the built-in presets by name. If none has this name, the tests run on driving(2)
// instead of stopping here.
Profile streetPreset() {
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") return p;
  return driving(2);
}

// A T junction of two-way streets inside an Editor with its geometry built.
struct JunctionEditsTest : testing::Test {
  Editor editor{nullptr};
  uint32_t hub = 0;
  // Kept in the order SetUp adds them: roads[0] comes from -x and ends at the hub, while roads[1]
  // towards +x and roads[2] towards +z start there.
  std::vector<uint32_t> roads;

  void SetUp() override {
    Network& net = editor.network;
    hub = net.addNode(vec3(0.0f));
    for (vec3 d : {vec3(-60, 0, 0), vec3(60, 0, 0), vec3(0, 0, 60)}) {
      const uint32_t end = net.addNode(d);
      roads.push_back(d.x < 0.0f ? net.addRoad(end, hub, streetPreset())
                                 : net.addRoad(hub, end, streetPreset()));
    }
    // Set before the first update, so that this build already leaves out the upload to the GPU.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.update(net);
    editor.openJunctionEditor(hub);
  }
  const Node& node() const { return *editor.network.findNode(hub); }
  // Asks for the automatic links for as long as the node is not manual, so the list follows the
  // node's current mode.
  std::vector<LaneConnection> connections() const {
    return laneConnections(editor.network, editor.geoCache, hub, !node().manualLinks, false);
  }
  // Worked out anew on each call. The projection drops the height and uses x and z directly as
  // plan coordinates, so no window or zoom is involved.
  std::vector<LaneMarker> markers() const {
    return junctionLaneMarkers(editor.network, editor.geoCache,
                               junctionArms(editor.network, editor.geoCache, hub),
                               [](vec3 p) { return vec2(p.x, p.z); });
  }
  // Returns the first marker of that road and direction, as an index into markers(). The -1 for no
  // match is also what junctionPlanClick takes as a click on empty canvas, so tests that need a
  // real lane check for it first.
  int32_t markerOf(uint32_t road, bool arriving) const {
    const std::vector<LaneMarker> all = markers();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].road == road && all[i].arriving == arriving) return int32_t(i);
    return -1;
  }
};

}  // namespace

TEST_F(JunctionEditsTest, OpeningStartsAfresh) {
  const uint32_t other = editor.network.nodes.back().id;
  JunctionEditorState& st = editor.junctionEditor;
  // Each field gets a value that differs from its fresh state, so a reset left out of
  // openJunctionEditor shows up below.
  st.zoom = 3.0f;
  st.templateChoice = 2;
  st.pickRoad = roads[0];
  st.previewReady = true;
  editor.signalPreviewPlaying = true;
  editor.openJunctionEditor(other);
  EXPECT_EQ(st.node, other);
  EXPECT_EQ(st.zoom, 1.0f);
  EXPECT_EQ(st.templateChoice, 0);
  EXPECT_EQ(st.pickRoad, 0u);
  EXPECT_FALSE(st.previewReady);
  EXPECT_FALSE(editor.signalPreviewPlaying);
  // No such node: the window stays on the one it shows.
  editor.openJunctionEditor(9999);
  EXPECT_EQ(st.node, other);
}

TEST_F(JunctionEditsTest, ManualAgainTakesTheAutomaticLinks) {
  const std::vector<LaneLink> automatic = automaticLaneLinks(editor.network, editor.geoCache, hub);
  ASSERT_TRUE(junctionSetManual(editor, hub, true));
  EXPECT_TRUE(node().manualLinks);
  ASSERT_TRUE(junctionClearLinks(editor, hub));
  ASSERT_TRUE(junctionSetManual(editor, hub, false));
  EXPECT_FALSE(node().manualLinks);
  EXPECT_TRUE(node().links.empty());  // kept, unused
  ASSERT_TRUE(junctionSetManual(editor, hub, true));
  // The list was empty while the node was automatic, so these links must have been filled in by
  // the second switch to manual.
  EXPECT_EQ(node().links.size(), automatic.size());
  // Manual on, links cleared, manual off, manual on: four edits, four steps.
  EXPECT_EQ(editor.undoStepCount(), 4u);
}

TEST_F(JunctionEditsTest, PickArrivingThenLeavingTogglesALink) {
  const std::vector<LaneConnection> before = connections();
  const int32_t from = markerOf(roads[0], true);
  const int32_t to = markerOf(roads[2], false);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  const LaneMarker a = markers()[size_t(from)];
  const LaneMarker b = markers()[size_t(to)];
  // Reads the node's links at the time of each call, so the same check serves before and after a
  // toggle.
  const auto holds = [&] {
    return std::any_of(node().links.begin(), node().links.end(), [&](const LaneLink& l) {
      return l.fromRoad == a.road && l.fromLane == a.lane && l.toRoad == b.road &&
             l.toLane == b.lane;
    });
  };
  const std::vector<LaneLink> automatic = automaticLaneLinks(editor.network, editor.geoCache, hub);
  // An automatic right turn: the first toggle takes it away, the second brings it back.
  ASSERT_TRUE(std::any_of(automatic.begin(), automatic.end(), [&](const LaneLink& l) {
    return l.fromRoad == a.road && l.fromLane == a.lane && l.toRoad == b.road && l.toLane == b.lane;
  }));
  for (const bool heldAfter : {false, true}) {
    // The first click only remembers the arriving lane and returns false. The second one changes
    // the links, returns true and clears the pick, so the next round can start with the same two
    // markers.
    EXPECT_FALSE(junctionPlanClick(editor, markers(), from, before, -1));
    EXPECT_EQ(editor.junctionEditor.pickRoad, a.road);
    EXPECT_TRUE(junctionPlanClick(editor, markers(), to, before, -1));
    EXPECT_TRUE(node().manualLinks);
    EXPECT_EQ(editor.junctionEditor.pickRoad, 0u);
    EXPECT_EQ(holds(), heldAfter);
  }
  EXPECT_EQ(node().links.size(), automatic.size());
  // Four clicks make two edits. The first edit also turned the node manual, and that shares its
  // undo step.
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

TEST_F(JunctionEditsTest, PickThenEmptyCanvasCancels) {
  const int32_t from = markerOf(roads[0], true);
  junctionPlanClick(editor, markers(), from, connections(), -1);
  EXPECT_NE(editor.junctionEditor.pickRoad, 0u);
  // Marker -1 stands for a click that hit nothing. It drops the pick without making the node
  // manual or taking an undo step.
  EXPECT_FALSE(junctionPlanClick(editor, markers(), -1, connections(), -1));
  EXPECT_EQ(editor.junctionEditor.pickRoad, 0u);
  EXPECT_EQ(editor.junctionEditor.pickLane, -1);
  EXPECT_FALSE(node().manualLinks);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  // A leaving lane without a pick does nothing either.
  EXPECT_FALSE(junctionPlanClick(editor, markers(), markerOf(roads[1], false), connections(), -1));
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(JunctionEditsTest, RemovingAConnectionLeavesTheNodeManualWithoutIt) {
  const std::vector<LaneConnection> all = connections();
  int32_t active = -1, inactive = -1;
  // Keeps the last index of each kind; either stays -1 if the junction has no such connection.
  for (size_t i = 0; i < all.size(); ++i) (all[i].active ? active : inactive) = int32_t(i);
  ASSERT_GE(active, 0);
  const size_t automatic = automaticLaneLinks(editor.network, editor.geoCache, hub).size();
  // A T junction need not have an inactive connection, so this part runs only when one was found.
  if (inactive >= 0) {
    EXPECT_FALSE(junctionPlanRightClick(editor, all, inactive));
    EXPECT_EQ(editor.undoStepCount(), 0u);
  }
  // Selects the connection about to be removed, so that the check below can see the selection
  // being cleared along with it.
  editor.junctionEditor.selectedConnection = active;
  EXPECT_TRUE(junctionPlanRightClick(editor, all, active));
  EXPECT_TRUE(node().manualLinks);
  // The node was automatic until now. The edit turns it manual with the automatic links copied in,
  // less the removed one.
  EXPECT_EQ(node().links.size(), automatic - 1);
  EXPECT_EQ(editor.junctionEditor.selectedConnection, -1);
  for (const LaneLink& l : node().links) EXPECT_FALSE(sameLink(l, all[size_t(active)]));
}

TEST_F(JunctionEditsTest, PhasesAndTheirRoads) {
  const std::vector<JunctionArm> arms = junctionArms(editor.network, editor.geoCache, hub);
  ASSERT_TRUE(junctionPhasesPerApproach(editor, hub, arms));
  // One phase for each of the three arms, so the phase added next gets index 3.
  EXPECT_EQ(node().phases.size(), 3u);
  ASSERT_TRUE(junctionAddPhase(editor, hub));
  ASSERT_TRUE(junctionSetPhaseRoad(editor, hub, 3, roads[1], true));
  EXPECT_EQ(node().phases[3].roads, std::vector<uint32_t>{roads[1]});
  ASSERT_TRUE(junctionSetPhaseRoad(editor, hub, 3, roads[1], false));
  EXPECT_TRUE(node().phases[3].roads.empty());
  ASSERT_TRUE(junctionRemovePhase(editor, hub, 0));
  EXPECT_EQ(node().phases.size(), 3u);
  EXPECT_FALSE(junctionRemovePhase(editor, hub, 7));
  // Five edits succeeded: phases per approach, add, road on, road off and remove. The refused
  // removal of phase 7 took no step.
  EXPECT_EQ(editor.undoStepCount(), 5u);
}

TEST_F(JunctionEditsTest, AChangeMarksTheJunction) {
  editor.flowStale = false;
  editor.dirty = false;
  junctionEdited(editor, hub);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.flowStale);
  EXPECT_EQ(editor.geoCache.dirtyNodes.count(hub), 1u);
  // The roads are marked along with the node, so all three arms are rebuilt and not just the
  // junction itself.
  for (uint32_t r : roads) EXPECT_EQ(editor.geoCache.dirtyRoads.count(r), 1u);
}

TEST_F(JunctionEditsTest, GeometryUpdateCountsAsAnEdit) {
  editor.flowStale = false;
  const int32_t before = editor.editCounter;
  // SetUp has already built the geometry, so this pass finds no work and must leave the counter
  // alone.
  updateGeometry(editor, false);
  EXPECT_EQ(editor.editCounter, before);  // nothing queued
  editor.markRoadDirty(roads[0]);
  updateGeometry(editor, true);
  EXPECT_EQ(editor.editCounter, before + 1);
  EXPECT_TRUE(editor.flowStale);
  // The pass also empties the queue; otherwise the next call would count the same edit again.
  EXPECT_FALSE(editor.geoCache.needsRebuild());
}

TEST_F(JunctionEditsTest, UndoAndRedoRestartThePreview) {
  // Provides the one step that undo and redo then move across.
  junctionSetControl(editor, hub, ControlSignals);
  editor.junctionEditor.previewReady = true;
  editor.undo();
  EXPECT_FALSE(editor.junctionEditor.previewReady);
  // Undo has just cleared the flag, so it is set again to test redo separately.
  editor.junctionEditor.previewReady = true;
  editor.redo();
  EXPECT_FALSE(editor.junctionEditor.previewReady);
  EXPECT_EQ(node().control, ControlSignals);
}

TEST_F(JunctionEditsTest, MenuCandidateFromTheSelectionOrTheTrafficTool) {
  EXPECT_EQ(junctionEditorCandidate(editor), 0u);
  editor.traffic.nodes = {hub};
  EXPECT_EQ(junctionEditorCandidate(editor), hub);
  EXPECT_TRUE(junctionEditorEnabled(editor));
  // With two nodes in the traffic tool there is no single junction to offer, so the answer falls
  // to 0.
  editor.traffic.nodes.push_back(hub + 1);
  EXPECT_EQ(junctionEditorCandidate(editor), 0u);
  // A selected node decides the candidate even while the traffic tool still holds two.
  editor.selected = ItemRef{ItemNode, hub, -1};
  EXPECT_EQ(junctionEditorCandidate(editor), hub);
}
