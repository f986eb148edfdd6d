/*
 * Feeds the terrain tools one frame of input at a time and checks the heights, the undo steps and
 * the reported changes. Brush strokes and area drags keep their progress in TerrainToolState
 * between frames, so a test has to send the press, the held frames and the release in that order.
 * The fixture's edits callbacks count what the tools ask for. The tests after the fixture's own
 * cover the shared drag logic, the choice of a road shaping op and the outline samples without any
 * of that state.
 */
#include "tools/terrain_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

#include "geometry/terrain_edit.h"

namespace tarvane {
namespace {

// A 129 x 129 grid of 2 m cells centred on the origin, a recording of the
// undo steps and kernel calls it receives, and the frames fed to the tool.
struct TerrainToolTest : testing::Test {
  Terrain terrain;
  TerrainToolState state;
  int32_t undoSteps = 0;
  std::vector<TerrainChange> changes;
  GroundEdits edits;

  void SetUp() override {
    // 129 points make 128 cells of 2 m, so the grid runs from -128 to 128 and has a point exactly
    // on the origin.
    terrain.resX = terrain.resZ = 129;
    terrain.cell = 2.0f;
    terrain.originX = terrain.originZ = -128.0f;
    // Both callbacks write to the fixture through this, so the counts add up over a whole test
    // unless it looks at them in between.
    edits.pushUndo = [this] { ++undoSteps; };
    edits.refresh = [this](const TerrainChange& c) { changes.push_back(c); };
  }
  // The cursor's height is 0 whatever the terrain; a test on a hill that needs the real ground
  // height sets it afterwards. clicked belongs to the press frame, down to each frame the button
  // is held.
  static GroundToolInput at(float x, float z, bool clicked, bool down, vec2 mouse = vec2(0.0f)) {
    GroundToolInput in;
    in.cursorValid = true;
    in.cursor = vec3(x, 0.0f, z);
    in.mouse = mouse;
    in.leftClicked = clicked;
    in.leftDown = down;
    return in;
  }
  // A press at one point and a release at another, with the mouse in pixels.
  void dragArea(vec2 from, vec2 to, vec2 pressPixel, vec2 releasePixel, bool shift = false) {
    // Three frames make one drag: the press, a held frame at the second point, and the release at
    // that same point and pixel. The mouse travel between the two pixels decides whether it counts
    // as a click or an outline.
    GroundToolInput in = at(from.x, from.y, true, true, pressPixel);
    in.shift = shift;
    terrainAreaFrame(state, terrain, in, 1.0f, 0.0f, edits);
    in = at(to.x, to.y, false, true, releasePixel);
    in.shift = shift;
    terrainAreaFrame(state, terrain, in, 1.0f, 0.0f, edits);
    in.leftDown = false;
    terrainAreaFrame(state, terrain, in, 1.0f, 0.0f, edits);
  }
  void setHill(float height) {
    float* h = terrain.mutableHeights();
    for (int32_t z = 0; z < terrain.resZ; ++z)
      for (int32_t x = 0; x < terrain.resX; ++x) {
        const float px = terrain.originX + float(x) * terrain.cell;
        const float pz = terrain.originZ + float(z) * terrain.cell;
        // A bell-shaped hill with its top on the origin. For a height of 10, the ground 8 m away
        // is 10 * exp(-64 / 800), about 9.23. Rows run along x, hence z * resX + x.
        h[z * terrain.resX + x] = height * std::exp(-(px * px + pz * pz) / 800.0f);
      }
    // The heights were written straight through the pointer, so the stored range has to be brought
    // up to date.
    terrain.updateHeightRange();
  }
};

TEST_F(TerrainToolTest, BrushRaisesByTheRateWhateverTheFrameRate) {
  for (int32_t frames : {30, 120}) {
    SCOPED_TRACE(frames);
    // Back to flat ground; otherwise the second run would start from the first one's 3 m.
    terrain.heights.reset();
    // Both runs last one second in all, 30 / 30 or 120 / 120, and so raise the centre by the same
    // 3 m.
    for (int32_t k = 0; k < frames; ++k)
      terrainBrushFrame(state, terrain, at(10.0f, 10.0f, k == 0, true), 1.0f / float(frames),
                        edits);
    EXPECT_NEAR(terrain.heightAt(10.0f, 10.0f), 3.0f, 1e-3f);
    // The release frame ends the stroke, so the next run's press opens a new one with its own undo
    // step.
    terrainBrushFrame(state, terrain, at(10.0f, 10.0f, false, false), 0.1f, edits);
    EXPECT_FALSE(state.brushStroke);
  }
  EXPECT_EQ(undoSteps, 2);  // one per stroke
}

TEST_F(TerrainToolTest, ShiftSwapsRaiseAndLower) {
  struct Case {
    int32_t op;
    bool shift;
    float expected;
  };
  const Case cases[] = {
      {kTerrainRaise, true, -1.5f}, {kTerrainLower, true, 1.5f}, {kTerrainLower, false, -1.5f}};
  for (const Case& c : cases) {
    terrain.heights.reset();
    state.terrainOp = c.op;
    // 15 frames of 1/30 s are half a second, which at 3 m per second gives the 1.5 m expected.
    for (int32_t k = 0; k < 15; ++k) {
      GroundToolInput in = at(0.0f, 0.0f, k == 0, true);
      in.shift = c.shift;
      terrainBrushFrame(state, terrain, in, 1.0f / 30.0f, edits);
    }
    EXPECT_NEAR(terrain.heightAt(0.0f, 0.0f), c.expected, 1e-3f) << c.op << " " << c.shift;
  }
}

TEST_F(TerrainToolTest, FlattenStrokeLevelsToWhereItBegan) {
  setHill(10.0f);
  state.terrainOp = kTerrainFlatten;
  state.brushRadius = 30.0f;
  GroundToolInput start = at(0.0f, 0.0f, true, true);
  // Puts the cursor on the hilltop, where at() would have left it at 0.
  start.cursor.y = terrain.heightAt(0.0f, 0.0f);
  terrainBrushFrame(state, terrain, start, 0.1f, edits);
  EXPECT_FLOAT_EQ(state.strokeHeight, 10.0f);
  // Held on the slope for a while: the slope rises towards the stroke's height.
  for (int32_t k = 0; k < 200; ++k)
    terrainBrushFrame(state, terrain, at(8.0f, 0.0f, false, true), 0.1f, edits);
  EXPECT_NEAR(terrain.heightAt(8.0f, 0.0f), 10.0f, 0.01f);
  EXPECT_EQ(undoSteps, 1);
}

TEST_F(TerrainToolTest, StrokeSkipsFramesOffTheGroundAndNeedsAGroundClick) {
  GroundToolInput off = at(0.0f, 0.0f, true, true);
  off.cursorValid = false;
  terrainBrushFrame(state, terrain, off, 0.1f, edits);
  EXPECT_FALSE(state.brushStroke);
  terrainBrushFrame(state, terrain, at(0.0f, 0.0f, true, true), 0.1f, edits);
  // Still held, but no longer a press: leaving the ground in mid-stroke edits nothing and keeps
  // the stroke open, so the single change comes from the frame on the ground.
  off.leftClicked = false;
  terrainBrushFrame(state, terrain, off, 0.1f, edits);
  EXPECT_TRUE(state.brushStroke);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(TerrainToolTest, AreaClicksApplyOnceEachAndClearOutside) {
  dragArea(vec2(-20.0f, -20.0f), vec2(20.0f, 20.0f), vec2(100.0f), vec2(300.0f));
  ASSERT_EQ(state.terrainArea.size(), 4u);
  EXPECT_TRUE(state.pendingArea.empty());
  // Drawing an outline changes no ground and so takes no undo step.
  EXPECT_EQ(undoSteps, 0);
  // A click is a release within 4 px of its press.
  dragArea(vec2(0.0f), vec2(0.0f), vec2(200.0f), vec2(204.0f, 200.0f));
  // The mouse moved exactly 4 px, which still counts as a click. It raises the area by the 1.0
  // step that dragArea passes, once for all three frames.
  EXPECT_NEAR(terrain.heightAt(0.0f, 0.0f), 1.0f, 1e-4f);
  dragArea(vec2(0.0f), vec2(0.0f), vec2(200.0f), vec2(200.0f));
  EXPECT_NEAR(terrain.heightAt(0.0f, 0.0f), 2.0f, 1e-4f);
  EXPECT_EQ(undoSteps, 2);
  // Shift with Lower raises.
  state.terrainOp = kTerrainLower;
  dragArea(vec2(0.0f), vec2(0.0f), vec2(200.0f), vec2(200.0f), true);
  EXPECT_NEAR(terrain.heightAt(0.0f, 0.0f), 3.0f, 1e-4f);
  // A click outside the 40 m square drops the area without an edit, so the undo count stays at 3.
  dragArea(vec2(60.0f, 60.0f), vec2(60.0f, 60.0f), vec2(10.0f), vec2(10.0f));
  EXPECT_TRUE(state.terrainArea.empty());
  EXPECT_EQ(undoSteps, 3);
}

TEST_F(TerrainToolTest, NewAreaTakesTheFlattenHeightAtItsMean) {
  setHill(10.0f);
  dragArea(vec2(-4.0f, -4.0f), vec2(4.0f, 4.0f), vec2(0.0f), vec2(50.0f));
  // The square's corners average to the origin, so the height taken is that of the hilltop.
  EXPECT_NEAR(state.flattenHeight, terrain.heightAt(0.0f, 0.0f), 1e-4f);
  state.terrainOp = kTerrainFlatten;
  dragArea(vec2(0.0f), vec2(0.0f), vec2(9.0f), vec2(9.0f));
  // This corner stood at 10 * exp(-32 / 800), about 9.61, before the click inside the area
  // levelled it.
  EXPECT_NEAR(terrain.heightAt(-4.0f, -4.0f), state.flattenHeight, 1e-3f);
}

TEST_F(TerrainToolTest, SmoothRunsSixPassesInOneStep) {
  setHill(10.0f);
  state.terrainArea = {vec2(-30.0f, -30.0f), vec2(30.0f, -30.0f), vec2(30.0f, 30.0f),
                       vec2(-30.0f, 30.0f)};
  applyTerrainAreaOp(state, terrain, kTerrainSmooth, false, 1.0f, 5.0f, edits);
  EXPECT_EQ(undoSteps, 1);
  // Each pass reports its own change, while the undo step before them covers all six.
  EXPECT_EQ(changes.size(), 6u);
  EXPECT_LT(terrain.heightAt(0.0f, 0.0f), 10.0f);
  // Too few points: nothing at all.
  state.terrainArea.resize(2);
  // Two points enclose nothing, so the call has to return before it pushes an undo step.
  applyTerrainAreaOp(state, terrain, kTerrainRaise, false, 1.0f, 5.0f, edits);
  EXPECT_EQ(undoSteps, 1);
}

TEST_F(TerrainToolTest, LassoKeepsPointsApart) {
  state.lassoMode = true;
  terrain.cell = 0.5f;  // half a cell is below the 0.5 m floor
  terrainAreaFrame(state, terrain, at(0.0f, 0.0f, true, true), 1.0f, 0.0f, edits);
  // Each frame moves the cursor about 0.022 m, far less than the spacing, so most frames must add
  // no point. The whole path is about 8.9 m long, room for more than ten points over 0.5 m apart.
  for (int32_t k = 1; k <= 400; ++k)
    terrainAreaFrame(state, terrain, at(0.01f * float(k), 0.02f * float(k), false, true), 1.0f,
                     0.0f, edits);
  ASSERT_GT(state.pendingArea.size(), 10u);
  for (size_t i = 1; i < state.pendingArea.size(); ++i)
    EXPECT_GT(glm::distance(state.pendingArea[i], state.pendingArea[i - 1]), 0.5f);
  terrain.cell = 4.0f;
  EXPECT_FLOAT_EQ(lassoSpacing(terrain.cell), 2.0f);
}

// The area drag both ground tools share, frame by frame: how each drag ends
// and what the outline holds then.
TEST(AreaDrag, EndsAsClickDrawnOrDropped) {
  struct Frame {
    vec2 plan;  // the cursor on the ground (x, z)
    vec2 mouse;
    bool clicked, down;
  };
  struct Case {
    const char* name;
    bool lasso;
    std::vector<Frame> frames;
    AreaDragEnd end;  // of the last frame
    size_t outline;   // points then
  };
  // A rectangle has four corners from the start, so even a click leaves 4 points behind. A lasso
  // gains points as it goes and needs three to count as drawn; a dropped one still holds its two,
  // and emptying the outline is left to the caller.
  const Case cases[] = {
      {"a rectangle dragged",
       false,
       {{{0, 0}, {0, 0}, true, true},
        {{10, 6}, {50, 30}, false, true},
        {{10, 6}, {50, 30}, false, false}},
       AreaDragEnd::Drawn,
       4},
      {"a click, the mouse within 4 px",
       false,
       {{{0, 0}, {0, 0}, true, true},
        {{1, 1}, {3, 2}, false, true},
        {{1, 1}, {3, 2}, false, false}},
       AreaDragEnd::Click,
       4},
      {"a lasso of two points",
       true,
       {{{0, 0}, {0, 0}, true, true},
        {{9, 0}, {40, 0}, false, true},
        {{9, 0}, {40, 0}, false, false}},
       AreaDragEnd::Dropped,
       2},
      {"a lasso of three points",
       true,
       {{{0, 0}, {0, 0}, true, true},
        {{9, 0}, {40, 0}, false, true},
        {{9, 9}, {40, 40}, false, true},
        {{9, 9}, {40, 40}, false, false}},
       AreaDragEnd::Drawn,
       3},
      {"still dragging",
       false,
       {{{0, 0}, {0, 0}, true, true}, {{10, 6}, {50, 30}, false, true}},
       AreaDragEnd::Running,
       4},
      {"no press, no drag", false, {{{5, 5}, {20, 20}, false, false}}, AreaDragEnd::Running, 0},
  };
  for (const Case& c : cases) {
    // The drag's state belongs to the caller and has to be carried unchanged from frame to frame.
    bool dragging = false;
    vec2 pressPos(0.0f);
    vec3 pressPoint(0.0f);
    std::vector<vec2> outline;
    AreaDragEnd end = AreaDragEnd::Running;
    for (const Frame& f : c.frames) {
      GroundToolInput in;
      in.cursorValid = true;
      in.cursor = vec3(f.plan.x, 0.0f, f.plan.y);
      in.mouse = f.mouse;
      in.leftClicked = f.clicked;
      in.leftDown = f.down;
      end = areaDragFrame(dragging, pressPos, pressPoint, outline, c.lasso, 2.0f, in);
    }
    EXPECT_EQ(end, c.end) << c.name;
    EXPECT_EQ(outline.size(), c.outline) << c.name;
    // Running is also the answer when no drag has begun; the empty outline tells that case from a
    // drag in progress.
    EXPECT_EQ(dragging, c.end == AreaDragEnd::Running && c.outline > 0) << c.name;
  }
}

TEST(RoadShapeOp, AltConformsShiftLowers) {
  EXPECT_EQ(roadShapeOp(false, false), kTerrainRaise);
  EXPECT_EQ(roadShapeOp(true, false), kTerrainLower);
  // The arguments are shift, then alt; with both held, conform wins over lower.
  EXPECT_EQ(roadShapeOp(true, true), kTerrainConform);
}

TEST(GroundOutline, SamplesEdgesAboveGroundOrWater) {
  Terrain t;
  t.resX = t.resZ = 33;
  t.cell = 2.0f;
  t.originX = t.originZ = -32.0f;
  float* w = t.mutableWater();
  // Row 16 lies at -32 + 16 * 2 = 0.
  for (int32_t x = 0; x < 33; ++x) w[16 * 33 + x] = 2.0f;  // a wet row along z = 0
  const std::vector<vec2> square = {vec2(0, 0), vec2(10, 0), vec2(10, 10), vec2(0, 10)};
  const std::vector<vec3> closed = groundOutlineSamples(t, square, true);
  ASSERT_EQ(closed.size(), 20u);                        // four 10 m edges of five samples
  EXPECT_EQ(closed.front(), vec3(0.0f, 0.15f, 10.0f));  // starts on the edge back to the first
  // The first five samples walk from (0, 10) towards (0, 0) in 2 m steps; the sixth is the corner
  // on the wet row, 2 m of water plus the 0.15 m lift.
  EXPECT_FLOAT_EQ(closed[5].y, 2.15f);                  // on the water
  const std::vector<vec3> open = groundOutlineSamples(t, {vec2(0, 0), vec2(3, 0)}, false);
  ASSERT_EQ(open.size(), 2u);  // one sample for a 3 m edge, then the last point
  EXPECT_EQ(open.back().x, 3.0f);
  EXPECT_EQ(groundOutlineSamples(t, {vec2(5, 5)}, true).size(), 1u);
  EXPECT_TRUE(groundOutlineSamples(t, {}, true).empty());
  const std::vector<vec2> ring = groundRingPoints(vec2(1, 2), 5.0f);
  ASSERT_EQ(ring.size(), 64u);
  for (const vec2& p : ring) EXPECT_NEAR(glm::distance(p, vec2(1, 2)), 5.0f, 1e-4f);
}

}  // namespace
}  // namespace tarvane
