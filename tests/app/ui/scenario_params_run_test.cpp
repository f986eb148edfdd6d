// Parameters and variants in a whole windowed run under a virtual display:
// on a straight road saved as a map, the AEB car-to-car rear test placed
// from the template list, "Run all", "Find where it flips" and "Make the
// map", with pictures of the variants' table, the critical case's strip and
// the outcome grid, then a save. Every pixel comes from the same steps on a
// windowless Editor over the same map.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "scenario/scenario_templates.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A child window of the tool panel whose name holds `part`.
ImGuiWindow* panelChild(const char* part) {
  const ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
  for (ImGuiWindow* w : GImGui->Windows)
    if (panel && w->ParentWindow == panel && std::string(w->Name).find(part) != std::string::npos)
      return w;
  return nullptr;
}

}  // namespace

TEST(ScenarioParamsRun, RunsVariantsFindsTheFlipAndMapsTheOutcome) {
  TempFolder home;
  const StraightRoadMap straight = straightRoadMap();
  const std::string map = home / "straight.json";
  std::string error;
  ASSERT_TRUE(saveMapFile(straight.net, map, &error)) << error;
  // No tour over the panel.
  home.file("Support/settings.json", R"({"tourOffered": true})");

  int32_t ccrs = -1;
  ASSERT_TRUE(findScenarioTemplate("ncap-ccrs", ccrs));
  const std::string tableShot = home / "params_table.png";
  const std::string stripShot = home / "params_strip.png";
  const std::string gridShot = home / "params_grid.png";

  // Each step on the windowless Editor first, so that the pixels of the next
  // one come from the panel as the run will draw it. Wheels go far past the
  // end of what they scroll, so that both land on its end.
  std::string script = "wait 2\n";
  std::string panelToEndLines;
  {
    ProgramProbe probe(map);
    probe.draw = [&probe] {
      probe.editor.uiToolRail();
      probe.editor.uiToolPanel();
    };
    const auto clickThere = [&](vec2 at) {
      ASSERT_GE(at.x, 0.0f);
      probe.click(at);
      script += clickAtPixel(at);
    };
    const auto wheelAt = [&](vec2 at) {
      probe.frameAt(at, false, false, -80.0f);
      probe.frame();
      probe.frame();
      char text[96];
      std::snprintf(text, sizeof text, "move %.1f %.1f\nwait 1\nwheel -80\nwait 2\n", at.x, at.y);
      script += text;
      return std::string(text);
    };
    // The panel scrolled to its end, the pointer in its left margin.
    const auto panelToEnd = [&] {
      const ImGuiWindow* panel = ImGui::FindWindowByName("###toolpanel");
      ASSERT_NE(panel, nullptr);
      panelToEndLines = wheelAt(vec2(panel->Pos.x + 6.0f, panel->Pos.y + panel->Size.y * 0.5f));
    };

    clickThere(probe.pixelOf("##toolrail/##rail" + std::to_string(int(ToolScenarios))));
    ASSERT_EQ(probe.editor.tool, ToolScenarios);
    probe.frame();
    ImGuiWindow* list = panelChild("##tpl");
    ASSERT_NE(list, nullptr);
    wheelAt(vec2(list->Pos.x + list->Size.x * 0.5f, list->Pos.y + list->Size.y * 0.5f));
    const ImGuiID row =
        ImHashStr(scenarioTemplate(ccrs).title.c_str(), 0, UiFixture::intId(list->ID, ccrs));
    const std::optional<ImVec2> rowAt = probe.find(list, row);
    ASSERT_TRUE(rowAt.has_value());
    clickThere(vec2(rowAt->x, rowAt->y));
    ASSERT_EQ(probe.editor.scenarioPanel.templateIndex, ccrs);
    clickThere(probe.pixelOf("###toolpanel/Find a place on the map"));
    ASSERT_EQ(probe.editor.network.scenarios.size(), 1u) << probe.editor.statusText;
    clickThere(probe.pixelOf("###toolpanel/New from a template"));  // closed

    panelToEnd();
    clickThere(probe.pixelOf("###toolpanel/Parameters and variants"));
    panelToEnd();
    clickThere(probe.pixelOf("###toolpanel/Run all 24 variants"));
    ASSERT_EQ(probe.editor.scenarioPanel.variantResults.size(), 24u);
    // The table comes up below the button, its header in view.
    script += "shot " + tableShot + "\n";
    panelToEnd();
    clickThere(probe.pixelOf("###toolpanel/Find where it flips"));
    ASSERT_TRUE(probe.editor.scenarioPanel.criticalCase.valid);
    panelToEnd();
    script += "shot " + stripShot + "\n";
    clickThere(probe.pixelOf("###toolpanel/Make the map"));
    ASSERT_FALSE(probe.editor.scenarioPanel.outcomeMap.cells.empty());
  }
  // The map fills within a budget of each frame; then the panel's end, a
  // save and the last picture.
  script += "wait 6\n" + panelToEndLines;
  script += cmdKey("S") + "wait 1\nshot " + gridShot + "\nquit\n";

  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + home.file("s.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  keepShots({{tableShot, "scenario_params_run_table"},
             {stripShot, "scenario_params_run_strip"},
             {gridShot, "scenario_params_run_grid"}});

  Network saved;
  ASSERT_TRUE(loadMapFile(saved, map, &error)) << error;
  ASSERT_EQ(saved.scenarios.size(), 1u);
  const Scenario& scenario = saved.scenarios[0];
  EXPECT_EQ(scenario.kind, "ncap-ccrs");
  EXPECT_EQ(scenario.params.size(), 2u);
  for (const ScenarioActor& actor : scenario.actors) EXPECT_EQ(actor.road, straight.road);
  EXPECT_EQ(saved.roads.size(), straight.net.roads.size());
}
