// The "Import heightmap" modal: the height range and whether roads follow
// the new ground, then the import as one undo step.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "editor/import_path.h"
#include "import/heightmap_import.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"

namespace tarvane {

namespace {

constexpr const char* kHeightmapPopup = "Import heightmap";
constexpr float kHeightmapModalWidth = 460.0f;
constexpr float kHeightmapButtonWidth = 110.0f;

}  // namespace

void Editor::uiHeightmapImport() {
  // The flag is a one-shot request. Clearing it with the OpenPopup call keeps the modal from
  // reopening on the next frame after it is closed.
  if (heightmapImport.requested) {
    ImGui::OpenPopup(kHeightmapPopup);
    heightmapImport.requested = false;
  }
  // A height of 0 lets ImGui fit the window to its content, which changes as the two range fields
  // come and go.
  ImGui::SetNextWindowSize(ImVec2(kHeightmapModalWidth, 0.0f), ImGuiCond_Appearing);
  // BeginPopupModal returns false while the popup is closed, and EndPopup may be called only after
  // it returned true.
  if (!ImGui::BeginPopupModal(kHeightmapPopup, nullptr, ImGuiWindowFlags_NoResize)) return;
  const Terrain& t = network.terrain;
  ImGui::TextWrapped("%s", std::filesystem::path(heightmapImport.path).filename().string().c_str());
  // resX and resZ count samples, so the extent is one cell less: 1025 samples at 2 m span 2048 m.
  ImGui::Text("Stretched over the whole map (%.0f x %.0f m).", double(t.resX - 1) * t.cell,
              double(t.resZ - 1) * t.cell);
  // With an error code, exists does not throw, and a failed query counts as no sidecar.
  std::error_code ec;
  const bool sidecar = std::filesystem::exists(heightmapSidecarPath(heightmapImport.path), ec);
  if (sidecar)
    ImGui::Checkbox("Use the height range stored next to it (.json)",
                    &heightmapImport.options.useSidecarRange);
  // Without a sidecar the range must be typed in, even if useSidecarRange is still set, so the
  // import call below combines both conditions too.
  if (!sidecar || !heightmapImport.options.useSidecarRange) {
    dragFloat("Height of black", &heightmapImport.options.minHeight, 0.5f, -500.0f, 5000.0f,
              "%.1f m");
    dragFloat("Height of white", &heightmapImport.options.maxHeight, 0.5f, -500.0f, 5000.0f,
              "%.1f m");
  }
  ImGui::Checkbox("Place roads on the new ground", &heightmapImport.options.placeRoads);
  bool close = false;
  if (ImGui::Button("Import", ImVec2(kHeightmapButtonWidth, 0.0f))) {
    importModalHeightmap(*this, sidecar && heightmapImport.options.useSidecarRange);
    close = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(kHeightmapButtonWidth, 0.0f))) close = true;
  if (keyPressedOnce(GLFW_KEY_ESCAPE)) close = true;
  // CloseCurrentPopup acts on the popup being built, so it has to come before EndPopup.
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace tarvane
