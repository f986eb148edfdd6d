// The Scenarios tool's overlay and the timeline drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"
#include "support/draw_list_probe.h"
#include "support/scenario_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// A cut-in on the straight divided road seen from the top, 6 px a metre.
struct ScenarioOverlayTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    road = fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
    topView(vec3(60.0f, 0.0f, 0.0f));
    int32_t cutIn = 0;
    ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
    Scenario s;
    ASSERT_TRUE(buildScenario(cutIn, editor.network, editor.geoCache, 0, -1, 0.0f, s));
    editor.network.scenarios.push_back(s);
    editor.selectScenario(0);
  }
  void topView(vec3 target) {
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    editor.camera.target = target;
    editor.camera.orthoHalfHeight = 60.0f;
  }
  Scenario& scenario() { return editor.network.scenarios[0]; }
  const ImDrawList& overlayAt(float time) {
    editor.scenarioPanel.timelineTime = time;
    frame([&] { editor.drawScenarioOverlay(ImGui::GetBackgroundDrawList()); });
    return *ImGui::GetBackgroundDrawList();
  }
  // The run with a contact of actors 0 and 1 at 2 s.
  void addContact(vec3 at) {
    ScenarioRun run = *editor.scenarioRun();
    SimContact c;
    c.time = 2.0f;
    c.actor = 0;
    c.other = 1;
    c.point = at;
    run.contacts = {c};
    editor.scenarioPanel.cachedRun = std::make_shared<ScenarioRun>(run);
  }
  DrawnColour inActorColour(const ImDrawList& list, int32_t actor, int alpha) {
    const uint32_t c = scenario().actors[size_t(actor)].colour(alpha);
    return drawnInColour(list, int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255), alpha);
  }
};

}  // namespace

TEST_F(ScenarioOverlayTest, GhostsAndTrafficShowOnlyWhilePlaying) {
  scenario().traffic.vehicles = 6;
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  ASSERT_FALSE(run->trafficFrames.empty());
  struct Case {
    float time;
    bool ghosts;
  };
  for (const Case c : {Case{0.0f, false}, Case{3.0f, true}}) {
    SCOPED_TRACE(c.time);
    const ImDrawList& list = overlayAt(c.time);
    for (int32_t a = 0; a < int32_t(scenario().actors.size()); ++a) {
      EXPECT_TRUE(inActorColour(list, a, 230).any());
      EXPECT_EQ(inActorColour(list, a, 70).any(), c.ghosts);
    }
    EXPECT_EQ(drawnInColour(list, 190, 190, 200, 170).any(), c.ghosts);
  }
}

TEST_F(ScenarioOverlayTest, LabelsNameTheActorsAndTheRing) {
  scenario().actors[0].control = 1;
  overlayAt(0.0f);
  const std::string text = drawn();
  char want[96];
  std::snprintf(want, sizeof want, "%s%.0fkm/h(drivenfromoutside)",
                scenario().actors[0].name.c_str(), double(scenario().actors[0].speed * 3.6f));
  EXPECT_NE(text.find(want), std::string::npos) << text;
  EXPECT_NE(text.find("Cutter:whenEgoiswithin30m:Changelane"), std::string::npos) << text;
}

TEST_F(ScenarioOverlayTest, TheHoveredRingIsDrawnBolder) {
  // The tool's frame finds the ring under the mouse.
  editor.scenarioToolFrame(ScenarioToolInput{}, 0.0f);
  int32_t ring = -1;
  for (size_t i = 0; i < editor.scenarioTool.handles.size(); ++i)
    if (editor.scenarioTool.handles[i].kind == kHandleRing) ring = int32_t(i);
  ASSERT_GE(ring, 0);
  const ScenarioHandle h = editor.scenarioTool.handles[size_t(ring)];
  vec2 dot;
  ASSERT_TRUE(editor.worldToScreen(h.position + vec3(0.0f, 0.2f, 0.0f), dot));
  const int32_t actor = scenario().events[size_t(h.index)].actor;
  // The dot's filled vertices lie half a pixel inside its radius.
  auto dotRadius = [&] {
    const DrawnColour c = inActorColour(*ImGui::GetBackgroundDrawList(), actor, 170);
    float r = 0.0f;
    for (const vec2 p : c.points)
      if (glm::length(p - dot) < 9.0f) r = std::max(r, glm::length(p - dot));
    return r;
  };
  overlayAt(0.0f);
  EXPECT_NEAR(dotRadius(), 4.5f, 0.3f);
  editor.scenarioTool.hoveredHandle = ring;
  overlayAt(0.0f);
  EXPECT_NEAR(dotRadius(), 6.5f, 0.3f);
}

TEST_F(ScenarioOverlayTest, AContactTurnsSolidAtItsTime) {
  addContact(vec3(60.0f, 0.0f, 3.0f));
  vec2 at;
  ASSERT_TRUE(editor.worldToScreen(vec3(60.0f, 0.6f, 3.0f), at));
  struct Case {
    float time;
    bool faint, solid;
  };
  for (const Case c : {Case{1.0f, true, false}, Case{2.0f, false, true}}) {
    SCOPED_TRACE(c.time);
    const ImDrawList& list = overlayAt(c.time);
    EXPECT_EQ(drawnInColour(list, 255, 70, 60, 120).near(at, 8.0f), c.faint);
    EXPECT_EQ(drawnInColour(list, 255, 70, 60, 255).near(at, 8.0f), c.solid);
  }
}

TEST_F(ScenarioOverlayTest, SignalLampsShowTheStepsColours) {
  JunctionMap m = fourArmJunction(ControlSignals);
  editor.network = m.net;
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
  topView(vec3(0.0f));
  Scenario s;
  s.actors.resize(1);
  s.actors[0].ego = true;
  s.actors[0].road = m.west;
  s.actors[0].lane = 2;
  s.actors[0].s = 20.0f;
  s.duration = 4.0f;
  editor.network.scenarios = {s};
  editor.selectScenario(0);
  const ImDrawList& list = overlayAt(0.0f);
  EXPECT_TRUE(drawnInColour(list, 90, 220, 110, 255).any());
  EXPECT_TRUE(drawnInColour(list, 235, 70, 60, 255).any());
  EXPECT_FALSE(drawnInColour(list, 245, 195, 60, 255).any());
}
