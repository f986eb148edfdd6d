// The Terrain, Water and Foliage tools' work without the interface: the
// interface's input arrives as explicit records.
#include <cmath>
#include <glm/geometric.hpp>

#include "editor/editor.h"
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

FoliageCatalog processCatalog() {
  FoliageCatalog catalog;
  catalog.entries = &AssetCatalog::entries();
  catalog.find = [](const std::string& id) { return AssetCatalog::find(id); };
  return catalog;
}

}  // namespace

GroundEdits Editor::groundEdits() {
  GroundEdits edits;
  edits.pushUndo = [this] { pushUndo(); };
  edits.refresh = [this](const TerrainChange& change) { refreshAfterTerrainEdit(change); };
  return edits;
}

GroundToolInput Editor::groundInput(bool leftClicked, bool leftDown, bool shift, bool alt) const {
  GroundToolInput in;
  in.mouse = mousePos;
  in.leftClicked = leftClicked;
  in.leftDown = leftDown;
  in.shift = shift;
  in.alt = alt;
  in.cursorValid = !uiHasMouse && pickGround(mouseRay(), in.cursor);
  return in;
}

void Editor::terrainToolFrame(const GroundToolInput& in, float dt) {
  TerrainToolState& s = terrainTool;
  s.terrainCursorValid = in.cursorValid;
  if (in.cursorValid) s.terrainCursor = in.cursor;
  switch (s.terrainTarget) {
    case 0:
      terrainBrushFrame(s, network.terrain, in, dt, groundEdits());
      break;
    case 1:
      terrainAreaFrame(s, network.terrain, in, terrainStep, terrainFalloff, groundEdits());
      break;
    case 2: {
      if (uiHasMouse) break;
      hover = pickRoad(mouseRay(), 0);
      if (in.leftClicked && (hover.kind == ItemRoad || hover.kind == ItemCurvePoint)) {
        selected = ItemRef{ItemRoad, hover.id, -1};
        shapeTerrainAlongRoad(hover.id, roadShapeOp(in.shift, in.alt));
      }
      break;
    }
    default:
      break;
  }
}

void Editor::applyTerrainArea(int32_t op, bool invert) {
  applyTerrainAreaOp(terrainTool, network.terrain, op, invert, terrainStep, terrainFalloff,
                     groundEdits());
}

void Editor::updateWaterPreview(double now) {
  FillPreview& f = waterTool.fill;
  if (!fillActive || !fillPreviewStale(f, now)) return;
  f.lastPreviewTime = now;
  f.previewLevel = f.fillLevel;
  const std::vector<int32_t> cells =
      floodBelow(network.terrain, vec2(f.fillPoint.x, f.fillPoint.z), f.fillLevel, &f.reachesEdge);
  f.floodedCells = int64_t(cells.size());
  buildFillPreviewMesh(network.terrain, cells, f.fillLevel, f.blocks.solid);
  f.mesh.upload(f.blocks.solid.vertices, f.blocks.solid.indices);
}

void Editor::clearWaterPreview() {
  FillPreview& f = waterTool.fill;
  fillActive = false;
  f.mesh.release();
  f.blocks.clear();
  f.floodedCells = 0;
  f.previewLevel = NAN;
}

void Editor::carveRiver() {
  if (riverCourse.size() >= 2) {
    pushUndo();
    const WaterToolState& s = waterTool;
    refreshAfterTerrainEdit(
        carveRiverCourse(network.terrain, riverCourse, s.riverWidth, s.riverDepth, s.bankWidth));
    setStatus("River carved", kWaterStatusSeconds);
  }
  riverCourse.clear();
}

void Editor::waterToolFrame(const WaterToolInput& in, double now) {
  WaterToolState& s = waterTool;
  const GroundToolInput& g = in.ground;
  s.waterCursorValid = g.cursorValid;
  if (g.cursorValid) s.waterCursor = g.cursor;
  Terrain& terrain = network.terrain;

  if (g.alt && g.leftClicked && g.cursorValid) {
    s.waterLevel = sampledWaterLevel(terrain, g.cursor);
    s.waterRelative = false;
    setStatus("Water level set to " + waterLevelText(s.waterLevel) + " m", kWaterStatusSeconds);
    return;
  }

  switch (s.waterMode) {
    case 0: {
      if (!fillActive) {
        if (g.leftClicked && g.cursorValid) {
          startFillPreview(s.fill, terrain, g.cursor, g.mouse, neighbours);
          fillActive = true;
          updateWaterPreview(now);
        }
        break;
      }
      followFillLevel(s.fill, terrain, g.mouse.y, metresPerPixel(s.fill.fillPoint), g.shift);
      updateWaterPreview(now);
      if ((g.leftClicked && !uiHasMouse) || in.enter) {
        pushUndo();
        bool edge = false;
        refreshAfterTerrainEdit(setWaterLevel(terrain, vec2(s.fill.fillPoint.x, s.fill.fillPoint.z),
                                              s.fill.fillLevel, &edge));
        setStatus(filledStatus(s.fill.fillLevel, edge), kWaterStatusSeconds);
        clearWaterPreview();
      } else if (contextMenu.contextMenuRequest || in.escape) {
        contextMenu.contextMenuRequest = false;
        clearWaterPreview();
      }
      break;
    }
    case 1:
      if (g.leftClicked && g.cursorValid) {
        pushUndo();
        s.waterBrushStroke = true;
        s.strokeLevel = brushStrokeLevel(s, terrain, g.cursor);
      }
      if (!s.waterBrushStroke) break;
      if (!g.leftDown) {
        s.waterBrushStroke = false;
        break;
      }
      if (g.cursorValid)
        refreshAfterTerrainEdit(waterBrushOp(terrain, vec2(g.cursor.x, g.cursor.z), s.waterRadius,
                                             s.strokeLevel, g.shift, s.bedDepth));
      break;
    case 2: {
      const AreaDragEnd end = areaDragFrame(s.waterAreaDragging, s.waterPressPos, s.waterPressPoint,
                                            s.waterArea, s.waterLasso, terrain.cell, g);
      if (end == AreaDragEnd::Running) break;
      if (end == AreaDragEnd::Drawn) {
        const float level = waterAreaLevel(s, terrain, s.waterArea);
        pushUndo();
        refreshAfterTerrainEdit(
            waterAreaOp(terrain, s.waterArea, level, g.shift, s.bedDepth, s.bankWidth));
      }
      s.waterArea.clear();
      break;
    }
    case 3:
      if (in.doubleClicked || contextMenu.contextMenuRequest || in.enter) {
        contextMenu.contextMenuRequest = false;
        carveRiver();
      } else if (g.leftClicked && g.cursorValid) {
        riverCourse.push_back(vec2(g.cursor.x, g.cursor.z));
      } else if (in.backspace && !riverCourse.empty()) {
        riverCourse.pop_back();
      } else if (in.escape) {
        riverCourse.clear();
      }
      break;
    default:
      break;
  }
}

bool Editor::foliageBlocked(float x, float z, float height) const {
  return tarvane::foliageBlocked(foliageObstacles(network, geoCache, foliageTool), x, z, height);
}

void Editor::foliageToolFrame(const GroundToolInput& in, float dt, uint64_t clockMs) {
  const FoliageCatalog catalog = processCatalog();
  bool erased = false;
  if (!foliageFrame(
          foliageTool, network, geoCache, catalog, in, dt, clockMs, [this] { pushUndo(); },
          &erased))
    return;
  if (erased) validateSelection();
  dirty = true;
}

void Editor::refreshModelPresets(int32_t preset) {
  tarvane::refreshModelPresets(foliageTool, preset, processCatalog());
}

void Editor::conformTerrainToAllRoads() {
  pushUndo();
  // The ground strips leave the hill over a tunnel standing.
  for (const Road& road : network.roads) shapeRoadGround(road.id, kTerrainConform, 0.0f);
}

void Editor::resetTerrainToFlat() {
  pushUndo();
  Terrain& t = network.terrain;
  t.heights.reset();
  t.updateHeightRange();
  // Piers and junctions stand on the ground too: refresh as after any edit.
  const vec2 far = t.maxCorner();
  refreshAfterTerrainEdit(TerrainChange{true, t.originX, t.originZ, far.x, far.y});
}

void Editor::removeAllWater() {
  if (!network.terrain.water.data()) return;
  pushUndo();
  Terrain& t = network.terrain;
  t.clearWater();
  const vec2 far = t.maxCorner();
  geoCache.markTerrainDirty(t, t.originX, t.originZ, far.x, far.y);
  dirty = true;
}

}  // namespace tarvane
