// The Scenarios panel in a whole windowed run under a virtual display: on a
// straight road saved as a map, the tool rail's Scenarios button, "Find a
// place on the map" with the starting template, the weather switched on,
// two pictures (the scenario's fields and actors, then the panel scrolled
// down to the weather with its sun compass) and a save. The rail and panel pixels come from the
// same clicks on a windowless Editor over the same map.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(ScenariosRun, FindsAPlaceSetsTheWeatherAndSaves) {
  TempFolder home;
  const StraightRoadMap straight = straightRoadMap();
  const std::string map = home / "straight.json";
  std::string error;
  ASSERT_TRUE(saveMapFile(straight.net, map, &error)) << error;

  // Each click in the windowless Editor first, so that the pixels of the
  // next one come from the panel as the run will draw it.
  std::vector<vec2> clicks;
  vec2 margin(-1.0f);
  {
    ProgramProbe probe(map);
    probe.draw = [&probe] {
      probe.editor.uiToolRail();
      probe.editor.uiToolPanel();
    };
    const auto clickThere = [&](const std::string& path) {
      const vec2 at = probe.pixelOf(path);
      clicks.push_back(at);
      if (at.x >= 0.0f) probe.click(at);
    };
    clickThere("##toolrail/##rail" + std::to_string(int(ToolScenarios)));
    ASSERT_EQ(probe.editor.tool, ToolScenarios);
    clickThere("###toolpanel/Find a place on the map");
    ASSERT_EQ(probe.editor.network.scenarios.size(), 1u) << probe.editor.statusText;
    clickThere("###toolpanel/New from a template");  // closed: the actors come up
    clickThere("###toolpanel/Actors");               // closed
    // The panel scrolled to its end, the pointer in its margin: the weather
    // header comes into view.
    const ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
    ASSERT_NE(panel, nullptr);
    margin = vec2(panel->Pos.x + 6.0f, panel->Pos.y + panel->Size.y * 0.5f);
    probe.frameAt(margin, false, false, -80.0f);
    clickThere("###toolpanel/Weather and time of day");
    clickThere("###toolpanel/Set the weather and time");
    ASSERT_TRUE(probe.editor.network.scenarios[0].environment.enabled);
  }
  for (const vec2& at : clicks) ASSERT_GE(at.x, 0.0f);

  const std::string actorsShot = home / "scenario_actors.png";
  const std::string weatherShot = home / "scenario_weather.png";
  std::string script = "wait 2\n";
  for (size_t i = 0; i < 3; ++i) script += clickAtPixel(clicks[i]);
  script += "shot " + actorsShot + "\n";
  char wheel[96];
  std::snprintf(wheel, sizeof wheel, "move %.1f %.1f\nwait 1\nwheel -80\nwait 2\n", margin.x,
                margin.y);
  script += clickAtPixel(clicks[3]) + wheel;
  for (size_t i = 4; i < clicks.size(); ++i) script += clickAtPixel(clicks[i]);
  // Scrolled to the end again: the weather section with its sun compass.
  script += wheel;
  script += cmdKey("S") + "wait 1\nshot " + weatherShot + "\nquit\n";
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + home.file("s.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  keepShots({{actorsShot, "scenarios_run_actors"}, {weatherShot, "scenarios_run_weather"}});

  Network saved;
  ASSERT_TRUE(loadMapFile(saved, map, &error)) << error;
  ASSERT_EQ(saved.scenarios.size(), 1u);
  const Scenario& scenario = saved.scenarios[0];
  EXPECT_EQ(scenario.kind, "cut-in");
  EXPECT_GE(scenario.actors.size(), 2u);
  for (const ScenarioActor& actor : scenario.actors) EXPECT_EQ(actor.road, straight.road);
  EXPECT_TRUE(scenario.environment.enabled);
  EXPECT_EQ(saved.roads.size(), straight.net.roads.size());
}
