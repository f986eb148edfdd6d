/*
 * Tests the steps of copying and pasting roads one by one: which roads a selection stands for,
 * where the copy lands, how far it is shifted, what is selected afterwards and what the status
 * line says. The functions get plain networks, terrains and points, so no editor or clipboard is
 * needed.
 */
#include "tools/roads_paste.h"

#include <gtest/gtest.h>

#include "model/network.h"
#include "support/builders.h"

namespace tarvane {
namespace {

// Two roads in a row, a curve point on each; nodes at x 0, 50, 100.
struct PasteMap {
  Network net;
  uint32_t n0 = 0, n1 = 0, n2 = 0, r1 = 0, r2 = 0;
  PasteMap() {
    n0 = net.addNode(vec3(0, 0, 0));
    n1 = net.addNode(vec3(50, 0, 0));
    n2 = net.addNode(vec3(100, 0, 0));
    r1 = net.addRoad(n0, n1, driving(1));
    r2 = net.addRoad(n1, n2, driving(1));
    // The roads have different numbers of curve points, so a mixed-up road or index shows in the
    // selection test.
    net.findRoad(r1)->ctrl = {vec3(20, 0, 2), vec3(30, 0, 2)};
    net.findRoad(r2)->ctrl = {vec3(75, 0, -2)};
  }
};

TEST(RoadsToCopy, UnionOfEverySelectionSortedOnce) {
  PasteMap m;
  EXPECT_TRUE(roadsToCopy(m.net, {}, {}, {}, {}).empty());
  // A curve point stands for its road, and 999, which is no road of this network, is dropped.
  EXPECT_EQ(roadsToCopy(m.net, {ItemCurvePoint, m.r2, 0}, {m.r1, 999}, {m.r2}, {}),
            (std::vector<uint32_t>{m.r1, m.r2}));
  // A selected node brings in no road, and a road listed twice comes out once.
  EXPECT_EQ(roadsToCopy(m.net, {ItemNode, m.n0, -1}, {}, {}, {m.r2, m.r2}),
            (std::vector<uint32_t>{m.r2}));
}

TEST(PasteTarget, PointerThenNextToTheCopyThenTheCamera) {
  Terrain grid;  // 0 .. 200 m both ways
  grid.cell = 10.0f;
  grid.originX = 0.0f;
  grid.originZ = 0.0f;
  grid.resize(200.0f, 200.0f);
  const vec3 camera(500, 0, 500);
  struct Case {
    const char* what;
    bool pointerOnMap;
    vec3 ground, centroid;
    vec2 target;
  };
  // The fallback lies 20 m from the copy's centre on both axes: 10 becomes 30. If the centre is
  // off the grid the camera's point is used, even though 500 is off the grid too.
  const Case cases[] = {
      {"ground under the pointer", true, {60, 0, 70}, {10, 0, 10}, {60, 70}},
      {"pointer over a panel", false, {60, 0, 70}, {10, 0, 10}, {30, 30}},
      {"ground outside the grid", true, {-60, 0, 70}, {10, 0, 10}, {30, 30}},
      {"copy from outside the grid", false, {60, 0, 70}, {-900, 0, 10}, {500, 500}},
  };
  for (const Case& c : cases) {
    const vec2 t = pasteTarget(grid, c.pointerOnMap, c.ground, c.centroid, camera);
    EXPECT_EQ(t, c.target) << c.what;
  }
}

TEST(PasteOffset, PutsTheLowestNodeOnTheGround) {
  Terrain flat;
  Network clip;
  clip.addNode(vec3(0, 4, 0));
  clip.addNode(vec3(10, 7, 20));
  const vec3 c(5, 5.5f, 10);
  const vec3 offset = pasteOffset(flat, clip, c, vec2(100, -50));
  // The lowest node is at 4 and the ground at 0, so all nodes drop by 4 and keep their
  // differences. The height of the centre, 5.5, plays no part.
  EXPECT_EQ(offset, vec3(100 - 5, -4, -50 - 10));
  // With no nodes there is no lowest one, and the height stays unchanged.
  EXPECT_EQ(pasteOffset(flat, Network(), vec3(0), vec2(1, 2)), vec3(1, 0, 2));
}

TEST(PastedSelection, CurvePointsThenEndNodesInAscendingOrder) {
  PasteMap m;
  const std::vector<ItemRef> items = pastedSelection(m.net, {m.r2, m.r1});
  // Curve points keep the order of the roads passed in, r2 first. The nodes are sorted, and n1,
  // shared by both roads, appears once.
  const std::vector<ItemRef> expected = {
      {ItemCurvePoint, m.r2, 0}, {ItemCurvePoint, m.r1, 0}, {ItemCurvePoint, m.r1, 1},
      {ItemNode, m.n0, -1},      {ItemNode, m.n1, -1},      {ItemNode, m.n2, -1},
  };
  EXPECT_EQ(items, expected);
}

TEST(ClipboardStatus, CountsOneOrMany) {
  EXPECT_EQ(copiedStatus(1), "1 road copied (Cmd+V pastes, in this map or another)");
  EXPECT_EQ(pastedStatus(3), "3 roads pasted: drag the arrows to move them");
}

}  // namespace
}  // namespace tarvane
