/*
 * Drives the drawing of roads as a user would, through cursor moves and clicks, and checks the
 * network that results. Each move turns a world point into a pixel, asks for the snapped cursor
 * point, drags the end of the provisional road there and rebuilds the geometry; a click then
 * starts, bends, finishes or cancels a segment. While a draw is running the network holds one
 * extra road and one extra node, which the counts have to allow for. Further tests look at
 * snapping, terrain edges and heights, cancelling, and copying a road from a template.
 */
#include "tools/road_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/pick_map.h"

using namespace tarvane;

namespace {

// The road draw of a T junction's west side, frame by frame as the Editor
// runs it: the cursor, the provisional segment following it, the clicks,
// and the geometry rebuilt after each.
struct DrawHarness {
  PickMap map{false};
  Camera camera;
  RoadDrawState state;
  Road tmpl;
  DrawOptions options;
  DrawCursor cursor;
  // The cursor point of the previous move, handed back to the next one through the pointer.
  vec3 last{0.0f};
  int32_t steps = 0;  // undo steps the clicks recorded
  // Id of the road finished last, written by finishRoadSegment; 0 until there is one.
  uint32_t finished = 0;

  // The camera looks down steeply, at 80 degrees, on the ground west of the junction, so that the
  // points the tests use are in view.
  DrawHarness() {
    tmpl.profile = driving(2);
    camera.target = vec3(-60.0f, 0.0f, 30.0f);
    camera.yaw = 0.0f;
    camera.pitch = glm::radians(80.0f);
    camera.distance = 110.0f;
  }
  // Built anew for each move, because the draw state and the camera change in between. Passing on
  // the provisional end node lets picking ignore it; otherwise the cursor would find the node it
  // is dragging.
  PickScene scene() const {
    PickScene s;
    s.network = &map.net;
    s.cache = &map.cache;
    s.camera = camera;
    s.viewport = map.viewport;
    s.drawing = state.drawing;
    s.drawEndNode = state.drawEndNode;
    return s;
  }
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(worldToScreen(camera, map.viewport, p, out));
    return out;
  }
  // The order matters: the cursor is found on the geometry of the last update, then the
  // provisional end follows it, and only then is the cache rebuilt for the next pick. As the point
  // passes through a pixel and back, tests compare most results with a tolerance.
  void move(vec3 p, bool alt = false) {
    DrawPointer pointer;
    pointer.mouse = px(p);
    pointer.alt = alt;
    pointer.lastCursor = last;
    cursor = drawCursorAt(scene(), state, options, pointer);
    last = cursor.point;
    followCursor(map.net, map.cache, state, tmpl.profile, cursor.point);
    map.cache.update(map.net);
  }
  // Moves first, so the click acts on a cursor that belongs to its own point. The kind of click
  // depends on the draw state as well as on the keys: the same plain click starts a road when none
  // is being drawn and finishes a segment when one is.
  void click(vec3 p, bool shift = false, bool cmd = false, bool curveMode = false) {
    move(p);
    switch (drawClickKind(map.net, state, cursor, shift, curveMode)) {
      case DrawClickBend:
        state.drawPoints.push_back(cursor.point);
        break;
      case DrawClickCancel:
        cancelRoadDraw(map.net, map.cache, state);
        break;
      case DrawClickStart:
        // Only starting and finishing count as undo steps; bends and cancelling add none. Three
        // plain ground clicks give one start and two finishes, so 3.
        ++steps;
        // A failed ASSERT leaves only this method, without the cache update below, and the calling
        // test continues.
        ASSERT_TRUE(startRoadDraw(map.net, map.cache, state, tmpl, cursor));
        break;
      case DrawClickFinish:
        ++steps;
        ASSERT_TRUE(finishRoadSegment(map.net, map.cache, state, tmpl, cursor, cmd, finished));
        break;
    }
    map.cache.update(map.net);
  }
  // Every node is the end of some road.
  bool noLoneNode() const {
    for (const Node& n : map.net.nodes)
      if (map.net.nodeDegree(n.id) == 0) return false;
    return true;
  }
};

// Two legs of 20 m at a right angle. The headings 0 and 90 degrees, and 45 degrees straight from
// the first point to the third, are all multiples of 15, so angle snapping leaves these points
// alone.
const vec3 kG1(-90.0f, 0.0f, 30.0f), kG2(-70.0f, 0.0f, 30.0f), kG3(-70.0f, 0.0f, 50.0f);

}  // namespace

TEST(RoadDrawTest, ClickSequences) {
  const vec3 west(-60.0f, 0.0f, 0.0f);
  const vec3 nearWestEnd(-57.5f, 0.0f, 1.75f);  // on road W, 2.5 m from its west node
  // Lies 1.75 m beside the road's axis, yet the split is expected on the axis, at z = 0.
  const vec3 onRoadW(-30.0f, 0.0f, 1.75f);
  // The first three and Curve are clicks at a point. Backspace and Enter take none, so their rows
  // pass an empty one.
  enum Op { Click, Shift, Ctrl, Backspace, Enter, Curve };
  struct Input {
    Op op;
    vec3 at;
  };
  struct Case {
    const char* what;
    std::vector<Input> inputs;
    int32_t finishedRoads;  // new roads besides the provisional one
    bool drawing;
    int32_t steps;
    vec3 lastEnd;      // where the last finished road ends
    size_t lastBends;  // its control points
    int32_t newNodes;  // besides the provisional end node
  };
  // In the split row the two new roads are the drawn one and the second half of road W, and the
  // two new nodes are the start and the split point. The cancelled row has no finished road, so
  // its NAN end is never compared.
  const Case cases[] = {
      {"three ground clicks chain two roads and go on",
       {{Click, kG1}, {Click, kG2}, {Click, kG3}},
       2,
       true,
       3,
       kG3,
       0,
       3},
      {"a click on a node ends the chain", {{Click, kG1}, {Click, west}}, 1, false, 2, west, 0, 1},
      {"with Ctrl the chain goes on from the node",
       {{Click, kG1}, {Ctrl, west}},
       1,
       true,
       2,
       west,
       0,
       1},
      {"within 3 m of a road's end the click takes its node",
       {{Click, kG1}, {Click, nearWestEnd}},
       1,
       false,
       2,
       west,
       0,
       1},
      {"elsewhere on a road the click splits it",
       {{Click, kG1}, {Click, onRoadW}},
       2,
       false,
       2,
       vec3(-30.0f, 0.0f, 0.0f),
       0,
       2},
      {"a click 0.2 m from the start without a bend cancels",
       {{Click, kG1}, {Click, kG1 + vec3(0.2f, 0.0f, 0.0f)}},
       0,
       false,
       1,
       vec3(NAN),
       0,
       0},
      {"Shift adds a bend point",
       {{Click, kG1}, {Shift, kG2}, {Click, kG3}},
       1,
       true,
       2,
       kG3,
       1,
       2},
      {"Backspace removes the last bend point",
       {{Click, kG1}, {Shift, kG2}, {Backspace, {}}, {Click, kG3}},
       1,
       true,
       2,
       kG3,
       0,
       2},
      {"Backspace without a bend point changes nothing",
       {{Click, kG1}, {Backspace, {}}, {Click, kG2}},
       1,
       true,
       2,
       kG2,
       0,
       2},
      {"Enter ends the chain and keeps the finished roads",
       {{Click, kG1}, {Click, kG2}, {Click, kG3}, {Enter, {}}},
       2,
       false,
       3,
       kG3,
       0,
       3},
      {"in curve mode the first click of a segment bends it",
       {{Curve, kG1}, {Curve, kG2}, {Curve, kG3}},
       1,
       true,
       2,
       kG3,
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawHarness h;
    const size_t roads0 = h.map.net.roads.size(), nodes0 = h.map.net.nodes.size();
    for (const Input& in : c.inputs) {
      if (in.op == Backspace) {
        // Removing a bend is a plain pop from the state's list, done here by the test itself. The
        // check for an empty list is what makes Backspace without a bend harmless.
        if (!h.state.drawPoints.empty()) h.state.drawPoints.pop_back();
      } else if (in.op == Enter) {
        // Enter uses the same call as a cancel: it drops only the provisional segment, so roads
        // finished earlier stay.
        cancelRoadDraw(h.map.net, h.map.cache, h.state);
        h.map.cache.update(h.map.net);
      } else {
        h.click(in.at, in.op == Shift, in.op == Ctrl, in.op == Curve);
      }
      // Checked after every input, not just at the end, since a start node left behind by a cancel
      // would belong to no road.
      EXPECT_TRUE(h.noLoneNode());
    }
    // The running segment adds one road and one end node. After three ground clicks there are 3
    // more roads and 4 more nodes, which leaves the 2 and 3 of the table.
    const int32_t provisional = h.state.drawing ? 1 : 0;
    EXPECT_EQ(int32_t(h.map.net.roads.size() - roads0) - provisional, c.finishedRoads);
    EXPECT_EQ(int32_t(h.map.net.nodes.size() - nodes0) - provisional, c.newNodes);
    EXPECT_EQ(h.state.drawing, c.drawing);
    EXPECT_EQ(h.steps, c.steps);
    if (c.finishedRoads == 0) continue;
    const Road* road = h.map.net.findRoad(h.finished);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->ctrl.size(), c.lastBends);
    const vec3 end = h.map.net.findNode(road->b)->pos;
    EXPECT_LT(glm::distance(end, c.lastEnd), 0.01f);
    // The finished road copies the template and its street furniture.
    EXPECT_EQ(road->profile.lanes.size(), 2u);
    // The harness sets only the template's profile, so these flags are the ones a Road starts
    // with.
    EXPECT_TRUE(road->lightsRight);
    EXPECT_FALSE(road->treesLeft || road->treesRight);
    if (h.state.drawing) {
      // The next segment starts where the last one ended.
      EXPECT_EQ(h.state.drawFrom, road->b);
      const Road* next = h.map.net.findRoad(h.state.drawRoad);
      ASSERT_NE(next, nullptr);
      // The chain shares the node itself, not merely its position, so the two roads stay joined.
      EXPECT_EQ(next->a, road->b);
      EXPECT_EQ(next->b, h.state.drawEndNode);
    }
  }
}

TEST(RoadDrawTest, TheChainEndsOnTheNodeOrRoadItMeetsAndGoesOnWithCtrl) {
  DrawHarness h;
  const uint32_t roadW = h.map.roadW;
  h.click(kG1);
  h.click(vec3(-57.5f, 0.0f, 1.75f));
  // The end node of road W, not a split of it.
  EXPECT_EQ(h.map.net.findRoad(h.finished)->b, h.map.west);
  // Road W keeps both its old ends, which shows it was not cut.
  EXPECT_EQ(h.map.net.findRoad(roadW)->a, h.map.west);
  EXPECT_EQ(h.map.net.findRoad(roadW)->b, h.map.centre);

  DrawHarness split;
  split.click(kG1);
  // The last argument stands for the held key that keeps the chain going; without it the node
  // would join three road ends instead of four.
  split.click(vec3(-30.0f, 0.0f, 1.75f), false, true);
  const uint32_t node = split.map.net.findRoad(split.finished)->b;
  // Both halves, the finished road and the next provisional one.
  EXPECT_EQ(split.map.net.nodeDegree(node), 4);
  EXPECT_TRUE(split.state.drawing);
  EXPECT_EQ(split.state.drawFrom, node);
}

TEST(RoadDrawTest, AngleAndGridSnapping) {
  struct Case {
    const char* what;
    vec3 aim;  // from kG1
    bool alt;
    bool grid;
    float gridSize;
  };
  // The first aim has a heading of 36.98 degrees, 6.98 from 30 and 8.02 from 45, so 30 wins. The
  // last one, at 147.9 degrees and 24.8 m, belongs at 150 degrees and 25 m.
  const Case cases[] = {
      {"37 degrees turn to 30", vec3(16.0f, 0.0f, 12.05f), false, false, 1.0f},
      {"a steep aim turns to 75", vec3(5.0f, 0.0f, 19.0f), false, false, 1.0f},
      {"Alt keeps the aim", vec3(16.0f, 0.0f, 12.05f), true, false, 1.0f},
      {"a 5 m grid gives multiples of 5", vec3(17.3f, 0.0f, 1.2f), false, true, 5.0f},
      {"never shorter than one grid step", vec3(3.1f, 0.0f, 0.4f), false, true, 5.0f},
      {"grid with a diagonal aim", vec3(-21.0f, 0.0f, 13.2f), false, true, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawHarness h;
    h.options.gridSnap = c.grid;
    h.options.gridSize = c.gridSize;
    // Snapping measures angle and length from the start of the segment, so a draw must be running
    // before the move.
    h.click(kG1);
    h.move(kG1 + c.aim, c.alt);
    const vec3 d = h.cursor.point - kG1;
    const float heading = glm::degrees(std::atan2(d.z, d.x));
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    if (c.alt) {
      // Snapping this aim to 30 degrees would shift it by about 2.4 m, far more than the
      // tolerance.
      EXPECT_LT(glm::distance(h.cursor.point, kG1 + c.aim), 0.2f);
      continue;
    }
    EXPECT_NEAR(heading / 15.0f, std::round(heading / 15.0f), 1e-3f) << heading;
    // Half a step of 15 degrees is the most that snapping to the nearest heading may turn the aim.
    // Subtracting the headings directly works because no aim lies near 180 degrees, where the sign
    // flips.
    EXPECT_LT(std::fabs(heading - glm::degrees(std::atan2(c.aim.z, c.aim.x))), 7.5f + 1e-3f);
    if (c.grid) {
      EXPECT_NEAR(length / c.gridSize, std::round(length / c.gridSize), 1e-4f) << length;
      // An aim of 3.1 m on a 5 m grid must not shrink to a road of no length.
      EXPECT_GE(length, c.gridSize - 1e-4f);
    }
    // The provisional end follows the cursor.
    EXPECT_EQ(h.map.net.findNode(h.state.drawEndNode)->pos, h.cursor.point);
  }
}

TEST(RoadDrawTest, APointBeyondTheTerrainLandsOnItsEdge) {
  // A terrain from -150 to +50 on both axes.
  struct Case {
    const char* what;
    float x;
    float expected;
  };
  const Case cases[] = {
      {"outside: on the border", -160.0f, -150.0f},
      {"within 3 m inside: exactly on the edge", -147.6f, -150.0f},
      {"farther inside: where it is", -145.0f, -145.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawHarness h;
    h.camera.target = vec3(-140.0f, 0.0f, 30.0f);
    Terrain& t = h.map.net.terrain;
    // 101 points make 100 cells, so the 200 m side means cells of 2 m.
    t.resX = t.resZ = 101;
    t.originX = t.originZ = -150.0f;
    // Leaves the terrain's edge as the thing that can move the point.
    h.options.angleSnap = false;
    h.move(vec3(c.x, 0.0f, 30.0f));
    // A point moved to the border must have exactly its coordinate. One left where it is has been
    // through the pixel and back, so it is compared with a tolerance.
    if (c.expected == -150.0f)
      EXPECT_EQ(h.cursor.point.x, c.expected);
    else
      EXPECT_NEAR(h.cursor.point.x, c.expected, 0.01f);
    EXPECT_NEAR(h.cursor.point.z, 30.0f, 0.2f);
    EXPECT_EQ(h.cursor.hover.kind, ItemNone);
  }
}

TEST(RoadDrawTest, OnTheTerrainPointsTakeTheGroundHeightPlusTheOffset) {
  DrawHarness h;
  float* heights = h.map.net.terrain.mutableHeights();
  for (int32_t i = 0; i < h.map.net.terrain.resX * h.map.net.terrain.resZ; ++i) heights[i] = 4.0f;
  // The heights were written directly into the array, so the stored range has to be brought up to
  // date before anything picks the ground.
  h.map.net.terrain.updateHeightRange();
  h.options.height = 1.5f;
  // Aims at the ground at height 4, so the pixel's ray meets it at x = -90. The offset of 1.5 is
  // then added on top: 4 + 1.5 = 5.5.
  h.move(vec3(-90.0f, 4.0f, 30.0f));
  EXPECT_NEAR(h.cursor.point.y, 5.5f, 1e-4f);
  EXPECT_NEAR(h.cursor.point.x, -90.0f, 0.2f);
  // Off the terrain the height is absolute.
  h.options.onTerrain = false;
  h.options.height = 12.0f;
  // The aim is now at height 12, because the cursor is found on that level and no longer on the
  // ground.
  h.move(vec3(-90.0f, 12.0f, 30.0f));
  EXPECT_EQ(h.cursor.point.y, 12.0f);
  EXPECT_NEAR(h.cursor.point.z, 30.0f, 0.2f);
}

TEST(RoadDrawTest, CancellingRemovesTheProvisionalRecordsAndAFreshStart) {
  DrawHarness h;
  const Network before = h.map.net;
  h.click(kG1);
  h.move(kG2);
  EXPECT_EQ(h.map.net.roads.size(), before.roads.size() + 1);
  cancelRoadDraw(h.map.net, h.map.cache, h.state);
  EXPECT_FALSE(h.state.drawing);
  EXPECT_EQ(h.map.net.roads.size(), before.roads.size());
  EXPECT_EQ(h.map.net.nodes.size(), before.nodes.size());
  // Starting on an existing node and cancelling keeps that node.
  h.click(vec3(-60.0f, 0.0f, 0.0f));
  // The start node belonged to the network before the draw. Cancelling has to tell it from a node
  // the draw created, which goes away as in the first half of this test.
  EXPECT_EQ(h.state.drawFrom, h.map.west);
  cancelRoadDraw(h.map.net, h.map.cache, h.state);
  EXPECT_NE(h.map.net.findNode(h.map.west), nullptr);
  EXPECT_EQ(h.map.net.nodes.size(), before.nodes.size());
  // Nothing to cancel: nothing happens.
  cancelRoadDraw(h.map.net, h.map.cache, h.state);
  EXPECT_EQ(h.map.net.roads.size(), before.roads.size());
}

TEST(RoadDrawTest, AddRoadFromTemplateCopiesAllButIdsEndsAndPoints) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f)), b = net.addNode(vec3(10.0f, 0.0f, 0.0f));
  Road tmpl;
  // The id and both ends are values the new road must not take over.
  tmpl.id = 77;
  tmpl.a = tmpl.b = 99;
  tmpl.ctrl = {vec3(1.0f)};
  tmpl.profile = driving(3);
  tmpl.profile.marks.resize(1);  // not fitted to its lanes
  tmpl.lightsLeft = true;
  tmpl.treesRight = true;
  const uint32_t next = net.nextId;
  const Road* road = addRoadFromTemplate(net, tmpl, a, b);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->id, next);
  EXPECT_EQ(net.nextId, next + 1);
  EXPECT_EQ(road->a, a);
  EXPECT_EQ(road->b, b);
  EXPECT_TRUE(road->ctrl.empty());
  // Three lanes have four boundaries, so the single mark of the template has been extended to fit.
  EXPECT_EQ(road->profile.marks.size(), 4u);
  EXPECT_TRUE(road->lightsLeft && road->treesRight);
  // The new road is already known at its node, without a further update by the caller.
  EXPECT_EQ(net.roadsAtNode(a), std::vector<uint32_t>{road->id});
  // No id left: nothing added.
  net.nextId = Network::kLastId + 1;
  EXPECT_EQ(addRoadFromTemplate(net, tmpl, a, b), nullptr);
  EXPECT_EQ(net.roads.size(), 1u);
}
