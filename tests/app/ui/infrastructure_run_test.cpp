// The Barriers and Tunnels tools in a whole windowed run under a virtual
// display: a click right of a road's line runs a barrier along its right
// edge, two clicks on another road put a tunnel between them, and the map
// is saved. The pixels come from the roads' curves in a windowless Editor.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(InfrastructureRun, BarrierAlongARoadAndATunnelByTwoClicks) {
  TempFolder home;
  const std::string original =
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json");
  const std::string map = home.file("t-junction.json", original);
  constexpr uint32_t kBarrierRoad = 6, kTunnelRoad = 7;
  vec3 barrierClick(0.0f), tunnelFrom(0.0f), tunnelTo(0.0f);
  float barrierRoadLength = 0.0f;
  {
    ProgramProbe probe(map);
    const RoadGeo* six = probe.editor.geoCache.findRoad(kBarrierRoad);
    const RoadGeo* seven = probe.editor.geoCache.findRoad(kTunnelRoad);
    ASSERT_TRUE(six && seven);
    barrierRoadLength = six->curve.length;
    barrierClick = six->curve.pointAt(40.0f, 3.0f, 0.0f);  // 3 m to the right
    tunnelFrom = seven->curve.pointAt(20.0f, 0.0f, 0.0f);
    tunnelTo = seven->curve.pointAt(55.0f, 0.0f, 0.0f);
  }
  const std::string shot = home / "infrastructure.png";
  const std::string script =
      home.file("script.txt", "wait 2\nkey 5\nwait 1\n" + clickOnMap(barrierClick) +
                                  "key 6\nwait 1\n" + clickOnMap(tunnelFrom) +
                                  clickOnMap(tunnelTo) + cmdKey("S") + "shot " + shot + "\nquit\n");
  const ToolRun run = runInWindow(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", sampleCamEnv(), "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "infrastructure_run");

  Network saved;
  std::string error;
  ASSERT_TRUE(loadMapFile(saved, map, &error)) << error;
  ASSERT_EQ(saved.barriers.size(), 1u);
  const Barrier& b = saved.barriers[0];
  EXPECT_EQ(b.road, kBarrierRoad);
  EXPECT_EQ(b.line, LineRightEdge);
  EXPECT_FLOAT_EQ(b.s0, 0.0f);
  EXPECT_NEAR(b.s1, barrierRoadLength, 1e-3f);
  ASSERT_EQ(saved.tunnels.size(), 1u);
  const Tunnel& t = saved.tunnels[0];
  EXPECT_EQ(t.road, kTunnelRoad);
  EXPECT_NEAR(t.s0, 20.0f, 0.5f);
  EXPECT_NEAR(t.s1, 55.0f, 0.5f);
  EXPECT_FALSE(t.autoPlaced);
}
