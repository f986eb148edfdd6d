#include "editor/documents.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "diag/input_file.h"
#include "editor/autosave.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/project_panel.h"
#include "editor/snapshots.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "geometry/terrain_gen.h"
#include "import/odr_import.h"
#include "import/osm_import.h"
#include "shell/autosave_folders.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUntitled = "Untitled map";

// Weakly canonical, the path itself when that fails.
fs::path canonicalOrSelf(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  return ec ? fs::path(path) : p;
}

// A folder's own name also when the path ends in a separator.
std::string folderName(const std::string& path) {
  fs::path p(path);
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p.filename().string();
}

// The recent list names the path (in its canonical form).
bool inRecentList(const AppConfig* config, const std::string& path) {
  if (!config) return false;
  const std::string canonical = canonicalOrSelf(path).string();
  for (const RecentEntry& entry : config->settings.recent)
    if (entry.path == canonical) return true;
  return false;
}

void deleteQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The importer of an extension (byte for byte) into a fresh map, with the
// summary of what it made; false with the importer's error.
bool importByExtension(const std::string& extension, const std::string& path, Network& out,
                       std::string& summary, std::vector<std::string>& notes, std::string& error) {
  char text[200];
  if (extension == ".xodr") {
    OdrImportStats stats;
    if (!importOpenDrive(out, path, &error, &stats)) return false;
    std::snprintf(text, sizeof text, "%d roads, %d junctions", stats.roads, stats.junctions);
    summary = text;
    // Every line the command line prints: the reader's and the skips', then
    // what the map could not keep.
    notes = std::move(stats.logged);
    notes.insert(notes.end(), stats.notes.begin(), stats.notes.end());
    if (!notes.empty()) {
      std::snprintf(text, sizeof text, ", %zu note%s (see the Validation window)", notes.size(),
                    notes.size() == 1 ? "" : "s");
      summary += text;
    }
    return true;
  }
  OsmImportStats stats;
  if (!importOsm(out, path, OsmImportOptions{}, &error, &stats)) return false;
  std::snprintf(text, sizeof text, "%d roads, %d junctions, %d roundabouts, %d speed signs",
                stats.roads, stats.junctions, stats.roundabouts, stats.speedSigns);
  summary = text;
  return true;
}

// The recovery files an action names: this run's own without a path, else
// one of those the start screen offers (a path of anything else is none).
bool recoveryOfAction(const UserPaths& paths, const std::string& mapFile, RecoveryFiles& out) {
  if (mapFile.empty() || mapFile == paths.recoveredMapFile()) {
    out = {paths.recoveredMapFile(), paths.recoveredNoteFile()};
    return true;
  }
  for (const RecoveryFiles& files : listRecoveries(paths))
    if (files.mapFile == mapFile) {
      out = files;
      return true;
    }
  return false;
}

// Restored or discarded: the files go, and a closed run's folder with them.
void dropRecovery(const UserPaths& paths, const RecoveryFiles& files) {
  deleteQuietly(files.mapFile);
  deleteQuietly(files.noteFile);
  const std::string folder = fs::path(files.mapFile).parent_path().string();
  if (folder != paths.autosave) removeEmptyInstanceFolder(folder);
}

}  // namespace

std::string pathFileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string pathStem(const std::string& path) { return fs::path(path).stem().string(); }

// ---- The map's replacement ----

// Empties the map, histories, selection and camera; keeps the profiles.
void Editor::resetDocument() {
  endDrive();
  cancelRoadDraw();
  std::vector<Profile> profiles = network.library;
  network.clear();
  network.library = std::move(profiles);
  // The routes and underlays name the old map's roads and files; a new map
  // drives as the user's settings say, not as the last map did.
  network.routes.clear();
  network.underlays.clear();
  network.country = appConfig ? appConfig->settings.country : std::string();
  clearHistory(*this);
  // The old map's meshes go with it.
  const bool upload = geoCache.gpuUpload;
  geoCache.releaseGpu();
  geoCache = GeoCache{};
  geoCache.gpuUpload = upload;
  geoCache.allDirty = true;
  geoCache.terrainDirty = true;
  documentPath.clear();
  dirty = false;
  camera = Camera{};
  camera.topView = topView;
  activeMap = -1;
  releaseNeighbours();
  // The old findings and their fixes name elements of the map that went.
  validation = ValidationReport{};
  validationStale = true;
  importNotes.clear();
  resetDocumentRecords(*this);
}

// Ids and rows restart with every map: whatever names the old map's
// elements goes, so that no tool or panel acts on the new map's namesakes.
// The options and preferences of the tools stay.
void resetDocumentRecords(Editor& editor) {
  // Selection, picking and dragging.
  clearSelection(editor);
  editor.hover = PickHit{};
  editor.hoveredRoad = 0;
  editor.bindCandidate = -1;
  editor.drag = DragState{};
  editor.rangeAnchor = ItemRef{};
  editor.rangeRoads.clear();
  editor.selectedRoads.clear();
  editor.gizmoHover = 0;
  editor.boxSelecting = false;
  editor.pivotValid = false;
  editor.contextMenu = ContextMenuState{};
  editor.hoveredNeighbourEnd = -1;
  // The tools.
  editor.roadDraw.drawHover = PickHit{};
  editor.pendingSpan = PendingSpan{};
  editor.span = SpanDragState{};
  editor.lanes.reset();
  editor.clearWaterPreview();
  editor.terrainTool.reset();
  editor.waterTool.reset();
  editor.foliageTool.reset();
  editor.measure.reset();
  editor.traffic = TrafficState{};
  editor.flowStale = true;
  editor.trafficHighlight = TrafficHighlight{};
  editor.scenarioIndex = 0;
  editor.scenarioTool.reset();
  // The panels and windows.
  editor.markers = MarkerState{};
  editor.junctionEditor = JunctionEditorState{};
  editor.signalPreviewPlaying = false;
  editor.markingsSensors = MarkingsSensorsState{};
  editor.inspector = InspectorState{};
  editor.profileEditor = ProfileEditorState{};
  editor.validationPanel.reset();
  editor.fixPreview = FixPreview{};
  editor.scenarioPanel.reset();
  editor.timelinePlaying = false;
  editor.exportState.reset();
  stopCompare(editor);
  editor.compareLabel.clear();
  editor.compareHover = -1;
  editor.odrInspector.reset();
  editor.underlayLayers.reset();
  // The drive and its runs; endDrive has ended a running one.
  editor.dropCarArmed = false;
  editor.navRouteIndex = -1;
  editor.scenarioDrive = ScenarioDriveState{};
  editor.runWindow = AutopilotRunWindow{};
  editor.driveHud.reset();
  // A question or a dialog asked about the old map.
  editor.drivingSidePrompt = false;
  forgetMapDialog(editor);
}

bool Editor::openMap(const std::string& requested) {
  // A copy: the caller may pass documentPath, which the reset below clears.
  const std::string path = requested;
  Network loaded;
  std::string error;
  if (!loadMapFile(loaded, path, &error)) {
    lastError = "Couldn't open " + pathFileName(path) + ": " + error;
    setStatus(*this, lastError, 6.0f);
    return false;
  }
  // Only a map that was read whole replaces the open one; an open project
  // stays, since its maps open through here.
  resetDocument();
  removeAutosave();
  network = std::move(loaded);
  documentPath = path;
  dirty = false;
  setStatus(*this, "Opened " + pathFileName(path), 4.0f);
  activeMap = project ? project->findMap(path) : -1;
  loadNeighbours();
  if (topView) planLevel = topLevel();
  frameSelection();
  cameraFromEnv();
  hasDocument = true;
  lastAutosaveTime = steadySeconds();
  if (!restoringRecovery) {
    if (activeMap >= 0)
      rememberRecent(project->folder, true);
    else
      rememberRecent(path, false);
  }
  return true;
}

// Opens a map file, a project folder or project.json, or imports .osm and
// .xodr; on failure lastError says why and the open document stays.
bool Editor::openPath(const std::string& path) {
  lastError.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) {
    if (!fs::exists(fs::path(path) / "project.json", ec)) {
      lastError = "\"" + folderName(path) + "\" is not a Tarvane project (it has no project.json).";
      return false;
    }
    return openProject(path);
  }
  const fs::path p(path);
  if (p.filename() == "project.json") return openProject(p.parent_path().string());
  const std::string extension = p.extension().string();
  if (extension == ".osm" || extension == ".xodr") return importPath(path, extension);
  if (!fs::exists(status)) {
    // "No longer" only for a file the user has opened before.
    lastError = "\"" + pathFileName(path) +
                (inRecentList(appConfig, path) ? "\" no longer exists." : "\" does not exist.");
    return false;
  }
  const fs::path folder = canonicalOrSelf(path).parent_path();
  if (fs::exists(folder / "project.json", ec)) {
    // A project map opens inside its project.
    if (!project || canonicalOrSelf(project->folder) != folder) {
      closeProject();
      if (!openProject(folder.string())) return false;
    }
    int32_t index = project->findMap(canonicalOrSelf(path).string());
    if (index < 0) index = project->findMap(path);
    if (index >= 0) {
      editProjectMap(index);
      if (documentPath == project->mapPath(project->maps[size_t(index)])) return true;
      lastError = statusText;
      return false;
    }
    closeProject();
  } else if (projectOpen(*this)) {
    closeProject();
  }
  if (!openMap(path)) return false;
  mode = ModeEdit;
  return true;
}

// openPath's import: the imported map replaces the document, unsaved.
bool Editor::importPath(const std::string& path, const std::string& extension) {
  Network imported;
  std::string summary, error;
  std::vector<std::string> notes;
  if (!importByExtension(extension, path, imported, summary, notes, error)) {
    lastError = "Couldn't import " + pathFileName(path) + ": " + error;
    return false;
  }
  closeDocument();
  // The user's lane profiles stay; the importer's copy goes.
  imported.library = std::move(network.library);
  network = std::move(imported);
  geoCache.allDirty = true;
  geoCache.terrainDirty = true;
  geoCache.decalsDirty = true;
  documentPath.clear();
  dirty = true;
  hasDocument = true;
  mode = ModeEdit;
  frameSelection();
  if (topView) planLevel = topLevel();
  // What the import could not keep shows where the user looks next.
  importNotes = std::move(notes);
  if (!importNotes.empty()) showValidation = true;
  setStatus(*this, "Imported " + pathFileName(path) + ": " + summary + ". Save to keep it.", 8.0f);
  return true;
}

// ---- Saving ----

// Success shows in dirty: cleared when written.
void Editor::saveMap(const std::string& path) {
  // A half-drawn road is never written.
  cancelRoadDraw();
  validateSelection();
  std::string error;
  if (saveMapFile(network, path, &error)) {
    const bool firstSave = documentPath.empty();
    documentPath = path;
    dirty = false;
    hasDocument = true;
    setStatus(*this, "Saved " + pathFileName(path), 4.0f);
    if (firstSave) keepMemorySnapshots(*this);
    const int32_t index = project ? project->findMap(path) : -1;
    if (index >= 0) {
      // The project view and the neighbours read the project's copy.
      project->reloadMap(index);
      dropMapPreview(project->maps[size_t(index)]);
      rememberRecent(project->folder, true);
    } else {
      rememberRecent(path, false);
    }
    removeAutosave();
  } else {
    setStatus(*this, "Save failed: " + error, 4.0f);
  }
}

// To the document path, or a fresh "Untitled map" file in the maps
// folder; true when no unsaved changes remain.
bool Editor::saveDocument() {
  if (!documentPath.empty()) {
    saveMap(documentPath);
  } else {
    const std::string base = mapsFolder + "/" + kUntitled;
    std::string candidate = base + ".json";
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n)
      candidate = base + " " + std::to_string(n) + ".json";
    if (ec) {
      setStatus(*this, "Save failed: " + candidate + ": " + ec.message(), 4.0f);
      lastError = statusText;
      return false;
    }
    saveMap(candidate);
  }
  if (dirty) {
    lastError = statusText;
    return false;
  }
  return true;
}

// ---- New documents ----

// Empties the document and fills it with a generated terrain of w x h m.
void Editor::buildNewMap(int32_t templateIndex, int32_t seed, vec2 size) {
  resetDocument();
  Terrain& terrain = network.terrain;
  terrain.originX = -size.x * 0.5f;
  terrain.originZ = -size.y * 0.5f;
  terrain.resize(size.x, size.y);
  generateTerrain(terrain, templateIndex, seed);
  geoCache.allDirty = true;
  geoCache.terrainDirty = true;
  frameSelection();
  if (topView) planLevel = topLevel();
  setStatus(*this,
            std::string("New ") + terrainPresetName(templateIndex) + " map, " +
                std::to_string(int64_t(size.x)) + " x " + std::to_string(int64_t(size.y)) + " m",
            4.0f);
}

bool Editor::newMap(const std::string& path, int32_t templateIndex, int32_t seed, vec2 size) {
  closeProject();
  buildNewMap(templateIndex, seed, size);
  mode = ModeEdit;
  tool = ToolSelect;
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  // Unsaved until written: a failed save then shows in dirty, and the
  // prompt and the autosave protect the generated map.
  dirty = true;
  saveMap(path);
  hasDocument = true;
  if (dirty) {
    lastError = statusText;
    return false;
  }
  setStatus(
      *this,
      std::string("New ") + terrainPresetName(templateIndex) + " map \"" + pathStem(path) + "\"",
      5.0f);
  return true;
}

bool Editor::newProject(const std::string& folder, const std::string& name) {
  closeProject();
  resetDocument();
  createProjectAt(folder, name);
  if (!projectOpen(*this)) {
    lastError = statusText;
    return false;
  }
  hasDocument = true;
  setStatus(*this,
            "New project \"" + name + "\": drag a rectangle on the grid to create its first map",
            8.0f);
  return true;
}

void Editor::closeDocument() {
  endDrive();
  cancelRoadDraw();
  closeProject();
  resetDocument();
  hasDocument = false;
  mode = ModeEdit;
  removeAutosave();
}

// ---- Names, title, recent list and view preferences ----

std::string Editor::documentName() const {
  if (project) {
    if (mode != ModeProject && activeMap >= 0 && activeMap < int32_t(project->maps.size()))
      return project->name + " / " + project->maps[size_t(activeMap)].name;
    return project->name;
  }
  return documentPath.empty() ? std::string(kUntitled) : pathStem(documentPath);
}

std::string Editor::windowTitle() const {
  if (!hasDocument) return "Tarvane";
  return documentName() + (dirty ? " (edited)" : "") + " \u2014 Tarvane";
}

void Editor::rememberRecent(const std::string& path, bool isProject) {
  if (!appConfig || path.empty()) return;
  appConfig->settings.addRecent(canonicalOrSelf(path).string(), isProject);
  appConfig->saveSettings();
}

void Editor::loadViewPrefs() {
  if (!appConfig) return;
  const Settings& s = appConfig->settings;
  renderSettings.shadows = s.shadows;
  renderSettings.grid = s.grid;
  renderSettings.showProps = s.showProps;
  renderSettings.fog = s.fog;
  renderSettings.sunAzimuth = s.sunAzimuth;
  renderSettings.sunElevation = s.sunElevation;
  linework = s.linework;
}

void Editor::saveViewPrefs() {
  if (!appConfig) return;
  Settings& s = appConfig->settings;
  s.shadows = renderSettings.shadows;
  s.grid = renderSettings.grid;
  s.showProps = renderSettings.showProps;
  s.fog = renderSettings.fog;
  s.sunAzimuth = renderSettings.sunAzimuth;
  s.sunElevation = renderSettings.sunElevation;
  s.linework = linework;
  appConfig->saveSettings();
}

// ---- Actions and the prompt ----

HeldAction& heldAction() {
  static HeldAction held;
  return held;
}

void postAppAction(Editor& editor, HeldAction& held, const AppAction& action, bool& showStart,
                   const std::function<void(const AppAction&)>& apply) {
  if (action.type == ActionOpen && editor.hasDocument && !editor.documentPath.empty() &&
      canonicalOrSelf(editor.documentPath) == canonicalOrSelf(action.path)) {
    showStart = false;
    editor.loadViewPrefs();
    return;
  }
  const bool replacesDocument = action.type == ActionOpen || action.type == ActionNewMap ||
                                action.type == ActionNewProject || action.type == ActionRestore ||
                                action.type == ActionQuit;
  if (replacesDocument && editor.hasDocument && editor.dirty) {
    held.pendingAction = action;
    held.promptOpen = true;
    held.promptOpenRequested = true;
    return;
  }
  apply(action);
}

void postQuit(Editor& editor, HeldAction& held, bool& showStart,
              const std::function<void(const AppAction&)>& apply) {
  if (held.promptOpen) return;
  AppAction quit;
  quit.type = ActionQuit;
  postAppAction(editor, held, quit, showStart, apply);
}

bool applyDocumentAction(Editor& editor, const AppAction& action, bool& showStart) {
  bool ok = true;
  switch (action.type) {
    case ActionOpen:
      // The open document goes only once the new one has been read; a
      // failed open stays where the user asked from.
      ok = editor.openPath(action.path);
      if (ok)
        showStart = false;
      else if (!editor.hasDocument)
        showStart = true;
      else if (!showStart)
        setStatus(editor, editor.lastError, 6.0f);
      break;
    case ActionNewMap:
      editor.closeDocument();
      ok = editor.newMap(action.path, action.templateIndex, action.seed, action.size);
      if (ok) showStart = false;
      break;
    case ActionNewProject:
      editor.closeDocument();
      ok = editor.newProject(action.path, action.name);
      if (ok) showStart = false;
      break;
    case ActionLeaveStart:
      showStart = false;
      break;
    case ActionRestore: {
      RecoveryFiles files;
      if (!editor.appConfig) {
        editor.lastError = "The recovery file couldn't be read: no user folders";
        ok = false;
        break;
      }
      if (!recoveryOfAction(editor.appConfig->paths, action.path, files)) {
        editor.lastError = "The recovery file couldn't be read: it is no longer there";
        ok = false;
        break;
      }
      std::string savedPath;
      if (readInputFile(files.noteFile, kSideFileMaxBytes, savedPath, nullptr))
        savedPath = savedPath.substr(0, savedPath.find('\n'));
      else
        savedPath.clear();
      editor.closeDocument();
      ok = editor.restoreRecovery(files.mapFile, savedPath);
      if (ok) {
        showStart = false;
        dropRecovery(editor.appConfig->paths, files);
      }
      break;
    }
    case ActionDiscardRecovery: {
      RecoveryFiles files;
      if (editor.appConfig && recoveryOfAction(editor.appConfig->paths, action.path, files))
        dropRecovery(editor.appConfig->paths, files);
      break;
    }
    default:
      break;
  }
  if (!showStart) editor.loadViewPrefs();
  return ok;
}

AppAction resolvePrompt(Editor& editor, HeldAction& held, PromptChoice choice, std::string& error) {
  AppAction apply;
  switch (choice) {
    case PromptDontSave:
      // An open replaces the document only when it succeeds: until then
      // the map and its autosave stay.
      if (held.pendingAction.type != ActionOpen) {
        editor.removeAutosave();
        editor.closeDocument();
      }
      apply = held.pendingAction;
      break;
    case PromptCancel:
      break;
    case PromptSave:
      if (editor.saveDocument())
        apply = held.pendingAction;
      else
        error = editor.lastError;
      break;
    case PromptNone:
      return apply;
  }
  held.promptOpen = false;
  held.pendingAction = AppAction{};
  return apply;
}

}  // namespace tarvane
