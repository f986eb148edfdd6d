#pragma once

// An Editor without a renderer on the pick map, inside the windowless UI
// fixture: the base of the tests that feed the tools mouse and keys.

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "editor/editor.h"
#include "support/pick_map.h"
#include "support/pick_map_view.h"
#include "support/ui_fixture.h"

namespace tarvane {

struct PickMapEditorTest : testing::Test, UiFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  PickMap map{false};

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(map.viewport.x, map.viewport.y);
    viewPickMap(*editor, map);
  }
};

}  // namespace tarvane
