/*
 * Turns per-frame mouse input into ground edits and builds the point lists for outlines and rings
 * on the ground. Both frame functions work on a TerrainToolState that must persist between calls,
 * since a stroke or drag spans many frames. An edit calls pushUndo before its first kernel call
 * and hands each kernel result to refresh. For areas, areaDragFrame fills pendingArea and reports
 * how the drag ended; terrainAreaFrame then makes it the current area, applies an operation to the
 * area, or clears it.
 */
#include "tools/terrain_tool.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/terrain_edit.h"
#include "model/plan_geometry.h"

namespace tarvane {

namespace {

constexpr int32_t kSmoothPasses = 6;
constexpr float kSmoothAmount = 0.8f;
constexpr float kOutlineLift = 0.15f;
constexpr float kOutlineSampleStep = 2.0f;
constexpr int32_t kRingPoints = 64;

// Flatten and smooth have no opposite and come back unchanged, so Shift does nothing for them.
int32_t swappedTerrainOp(int32_t op) {
  if (op == kTerrainRaise) return kTerrainLower;
  if (op == kTerrainLower) return kTerrainRaise;
  return op;
}

void applyAreaOp(Terrain& terrain, const std::vector<vec2>& area, float falloff, int32_t op,
                 float amount, float height, const GroundEdits& edits) {
  edits.refresh(terrainAreaOp(terrain, area, falloff, TerrainOp(op), amount, height));
}

}  // namespace

// Half a cell, but at least 0.5: a cell of 4 gives 2, a cell of 0.6 gives 0.5 rather than 0.3.
float lassoSpacing(float cell) { return std::max(0.5f * cell, 0.5f); }

void dragAreaOutline(std::vector<vec2>& outline, bool lasso, vec3 pressPoint, vec3 cursor,
                     float spacing) {
  const vec2 c(cursor.x, cursor.z);
  if (lasso) {
    if (outline.empty() || glm::distance(outline.back(), c) > spacing) outline.push_back(c);
    return;
  }
  // Plan points hold world z in their y, hence c.y for the far side. A press at (0, 0) and a
  // cursor at (4, 3) give (0, 0), (4, 0), (4, 3), (0, 3), in order around the rectangle.
  outline = {vec2(pressPoint.x, pressPoint.z), vec2(c.x, pressPoint.z), c, vec2(pressPoint.x, c.y)};
}

void terrainBrushFrame(TerrainToolState& state, Terrain& terrain, const GroundToolInput& in,
                       float dt, const GroundEdits& edits) {
  // The undo step is pushed once per stroke, not per painted frame. The height under the click is
  // kept for the whole stroke, so the level passed to the kernel does not follow ground the stroke
  // has already changed.
  if (in.leftClicked && in.cursorValid) {
    edits.pushUndo();
    state.brushStroke = true;
    state.strokeHeight = in.cursor.y;
  }
  if (!state.brushStroke) return;
  if (!in.leftDown) {
    state.brushStroke = false;
    return;
  }
  // Leaving the ground only pauses the stroke; painting resumes when the cursor is valid again
  // with the button still down.
  if (!in.cursorValid) return;
  int32_t op = state.terrainOp;
  if (in.shift) op = swappedTerrainOp(op);
  const bool blend = op == kTerrainFlatten || op == kTerrainSmooth;
  // Raise and lower get metres: at 3 m/s a 0.02 s frame gives 0.06. Flatten and smooth get 0.02 *
  // 3 * 1.5 = 0.09, capped at 1 so that a long frame cannot overshoot.
  const float amount = blend ? std::min(dt * state.brushRate * 1.5f, 1.0f) : dt * state.brushRate;
  edits.refresh(terrainBrushOp(terrain, vec2(in.cursor.x, in.cursor.z), state.brushRadius,
                               TerrainOp(op), amount, state.strokeHeight));
}

void applyTerrainAreaOp(const TerrainToolState& state, Terrain& terrain, int32_t op, bool invert,
                        float step, float falloff, const GroundEdits& edits) {
  // The copy keeps one outline for all passes, even if a callback changes the state. The size
  // check comes before pushUndo so that a rejected area leaves no empty undo step.
  const std::vector<vec2> area = state.terrainArea;
  if (area.size() < 3) return;
  edits.pushUndo();
  if (invert) op = swappedTerrainOp(op);
  if (op == kTerrainSmooth) {
    // Each pass works on the result of the one before, and all of them share the single undo step
    // above.
    for (int32_t pass = 0; pass < kSmoothPasses; ++pass)
      applyAreaOp(terrain, area, falloff, op, kSmoothAmount, 0.0f, edits);
    return;
  }
  applyAreaOp(terrain, area, falloff, op, op == kTerrainFlatten ? 1.0f : step, state.flattenHeight,
              edits);
}

AreaDragEnd areaDragFrame(bool& dragging, vec2& pressPos, vec3& pressPoint,
                          std::vector<vec2>& outline, bool lasso, float cell,
                          const GroundToolInput& in) {
  // The press frame only records the start. A button released at once is therefore noticed on the
  // next frame, which reports the Click.
  if (!dragging) {
    if (in.leftClicked && in.cursorValid) {
      dragging = true;
      pressPos = in.mouse;
      pressPoint = in.cursor;
      outline = {vec2(in.cursor.x, in.cursor.z)};
    }
    return AreaDragEnd::Running;
  }
  if (in.leftDown) {
    if (in.cursorValid) dragAreaOutline(outline, lasso, pressPoint, in.cursor, lassoSpacing(cell));
    return AreaDragEnd::Running;
  }
  dragging = false;
  // The pixel test must come before the size test: a rectangle has four points after a single held
  // frame, so its size cannot tell a click from a drag.
  if (glm::distance(in.mouse, pressPos) <= kAreaClickPixels) return AreaDragEnd::Click;
  return outline.size() >= 3 ? AreaDragEnd::Drawn : AreaDragEnd::Dropped;
}

void terrainAreaFrame(TerrainToolState& state, Terrain& terrain, const GroundToolInput& in,
                      float step, float falloff, const GroundEdits& edits) {
  const AreaDragEnd end =
      areaDragFrame(state.areaDragging, state.areaPressPos, state.areaPressPoint, state.pendingArea,
                    state.lassoMode, terrain.cell, in);
  if (end == AreaDragEnd::Running) return;
  if (end == AreaDragEnd::Click) {
    const vec2 press(state.areaPressPoint.x, state.areaPressPoint.z);
    // The press point decides, not the release point; a distance of zero or less counts as inside.
    // A Dropped drag reaches neither branch and leaves the current area as it was.
    if (state.terrainArea.size() >= 3 && polygonDistance(state.terrainArea, press) <= 0.0f)
      applyTerrainAreaOp(state, terrain, state.terrainOp, in.shift, step, falloff, edits);
    else
      state.terrainArea.clear();
  } else if (end == AreaDragEnd::Drawn) {
    state.terrainArea = state.pendingArea;
    // Takes the flatten height from the ground at the mean of the outline points. Drawn guarantees
    // at least three points, so the divisor is not zero.
    vec2 mean(0.0f);
    for (const vec2& p : state.terrainArea) mean += p;
    mean /= float(state.terrainArea.size());
    state.flattenHeight = terrain.heightAt(mean.x, mean.y);
  }
  state.pendingArea.clear();
}

int32_t roadShapeOp(bool shift, bool alt) {
  if (alt) return kTerrainConform;
  return shift ? kTerrainLower : kTerrainRaise;
}

std::vector<vec3> groundOutlineSamples(const Terrain& terrain, const std::vector<vec2>& points,
                                       bool closed) {
  std::vector<vec3> out;
  const size_t count = points.size();
  if (count == 0) return out;
  auto lifted = [&](vec2 p) {
    float h = terrain.heightAt(p.x, p.y);
    const float w = terrain.waterAt(p.x, p.y);
    // waterAt gives NaN where there is no water, and the ground height then stands alone. Ground
    // at 10 under water at 12 gives 12.15 after the lift.
    if (!std::isnan(w)) h = std::max(h, w);
    return vec3(p.x, h + kOutlineLift, p.y);
  };
  // Emits the start of the edge and the points between, but not its end, so joined edges do not
  // repeat a corner. A 7 m edge gives n = 3, with samples at 0, 2.33 and 4.67 m; an edge under 2 m
  // still gives its start.
  auto edge = [&](vec2 a, vec2 b) {
    const int32_t n = std::max(1, int32_t(std::floor(glm::distance(a, b) / kOutlineSampleStep)));
    for (int32_t k = 0; k < n; ++k) out.push_back(lifted(a + (b - a) * (float(k) / float(n))));
  };
  if (closed) {
    // Starts with the edge from the last point back to the first; adding count keeps the unsigned
    // index from wrapping at i = 0. The first sample is not repeated at the end.
    for (size_t i = 0; i < count; ++i) edge(points[(i + count - 1) % count], points[i]);
  } else {
    for (size_t i = 1; i < count; ++i) edge(points[i - 1], points[i]);
    out.push_back(lifted(points.back()));
  }
  return out;
}

std::vector<vec2> groundRingPoints(vec2 centre, float radius) {
  std::vector<vec2> out;
  out.reserve(kRingPoints);
  // The angles stop one step short of a full turn, so the first point is not repeated and whoever
  // draws the ring must close it.
  for (int32_t k = 0; k < kRingPoints; ++k) {
    const float a = 2.0f * float(M_PI) * float(k) / float(kRingPoints);
    out.push_back(centre + radius * vec2(std::cos(a), std::sin(a)));
  }
  return out;
}

}  // namespace tarvane
