/*
 * Runs the editor's overlay drawing over small road networks and looks in the background draw list
 * for the colours and labels of the traffic layer. A test places its roads relative to the
 * camera's eye, updates the geometry cache, sets mode, tool or selection and then calls
 * overlays(). The camera has to be set before aheadOfTheEye() and roadAt() are used, since they
 * work from where it stands at the call.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"
#include "tools/traffic_overlay.h"

using namespace tarvane;

namespace {

// The traffic overlay over straight roads seen at a low angle, so that far
// roads still show on the screen.
struct TrafficLayerTest : testing::Test, UiFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    editor->geoCache.gpuUpload = false;
    editor->viewportSize = vec2(1280.0f, 720.0f);
    editor->camera.target = vec3(0.0f);
    editor->camera.pitch = glm::radians(12.0f);
    editor->camera.distance = 60.0f;
  }
  // A road of the profile whose middle lies at `mid`, running across the view.
  uint32_t roadAt(vec3 mid, const Profile& p) {
    const vec3 eye = editor->camera.eye();
    vec3 ahead = mid - eye;
    ahead.y = 0.0f;
    // (-z, 0, x) stands at right angles to the view in plan: looking along (0, 0, -100) it gives
    // (40, 0, 0), so the road is 80 m long with `mid` in its middle. A `mid` straight below the
    // eye would leave no direction to normalize.
    const vec3 across = glm::normalize(vec3(-ahead.z, 0.0f, ahead.x)) * 40.0f;
    Network& net = editor->network;
    // Which addNode runs first is not fixed by the language, so no test may rely on the node ids;
    // the road's direction stays the same.
    return net.addRoad(net.addNode(mid - across), net.addNode(mid + across), p);
  }
  vec3 aheadOfTheEye(float metres) {
    const vec3 eye = editor->camera.eye();
    vec3 d = editor->camera.target - eye;
    d.y = 0.0f;
    return vec3(eye.x, 0.0f, eye.z) + glm::normalize(d) * metres;
  }
  // The list belongs to Dear ImGui and is refilled by the next frame, so it must be read before
  // overlays() is called again.
  ImDrawList& overlays() {
    frame([&] { editor->drawOverlays(); });
    return *ImGui::GetBackgroundDrawList();
  }
  // Dear ImGui draws no glyph for a blank, so the drawn text has none and "Lane 2 ends" is looked
  // up as "Lane2ends".
  static bool shows(std::string text) {
    std::erase(text, ' ');
    return drawn().find(text) != std::string::npos;
  }
};

}  // namespace

// With the camera at 60 m, three times the distance is 180 m, so the 300 m count: 120 m is in
// reach and 420 m is not. At 200 m the reach is 600 m.
TEST_F(TrafficLayerTest, EveryRoadLayerReachesThreeTimesTheDistanceOr300Metres) {
  const uint32_t nearRoad = roadAt(aheadOfTheEye(120.0f), driving(2));
  const uint32_t farRoad = roadAt(aheadOfTheEye(420.0f), driving(2));
  editor->geoCache.update(editor->network);
  vec2 farPixel(0.0f), nearPixel(0.0f);
  ASSERT_TRUE(editor->worldToScreen(aheadOfTheEye(420.0f), farPixel));
  ASSERT_TRUE(editor->worldToScreen(aheadOfTheEye(120.0f), nearPixel));
  ASSERT_GT(farPixel.y, 0.0f);  // on the screen, above the near road
  editor->mode = ModeView;
  const uint32_t tint = laneTypeColour(LaneDriving, 55);
  auto tinted = [&](const ImDrawList& list) {
    return drawnInColour(list, int(tint & 255), int(tint >> 8 & 255), int(tint >> 16 & 255), 55);
  };
  EXPECT_FALSE(tinted(overlays()).any());
  editor->trafficOverlay = true;
  DrawnColour drawnTint = tinted(overlays());
  EXPECT_TRUE(drawnTint.near(nearPixel, 40.0f));
  EXPECT_FALSE(drawnTint.near(farPixel, 40.0f));
  // Farther out, the reach grows to three times the camera distance.
  editor->camera.distance = 200.0f;
  ASSERT_TRUE(editor->worldToScreen(aheadOfTheEye(420.0f), farPixel));
  drawnTint = tinted(overlays());
  EXPECT_TRUE(drawnTint.near(farPixel, 60.0f));
  (void)nearRoad;
  (void)farRoad;
}

TEST_F(TrafficLayerTest, SelectedRoadMarksWhereALaneEnds) {
  Profile p = driving(3);
  // Makes sure that index 1 exists. That entry takes the lane from no width at the first point to
  // 3.5 m at the second, 50 m on.
  p.shape.resize(p.lanes.size() + 1);
  p.shape[1] = {WidthPoint{0.0f, 0.0f, 1}, WidthPoint{50.0f, 3.5f, 1}};
  const uint32_t road = roadAt(aheadOfTheEye(90.0f), p);
  editor->geoCache.update(editor->network);
  editor->mode = ModeView;
  editor->selected = ItemRef{ItemRoad, road, -1};
  overlays();
  EXPECT_TRUE(shows("Lane 2 ends (merges into lane 1)"));
  EXPECT_TRUE(shows("Lane 1"));
}

TEST_F(TrafficLayerTest, SpeedDiscsShowTheCountrysUnitInTheTrafficTool) {
  Profile limited = driving(2);
  // 100 km/h are 62.1 mph, shown as 62 for the US.
  limited.lanes[1].speed = 100.0f;
  roadAt(aheadOfTheEye(90.0f), limited);
  roadAt(aheadOfTheEye(110.0f), driving(2));  // no limits: no disc
  editor->geoCache.update(editor->network);
  editor->network.country = "US";
  editor->mode = ModeEdit;
  editor->tool = ToolSelect;
  overlays();
  EXPECT_FALSE(shows("62"));
  editor->tool = ToolTraffic;
  const ImDrawList& list = overlays();
  EXPECT_TRUE(shows("62"));
  EXPECT_EQ(drawnInColour(list, 215, 30, 30, 255).any(), true);
}

TEST_F(TrafficLayerTest, ATwoRoadNodeShowsAStraightArrowPerArrivingLane) {
  const vec3 mid = aheadOfTheEye(90.0f);
  Network& net = editor->network;
  // The two roads must share the node m, while roadAt() would give each road nodes of its own.
  const uint32_t a = net.addNode(mid - vec3(80.0f, 0.0f, 0.0f));
  const uint32_t m = net.addNode(mid);
  const uint32_t b = net.addNode(mid + vec3(80.0f, 0.0f, 0.0f));
  const uint32_t first = net.addRoad(a, m, driving(2));
  net.addRoad(m, b, driving(2));
  editor->geoCache.update(net);
  editor->mode = ModeView;
  editor->selected = ItemRef{ItemRoad, first, -1};
  const ImDrawList& list = overlays();
  const DrawnColour arrows = drawnInColour(list, 255, 255, 255, 240);
  ASSERT_TRUE(arrows.any());
  // Both lanes arrive 7 m before the node.
  vec2 near(0.0f);
  const Profile& p = net.findRoad(first)->profile;
  const RoadGeo* geo = editor->geoCache.findRoad(first);
  for (int32_t lane = 0; lane < 2; ++lane) {
    // Distance runs from the road's start, so its end at m is the full length; the setback is the
    // part cut off for the node.
    const float s = geo->curve.length - geo->endSetback - 7.0f;
    ASSERT_TRUE(
        editor->worldToScreen(geo->curve.pointAt(s, p.laneCenterOffset(lane, s), 0.2f), near));
    EXPECT_TRUE(arrows.near(near, 12.0f)) << lane;
  }
  EXPECT_FALSE(shows("no exit"));
}

TEST_F(TrafficLayerTest, MovementsThroughTheSelectedRoadsEndNodes) {
  const vec3 mid = aheadOfTheEye(90.0f);
  Network& net = editor->network;
  const uint32_t a = net.addNode(mid - vec3(80.0f, 0.0f, 0.0f));
  const uint32_t m = net.addNode(mid);
  const uint32_t b = net.addNode(mid + vec3(80.0f, 0.0f, 0.0f));
  const uint32_t first = net.addRoad(a, m, driving(2));
  const uint32_t second = net.addRoad(m, b, driving(2));
  editor->geoCache.update(net);
  editor->mode = ModeView;
  vec2 node(0.0f);
  ASSERT_TRUE(editor->worldToScreen(mid, node));
  struct Case {
    uint32_t road;
    std::vector<uint32_t> trafficNodes;
    bool leaving, arriving;
  };
  // Lanes run from a to b: the first road's movements leave it at m, the
  // second's arrive there; a node the Traffic tool holds shows none.
  const Case cases[] = {{first, {}, true, false},
                        {second, {}, false, true},
                        {first, {m}, false, false},
                        {second, {m}, false, false}};
  for (const Case& c : cases) {
    editor->selected = ItemRef{ItemRoad, c.road, -1};
    editor->traffic.nodes = c.trafficNodes;
    const ImDrawList& list = overlays();
    // The opacity of the white tells the two kinds apart, 220 for leaving and 110 for arriving.
    // Comparing with the flag also checks that the colour is absent near the node where the flag
    // is false.
    EXPECT_EQ(drawnInColour(list, 255, 255, 255, 220).near(node, 20.0f), c.leaving) << c.road;
    EXPECT_EQ(drawnInColour(list, 255, 255, 255, 110).near(node, 20.0f), c.arriving) << c.road;
  }
}
