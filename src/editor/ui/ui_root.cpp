// The interface root: every window of the editor frame in a fixed order,
// and the in-app "Save map", "Open map" and "Import" modals that stand in
// for native file dialogs.
#define GLFW_INCLUDE_NONE
#include "editor/ui/ui_root.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "editor/preset_files.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

namespace {

// These titles double as popup ids: the string given to OpenPopup must match the one given to
// BeginPopupModal, so each is kept in one constant used by both calls.
constexpr const char* kSavePopup = "Save map";
constexpr const char* kOpenPopup = "Open map";
constexpr const char* kImportPopup = "Import";
constexpr float kModalWidth = 560.0f;
constexpr float kOpenHeight = 420.0f;
constexpr float kButtonWidth = 100.0f;

// Taking the array by reference makes sizeof give the full 512 bytes. A longer text is cut to its
// first 511 bytes, and the buffer always ends in a null.
void setPathBuffer(char (&buffer)[512], const std::string& text) {
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
}

// Both slash styles count as separators: "maps/town.osm" is cut at index 4 and gives "town.osm". A
// path without a separator comes back whole, and one that ends in a separator gives an empty name.
std::string fileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Enter as a keyboard answer to the modal, not as the end of a field edit.
bool enterWithNothingActive() {
  return !ImGui::IsAnyItemActive() &&
         (keyPressed(GLFW_KEY_ENTER, true) || keyPressed(GLFW_KEY_KP_ENTER, true));
}

// A typed path with its action and Cancel: true when the action was asked
// for (the field's Enter, the button or Enter outside it); close when the
// modal should close without it.
bool pathFieldAnswer(char (&buffer)[512], const char* action, bool& close) {
  bool act = false;
  // Focus goes to the next item submitted, so this must stand before the field. Asking for it in
  // every frame would pull focus back from the buttons.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::InputText("##path", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue))
    act = true;
  if (ImGui::Button(action, ImVec2(kButtonWidth, 0.0f))) act = true;
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f))) close = true;
  if (!act && enterWithNothingActive()) act = true;
  if (keyPressedOnce(GLFW_KEY_ESCAPE)) close = true;
  // Cancel and Escape win over the action when both arrive in the same frame.
  return act && !close;
}

void uiImportModal(Editor& e) {
  // The flag is turned into a single OpenPopup call and cleared at once; left set, it would open
  // the modal again after every close.
  if (e.importModal.requested) {
    ImGui::OpenPopup(kImportPopup);
    e.importModal.requested = false;
  }
  ImGui::SetNextWindowSize(ImVec2(kModalWidth, 0.0f), ImGuiCond_Appearing);
  // BeginPopupModal returns false while the modal is closed, and EndPopup may be called only after
  // it returned true, hence the early return here.
  if (!ImGui::BeginPopupModal(kImportPopup)) return;
  ImGui::TextWrapped("%s",
                     "The path of an OpenStreetMap (.osm) or OpenDRIVE (.xodr) file, opened as "
                     "a new map, or of a heightmap (PNG or .r16) for the open map:");
  bool close = false;
  // The import runs only when it was asked for, because && stops at a false answer. A failed
  // import leaves close false, so the modal stays open with the typed path still in the field.
  if (pathFieldAnswer(e.importModal.path, "Import", close) &&
      importTypedPath(e, std::string(e.importModal.path)))
    close = true;
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

void Editor::uiRoot() {
  // A drive owns the screen.
  if (drive) return uiDriveHud();
  uiMenuBar();
  if (mode == ModeProject) uiProjectView();
  // This switch hides only the bars and panels in its block. The menu bar, the project view and
  // the windows and modals further down are called either way.
  if (showInterface) {
    uiToolbar();
    if (mode != ModeProject) uiToolRail();
    if (showToolPanel) uiToolPanel();
    if (showInspector && mode != ModeProject) uiInspector();
    uiStatusBar();
    uiOdrInspector();
  }
  uiControls();
  uiMarkingsSensorsWindow();
  if (mode != ModeProject) uiJunctionEditor();
  if (mode == ModeEdit && tool == ToolScenarios) uiScenarioTimeline();
  uiMeasureBar();
  uiAccessibility();
  uiTour();
  uiCommandPalette();
  uiDrivingSidePopup();
  uiExportPopup();
  uiMapSizeDialog();

  // The popup is opened at the same level of the ImGui id stack at which uiSaveMapModal begins it;
  // opened inside another window, it would get a different id and never show. A map without a path
  // leaves the buffer's earlier text in place.
  if (saveMapRequested) {
    ImGui::OpenPopup(kSavePopup);
    saveMapRequested = false;
    if (!documentPath.empty()) setPathBuffer(pathBuffer, documentPath);
  }
  if (openMapRequested) {
    ImGui::OpenPopup(kOpenPopup);
    openMapRequested = false;
    // The folder is listed once per request and not per frame, so the list stays fixed while the
    // modal is open.
    openMapFiles = listMapFiles(mapsFolder);
  }
  uiSaveMapModal(*this);
  uiOpenMapModal(*this);
  uiImportModal(*this);
  uiPresetFileModals(*this);
  uiProjectModals();
  uiHeightmapImport();
  uiValidation();
  uiHistory();
  uiCompare();
  uiGeoreference();
  uiAutopilotRun();
}

void uiSaveMapModal(Editor& editor) {
  ImGui::SetNextWindowSize(ImVec2(kModalWidth, 0.0f), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(kSavePopup)) return;
  bool close = false;
  if (pathFieldAnswer(editor.pathBuffer, "Save", close)) {
    editor.saveMap(std::string(editor.pathBuffer));
    close = true;
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// A double click on a row, the Open button and Enter all end the same way: they leave RequestOpen
// and the path in the editor and close the modal. Nothing is loaded while the list is being drawn.
void uiOpenMapModal(Editor& editor) {
  ImGui::SetNextWindowSize(ImVec2(kModalWidth, kOpenHeight), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(kOpenPopup)) return;
  bool close = false;
  ImGui::TextDisabled("%s", editor.mapsFolder.c_str());
  // The negative height leaves 2.2 rows free under the list for the path field and the buttons.
  ImGui::BeginChild("files", ImVec2(0.0f, -(2.2f * ImGui::GetFrameHeightWithSpacing())), true);
  if (editor.openMapFiles.empty()) ImGui::TextDisabled("%s", "No maps saved yet.");
  for (size_t i = 0; i < editor.openMapFiles.size() && !close; ++i) {
    const std::string& path = editor.openMapFiles[i];
    // Every row uses the label "##map", so the index on the id stack is what keeps their ids
    // apart.
    ImGui::PushID(int(i));
    // The name is drawn as plain text over an unlabelled row: a file name
    // may hold characters the row's label would read as an id.
    const ImVec2 at = ImGui::GetCursorPos();
    // The highlighted row is the one whose path equals the buffer, so a path typed by hand can
    // select a row too.
    if (ImGui::Selectable("##map", path == editor.pathBuffer, ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, ImGui::GetTextLineHeight()))) {
      setPathBuffer(editor.pathBuffer, path);
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        editor.request = RequestOpen;
        editor.requestPath = path;
        close = true;
      }
    }
    // The cursor goes back to the row's start for the name and then returns to where the row
    // ended, so the overlaid text does not shift the next row.
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::SetCursorPos(at);
    ImGui::TextUnformatted(fileNameOf(path).c_str());
    ImGui::SetCursorPos(after);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputText("##path", editor.pathBuffer, sizeof editor.pathBuffer);
  bool open = ImGui::Button("Open", ImVec2(kButtonWidth, 0.0f));
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(kButtonWidth, 0.0f))) close = true;
  if (!close && !open && enterWithNothingActive()) open = true;
  if (keyPressedOnce(GLFW_KEY_ESCAPE)) close = true;
  // A double click has already set close and stored its request, so it does not pass through here
  // a second time.
  if (open && !close) {
    editor.request = RequestOpen;
    editor.requestPath = editor.pathBuffer;
    close = true;
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace tarvane
