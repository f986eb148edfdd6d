/*
 * Covers the intersection panel's rules and texts, and the junction edits behind its buttons. The
 * first tests need no editor: they work on a bare Node, with a JunctionMesh supplying the radius
 * that was really built. The fixture tests run on a three-way hub and check the selection, undo
 * steps and rebuild marks after a change.
 */
#include "editor/intersection_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/builders.h"

using namespace tarvane;

// The island must stay at least 5 m inside the ring: a ring of 8 allows 3. Lowering the ring to 12
// therefore pulls an island of 9 down to 7.
TEST(IntersectionPanel, RingLimitsTheIsland) {
  Node n;
  n.roundaboutRadius = 8.0f;
  EXPECT_FLOAT_EQ(islandRadiusMax(n), 3.0f);
  n.roundaboutRadius = 20.0f;
  n.islandRadius = 9.0f;
  setRingRadius(n, 30.0f);
  EXPECT_FLOAT_EQ(n.islandRadius, 9.0f);  // raising the ring never raises the island
  setRingRadius(n, 12.0f);
  EXPECT_FLOAT_EQ(n.islandRadius, 7.0f);
}

// A built radius of 0 means there is none, and the ring set on the node is used. Otherwise the
// built one counts: 22 - 7 leaves 15 m, shown as 13.5, just as 16 - 7 = 9 is shown as 7.5. At
// 16.04 the width is a little over 7.5 m, so it prints the same but already counts as two lanes.
TEST(IntersectionPanel, RoundaboutTexts) {
  struct Case {
    float ring, island, built;
    std::string width, builtAt;
  };
  const std::vector<Case> cases = {
      {16.0f, 7.0f, 0.0f, "Carriageway width 7.5 m", ""},
      {16.0f, 1.0f, 0.0f, "Carriageway width 13.0 m (2 lanes)", ""},
      {16.0f, 7.0f, 22.0f, "Carriageway width 13.5 m (2 lanes)",
       "Built at 22.0 m radius to fit its approach roads."},
      {16.0f, 7.0f, 16.04f, "Carriageway width 7.5 m (2 lanes)", ""},  // within 0.05 m
  };
  for (const Case& c : cases) {
    Node n;
    n.roundaboutRadius = c.ring;
    n.islandRadius = c.island;
    JunctionMesh mesh;
    mesh.ringRadius = c.built;
    EXPECT_EQ(carriagewayText(n, &mesh), c.width) << c.built;
    EXPECT_EQ(builtAtText(n, &mesh), c.builtAt) << c.built;
  }
  Node n;
  EXPECT_EQ(carriagewayText(n, nullptr), "Carriageway width 7.5 m");
  EXPECT_EQ(shortApproachText(0), "");
  EXPECT_EQ(shortApproachText(1),
            "1 approach road is too short to reach outside the ring. Move its far end further "
            "out, or make the ring smaller.");
  EXPECT_EQ(shortApproachText(2),
            "2 approach roads are too short to reach outside the ring. Move their far end "
            "further out, or make the ring smaller.");
}

namespace {

// Each road is added from the hub outwards, which makes the hub its A end.
struct JunctionTest : testing::Test {
  Editor editor{nullptr};
  uint32_t hub = 0;
  std::vector<uint32_t> ends, roads;

  void SetUp() override {
    Network& net = editor.network;
    hub = net.addNode(vec3(0.0f));
    for (vec3 d : {vec3(40, 0, 0), vec3(-40, 0, 0), vec3(0, 0, 40)}) {
      ends.push_back(net.addNode(d));
      roads.push_back(net.addRoad(hub, ends.back(), driving(2)));
    }
    editor.geoCache.update(net);
  }
};

}  // namespace

TEST_F(JunctionTest, ControlChangeIsOneStepAndTheCurrentOneNone) {
  // The hub already has this control, so choosing it again must not leave an empty undo step.
  setJunctionControl(editor, hub, ControlPriority);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  setJunctionControl(editor, hub, ControlRoundabout);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.network.findNode(hub)->control, ControlRoundabout);
  for (uint32_t r : roads) EXPECT_EQ(editor.geoCache.dirtyRoads.count(r), 1u);
}

TEST_F(JunctionTest, SelectApproachPoints) {
  editor.selected = ItemRef{ItemRoad, roads[0], -1};
  selectApproachPoints(editor, hub);
  // The node comes first, followed by one point per road in the order the roads were added. The
  // primary item stays as it was, but four listed items are enough to switch the Inspector to the
  // summary.
  std::vector<ItemRef> expected = {{ItemNode, hub, -1}};
  for (uint32_t e : ends) expected.push_back({ItemNode, e, -1});
  EXPECT_EQ(editor.selection, expected);
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, roads[0], -1}));
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(inspectorView(editor), ViewSelectionSummary);

  // A curved road gives the curve point next to the node, whichever end it is.
  editor.network.reverseRoad(roads[1]);
  Road& r = *editor.network.findRoad(roads[1]);
  // After the reversal the hub is the road's B end, so the curve point next to it is the last one,
  // index 1 at x = -10, and not index 0.
  r.ctrl = {vec3(-30, 0, 5), vec3(-10, 0, 5)};
  selectApproachPoints(editor, hub);
  ASSERT_EQ(editor.selection.size(), 4u);
  EXPECT_EQ(editor.selection[2], (ItemRef{ItemCurvePoint, roads[1], 1}));
}

TEST_F(JunctionTest, MarkingsOnEveryApproach) {
  editor.setJunctionMarking(hub, 0, false);
  editor.setJunctionMarking(hub, 1, false);
  editor.setJunctionMarking(hub, 2, false);
  for (uint32_t id : roads) {
    const Road& r = *editor.network.findRoad(id);
    EXPECT_FALSE(r.crosswalkA);
    EXPECT_TRUE(r.crosswalkB);  // the far ends are not this node's
    EXPECT_FALSE(r.stopLineA);
    EXPECT_TRUE(r.stopLineB);
    EXPECT_FALSE(r.arrows);
  }
}
