/*
 * Shows a modal that asks whether to save before a held action goes on, and turns a button or key
 * into one PromptChoice. A request flag opens the popup once; until an answer comes, each call
 * only draws and returns. An answer closes the popup first, and only after the window has ended
 * and the style is restored does resolvePrompt act on it. What that returns decides which of the
 * two callbacks runs.
 */
#include "editor/ui/unsaved_prompt.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/widgets.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

constexpr const char* kPopup = "Unsaved changes";
constexpr float kWidth = 480.0f;
constexpr float kPadX = 26.0f;
constexpr float kPadY = 22.0f;
constexpr float kButtonHeight = 36.0f;
constexpr float kDontSaveWidth = 130.0f;
constexpr float kCancelWidth = 100.0f;
constexpr float kSaveWidth = 110.0f;
constexpr float kButtonGap = 8.0f;
constexpr float kHeadingPixels = 20.0f;

// The theme's strongest text colour of the current look.
ImVec4 headingColour(const Editor& editor) {
  // Without an app config the dark look is assumed.
  const bool dark = !editor.appConfig || editor.appConfig->settings.darkMode;
  return dark ? ImVec4(0.93f, 0.94f, 0.96f, 1.0f) : ImVec4(0.07f, 0.08f, 0.10f, 1.0f);
}

}  // namespace

void uiUnsavedChanges(Editor& editor, HeldAction& held,
                      const std::function<void(const AppAction&)>& apply,
                      const std::function<void(const std::string&)>& toastError) {
  if (held.promptOpenRequested) {
    ImGui::OpenPopup(kPopup);
    held.promptOpenRequested = false;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot of one half puts the window's own centre on the point, 42% of the way down: 420
  // pixels in a viewport 1000 high. It is set every frame, so the prompt follows a resized
  // viewport.
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.42f),
      ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(kWidth, 0.0f));
  // ImGui reads the padding when the window begins, so it is pushed before that call. The pop
  // stands outside the showing block because the push happens whether or not the popup is open.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPadX, kPadY));
  PromptChoice choice = PromptNone;
  const bool showing = ImGui::BeginPopupModal(
      kPopup, nullptr,
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  if (showing) {
    styledText(uiFonts().bold, kHeadingPixels, headingColour(editor), "Save changes to \"%s\"?",
               editor.documentName().c_str());
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    ImGui::TextWrapped("%s", held.pendingAction.type == ActionQuit
                                 ? "Your changes will be lost if you quit without saving."
                                 : "Your changes will be lost if you don't save them.");
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (iconButton("dont", IconBin, "Don't save", ImVec2(kDontSaveWidth, kButtonHeight)))
      choice = PromptDontSave;
    // The offset makes Cancel, the gap and Save end at the right padding: 480 - 26 - 100 - 8 - 110
    // puts Cancel at 236.
    ImGui::SameLine(ImGui::GetWindowWidth() - kPadX - kCancelWidth - kButtonGap - kSaveWidth);
    if (iconButton("cancel", IconBack, "Cancel", ImVec2(kCancelWidth, kButtonHeight)))
      choice = PromptCancel;
    ImGui::SameLine(0.0f, kButtonGap);
    if (iconButton("save", IconTick, "Save", ImVec2(kSaveWidth, kButtonHeight), ButtonAccent))
      choice = PromptSave;
    // A key pressed in the frame it opens chose what asked for it (Enter in
    // the New map modal), not an answer.
    const bool keysAnswer = !ImGui::IsWindowAppearing();
    // The keys are read after the buttons and replace a button's choice from the same frame.
    // Escape is tested first, so it wins over Enter.
    if (keysAnswer && keyPressedOnce(GLFW_KEY_ESCAPE))
      choice = PromptCancel;
    else if (keysAnswer && keyPressedOnce(GLFW_KEY_ENTER))
      choice = PromptSave;
    if (choice != PromptNone) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
  if (choice == PromptNone) return;
  std::string error;
  // The error and the returned action are checked separately: a message is reported when there is
  // one, and ActionNone means there is nothing to run.
  const AppAction action = resolvePrompt(editor, held, choice, error);
  if (!error.empty()) toastError(error);
  if (action.type != ActionNone) apply(action);
}

}  // namespace tarvane
