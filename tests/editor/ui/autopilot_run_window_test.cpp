// The Autopilot run window and the autopilot's mode choice without a window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <string>

#include "drive/autopilot_run.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "kit/ui/theme.h"
#include "support/draw_list_probe.h"
#include "support/drive_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Both window titles checked below end in this part. ImGui hashes a label from its "###" on, so
// the window keeps one identity while the text in front changes with the route or scenario.
constexpr const char* kAutopilotRunWindowId = "###aprun";

// An Editor over a straight two-way road of 300 m along x, drawing the
// window every frame.
struct AutopilotRunWindowTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  AutopilotRunWindowTest() {
    ui.buildFonts();
    applyTheme(true, true);
    road = addStraightRoad(editor.network, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
                           twoLaneRoad());
    // Nothing here opens a window, so the geometry is built without an upload to the GPU. The flag
    // has to be set before updateGeometry below.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
  }
  // Also runs after tests that started no drive, so endDrive has to accept an Editor without one.
  ~AutopilotRunWindowTest() override { editor.endDrive(); }
  void drawFrame() override { editor.uiAutopilotRun(); }
  // ImGui keeps a window's record after it stops being drawn, so finding it is not enough: Active
  // tells whether the latest frame drew it. A hidden or closed window gives null.
  ImGuiWindow* runWindow() {
    ImGuiWindow* w = ImGui::FindWindowByID(ImHashStr(kAutopilotRunWindowId));
    return w && w->Active ? w : nullptr;
  }
  // drawn() holds the text without spaces, which is why the expected strings in this file are
  // written as one word.
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Replaces the map's routes by one through the given stations on lane 1 and runs the autopilot
  // over it. The result is in editor.runWindow as soon as the call returns; frames are needed only
  // to draw it.
  void runRoute(std::vector<float> stations) {
    Route r;
    r.name = "R";
    for (float s : stations) r.points.push_back(LanePos{road, 1, s, 0.0f});
    editor.network.routes = {r};
    editor.runRouteAutopilot(0);
  }
  // The window's draw list holds text in the theme's colour.
  bool drawsIn(const ImVec4& colour) {
    ImGuiWindow* w = runWindow();
    if (!w) return false;
    // ImGui packs a colour with red in the lowest byte and alpha in the highest, so the shifts by
    // 0, 8, 16 and 24 below give red, green, blue and alpha.
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    return drawnInColour(*w->DrawList, int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff),
                         int(c >> 24))
        .any();
  }
};

TEST_F(AutopilotRunWindowTest, RefusedRouteShowsItsReasonInRedAndNothingElse) {
  // One station makes a route of a single waypoint, which the run refuses. The window still opens,
  // to give the reason.
  runRoute({10.0f});
  frame();
  frame();
  ImGuiWindow* w = runWindow();
  ASSERT_NE(w, nullptr);
  // Name keeps the whole title, so this checks the route's name, which the lookup by ID ignores.
  EXPECT_STREQ(w->Name, "Autopilot run: Route \"R\"###aprun");
  EXPECT_TRUE(shows("Arouteneedsatleasttwowaypoints.")) << drawn();
  EXPECT_TRUE(drawsIn(themeColours().danger));
  EXPECT_FALSE(shows("Limitfit"));
  EXPECT_FALSE(shows("Highlights"));
}

TEST_F(AutopilotRunWindowTest, ArrivedRouteShowsTheVerdictAndTheReplays) {
  runRoute({10.0f, 200.0f});
  ASSERT_TRUE(editor.runWindow.autopilotRun && editor.runWindow.autopilotRun->ok);
  // ImGui sizes a window from the content it measured in the frame before, so the size and the
  // centring need a few frames to settle before they are compared.
  for (int32_t i = 0; i < 4; ++i) frame();
  ASSERT_NE(runWindow(), nullptr);
  // The remark on missing criteria belongs to scenario runs; a route has none to miss.
  EXPECT_FALSE(shows("Thescenariohasnocriteria."));
  EXPECT_TRUE(shows("Arrivedattheroute'send.Limitasguidance")) << drawn();
  EXPECT_TRUE(shows("Highlights"));
  EXPECT_TRUE(shows("Atrealspeed"));
  // Centred at 45 % of the display's height, 460 px wide.
  const ImGuiWindow* w = runWindow();
  // On a display of 1280 x 720 the expected centre is (640, 324), and with a width of 460 the left
  // edge lies at 640 - 230 = 410.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, display.x * 0.5f, 1.0f);
  EXPECT_NEAR(w->Pos.y + w->Size.y * 0.5f, display.y * 0.45f, 1.0f);
  EXPECT_NEAR(w->Size.x, 460.0f, 0.5f);
  // Its height fits the content: nothing to scroll.
  EXPECT_EQ(w->ScrollMax.y, 0.0f);
}

// The run is put together by hand: twelve findings of long text are certain to overflow, which a
// real drive would not guarantee.
TEST_F(AutopilotRunWindowTest, ALongListGrowsTheWindowUpToMostOfTheDisplay) {
  auto run = std::make_shared<AutopilotRun>();
  run->ok = true;
  run->completed = true;
  run->text = "Arrived at the route's end.";
  run->samples.resize(2);
  for (int32_t i = 0; i < 12; ++i) {
    DriveFinding f;
    f.serious = i % 2 == 0;
    f.start = float(i);
    f.text =
        "Road 5 at 12 m: the bend at 19 km/h takes 4.8 m/s^2 sideways, which is more than "
        "drivers are comfortable with.";
    run->verdict.findings.push_back(f);
  }
  // The run, its title and the flag are set here directly, in place of a call that runs a route.
  editor.runWindow.autopilotRun = run;
  editor.runWindow.autopilotRunTitle = "Route \"R\"";
  editor.runWindow.showAutopilotRun = true;
  for (int32_t i = 0; i < 4; ++i) frame();
  const ImGuiWindow* w = runWindow();
  ASSERT_NE(w, nullptr);
  // At most 80 % of the display's height; the rest scrolls.
  EXPECT_NEAR(w->Size.y, 0.8f * ImGui::GetIO().DisplaySize.y, 1.0f);
  // Together with the height above this shows that the cap took effect: on a display 720 high the
  // window stops at 576 and the remainder is reached by scrolling.
  EXPECT_GT(w->ScrollMax.y, 0.0f);
}

TEST_F(AutopilotRunWindowTest, ScenarioWithoutCriteriaSaysSo) {
  Scenario sc;
  sc.name = "S";
  // Three seconds from s 20 are too short to reach the end of the 300 m road, so the run ends by
  // its duration, as the last check expects.
  sc.duration = 3.0f;
  ScenarioActor ego;
  ego.ego = true;
  ego.road = road;
  ego.lane = 1;
  ego.s = 20.0f;
  ego.speed = 5.0f;
  sc.actors = {ego};
  editor.network.scenarios = {sc};
  // runScenarioAutopilot takes no index: it runs the scenario selected here.
  editor.scenarioPanel.selectedScenario = 0;
  editor.runScenarioAutopilot();
  ASSERT_TRUE(editor.runWindow.autopilotRun && editor.runWindow.autopilotRun->ok)
      << editor.runWindow.autopilotRun->text;
  frame();
  frame();
  ASSERT_NE(runWindow(), nullptr);
  EXPECT_STREQ(runWindow()->Name, "Autopilot run: Scenario \"S\"###aprun");
  EXPECT_TRUE(shows("Thescenariohasnocriteria.")) << drawn();
  EXPECT_TRUE(shows("Thescenarioranitsduration."));
}

TEST_F(AutopilotRunWindowTest, HiddenWhileDrivingAndReleasedWhenClosed) {
  runRoute({10.0f, 200.0f});
  for (int32_t i = 0; i < 4; ++i) frame();
  ASSERT_NE(runWindow(), nullptr);
  // Moved away by the user, it comes back centred after the drive.
  ImGui::SetWindowPos(runWindow(), ImVec2(10.0f, 10.0f), ImGuiCond_Always);
  frame();
  EXPECT_NEAR(runWindow()->Pos.x, 10.0f, 0.5f);
  // A running drive hides the window but does not close it: the run is kept, as checked below, and
  // the window returns when the drive ends.
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  frame();
  EXPECT_EQ(runWindow(), nullptr);
  EXPECT_NE(editor.runWindow.autopilotRun, nullptr);
  editor.endDrive();
  frame();
  ASSERT_NE(runWindow(), nullptr);
  ImGuiWindow* w = runWindow();
  EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, ImGui::GetIO().DisplaySize.x * 0.5f, 1.0f);
  // "#CLOSE" is the ID ImGui itself gives the close button in a window's title bar.
  ASSERT_TRUE(clickItem(w, w->GetID("#CLOSE")));
  EXPECT_FALSE(editor.runWindow.showAutopilotRun);
  // Closing lets go of the run and its scenario at once, while hiding for a drive kept the run.
  EXPECT_EQ(editor.runWindow.autopilotRun, nullptr);
  EXPECT_EQ(editor.runWindow.autopilotRunScenario, nullptr);
  frame();
  EXPECT_EQ(runWindow(), nullptr);
}

TEST_F(AutopilotRunWindowTest, ModeRowsSetTheMode) {
  // The mode rows are drawn in a window of the test's own, since drawFrame draws just the run
  // window. Passing this function to frame replaces drawFrame for that frame.
  const auto drawModes = [&] {
    inFixedWindow("Modes", ImVec2(400.0f, 400.0f), [&] { editor.uiAutopilotMode(); });
  };
  frame(drawModes);
  EXPECT_TRUE(shows("Limitasguidance"));
  EXPECT_TRUE(shows("Exactlyatthelimit"));
  ImGuiWindow* w = ImGui::FindWindowByName("Modes");
  ASSERT_NE(w, nullptr);
  // ImGui IDs are hashes seeded with the enclosing ID: window, then "apexact", then the "##opt"
  // item inside it. The nesting here must match the one used when the row is drawn.
  const ImGuiID exact = ImHashStr("##opt", 0, ImHashStr("apexact", 0, w->ID));
  // Find the row by sweeping with this frame's drawing.
  bool clicked = false;
  // Steps of 6 px, from y 10 to 388, are finer than a row of text, so the sweep cannot jump over
  // one.
  for (float y = 10.0f; y < 390.0f && !clicked; y += 6.0f) {
    ImGui::GetIO().MousePos = ImVec2(100.0f, y);
    frame(drawModes);
    if (GImGui->HoveredId == exact) {
      ImGuiHarness::clickAt(ImVec2(100.0f, y), [&] { frame(drawModes); });
      clicked = true;
    }
  }
  ASSERT_TRUE(clicked);
  // Mode 1 is "Exactly at the limit".
  EXPECT_EQ(editor.autopilotMode, 1);
}

}  // namespace
