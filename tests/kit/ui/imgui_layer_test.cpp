// The interface layer over Dear ImGui 1.86, run without a back end.
#include "kit/ui/imgui_layer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "support/imgui_harness.h"

using namespace tarvane;

TEST(InterfaceLayer, KeysByWindowLibraryCodeWithAndWithoutRepeat) {
  ImGuiHarness ui;
  ui.held = {GLFW_KEY_PAGE_UP};
  int once = 0, repeated = 0;
  for (int frame = 0; frame < 60; ++frame) {
    ui.beginFrame();
    EXPECT_TRUE(keyDown(GLFW_KEY_PAGE_UP));
    EXPECT_FALSE(keyDown(GLFW_KEY_PAGE_DOWN));
    once += keyPressed(GLFW_KEY_PAGE_UP, false) ? 1 : 0;
    repeated += keyPressed(GLFW_KEY_PAGE_UP, true) ? 1 : 0;
    ui.endFrame();
  }
  EXPECT_EQ(once, 1);
  EXPECT_GT(repeated, 5);
}

TEST(InterfaceLayer, CmdIsControlOrSuper) {
  ImGuiHarness ui;
  struct Case {
    bool ctrl, super, cmd;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                       Case{true, true, true}}) {
    ui.ctrl = c.ctrl;
    ui.super = c.super;
    ui.beginFrame();
    EXPECT_EQ(cmdHeld(), c.cmd) << c.ctrl << c.super;
    EXPECT_EQ(ctrlHeld(), c.ctrl);
    ui.endFrame();
  }
}

TEST(InterfaceLayer, ModalPopupsButNotOtherPopupsCount) {
  ImGuiHarness ui;
  ui.beginFrame();
  EXPECT_FALSE(modalPopupOpen());
  ImGui::OpenPopup("menu");
  if (ImGui::BeginPopup("menu")) ImGui::EndPopup();
  EXPECT_FALSE(modalPopupOpen());
  ui.endFrame();
  for (int frame = 0; frame < 2; ++frame) {
    ui.beginFrame();
    if (frame == 0) ImGui::OpenPopup("Driving side");
    if (ImGui::BeginPopupModal("Driving side")) ImGui::EndPopup();
    EXPECT_TRUE(modalPopupOpen());
    ui.endFrame();
  }
}

TEST(InterfaceLayer, FontsPushedAtASizeAndRestored) {
  ImGuiHarness ui;
  ui.buildFonts();
  ui.beginFrame();
  ImGui::Begin("w");
  ImFont* font = ImGui::GetFont();
  const float base = ImGui::GetFontSize();
  pushFont(font, 2.0f * base);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 2.0f * base);
  pushFont(font, 0.5f * base);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 0.5f * base);
  popFont();
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 2.0f * base);
  popFont();
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), base);
  EXPECT_EQ(font->Scale, 1.0f);
  ImGui::End();
  ui.endFrame();
}

TEST(InterfaceLayer, SeparatorTextIsACaptionAndALine) {
  ImGuiHarness ui;
  ui.buildFonts();
  ui.beginFrame();
  ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
  ImGui::Begin("w");
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  const float y = ImGui::GetCursorPosY();
  separatorText("Placement");
  EXPECT_GT(list->VtxBuffer.Size, before);
  EXPECT_GT(ImGui::GetCursorPosY(), y + ImGui::GetFontSize());
  ImGui::End();
  ui.endFrame();
}
