// "Import presets..." and "Share presets..." under the lane presets, and the
// path modals that stand in for their dialogs.
#include "editor/preset_files.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/documents.h"
#include "editor/editor.h"
#include "shell/file_dialogs.h"
#include "validate/ui/path_prompt.h"

namespace tarvane {

namespace {

constexpr const char* kImportPresetsPrompt = "Lane presets (.json)";
constexpr const char* kSharePresetsPrompt = "Save the lane presets";

// The presets file the modals offer first: the one in the maps folder.
void offerPresetFile(char (&buffer)[512], const std::string& folder) {
  const std::string path = folder.empty()
                               ? std::string(kPresetFileName)
                               : (std::filesystem::path(folder) / kPresetFileName).string();
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
}

}  // namespace

// The two buttons, where the lane presets are chosen.
void Editor::presetFileButtons() {
  if (ImGui::SmallButton("Import presets...")) startPresetImport(*this);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Adds the presets from a presets file (or any map's library).");
  ImGui::SameLine();
  if (ImGui::SmallButton("Share presets...")) startPresetShare(*this);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Saves this map's presets as a file to give to others (Import presets "
                      "reads it).");
}

void uiPresetFileModals(Editor& editor) {
  if (editor.presetFiles.importRequested) {
    editor.presetFiles.importRequested = false;
    offerPresetFile(editor.presetFiles.path, editor.mapsFolder);
    ImGui::OpenPopup(kImportPresetsPrompt);
  }
  if (editor.presetFiles.shareRequested) {
    editor.presetFiles.shareRequested = false;
    offerPresetFile(editor.presetFiles.path, editor.mapsFolder);
    ImGui::OpenPopup(kSharePresetsPrompt);
  }
  std::string chosen;
  if (pathPromptModal(kImportPresetsPrompt, editor.presetFiles.path, chosen, "Import"))
    editor.importPresets(chosen);
  if (pathPromptModal(kSharePresetsPrompt, editor.presetFiles.path, chosen, "Save"))
    editor.savePresets(withDefaultExtension(chosen, ".json"));
}

}  // namespace tarvane
