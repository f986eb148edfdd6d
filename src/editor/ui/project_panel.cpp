// The project panel in the side panel, its template picker and the two
// project modals.
#include "editor/project_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "geometry/terrain_gen.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// Lists the open project's maps, edits the selected one, lays out a new one and runs the modals
// for opening a project and adding a map file. uiProjectPanel works on the Project through helper
// calls and keeps its passing state in projectView; a new map is only a pending rectangle there
// until createLaidOutMap is called. Popups are opened through request flags that uiProjectModals
// reads and clears, and choosing a project just sets request and requestPath. Some actions can
// leave the editor without a project, so the panel tests the pointer again after them.
constexpr const char* kOpenProjectPopup = "Open project";
constexpr const char* kAddMapPopup = "Add map to project";
constexpr float kProjectModalWidth = 580.0f;
constexpr float kProjectModalHeight = 420.0f;
constexpr float kProjectButtonWidth = 110.0f;
// Template indices run from 0 to 7, and each must be valid for terrainPresetName and
// terrainPresetDescription.
constexpr int32_t kTemplateCount = 8;

void projectTip(const char* text) {
  // Refers to the item submitted just before, so call it directly after the widget it explains.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void copyInto(char* buffer, size_t size, const std::string& text) {
  // The "%s" keeps a percent sign in a name or path from being read as a format. Text longer than
  // the buffer is cut, and the result is still terminated.
  std::snprintf(buffer, size, "%s", text.c_str());
}

// The list region of a project modal: what is left above the path field and buttons.
ImVec2 modalListSize() {
  // Room for two rows, the path field and the buttons, with some slack: a 20 px frame and 4 px
  // spacing reserve 52.8 px.
  const float reserve = 2.2f * (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);
  return ImVec2(-FLT_MIN, ImGui::GetContentRegionAvail().y - reserve);
}

}  // namespace

bool Editor::uiTemplatePicker(const char* id) {
  bool changed = false;
  ImGui::PushID(id);
  const int32_t current = std::clamp(projectView.newMapTemplate, 0, kTemplateCount - 1);
  if (ImGui::BeginCombo("Template", terrainPresetName(current))) {
    for (int32_t i = 0; i < kTemplateCount; ++i) {
      if (ImGui::Selectable(terrainPresetName(i), i == current)) {
        projectView.newMapTemplate = i;
        // Picking an entry also draws a new seed, even when it is the template already chosen.
        projectView.newMapSeed = randomSeed();
        changed = true;
      }
      projectTip(terrainPresetDescription(i));
    }
    ImGui::EndCombo();
  }
  ImGui::TextDisabled("%s", terrainPresetDescription(projectView.newMapTemplate));
  // Template 0 gets no seed controls.
  if (projectView.newMapTemplate != 0) {
    // Clearing the sign bit keeps the shown seed from being negative: -1 shows as 2147483647. The
    // stored seed changes only when the field is edited.
    int32_t seed = projectView.newMapSeed & 0x7fffffff;
    ImGui::SetNextItemWidth(120.0f);
    if (inputInt("Seed", &seed, 0, 100)) {
      projectView.newMapSeed = seed;
      changed = true;
    }
    projectTip("Same template + seed gives the same terrain; any other seed a new variation.");
    ImGui::SameLine();
    if (ImGui::SmallButton("New variation")) {
      projectView.newMapSeed = randomSeed();
      changed = true;
    }
  }
  ImGui::PopID();
  return changed;
}

void Editor::uiProjectPanel() {
  if (!project) return;
  Project& p = *project;
  ImGui::Text("Project: %s", p.name.c_str());
  ImGui::TextDisabled("%s", p.folder.c_str());
  ImGui::TextWrapped(
      "%s",
      "Drag maps to arrange them (edges snap when close; Alt = free), R turns the selected map. "
      "Double-click a map to edit it. Drag on empty space, or click a gap between maps, to lay "
      "out a new map; Enter creates it, Esc discards it.");
  ImGui::Checkbox("Blend terrain when a map is moved next to others", &projectView.blendOnMove);
  projectTip(
      "Continues the neighbouring maps' terrain across the shared edge (only a band along the "
      "edge).");

  separatorText("Maps");
  for (int32_t i = 0; i < int32_t(p.maps.size()); ++i) {
    // Ids come from the index as well as the label, so two maps with the same name remain separate
    // entries.
    ImGui::PushID(i);
    char label[160];
    std::snprintf(label, sizeof label, "%s%s", p.maps[size_t(i)].name.c_str(),
                  i == activeMap ? "  (editing)" : "");
    if (ImGui::Selectable(label, i == projectView.selectedMap,
                          ImGuiSelectableFlags_AllowDoubleClick)) {
      projectView.selectedMap = i;
      // Selecting a map drops a new map that was laid out but not yet created.
      projectView.pendingNewMap = false;
      // With AllowDoubleClick the entry reports both clicks: the first selects the map, the second
      // opens it.
      if (ImGui::IsMouseDoubleClicked(0)) editProjectMap(i);
    }
    ImGui::PopID();
    // Opening a map can leave no project, and p would then refer to nothing, so this must come
    // before the loop reads p.maps again. PopID runs first to keep ImGui's id stack balanced.
    if (!project) return;
  }

  if (projectView.selectedMap >= 0 && projectView.selectedMap < int32_t(p.maps.size())) {
    const int32_t index = projectView.selectedMap;
    separatorText("Selected map");
    ProjectMap& map = p.maps[size_t(index)];
    // The buffer follows the map's name only while no widget is active; otherwise typing would be
    // overwritten each frame. Text left without Enter goes back to the map's name.
    if (!ImGui::IsAnyItemActive())
      copyInto(projectPanel.nameBuffer, sizeof projectPanel.nameBuffer, map.name);
    if (ImGui::InputText("Name", projectPanel.nameBuffer, sizeof projectPanel.nameBuffer,
                         ImGuiInputTextFlags_EnterReturnsTrue))
      renameProjectMap(*this, index, projectPanel.nameBuffer);
    // The field shows the smallest x and z of the map as rotated, not its stored offset, and
    // moveProjectMapCorner takes that same corner.
    const PlanRect r = map.boundsAt(map.offset, map.rotation);
    float corner[2] = {r.minX, r.minZ};
    if (dragFloat2("Position", corner, 1.0f, -1000000.0f, 1000000.0f, "%.1f m"))
      moveProjectMapCorner(*this, index, vec2(corner[0], corner[1]));
    // Neighbours are reloaded once, when the edit ends, and not on each frame of a drag.
    if (ImGui::IsItemDeactivatedAfterEdit()) loadNeighbours();
    // Measured again because the field above may have moved the map in this frame.
    const PlanRect now = map.boundsAt(map.offset, map.rotation);
    // The mask reduces the rotation to 0 to 3 quarter turns: 5 gives 90 degrees and -1 gives 270.
    ImGui::TextDisabled("Size %.0f x %.0f m, facing %d deg, file %s", double(now.maxX - now.minX),
                        double(now.maxZ - now.minZ), (map.rotation & 3) * 90, map.file.c_str());
    if (p.overlapsOther(index)) {
      const ImVec4 error =
          isDarkTheme() ? ImVec4(1.0f, 0.45f, 0.4f, 1.0f) : ImVec4(0.8f, 0.2f, 0.14f, 1.0f);
      ImGui::TextColored(error, "%s", "Overlaps another map");
    }
    const char* turnTip = "Quarter turn around the map's centre (R / Shift+R).";
    if (ImGui::Button("Turn left")) turnProjectMap(*this, index, false);
    projectTip(turnTip);
    ImGui::SameLine();
    if (ImGui::Button("Turn right")) turnProjectMap(*this, index, true);
    projectTip(turnTip);
    ImGui::SameLine();
    if (ImGui::Button("Blend edges")) blendProjectMap(index);
    projectTip("Continue the neighbouring maps' terrain across the shared edges.");
    if (ImGui::Button("Edit this map")) editProjectMap(index);
    ImGui::SameLine();
    if (ImGui::Button("Remove from project")) removeProjectMap(*this, index);
    projectTip("The map file stays in the project folder.");
    // Editing or removing the map may have closed the project, and the sections below need one.
    if (!project) return;
  }

  if (projectView.pendingNewMap) {
    separatorText("New map");
    // The "##new" part is not shown but gives this field a different id from the selected map's
    // "Name".
    if (ImGui::InputText("Name##new", projectView.newMapName, sizeof projectView.newMapName,
                         ImGuiInputTextFlags_EnterReturnsTrue))
      createLaidOutMap();
    float size[2] = {projectView.pendingRect.maxX - projectView.pendingRect.minX,
                     projectView.pendingRect.maxZ - projectView.pendingRect.minZ};
    if (dragFloat2("Size", size, 2.0f, 16.0f, 8192.0f, "%.0f m"))
      projectView.pendingRect = resizedRect(projectView.pendingRect, vec2(size[0], size[1]));
    uiTemplatePicker("proj");
    ImGui::Checkbox("Blend its edges into neighbouring maps", &projectView.newMapBlend);
    projectTip(
        "Whatever the template, the terrain near shared edges continues the neighbours' terrain "
        "for a smooth transition. The rest of the map follows the template.");
    // The distance serves both kinds of blending, so it appears when either is switched on.
    if (projectView.newMapBlend || projectView.blendOnMove) {
      ImGui::SetNextItemWidth(150.0f);
      sliderFloat("Blend distance", &blendDistance, 4.0f, 200.0f, "%.0f m");
    }
    if (ImGui::Button("Create map (Enter)")) createLaidOutMap();
    ImGui::SameLine();
    if (ImGui::Button("Discard (Esc)")) projectView.pendingNewMap = false;
  }

  separatorText("Add");
  if (ImGui::Button("Add existing map file...")) {
    // Starts the path at the maps folder with a trailing slash, ready for a file name.
    std::snprintf(projectView.addMapPathBuffer, sizeof projectView.addMapPathBuffer, "%s/",
                  mapsFolder.c_str());
    projectView.addMapRequest = true;
  }
  projectTip("Copies a standalone map into this project.");
  // The button is evaluated last, so it is drawn only when no project map is being edited and the
  // open document has roads or a path.
  if (activeMap < 0 && (!network.roads.empty() || !documentPath.empty()) &&
      ImGui::Button("Add the open map"))
    addOpenMapToProject();
}

void Editor::uiProjectModals() {
  // Clearing the flag opens the popup once. OpenPopup is called at the same id level as
  // BeginPopupModal, since ImGui matches the two by id.
  if (openProjectRequest) {
    ImGui::OpenPopup(kOpenProjectPopup);
    openProjectRequest = false;
  }
  if (projectView.addMapRequest) {
    ImGui::OpenPopup(kAddMapPopup);
    projectView.addMapRequest = false;
  }

  // Applies only when the popup appears, so a size the user drags it to holds while it stays open.
  ImGui::SetNextWindowSize(ImVec2(kProjectModalWidth, kProjectModalHeight), ImGuiCond_Appearing);
  if (ImGui::BeginPopupModal(kOpenProjectPopup)) {
    std::vector<std::string> roots;
    // The configured projects folder is searched only when there is a configuration; the other two
    // roots are always listed.
    if (appConfig) roots.push_back(appConfig->paths.projects);
    roots.push_back(resourceRoot + "/projects");
    roots.push_back(mapsFolder);
    const std::vector<std::string> folders = listProjectFolders(roots);
    bool close = false;
    ImGui::BeginChild("projects", modalListSize(), true);
    for (const std::string& folder : folders) {
      const std::string label = std::filesystem::path(folder).filename().string();
      // The full path after "##" is hidden but keeps apart folders with the same name under
      // different roots.
      if (ImGui::Selectable((label + "##" + folder).c_str(),
                            folder == projectView.projectPathBuffer,
                            ImGuiSelectableFlags_AllowDoubleClick)) {
        copyInto(projectView.projectPathBuffer, sizeof projectView.projectPathBuffer, folder);
        // One click fills in the path field; a double click also requests the opening and closes
        // the modal.
        if (ImGui::IsMouseDoubleClicked(0)) {
          request = RequestOpen;
          requestPath = folder;
          close = true;
        }
      }
    }
    if (folders.empty()) ImGui::TextDisabled("%s", "No projects yet (File > New project).");
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##ppath", projectView.projectPathBuffer,
                     sizeof projectView.projectPathBuffer);
    if (ImGui::Button("Open", ImVec2(kProjectButtonWidth, 0.0f))) {
      request = RequestOpen;
      requestPath = projectView.projectPathBuffer;
      close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kProjectButtonWidth, 0.0f))) close = true;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) close = true;
    // Closing waits until the widgets are done but must happen before EndPopup, while this popup
    // is still the current one.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  ImGui::SetNextWindowSize(ImVec2(kProjectModalWidth, kProjectModalHeight), ImGuiCond_Appearing);
  if (ImGui::BeginPopupModal(kAddMapPopup)) {
    bool close = false;
    ImGui::TextDisabled("Map files in %s", mapsFolder.c_str());
    ImGui::BeginChild("mapfiles", modalListSize(), true);
    for (const std::string& file : listAddableMapFiles(mapsFolder)) {
      const std::string label = std::filesystem::path(file).filename().string();
      if (ImGui::Selectable((label + "##" + file).c_str(), file == projectView.addMapPathBuffer))
        copyInto(projectView.addMapPathBuffer, sizeof projectView.addMapPathBuffer, file);
    }
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##wpath", projectView.addMapPathBuffer, sizeof projectView.addMapPathBuffer);
    // The button is drawn either way, but without a project a click adds nothing and leaves the
    // modal open.
    if (ImGui::Button("Add", ImVec2(kProjectButtonWidth, 0.0f)) && project) {
      addMapFileToProject(*this, projectView.addMapPathBuffer);
      close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kProjectButtonWidth, 0.0f))) close = true;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) close = true;
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

}  // namespace tarvane
