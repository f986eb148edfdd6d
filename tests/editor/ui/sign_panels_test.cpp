#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "model/catalog.h"
#include "support/builders.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The sign view in the Inspector and the palette in the tool panel of a
// windowless Editor, on a street with a speed sign.
struct SignPanelsTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0, sign = 0;

  SignPanelsTest() {
    ui.buildFonts();
    applyTheme(true, true);
    // Tall enough for the whole palette without scrolling.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1400.0f);
    Network& net = editor.network;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(80.0f, 0.0f, 0.0f)), driving(2));
    sign = net.nextId++;
    net.signs.push_back(Sign{sign, road, 30.0f, 4.1f, 1, signKindIndex("speed_limit"), 60.0f});
    editor.geoCache.gpuUpload = false;
    editor.geoCache.update(net);
    editor.selected = ItemRef{ItemSign, sign, -1};
    editor.tool = ToolRoads;
    editor.roadsMode = RoadsSigns;
  }
  void drawFrame() override {
    editor.uiInspector();
    editor.uiToolPanel();
  }
  bool shows(const char* text) { return drawn().find(text) != std::string::npos; }
  const Sign& theSign() { return *editor.network.findSign(sign); }

  // Where an item of the window lies, found by sweeping; for ids the
  // harness's paths cannot name (a '/' in the label, integer ids).
  std::optional<ImVec2> findIn(const char* name, ImGuiID id) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window) return std::nullopt;
    for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 6.0f)
      for (float x = window->Pos.x + 6.0f; x < window->Pos.x + window->Size.x; x += 12.0f) {
        frameAt(ImVec2(x, y));
        if (GImGui->HoveredId == id) return ImVec2(x, y);
      }
    return std::nullopt;
  }
  std::optional<ImVec2> findTile(int32_t kind) {
    const ImGuiWindow* window = ImGui::FindWindowByName("###toolpanel");
    if (!window) return std::nullopt;
    return findIn("###toolpanel",
                  ImHashStr("##sign", 0, ImHashData(&kind, sizeof kind, window->ID)));
  }
  bool hoversTile(ImVec2 at, int32_t kind) {
    frameAt(at);
    const ImGuiWindow* window = ImGui::FindWindowByName("###toolpanel");
    return GImGui->HoveredId == ImHashStr("##sign", 0, ImHashData(&kind, sizeof kind, window->ID));
  }
};

}  // namespace

TEST_F(SignPanelsTest, TheLimitSliderStoresStepsOfTen) {
  frame();
  ASSERT_TRUE(shows("Limit(km/h)"));
  for (const auto& [typed, stored] : {std::pair{"47", 50.0f}, std::pair{"44", 40.0f}}) {
    const ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
    const std::optional<ImVec2> slider =
        findIn("Inspector", ImHashStr("Limit (km/h)", 0, inspector->ID));
    ASSERT_TRUE(slider.has_value());
    ui.ctrl = true;  // Ctrl+click types into the slider
    click(*slider);
    ui.ctrl = false;
    ImGui::GetIO().AddInputCharactersUTF8(typed);
    frame();
    click(ImVec2(640.0f, 700.0f));  // done typing: a click beside the panels
    EXPECT_EQ(theSign().value, stored) << typed;
    frame(0.5f);  // no double click with the next round
  }
  // The slider's edit is one step however long it lasts.
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

TEST_F(SignPanelsTest, TheViewFollowsTheRoadAndTheCatalogue) {
  frame();
  EXPECT_TRUE(shows("Alongtheroad"));
  EXPECT_TRUE(shows("OpenDRIVE274/-1(DE)"));
  // Its facing box is one step.
  ASSERT_TRUE(clickItem("Inspector/For traffic driving start -> end"));
  EXPECT_EQ(theSign().facing, -1);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  editor.geoCache.roads.clear();  // the road has no geometry yet
  frame();

  EXPECT_TRUE(shows("Offsetfrom"));
  EXPECT_FALSE(shows("Alongtheroad"));

  editor.network.findSign(sign)->kind = int32_t(signKinds().size());
  frame();
  EXPECT_FALSE(shows("Offsetfrom"));
  EXPECT_FALSE(shows("Deletesign"));
}

TEST_F(SignPanelsTest, DeleteSignRemovesItInOneStep) {
  frame();
  ASSERT_TRUE(clickItem("Inspector/Delete sign"));
  EXPECT_EQ(editor.network.findSign(sign), nullptr);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(SignPanelsTest, PaletteTilesSixARowWithTheirTooltips) {
  editor.selected = ItemRef{};
  frame();
  const int32_t danger = signKindIndex("danger");
  const std::optional<ImVec2> first = findTile(danger);
  ASSERT_TRUE(first.has_value());
  const ImGuiWindow* window = ImGui::FindWindowByName("###toolpanel");
  const float avail = window->ContentRegionRect.GetWidth();
  const float tile = std::floor((avail - 20.0f) / 6.0f);
  // The six warnings fill one row, 4 px apart.
  for (int32_t i = 1; i < 6; ++i)
    EXPECT_TRUE(hoversTile(ImVec2(first->x + float(i) * (tile + 4.0f), first->y), danger + i)) << i;

  const std::optional<ImVec2> stop = findTile(signKindIndex("stop"));
  ASSERT_TRUE(stop.has_value());
  frameAt(*stop);  // a tooltip shows from its second frame
  EXPECT_TRUE(shows("StopOpenDRIVE:countryDE,type206"));
  const std::optional<ImVec2> ahead = findTile(signKindIndex("ahead_only"));
  ASSERT_TRUE(ahead.has_value());
  frameAt(*ahead);
  EXPECT_TRUE(shows("AheadonlyOpenDRIVE:countryDE,type209,subtype30"));
  click(*ahead);
  EXPECT_EQ(editor.signKind, signKindIndex("ahead_only"));
}

TEST_F(SignPanelsTest, LimitButtonsOnlyForSignsWithAValue) {
  editor.selected = ItemRef{};
  editor.signKind = signKindIndex("stop");
  frame();
  EXPECT_FALSE(shows("km/h"));
  EXPECT_TRUE(shows("Facetheotherdirection(R)"));

  editor.signKind = signKindIndex("end_speed_limit");
  frame();
  EXPECT_TRUE(shows("km/h"));
  ASSERT_TRUE(clickItem("###toolpanel/80"));
  EXPECT_EQ(editor.signValue, 80.0f);
  ASSERT_TRUE(clickItem("###toolpanel/Face the other direction (R)"));
  EXPECT_TRUE(editor.signFlip);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}
