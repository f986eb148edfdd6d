// The Export popup: format, path, versions, scenario or scene layers, the
// validation state, and the button that starts the background export.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/export_state.h"
#include "export/export_formats.h"
#include "kit/ui/imgui_layer.h"
#include "scenario/sim_target.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// Draws the modal that settles what an export writes, then hands the job to startExport. Each row
// edits the editor's export state in place, so a format picked at the top already decides in the
// same frame which text, versions, layers and scenario row follow. The validation rows come just
// before the buttons because their result sets the export button's label and can close the popup.
// OpenPopup and BeginPopupModal find each other by the name below.
constexpr const char* kExportPopup = "Export";
const ImVec4 kErrorColour(1.0f, 0.4f, 0.36f, 1.0f);
const ImVec4 kCleanColour(0.5f, 0.9f, 0.55f, 1.0f);

// Null means the format has no fixed text here, and uiExportPopup goes on to try the scene layers.
// Format 3 is answered before this is called, and format 5 gets its text from exportScenarioRow,
// because that text names the chosen version.
const char* formatDescription(int32_t format) {
  switch (format) {
    case 4:
      return "ASAM OpenDRIVE 1.6: lanes, lane links, junctions with connecting roads, roundabouts, "
             "elevation and signals (junction controls and placed signs). Opens in CARLA, esmini, "
             "RoadRunner and other simulators.";
    case 6:
      return "For perception and sensor simulation: the semantic class table (CARLA tags, "
             "Cityscapes colours), sensor materials (albedo, 905 nm reflectivity, "
             "retroreflectivity, radar class, friction), the georeference, lanes, every road "
             "marking as an entity (kind, colour, pattern, lane, geometry), signs, traffic lights "
             "with their signal programs, barriers, objects, terrain and water.";
    case 7:
      return "Lanelet2 (OSM XML): every lane as a lanelet between shared boundaries (their "
             "markings as line types), lanelets through junctions, speed limits, traffic lights "
             "with their stop lines. For Autoware and other Lanelet2-based stacks. Positions in "
             "latitude / longitude (from the georeference) and local_x / local_y.";
    case 8:
      return "CommonRoad 2020a (motion planning benchmarks): lanelets with their neighbours and "
             "successors, intersections, speed-limit signs, traffic lights with their cycles; the "
             "scenario's other actors as obstacles (their recorded runs) and the ego's planning "
             "problem.";
    case 9:
      return "SUMO plain XML: nodes, edges (each direction of a road; lanes with their widths, "
             "speeds and who may use them) and the lane connections through junctions, with a "
             ".netccfg: run netconvert -c on it for the .net.xml.";
    case 11:
      return "ASAM OpenSCENARIO DSL 2.0: the scenario's actors, starting positions and speeds, and "
             "each event as a wait on its conditions followed by its action, with the map as "
             "OpenDRIVE beside it. A draft: no 2.0 tool has checked it; the 1.x export is the "
             "reference.";
    default:
      return nullptr;
  }
}

// The numbers are not a range, so a new scene format has to be added here and checked against the
// branches on 0, 2 and 10 in exportSceneLayers.
bool isSceneFormat(int32_t format) {
  return format == 0 || format == 1 || format == 2 || format == 10;
}

// The format, then the path; a new format takes over the path's extension.
void exportFormatAndPath(Editor& e) {
  ExportState& st = e.exportState;
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##format", exportFormatTitle(e.exportFormat))) {
    for (int32_t f = 0; f < kExportFormatCount; ++f) {
      // Picking the current format again is ignored, so an extension typed by hand is not
      // replaced.
      if (ImGui::Selectable(exportFormatTitle(f), f == e.exportFormat) && f != e.exportFormat) {
        e.exportFormat = f;
        setExportPath(st, replaceExportExtension(st.path, f));
      }
    }
    ImGui::EndCombo();
  }

  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 90.0f);
  ImGui::InputText("##path", st.path, sizeof st.path);
  ImGui::SameLine();
  if (ImGui::Button("Browse...", ImVec2(-1.0f, 0.0f))) e.browseExportPath();
}

// The simulator it is for, and the standard versions to write.
void exportVersionRow(Editor& e) {
  ExportState& st = e.exportState;
  if (e.appConfig) {
    const SimTarget& target = findSimTarget(e.appConfig->settings.simulator);
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("For", target.name.c_str())) {
      for (const SimTarget& t : simTargets())
        if (ImGui::Selectable(t.name.c_str(), t.id == target.id)) chooseExportTarget(e, t.id);
      ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", target.description.c_str());
    ImGui::SameLine();
  }
  const char* odrVersions[] = {"OpenDRIVE 1.6", "OpenDRIVE 1.7", "OpenDRIVE 1.8"};
  // The combo works on indexes and the state on minor versions: 7 becomes index 1, "OpenDRIVE
  // 1.7", and picking index 2 stores 8. The clamp keeps the index inside the three labels for
  // display; odrMinor itself changes here only on a pick.
  int odr = std::clamp(st.odrMinor - 6, 0, 2);
  ImGui::SetNextItemWidth(140.0f);
  if (ImGui::Combo("##odr", &odr, odrVersions, 3)) st.odrMinor = odr + 6;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "1.6 reads in the most tools; 1.7 and 1.8 carry the same content under the newer "
        "schemas.");
  if (e.exportFormat == 5) {
    ImGui::SameLine();
    const char* oscVersions[] = {"OpenSCENARIO 1.2", "OpenSCENARIO 1.3"};
    int osc = std::clamp(st.oscMinor - 2, 0, 1);
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::Combo("##osc", &osc, oscVersions, 2)) st.oscMinor = osc + 2;
  }
}

// A scene format's layers and what the file holds.
void exportSceneLayers(Editor& e) {
  SceneOptions& options = e.exportState.options;
  ImGui::Checkbox("Terrain", &options.terrain);
  ImGui::SameLine();
  ImGui::Checkbox("Water", &options.water);
  ImGui::SameLine();
  ImGui::Checkbox("Markings & decals", &options.paint);
  ImGui::SameLine();
  ImGui::Checkbox("Street furniture", &options.furniture);
  ImGui::SameLine();
  ImGui::Checkbox("Props", &options.props);
  if (e.exportFormat != 2) {
    ImGui::Checkbox("Perception ground truth beside it (.semantics.json)", &options.semantics);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Semantic classes, sensor materials and every road marking as an entity; the "
          "markings' triangles carry the same ids (_ENTITY_ID).");
  }
  if (e.exportFormat == 10) {
    ImGui::TextDisabled(
        "Universal Scene Description (ASCII): Y-up, metres; UsdPreviewSurface materials, "
        "textures copied next to it; models instanced (for Omniverse, Isaac Sim, Blender, "
        "Houdini).");
  } else {
    ImGui::TextDisabled(
        "Y-up, metres. Textures are %s. Materials and nodes carry semantic classes and sensor "
        "properties (glTF extras).",
        e.exportFormat == 0 ? "embedded" : "copied next to the file");
  }
}

// The scenario to export, for the formats that take one.
void exportScenarioRow(Editor& e) {
  ExportState& st = e.exportState;
  const std::vector<std::string> entries = exportScenarioEntries(e.network);
  // Comes before the combo because entries is rebuilt from the network on each call and then
  // indexed with scenarioSelection, and operator[] checks no range.
  settleExportScenario(e);
  ImGui::SetNextItemWidth(320.0f);
  if (ImGui::BeginCombo("Scenario", entries[st.scenarioSelection].c_str())) {
    for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i)
      if (ImGui::Selectable(entries[i].c_str(), i == st.scenarioSelection))
        st.scenarioSelection = i;
    ImGui::EndCombo();
  }
  // Again after the combo, so a selection made in this frame is settled before the rest of the
  // popup and startExport see it.
  settleExportScenario(e);
  if (e.exportFormat == 5)
    ImGui::TextWrapped(
        "ASAM OpenSCENARIO 1.%d on real lanes of this map; the road network is written next "
        "to it as .xodr, with the actor catalogues, the parameter distribution and the "
        "criteria. Build and edit scenarios with the Scenarios tool.",
        st.oscMinor);
}

// The network's validation state; errors is set when it has any. False when
// "Show in Validation" was pressed: the popup closes for that panel.
bool exportValidationRows(Editor& e, bool& errors) {
  // A reference, so the rows below read what validateForExport leaves in e.validation; a copy made
  // here would still hold the previous counts.
  const ValidationReport& validation = e.validation;
  validateForExport(e);
  ImGui::Separator();
  if (validation.errors > 0) {
    errors = true;
    ImGui::TextColored(kErrorColour, "%d error%s in the network", validation.errors,
                       validation.errors == 1 ? "" : "s");
    for (const Finding& f : validation.findings) {
      // Severity 0 marks an error. The loop stops at the first one, so 3 errors among 10 findings
      // give the count 3 and a single message.
      if (f.severity != 0) continue;
      ImGui::TextWrapped("%s", f.message.c_str());
      break;
    }
    if (ImGui::Button("Show in Validation")) {
      e.showValidation = true;
      return false;
    }
  } else {
    ImGui::TextColored(kCleanColour, "Validation: no errors%s",
                       validation.warnings == 0 ? ", no warnings" : "");
    if (validation.warnings > 0) {
      ImGui::SameLine();
      ImGui::TextDisabled("(%d warning%s)", validation.warnings,
                          validation.warnings == 1 ? "" : "s");
    }
  }
  return true;
}

}  // namespace

void Editor::uiExportPopup() {
  settleExportVersions(*this);
  // OpenPopup has to run at the same ID level as BeginPopupModal, so a request only sets the flag
  // and the popup is opened here. Clearing the flag makes the default path and the opening happen
  // once per request.
  if (exportPopupRequested) {
    exportPopupRequested = false;
    defaultExportPath();
    ImGui::OpenPopup(kExportPopup);
    ImGui::SetNextWindowSize(ImVec2(600.0f, 0.0f));
  }
  // EndPopup may be called only after this returned true, so the early return skips it and each
  // exit further down calls it.
  if (!ImGui::BeginPopupModal(kExportPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ExportState& st = exportState;

  exportFormatAndPath(*this);
  if (exportShowsVersions(exportFormat)) exportVersionRow(*this);
  if (exportFormat == 3) {
    ImGui::TextDisabled(
        "16-bit greyscale PNG + raw little-endian .r16 (Unity/Unreal) + .json with height range.");
  } else if (const char* text = formatDescription(exportFormat)) {
    ImGui::TextWrapped("%s", text);
  } else if (isSceneFormat(exportFormat)) {
    exportSceneLayers(*this);
  }
  if (exportTakesScenario(exportFormat, network.scenarios.size())) exportScenarioRow(*this);

  bool errors = false;
  // The test on the format runs first, so formats without validation skip the rows and errors
  // stays false. CloseCurrentPopup only marks the popup as closed; EndPopup still has to balance
  // the Begin.
  if (exportShowsValidation(exportFormat) && !exportValidationRows(*this, errors)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  const bool running = exportRunning(st);
  // Only this button is locked while an export runs; the rows above can still be changed. Errors
  // do not lock it, they change its label and widen it from 110 to 140.
  ImGui::BeginDisabled(running);
  if (ImGui::Button(errors ? "Export anyway" : "Export", ImVec2(errors ? 140.0f : 110.0f, 0.0f))) {
    startExport(*this);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  // A disabled item normally reports no hover, hence the flag. The test must stay ahead of Cancel,
  // since it asks about the last item drawn.
  if (running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Another export is still running");
  ImGui::SameLine();
  // The modal has no close button, as its open flag is null. Leaving this way starts nothing, but
  // format, path and options stay as edited, because the rows wrote them straight into the editor.
  if (ImGui::Button("Cancel", ImVec2(110.0f, 0.0f)) || keyPressed(GLFW_KEY_ESCAPE, false))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace tarvane
