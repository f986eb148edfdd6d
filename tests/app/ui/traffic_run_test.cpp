// The Traffic tool in a whole windowed run under a virtual display: the
// junction of the sample map is picked and road 5's arriving lane is turned
// round by a click on its arrow; the map is saved. The arrow's pixel comes
// from the same lane arrow path and camera without a window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ui/sample_run.h"
#include "model/enums.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(TrafficRun, AClickOnALaneArrowTurnsTheLaneRound) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  vec2 arrow(-1.0f);
  {
    ProgramProbe probe(map);
    const Editor& editor = probe.editor;
    for (const JunctionArm& arm : junctionArms(editor.network, editor.geoCache, 2)) {
      if (arm.road != 5) continue;
      ASSERT_EQ(arm.lanesIn, (std::vector<int32_t>{2}));
      const std::vector<vec3> path = editor.laneArrowPath(arm, 2);
      ASSERT_EQ(path.size(), 9u);
      arrow = kSampleView.screen(path[4]);
    }
  }
  ASSERT_GE(arrow.x, 0.0f);

  const std::string shot = home / "traffic.png";
  const std::string script =
      home.file("script.txt", "wait 2\nkey 7\n" + clickOnMap(vec3(0.0f)) + clickAtPixel(arrow) +
                                  cmdKey("S") + "wait 1\nshot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "traffic_lane_turned");

  // Lane 2 of road 5 now leaves the junction, like lane 1 beside it: the
  // line between them turns dashed white. Nothing else changed.
  nlohmann::json expected = nlohmann::json::parse(original);
  nlohmann::json& road = *itemById(expected["roads"], 5);
  road["profile"]["lanes"][2]["dir"] = -1;
  road["profile"]["marks"][2] = int(MarkDashedWhite);
  const nlohmann::json written = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(written, expected) << nlohmann::json::diff(expected, written).dump(1);
}
