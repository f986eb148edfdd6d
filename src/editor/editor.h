#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drive/drive_world.h"
#include "editor/autopilot_run.h"
#include "editor/command_palette.h"
#include "editor/drive.h"
#include "editor/editor_modes.h"
#include "editor/export_state.h"
#include "editor/georeference.h"
#include "editor/history.h"
#include "editor/import_path.h"
#include "editor/inspector.h"
#include "editor/markings_sensors.h"
#include "editor/neighbour_maps.h"
#include "editor/pointer_capture.h"
#include "editor/preset_files.h"
#include "editor/profile_editor.h"
#include "editor/project_panel.h"
#include "editor/project_view.h"
#include "editor/scenario_drive.h"
#include "editor/scenario_panel.h"
#include "editor/scenario_tool.h"
#include "editor/status_text.h"
#include "editor/tour.h"
#include "editor/underlay_layers.h"
#include "editor/validation_panel.h"
#include "files/project.h"
#include "geometry/geo_cache.h"
#include "geometry/gpu_mesh.h"
#include "geometry/mesh_data.h"
#include "geometry/terrain_change.h"
#include "import/heightmap_import_modal.h"
#include "model/finding.h"
#include "model/network.h"
#include "render/camera.h"
#include "render/gpu_underlay.h"
#include "render/line_mesh.h"
#include "shell/file_dialogs.h"
#include "tools/camera_nav.h"
#include "tools/context_menu.h"
#include "tools/context_menu_state.h"
#include "tools/drag_state.h"
#include "tools/fix_preview.h"
#include "tools/foliage_state.h"
#include "tools/infrastructure_state.h"
#include "tools/item_ref.h"
#include "tools/item_tools.h"
#include "tools/junction_editor.h"
#include "tools/lanes_state.h"
#include "tools/map_markers.h"
#include "tools/measure.h"
#include "tools/picking.h"
#include "tools/road_draw_state.h"
#include "tools/selection.h"
#include "tools/span_drag.h"
#include "tools/span_state.h"
#include "tools/terrain_state.h"
#include "tools/traffic_highlight.h"
#include "tools/traffic_state.h"
#include "tools/water_state.h"
#include "validate/map_diff.h"

struct ImDrawList;

namespace tarvane {

class Renderer;
struct AppConfig;
struct DriveSession;
struct DriveFrameInput;
struct DriveInput;
struct AutopilotRun;
struct GuidanceStrip;
struct OdrInspector;
struct DriveVerdict;
struct OdrStats;
struct LaneTintScratch;

// The whole state of the editor: the open map and its geometry, the view,
// the histories, the tools and the requests to the shell. One per run,
// constructed by the shell with the renderer (null in windowless use, where
// nothing is uploaded). Nothing here needs a window except update and render.
class Editor {
 public:
  explicit Editor(Renderer* renderer);
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // ---- Frame flags (editor/ui/ui_root.cpp, editor/ui/menu_bar.cpp) ----
  bool showInterface = true;
  bool showToolPanel = true;
  bool showInspector = true;
  bool showControlsHelp = false;
  bool showStatistics = false;
  bool showValidation = false;
  bool paletteOpen = false;

  // ---- The frame's input (editor/ui/editor_frame.cpp) ----
  // Read at the start of every update.
  vec2 mousePos{0.0f};  // pixels
  vec2 prevMousePos{0.0f};
  vec2 viewportSize{0.0f};        // display size, each axis at least 1
  bool uiHasMouse = false;        // the interface owns the mouse: no tool sees it
  PointerCapture pointerCapture;  // where the held presses landed
  bool typing = false;            // a text field has the keyboard: no shortcut runs
  bool spaceHeld = false;         // edit mode navigates as view mode while Space is held
  bool cursorOutsideMap = false;
  float fps = 0.0f;
  // Seconds on the interface's frame clock, set at the start of every frame.
  double interfaceTime = 0.0;
  int32_t thumbnailBudget = 0;  // model thumbnails still allowed this frame
  // Asset tiles' picture textures by catalogue index; 0 when the file failed.
  std::unordered_map<int32_t, uint32_t> assetThumbnails;
  // What usage counting last saw: each change of tool or mode counts once.
  int32_t countedTool = kNoTool;
  int32_t countedMode = ModeView;
  // Where those counts go; null: the run's usage counter. Tests record them.
  void (*usageCounter)(const std::string& key, int32_t count) = nullptr;

  // ---- Snapshots and comparison (editor/history.h, validate/map_diff.h; editor/snapshots.h,
  // editor/snapshots.cpp; windows in validate/ui/) ----
  std::vector<Snapshot> snapshots;
  std::string snapshotListPath = std::string(1, '\x01');  // matches no path: read on first use
  char snapshotName[96] = {};
  bool compareShowOnMap = false;
  std::unique_ptr<Network> compareBase;  // none: nothing compared
  std::string compareLabel;
  MapDiff compareDiff;
  int32_t compareStamp = -1;  // editCounter when compareDiff was made
  int32_t compareHover = -1;  // list row under the mouse in the last frame
  std::string snapshotFolder() const;
  void refreshSnapshots();
  bool takeSnapshot(const std::string& typedName);
  bool readSnapshot(const Snapshot& snapshot, Network& target);
  void startCompare(Network base, const std::string& label);
  void uiHistory();
  void uiCompare();
  void drawCompareOverlay(ImDrawList* list);

  // ---- Shell and document (editor/documents.cpp, editor/autosave.cpp) ----
  Renderer* renderer = nullptr;    // borrowed
  AppConfig* appConfig = nullptr;  // borrowed; set by the shell after construction
  bool hasDocument = false;
  int32_t request = RequestNone;
  std::string requestPath;
  std::string lastError;
  std::future<bool> autosaveTask;
  double lastAutosaveTime = 0.0;
  bool restoringRecovery = false;

  // ---- The map and the view (editor/editor.cpp, editor/documents.cpp) ----
  Network network;
  GeoCache geoCache;
  GeoCacheStats lastRebuild;  // the last pass that rebuilt a road or junction
  int32_t editCounter = 0;    // the map version: grows with every rebuild pass
  Camera camera;
  RenderSettings renderSettings;
  std::string resourceRoot;
  std::string mapsFolder;
  std::string documentPath;
  bool dirty = false;
  int32_t mode = ModeEdit;
  int32_t previousMode = ModeEdit;
  bool topView = false;
  bool linework = false;
  bool semanticLook = false;
  float planLevel = 1e9f;  // in the 2D view nothing above it shows
  float savedYaw = 0.0f;   // the 3D angles kept while the 2D view is on
  float savedPitch = 0.0f;

  // ---- Tool and selection (tools/item_ref.h, tools/picking.h; editor/editor_picking.cpp,
  // editor/ui/editor_frame.cpp) ----
  int32_t tool = ToolSelect;
  int32_t roadsMode = RoadsDraw;
  ItemRef selected;
  std::vector<ItemRef> selection;
  std::vector<ItemRef> laneSelection;
  PickHit hover;
  uint32_t hoveredRoad = 0;       // the road hovered in the previous frame
  int32_t bindCandidate = -1;     // the neighbour's road end a dragged node would bind to
  int32_t cameraDragButton = -1;  // 0 left, 1 right, 2 middle, -1 none
  vec2 pressPos{0.0f};            // where the last camera drag or left click began
  bool gridSnap = false;
  bool angleSnap = true;
  float gridSize = 1.0f;  // metres

  // ---- Measure tool (tools/measure.h; tools/ui/measure.cpp) ----
  MeasureState measure;
  void measureToolInput();
  void toggleMeasure();
  // The measure tool's bar and overlay.
  void uiMeasureBar();
  void drawMeasure(ImDrawList* list);

  // ---- Map cards, badges and hover hints (tools/map_markers.h; editor/ui/map_markers.cpp) ----
  MarkerState markers;
  void addMapMarker(MapMarker marker);
  uint32_t junctionOfInterest() const;
  void drawJunctionBadges(ImDrawList* list);
  void drawMarkerCards();
  bool clickMapBadge();
  void updateHoverHints();

  // ---- Junction Editor (tools/junction_editor.h; editor/junction_edits.h,
  // editor/junction_edits.cpp, editor/signal_program_edits.cpp, tools/ui/junction_editor.cpp,
  // tools/ui/signal_program_panel.cpp) ----
  JunctionEditorState junctionEditor;
  bool signalPreviewPlaying = false;  // the signal preview plays
  void openJunctionEditor(uint32_t node);
  void uiJunctionEditor();
  bool uiSignalProgram(uint32_t node, const std::vector<JunctionArm>& arms);

  // ---- Export (editor/export_state.h; editor/export_control.cpp, editor/ui/export_popup.cpp) ----
  int32_t exportFormat = 0;
  std::string exportFolder;
  bool exportPopupRequested = false;
  ExportState exportState;
  void pollExportJob();
  void defaultExportPath();
  void browseExportPath();
  // The Export popup; opens on exportPopupRequested.
  void uiExportPopup();

  // ---- Markings and sensors (editor/markings_sensors.h; editor/markings_sensors.cpp,
  // editor/ui/markings_sensors_window.cpp) ----
  MarkingsSensorsState markingsSensors;
  // The tables of the open road, once a frame; and the hovered marking's
  // outline in the viewport.
  void uiMarkingsSensorsWindow();
  void drawMarkingHighlight(ImDrawList* list);
  // The Inspector's section of a road.
  void uiMarkingsSensorsSection(uint32_t road);

  // ---- Status line (editor/editor.cpp, editor/ui/status_bar.cpp) ----
  std::string statusText;
  float statusSeconds = 0.0f;

  // ---- Start-up, view, selection and frame upkeep (editor/editor.cpp) ----
  void init(const std::string& root);
  void cameraFromEnv();
  void frameSelection();
  void frameMapBounds();
  float topLevel() const;
  void setTopView(bool on);
  // How long the shell may wait for input: not at all while a drive runs,
  // the timeline plays or a car waits to be dropped.
  double waitTimeout() const;
  void markRoadDirty(uint32_t road);
  // Where a decal and a sign stand in the world, for picking and drawing.
  bool decalPose(const Decal& decal, vec3& centre, vec3& along, vec3& across,
                 float& acrossSize) const;
  bool signPose(const Sign& sign, vec3& position, vec3& facing) const;

  // ---- The frame (editor/ui/editor_frame.cpp, editor/ui/editor_render.cpp,
  // tools/ui/overlays.cpp) ----
  // The tools' and the drive's solid preview, cleared every frame.
  MeshData previewMesh;
  bool previewVisible = false;
  void render(int32_t width, int32_t height);
  void update(float dt);
  void shortcuts();
  // Every viewport overlay, drawn once a frame by update.
  void drawOverlays();

  // ---- Documents (editor/documents.h, editor/documents.cpp) ----
  bool openPath(const std::string& path);
  bool openMap(const std::string& path);
  bool importPath(const std::string& path, const std::string& extension);
  void saveMap(const std::string& path);
  bool saveDocument();
  bool newMap(const std::string& path, int32_t templateIndex, int32_t seed, vec2 size);
  bool newProject(const std::string& folder, const std::string& name);
  void closeDocument();
  void resetDocument();
  void buildNewMap(int32_t templateIndex, int32_t seed, vec2 size);
  std::string documentName() const;
  std::string windowTitle() const;
  void rememberRecent(const std::string& path, bool isProject);
  void loadViewPrefs();
  void saveViewPrefs();

  // ---- Projects and neighbour maps (editor/project_panel.h, editor/project_view.h,
  // editor/neighbour_maps.h; editor/projects.cpp, editor/ui/project_panel.cpp,
  // editor/ui/project_view.cpp, editor/ui/neighbour_overlay.cpp) ----
  std::unique_ptr<Project> project;  // none: no project is open
  int32_t activeMap = -1;            // the project map being edited, -1 for none
  // The maps around the edited project map.
  std::vector<ProjectNeighbour> neighbours;
  std::vector<GpuMesh> neighbourMeshes;
  std::vector<NeighbourLine> neighbourLines;
  std::vector<NeighbourEnd> neighbourEnds;  // road ends to bind to
  int32_t hoveredNeighbourEnd = -1;         // set by the road tools
  float blendDistance = 40.0f;              // metres of terrain blended into neighbouring maps
  ProjectViewState projectView;
  // Deletes a preview texture; installed by the windowed side, none without GL.
  void (*deletePreviewTexture)(uint32_t texture) = nullptr;
  bool openProject(const std::string& folder);
  void closeProject();
  void editProjectMap(int32_t index);
  void addOpenMapToProject();
  void blendProjectMap(int32_t index);
  void createLaidOutMap();
  void createProjectAt(const std::string& folder, const std::string& name);
  void dropMapPreview(const ProjectMap& map);
  void loadNeighbours();
  void releaseNeighbours();
  int32_t pickNeighbourEnd(vec2 at, float radius) const;
  void bindNodeToNeighbour(uint32_t node, int32_t end);
  // The project panel's edits of one map; each saves the project.
  ProjectPanelState projectPanel;
  // The side panel in project mode, the template picker (true on a change)
  // and the "Open project" and "Add map to project" modals.
  void uiProjectPanel();
  bool uiTemplatePicker(const char* id);
  void uiProjectModals();
  // The project view canvas in project mode.
  void uiProjectView();
  // The neighbour maps' outlines, names, roads and ends over the viewport.
  void drawNeighbourMaps(ImDrawList* list);

  // ---- Autosave and recovery (editor/autosave.cpp) ----
  void autosaveTick();
  void removeAutosave();
  bool restoreRecovery(const std::string& mapPath, const std::string& savedDocumentPath);

  // ---- Context menu and deletes (tools/context_menu_state.h; editor/editor_deletes.h,
  // editor/editor_deletes.cpp, tools/ui/context_menu.cpp) ----
  // The menu's target and requests. Per document.
  ContextMenuState contextMenu;
  void uiContextMenu();
  void deleteItem(const ItemRef& item);
  void deleteSelection();
  void deletePoints(const std::vector<ItemRef>& items);
  bool detachRoads(uint32_t node);
  bool dissolveNode(uint32_t node);
  void reverseRoad(uint32_t road);

  // ---- File dialogs (editor/documents.h, editor/import_path.h; editor/documents_dialogs.cpp) ----
  DialogTask fileDialog;
  // Without native dialogs the in-app modals open instead.
  bool saveMapRequested = false;
  bool openMapRequested = false;
  bool openProjectRequest = false;
  void openMapDialog();
  void openProjectDialog();
  void saveAsDialog();
  // 5 OpenStreetMap, 6 OpenDRIVE, 7 heightmap; without native dialogs the
  // in-app "Import" modal (editor/import_path.cpp).
  void importDialog(int32_t kind);
  ImportPathState importModal;
  bool compareMapRequested = false;
  char comparePathBuffer[512] = {};
  void pollFileDialog();

  // ---- Lane presets files (editor/preset_files.h; editor/preset_files.cpp,
  // editor/ui/preset_files.cpp) ----
  PresetFilesState presetFiles;
  void importPresets(const std::string& path);
  void savePresets(const std::string& path);
  // The save dialog of the share action, run on the dialog's thread.
  static std::string sharePresetsDialog(const std::string& folder);
  void presetFileButtons();

  // ---- Heightmap import modal (import/heightmap_import_modal.h;
  // import/ui/heightmap_import_modal.cpp) ----
  HeightmapImportModal heightmapImport;
  void uiHeightmapImport();

  // ---- Interface root, menu bar and the in-app map modals (editor/ui/ui_root.cpp,
  // editor/ui/menu_bar.cpp) ----
  // Flags of windows the menus open.
  bool historyOpen = false;
  bool compareOpen = false;
  bool georeferenceOpen = false;
  bool showOdrInspector = false;
  // The per-frame work of the interface: the windows, panels and modals.
  void uiRoot();
  // The "Open map" modal's files, read when it opens.
  std::vector<std::string> openMapFiles;
  // Their path field.
  char pathBuffer[512] = {};
  void uiMenuBar();

  // ---- OpenDRIVE inspector (opendrive/odr_inspector.h; opendrive/ui/odr_inspector_ui.cpp) ----
  // Made on the first frame the inspector is open.
  std::shared_ptr<OdrInspector> odrInspector;
  void uiOdrInspector();
  void drawOdrOverlay(ImDrawList* list);

  // ---- Georeference and underlays (editor/georeference.h, editor/underlay_layers.h;
  // editor/georeference.cpp, editor/underlay_layers.cpp; the windows in import/ui/, the
  // uploads and the arrow in editor/ui/underlay_upload.cpp) ----
  GeoreferencePanel georeference;
  UnderlayLayers underlayLayers;
  void updateUnderlays();
  void addUnderlay(const std::string& path);
  void syncUnderlayFiles();
  std::string resolveUnderlayPath(const Underlay& underlay) const;
  void moveSimulationOrigin(vec3 p, const std::string& label);
  bool underlayPathRequested = false;
  char underlayPathBuffer[512] = {};
  void uiGeoreference();
  void uiUnderlays();
  void drawNorthArrow(ImDrawList* list);

  // ---- Undo history (editor/history.h; editor/undo_history.cpp; the list in
  // validate/ui/history_panel.cpp) ----
  std::deque<Network> undoSnapshots;  // oldest first, at most 200
  std::deque<Network> redoSnapshots;
  std::deque<std::unique_ptr<UndoEntry>> undoEntries;
  std::deque<std::unique_ptr<UndoEntry>> redoEntries;
  void pushUndo();
  void dropLastUndo();
  void undo();
  void redo();
  size_t undoStepCount() const { return undoSnapshots.size(); }
  size_t redoStepCount() const { return redoSnapshots.size(); }
  void pushUndoEntry();
  std::string undoEntryLabel(size_t index);
  // What the last pushUndo replaced, so dropLastUndo can put it back.
  WithdrawnStep withdrawn;
  // Advances with every pushUndo, dropLastUndo, undo and redo: a key of the
  // map's state that keeps changing once the history is full.
  uint64_t historyMoves = 0;
  // Advances with whatever may change the map without a rebuild pass: an
  // edit's step, a changed field, a queued road, a click or a drag's frame.
  // The newest History label is made again when it moved.
  uint64_t mapTouches = 0;
  bool lastFrameMayEdit = false;  // the last frame had a click, a release or a drag

  // ---- Road draw (tools/road_draw_state.h; editor/road_draw.h, editor/road_draw.cpp,
  // tools/ui/road_draw_input.cpp) ----
  // The Roads tool's Draw mode; a new document ends its running draw.
  RoadDrawState roadDraw;
  void roadDrawInput();
  // The profile new roads get: the one inside the draw template.
  Profile& drawProfile() { return roadDraw.drawTemplate.profile; }
  const Profile& drawProfile() const { return roadDraw.drawTemplate.profile; }
  // Draws the active snap guide while a road draw runs (tools/ui/).
  void drawSnapGuide(ImDrawList* list);
  // The guide search from origin (editor/road_draw.cpp).
  bool snapToGuides(vec3 origin, vec3& point);
  void cancelRoadDraw();

  // ---- Drag and selection upkeep (tools/drag_state.h; editor/undo_history.cpp) ----
  // Read by the document operations.
  DragState drag;
  void validateSelection();

  // ---- The driving menu (drive/ui/drive_menu.cpp, editor/drive_menu_ops.cpp) ----
  void uiDriveMenu();

  // ---- Picking, camera, selection and dragging (tools/picking.h; editor/editor_picking.h,
  // editor/editor_picking.cpp, tools/ui/select_tool.cpp) ----
  ItemRef rangeAnchor;
  std::vector<uint32_t> rangeRoads;
  std::vector<uint32_t> selectedRoads;
  int32_t gizmoHover = 0;  // 1 move handle, 2 raise knob
  bool boxSelecting = false;
  bool boxAdditive = false;
  vec2 boxStart{0.0f};
  float pointStep = 0.5f;
  float pointHeight = 0.0f;
  float pointAngle = 15.0f;
  float pointScale = 1.1f;
  bool cameraDragMoved = false;
  float pivotHeight = 0.0f;
  bool pivotValid = false;
  // Model bounds for prop picking; the shell fills it from the renderer.
  PropBoundsLookup propBounds;

  Ray screenRay(vec2 pixel) const;
  bool pickGround(const Ray& ray, vec3& point) const;
  PickHit pickAt(vec2 pixel);
  Ray mouseRay() const;
  bool worldToScreen(vec3 point, vec2& pixel) const;
  float metresPerPixel(vec3 point) const;
  vec3 pickSurfacePoint(const Ray& ray, uint32_t skipRoad) const;
  bool findSurfacePoint(const Ray& ray, vec3& point) const;
  PickHit pickHandle(vec2 pixel, uint32_t skipNode) const;
  PickHit pickSign(const Ray& ray) const;
  PickHit pickDecal(const Ray& ray) const;
  PickHit pickProp(const Ray& ray) const;
  PickHit pickRoad(const Ray& ray, uint32_t skipRoad) const;
  PickHit pickJunctionArea(const Ray& ray) const;
  PickHit pickLane(const Ray& ray) const;
  PickHit pickArea(const Ray& ray) const;
  PickHit pickBarrier(const Ray& ray) const;
  PickHit pickPier(const Ray& ray) const;
  PickHit pickTunnel(const Ray& ray) const;
  bool handleBar(const ItemRef& item, vec3& a, vec3& b) const;
  bool pierPose(const Pier& pier, vec3& top, vec3& foot, vec3& tangent, vec3& lateral,
                float& radius) const;
  bool spanEndHandle(int32_t kind, uint32_t id, bool atEnd, vec3& point) const;
  void panCamera(vec2 from, vec2 to);
  void updateCamera(float dt);
  void selectToolInput();

  bool isSelected(const ItemRef& item) const;
  bool handleExists(const ItemRef& item) const;
  vec3 handlePosition(const ItemRef& item) const;
  void setHandlePosition(const ItemRef& item, vec3 pos);
  std::vector<ItemRef> pointsBetween(const ItemRef& from, const ItemRef& to,
                                     std::vector<uint32_t>& roads) const;
  bool gizmoAnchor(vec2& handle, vec2& knob) const;
  std::vector<uint32_t> selectedRoadIds() const;
  void applyPointOp(int32_t op, float value, vec3 offset);
  void markNodeDirty(uint32_t node);
  void dragSelection();
  void moveDraggedItem(vec3 pos);
  void drawRoadHandles(uint32_t road, bool emphasised);

  // ---- Inspector, Intersection panel and lane profile editor (editor/inspector.h,
  // editor/profile_editor.h; editor/inspector.cpp, editor/bulk_roads.cpp, editor/ui/,
  // tools/lane_sections.h, tools/ui/lane_sections.cpp,
  // tools/ui/infrastructure_sections.cpp) ----
  InspectorState inspector;
  ProfileEditorState profileEditor;
  bool isLaneSelected(const ItemRef& lane) const;
  void uiInspector();
  void uiSelectionSummary();
  void uiMapSizeDialog();
  void uiIntersectionSection(Node& node);
  bool uiProfileEditor(Profile& profile, const char* label, bool roadMode);
  void uiBulkRoadSection();
  void uiLaneSplitSection(Node& node);
  void uiJoinSection(uint32_t node);
  void uiRoadPinSection(uint32_t road);
  void uiSignSection(uint32_t sign);
  void uiLaneSection(uint32_t road, int32_t lane);
  void uiMultiLaneSection();
  // True when "Select the road" was clicked (tools/ui/infrastructure_sections.cpp).
  bool uiPierSection(Pier& pier);
  bool uiTunnelSection(Tunnel& tunnel);
  bool uiBarrierSection(Barrier& barrier);
  void uiAreaSection(Area& area);
  void matchNeighbourLanes(uint32_t road);
  // Every listed road takes the profile, keeping its own width points and
  // painted stretches when its lane count is the profile's.
  void applyLanes(const Profile& profile, const std::vector<uint32_t>& roads);
  float bulkSpeed = 50.0f;  // the bulk section's speed field, in the country's unit
  void setJunctionMarking(uint32_t node, int32_t what, bool on);
  void refreshAfterTerrainEdit(const TerrainChange& change);
  void shapeTerrainAlongRoad(uint32_t road, int32_t op);

  // ---- Terrain, Water and Foliage tools (tools/terrain_state.h, tools/water_state.h,
  // tools/foliage_state.h; editor/ground_tools.h, editor/ground_tools.cpp,
  // tools/ui/ground_tools.cpp, editor/ui/ground_panels.cpp) ----
  TerrainToolState terrainTool;
  float terrainFalloff = 10.0f;  // metres of soft edge of road and area terrain edits
  float terrainStep = 1.0f;      // metres one road or area terrain edit raises or lowers
  void terrainToolInput(float dt);
  void applyTerrainArea(int32_t op, bool invert);
  WaterToolState waterTool;
  void waterToolInput();
  void carveRiver();
  void updateWaterPreview(double now);
  void clearWaterPreview();
  FoliageToolState foliageTool;
  void foliageToolInput(float dt);
  bool foliageBlocked(float x, float z, float height) const;
  void refreshModelPresets(int32_t preset);
  char assetFilter[128] = {};  // the asset browser's search text
  // The panels of the three tools and the asset browser (editor/ui/ground_panels.cpp).
  void uiTerrainPanel();
  void uiWaterPanel();
  void uiFoliagePanel();
  void uiAssetBrowser();

  // ---- Lanes tool: its state, rules, frame and lane edits in tools/
  // (tools/lanes_state.h, tools/lanes_tool.h, tools/lane_sections.h,
  // tools/lane_overlays.h), its input, panel, widgets, lane sections and
  // overlays in tools/ui/ (tools/ui/lanes_input.h) ----
  LanesState lanes;
  void laneToolInput();
  // The Lanes tool in Pick mode on the lane, which becomes the selection
  // (editor/inspector.cpp).
  void editLane(uint32_t road, int32_t lane);
  void uiLanesPanel();
  bool uiTaperShapePicker();
  void uiRampSettings();
  // The lane and infrastructure feedback in the viewport.
  void drawToolOverlays(ImDrawList* list);
  void drawBoundaryLine(ImDrawList* list, uint32_t road, float s0, float s1, int32_t boundary,
                        const Profile* profile, uint32_t colour, float thickness);
  void drawOffsetLine(ImDrawList* list, uint32_t road, float s0, float s1, float offset,
                      uint32_t colour, float thickness);
  void drawCentreLine(ImDrawList* list, uint32_t road, float s0, float s1, uint32_t colour,
                      float thickness);
  void drawBarrierLine(ImDrawList* list, uint32_t road, float s0, float s1, const Barrier& barrier,
                       uint32_t colour, float thickness);
  void drawLaneEdges(ImDrawList* list, uint32_t road, int32_t lane, uint32_t colour,
                     float thickness);
  void drawLaneArrows(ImDrawList* list, uint32_t road, int32_t lane, float s0, float s1,
                      uint32_t colour, float thickness);
  void drawLaneWithArrows(ImDrawList* list, uint32_t road, int32_t lane, float s0, float s1,
                          uint32_t colour);
  void drawAreaOutline(ImDrawList* list, uint32_t road, const std::vector<vec2>& points,
                       bool closed, uint32_t colour, float thickness);

  // ---- Piers, Barriers and Tunnels tools (tools/infrastructure_state.h, tools/span_state.h;
  // editor/infrastructure_tool.h, editor/infrastructure_tool.cpp,
  // tools/ui/infrastructure_input.cpp, tools/ui/infrastructure_panel.cpp,
  // tools/ui/span_drag.cpp) ----
  // The options of these tools and the Traffic tool.
  InfrastructureState infrastructure;
  PendingSpan pendingSpan;
  SpanDragState span;         // the ends of a selected tunnel or barrier
  float pierSpacing = 24.0f;  // metres between the piers of "Fill elevated parts"
  using InfraToolInput = tarvane::InfraToolInput;
  void infrastructureToolInput();
  std::vector<Barrier> barrierLayout(uint32_t road, float sA, float sB, float t) const;
  bool dragSpanEnds();
  // The panel of these tools and the Traffic tool.
  void uiInfrastructurePanel();

  // ---- Traffic tool, its Directions mode and the Traffic Inspector (tools/traffic_state.h,
  // tools/traffic_highlight.h; editor/traffic.h, editor/traffic_tool.cpp,
  // editor/traffic_inspector.cpp, editor/lane_flow.cpp, editor/ui/traffic_inspector.cpp,
  // tools/ui/directions_overlay.cpp, tools/ui/traffic_overlay.cpp,
  // tools/ui/conflicts_list.cpp) ----
  // The Traffic tool, its Routes mode and the Traffic Inspector.
  TrafficState traffic;
  // The Traffic Inspector's hovered control of this frame; none until it sets one.
  TrafficHighlight trafficHighlight;
  using DirectionInput = tarvane::DirectionInput;
  bool directionToolInput();
  std::vector<uint32_t> workingJunctions() const;
  std::vector<vec3> laneArrowPath(const JunctionArm& arm, int32_t lane) const;
  std::vector<vec2> projectPoints(const std::vector<vec3>& points) const;
  void drawDirectionsOverlay(ImDrawList* list);
  bool flowStale = true;
  // The lane-flow problems of the map, rebuilt first when flowStale is set;
  // their findings in traffic.flowFindings; and their list in the panel.
  const std::vector<LaneFlowIssue>& laneFlowCache();
  void uiConflictsList();
  void uiTrafficInspector();
  // The traffic overlay; the View menu's "Traffic overlay (every road)"
  // toggles the every-road layer.
  bool trafficOverlay = false;
  void drawTrafficOverlay(ImDrawList* list);
  void drawSpeedLimits(ImDrawList* list);
  void drawLaneTints(ImDrawList* list, uint32_t road, int32_t alpha, bool labels,
                     LaneTintScratch* scratch = nullptr);

  // ---- Routes and the lane graph (tools/traffic_state.h; editor/traffic.h, editor/routes.cpp,
  // tools/ui/routes_overlay.cpp, tools/ui/routes_panel.cpp) ----
  LaneGraph& laneGraph();
  const RoutePlan& routePlan(int32_t index);
  std::vector<vec3> routePathPoints(const RoutePlan& plan, int32_t first, float maxLength,
                                    float startS);
  // The Routes mode's hover and click; true when the mouse is on a waypoint
  // or on a lane (the tool does nothing else then).
  bool routeToolInput(const Ray& ray, bool clicked);
  bool routeToolInput();
  void drawRoutesOverlay(ImDrawList* list);
  void uiRoutesPanel();

  // ---- The live drive (editor/drive.h; editor/drive.cpp, drive/ui/) ----
  DriveSession* drive = nullptr;             // the running drive, null when none
  std::shared_ptr<DriveSession> driveOwner;  // owns `drive`
  bool dropCarArmed = false;                 // a click drops a car into the map
  // The drive's map route (-1 none): navigation and the autopilot follow it.
  int32_t navRouteIndex = -1;
  // The car and the guidance ribbons, lent to the renderer while a drive runs.
  std::vector<ModelInstance> carInstances;
  LineMesh guideLines;
  bool laneGuidance = true;
  bool navigate = true;
  // The window's cursor is hidden and captured; the frame applies it.
  bool driveCursorCaptured = false;
  // The renderer's model bounds and height-band footprints for the drive
  // world; the shell fills them, empty without a renderer.
  ModelBoundsHook driveBoundsLookup;
  ModelSliceHook driveSliceLookup;
  void startDrive(vec3 position, float yaw, float speed);
  void setDrivePaused(bool paused);
  void endDrive();
  void updateDrive(float dt);
  void bindDriveWorld();
  void logDriveRules(float steppedTime);
  void updateNavigation(double now);
  std::vector<LanePos> driveRoute(std::string* name = nullptr) const;
  void buildLaneGuidance(std::vector<GuidanceStrip>& out);
  // The waypoints still to reach as numbered pins.
  void drawWaypointMarkers(ImDrawList* list);
  // Dropping a car into the map.
  void beginDropCar();
  void dropCarTool();

  // ---- Assisted, scenario and replay drives (editor/scenario_drive.h; editor/drive.h,
  // editor/assisted_drive.cpp) ----
  ScenarioDriveState scenarioDrive;
  // Cruise control and the autopilot in a driving frame: before its steps
  // the path ahead, the keys of each 1/60 s tick, after its steps the judge,
  // the hand-back and the HUD's figures.
  void prepareAutopilot();
  DriveInput autopilotKeys();
  void afterAutopilotFrame(double now);
  void extendAutopilotPath(float ahead);
  void watchRouteAutopilot(int32_t route);
  void driveScenarioEgo(bool autopilot);
  void stepScenarioDrive(float dt, double now);
  void finishScenarioDrive();
  bool startReplay(std::shared_ptr<AutopilotRun> run, float t, bool realSpeed,
                   const Scenario* scenario);
  bool updateReplay(float dt, const DriveFrameInput& input);

  // ---- Autopilot runs and their window (editor/autopilot_run.h; editor/autopilot_run.cpp,
  // drive/ui/autopilot_run_window.cpp) ----
  AutopilotRunWindow runWindow;
  int32_t autopilotMode = 0;  // 0 the limit as guidance, 1 exactly at the limit
  void runRouteAutopilot(int32_t route);
  void runScenarioAutopilot();
  void uiAutopilotRun();
  void uiAutopilotMode();
  void uiDriveVerdict(const DriveVerdict& verdict, const std::shared_ptr<AutopilotRun>& run,
                      const Scenario* scenario);

  // ---- Driving HUD (editor/drive.h; drive/drive_hud.cpp, editor/drive_position.cpp,
  // drive/ui/drive_hud.cpp) ----
  DriveHudState driveHud;
  void uiDriveHud();

  // ---- Toolbar, tool rail, tool panel and status bar (editor/frame_chrome.h;
  // editor/frame_chrome.cpp, editor/ui/toolbar.cpp, editor/ui/tool_rail.cpp,
  // editor/ui/tool_panel.cpp, editor/ui/status_bar.cpp) ----
  // Left and right x of the toolbar's validation and palette buttons in
  // pixels, stored every frame for whoever points at them.
  vec2 validateAnchor{0.0f};
  vec2 paletteAnchor{0.0f};
  int32_t suggestedTool = -1;      // a tool the viewport hints point at
  double suggestedToolTime = 0.0;  // interface time it was last pointed at
  // The frame's fixed areas, drawn by uiRoot.
  void uiToolbar();
  void uiToolRail();
  void uiToolPanel();
  void uiStatusBar();
  std::string cursorReadout() const;

  // ---- Validation window, finding actions and markers (model/finding.h,
  // editor/validation_panel.h, tools/fix_preview.h; editor/validation_panel.cpp,
  // editor/finding_actions.cpp, editor/ui/fix_preview_overlay.cpp; drawn in
  // validate/ui/validation_window.cpp) ----
  // The last validation run's findings and counts.
  ValidationReport validation;
  // What the import that made the document could not keep, one line each;
  // the window lists them above the findings until another document comes.
  std::vector<std::string> importNotes;
  ValidationPanelState validationPanel;
  bool validationStale = true;
  // The fix button under the pointer, for the overlay's preview.
  FixPreview fixPreview;
  void runValidation(bool deep);
  void applyFindingAction(const FixAction& fix);
  void focusFinding(const Finding& finding);
  void uiValidation();
  bool fixButton(const FixAction& fix, const char* id, bool compact);
  void drawFindingMarkers(ImDrawList* list);
  // The lines the hovered join or gore fix would move.
  void drawFixPreview(ImDrawList* list);

  // ---- Decals, Signs and Prop tools, nudging (tools/item_tools.h; editor/item_tools.h,
  // editor/item_tools.cpp, tools/ui/item_tools.cpp, editor/ui/sign_panels.cpp) ----
  // The decal the Roads tool paints: its kind row, turn (degrees) and length (metres).
  int32_t decalKind = 0;
  float decalRotation = 0.0f;
  float decalLength = 5.0f;
  // The sign the Signs tool places: its catalogue row, value and whether it
  // faces the other way.
  int32_t signKind = 0;
  float signValue = 50.0f;
  bool signFlip = false;
  void decalToolInput();
  void signToolInput();
  void propToolInput();
  void nudgeSelection();
  // The Signs mode's tool panel.
  void uiSignPalette();

  // ---- Roads clipboard (tools/roads_paste.h; editor/command_list.cpp,
  // editor/ui/roads_clipboard.cpp) ----
  // The roads a copy takes: the selection's and, in the Traffic tool, its roads.
  std::vector<uint32_t> roadsToCopy() const;
  void copyRoads();
  void pasteRoads();

  // ---- Command list and palette (editor/command_list.h, editor/command_palette.h;
  // editor/command_list.cpp, editor/command_palette.cpp, editor/ui/command_palette.cpp) ----
  using Command = EditorCommand;
  PaletteState palette;
  std::vector<Command> commands();
  void openCommandPalette();
  void uiCommandPalette();

  // ---- Country and driving side (editor/country_change.h; editor/country_change.cpp,
  // editor/ui/driving_side_popup.cpp) ----
  bool drivingSidePrompt = false;  // the "Driving side" popup opens on the next pass
  void setCountry(const std::string& code);
  void uiDrivingSidePopup();

  // ---- Interface settings, the tour and the Controls window (editor/tour.h; editor/tour.cpp,
  // editor/ui/accessibility_tour.cpp, editor/ui/controls_window.cpp) ----
  bool showAccessibility = false;
  TourState tour;
  void startTour();
  void uiAccessibility();
  void uiTour();
  void uiControls();

  // ---- Scenarios panel (editor/scenario_panel.h; editor/scenario_run_cache.cpp,
  // editor/scenario_panel.cpp, editor/ui/scenario_panel.cpp,
  // editor/ui/scenario_events_section.cpp) ----
  ScenarioPanelState scenarioPanel;
  // Model shapes for the props' sight boxes; the shell fills it from the renderer.
  PropShapeLookup propShapes;
  std::shared_ptr<const ScenarioRun> scenarioRun();
  void refreshPropObstacles();
  Scenario* selectedScenario();
  // The panel, once a frame in the tool panel (editor/ui/scenario_panel.cpp).
  void uiScenarioPanel();
  // One event's editor and one condition row of it (editor/ui/scenario_events_section.cpp).
  // A condition's "x" sets remove.
  void uiEventDetails(Scenario& scenario, int32_t event);
  void uiConditionRow(Scenario& scenario, int32_t event, int32_t condition, bool& remove);
  bool uiPickPlace(const char* label, const PickTarget& target, const LanePos& pos);

  // ---- Scenarios tool and timeline (editor/scenario_tool.h, editor/scenario_timeline.h;
  // editor/scenario_tool.cpp, editor/scenario_timeline.cpp; the interface in editor/ui/) ----
  int32_t scenarioIndex = 0;  // the scenario the Scenarios tool shows
  ScenarioToolState scenarioTool;
  bool timelinePlaying = false;  // the scenario timeline plays
  void scenarioToolInput(float dt);
  void drawScenarioOverlay(ImDrawList* list);
  void uiScenarioTimeline();

  // ---- Parameters, variants, the critical case and the outcome map (editor/scenario_params.h;
  // editor/scenario_params.cpp, editor/ui/scenario_params_section.cpp) ----
  void uiParamBinding(const Scenario& scenario, const std::string& path, const char* id);
  void uiCriticalCase(const Scenario& scenario);
};

// The props' sight boxes installed for this thread while it lives: every
// simulation the Editor starts runs inside one.
class PropOccluderScope {
 public:
  explicit PropOccluderScope(Editor& editor);
  ~PropOccluderScope();
  PropOccluderScope(const PropOccluderScope&) = delete;
  PropOccluderScope& operator=(const PropOccluderScope&) = delete;
};

}  // namespace tarvane
