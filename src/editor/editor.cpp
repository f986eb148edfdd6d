/*
 * Starts the editor, frames the camera on the selection or the map, switches modes and the 2D
 * view, and turns queued edits into new geometry. An edit calls markRoadDirty, which only fills
 * the geometry cache's dirty sets. updateGeometry later adds the roads touched by tunnel and ease
 * fitting, then runs one rebuild pass and advances editCounter, by which cached results such as
 * the lane-position export know they are out of date. frameHighlight and frameSettings derive what
 * the renderer gets from the same editor state.
 */
#include "editor/editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <system_error>

#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "model/lane_presets.h"
#include "shell/user_paths.h"
#include "tools/item_pose.h"

namespace tarvane {

namespace fs = std::filesystem;

Editor::Editor(Renderer* renderer_) : renderer(renderer_) {
  // Without a renderer there is no context to upload meshes into.
  geoCache.gpuUpload = renderer != nullptr;
}

// Start-up once the window exists: folders, the draw profile, an empty
// document, the view preferences and the TARVANE_CAM camera.
void Editor::init(const std::string& root) {
  resourceRoot = root;
  // The shell sets appConfig after construction, so it must do so before init for the user's
  // folders to count; without it both folders lie under the resource root.
  if (appConfig) {
    mapsFolder = appConfig->paths.maps;
    exportFolder = appConfig->paths.documents + "/Exports";
  } else {
    mapsFolder = root + "/scenes";
    exportFolder = root + "/export";
  }
  // The error code overload keeps a folder that cannot be made from throwing; start-up goes on
  // without it.
  std::error_code ec;
  fs::create_directories(mapsFolder, ec);
  const std::vector<Profile> presets = builtinLanePresets();
  if (!presets.empty()) roadDraw.drawTemplate.profile = presets.front();
  refreshModelPresets(0);  // the Foliage tool starts with a usable set
  std::snprintf(pathBuffer, sizeof pathBuffer, "%s/Untitled map.json", mapsFolder.c_str());
  resetDocument();
  loadViewPrefs();
  // Runs after the stored view preferences so that the environment's camera wins.
  cameraFromEnv();
  // Only the variable's presence counts: TARVANE_NOUI=0 hides the interface too.
  if (std::getenv("TARVANE_NOUI")) showInterface = false;
}

// Six numbers "x,y,z,yaw,pitch,distance" (degrees) in TARVANE_CAM set the camera.
void Editor::cameraFromEnv() {
  if (const char* text = std::getenv("TARVANE_CAM")) cameraFromText(*this, text);
}

void cameraFromText(Editor& editor, const char* text) {
  float v[6];
  // Parsed into locals first, so text with fewer than six numbers leaves the camera untouched.
  // "10,0,5,90,45,100" looks at (10, 0, 5) from 100 away, with the yaw stored as about 1.571
  // radians.
  if (std::sscanf(text, "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return;
  editor.camera.target = vec3(v[0], v[1], v[2]);
  editor.camera.yaw = glm::radians(v[3]);
  editor.camera.pitch = glm::radians(v[4]);
  editor.camera.distance = v[5];
}

namespace {

// The centre of the node positions' bounding box and its diagonal; false
// without nodes.
bool nodeBounds(const Network& network, vec3& centre, float& diagonal) {
  if (network.nodes.empty()) return false;
  // The box starts inside out, so the first node sets both corners. Nodes at (0,0,0) and (30,0,40)
  // give the centre (15,0,20) and the diagonal 50.
  vec3 lo(1e30f), hi(-1e30f);
  for (const Node& n : network.nodes) {
    lo = glm::min(lo, n.pos);
    hi = glm::max(hi, n.pos);
  }
  centre = (lo + hi) * 0.5f;
  diagonal = glm::length(hi - lo);
  return true;
}

}  // namespace

// Moves the camera target and distance to show the primary selection.
void Editor::frameSelection() {
  // An item that no longer exists keeps this target, so the camera goes to the world origin at its
  // kind's default distance.
  vec3 target(0.0f);
  float d = 0.0f;
  const uint32_t id = selected.id;
  switch (selected.kind) {
    case ItemNode: {
      d = 40.0f;
      if (const Node* n = network.findNode(id)) target = n->pos;
      break;
    }
    case ItemRoad:
    case ItemCurvePoint:
    case ItemLane: {
      d = 30.0f;
      // Cached geometry counts only while the network still has the road.
      const RoadGeo* geo = network.findRoad(id) ? geoCache.findRoad(id) : nullptr;
      if (geo) {
        target = geo->curve.frameAt(geo->curve.length * 0.5f).pos;
        // A 100 m road gives 70 and so a camera distance of 112; a 20 m one is held at 30, which
        // gives 48.
        d = std::max(0.7f * geo->curve.length, 30.0f);
      }
      break;
    }
    case ItemDecal: {
      d = 20.0f;
      vec3 along, across;
      float size = 0.0f;
      const Decal* decal = network.findDecal(id);
      // The pose call writes into target, so a failure sets it back rather than trusting what was
      // left there.
      if (!decal || !decalPose(*decal, target, along, across, size)) target = vec3(0.0f);
      break;
    }
    case ItemProp: {
      d = 25.0f;
      if (const Prop* p = network.findProp(id)) target = p->pos;
      break;
    }
    case ItemSign: {
      d = 15.0f;
      vec3 facing;
      const Sign* sign = network.findSign(id);
      if (!sign || !signPose(*sign, target, facing)) target = vec3(0.0f);
      break;
    }
    case ItemArea: {
      d = 25.0f;
      const Area* area = network.findArea(id);
      const RoadGeo* geo = area ? geoCache.findRoad(area->road) : nullptr;
      if (area && geo && network.findRoad(area->road) && !area->pts.empty()) {
        // Area points are in road coordinates, x along the curve and y sideways. Their mean is
        // taken there and then placed in the world through the curve's frame, so the target
        // follows a bend.
        vec2 mean(0.0f);
        for (const vec2& p : area->pts) mean += p;
        mean /= float(area->pts.size());
        const CurveFrame f = geo->curve.frameAt(mean.x);
        target = f.pos + f.lateral * mean.y;
      }
      break;
    }
    default: {
      if (topView) return frameMapBounds();
      float diagonal = 0.0f;
      // On a map without nodes the camera stays as it is.
      if (!nodeBounds(network, target, diagonal)) return;
      d = std::max(0.6f * diagonal, 60.0f);
      break;
    }
  }
  camera.target = target;
  camera.distance = 1.6f * d;
  // The plan view's zoom is its own: the same view of the item as from above.
  if (topView)
    camera.orthoHalfHeight = std::max(std::tan(camera.fov * 0.5f) * camera.distance, 10.0f);
}

// The plan view over the whole map area with a small margin.
void Editor::frameMapBounds() {
  const Terrain& t = network.terrain;
  // A row of samples spans one cell fewer than its count: 257 samples at 2 m cover 512 m. The
  // inner max keeps a single-sample grid one cell wide.
  const float width = float(std::max(t.resX - 1, 1)) * t.cell;
  const float depth = float(std::max(t.resZ - 1, 1)) * t.cell;
  if (!std::isfinite(width) || !std::isfinite(depth)) return;
  const float aspect =
      viewportSize.x > 0.0f && viewportSize.y > 0.0f ? viewportSize.x / viewportSize.y : 1.0f;
  camera.target = vec3(t.originX + width * 0.5f, 0.0f, t.originZ + depth * 0.5f);
  camera.distance = std::max(width, depth);
  // The view must hold half the depth and, divided by the aspect, half the width. For 400 by 200 m
  // at aspect 1.6 that is max(100, 125) with 5% margin, 131.25.
  camera.orthoHalfHeight = std::max(1.05f * std::max(depth * 0.5f, width * 0.5f / aspect), 10.0f);
}

// Height in metres above which nothing stands: the "all" level of the 2D view.
float Editor::topLevel() const {
  float h = std::max(0.0f, network.terrain.heights ? network.terrain.maxHeight : 0.0f);
  for (const Node& n : network.nodes) h = std::max(h, n.pos.y);
  for (const Road& r : network.roads)
    for (const vec3& p : r.ctrl) h = std::max(h, p.y);
  for (const Prop& p : network.props) h = std::max(h, p.pos.y + 10.0f);
  // Rounds up to a 5 m step and adds one more, so the level is at least 5 m above the tallest
  // height found: 12 gives 20, 10 gives 15.
  return std::ceil(h / 5.0f) * 5.0f + 5.0f;
}

void toggleEditMode(Editor& editor) {
  // Any mode but view, project mode included, becomes view mode.
  editor.mode = editor.mode == ModeView ? ModeEdit : ModeView;
  editor.cancelRoadDraw();
  editor.drag = DragState{};
}

void toggleProjectView(Editor& editor) {
  editor.cancelRoadDraw();
  if (editor.mode == ModeProject) {
    editor.mode = editor.previousMode;
  } else {
    // Stored only on entry, so that leaving returns to the mode the project view was opened from.
    editor.previousMode = editor.mode;
    editor.mode = ModeProject;
    editor.projectView.selectedMap = editor.activeMap;
  }
}

void clearSelection(Editor& editor) {
  editor.selected = ItemRef{};
  editor.selection.clear();
  editor.laneSelection.clear();
}

void Editor::setTopView(bool on) {
  // Without this, a second switch to 2D would overwrite the saved 3D angles with the plan view's.
  if (on == topView) return;
  // Ties the two zooms together: with k = 0.5, a distance of 100 becomes a half-height of 50, and
  // going back gives 50 / 0.5 = 100 again.
  const float k = std::tan(camera.fov * 0.5f);
  topView = on;
  if (on) {
    savedYaw = camera.yaw;
    savedPitch = camera.pitch;
    camera.topView = true;
    camera.yaw = 0.0f;
    camera.orthoHalfHeight = std::max(k * camera.distance, 10.0f);
    planLevel = topLevel();
    setStatus(*this, "2D view: WASD pans, Up/Down arrows change the level (5 m), B returns to 3D",
              4.0f);
  } else {
    camera.yaw = savedYaw;
    camera.pitch = savedPitch;
    camera.topView = false;
    camera.distance = std::max(camera.orthoHalfHeight / k, 10.0f);
    setStatus(*this, "3D view", 4.0f);
  }
}

void setStatus(Editor& editor, const std::string& text, float seconds) {
  editor.statusText = text;
  editor.statusSeconds = seconds;
}

Highlight frameHighlight(const Editor& editor) {
  Highlight h;
  const uint32_t id = editor.selected.id;
  switch (editor.selected.kind) {
    case ItemRoad:
    case ItemCurvePoint:
      h.selectedRoad = id;
      break;
    case ItemPier:
      // A pier has no highlight of its own; its road lights up instead.
      if (const Pier* pier = editor.network.findPier(id)) h.selectedRoad = pier->road;
      break;
    case ItemNode:
      h.selectedNode = id;
      break;
    case ItemProp:
      h.selectedProp = id;
      break;
    default:
      break;
  }
  if (editor.mode == ModeEdit) {
    if (editor.hover.kind == ItemRoad) h.hoveredRoad = editor.hover.id;
    const bool drawingRoad = editor.tool == ToolRoads && editor.roadsMode == RoadsDraw;
    if (editor.hover.kind == ItemNode && !drawingRoad) h.hoveredNode = editor.hover.id;
    if (editor.hover.kind == ItemProp) h.hoveredProp = editor.hover.id;
  }
  return h;
}

RenderSettings frameSettings(Editor& editor, double seconds) {
  editor.renderSettings.gridSize = editor.gridSize;
  editor.renderSettings.time = float(seconds);
  // The mode-dependent values go into a copy. Writing the grid switch back would lose the user's
  // choice whenever the mode is not edit.
  RenderSettings frame = editor.renderSettings;
  frame.grid = editor.renderSettings.grid && editor.mode == ModeEdit;
  frame.linework = editor.linework;
  frame.semantic = editor.semanticLook;
  frame.blueprintDark = editor.appConfig ? editor.appConfig->settings.blueprintDark : false;
  frame.clipOn = editor.topView;
  frame.clipY = editor.planLevel;
  scenarioLight(editor, frame);
  return frame;
}

// How long the idle loop may sleep waiting for input, seconds.
double Editor::waitTimeout() const {
  if (drive || timelinePlaying || dropCarArmed) return 0.0;
  if (signalPreviewPlaying && junctionEditor.node != 0) return 1.0 / 30.0;
  // Tested before the water, so these looks wake four times a second even on a map with water
  // tiles.
  if (linework || semanticLook) return 0.25;
  // Built terrain tiles carry animated water.
  if (!geoCache.waterTiles.empty()) return 1.0 / 30.0;
  return 0.25;
}

void updateGeometry(Editor& editor, bool buttonDown) {
  // The roundabouts a pass changed get their mouths planned once the button
  // lets go: too slow for every frame of a drag.
  editor.geoCache.planMouths = !buttonDown;
  // Tunnels are not re-fitted while a drag holds the button.
  if (editor.geoCache.needsRebuild() && !buttonDown) {
    // A new tunnel fit also affects the neighbours, so every road meeting at either end is queued.
    for (uint32_t id : editor.network.fitAutoTunnels()) {
      editor.markRoadDirty(id);
      const Road* road = editor.network.findRoad(id);
      if (!road) continue;
      for (uint32_t node : {road->a, road->b})
        for (uint32_t other : editor.network.roadsAtNode(node)) editor.markRoadDirty(other);
    }
  }
  // Follows the tunnel fit and, unlike it, also runs during a drag; the roads it changes join the
  // same pass below.
  if (editor.geoCache.needsRebuild())
    for (uint32_t id : editor.network.refitEases()) editor.markRoadDirty(id);
  if (editor.geoCache.needsRebuild()) {
    editor.flowStale = true;
    ++editor.editCounter;
    ++editor.mapTouches;
    const GeoCacheStats stats = editor.geoCache.update(editor.network);
    // A pass that rebuilt neither roads nor junctions leaves the last figures standing.
    if (stats.roads > 0 || stats.junctions > 0) editor.lastRebuild = stats;
  }
}

// Queues the road and its end nodes for the next rebuild pass.
void Editor::markRoadDirty(uint32_t road) {
  ++mapTouches;
  geoCache.dirtyRoads.insert(road);
  // A road already gone from the network is still queued, but its end nodes cannot be looked up
  // here.
  if (const Road* r = network.findRoad(road)) {
    geoCache.dirtyNodes.insert(r->a);
    geoCache.dirtyNodes.insert(r->b);
  }
  geoCache.decalsDirty = true;
}

// Poses of the items framing looks at.
bool Editor::decalPose(const Decal& decal, vec3& centre, vec3& along, vec3& across,
                       float& acrossSize) const {
  // The namespace is spelled out because the member of the same name hides the free function.
  return tarvane::decalPose(network, geoCache, decal, centre, along, across, acrossSize);
}

bool Editor::signPose(const Sign& sign, vec3& position, vec3& facing) const {
  return tarvane::signPose(network, geoCache, sign, position, facing);
}

}  // namespace tarvane
