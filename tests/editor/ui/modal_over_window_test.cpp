// The program's frame over a windowless Editor: the start screen or the
// editor, then the unsaved-changes prompt, with the modals opening while the
// floating windows come back on screen.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "document_fixture.h"
#include "editor/documents.h"
#include "editor/menu_state.h"
#include "editor/ui/unsaved_prompt.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "startmenu/ui/start_menu.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The frame of the program's loop: the start screen or the editor with its
// New map request, then the prompt.
struct ShellFrameTest : DocumentTest, UiFixture {
  std::unique_ptr<StartMenu> menu;
  bool showStart = false;
  HeldAction held;
  std::string path;

  ShellFrameTest() {
    ui.buildFonts();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    applyTheme(true, true);
    config.settings.tourOffered = true;
    config.paths.mapFolders = {config.paths.maps};
    config.paths.projectFolders = {config.paths.projects};
    config.paths.previews = home / "Support/Previews";
    menu = std::make_unique<StartMenu>(&config);
    path = writeMap(home / "Documents/Maps/row.json", 3);
    EXPECT_TRUE(editor.openPath(path));
  }
  void apply(const AppAction& action) { applyDocumentAction(editor, action, showStart); }
  void drawFrame() override {
    const auto applyAction = [this](const AppAction& a) { apply(a); };
    if (showStart) {
      MenuState state;
      state.documentOpen = editor.hasDocument;
      const AppAction action = menu->draw(state);
      if (action.type != ActionNone) postAppAction(editor, held, action, showStart, applyAction);
    } else {
      editor.update(frameSeconds);
      if (editor.request == RequestNewMap) {
        showStart = true;
        menu->openNewMapModal();
      }
      editor.request = RequestNone;
    }
    uiUnsavedChanges(editor, held, applyAction, [](const std::string&) {});
  }
  // Whether the modal of that name is open and was drawn.
  static bool popupOpen(const char* name) {
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
      if (popup.Window && std::string(popup.Window->Name) == name) return true;
    return false;
  }
};

}  // namespace

TEST_F(ShellFrameTest, ModalsOpenWhileAFloatingWindowComesBack) {
  struct Window {
    const char* name;
    bool Editor::*open;
  };
  const Window windows[] = {{"History and snapshots", &Editor::historyOpen},
                            {"Validation", &Editor::showValidation},
                            {"Compare", &Editor::compareOpen}};
  struct Modal {
    const char* name;
    // Asks for it in the frame the editor shows again.
    std::function<void(ShellFrameTest&)> ask;
    bool openAfter;  // still open at the end (the start screen's is gone with it)
  };
  const Modal modals[] = {
      {"New map", [](ShellFrameTest& t) { t.menu->openNewMapModal(); }, false},
      {"Import", [](ShellFrameTest& t) { t.editor.importModal.requested = true; }, true},
      {"Export", [](ShellFrameTest& t) { t.editor.exportPopupRequested = true; }, true},
      {"Unsaved changes",
       [](ShellFrameTest& t) {
         t.edit();
         postAppAction(t.editor, t.held, AppAction{ActionOpen, t.path + ".other"}, t.showStart,
                       [&t](const AppAction& a) { t.apply(a); });
       },
       true},
  };
  for (const Window& w : windows)
    for (const Modal& m : modals) {
      SCOPED_TRACE(std::string(w.name) + " under " + m.name);
      editor.*w.open = true;
      frame();
      frame();
      ASSERT_TRUE(windowOpen(w.name));
      // The start screen for a frame (the start screen's own modal opens
      // there), then the editor again.
      showStart = true;
      if (m.name == std::string("New map")) m.ask(*this);
      frame();
      frame();
      showStart = false;
      if (m.name != std::string("New map")) m.ask(*this);
      for (int i = 0; i < 3; ++i) frame();
      EXPECT_TRUE(windowOpen(w.name));
      EXPECT_EQ(popupOpen(m.name), m.openAfter);
      // Let go of everything before the next case.
      if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
      held = HeldAction{};
      editor.*w.open = false;
      frame();
    }
}

TEST_F(ShellFrameTest, TheEnterThatMakesANewMapDoesNotAnswerThePrompt) {
  edit();
  editor.request = RequestNewMap;
  frame();
  frame();
  ASSERT_TRUE(showStart);
  ASSERT_TRUE(popupOpen("New map"));
  key(GLFW_KEY_ENTER);
  EXPECT_TRUE(popupOpen("Unsaved changes"));
  EXPECT_TRUE(showStart);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.documentPath, path);
}
