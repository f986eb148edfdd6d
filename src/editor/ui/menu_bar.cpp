// The main menu bar: seven menus and, at its right end, the document's name
// and the mode.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "editor/ui/roads_clipboard.h"
#include "editor/ui_text.h"
#include "export/export_formats.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "model/country.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// Only produces the text shown beside an entry. ImGui's MenuItem displays a shortcut but does not
// listen for it, so the key itself has to be handled elsewhere.
const char* keys(const char* text) { return shortcutLabel(text); }

// Speaks for the item drawn last, so it has to follow its entry directly. Disabled entries are
// included, which lets a greyed entry explain itself.
void tip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Leaves a request for the editor instead of acting inside the menu. The path is emptied so that
// one left by an earlier request is not taken along; Open recent, which needs a path, sets both
// fields itself.
void request(Editor& editor, int32_t what) {
  editor.request = what;
  editor.requestPath.clear();
}

void fileMenu(Editor& e) {
  if (!ImGui::BeginMenu("File")) return;
  if (ImGui::MenuItem("Main menu", keys("Cmd+W"))) request(e, RequestStartScreen);
  ImGui::Separator();
  if (ImGui::MenuItem("New map...", keys("Cmd+N"))) request(e, RequestNewMap);
  if (ImGui::MenuItem("New project...", keys("Cmd+Shift+N"))) request(e, RequestNewProject);
  ImGui::Separator();
  if (ImGui::MenuItem("Open map...", keys("Cmd+O"))) e.openMapDialog();
  if (ImGui::MenuItem("Open project...", keys("Cmd+Shift+O"))) e.openProjectDialog();
  if (openRecentShown(e) && ImGui::BeginMenu("Open recent", openRecentEnabled(e))) {
    // A click only sets the request: the list stays as it is this frame.
    const std::vector<RecentEntry>& recent = e.appConfig->settings.recent;
    for (size_t i = 0; i < recent.size(); ++i) {
      // Two recent files can have the same label, so the position in the list keeps their ids
      // apart.
      ImGui::PushID(int(i));
      const std::string path = recent[i].path;
      if (ImGui::MenuItem(recentLabel(recent[i]).c_str())) {
        e.request = RequestOpen;
        e.requestPath = path;
      }
      // The entry shows the short label, and the full path appears on hover.
      tip(path.c_str());
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Save", keys("Cmd+S"))) {
    // Save turns into Save as when saveAsksForPath says so; otherwise the map is written to the
    // document's present path.
    if (saveAsksForPath(e))
      e.saveAsDialog();
    else
      e.saveMap(e.documentPath);
  }
  if (ImGui::MenuItem("Save as...", keys("Cmd+Shift+S"))) e.saveAsDialog();
  ImGui::Separator();
  if (ImGui::BeginMenu("Import")) {
    if (ImGui::MenuItem("OpenStreetMap (.osm) as a new map...")) e.importDialog(5);
    tip("Roads, lanes, one-way streets, roundabouts, signals and speed limits come from an "
        "OpenStreetMap export.");
    if (ImGui::MenuItem("OpenDRIVE (.xodr) as a new map...")) e.importDialog(6);
    ImGui::Separator();
    if (ImGui::MenuItem("Heightmap onto this map...", nullptr, false, heightmapImportEnabled(e)))
      e.importDialog(7);
    tip("A 16-bit (or 8-bit) greyscale PNG or RAW .r16 stretched over the whole map.\n"
        "Elevation data (e.g. SRTM, Copernicus) can be converted with: gdal_translate -of PNG "
        "-ot UInt16 -scale in.tif out.png");
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Export")) {
    // The entries follow the format table, with a separator wherever a new group starts. A click
    // only stores the format and asks for the export popup; nothing is written here.
    for (int32_t format = 0; format < kExportFormatCount; ++format) {
      if (exportGroupStartsAt(format)) ImGui::Separator();
      if (ImGui::MenuItem(exportFormatName(format))) {
        e.exportFormat = format;
        e.exportPopupRequested = true;
      }
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Quit Tarvane", keys("Cmd+Q"))) request(e, RequestQuit);
  ImGui::EndMenu();
}

void editMenu(Editor& e) {
  if (!ImGui::BeginMenu("Edit")) return;
  // Done once, in the frame the menu appears and before the Paste entry asks for the result, so
  // the clipboard check is not repeated for as long as the menu stays open.
  if (ImGui::IsWindowAppearing()) refreshClipboardCheck();
  if (ImGui::MenuItem("Undo", keys("Cmd+Z"), false, undoEnabled(e))) e.undo();
  if (ImGui::MenuItem("Redo", keys("Cmd+Shift+Z"), false, redoEnabled(e))) e.redo();
  ImGui::Separator();
  if (ImGui::MenuItem("Delete selection", "Del", false, deleteSelectionEnabled(e)))
    e.deleteSelection();
  // Copy is enabled by the very list of roads that would be copied, so it is grey when that list
  // is empty.
  if (ImGui::MenuItem("Copy roads", keys("Cmd+C"), false, !e.roadsToCopy().empty())) e.copyRoads();
  if (ImGui::MenuItem("Paste roads", keys("Cmd+V"), false, clipboardHasRoads())) e.pasteRoads();
  tip("Roads copied here or in another map (they keep their lanes, junction settings, signs and "
      "markings).");
  ImGui::Separator();
  if (ImGui::MenuItem("History and snapshots", nullptr, e.historyOpen))
    e.historyOpen = !e.historyOpen;
  if (ImGui::MenuItem("Command palette", keys("Cmd+K"))) e.openCommandPalette();
  if (ImGui::MenuItem("Deselect", "Esc")) clearSelection(e);
  ImGui::EndMenu();
}

// Applies the theme settings when they differ from the theme shown, and
// writes them: once per change.
void followThemeSettings(AppConfig& config) {
  Settings& s = config.settings;
  // Compares the wanted theme with the one in force, so calling this every frame costs little.
  // Ticking Dark mode makes the two differ once; after applyTheme they agree and the next call
  // returns here.
  if (s.darkMode == isDarkTheme() && s.blueprintDark == lineworkDarkFlag().dark) return;
  applyTheme(s.darkMode, s.blueprintDark);
  // Raised before the save, so the settings written out carry the new count.
  ++s.themeRevision;
  config.saveSettings();
}

void viewMenu(Editor& e) {
  if (!ImGui::BeginMenu("View")) return;
  // One condition governs the mode and look entries. The panel entries further down do not use it
  // and stay enabled.
  const bool on = viewEntriesEnabled(e);
  if (ImGui::MenuItem("Edit mode", "Tab", editModeTicked(e), on)) toggleEditMode(e);
  if (ImGui::MenuItem("2D view", "B", e.topView, on)) e.setTopView(!e.topView);
  // Switching the linework either way also ends the semantic look, so the choice made here is the
  // one that shows. The semantic entry below does not touch the linework flag, so that flag is
  // still there once the semantic look is turned off.
  if (ImGui::MenuItem("Linework look", "V", lineworkTicked(e), on)) {
    e.linework = !e.linework;
    e.semanticLook = false;
  }
  tip("Rendered: textured, lit and shadowed.\nLinework: the fast schematic look (outlines, fills "
      "by kind, contours), in 2D and 3D.");
  if (ImGui::MenuItem("Semantic look", "Shift+V", e.semanticLook, on))
    e.semanticLook = !e.semanticLook;
  tip("Flat semantic class colours (CARLA tags, Cityscapes palette), as a segmentation camera "
      "sees the map:\nroad, sidewalk, road lines, terrain, water, bridges, poles, vegetation, "
      "buildings, vehicles... The exports use the same classes.");
  if (ImGui::MenuItem("Frame selection / all", "F", false, on)) e.frameSelection();
  ImGui::Separator();
  if (ImGui::MenuItem("Tool panel", nullptr, e.showToolPanel)) e.showToolPanel = !e.showToolPanel;
  if (ImGui::MenuItem("Inspector panel", nullptr, e.showInspector))
    e.showInspector = !e.showInspector;
  if (ImGui::MenuItem("Statistics", nullptr, e.showStatistics))
    e.showStatistics = !e.showStatistics;
  if (ImGui::MenuItem("Show UI", "H", e.showInterface)) e.showInterface = !e.showInterface;
  if (ImGui::MenuItem("Compare with...", nullptr, e.compareOpen)) e.compareOpen = !e.compareOpen;
  tip("The map against a snapshot, the saved file, the start of the session or another map: "
      "changes on the map and in a list.");
  if (ImGui::MenuItem("Interface and accessibility...")) e.showAccessibility = true;
  ImGui::Separator();
  if (themeEntriesShown(e)) {
    // The two entries only flip the settings. followThemeSettings straight after them applies and
    // saves the change in the same frame, and it also picks up a difference that arose elsewhere
    // while the menu is open.
    Settings& s = e.appConfig->settings;
    if (ImGui::MenuItem("Dark mode", nullptr, s.darkMode)) s.darkMode = !s.darkMode;
    if (ImGui::MenuItem("Dark linework", nullptr, s.blueprintDark))
      s.blueprintDark = !s.blueprintDark;
    followThemeSettings(*e.appConfig);
    ImGui::Separator();
  }
  // A reference, so the ticks and sliders below change the editor's render settings directly, with
  // no step to confirm them.
  RenderSettings& r = e.renderSettings;
  if (ImGui::MenuItem("Shadows", nullptr, r.shadows)) r.shadows = !r.shadows;
  if (ImGui::MenuItem("Grid", nullptr, r.grid)) r.grid = !r.grid;
  if (ImGui::MenuItem("Props & furniture", nullptr, r.showProps)) r.showProps = !r.showProps;
  if (ImGui::MenuItem("Traffic overlay (every road)", nullptr, e.trafficOverlay))
    e.trafficOverlay = !e.trafficOverlay;
  tip("Lane types in colour and each lane's direction on every road in view.");
  if (ImGui::BeginMenu("Sun & fog")) {
    // The width holds for the next item only, so it is set again before each slider.
    ImGui::SetNextItemWidth(160.0f);
    sliderFloat("Sun direction", &r.sunAzimuth, 0.0f, 360.0f, "%.0f deg");
    ImGui::SetNextItemWidth(160.0f);
    sliderFloat("Sun height", &r.sunElevation, 3.0f, 89.0f, "%.0f deg");
    ImGui::SetNextItemWidth(160.0f);
    sliderFloat("Fog", &r.fog, 0.0f, 4.0f, "%.2f");
    ImGui::EndMenu();
  }
  ImGui::EndMenu();
}

void mapMenu(Editor& e) {
  if (!ImGui::BeginMenu("Map", mapMenuEnabled(e))) return;
  // These lines are information, not entries. The attribution and the origin appear only when the
  // map has them.
  ImGui::TextDisabled("%s", mapSummary(e).c_str());
  if (!e.network.attribution.empty()) ImGui::TextDisabled("%s", e.network.attribution.c_str());
  if (e.network.geoOrigin.valid)
    ImGui::TextDisabled("Origin %.6f, %.6f", e.network.geoOrigin.lat, e.network.geoOrigin.lon);
  ImGui::Separator();
  if (ImGui::MenuItem("Georeference...", nullptr, e.georeferenceOpen))
    e.georeferenceOpen = !e.georeferenceOpen;
  tip("Where the map is on Earth: origin, projected coordinate system, north, scale, elevation "
      "datum; coordinate conversion; moving the simulation origin.");
  if (ImGui::MenuItem("Map size...")) e.inspector.mapSizeRequest = true;
  if (ImGui::BeginMenu("Country")) {
    for (const Country& row : countryTable()) {
      // The id comes from the country's code, so it does not depend on names being different. The
      // tick compares the same code with the network's.
      ImGui::PushID(row.code.c_str());
      if (ImGui::MenuItem(row.name.c_str(), nullptr, e.network.country == row.code))
        e.setCountry(row.code);
      ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::TextDisabled("%s",
                        "Driving side, speed unit, lane widths and centre-line colour for "
                        "new roads.");
    ImGui::TextDisabled("%s", "Signs stay the German (StVO) set.");
    ImGui::EndMenu();
  }
  // Without neighbours the submenu is greyed and cannot open, so the entry itself is still the
  // last item when the tip below asks about hover.
  const bool neighbours = !e.neighbours.empty();
  if (ImGui::BeginMenu("Match edges to neighbouring maps", neighbours)) {
    ImGui::SetNextItemWidth(150.0f);
    sliderFloat("Blend distance", &e.blendDistance, 4.0f, 200.0f, "%.0f m");
    if (ImGui::MenuItem("Blend terrain into the neighbours")) blendTerrainIntoNeighbours(e);
    ImGui::EndMenu();
  }
  if (!neighbours) tip("Only for maps in a project that have neighbouring maps.");
  ImGui::EndMenu();
}

void checkMenu(Editor& e) {
  if (!ImGui::BeginMenu("Check", checkMenuEnabled(e))) return;
  if (ImGui::MenuItem("Validation", nullptr, e.showValidation)) {
    e.showValidation = !e.showValidation;
    // Set when the panel is closed as well as when it is opened, so results from before are not
    // taken as current when it next shows.
    e.validationStale = true;
  }
  tip("The network checked like code is compiled: errors, warnings and notes, each pointing at "
      "its place.");
  if (ImGui::MenuItem("Deep check now (OpenDRIVE)")) {
    // Unlike the entry above this does not toggle: it brings the panel up, or leaves it up, and
    // runs the check at once within this frame.
    e.showValidation = true;
    e.runValidation(true);
  }
  ImGui::Separator();
  // The candidate is looked up again on the click; junctionEditorEnabled only decides whether the
  // entry can be clicked.
  if (ImGui::MenuItem("Junction Editor", nullptr, false, junctionEditorEnabled(e)))
    e.openJunctionEditor(junctionEditorCandidate(e));
  tip("The selected junction explicitly: lane connections, who gives way, signals, conflict "
      "points (also: double-click a junction).");
  if (ImGui::MenuItem("OpenDRIVE inspector", nullptr, e.showOdrInspector))
    e.showOdrInspector = !e.showOdrInspector;
  tip("The map as it exports to OpenDRIVE, read back: roads, lane sections, links, junctions, "
      "signals, objects.");
  if (ImGui::MenuItem("Measure", "M", e.measure.on)) e.toggleMeasure();
  tip("Distances, heights and grades between points, the radius through three; sight distance "
      "along a lane against the stopping distance.");
  ImGui::EndMenu();
}

void projectMenu(Editor& e) {
  if (!ImGui::BeginMenu("Project")) return;
  const bool open = projectEntriesEnabled(e);
  // Says why the entries below are grey and where a project can be opened. The entries are still
  // drawn, so the menu keeps its shape.
  if (!open) {
    ImGui::TextDisabled("%s", "No project open");
    ImGui::TextDisabled("%s", "(File > New project / Open project)");
  }
  if (ImGui::MenuItem("Project view", "P", e.mode == ModeProject, open)) toggleProjectView(e);
  ImGui::Separator();
  if (ImGui::MenuItem("Add the open map to this project", nullptr, false, addOpenMapEnabled(e)))
    e.addOpenMapToProject();
  if (ImGui::MenuItem("Add a map file...", nullptr, false, open)) {
    // Starts the path field with the maps folder and a slash, so that only the file's name is left
    // to type: a folder of /home/maps gives "/home/maps/". A path too long for the buffer is cut,
    // still with its terminator.
    std::snprintf(e.projectView.addMapPathBuffer, sizeof e.projectView.addMapPathBuffer, "%s/",
                  e.mapsFolder.c_str());
    e.projectView.addMapRequest = true;
  }
  ImGui::Separator();
  if (ImGui::MenuItem("Close project", nullptr, false, open)) e.closeProject();
  ImGui::EndMenu();
}

void helpMenu(Editor& e) {
  if (!ImGui::BeginMenu("Help")) return;
  if (ImGui::MenuItem("Controls", "F1", e.showControlsHelp))
    e.showControlsHelp = !e.showControlsHelp;
  if (ImGui::MenuItem("Take the tour", nullptr, false, tourEnabled(e))) e.startTour();
  ImGui::Separator();
  if (ImGui::MenuItem("About Tarvane & credits")) request(e, RequestAbout);
  ImGui::EndMenu();
}

// The library's main menu bar, except that it takes no focus when it first
// shows: a field being typed in keeps the keyboard, and a modal opening in
// the same frame is no window behind which it could appear.
bool beginMainMenuBar() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Lowers the bar's contents by the part of the safe area that the frame padding does not already
  // cover: a safe area of 10 and a padding of 3 give 7, while 3 and 3 give 0. The value applies to
  // windows begun from here on, so it is set back to zero right after the bar has begun.
  g.NextWindowData.MenuBarOffsetMinVal =
      ImVec2(g.Style.DisplaySafeAreaPadding.x,
             ImMax(g.Style.DisplaySafeAreaPadding.y - g.Style.FramePadding.y, 0.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoFocusOnAppearing;
  const bool open = ImGui::BeginViewportSideBar("##MainMenuBar", ImGui::GetMainViewport(),
                                                ImGuiDir_Up, ImGui::GetFrameHeight(), flags);
  g.NextWindowData.MenuBarOffsetMinVal = ImVec2(0.0f, 0.0f);
  // End is owed even when the bar is not visible. On this path it is called here, because the
  // caller returns without calling EndMainMenuBar.
  if (!open) {
    ImGui::End();
    return false;
  }
  ImGui::BeginMenuBar();
  return true;
}

}  // namespace

// Draws the menus from left to right, then moves the cursor to place the title and mode at the
// right end. EndMainMenuBar closes both the menu bar and the window that beginMainMenuBar opened,
// so it is reached only when that returned true.
void Editor::uiMenuBar() {
  if (!beginMainMenuBar()) return;
  fileMenu(*this);
  editMenu(*this);
  viewMenu(*this);
  mapMenu(*this);
  checkMenu(*this);
  projectMenu(*this);
  helpMenu(*this);

  const std::string title = menuBarTitle(*this);
  const char* label = modeLabel(*this);
  // The width of both texts plus 40 pixels for the gap between them and the margin. In a window
  // 1200 wide, a label of 60 and a title of 140 make 240, so the title starts at 960.
  const float used = ImGui::CalcTextSize(label).x + ImGui::CalcTextSize(title.c_str()).x + 40.0f;
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - used);
  ImGui::TextDisabled("%s", title.c_str());
  ImGui::SameLine();
  const ThemeColours& theme = themeColours();
  // The accent colour marks any mode other than plain viewing.
  ImGui::TextColored(mode == ModeView ? theme.mutedText : theme.accent, "%s", label);
  ImGui::EndMainMenuBar();
}

}  // namespace tarvane
