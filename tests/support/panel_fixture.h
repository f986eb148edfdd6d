#pragma once

// A panel drawn alone, in a window of its own at the top left, as wide as
// in the program (the tool panel 320 px). A test derives from it beside its
// gtest base, names the window and its size, and overrides panelBody.

#include <imgui.h>

#include <string>

#include "support/ui_fixture.h"

namespace tarvane {

struct PanelFixture : UiFixture {
  const char* panelWindow;
  float panelHeight;
  float panelWidth;
  // Every frame draws the panel, as the frames of a click need.
  bool panelActive = false;

  PanelFixture(const char* window, float height, float width = 320.0f)
      : panelWindow(window), panelHeight(height), panelWidth(width) {}

  // What the panel draws inside its window.
  virtual void panelBody() = 0;

  void drawPanel() {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(panelWidth, panelHeight));
    ImGui::Begin(panelWindow, nullptr, ImGuiWindowFlags_NoSavedSettings);
    panelBody();
    ImGui::End();
  }
  void drawFrame() override {
    if (panelActive) drawPanel();
  }
  // One frame of the panel.
  void panel() {
    frame([&] { drawPanel(); });
  }
  // Clicks the item of that path with the panel drawn in every frame.
  bool clickInPanel(const std::string& path) {
    panelActive = true;
    panel();
    const bool ok = clickItem(path);
    panelActive = false;
    return ok;
  }
  // The harness reads glyphs only, so spaces drop out.
  static bool shows(std::string text) {
    std::erase(text, ' ');
    return drawn().find(text) != std::string::npos;
  }
};

}  // namespace tarvane
