/*
 * Draws the Routes panel and the routes overlay through Dear ImGui and reads text and colours back
 * from the draw lists. SetUp builds a small road network with its geometry in an Editor and puts
 * the editor into the Routes mode. A test then adds routes, selects one through editor->traffic
 * and runs panel() or frame(). The checks see what the last frame drew, so a change to the editor
 * needs another frame to show.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "drive/autopilot_run.h"
#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "kit/ui/theme.h"
#include "model/lane_presets.h"
#include "support/draw_list_probe.h"
#include "support/panel_fixture.h"
#include "tools/routes_tool.h"

using namespace tarvane;

namespace {

// The Routes block and the routes overlay over a T junction of 2-lane
// streets (east road 5 leaves the centre, south road 6 arrives, west road 7
// leaves), seen from the top at 10 px per metre.
struct RoutesUiTest : testing::Test, PanelFixture {
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  // The ids follow from SetUp, which adds four nodes before the roads; anything added ahead of
  // these would shift them and the panel texts such as "road 5".
  static constexpr uint32_t kEast = 5, kSouth = 6;

  RoutesUiTest() : PanelFixture("RoutesPanel", 1600.0f) {}

  void SetUp() override {
    ui.buildFonts();
    applyTheme(true, false);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1600.0f);
    Profile street;
    for (const Profile& p : builtinLanePresets())
      if (p.name == "2-lane street") street = p;
    Network& net = editor->network;
    const uint32_t centre = net.addNode(vec3(0.0f));
    const uint32_t east = net.addNode(vec3(100.0f, 0.0f, 0.0f));
    const uint32_t south = net.addNode(vec3(0.0f, 0.0f, 100.0f));
    const uint32_t west = net.addNode(vec3(-100.0f, 0.0f, 0.0f));
    net.addRoad(centre, east, street);
    net.addRoad(south, centre, street);
    net.addRoad(centre, west, street);
    ASSERT_NE(net.findRoad(kSouth), nullptr);
    editor->geoCache.gpuUpload = false;
    editor->geoCache.allDirty = true;
    editor->geoCache.update(net);
    editor->viewportSize = vec2(1280.0f, 720.0f);
    editor->camera = Camera{};
    editor->camera.topView = true;
    editor->topView = true;
    editor->camera.target = vec3(30.0f, 0.0f, 10.0f);
    // Half the view is 36 m high, so 72 m fill 720 px, which gives 10 px per metre. A radius of 20
    // px in the checks is therefore 2 m.
    editor->camera.orthoHalfHeight = 36.0f;
    editor->tool = ToolTraffic;
    editor->infrastructure.routesMode = true;
  }
  void addRoute(std::vector<LanePos> points) {
    Route r;
    r.name = "Route " + std::to_string(editor->network.routes.size() + 1);
    r.points = std::move(points);
    editor->network.routes.push_back(r);
  }
  // Goes from lane position to world point through the geometry cache, then to a pixel through the
  // camera, so the cache must be up to date. `lift` raises the point first, to match marks
  // measured above the road.
  vec2 lanePixel(uint32_t road, int32_t lane, float s, float lift = 0.0f) {
    vec3 p;
    EXPECT_TRUE(lanePositionToWorld(editor->network, editor->geoCache, {road, lane, s, 0.0f}, p));
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(p + vec3(0.0f, lift, 0.0f), out));
    return out;
  }
  void panelBody() override { editor->uiRoutesPanel(); }
  // FindWindowByName finds a window once it has been drawn, so panel() must run before this.
  const ImDrawList& panelList() { return *ImGui::FindWindowByName("RoutesPanel")->DrawList; }
};

}  // namespace

TEST_F(RoutesUiTest, ARouteOfOneWaypointAsksForAnother) {
  panel();
  EXPECT_TRUE(shows("None yet. Click a lane on the map to start one."));
  addRoute({{kEast, 2, 30.0f}});
  editor->traffic.selectedRoute = 0;
  panel();
  // Two labels drawn one after the other, "Route 1" and "1 waypoint", read as one run of text.
  EXPECT_TRUE(shows("Route 11 waypoint"));
  EXPECT_TRUE(shows("Click lanes on the map to add waypoints (at least two)."));
  // The text counts lanes from one: index 2 is lane 3.
  EXPECT_TRUE(shows("1   road 5, lane 3, 30 m"));
  EXPECT_TRUE(shows("A click on a lane adds a waypoint at the end."));
}

// Legal, but turning round at the east road's dead end between the lane
// centres, 3.5 m across: the panel gives the autopilot's refusal, in red,
// where it would say "Legal all the way".
TEST_F(RoutesUiTest, ARouteTheAutopilotRefusesIsNotLegalAllTheWay) {
  // Lane 2 runs along the road and lane 1 back, so the first route goes from 60 m to the far end
  // at 100 m and returns to 50 m. The second stays in lane 1 from 60 m to 20 m and needs no turn.
  addRoute({{kEast, 2, 60.0f}, {kEast, 1, 50.0f}});
  addRoute({{kEast, 1, 60.0f}, {kEast, 1, 20.0f}});
  const RoutePlan& plan = editor->routePlan(0);
  ASSERT_TRUE(plan.ok);
  const std::string refusal = routeRefusal(editor->network, plan);
  ASSERT_EQ(refusal.rfind("The route cannot be driven: it turns round at the dead end", 0), 0u);
  const ImU32 d = ImGui::ColorConvertFloat4ToU32(themeColours().danger);
  const auto redText = [&] {
    return drawnInColour(panelList(), int(d & 0xff), int((d >> 8) & 0xff), int((d >> 16) & 0xff),
                         int(d >> 24))
        .any();
  };
  editor->traffic.selectedRoute = 0;
  panel();
  EXPECT_TRUE(shows(refusal));
  EXPECT_FALSE(shows("Legal all the way"));
  EXPECT_TRUE(redText());
  editor->traffic.selectedRoute = 1;
  panel();
  EXPECT_TRUE(shows("Legal all the way"));
  EXPECT_FALSE(shows("The route cannot be driven"));
}

TEST_F(RoutesUiTest, ABrokenRouteIsRedInTheListAndDashedOnTheMap) {
  // Onto the sidewalk: no legal way from waypoint 1.
  addRoute({{kSouth, 2, 30.0f}, {kEast, 0, 40.0f}});
  addRoute({{kSouth, 2, 30.0f}, {kEast, 2, 40.0f}});
  panel();
  EXPECT_TRUE(shows("Route 1broken after waypoint 1"));
  EXPECT_TRUE(shows("Route 2"));
  const ImVec4 danger = themeColours().danger;
  const ImU32 d = ImGui::ColorConvertFloat4ToU32(danger);
  EXPECT_TRUE(drawnInColour(panelList(), int(d & 0xff), int((d >> 8) & 0xff), int((d >> 16) & 0xff),
                            int(d >> 24))
                  .any());
  editor->traffic.selectedRoute = 0;
  panel();
  EXPECT_TRUE(shows("No legal way on from waypoint 1 to 2"));

  frame([&] {
    editor->drawRoutesOverlay(ImGui::GetBackgroundDrawList());
    const ImDrawList& list = *ImGui::GetBackgroundDrawList();
    const vec2 a = lanePixel(kSouth, 2, 30.0f, kWaypointLift);
    const vec2 b = lanePixel(kEast, 0, 40.0f, kWaypointLift);
    // Looks round the middle of the straight line between the waypoints; the radius leaves room
    // for a gap between two dashes to fall there.
    EXPECT_TRUE(drawnInColour(list, 255, 95, 80, 240).near(0.5f * (a + b), 20.0f));
    // The good route is drawn in the fainter colour of routes not selected.
    EXPECT_TRUE(drawnInColour(list, 90, 170, 255, 110).any());
  });
  EXPECT_TRUE(shows("no legal way"));
  // Outside the Routes mode nothing is drawn.
  editor->infrastructure.routesMode = false;
  // Dear ImGui empties the background list for each new frame, so zero vertices mean that the
  // overlay added nothing.
  frame([&] {
    editor->drawRoutesOverlay(ImGui::GetBackgroundDrawList());
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
  });
}

TEST_F(RoutesUiTest, TheHoverSaysWhichWaypointAClickMakes) {
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 20.0f}, {kEast, 2, 60.0f}, {kEast, 2, 70.0f}});
  editor->traffic.selectedRoute = 0;
  editor->traffic.selectedWaypoint = 1;
  const vec2 at = lanePixel(kEast, 2, 40.0f);
  // The cursor is given as mousePos and again as the ray below, and both must be the same pixel.
  // At 40 m it lies between the selected second waypoint at 20 m and the third at 60 m, so the new
  // one becomes number 3.
  editor->mousePos = at;
  // Two frames: a tooltip shows from its second.
  for (int i = 0; i < 2; ++i)
    frame([&] {
      editor->routeToolInput(editor->screenRay(at), false);
      editor->drawRoutesOverlay(ImGui::GetBackgroundDrawList());
    });
  EXPECT_TRUE(shows("Click: waypoint 3 here (road 5, lane 3)"));
  EXPECT_TRUE(drawnInColour(*ImGui::GetBackgroundDrawList(), 255, 255, 255, 230)
                  .near(lanePixel(kEast, 2, 40.0f, kWaypointLift), 12.0f));
}

TEST_F(RoutesUiTest, NewAndDeleteRouteButtons) {
  ASSERT_TRUE(clickInPanel("RoutesPanel/New route"));
  ASSERT_EQ(editor->network.routes.size(), 1u);
  EXPECT_EQ(editor->traffic.selectedRoute, 0);
  ASSERT_TRUE(clickInPanel("RoutesPanel/New route"));
  EXPECT_EQ(editor->network.routes[1].name, "Route 2");
  // Both indices point at the route about to go. The other route moves down to index 0, so they
  // must become -1; left at 0 they would mean that other route.
  editor->traffic.selectedRoute = 0;
  editor->navRouteIndex = 0;
  ASSERT_TRUE(clickInPanel("RoutesPanel/Delete route"));
  EXPECT_EQ(editor->network.routes.size(), 1u);
  EXPECT_EQ(editor->navRouteIndex, -1);
  EXPECT_EQ(editor->traffic.selectedRoute, -1);
}
