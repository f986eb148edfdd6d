// The Terrain, Water and Foliage tools' work without the interface: the
// interface's input arrives as explicit records.
#include "editor/ground_tools.h"

#include <cmath>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/terrain_edit.h"
#include "geometry/water_edit.h"
#include "render/asset_catalog.h"
#include "tools/foliage_tool.h"
#include "tools/terrain_tool.h"
#include "tools/vegetation_presets.h"
#include "tools/water_tool.h"

namespace tarvane {

namespace {

constexpr float kWaterStatusSeconds = 3.0f;

// The catalog points at the shared entry list instead of copying it, and its lookup goes to the
// same source.
FoliageCatalog processCatalog() {
  FoliageCatalog catalog;
  catalog.entries = &AssetCatalog::entries();
  catalog.find = [](const std::string& id) { return AssetCatalog::find(id); };
  return catalog;
}

}  // namespace

// Both callbacks hold the editor by reference, so the record must not outlive it. The callers here
// make a new one for each call.
GroundEdits groundEdits(Editor& editor) {
  GroundEdits edits;
  edits.pushUndo = [&editor] { editor.pushUndo(); };
  edits.refresh = [&editor](const TerrainChange& change) {
    editor.refreshAfterTerrainEdit(change);
  };
  return edits;
}

GroundToolInput groundInput(const Editor& editor, bool leftClicked, bool leftDown, bool shift,
                            bool alt) {
  GroundToolInput in;
  in.mouse = editor.mousePos;
  in.leftClicked = leftClicked;
  in.leftDown = leftDown;
  in.shift = shift;
  in.alt = alt;
  // The ground is picked only when the interface doesn't have the mouse. Otherwise cursorValid is
  // false and in.cursor must not be read as a position.
  in.cursorValid = !editor.uiHasMouse && editor.pickGround(editor.mouseRay(), in.cursor);
  return in;
}

void terrainToolFrame(Editor& editor, const GroundToolInput& in, float dt) {
  TerrainToolState& s = editor.terrainTool;
  s.terrainCursorValid = in.cursorValid;
  // The last good point stays when the cursor leaves the ground; terrainCursorValid tells whether
  // it is current.
  if (in.cursorValid) s.terrainCursor = in.cursor;
  switch (s.terrainTarget) {
    case 0:
      terrainBrushFrame(s, editor.network.terrain, in, dt, groundEdits(editor));
      break;
    case 1:
      terrainAreaFrame(s, editor.network.terrain, in, editor.terrainStep, editor.terrainFalloff,
                       groundEdits(editor));
      break;
    case 2: {
      if (editor.uiHasMouse) break;
      editor.hover = editor.pickRoad(editor.mouseRay(), 0);
      if (in.leftClicked &&
          (editor.hover.kind == ItemRoad || editor.hover.kind == ItemCurvePoint)) {
        // A hit on a curve point carries its road's id, so either kind of hit selects and shapes
        // the whole road.
        editor.selected = ItemRef{ItemRoad, editor.hover.id, -1};
        editor.shapeTerrainAlongRoad(editor.hover.id, roadShapeOp(in.shift, in.alt));
      }
      break;
    }
    default:
      break;
  }
}

void Editor::applyTerrainArea(int32_t op, bool invert) {
  applyTerrainAreaOp(terrainTool, network.terrain, op, invert, terrainStep, terrainFalloff,
                     groundEdits(*this));
}

// Rebuilds the fill preview's blocks when its level moved (at most ~30 a second).
void Editor::updateWaterPreview(double now) {
  FillPreview& f = waterTool.fill;
  // Called on each frame of a fill, so the stale test keeps the flood search and the mesh upload
  // from running every time.
  if (!waterTool.fillActive || !fillPreviewStale(f, now)) return;
  f.lastPreviewTime = now;
  // Time and level are noted before the flood search, for the next stale test to compare with.
  f.previewLevel = f.fillLevel;
  const std::vector<int32_t> cells =
      floodBelow(network.terrain, vec2(f.fillPoint.x, f.fillPoint.z), f.fillLevel, &f.reachesEdge);
  f.floodedCells = int64_t(cells.size());
  buildFillPreviewMesh(network.terrain, cells, f.fillLevel, f.blocks.solid);
  f.mesh.upload(f.blocks.solid.vertices, f.blocks.solid.indices);
}

void Editor::clearWaterPreview() {
  FillPreview& f = waterTool.fill;
  waterTool.fillActive = false;
  f.mesh.release();
  f.blocks.clear();
  f.floodedCells = 0;
  // NaN equals no level, so the next fill can't mistake its first level for one already shown.
  f.previewLevel = NAN;
}

void Editor::carveRiver() {
  // A course needs two points to have a direction. A shorter one is dropped without an undo step,
  // but the list is emptied either way.
  if (waterTool.riverCourse.size() >= 2) {
    pushUndo();
    const WaterToolState& s = waterTool;
    refreshAfterTerrainEdit(carveRiverCourse(network.terrain, waterTool.riverCourse, s.riverWidth,
                                             s.riverDepth, s.bankWidth));
    setStatus(*this, "River carved", kWaterStatusSeconds);
  }
  waterTool.riverCourse.clear();
}

void waterToolFrame(Editor& editor, const WaterToolInput& in, double now) {
  WaterToolState& s = editor.waterTool;
  const GroundToolInput& g = in.ground;
  s.waterCursorValid = g.cursorValid;
  if (g.cursorValid) s.waterCursor = g.cursor;
  Terrain& terrain = editor.network.terrain;

  // Sampling comes before the modes and returns, so an Alt click never also starts a fill, a
  // stroke or a river point. It also switches off the relative level, since the sampled one is
  // absolute.
  if (g.alt && g.leftClicked && g.cursorValid) {
    s.waterLevel = sampledWaterLevel(terrain, g.cursor);
    s.waterRelative = false;
    setStatus(editor, "Water level set to " + waterLevelText(s.waterLevel) + " m",
              kWaterStatusSeconds);
    return;
  }

  switch (s.waterMode) {
    case 0: {
      // A fill takes two clicks. The first starts the preview and leaves the switch, so it can't
      // confirm the fill in the same frame; later frames follow the mouse's height until it is
      // confirmed or cancelled.
      if (!s.fillActive) {
        if (g.leftClicked && g.cursorValid) {
          startFillPreview(s.fill, terrain, g.cursor, g.mouse, editor.neighbours);
          s.fillActive = true;
          editor.updateWaterPreview(now);
        }
        break;
      }
      followFillLevel(s.fill, terrain, g.mouse.y, editor.metresPerPixel(s.fill.fillPoint), g.shift);
      editor.updateWaterPreview(now);
      // The confirming click needs no valid ground cursor, because the water spreads from the
      // stored fillPoint; the pointer may be over the sky by then. Enter also works while the
      // mouse is over the interface.
      if ((g.leftClicked && !editor.uiHasMouse) || in.enter) {
        editor.pushUndo();
        bool edge = false;
        editor.refreshAfterTerrainEdit(setWaterLevel(
            terrain, vec2(s.fill.fillPoint.x, s.fill.fillPoint.z), s.fill.fillLevel, &edge));
        setStatus(editor, filledStatus(s.fill.fillLevel, edge), kWaterStatusSeconds);
        editor.clearWaterPreview();
      } else if (editor.contextMenu.contextMenuRequest || in.escape) {
        // The right click is used up here as the cancel, so the request is cleared.
        editor.contextMenu.contextMenuRequest = false;
        editor.clearWaterPreview();
      }
      break;
    }
    case 1:
      // The press takes the one undo step of the stroke and fixes its level, so the water stays
      // even however the ground under the brush varies. The same frame goes on to paint the first
      // dab.
      if (g.leftClicked && g.cursorValid) {
        editor.pushUndo();
        s.waterBrushStroke = true;
        s.strokeLevel = brushStrokeLevel(s, terrain, g.cursor);
      }
      if (!s.waterBrushStroke) break;
      // Release is checked before painting, so the frame that ends the stroke adds no dab.
      if (!g.leftDown) {
        s.waterBrushStroke = false;
        break;
      }
      // Off the ground the stroke only pauses; it goes on when the cursor returns with the button
      // still held.
      if (g.cursorValid)
        editor.refreshAfterTerrainEdit(waterBrushOp(terrain, vec2(g.cursor.x, g.cursor.z),
                                                    s.waterRadius, s.strokeLevel, g.shift,
                                                    s.bedDepth));
      break;
    case 2: {
      const AreaDragEnd end = areaDragFrame(s.waterAreaDragging, s.waterPressPos, s.waterPressPoint,
                                            s.waterArea, s.waterLasso, terrain.cell, g);
      // While the drag runs the outline is kept for the next frame. Any other end clears it, but
      // only Drawn changes the map and takes an undo step.
      if (end == AreaDragEnd::Running) break;
      if (end == AreaDragEnd::Drawn) {
        // The level is read from the terrain before the edit changes it.
        const float level = waterAreaLevel(s, terrain, s.waterArea);
        editor.pushUndo();
        editor.refreshAfterTerrainEdit(
            waterAreaOp(terrain, s.waterArea, level, g.shift, s.bedDepth, s.bankWidth));
      }
      s.waterArea.clear();
      break;
    }
    case 3:
      // Finishing is tested before the plain click, so a double click that also reports a click
      // adds no extra point in that frame. The order also makes Enter win over Backspace and
      // Escape.
      if (in.doubleClicked || editor.contextMenu.contextMenuRequest || in.enter) {
        editor.contextMenu.contextMenuRequest = false;
        editor.carveRiver();
      } else if (g.leftClicked && g.cursorValid) {
        s.riverCourse.push_back(vec2(g.cursor.x, g.cursor.z));
      } else if (in.backspace && !s.riverCourse.empty()) {
        s.riverCourse.pop_back();
      } else if (in.escape) {
        s.riverCourse.clear();
      }
      break;
    default:
      break;
  }
}

// Whether a spot may not receive a prop.
bool Editor::foliageBlocked(float x, float z, float height) const {
  // The obstacles are gathered anew on each call, so the answer follows the current map, at a cost
  // when many spots are tested.
  return tarvane::foliageBlocked(foliageObstacles(network, geoCache, foliageTool), x, z, height);
}

void foliageToolFrame(Editor& editor, const GroundToolInput& in, float dt, uint64_t clockMs) {
  const FoliageCatalog catalog = processCatalog();
  bool erased = false;
  // A false result leaves the dirty flag as it was. The undo step is passed as a callback, so the
  // tool decides when to take it.
  if (!foliageFrame(
          editor.foliageTool, editor.network, editor.geoCache, catalog, in, dt, clockMs,
          [&editor] { editor.pushUndo(); }, &erased))
    return;
  // An erased prop may have been the selected one.
  if (erased) editor.validateSelection();
  editor.dirty = true;
}

// Replaces the scatter set with a vegetation preset's models (0 to 5).
void Editor::refreshModelPresets(int32_t preset) {
  tarvane::refreshModelPresets(foliageTool, preset, processCatalog());
}

// One step is taken before the loop, so a single undo brings back the ground under all roads.
void conformTerrainToAllRoads(Editor& editor) {
  editor.pushUndo();
  // The ground strips leave the hill over a tunnel standing.
  for (const Road& road : editor.network.roads)
    shapeRoadGround(editor, road.id, kTerrainConform, 0.0f);
}

void resetTerrainToFlat(Editor& editor) {
  editor.pushUndo();
  Terrain& t = editor.network.terrain;
  t.heights.reset();
  // The range was worked out from the old heights, so it must follow the reset and precede the
  // refresh.
  t.updateHeightRange();
  // Piers and junctions stand on the ground too: refresh as after any edit.
  const vec2 far = t.maxCorner();
  editor.refreshAfterTerrainEdit(TerrainChange{true, t.originX, t.originZ, far.x, far.y});
}

void removeAllWater(Editor& editor) {
  // Without a water layer there is nothing to remove, and no empty undo step is left behind.
  if (!editor.network.terrain.water.data()) return;
  editor.pushUndo();
  Terrain& t = editor.network.terrain;
  t.clearWater();
  const vec2 far = t.maxCorner();
  // Only the terrain is marked, over its full extent; the heights don't change, so the wider
  // refresh of resetTerrainToFlat isn't used.
  editor.geoCache.markTerrainDirty(t, t.originX, t.originZ, far.x, far.y);
  editor.dirty = true;
}

}  // namespace tarvane
