// The Scenarios tool in a whole windowed run under a virtual display: a
// cut-in found a place on a straight road saved as a map, its trigger ring
// dragged in from 30 m, "Play" on the timeline under the viewport, two
// pictures (the actors with their labels and the ring's text, then the
// playing timeline with its blocks and criteria row) and a save. The pixels
// come from the same clicks on a windowless Editor over the same map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "editor/scenario_tool.h"
#include "editor/ui_layout.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Far enough out that the ring and its text stay clear of the side panels.
const RunView kToolRunStart{{250.0f, 0.0f, 0.0f, 0.0f, 58.0f, 200.0f}};
constexpr float kDraggedRing = 20.0f;

}  // namespace

TEST(ScenarioToolRun, DragsTheCutInRingPlaysAndSaves) {
  TempFolder home;
  const StraightRoadMap straight = straightRoadMap();
  const std::string map = home / "straight.json";
  std::string error;
  ASSERT_TRUE(saveMapFile(straight.net, map, &error)) << error;

  std::vector<vec2> clicks;
  vec3 ringFrom(0.0f), ringTo(0.0f);
  RunView placed = kToolRunStart;
  {
    ProgramProbe probe(map);
    probe.editor.camera = kToolRunStart.camera();
    probe.draw = [&probe] {
      probe.editor.uiToolRail();
      probe.editor.uiToolPanel();
      probe.editor.uiScenarioTimeline();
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
    const vec3 target = probe.editor.camera.target;  // placing looks at the first actor
    placed.v[0] = target.x;
    placed.v[1] = target.y;
    placed.v[2] = target.z;

    // The cut-in's ring: the one handle of its kind, found where the run
    // will draw it, and nothing nearer there.
    const Scenario& scenario = probe.editor.network.scenarios[0];
    const auto run = probe.editor.scenarioRun();
    ASSERT_TRUE(run && !run->frames.empty());
    const std::vector<ScenarioHandle> handles =
        scenarioHandles(probe.editor.network, probe.editor.geoCache, scenario, *run);
    int32_t ring = -1;
    for (int32_t i = 0; i < int32_t(handles.size()); ++i)
      if (handles[size_t(i)].kind == kHandleRing) ring = i;
    ASSERT_GE(ring, 0);
    const ScenarioHandle& h = handles[size_t(ring)];
    EXPECT_FLOAT_EQ(scenario.events[size_t(h.index)].when[size_t(h.sub)].value, 30.0f);
    const vec3 centre = h.position - vec3(30.0f, 0.0f, 0.0f);
    ringFrom = h.position;
    ringTo = centre + vec3(kDraggedRing, 0.0f, 0.0f);
    const auto project = [&placed](vec3 w, vec2& px) {
      px = placed.screen(w);
      return true;
    };
    EXPECT_EQ(nearestHandle(handles, project, placed.screen(ringFrom)), ring);
    // Both ends in the viewport between the side panels, above the timeline.
    for (const vec3& p : {ringFrom, ringTo, centre}) {
      const vec2 px = placed.screen(p);
      EXPECT_GT(px.x, toolRailWidth() + sidePanelWidth() + 10.0f);
      EXPECT_LT(px.x, kRunWindow.x - sidePanelWidth() - 10.0f);
      EXPECT_GT(px.y, 40.0f);
      EXPECT_LT(px.y, kRunWindow.y * 0.55f);
    }
    clicks.push_back(probe.pixelOf("##timeline/Play"));
  }
  for (const vec2& at : clicks) ASSERT_GE(at.x, 0.0f);

  const std::string placedShot = home / "scenario_tool_placed.png";
  const std::string playingShot = home / "scenario_tool_playing.png";
  std::string script = "wait 2\n";
  for (size_t i = 0; i < 2; ++i) script += clickAtPixel(clicks[i]);
  script += "shot " + placedShot + "\n";
  script += dragOnMap(ringFrom, ringTo, placed);
  script += clickAtPixel(clicks[2]);
  script += "wait 1\nshot " + playingShot + "\n";
  script += cmdKey("S") + "quit\n";
  const ToolRun run = runInWindow(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", kToolRunStart.camEnv(), "TARVANE_SCRIPT=" + home.file("s.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  keepShots({{placedShot, "scenario_tool_run_placed"}, {playingShot, "scenario_tool_run_playing"}});

  Network saved;
  ASSERT_TRUE(loadMapFile(saved, map, &error)) << error;
  ASSERT_EQ(saved.scenarios.size(), 1u);
  const Scenario& scenario = saved.scenarios[0];
  EXPECT_EQ(scenario.kind, "cut-in");
  for (const ScenarioActor& actor : scenario.actors) EXPECT_EQ(actor.road, straight.road);
  int32_t rings = 0;
  for (const ScenarioEvent& event : scenario.events)
    for (const ScenarioCondition& cond : event.when)
      if (cond.kind == kTriggerCloserThan) {
        ++rings;
        EXPECT_NEAR(cond.value, kDraggedRing, 1.0f);
      }
  EXPECT_EQ(rings, 1);
}
