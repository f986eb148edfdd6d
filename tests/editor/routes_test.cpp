/*
 * Exercises traffic routes in the editor: planning their legs over the lane graph, turning a plan
 * into points to draw, and editing waypoints by clicks, rows and the Delete key. The fixture
 * builds a small network with known road ids, builds its geometry without the GPU and sets a top
 * view, so that a lane position can be turned into a pixel and sent to the route tool as a click.
 * The tests read the results from the network's routes and from editor.traffic, which holds the
 * plans, the selection and the hover. Counts of plan runs and undo steps show which actions do
 * work and which do none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/traffic.h"
#include "geometry/lane_position.h"
#include "model/lane_presets.h"
#include "support/builders.h"
#include "tools/routes_tool.h"

using namespace tarvane;

namespace {

// An unknown name gives a default Profile and no failure, so a renamed preset shows up only later,
// in the tests that use its lanes.
Profile routesPreset(const char* name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  return Profile{};
}

float polylineLength(const std::vector<vec3>& pts) {
  float sum = 0.0f;
  for (size_t i = 1; i < pts.size(); ++i) sum += glm::length(pts[i] - pts[i - 1]);
  return sum;
}

// A windowless Editor over a T junction of 2-lane streets with 300 m arms
// (east road 5 leaves the centre, south road 6 arrives, west road 7 leaves;
// lanes: sidewalk, driving -1, driving +1, sidewalk), a footpath without
// traffic lanes (road 10) and a one-way 2-lane road of 400 m (road 13),
// seen from the top at 10 px per metre over the east road.
struct RoutesEditorTest : testing::Test {
  Editor editor{nullptr};
  // Nodes and roads draw their ids from one counter, so these follow from the order in SetUp: four
  // nodes take 1 to 4, three roads 5 to 7, two nodes 8 and 9, the footpath 10, two more nodes 11
  // and 12, the one-way road 13. Anything added in between shifts them.
  static constexpr uint32_t kEast = 5, kSouth = 6, kFootpath = 10, kOneWay = 13;

  void SetUp() override {
    Network& net = editor.network;
    const Profile street = routesPreset("2-lane street");
    const uint32_t centre = net.addNode(vec3(0.0f));
    const uint32_t east = net.addNode(vec3(300.0f, 0.0f, 0.0f));
    const uint32_t south = net.addNode(vec3(0.0f, 0.0f, 300.0f));
    const uint32_t west = net.addNode(vec3(-300.0f, 0.0f, 0.0f));
    net.addRoad(centre, east, street);
    net.addRoad(south, centre, street);
    net.addRoad(centre, west, street);
    Profile path;
    path.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneSidewalk, 2.0f, 0)};
    path.fitToLanes();
    net.addRoad(net.addNode(vec3(0.0f, 0.0f, -40.0f)), net.addNode(vec3(80.0f, 0.0f, -40.0f)),
                path);
    net.addRoad(net.addNode(vec3(-200.0f, 0.0f, -300.0f)), net.addNode(vec3(200.0f, 0.0f, -300.0f)),
                routesPreset("One-way 2-lane"));
    ASSERT_NE(net.findRoad(kOneWay), nullptr);
    // There is no window to upload meshes for. The geometry still has to be built here, because
    // lanePixel() reads lane positions from this cache.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    editor.topView = true;
    editor.camera.target = vec3(30.0f, 0.0f, -10.0f);
    // Half the height is 36 m, so 720 px show 72 m, which gives the 10 px per metre; the 1280 px
    // of width show 128 m. The lanes clicked below, the footpath 30 m from the target included,
    // lie inside that view.
    editor.camera.orthoHalfHeight = 36.0f;
    editor.tool = ToolTraffic;
    editor.infrastructure.routesMode = true;
  }
  std::vector<Route>& routes() { return editor.network.routes; }
  // Writes straight into the network: no undo step is made and nothing is selected, so a test sets
  // the selection itself.
  void addRoute(std::vector<LanePos> points) {
    Route r;
    r.name = "Route " + std::to_string(routes().size() + 1);
    r.points = std::move(points);
    routes().push_back(r);
  }
  // The pixel of a lane's centre at s.
  vec2 lanePixel(uint32_t road, int32_t lane, float s, float lift = 0.0f) {
    vec3 p;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't stand in
    // a function that returns a pixel.
    EXPECT_TRUE(lanePositionToWorld(editor.network, editor.geoCache, {road, lane, s, 0.0f}, p));
    vec2 out(0.0f);
    EXPECT_TRUE(editor.worldToScreen(p + vec3(0.0f, lift, 0.0f), out));
    return out;
  }
  // Sets the pointer and the ray from the same pixel so that the two agree. Without click it is a
  // plain hover. The result tells whether the tool took the input.
  bool input(vec2 pixel, bool click) {
    editor.mousePos = pixel;
    return editor.routeToolInput(editor.screenRay(pixel), click);
  }
};

}  // namespace

// ---- The plans and the graph ----

TEST_F(RoutesEditorTest, PlansAreMadeAgainOnlyWhenTheKeyChanges) {
  addRoute({{kSouth, 2, 20.0f}, {kEast, 2, 40.0f}});
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 50.0f}});
  ASSERT_TRUE(editor.routePlan(0).ok) << editor.routePlan(0).message;
  EXPECT_EQ(editor.traffic.routePlanRuns, 1);  // asked twice, planned once
  struct Case {
    const char* name;
    std::function<void(Network&)> edit;
    bool plansAgain;
  };
  // The key holds s at two decimals: 10.004 still reads 10.00, while 10.5 does not. Lateral offset
  // and name are not part of it. The edits add up on one network, so each row is compared with the
  // state the row before it left, and their order matters.
  const Case cases[] = {
      {"s the same at two decimals", [](Network& n) { n.routes[1].points[0].s = 10.004f; }, false},
      {"lateral offset", [](Network& n) { n.routes[1].points[0].lateral = 1.0f; }, false},
      {"name", [](Network& n) { n.routes[0].name = "Home"; }, false},
      {"s to another value", [](Network& n) { n.routes[1].points[0].s = 10.5f; }, true},
      {"lane", [](Network& n) { n.routes[1].points[1].lane = 1; }, true},
      {"a waypoint more",
       [](Network& n) {
         n.routes[0].points.push_back({kEast, 2, 90.0f});
       },
       true},
      {"a route more", [](Network& n) { n.routes.push_back(Route{}); }, true},
  };
  for (const Case& c : cases) {
    const int32_t before = editor.traffic.routePlanRuns;
    c.edit(editor.network);
    // One run plans the whole list, so asking for both routes after an edit adds one run and not
    // two.
    editor.routePlan(0);
    editor.routePlan(1);
    EXPECT_EQ(editor.traffic.routePlanRuns, before + (c.plansAgain ? 1 : 0)) << c.name;
  }
  EXPECT_EQ(editor.traffic.routePlans.size(), routes().size());
}

TEST_F(RoutesEditorTest, AGeometryRebuildPlansAgainOnANewGraph) {
  addRoute({{kSouth, 2, 20.0f}, {kEast, 2, 40.0f}});
  // The address serves as the graph's identity: the same while nothing changes, another one once
  // the graph is built anew.
  const LaneGraph* graph = &editor.laneGraph();
  EXPECT_EQ(&editor.laneGraph(), graph);
  editor.routePlan(0);
  const int32_t runs = editor.traffic.routePlanRuns;
  const int32_t version = editor.editCounter;
  // Queued, not yet rebuilt: the plan asks the upkeep first.
  editor.network.findRoad(kEast)->profile.lanes[3].width = 3.0f;
  editor.markRoadDirty(kEast);
  EXPECT_TRUE(editor.routePlan(0).ok);
  EXPECT_FALSE(editor.geoCache.needsRebuild());
  // The mark and the rebuild together raise the counter by exactly one. The new graph is stored
  // with that number, so the next routePlan() finds it current and plans nothing.
  EXPECT_EQ(editor.editCounter, version + 1);
  EXPECT_EQ(editor.traffic.routePlanRuns, runs + 1);
  EXPECT_NE(&editor.laneGraph(), graph);
  EXPECT_EQ(editor.traffic.cachedLaneGraphVersion, editor.editCounter);
  editor.routePlan(0);
  EXPECT_EQ(editor.traffic.routePlanRuns, runs + 1);
}

TEST_F(RoutesEditorTest, AnIndexOutsideTheRoutesGivesAnEmptyPlan) {
  addRoute({{kSouth, 2, 20.0f}, {kEast, 2, 40.0f}});
  // The one route has index 0, so these are the nearest indices outside the list on either side.
  for (const int32_t index : {-1, 1}) {
    const RoutePlan& plan = editor.routePlan(index);
    EXPECT_TRUE(plan.legs.empty()) << index;
    EXPECT_FALSE(plan.ok) << index;
    EXPECT_EQ(plan.length, 0.0f) << index;
    EXPECT_TRUE(editor.routePathPoints(plan, 0, 1e9f, NAN).empty()) << index;
  }
}

TEST_F(RoutesEditorTest, PathPointsFollowThePlanUpToTheLengthAsked) {
  // About 290 m on the south road and 280 m on the east road, some 570 m in all. That leaves the
  // path well over the 400 m asked for below, and puts that cut on the second leg.
  addRoute({{kSouth, 2, 10.0f}, {kEast, 2, 280.0f}});
  const RoutePlan& plan = editor.routePlan(0);
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 2u);
  LaneGraph& graph = editor.laneGraph();
  // The arguments after the plan are the first leg, the greatest length and a start s on that leg.
  // 1e9 means no limit in practice, and NAN starts at the leg's own beginning.
  const std::vector<vec3> all = editor.routePathPoints(plan, 0, 1e9f, NAN);
  const float lift = kRoutePathLift;
  const vec3 start = graph.lanePoints(kSouth, 2, 10.0f, 10.0f, 2.0f, lift).front();
  const vec3 end = graph.lanePoints(kEast, 2, 280.0f, 280.0f, 2.0f, lift).front();
  ASSERT_GT(all.size(), 2u);
  EXPECT_LT(glm::length(all.front() - start), 1e-4f);
  EXPECT_LT(glm::length(all.back() - end), 1e-4f);
  // The junction curve comes whole between the two lanes, lifted.
  const std::vector<vec3>& curve = plan.legs[1].curve;
  ASSERT_FALSE(curve.empty());
  const auto at = std::find_if(all.begin(), all.end(), [&](vec3 p) {
    return glm::length(p - (curve.front() + vec3(0.0f, lift, 0.0f))) < 1e-4f;
  });
  ASSERT_NE(at, all.end());
  for (size_t i = 0; i < curve.size(); ++i)
    EXPECT_LT(glm::length(*(at + long(i)) - curve[i] - vec3(0.0f, lift, 0.0f)), 1e-4f);
  ASSERT_GT(polylineLength(all), 450.0f);

  // 400 m: up to the first point at or past it, and the same points.
  const std::vector<vec3> cut = editor.routePathPoints(plan, 0, 400.0f, NAN);
  ASSERT_GE(cut.size(), 2u);
  EXPECT_GE(polylineLength(cut), 400.0f);
  // Without its last point the path is shorter than 400 m: it ends on a point of the full path and
  // is not trimmed to the exact length.
  EXPECT_LT(polylineLength({cut.begin(), cut.end() - 1}), 400.0f);
  for (size_t i = 0; i < cut.size(); ++i) EXPECT_EQ(cut[i], all[i]) << i;

  // From the second leg: no curve into it; a start s on the first.
  const std::vector<vec3> second = editor.routePathPoints(plan, 1, 1e9f, NAN);
  ASSERT_FALSE(second.empty());
  EXPECT_LT(
      glm::length(second.front() -
                  graph.lanePoints(kEast, 2, plan.legs[1].s0, plan.legs[1].s0, 2.0f, lift).front()),
      1e-4f);
  const std::vector<vec3> later = editor.routePathPoints(plan, 0, 1e9f, 100.0f);
  EXPECT_LT(
      glm::length(later.front() - graph.lanePoints(kSouth, 2, 100.0f, 100.0f, 2.0f, lift).front()),
      1e-4f);
  EXPECT_TRUE(editor.routePathPoints(plan, 2, 1e9f, NAN).empty());
  EXPECT_TRUE(editor.routePathPoints(plan, 0, 0.0f, NAN).empty());
}

TEST_F(RoutesEditorTest, ALaneChangeIsDrawnAsASlant) {
  // The change comes 30 m before the target (at 360 m): the new lane's part
  // starts half of the remaining 30 m on.
  addRoute({{kOneWay, 1, 10.0f}, {kOneWay, 2, 390.0f}});
  const RoutePlan& plan = editor.routePlan(0);
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 2u);
  ASSERT_TRUE(plan.legs[1].laneChange);
  const float change = plan.legs[1].s0;
  const std::vector<vec3> all = editor.routePathPoints(plan, 0, 1e9f, NAN);
  LaneGraph& graph = editor.laneGraph();
  const std::vector<vec3> first = graph.lanePoints(kOneWay, 1, 10.0f, change, 2.0f, 0.12f);
  ASSERT_GT(all.size(), first.size());
  const float slant = std::min(0.5f * (390.0f - change), kLaneChangeSlant);
  const vec3 expected = graph.lanePoints(kOneWay, 2, change + slant, 390.0f, 2.0f, 0.12f).front();
  // The old lane's points come first, so the index first.size() is where the new lane begins. The
  // straight piece between these two neighbours is the slant; with the change at 360 it ends at
  // 360 + 15 = 375.
  EXPECT_LT(glm::length(all[first.size()] - expected), 1e-4f);
}

// ---- Clicks ----

TEST_F(RoutesEditorTest, TheFirstClickOnALaneStartsARoute) {
  const size_t steps = editor.undoStepCount();
  EXPECT_TRUE(input(lanePixel(kEast, 2, 30.0f), false));
  EXPECT_TRUE(editor.traffic.routeHover.valid);
  EXPECT_TRUE(routes().empty());
  EXPECT_TRUE(input(lanePixel(kEast, 2, 30.0f), true));
  ASSERT_EQ(routes().size(), 1u);
  EXPECT_EQ(routes()[0].name, "Route 1");
  ASSERT_EQ(routes()[0].points.size(), 1u);
  const LanePos& p = routes()[0].points[0];
  EXPECT_EQ(p.road, kEast);
  EXPECT_EQ(p.lane, 2);
  // At 10 px per metre the tolerance of 0.2 m is two pixels.
  EXPECT_NEAR(p.s, 30.0f, 0.2f);
  EXPECT_EQ(p.lateral, 0.0f);
  EXPECT_EQ(editor.traffic.selectedRoute, 0);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);

  // With three routes and none selected the new one is the fourth.
  addRoute({});
  addRoute({});
  // With a route selected the click would add a waypoint to it instead of starting a new route.
  editor.traffic.selectedRoute = -1;
  input(lanePixel(kEast, 1, 20.0f), true);
  ASSERT_EQ(routes().size(), 4u);
  EXPECT_EQ(routes()[3].name, "Route 4");
  EXPECT_EQ(editor.traffic.selectedRoute, 3);
}

TEST_F(RoutesEditorTest, AClickWithAWaypointSelectedInsertsAfterIt) {
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 20.0f}, {kEast, 2, 60.0f}, {kEast, 2, 70.0f}});
  editor.traffic.selectedRoute = 0;
  editor.traffic.selectedWaypoint = 1;
  // The index counts from zero: after waypoint 1 comes index 2, shown as number 3. The click at 40
  // m therefore lands between 20 m and 60 m.
  EXPECT_EQ(newWaypointIndex(editor.network, 0, 1) + 1, 3);  // the tooltip's number
  input(lanePixel(kEast, 2, 40.0f), true);
  const std::vector<LanePos>& points = routes()[0].points;
  ASSERT_EQ(points.size(), 5u);
  EXPECT_NEAR(points[2].s, 40.0f, 0.2f);
  EXPECT_EQ(editor.traffic.selectedWaypoint, 2);
  // Without a selected waypoint the next one goes at the end.
  editor.traffic.selectedWaypoint = -1;
  input(lanePixel(kEast, 2, 45.0f), true);
  EXPECT_NEAR(routes()[0].points.back().s, 45.0f, 0.2f);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
}

TEST_F(RoutesEditorTest, ClicksOnTheSelectedRoutesDiscsSelectWaypoints) {
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 40.0f}});
  editor.traffic.selectedRoute = 0;
  // Nine pixels each way is sqrt(162), about 12.7 px, still within the disc's reach. The click
  // goes to the disc before the lane: it selects, a second one unselects, and the route keeps its
  // two points.
  const vec2 disc = lanePixel(kEast, 2, 40.0f, kWaypointLift) + vec2(9.0f, 9.0f);  // 12.7 px off
  EXPECT_TRUE(input(disc, true));
  EXPECT_EQ(editor.traffic.selectedWaypoint, 1);
  EXPECT_EQ(editor.traffic.routeHover.waypoint, 1);
  input(disc, true);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
  EXPECT_EQ(routes()[0].points.size(), 2u);
  // Over the interface nothing is hovered.
  editor.uiHasMouse = true;
  EXPECT_FALSE(input(disc, true));
  EXPECT_FALSE(editor.traffic.routeHover.valid);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
}

TEST_F(RoutesEditorTest, WaypointsLandOnLanesTrafficDrivesIn) {
  struct Case {
    const char* name;
    uint32_t road;
    int32_t lane;
    int32_t expected;  // -1: refused
  };
  // East road lanes 0 and 3 are sidewalks, and a click there goes to the driving lane beside it, 1
  // or 2. The footpath has no such lane to offer, so the click is refused.
  const Case cases[] = {
      {"driving lane", kEast, 1, 1},
      {"sidewalk beside lane 2", kEast, 3, 2},
      {"sidewalk beside lane 1", kEast, 0, 1},
      {"footpath", kFootpath, 0, -1},
  };
  for (const Case& c : cases) {
    // A route still selected would take the next click as another waypoint, and an old status text
    // could pass for this case's refusal.
    routes().clear();
    editor.traffic.selectedRoute = -1;
    setStatus(editor, "", 0.0f);
    const size_t steps = editor.undoStepCount();
    // A refused click returns true as well: the tool took it, though it changed nothing.
    EXPECT_TRUE(input(lanePixel(c.road, c.lane, 30.0f), true)) << c.name;
    if (c.expected < 0) {
      EXPECT_TRUE(routes().empty()) << c.name;
      EXPECT_EQ(editor.statusText, kWaypointLaneText) << c.name;
      EXPECT_EQ(editor.undoStepCount(), steps) << c.name;
      continue;
    }
    ASSERT_EQ(routes().size(), 1u) << c.name;
    EXPECT_EQ(routes()[0].points[0].lane, c.expected) << c.name;
  }
  // Off every road nothing is hovered.
  EXPECT_FALSE(input(vec2(5.0f, 5.0f), true));
  EXPECT_FALSE(editor.traffic.routeHover.valid);
}

// ---- Edits of the Routes block and the Delete key ----

TEST_F(RoutesEditorTest, DeleteRemovesTheSelectedWaypointInTheRoutesMode) {
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 20.0f}, {kEast, 2, 30.0f}});
  editor.traffic.selectedRoute = 0;
  editor.traffic.selectedWaypoint = 2;
  // A road is selected too, to show that in the Routes mode the waypoint goes before it.
  editor.selected = ItemRef{ItemRoad, kFootpath, -1};
  const size_t steps = editor.undoStepCount();
  editor.deleteSelection();
  ASSERT_EQ(routes()[0].points.size(), 2u);
  EXPECT_EQ(editor.traffic.selectedWaypoint, 1);  // the last one left
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_NE(editor.network.findRoad(kFootpath), nullptr);  // the selection stays
  EXPECT_EQ(editor.selected.kind, ItemRoad);
  // Two points are left. The first delete leaves one, with index 0 still selected; the second
  // empties the route, and the selection falls to -1. The route itself stays, with no points.
  editor.traffic.selectedWaypoint = 0;
  editor.deleteSelection();
  editor.deleteSelection();
  EXPECT_TRUE(routes()[0].points.empty());
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
  // Without a waypoint, or out of the Routes mode, the key deletes the selection.
  editor.deleteSelection();
  EXPECT_EQ(editor.network.findRoad(kFootpath), nullptr);
  addRoute({{kEast, 2, 10.0f}});
  editor.traffic.selectedRoute = 1;
  editor.traffic.selectedWaypoint = 0;
  editor.infrastructure.routesMode = false;
  editor.deleteSelection();
  EXPECT_EQ(routes()[1].points.size(), 1u);
}

TEST_F(RoutesEditorTest, DeletingARouteMovesTheDrivesRoute) {
  struct Case {
    int32_t navigated;
    int32_t removed;
    int32_t after;
  };
  // Of three routes, removing the one being driven ends the drive (1, 1 gives -1). Removing one
  // before it moves the index down with its route (2, 1 gives 1), and removing one after it
  // changes nothing (0, 1 gives 0). With no drive the index stays -1.
  const Case cases[] = {{1, 1, -1}, {2, 1, 1}, {0, 1, 0}, {-1, 0, -1}};
  for (const Case& c : cases) {
    routes().clear();
    for (int i = 0; i < 3; ++i) addRoute({{kEast, 2, 10.0f}});
    editor.navRouteIndex = c.navigated;
    editor.traffic.selectedRoute = c.removed;
    editor.traffic.selectedWaypoint = 0;
    deleteSelectedRoute(editor);
    EXPECT_EQ(routes().size(), 2u);
    EXPECT_EQ(editor.navRouteIndex, c.after) << c.navigated << " " << c.removed;
    EXPECT_EQ(editor.traffic.selectedRoute, -1);
    EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
  }
}

TEST_F(RoutesEditorTest, WaypointRowsMoveAndRemove) {
  addRoute({{kEast, 2, 10.0f}, {kEast, 2, 20.0f}, {kEast, 2, 30.0f}});
  editor.traffic.selectedRoute = 0;
  const size_t steps = editor.undoStepCount();
  moveWaypointEarlier(editor, 0);  // the first has nothing before it
  EXPECT_EQ(editor.undoStepCount(), steps);
  // Swaps the points at 20 m and 30 m, and the selection follows the moved one to index 1.
  // Removing that one then leaves 10 m and 20 m.
  moveWaypointEarlier(editor, 2);
  EXPECT_EQ(routes()[0].points[1].s, 30.0f);
  EXPECT_EQ(routes()[0].points[2].s, 20.0f);
  EXPECT_EQ(editor.traffic.selectedWaypoint, 1);
  removeWaypoint(editor, 1);
  EXPECT_EQ(routes()[0].points.size(), 2u);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
  EXPECT_EQ(editor.undoStepCount(), steps + 2);
  // A row clicked selects its waypoint and brings the camera there.
  clickWaypointRow(editor, 1);
  EXPECT_EQ(editor.traffic.selectedWaypoint, 1);
  // Row 1 is now the point at 20 m, and the east road runs from the origin along x, so s and x
  // agree.
  EXPECT_NEAR(editor.camera.target.x, 20.0f, 0.5f);
  clickWaypointRow(editor, 1);
  EXPECT_EQ(editor.traffic.selectedWaypoint, -1);
}
