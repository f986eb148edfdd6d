#pragma once

#include <cstdint>
#include <vector>

#include "model/terrain.h"
#include "tools/terrain_state.h"

namespace tarvane {

// A click leaves the mouse within this many pixels of its press.
inline constexpr float kAreaClickPixels = 4.0f;

// The least plan distance between two lasso points on a grid of that cell.
float lassoSpacing(float cell);

// The outline of a running area drag after the cursor moved: a lasso gains
// the cursor's plan point once it is far enough from the last one, a
// rectangle is spanned by the press point and the cursor.
void dragAreaOutline(std::vector<vec2>& outline, bool lasso, vec3 pressPoint, vec3 cursor,
                     float spacing);

// How a frame of an area drag ended.
enum class AreaDragEnd { Running, Click, Drawn, Dropped };

// One frame of an area drag over the ground, the Terrain and the Water
// tools' alike: a click on the ground starts it with the outline at the
// press point, the cursor moved with the button down grows the outline
// (dragAreaOutline), the release ends it: Click when the mouse stayed
// within kAreaClickPixels of its press, Drawn when it drew three or more
// points, else Dropped. Running while nothing ended (no drag included).
// The outline stays for the caller to take and clear.
AreaDragEnd areaDragFrame(bool& dragging, vec2& pressPos, vec3& pressPoint,
                          std::vector<vec2>& outline, bool lasso, float cell,
                          const GroundToolInput& in);

// One frame of the brush target: starts a stroke on a click, paints while
// the button is down (Shift swaps raise and lower), ends it when released.
void terrainBrushFrame(TerrainToolState& state, Terrain& terrain, const GroundToolInput& in,
                       float dt, const GroundEdits& edits);

// One frame of the area target: draws an area by dragging; a click inside
// the current area applies the operation (Shift: the opposite one), a
// click outside clears the area.
void terrainAreaFrame(TerrainToolState& state, Terrain& terrain, const GroundToolInput& in,
                      float step, float falloff, const GroundEdits& edits);

// Applies an operation to the current area, one undo step; nothing with
// fewer than three points.
void applyTerrainAreaOp(const TerrainToolState& state, Terrain& terrain, int32_t op, bool invert,
                        float step, float falloff, const GroundEdits& edits);

// The road target's operation for a click: conform with Alt, lower with
// Shift, else raise.
int32_t roadShapeOp(bool shift, bool alt);

// Points of an outline draped on the ground: each edge sampled about every
// 2 m, lifted 0.15 m above the ground or the water, whichever is higher.
// An open outline ends with its last point.
std::vector<vec3> groundOutlineSamples(const Terrain& terrain, const std::vector<vec2>& points,
                                       bool closed);

// The 64 plan points of a ring around the centre.
std::vector<vec2> groundRingPoints(vec2 centre, float radius);

}  // namespace tarvane
