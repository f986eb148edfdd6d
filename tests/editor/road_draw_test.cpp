/*
 * Steers the road drawing tool with simulated pointer moves and clicks, then checks the network,
 * the undo history and the draw state. The fixture fixes the camera, projects a world point to a
 * pixel, runs the cursor step there and then, for a click, the click step, bringing the geometry
 * cache up to date after each. A running draw has a provisional road and end node, whose ids stand
 * in editor.roadDraw; the tests check that undo, redo, cancel and save leave neither behind. A
 * finished segment is a road of its own and becomes the selection.
 */
#include "editor/road_draw.h"

#include <gtest/gtest.h>

#include <glm/trigonometric.hpp>

#include "editor/document_fixture.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"

using namespace tarvane;

namespace {

// The Editor's road draw without the interface: the pointer is put over
// world points and clicked there.
struct EditorDrawTest : DocumentTest {
  const vec3 g1{-30.0f, 0.0f, -10.0f}, g2{0.0f, 0.0f, -10.0f}, g3{30.0f, 0.0f, -10.0f};

  // Projection needs a viewport size and a camera, and no window sets them here. The steep pitch
  // looks almost straight down on the origin, so that the ground points used below project into
  // the view.
  EditorDrawTest() {
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera.target = vec3(0.0f);
    editor.camera.yaw = 0.0f;
    editor.camera.pitch = glm::radians(80.0f);
    editor.camera.distance = 110.0f;
    editor.tool = ToolRoads;
    editor.geoCache.update(editor.network);
  }
  // A failed ASSERT_TRUE returns from this helper alone: the test is marked failed but runs on
  // with the old pointer position.
  void at(vec3 p) {
    vec2 px(0.0f);
    ASSERT_TRUE(editor.worldToScreen(p, px));
    editor.mousePos = px;
    roadDrawCursor(editor, false);
    editor.geoCache.update(editor.network);
  }
  // Moves the pointer there first, so the click acts on the cursor state of this point and not of
  // the one before.
  void click(vec3 p, bool shift = false, bool cmd = false) {
    at(p);
    roadDrawClick(editor, shift, cmd);
    editor.geoCache.update(editor.network);
  }
  bool hasRoad(uint32_t id) const { return editor.network.findRoad(id) != nullptr; }
  bool hasNode(uint32_t id) const { return editor.network.findNode(id) != nullptr; }
  // Also true for an empty network, so the tests check the roads or their count beside it.
  bool noLoneNode() const {
    for (const Node& n : editor.network.nodes)
      if (editor.network.nodeDegree(n.id) == 0) return false;
    return true;
  }
};

}  // namespace

TEST_F(EditorDrawTest, AnUndoAfterTwoSegmentsLeavesNoProvisionalRecord) {
  click(g1);
  click(g2);
  const uint32_t first = editor.selected.id;
  click(g3);
  at(vec3(30.0f, 0.0f, 20.0f));
  ASSERT_TRUE(editor.roadDraw.drawing);
  EXPECT_EQ(editor.undoStepCount(), 2u) << "the first road holds its start";
  EXPECT_EQ(editor.selected.kind, ItemRoad);
  EXPECT_NE(editor.selected.id, first);
  // Copied before the undo, which ends the draw; the lookups after it need the ids the draw had
  // while it ran.
  const uint32_t road = editor.roadDraw.drawRoad, end = editor.roadDraw.drawEndNode,
                 second = editor.selected.id;

  editor.undo();
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_FALSE(hasRoad(road));
  EXPECT_FALSE(hasNode(end));
  EXPECT_FALSE(hasRoad(second));
  EXPECT_TRUE(hasRoad(first));
  EXPECT_EQ(editor.network.roads.size(), 1u);
  EXPECT_TRUE(noLoneNode());
  // Redo brings back the second road, still without a provisional one.
  editor.redo();
  EXPECT_TRUE(hasRoad(second));
  EXPECT_FALSE(hasRoad(road));
  EXPECT_FALSE(hasNode(end));
  EXPECT_TRUE(noLoneNode());
}

// Two clicks and Enter draw one road as one step, its start included,
// whether a rebuild pass lands between the clicks and whether the History
// labelled the step while the draw ran.
TEST_F(EditorDrawTest, OneRoadIsOneStepWhateverLandsBetweenTheClicks) {
  struct Case {
    const char* name;
    bool rebuilt;
    bool labelled;
  };
  const Case cases[] = {{"rebuilt and labelled", true, true},
                        {"labelled, not rebuilt", false, true},
                        {"rebuilt, not labelled", true, false},
                        {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is made once for the whole test, so each case clears the history and the network
    // itself for the counts to start from zero.
    clearHistory(editor);
    editor.network = Network{};
    const auto between = [&] {
      if (c.rebuilt) updateGeometry(editor, false);
      if (c.labelled && editor.undoStepCount() > 0)
        editor.undoEntryLabel(editor.undoStepCount() - 1);
    };
    // Unlike at(), this leaves the geometry cache alone. An update here would rebuild in each case
    // and wipe out the difference between the rebuilt and the not rebuilt ones.
    const auto pointer = [&](vec3 p) {
      vec2 px(0.0f);
      ASSERT_TRUE(editor.worldToScreen(p, px));
      editor.mousePos = px;
      roadDrawCursor(editor, false);
      between();
    };
    pointer(g1);
    roadDrawClick(editor, false, false);
    between();
    pointer(vec3(-10.0f, 0.0f, -10.0f));
    pointer(g2);
    roadDrawClick(editor, false, false);
    between();
    pointer(g3);
    // Drops the segment on its way to g3 but keeps the finished road from g1 to g2, hence one road
    // and two nodes.
    editor.cancelRoadDraw();  // Enter
    between();

    ASSERT_EQ(editor.network.roads.size(), 1u);
    EXPECT_EQ(editor.network.nodes.size(), 2u);
    ASSERT_EQ(editor.undoStepCount(), 1u);
    EXPECT_EQ(editor.undoEntryLabel(0), "2 points added, 1 road added");
    editor.undo();
    EXPECT_TRUE(editor.network.nodes.empty()) << "no lone start point";
    EXPECT_EQ(redoEntryLabel(editor, 0), "2 points added, 1 road added");
    editor.redo();
    EXPECT_EQ(editor.network.roads.size(), 1u);
  }
}

// A draw that ends before its first road leaves no step; an undo or redo
// while it runs takes back only the draw, and a redo gets its steps back.
TEST_F(EditorDrawTest, ADrawEndedBeforeItsFirstRoadLeavesNoStep) {
  edit();  // an earlier step: a lone point
  click(g1);
  ASSERT_EQ(editor.undoStepCount(), 2u);
  EXPECT_EQ(editor.undoEntryLabel(1), "1 point added") << "the moving end is no change";
  editor.cancelRoadDraw();
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.network.nodes.size(), 1u);

  click(g1);
  click(g1 + vec3(0.2f, 0.0f, 0.0f));  // on the start: cancelled
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  click(g1);
  // During a draw an undo removes the draw's own step and stops there. That step is not kept for
  // redo, so the redo count stays zero.
  editor.undo();
  EXPECT_EQ(editor.undoStepCount(), 1u) << "the earlier point stays";
  EXPECT_EQ(editor.network.nodes.size(), 1u);
  EXPECT_EQ(editor.redoStepCount(), 0u);

  // With no draw running this takes back the earlier point and leaves one step to redo. The click
  // then starts a draw, which hides that step (count 0); redo() drops the draw and brings the step
  // back, so one undo step and one node remain.
  editor.undo();
  ASSERT_EQ(editor.redoStepCount(), 1u);
  click(g1);
  EXPECT_EQ(editor.redoStepCount(), 0u);
  editor.redo();
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_EQ(editor.undoStepCount(), 1u) << "the draw went, the point came back";
  EXPECT_EQ(editor.network.nodes.size(), 1u);
  EXPECT_EQ(editor.redoStepCount(), 0u);
}

TEST_F(EditorDrawTest, ACancelLeavesNoNodeWithoutRoads) {
  click(g1);
  at(g2);
  editor.cancelRoadDraw();
  EXPECT_TRUE(editor.network.nodes.empty());
  EXPECT_TRUE(editor.network.roads.empty());

  click(g1);
  click(g2);
  at(g3);
  editor.cancelRoadDraw();
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_EQ(editor.roadDraw.drawRoad, 0u);
  EXPECT_EQ(editor.roadDraw.drawEndNode, 0u);
  EXPECT_EQ(editor.network.roads.size(), 1u);
  EXPECT_EQ(editor.network.nodes.size(), 2u);
  EXPECT_TRUE(noLoneNode());
}

TEST_F(EditorDrawTest, SavingMidDrawSavesNoProvisionalRecord) {
  click(g1);
  click(g2);
  at(g3);
  const uint32_t road = editor.roadDraw.drawRoad, end = editor.roadDraw.drawEndNode;
  const std::string path = home / "Documents/Maps/drawn.json";
  editor.saveMap(path);
  EXPECT_FALSE(editor.roadDraw.drawing);
  Network saved;
  std::string error;
  ASSERT_TRUE(loadMapFile(saved, path, &error)) << error;
  EXPECT_EQ(saved.roads.size(), 1u);
  EXPECT_EQ(saved.nodes.size(), 2u);
  EXPECT_EQ(saved.findRoad(road), nullptr);
  EXPECT_EQ(saved.findNode(end), nullptr);
  // The drawn road has the draw profile and lights on the right only.
  EXPECT_EQ(saved.roads[0].profile.name, "2-lane street");
  EXPECT_TRUE(saved.roads[0].lightsRight);
  EXPECT_FALSE(saved.roads[0].lightsLeft || saved.roads[0].treesLeft || saved.roads[0].treesRight);
}

TEST_F(EditorDrawTest, BendPointsAndRefusals) {
  click(g1);
  removeLastBendPoint(editor);  // none: nothing happens
  EXPECT_TRUE(editor.roadDraw.drawPoints.empty());
  // A shift click goes into the running draw: the count stays at the one step made by the click on
  // g1.
  click(g2, true);
  EXPECT_EQ(editor.roadDraw.drawPoints.size(), 1u);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  removeLastBendPoint(editor);
  EXPECT_TRUE(editor.roadDraw.drawPoints.empty());
  editor.cancelRoadDraw();

  // Without ids for a node and two records nothing starts and no step stays.
  editor.network.nextId = Network::kLastId;
  const size_t steps = editor.undoStepCount();
  click(g1);
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_TRUE(editor.network.nodes.empty());
  EXPECT_EQ(editor.statusText, editor.network.noIdLeftText());
}

// A neighbouring map's road end under the pointer: the road drawn from or
// to it binds there and takes that road's lanes.
TEST_F(EditorDrawTest, ARoadDrawnFromOrToANeighboursRoadEndBindsThere) {
  NeighbourEnd end;
  // The height of 1.25 shows that the node takes the neighbour's exact position and not a point on
  // the ground at zero.
  end.position = vec3(40.0f, 1.25f, 20.0f);
  end.file = "east.json";
  end.name = "East";
  end.end.node = 9;
  end.end.atStart = 1;
  end.end.profile.lanes.resize(3);
  editor.neighbourEnds = {end};

  at(end.position);
  EXPECT_EQ(editor.bindCandidate, 0);
  roadDrawClick(editor, false, false);
  ASSERT_TRUE(editor.roadDraw.drawing);
  const Node* start = editor.network.findNode(editor.roadDraw.drawFrom);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->pos, end.position);
  EXPECT_EQ(start->bindWorld, "east.json");
  EXPECT_EQ(start->bindNode, 9u);
  EXPECT_EQ(editor.drawProfile().lanes.size(), 3u);
  EXPECT_EQ(editor.statusText, "Continuing East's road (profile matched)");
  editor.cancelRoadDraw();

  // The first draw left the draw profile with the neighbour's three lanes. Cutting it to one means
  // that three lanes on the new road can only come from binding its end.
  editor.drawProfile().lanes.resize(1);
  click(g1);
  click(end.position);
  ASSERT_EQ(editor.selected.kind, ItemRoad);
  const Road* road = editor.network.findRoad(editor.selected.id);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->profile.lanes.size(), 3u);
  const Node* last = editor.network.findNode(road->b);
  EXPECT_EQ(last->pos, end.position);
  EXPECT_EQ(last->bindNode, 9u);
  EXPECT_EQ(editor.statusText, "Bound to East (road end #9)");
}
