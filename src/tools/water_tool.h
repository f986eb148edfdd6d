#pragma once

#include <string>
#include <vector>

#include "files/project.h"
#include "geometry/mesh_data.h"
#include "model/terrain.h"
#include "tools/terrain_state.h"
#include "tools/water_state.h"

namespace tarvane {

// A fill rises this far above the ground at least, and stays this far below a rim.
inline constexpr float kFillAboveGround = 0.02f;
// Water within this plan distance of a fill point offers its level to snap to.
inline constexpr float kNearbyWaterReach = 400.0f;
// A neighbouring map's water offers its level from this far, where it lies
// within the margin around the edited map's terrain.
inline constexpr float kNeighbourWaterReach = 600.0f;
inline constexpr float kNeighbourWaterMargin = 60.0f;

// A level as the status line shows it: six decimals, cut to six characters.
std::string waterLevelText(float level);

// The level Alt+click samples: the water there, else the ground.
float sampledWaterLevel(const Terrain& terrain, vec3 cursor);

// The distinct levels, rounded to 0.01 m, of the wet samples within 400 m.
std::vector<float> nearbyWaterLevels(const Terrain& terrain, vec2 point);

// Appends the levels, rounded to 0.01 m and not yet listed, of every second
// wet sample of the neighbour (both ways) that lies, in the edited map's
// frame, within 600 m of the point and within 60 m of the map's terrain.
void appendNeighbourWaterLevels(std::vector<float>& levels, const Terrain& terrain,
                                const ProjectNeighbour& neighbour, vec2 point);

// Starts a preview at the cursor: its rim, the nearby levels (the neighbouring
// maps' water among them) and the start level.
void startFillPreview(FillPreview& fill, const Terrain& terrain, vec3 cursor, vec2 mouse,
                      const std::vector<ProjectNeighbour>& neighbours = {});

// The level for the mouse: moving up raises it (Shift: five times finer),
// never below the ground + 0.02 m, snapped to a candidate within 6 px.
void followFillLevel(FillPreview& fill, const Terrain& terrain, float mouseY, float metresPerPixel,
                     bool shift);

// Whether the preview is to be rebuilt for its fill level at that time.
bool fillPreviewStale(const FillPreview& fill, double now);

// Blocks of w x w cells over the flooded samples (w grows so that about
// 30000 blocks at most cover them), at the level, tinted by the depth.
void buildFillPreviewMesh(const Terrain& terrain, const std::vector<int32_t>& cells, float level,
                          Mesh& mesh);

// The label beside the previewed level.
std::string fillPreviewLabel(const FillPreview& fill);

// "Filled to 2.5000 m", with the map edge when the water reached it.
std::string filledStatus(float level, bool reachesEdge);

// The level a stroke of the brush paints at from the cursor.
float brushStrokeLevel(const WaterToolState& state, const Terrain& terrain, vec3 cursor);
// The level of a pond over an area.
float waterAreaLevel(const WaterToolState& state, const Terrain& terrain,
                     const std::vector<vec2>& area);

}  // namespace tarvane
