/*
 * Tests the helpers behind the routes tool on hand-made data: a text key that shows whether routes
 * need planning again, the labels of the list, the lane found at a sideways offset, and the name
 * and position given to new entries.
 */
#include "tools/routes_tool.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/lane_graph.h"
#include "support/builders.h"

using namespace tarvane;

TEST(RoutesTool, TheKeyHoldsRoadLaneAndSToTwoDecimals) {
  Network net;
  EXPECT_EQ(routeKey(net), "");
  Route a;
  a.points = {{5, 2, 20.0f, 1.5f}, {6, 1, 30.456f, 0.0f}};
  Route empty;
  net.routes = {a, empty};
  // Each point ends in a semicolon and each route in a bar, so the empty route still adds the
  // second bar. Lateral offset and name are left out, as the changes below show.
  EXPECT_EQ(routeKey(net), "5,2,20.00;6,1,30.46;||");
  net.routes[0].points[0].lateral = -2.0f;
  net.routes[0].name = "Other";
  EXPECT_EQ(routeKey(net), "5,2,20.00;6,1,30.46;||");
}

TEST(RoutesTool, RowLabels) {
  Route route;
  route.name = "Route 1";
  RoutePlan ok;
  ok.ok = 1;
  ok.length = 1234.0f;
  RoutePlan broken;
  broken.failedLeg = 0;
  struct Case {
    size_t waypoints;
    const RoutePlan* plan;
    const char* label;
    bool broken;
  };
  // Below two waypoints there is no leg to plan, so even a failed plan is not reported as broken.
  // Legs count from 0 and waypoints from 1, hence leg 0 fails after waypoint 1.
  const Case cases[] = {
      {0, &broken, "Route 1  \u00b7  0 waypoints", false},
      {1, &broken, "Route 1  \u00b7  1 waypoint", false},
      {2, &ok, "Route 1  \u00b7  1.23 km, 2 waypoints", false},
      {2, &broken, "Route 1  \u00b7  broken after waypoint 1", true},
  };
  for (const Case& c : cases) {
    route.points.assign(c.waypoints, LanePos{5, 2, 10.0f, 0.0f});
    // Starts as the opposite of the expected answer, so the call has to write it.
    bool isBroken = !c.broken;
    EXPECT_EQ(routeRowLabel(route, *c.plan, isBroken), c.label);
    EXPECT_EQ(isBroken, c.broken) << c.label;
  }
}

TEST(RoutesTool, TheLaneAtAnOffsetSkipsLanesOfNoWidth) {
  Profile p;
  p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
             laneOfType(LaneDriving, 0.0f, 1), laneOfType(LaneDriving, 3.5f, 1)};
  p.fitToLanes();
  const float b1 = p.boundaryAt(1, 0.0f), b2 = p.boundaryAt(2, 0.0f);
  EXPECT_EQ(laneAtOffset(p, 0.0f, b1 - 0.5f), 0);
  EXPECT_EQ(laneAtOffset(p, 0.0f, b1 + 0.5f), 1);
  // On the boundary of a lane of no width: the lane before it holds it.
  EXPECT_EQ(laneAtOffset(p, 0.0f, b2), 1);
  // Boundaries 2 and 3 coincide, so just past them comes lane 3 and never the empty lane 2.
  EXPECT_EQ(laneAtOffset(p, 0.0f, b2 + 0.5f), 3);
  EXPECT_EQ(laneAtOffset(p, 0.0f, p.boundaryAt(4, 0.0f) + 0.5f), -1);
}

TEST(RoutesTool, TheNewWaypointsPlace) {
  Network net;
  EXPECT_EQ(newRouteName(net), "Route 1");
  EXPECT_EQ(newWaypointIndex(net, -1, -1), 0);
  Route r;
  r.points.assign(4, LanePos{5, 2, 10.0f, 0.0f});
  net.routes = {r, r, r};
  EXPECT_EQ(newRouteName(net), "Route 4");
  EXPECT_EQ(newWaypointIndex(net, 3, 1), 0);  // no such route: a new one
  // Without a valid selected waypoint the new one goes to the end, at 4; after waypoint 1 it goes
  // in at 2.
  EXPECT_EQ(newWaypointIndex(net, 0, -1), 4);
  EXPECT_EQ(newWaypointIndex(net, 0, 9), 4);
  EXPECT_EQ(newWaypointIndex(net, 0, 1), 2);
}
