/*
 * Answers questions about a tool by its number from parallel constant arrays, and gives each decal
 * kind its starting length. Index i means the same tool in every tool array, so the arrays must
 * change together. Tool lookups go through clampTool first and so read a valid row for any number,
 * while an unknown decal kind gets a fixed fallback instead of the nearest row. The data are
 * constants, so returned references and pointers stay valid for the whole run.
 */
#include "editor/tool_table.h"

#include <algorithm>
#include <iterator>

#include "model/enums.h"

namespace tarvane {

namespace {

// A row's position is its tool number. A row put in the middle shifts all later tools, so the
// pictograms, hot keys and panel titles need their entry at the same place.
constexpr ToolInfo kTools[] = {
    {17, "Select",
     "Select, drag and reshape.\nDrag node/curve point: move  (Alt: height)\nDrag road: bend  "
     "(Shift: move, Alt: raise)\nDouble-click road: add curve point"},
    {18, "Roads",
     "Draw roads (click to place points, Shift+click adds a curve point; snaps to nodes and "
     "roads)\nor paint decals (arrows, text, symbols) onto them."},
    {18, "Lanes",
     "Work lane by lane: select a lane, change lanes along a road (a lane ends, begins, is "
     "added,\na turn pocket), add exits, entrances and lane splits, or join a road in as "
     "lanes.\nIn this tool a click always picks a lane."},
    {24, "Piers",
     "Bridge piers under elevated roads: one where you click, or fill a road's elevated parts."},
    {24, "Barriers",
     "Guard rails, concrete barriers, parapets, cable barriers, noise walls, fences and bollards "
     "along roads."},
    {24, "Tunnels",
     "Tunnels along roads: click the start and the end; drag the ends. Roads joining inside open "
     "into them."},
    {24, "Traffic",
     "Directions, turns and signals: lane directions at intersections, which lane may turn "
     "where,\nwhat is allowed through each intersection, signal plans; conflicts are "
     "flagged.\nRoutes: waypoints joined by the legal route. Drive: drop a car and test it all."},
    {24, "Scenarios",
     "Test situations for simulators (OpenSCENARIO): pick a template (cut-in, pedestrian, red "
     "light, highway merge...),\nclick the ego's lane, then drag the actors and trigger "
     "distances; preview it and export."},
    {19, "Prop", "Move the props on this map. A library of props is coming in a future update."},
    {20, "Terrain",
     "Sculpt terrain: brush a spot, edit a drawn area, or raise/lower/conform the ground along a "
     "road.\nRoads keep their own height."},
    {21, "Water",
     "Fill a basin into a lake, paint/carve ponds, fill an area, or carve a river along a path."},
    {22, "Foliage",
     "Paint trees, bushes and rocks (any assets) with a scatter brush. Shift erases."},
    {9, "Delete", "Click anything to delete it."},
};
// The array takes its size from its rows, so a missing or extra row stops the build. Rows in the
// wrong order still compile.
static_assert(std::size(kTools) == kToolCount);

// Picture numbers do not follow tool order: Lanes at index 2 has picture 7, and Prop at index 8
// has picture 2.
constexpr int32_t kPictograms[] = {0, 1, 7, 8, 9, 10, 11, 12, 2, 3, 4, 5, 6};
static_assert(std::size(kPictograms) == kToolCount);

// Labels only; nothing here binds a key. Scenarios, Foliage and Delete have an empty string, which
// must not become null because toolRailTooltip reads its first character.
constexpr const char* kHotKeys[] = {"1", "2", "3", "4", "5", "6", "7", "", "8", "9", "0", "", ""};
static_assert(std::size(kHotKeys) == kToolCount);

constexpr const char* kPanelTitles[] = {"Select",  "Roads",   "Lanes",     "Piers", "Barriers",
                                        "Tunnels", "Traffic", "Scenarios", "Props", "Terrain",
                                        "Water",   "Foliage", "Delete"};
static_assert(std::size(kPanelTitles) == kToolCount);

// Lengths of the decal kinds, in the order of their rows.
constexpr float kDecalLengths[] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 2.4f,
                                   2.4f, 2.4f, 1.6f, 0.4f, 3.0f};
// A decal kind added to the enum's count stops the build until it has a length here.
static_assert(std::size(kDecalLengths) == kDecalKindCount);

// Out-of-range numbers land on the nearest end: -1 gives Select (0) and 99 gives Delete (12).
int32_t clampTool(int32_t tool) { return std::clamp(tool, 0, kToolCount - 1); }

}  // namespace

const ToolInfo& toolInfo(int32_t tool) { return kTools[clampTool(tool)]; }
int32_t toolPictogram(int32_t tool) { return kPictograms[clampTool(tool)]; }
const char* toolHotKeyLabel(int32_t tool) { return kHotKeys[clampTool(tool)]; }
const char* toolPanelTitle(int32_t tool) { return kPanelTitles[clampTool(tool)]; }

// Tool 1 starts "Roads  (2)" and tool 12 just "Delete"; the description follows on the next line.
std::string toolRailTooltip(int32_t tool) {
  const ToolInfo& info = toolInfo(tool);
  const char* key = toolHotKeyLabel(tool);
  std::string text = info.name;
  if (*key) text += std::string("  (") + key + ")";
  return text + "\n" + info.description;
}

float decalPickLength(int32_t kind) {
  // Checked, not clamped, so that an unknown kind does not borrow the last row's 3.0. Kind 8 gives
  // 1.6, while -1 or 11 gives 5.
  if (kind < 0 || kind >= kDecalKindCount) return 5.0f;
  return kDecalLengths[kind];
}

}  // namespace tarvane
