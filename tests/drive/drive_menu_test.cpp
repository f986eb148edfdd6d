// The driving menu's choices and texts without a window.
#include "drive/drive_menu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/lane_position.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

// A 200 m road along +x: a raised footway on its left (lane 0, no
// direction), then one driving lane each way.
struct MenuRoadMap {
  DriveMap map;
  uint32_t road = 0;

  MenuRoadMap() {
    road = addStraightRoad(map.net, vec3(0.0f), vec3(200.0f, 0.0f, 0.0f),
                           driveProfile({driveLane(LaneSidewalk, 2.0f, 0, 0.15f),
                                         driveLane(LaneDriving, 3.5f, -1, 0.0f),
                                         driveLane(LaneDriving, 3.5f, 1, 0.0f)}));
    // Runs after the road is added, since lanePoint() and the tests read map.geo as well as the
    // network.
    map.update();
  }
  // World point on the lane's centre line, taken from the same lookup the tests rely on. A failed
  // lookup marks the test as failed but does not stop it, and the point is still returned.
  vec3 lanePoint(int32_t lane, float s) const {
    vec3 p(0.0f);
    EXPECT_TRUE(lanePositionToWorld(map.net, map.geo, LanePos{road, lane, s, 0.0f}, p));
    return p;
  }
};

}  // namespace

// The rule behind the rows is that the autopilot needs cruise: no row starts or ends with the
// autopilot on and cruise off. Cruise may stand alone, so turning it on leaves the autopilot off.
TEST(DriveMenu, CruiseAndAutopilotOptionsHoldTogether) {
  struct Case {
    bool cruise, autopilot;
    bool clickCruise;  // else the autopilot's option
    bool value;
    bool cruiseAfter, autopilotAfter;
  };
  const Case cases[] = {
      {true, true, true, false, false, false},  // cruise off takes the autopilot with it
      {false, false, false, true, true, true},  // the autopilot on brings cruise
      {true, true, false, false, true, false},  // the autopilot off leaves cruise
      {false, false, true, true, true, false},  // cruise alone
      {true, false, false, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cruise << c.autopilot << c.clickCruise << c.value);
    DriveSession s;
    s.cruise = c.cruise;
    s.autopilot = c.autopilot;
    if (c.clickCruise)
      setCruiseOption(s, c.value);
    else
      setAutopilotOption(s, c.value);
    EXPECT_EQ(s.cruise, c.cruiseAfter);
    EXPECT_EQ(s.autopilot, c.autopilotAfter);
  }
}

TEST(DriveMenu, ChosenRouteStartsAfreshAndCountsANearFirstWaypoint) {
  MenuRoadMap m;
  Route route;
  route.name = "R";
  for (float s : {50.0f, 120.0f, 180.0f}) route.points.push_back(LanePos{m.road, 2, s, 0.0f});
  // The network holds this one route, so index 0 is the one that exists and 7 must be treated like
  // -1.
  m.map.net.routes = {route};
  struct Case {
    int32_t index;
    float carFromFirst;  // m along the road
    int32_t nextWaypoint;
    int32_t navRouteIndex;
    bool switchedOn;  // the autopilot and navigate on; else kept as they were
  };
  const Case cases[] = {{0, 10.0f, 1, 0, true},
                        {0, -14.9f, 1, 0, true},
                        {0, 20.0f, 0, 0, true},
                        {-1, 0.0f, 0, -1, false},
                        {7, 0.0f, 0, -1, false}};  // a stale index is no route
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "route " << c.index << " at " << c.carFromFirst);
    DriveSession s;
    // The first waypoint is at s 50. At 60 or 35.1 the car is close enough, on either side, for it
    // to count as reached, and driving starts towards waypoint 1; at 70 it is 20 m off and
    // waypoint 0 is still to come.
    s.car.position = m.lanePoint(2, 50.0f + c.carFromFirst);
    s.cruise = true;
    s.autopilot = false;
    s.arrived = true;
    s.lastPlanTime = 3.0;
    s.nextWaypoint = 2;
    s.plan.ok = 1;
    s.plan.length = 90.0f;
    s.plan.message = "old";
    // Starts at a valid index so that the rows expecting -1 show that the call really wrote it.
    int32_t navRouteIndex = 0;
    bool navigate = false;
    chooseMenuRoute(s, m.map.net, m.map.geo, c.index, navRouteIndex, navigate);
    EXPECT_EQ(navRouteIndex, c.navRouteIndex);
    EXPECT_EQ(s.nextWaypoint, c.nextWaypoint);
    EXPECT_FALSE(s.arrived);
    // -1 marks the route as not planned yet. The old plan has to go as well, even when no route is
    // chosen, or its length and message would still describe the previous one.
    EXPECT_EQ(s.lastPlanTime, -1.0);
    EXPECT_FALSE(s.plan.ok);
    EXPECT_TRUE(s.plan.message.empty());
    EXPECT_EQ(s.plan.length, 0.0f);
    EXPECT_TRUE(s.cruise);
    EXPECT_EQ(s.autopilot, c.switchedOn);
    EXPECT_EQ(navigate, c.switchedOn);
  }
}

TEST(DriveMenu, BackOntoTheLaneFacesTheWayItRuns) {
  MenuRoadMap m;
  // The first two rows set travel against laneDir to show that a lane with a direction decides the
  // heading alone. travel counts on the footway, where laneDir is 0: -1 there faces -x, yaw -90
  // degrees. The t of 0.6 given below must be dropped, since the pose is on the lane's centre.
  struct Case {
    int32_t lane;
    int32_t laneDir, travel;
    float yaw;  // forward (sin yaw, 0, -cos yaw)
    float height;
  };
  // The footway has no direction: the car keeps the way it was heading.
  const Case cases[] = {{2, 1, -1, float(M_PI) / 2.0f, 0.0f},
                        {1, -1, 1, -float(M_PI) / 2.0f, 0.0f},
                        {0, 0, -1, -float(M_PI) / 2.0f, 0.15f},
                        {0, 0, 1, float(M_PI) / 2.0f, 0.15f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lane " << c.lane << " travel " << c.travel);
    LaneLocation where;
    where.road = m.road;
    where.lane = c.lane;
    where.s = 80.0f;
    where.t = 0.6f;
    where.laneDir = c.laneDir;
    where.travel = c.travel;
    vec3 position(0.0f);
    float yaw = 0.0f;
    ASSERT_TRUE(laneCentrePose(m.map.net, m.map.geo, where, position, yaw));
    const vec3 centre = m.lanePoint(c.lane, 80.0f);
    EXPECT_NEAR(position.x, centre.x, 1e-3f);
    EXPECT_NEAR(position.z, centre.z, 1e-3f);
    EXPECT_NEAR(position.y, c.height, 1e-3f);
    EXPECT_NEAR(yaw, c.yaw, 1e-4f);
  }
  LaneLocation missing;
  missing.road = m.road;
  vec3 position(0.0f);
  float yaw = 0.0f;
  // The road has lanes 0 to 2, so these are the nearest indexes outside on either side.
  for (int32_t lane : {-1, 3}) {
    missing.lane = lane;
    EXPECT_FALSE(laneCentrePose(m.map.net, m.map.geo, missing, position, yaw)) << lane;
  }
  missing.road = 999;
  missing.lane = 1;
  EXPECT_FALSE(laneCentrePose(m.map.net, m.map.geo, missing, position, yaw));
}

TEST(DriveMenu, StartTheRouteAgainPutsTheCarOnTheFirstWaypoint) {
  MenuRoadMap m;
  DriveSession s;
  s.car.position = vec3(150.0f, 0.0f, 40.0f);
  s.car.velocity = vec3(10.0f, 0.0f, 0.0f);
  s.nextWaypoint = 3;
  s.arrived = true;
  // An empty route and a first waypoint on a road that does not exist are both refused, and a
  // refusal must leave the session as it was; the waypoint and position are compared for that.
  EXPECT_FALSE(restartMenuRoute(s, m.map.net, m.map.geo, {}));
  EXPECT_FALSE(restartMenuRoute(s, m.map.net, m.map.geo, {LanePos{999, 1, 10.0f, 0.0f}}));
  EXPECT_EQ(s.nextWaypoint, 3);
  EXPECT_EQ(s.car.position, vec3(150.0f, 0.0f, 40.0f));

  // Lane 1 runs towards -x, so the route goes from s 60 down to s 20. The car is put on the first
  // point, which then counts as reached, and the next waypoint is 1.
  const std::vector<LanePos> route = {LanePos{m.road, 1, 60.0f, 0.0f},
                                      LanePos{m.road, 1, 20.0f, 0.0f}};
  ASSERT_TRUE(restartMenuRoute(s, m.map.net, m.map.geo, route));
  const vec3 first = m.lanePoint(1, 60.0f);
  EXPECT_NEAR(s.car.position.x, first.x, 1e-3f);
  EXPECT_NEAR(s.car.position.z, first.z, 1e-3f);
  EXPECT_EQ(s.car.velocity, vec3(0.0f));
  EXPECT_NEAR(s.car.yaw, -float(M_PI) / 2.0f, 1e-4f);  // lane 1 runs towards -x
  EXPECT_EQ(s.nextWaypoint, 1);
  EXPECT_FALSE(s.arrived);
  EXPECT_EQ(s.lastPlanTime, -1.0);
}

TEST(DriveMenu, Texts) {
  // Metres become kilometres with two decimals, while the time is cut to whole seconds: 125.9 s is
  // 2:05, not 2:06.
  EXPECT_EQ(driveTotalsText(12345.0f, 125.9f), "12.35 km in 2:05");
  EXPECT_EQ(driveClockText(0.0f), "0:00");
  EXPECT_STREQ(leaveDriveLabel(false), "Leave the car  (E)");
  EXPECT_STREQ(leaveDriveLabel(true), "End the drive and the scenario  (E)");

  DriveSession s;
  s.speedingCount = 3;
  const std::vector<DriveCountRow> rows = driveCountRows(s);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].text, "0  against the lane");
  EXPECT_EQ(rows[3].text, "3  over the limit");
  EXPECT_EQ(rows[4].text, "0  off the road");

  DriveVerdict verdict;
  verdict.score = 86.6f;
  // The score is rounded to a whole number, 86.6 to 87. The mode picks the words before it, and an
  // unscored verdict shows no number at all.
  EXPECT_EQ(judgeScoreText(verdict), "Limit fit: 87");
  verdict.mode = 1;
  verdict.scored = false;
  EXPECT_EQ(judgeScoreText(verdict), "Safety at the limit: not scored yet");
}

TEST(DriveMenu, RouteLine) {
  RoutePlan failed;
  failed.failedLeg = 1;
  failed.message = "no turn allowed";
  struct Case {
    int32_t next;
    bool arrived, navigate, planned, planOk;
    const RoutePlan* failedPlan;
    const char* line;
  };
  // next counts from 0 and the text from 1, so 1 reads as waypoint 2. The remark about no legal
  // way needs navigation on, a plan tried and that plan failed; a row lacking one of these goes
  // without it. A failed plan of the whole route comes before the arrived state, and its failedLeg
  // 1 is the leg from waypoint 2 to 3.
  const Case cases[] = {
      {1, false, true, true, true, nullptr, "Next: waypoint 2 of 3"},
      {1, false, true, true, false, nullptr, "Next: waypoint 2 of 3  (no legal way from here)"},
      {1, false, false, true, false, nullptr, "Next: waypoint 2 of 3"},
      {0, false, true, false, false, nullptr, "Next: waypoint 1 of 3"},  // not planned yet
      {2, true, true, true, true, nullptr, ""},
      {2, true, true, true, true, &failed,
       "This route has no legal way on from waypoint 2 to 3 (no turn allowed)."}};
  for (const Case& c : cases) {
    DriveSession s;
    s.nextWaypoint = c.next;
    s.arrived = c.arrived;
    s.lastPlanTime = c.planned ? 0.0 : -1.0;
    s.plan.ok = c.planOk;
    EXPECT_EQ(menuRouteLine(s, 3, c.navigate, c.failedPlan), c.line);
  }
}

TEST(DriveMenu, LogRegionIsTwoLinesAnEntryUpTo220) {
  // An entry takes 2 * (13 + 4) = 34 and the region adds 8 once, so one entry gives 42 and six
  // give 212. A seventh would need 246, which the bound of 220 cuts off.
  EXPECT_FLOAT_EQ(driveLogHeight(1, 13.0f, 4.0f), 42.0f);
  EXPECT_FLOAT_EQ(driveLogHeight(6, 13.0f, 4.0f), 212.0f);
  EXPECT_FLOAT_EQ(driveLogHeight(100, 13.0f, 4.0f), 220.0f);
}
