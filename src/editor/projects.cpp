/*
 * Opens, closes and edits a project of maps around the one map open in the editor. activeMap is
 * the open map's index in project->maps, or -1, and has to follow whenever that list changes;
 * projectView.selectedMap is the separate choice made in the project view. Work that reads or
 * replaces the open map's file saves it first and stops if it is still dirty. loadNeighbours then
 * rebuilds the meshes, road lines and road ends around the open map, which the binding functions
 * at the end pick from.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "editor/editor.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "geometry/terrain_gen.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

// An unsaved map's file in the project folder: map.json, map_2.json, ...;
// empty with the reason when the folder cannot be examined.
std::string freshMapPath(const std::string& folder, std::string& error) {
  std::error_code ec;
  std::string candidate = folder + "/map.json";
  // An error also makes exists return false and so ends the loop. A name that is merely free
  // leaves ec clear, which lets the test below tell the two apart.
  for (int n = 2; fs::exists(candidate, ec); ++n)
    candidate = folder + "/map_" + std::to_string(n) + ".json";
  if (ec) {
    error = candidate + ": " + ec.message();
    return {};
  }
  return candidate;
}

}  // namespace

bool Editor::openProject(const std::string& folder) {
  // Loaded into a separate object, so that a failed load leaves the current project, its
  // neighbours and its previews as they were.
  auto opened = std::make_unique<Project>();
  std::string error;
  if (!opened->load(folder, &error)) {
    lastError = "Couldn't open the project: " + error;
    setStatus(*this, lastError, 5.0f);
    return false;
  }
  releaseNeighbours();
  // Previews are keyed by file name alone, so one kept from the previous project could be taken
  // for a map of the same name in the new one.
  releasePreviews(*this);
  project = std::move(opened);
  activeMap = documentPath.empty() ? -1 : project->findMap(documentPath);
  projectView.selectedMap = activeMap;
  projectView.pendingNewMap = false;
  if (!project->maps.empty()) {
    const PlanRect all = project->bounds();
    // At least 1 m each way, because both are divisors in the zoom below.
    const float width = std::max(1.0f, all.maxX - all.minX);
    const float depth = std::max(1.0f, all.maxZ - all.minZ);
    projectView.viewCentre = vec2((all.minX + all.maxX) * 0.5f, (all.minZ + all.maxZ) * 0.5f);
    // Before the first frame the viewport is unknown: a common window size stands in.
    const vec2 viewport =
        viewportSize.x > 1.0f && viewportSize.y > 1.0f ? viewportSize : vec2(1280.0f, 800.0f);
    // The tighter direction fills 70% of the viewport: maps spanning 2000 x 1000 m in 1280 x 800
    // px give 0.7 * min(0.8, 0.64) = 0.448 px per metre.
    projectView.viewZoom =
        std::clamp(0.7f * std::min(viewport.y / depth, viewport.x / width), 0.02f, 4.0f);
  }
  // Opening a project from the project view must not store ModeProject here, or closeProject would
  // return to the view it is leaving.
  if (mode != ModeProject) previousMode = mode;
  mode = ModeProject;
  if (activeMap >= 0) loadNeighbours();
  setStatus(*this,
            "Project " + project->name + ": " + std::to_string(project->maps.size()) + " map(s)",
            4.0f);
  hasDocument = true;
  rememberRecent(folder, true);
  return true;
}

void Editor::closeProject() {
  releaseNeighbours();
  releasePreviews(*this);
  project.reset();
  // The open map stays open; only its place in the project is forgotten.
  activeMap = -1;
  projectView.selectedMap = -1;
  projectView.pendingNewMap = false;
  if (mode == ModeProject) mode = previousMode;
}

void Editor::editProjectMap(int32_t index) {
  if (!project || index < 0 || index >= int32_t(project->maps.size())) return;
  // Opening another map must not lose unsaved edits: stop when they stay.
  if (dirty) {
    if (documentPath.empty()) {
      setStatus(*this, "Save the open map first: it has unsaved changes", 5.0f);
      return;
    }
    // The dirty flag serves as the result: if it is still set after saveMap, the edits did not
    // reach the file and the switch is given up.
    saveMap(documentPath);
    if (dirty) return;
  }
  const std::string path = project->mapPath(project->maps[size_t(index)]);
  const std::string mapName = project->maps[size_t(index)].name;
  if (!openMap(path)) return;
  activeMap = projectView.selectedMap = project->findMap(path);  // openMap loaded its neighbours
  // ModeEdit stands in when the remembered mode is the project view itself, so that opening a map
  // leaves that view.
  mode = previousMode == ModeProject ? ModeEdit : previousMode;
  clearSelection(*this);
  frameSelection();
  setStatus(*this, "Editing " + mapName + " (" + project->name + ")", 4.0f);
}

void Editor::addOpenMapToProject() {
  if (!project) return;
  if (documentPath.empty()) {
    std::string error;
    const std::string path = freshMapPath(project->folder, error);
    if (path.empty()) {
      setStatus(*this, "Add to project failed: " + error, 5.0f);
      return;
    }
    saveMap(path);
    // A documentPath that did not become the new path means the map was not saved there, so there
    // is no file to add.
    if (documentPath != path) return;  // the save's message stays
  } else if (dirty) {
    saveMap(documentPath);
    if (dirty) return;
  }
  const Terrain& terrain = network.terrain;
  // n samples span n - 1 cells: 257 samples 2 m apart make 512 m. The max keeps an empty terrain
  // at size 0 instead of a negative one.
  const vec2 size(float(std::max(terrain.resX - 1, 0)) * terrain.cell,
                  float(std::max(terrain.resZ - 1, 0)) * terrain.cell);
  std::string error;
  const int32_t index = project->addExistingMap(documentPath, project->nextMapOffset(size), &error);
  if (index < 0) {
    setStatus(*this, "Add to project failed: " + error, 5.0f);
    return;
  }
  // From here on the document goes by the project's own path for it, the same form that
  // editProjectMap opens and looks up.
  documentPath = project->mapPath(project->maps[size_t(index)]);
  activeMap = projectView.selectedMap = index;
  loadNeighbours();
  setStatus(*this, "Added to project " + project->name, 4.0f);
}

void Editor::blendProjectMap(int32_t index) {
  if (!project || index < 0 || index >= int32_t(project->maps.size())) return;
  if (index == activeMap && dirty) {
    // The blend rewrites the file and the editor reopens it: unsaved edits
    // would be lost, so they must reach the file first.
    saveMap(documentPath);
    if (dirty) return;
  }
  if (!project->blendMapEdges(index, blendDistance)) return;
  const ProjectMap& map = project->maps[size_t(index)];
  const std::string mapName = map.name;
  // The cached picture shows the terrain from before the blend.
  dropMapPreview(map);
  if (index == activeMap) {
    // Kept across openMap, so that reloading the file does not change which map is selected in the
    // project view.
    const int32_t keepSelected = projectView.selectedMap;
    openMap(documentPath);
    projectView.selectedMap = keepSelected;
  }
  setStatus(*this, "Blended " + mapName + "'s edges into its neighbours", 3.0f);
}

void Editor::createLaidOutMap() {
  if (!project || !projectView.pendingNewMap) return;
  // Cleared before the attempt, so a failed creation also ends the layout and the user has to lay
  // out a new rectangle.
  projectView.pendingNewMap = false;
  std::string error;
  const int32_t index = project->addNewMap(projectView.newMapName, projectView.pendingRect, &error,
                                           projectView.newMapTemplate, projectView.newMapSeed,
                                           projectView.newMapBlend, blendDistance);
  if (index < 0) {
    setStatus(*this, "Create failed: " + error, 5.0f);
    return;
  }
  projectView.selectedMap = index;
  setStatus(*this,
            "Created map " + project->maps[size_t(index)].name + " (" +
                terrainPresetName(projectView.newMapTemplate) + "), double-click it to edit",
            5.0f);
  projectView.newMapSeed = randomSeed();
  // The new map may lie within the margin of the open one, so the surroundings are built again.
  if (activeMap >= 0) loadNeighbours();
}

void Editor::createProjectAt(const std::string& folder, const std::string& name) {
  std::string error;
  if (!createProject(folder, name, &error)) {
    setStatus(*this, "New project failed: " + error, 5.0f);
    return;
  }
  openProject(folder);
  // A document with neither roads nor terrain heights has nothing to bring along, so the new
  // project does not receive it as a map.
  if (project && (!network.roads.empty() || !network.terrain.heights.empty()))
    addOpenMapToProject();
}

void Editor::dropMapPreview(const ProjectMap& map) {
  auto it = projectView.previewTextures.find(map.file);
  if (it == projectView.previewTextures.end()) return;
  // The callback may be unset; the entry is dropped either way.
  if (deletePreviewTexture) deletePreviewTexture(it->second);
  projectView.previewTextures.erase(it);
}

void releasePreviews(Editor& editor) {
  if (editor.deletePreviewTexture)
    for (const auto& [file, texture] : editor.projectView.previewTextures)
      editor.deletePreviewTexture(texture);
  editor.projectView.previewTextures.clear();
}

void Editor::loadNeighbours() {
  // Comes before the checks, so that without a project or an active map the old surroundings
  // disappear as well.
  releaseNeighbours();
  if (!project || activeMap < 0 || activeMap >= int32_t(project->maps.size())) return;
  neighbours = project->neighbours(activeMap, kNeighbourMargin);
  const Terrain& t = network.terrain;
  const PlanRect bounds{t.originX, t.originZ, t.originX + float(t.resX - 1) * t.cell,
                        t.originZ + float(t.resZ - 1) * t.cell};
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (const ProjectNeighbour& neighbour : neighbours) {
    neighbourTerrainMesh(neighbour, bounds, vertices, indices);
    neighbourMeshes.emplace_back();
    neighbourMeshes.back().upload(vertices, indices);
    appendNeighbourLines(neighbour, bounds, neighbourLines);
    appendNeighbourEnds(neighbour, neighbourEnds);
  }
}

void Editor::releaseNeighbours() {
  // The meshes are released while the list still holds them; clearing it first would leave nothing
  // to call release on.
  for (GpuMesh& mesh : neighbourMeshes) mesh.release();
  neighbourMeshes.clear();
  neighbourLines.clear();
  neighbourEnds.clear();
  neighbours.clear();
}

void renameProjectMap(Editor& editor, int32_t index, const std::string& name) {
  if (!editor.project || index < 0 || index >= int32_t(editor.project->maps.size())) return;
  editor.project->maps[size_t(index)].name = name;
  editor.project->save();
}

void moveProjectMapCorner(Editor& editor, int32_t index, vec2 corner) {
  if (!editor.project || index < 0 || index >= int32_t(editor.project->maps.size())) return;
  ProjectMap& map = editor.project->maps[size_t(index)];
  const PlanRect r = map.boundsAt(map.offset, map.rotation);
  // Shifts by a difference because the offset of a rotated map need not be its minimum corner. A
  // corner at x = 100 wanted at 130 adds 30, whatever the offset was.
  map.offset += corner - vec2(r.minX, r.minZ);
  editor.project->save();
}

void turnProjectMap(Editor& editor, int32_t index, bool forward) {
  if (!editor.project || index < 0 || index >= int32_t(editor.project->maps.size())) return;
  editor.project->turnMap(index, forward);
  // The turned placement is stored before the optional blend, which stops early if the open map
  // cannot be saved. The neighbours are rebuilt in either case, since the turn alone changes how
  // the maps lie to each other.
  editor.project->save();
  if (editor.projectView.blendOnMove) editor.blendProjectMap(index);
  editor.loadNeighbours();
}

void removeProjectMap(Editor& editor, int32_t index) {
  if (!editor.project || index < 0 || index >= int32_t(editor.project->maps.size())) return;
  // Maps after the removed one move down a place: removing index 1 while map 3 is open makes the
  // open map number 2. Removing the open map itself leaves it open without a place in the project.
  if (index == editor.activeMap)
    editor.activeMap = -1;
  else if (index < editor.activeMap)
    --editor.activeMap;
  // Needs the map's file name, so it has to run before removeMap takes the entry out.
  editor.dropMapPreview(editor.project->maps[size_t(index)]);
  editor.project->removeMap(index);
  editor.project->save();
  editor.projectView.selectedMap = -1;
  editor.loadNeighbours();
}

bool addMapFileToProject(Editor& editor, const std::string& path) {
  if (!editor.project) return false;
  // Read only to measure the terrain for a free spot. If that fails, the corner stays at 0, 0 and
  // addExistingMap still decides whether the file can join.
  Network scratch;
  vec2 corner(0.0f);
  if (loadMapFile(scratch, path)) {
    const Terrain& t = scratch.terrain;
    corner = editor.project->nextMapOffset(
        vec2(float(std::max(t.resX - 1, 0)) * t.cell, float(std::max(t.resZ - 1, 0)) * t.cell));
  }
  std::string error;
  const int32_t index = editor.project->addExistingMap(path, corner, &error);
  if (index < 0) {
    setStatus(editor, "Add failed: " + error, 4.0f);
    return false;
  }
  editor.projectView.selectedMap = index;
  setStatus(editor, "Added " + editor.project->maps[size_t(index)].name, 4.0f);
  return true;
}

void blendTerrainIntoNeighbours(Editor& editor) {
  if (editor.neighbours.empty()) return;
  // Recorded before the blend, which changes the heights in place; the early return above keeps a
  // map without neighbours from gaining an empty step.
  editor.pushUndo();
  editor.refreshAfterTerrainEdit(
      blendTerrainEdges(editor.network.terrain, editor.neighbours, editor.blendDistance));
  setStatus(editor, "Terrain edges blended into the neighbouring maps", 3.0f);
}

// The nearest neighbour's road end on screen within radius pixels, or -1.
int32_t Editor::pickNeighbourEnd(vec2 at, float radius) const {
  std::vector<vec2> pixels(neighbourEnds.size(), vec2(0.0f));
  // Keeps the order of neighbourEnds, so the index found is also the index of the end. The flags
  // keep a point that did not project from being picked by its placeholder pixel at 0, 0.
  std::vector<bool> visible(neighbourEnds.size(), false);
  for (size_t i = 0; i < neighbourEnds.size(); ++i)
    visible[i] = worldToScreen(neighbourEnds[i].position, pixels[i]);
  return nearestScreenPoint(pixels, visible, at, radius);
}

// Moves the node onto neighbourEnds[end] and binds it there.
void Editor::bindNodeToNeighbour(uint32_t id, int32_t end) {
  Node* node = network.findNode(id);
  if (!node || end < 0 || end >= int32_t(neighbourEnds.size())) return;
  const NeighbourEnd& target = neighbourEnds[size_t(end)];
  node->pos = target.position;
  // The binding itself is the neighbour's file together with the node number there; the position
  // above is a copy taken at this moment.
  node->bindWorld = target.file;
  node->bindNode = target.end.node;
  markNodeDirty(id);
  setStatus(*this,
            "Bound to " + target.name + " (road end #" + std::to_string(target.end.node) + ")",
            3.0f);
}

bool projectOpen(const Editor& editor) { return editor.project != nullptr; }

}  // namespace tarvane
