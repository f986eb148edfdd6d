#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drive/autopilot_run.h"
#include "drive/drive_menu.h"
#include "drive/drive_session.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "model/enums.h"
#include "model/scenario.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

// A windowless Editor over a straight road along x from x = -150 to 150:
// its lane 1 runs along the reference line (+x) at z = 1.75, and a second
// road north of it has two lanes, both along +x.
struct AssistedDriveTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0, twoAlong = 0;
  double clock = 0.0;

  void SetUp() override {
    Network& net = editor.network;
    road = addStraightRoad(net, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f), twoLaneRoad());
    twoAlong = addStraightRoad(net, vec3(-150.0f, 0.0f, -40.0f), vec3(150.0f, 0.0f, -40.0f),
                               driveProfile({driveLane(LaneDriving, 3.5f, 1, 0.0f),
                                             driveLane(LaneDriving, 3.5f, 1, 0.0f)}));
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    editor.viewportSize = vec2(1280.0f, 720.0f);
  }
  void TearDown() override { editor.endDrive(); }

  // A road along +x at z = 80 with a raised footway on its left (north), a
  // lane each way beside it: the points at s 150 on the footway and on the
  // lane along +x.
  void addFootwayRoad(vec3& footway, vec3& along) {
    const uint32_t walk =
        addStraightRoad(editor.network, vec3(-150.0f, 0.0f, 80.0f), vec3(150.0f, 0.0f, 80.0f),
                        driveProfile({driveLane(LaneSidewalk, 2.5f, 0, 0.15f),
                                      driveLane(LaneDriving, 3.5f, -1, 0.0f),
                                      driveLane(LaneDriving, 3.5f, 1, 0.0f)}));
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    ASSERT_TRUE(lanePositionToWorld(editor.network, editor.geoCache, LanePos{walk, 0, 150.0f, 0.0f},
                                    footway));
    ASSERT_TRUE(lanePositionToWorld(editor.network, editor.geoCache, LanePos{walk, 2, 150.0f, 0.0f},
                                    along));
  }

  // Back along the other lane from s 100: the way turns round at the road's
  // end, 3.5 m across, where a car needs more than 7 m.
  Route turnRoundRoute() const {
    Route back;
    back.name = "Back";
    back.points = {LanePos{road, 1, 100.0f, 0.0f}, LanePos{road, 0, 100.0f, 0.0f}};
    return back;
  }
  AutopilotRun headlessRun(const Route& route) {
    AutopilotRequest request;
    request.waypoints = route.points;
    return runAutopilot(editor.network, editor.geoCache, request);
  }
  // The driving menu's autopilot option and a frame, else a frame with G pressed.
  void switchAutopilotOn(bool byMenu) {
    if (byMenu) {
      setAutopilotOption(*editor.drive, true);
      frame();
    } else {
      frame({}, {kDriveKeyG});
    }
  }
  // One frame of 1/60 s with those keys held and pressed.
  void frame(std::vector<int32_t> held = {}, std::vector<int32_t> pressed = {}) {
    DriveFrameInput in;
    in.held = std::move(held);
    in.pressed = std::move(pressed);
    clock += 1.0 / 60.0;
    in.timer = in.now = clock;
    driveFrame(editor, 1.0f / 60.0f, in);
  }
  // A scenario on the straight road: the ego at rest on lane 1 at s 100
  // and a lead car ahead of it.
  Scenario& addScenario(float duration) {
    Scenario sc;
    sc.name = "Follow";
    ScenarioActor ego;
    ego.name = "Ego";
    ego.ego = true;
    ego.road = road;
    ego.lane = 1;
    ego.s = 100.0f;
    ego.speed = 0.0f;
    ScenarioActor lead = ego;
    lead.name = "Lead";
    lead.ego = false;
    lead.s = 140.0f;
    lead.speed = 5.0f;
    sc.actors = {ego, lead};
    sc.duration = duration;
    editor.network.scenarios.push_back(sc);
    editor.scenarioPanel.selectedScenario = int32_t(editor.network.scenarios.size()) - 1;
    return editor.network.scenarios.back();
  }
};

}  // namespace

TEST_F(AssistedDriveTest, WTakesTheWheelFromTheAutopilotAndDrivesThatFrame) {
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  DriveSession& s = *editor.drive;
  s.cruise = s.autopilot = true;
  frame({kDriveKeyW});
  EXPECT_FALSE(s.cruise);
  EXPECT_FALSE(s.autopilot);
  EXPECT_EQ(s.message, "Autopilot off: you took over");
  EXPECT_GT(s.car.velocity.x, 0.01f);
}

TEST_F(AssistedDriveTest, TheAutopilotStartsOnlyOnALaneItMayDrive) {
  vec3 footway(0.0f), along(0.0f);
  addFootwayRoad(footway, along);
  const float east = float(M_PI) / 2.0f;
  const struct {
    const char* name;
    vec3 at;
    float yaw;
    bool byMenu;  // the driving menu's option, else the G key
    bool starts;
  } cases[] = {
      {"on the footway", footway, east, false, false},
      {"on the footway, by the menu", footway, east, true, false},
      {"on the grass", vec3(0.0f, 0.0f, 20.0f), east, false, false},
      {"against its lane", along, -east, false, false},
      {"on its lane", along, east, false, true},
      {"on its lane, by the menu", along, east, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.endDrive();
    editor.startDrive(c.at + vec3(0.0f, 0.3f, 0.0f), c.yaw, 0.0f);
    ASSERT_NE(editor.drive, nullptr);
    DriveSession& s = *editor.drive;
    for (int i = 0; i < 30; ++i) frame();  // settles where it was put
    const vec3 before = s.car.position;
    switchAutopilotOn(c.byMenu);
    for (int i = 0; i < 180; ++i) frame();
    const float moved = std::hypot(s.car.position.x - before.x, s.car.position.z - before.z);
    if (c.starts) {
      EXPECT_TRUE(s.autopilot);
      EXPECT_GT(moved, 5.0f);
      EXPECT_NEAR(s.car.position.z, along.z, 1.0f);  // on along its lane
    } else {
      EXPECT_FALSE(s.autopilot);
      EXPECT_FALSE(s.cruise);
      EXPECT_EQ(s.message, "The autopilot can't start here: drive onto a lane first");
      EXPECT_LT(moved, 0.5f);
    }
  }
}

// At the kerb of the footway road's lane 1 (westbound): a car whose wheels
// are partly up on the footway, at rest or rolling slowly down off it, is
// refused even where its middle is over the lane; one with all four wheels
// on the lane starts and keeps them there.
TEST_F(AssistedDriveTest, TheAutopilotRefusesACarWithAWheelOnTheKerb) {
  vec3 footway(0.0f), along(0.0f);
  addFootwayRoad(footway, along);
  const vec3 north = normalize(footway - along);  // towards the footway
  const vec3 kerb = footway - north * 1.25f;      // the footway's edge
  const struct {
    const char* name;
    float fromKerb;  // m into the lanes, of the car's middle
    float turn;      // rad from due west towards the lanes (south)
    float speed;     // m/s
    bool starts;
  } cases[] = {
      {"two wheels up on the footway", 0.4f, 0.0f, 0.0f, false},
      {"rolling down off it at 2 km/h", 0.3f, 1.0f, 0.56f, false},
      {"all four wheels on the lane", 1.2f, 0.0f, 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.endDrive();
    const float yaw = -float(M_PI) / 2.0f - c.turn;  // forward (sin yaw, 0, -cos yaw)
    editor.startDrive(kerb - north * c.fromKerb + vec3(0.0f, 0.3f, 0.0f), yaw, c.speed);
    ASSERT_NE(editor.drive, nullptr);
    DriveSession& s = *editor.drive;
    frame();
    frame({}, {kDriveKeyG});
    float fastest = 0.0f, nearestKerb = 1e9f;
    for (int i = 0; i < 240; ++i) {
      frame();
      fastest = std::max(fastest, carSpeed(s.car));
      nearestKerb = std::min(nearestKerb, dot(kerb - s.car.position, north));
    }
    EXPECT_EQ(s.autopilot, c.starts);
    if (c.starts) {
      EXPECT_GT(fastest, 3.0f);
      // Its middle stays over a metre off the kerb: no wheel goes up.
      EXPECT_GT(nearestKerb, 1.0f);
    } else {
      EXPECT_FALSE(s.cruise);
      EXPECT_EQ(s.message, kAutopilotCannotStart);
      EXPECT_LT(fastest, 1.0f);
    }
  }
}

TEST_F(AssistedDriveTest, ALaneChangeLegCrossesHalfwayAlongItAtMost30mOn) {
  struct Case {
    float legLength;
    float crossing;  // m after the leg's start
  };
  const Case cases[] = {{100.0f, 30.0f}, {20.0f, 10.0f}, {70.0f, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legLength);
    editor.startDrive(vec3(-140.0f, 0.0f, -40.0f), float(M_PI) / 2.0f, 0.0f);
    DriveSession& s = *editor.drive;
    editor.navigate = true;
    s.lane = LaneLocation{twoAlong, 0, 10.0f, 0.0f, 1, 1, 1, 0, 0};
    RouteLeg first{twoAlong, 0, 1, 10.0f, 50.0f};
    RouteLeg change{twoAlong, 1, 1, 50.0f, 50.0f + c.legLength};
    change.laneChange = 1;
    s.plan.legs = {first, change};
    editor.extendAutopilotPath(400.0f);
    // The first point on the other lane: 3.5 m across from lane 0.
    const float lane0z = s.pathPoints.front().z;
    size_t i = 0;
    while (i < s.pathPoints.size() && std::fabs(s.pathPoints[i].z - lane0z) < 1.0f) ++i;
    ASSERT_LT(i, s.pathPoints.size());
    EXPECT_NEAR(s.pathPoints[i].x, -150.0f + 50.0f + c.crossing, 1e-3f);
    EXPECT_NEAR(std::fabs(s.pathPoints[i].z - lane0z), 3.5f, 1e-3f);
    EXPECT_NEAR(s.pathPoints[i - 1].x, -150.0f + 50.0f, 1e-3f);
    EXPECT_NEAR(s.pathPoints.back().x, -150.0f + 50.0f + c.legLength, 1e-3f);
    EXPECT_TRUE(s.pathEndsAtGoal);
    editor.endDrive();
  }
}

TEST_F(AssistedDriveTest, FollowingTheLaneStopsWhereOnlyATurnRoundLeadsOn) {
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  DriveSession& s = *editor.drive;
  editor.navigate = false;
  s.lane = LaneLocation{road, 1, 150.0f, 1.75f, 1, 1, 1, 0, 0};
  editor.extendAutopilotPath(400.0f);
  // 150 m to the road's end, where the only way on turns round onto the
  // other lane 3.5 m across, tighter than a car turns: the way ends there,
  // short of the 400 m asked for, as the headless run's does.
  ASSERT_GE(s.pathPoints.size(), 2u);
  ASSERT_EQ(s.pathPoints.size(), s.pathLimits.size());
  ASSERT_EQ(s.pathPoints.size(), s.pathJunction.size());
  EXPECT_NEAR(s.pathPoints.front().x, 0.0f, 1e-3f);
  EXPECT_NEAR(s.pathPoints.back().x, 150.0f, 1e-3f);
  EXPECT_TRUE(
      std::none_of(s.pathJunction.begin(), s.pathJunction.end(), [](uint8_t j) { return j != 0; }));
  for (const vec3& p : s.pathPoints) EXPECT_NEAR(p.z, 1.75f, 1e-3f);
  EXPECT_TRUE(s.pathEndsAtGoal);
  // Off the lanes the old path stays, from the point nearest the car on.
  s.lane = LaneLocation{};
  s.car.position = vec3(20.4f, 0.3f, 9.0f);
  const size_t before = s.pathPoints.size();
  editor.extendAutopilotPath(400.0f);
  EXPECT_NEAR(s.pathPoints.front().x, 20.0f, 1e-3f);
  EXPECT_EQ(s.pathPoints.size(), before - 10);
  EXPECT_EQ(s.pathLimits.size(), s.pathPoints.size());
}

TEST_F(AssistedDriveTest, WatchItDriveRunsTheRouteAndHandsBackAtItsEnd) {
  Route route;
  route.name = "R";
  route.points = {LanePos{road, 1, 100.0f, 0.0f}, LanePos{road, 1, 160.0f, 0.0f}};
  editor.network.routes.push_back(route);
  editor.interfaceTime = 3.0;
  editor.watchRouteAutopilot(5);
  EXPECT_EQ(editor.drive, nullptr);
  editor.watchRouteAutopilot(0);
  ASSERT_NE(editor.drive, nullptr);
  DriveSession& s = *editor.drive;
  EXPECT_EQ(editor.navRouteIndex, 0);
  EXPECT_TRUE(editor.navigate);
  EXPECT_EQ(s.nextWaypoint, 1);
  EXPECT_TRUE(s.cruise && s.autopilot);
  EXPECT_EQ(s.message, "Autopilot: R (any driving key takes over)");
  EXPECT_DOUBLE_EQ(s.messageUntil, 7.0);
  EXPECT_NEAR(s.car.position.x, -50.0f, 0.01f);
  EXPECT_NEAR(s.car.yaw, float(M_PI) / 2.0f, 1e-3f);
  bool handedBack = false;
  for (int32_t i = 0; i < 60 * 60 && !handedBack; ++i) {
    frame();
    handedBack = !s.autopilot;
  }
  ASSERT_TRUE(handedBack);
  EXPECT_TRUE(s.arrived);
  EXPECT_FALSE(s.cruise);
  EXPECT_EQ(s.message, "Arrived: the autopilot hands back to you");
  EXPECT_LT(carSpeed(s.car), 0.3f);
  EXPECT_NEAR(s.car.position.x, 10.0f, 9.0f);
  ASSERT_NE(s.judge, nullptr);
  EXPECT_GT(s.judge->duration, 5.0f);
}

TEST_F(AssistedDriveTest, WatchItDriveRefusesWhatTheHeadlessRunRefusesInItsWords) {
  editor.network.routes.push_back(turnRoundRoute());
  const AutopilotRun headless = headlessRun(editor.network.routes.back());
  ASSERT_FALSE(headless.ok);
  EXPECT_EQ(headless.text.rfind("The route cannot be driven: it turns round at the dead end", 0),
            0u)
      << headless.text;
  editor.watchRouteAutopilot(0);
  EXPECT_EQ(editor.drive, nullptr);
  EXPECT_EQ(editor.statusText, headless.text);
}

// Chosen in the driving menu, the same route leaves the autopilot off with
// the headless run's words in the banner, and stays there to navigate by;
// a route it can drive switches it on as before.
TEST_F(AssistedDriveTest, TheDrivingMenuRefusesWhatTheHeadlessRunRefusesInItsWords) {
  const Route back = turnRoundRoute();
  Route on = back;
  on.name = "On";
  on.points[1] = LanePos{road, 1, 200.0f, 0.0f};
  editor.network.routes = {back, on};
  const AutopilotRun headless = headlessRun(back);
  ASSERT_FALSE(headless.ok);
  editor.startDrive(vec3(-50.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  DriveSession& s = *editor.drive;
  editor.interfaceTime = 2.0;
  chooseDriveMenuRoute(editor, 0);
  EXPECT_EQ(editor.navRouteIndex, 0);
  EXPECT_TRUE(editor.navigate);
  EXPECT_FALSE(s.autopilot);
  EXPECT_FALSE(s.cruise);
  EXPECT_EQ(s.message, headless.text);
  EXPECT_DOUBLE_EQ(s.messageUntil, 2.0 + kRouteRefusalSeconds);
  // Switched on while it ran, the autopilot goes off with the refusal.
  s.cruise = s.autopilot = true;
  chooseDriveMenuRoute(editor, 0);
  EXPECT_FALSE(s.autopilot);
  EXPECT_TRUE(s.cruise);

  s.message.clear();
  chooseDriveMenuRoute(editor, 1);
  EXPECT_EQ(editor.navRouteIndex, 1);
  EXPECT_TRUE(s.autopilot && s.cruise);
  EXPECT_EQ(s.message, "");
}

// After the menu refused a route, neither G nor the menu's autopilot
// option drives it to where it turns round: both say the refusal, and the
// car stands. With navigation off the autopilot follows the lane again.
TEST_F(AssistedDriveTest, ARouteTheMenuRefusedIsRefusedByGAndTheMenuToo) {
  editor.network.routes = {turnRoundRoute()};
  const AutopilotRun headless = headlessRun(editor.network.routes[0]);
  ASSERT_FALSE(headless.ok);
  const struct {
    const char* name;
    bool byMenu, navigate, starts;
  } cases[] = {
      {"G", false, true, false},
      {"the menu's option", true, true, false},
      {"G with navigation off", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.endDrive();
    editor.startDrive(vec3(-50.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
    DriveSession& s = *editor.drive;
    frame();
    chooseDriveMenuRoute(editor, 0);
    ASSERT_EQ(s.message, headless.text);
    editor.navigate = c.navigate;
    s.message.clear();
    const vec3 before = s.car.position;
    switchAutopilotOn(c.byMenu);
    EXPECT_DOUBLE_EQ(s.messageUntil, c.starts ? clock + 2.5 : clock + kRouteRefusalSeconds);
    for (int32_t i = 0; i < 120; ++i) frame();
    EXPECT_EQ(s.autopilot, c.starts);
    EXPECT_EQ(s.cruise, c.starts);
    const float moved = std::hypot(s.car.position.x - before.x, s.car.position.z - before.z);
    if (c.starts) {
      EXPECT_GT(moved, 3.0f);
    } else {
      EXPECT_EQ(s.message, headless.text);
      EXPECT_LT(moved, 0.1f);
    }
  }
}

TEST_F(AssistedDriveTest, AnotherAutopilotModeStartsANewJudgeCountingFromZero) {
  editor.startDrive(vec3(-100.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  DriveSession& s = *editor.drive;
  s.cruise = s.autopilot = true;
  for (int32_t i = 0; i < 60; ++i) frame();
  ASSERT_NE(s.judge, nullptr);
  EXPECT_EQ(s.judge->mode, 0);
  EXPECT_GT(s.judge->duration, 0.9f);
  s.findingsShown = 2;
  editor.autopilotMode = 1;
  frame();
  ASSERT_NE(s.judge, nullptr);
  EXPECT_EQ(s.judge->mode, 1);
  EXPECT_EQ(s.findingsShown, 0);
  // It judges the frame's end: its clock starts there.
  EXPECT_FLOAT_EQ(s.judgeTimeBase, s.driveTime);
  EXPECT_LT(s.judge->duration, 0.05f);
  EXPECT_GT(s.assistSpeed, 0.0f);
}

TEST_F(AssistedDriveTest, AnEgoWithoutAPlaceOnTheMapStartsNoDrive) {
  struct Case {
    const char* what;
    bool ego;
    uint32_t road;
  };
  const Case cases[] = {{"no ego", false, 0}, {"an ego on no road", true, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario& sc = addScenario(20.0f);
    sc.actors[0].ego = c.ego;
    if (c.road != 0) sc.actors[0].road = c.road;
    editor.statusText.clear();
    editor.driveScenarioEgo(false);
    EXPECT_EQ(editor.drive, nullptr);
    EXPECT_EQ(editor.scenarioDrive.sim, nullptr);
    EXPECT_EQ(editor.statusText, "The ego has no place on the map to start from");
  }
  // Nothing selected: nothing at all.
  editor.scenarioPanel.selectedScenario = -1;
  editor.statusText.clear();
  editor.driveScenarioEgo(true);
  EXPECT_EQ(editor.drive, nullptr);
  EXPECT_TRUE(editor.statusText.empty());
}

TEST_F(AssistedDriveTest, AScenarioDriveRecordsUntilItsDurationThenOnlyJudges) {
  Scenario& sc = addScenario(20.0f);
  sc.actors[0].route = {LanePos{road, 1, 100.0f, 0.0f}, LanePos{road, 1, 200.0f, 0.0f}};
  editor.interfaceTime = 1.0;
  editor.driveScenarioEgo(true);
  ASSERT_NE(editor.drive, nullptr);
  DriveSession& s = *editor.drive;
  const ScenarioDriveState& d = editor.scenarioDrive;
  ASSERT_NE(d.sim, nullptr);
  ASSERT_NE(d.record, nullptr);
  EXPECT_EQ(d.record->frames.size(), 1u);
  EXPECT_EQ(d.ego, 0);
  EXPECT_EQ(d.scenario, 0);
  EXPECT_NEAR(s.car.position.x, -50.0f, 0.01f);
  EXPECT_EQ(s.waypoints.size(), 2u);
  EXPECT_EQ(s.routeName, "Follow (the ego's route)");
  EXPECT_TRUE(s.autopilot);
  EXPECT_EQ(s.message, "Autopilot drives the ego (any driving key takes over)");
  for (int32_t i = 0; i < 60 * 19; ++i) frame();
  EXPECT_FALSE(d.over);
  // Without models the car and every other actor are boxes of 20 corners;
  // the ego is the car, not drawn again.
  size_t shown = 2;
  for (const ActorPose& p : d.sim->trafficPoses())
    if (p.active && p.visible) ++shown;
  EXPECT_TRUE(editor.previewVisible);
  EXPECT_EQ(editor.previewMesh.solid.vertices.size(), 20u * shown);
  for (int32_t i = 0; i < 60 * 2; ++i) frame();
  EXPECT_TRUE(d.over);
  EXPECT_EQ(d.record->frames.size(), 401u);
  EXPECT_EQ(d.record->trafficFrames.size(), 401u);
  EXPECT_GE(d.sim->time(), 20.9f);
  for (int32_t i = 0; i < 30; ++i) frame();
  EXPECT_EQ(d.record->frames.size(), 401u);
  EXPECT_NE(editor.drive, nullptr);
}

TEST_F(AssistedDriveTest, LeavingAScenarioDriveGivesItsVerdict) {
  ScenarioCriterion reaches;
  reaches.kind = kCriterionReaches;
  reaches.at = LanePos{road, 1, 290.0f, 0.0f};
  ScenarioCriterion noCollision;
  noCollision.kind = kCriterionNoCollision;
  struct Case {
    std::vector<ScenarioCriterion> criteria;
    const char* status;
  };
  const Case cases[] = {{{}, "Follow: your drive passed every criterion"},
                        {{noCollision}, "Follow: your drive passed every criterion"},
                        {{reaches, noCollision, reaches}, "Follow: your drive failed 2 criteria"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Scenario& sc = addScenario(20.0f);
    sc.criteria = c.criteria;
    editor.driveScenarioEgo(false);
    ASSERT_NE(editor.drive, nullptr);
    for (int32_t i = 0; i < 30; ++i) frame();
    frame({}, {kDriveKeyEscape});
    frame({}, {kDriveKeyE});
    EXPECT_EQ(editor.drive, nullptr);
    EXPECT_EQ(editor.statusText, c.status);
    EXPECT_EQ(editor.scenarioDrive.sim, nullptr);
    EXPECT_EQ(editor.scenarioDrive.record, nullptr);
    EXPECT_EQ(editor.scenarioDrive.scenario, -1);
    EXPECT_EQ(editor.scenarioDrive.ego, -1);
    EXPECT_EQ(editor.scenarioDrive.lastResults.size(), c.criteria.size());
    EXPECT_EQ(editor.scenarioDrive.lastName, "Follow");
  }
}

// A map may hold any duration: the recording stops where the simulator's
// own runs stop.
TEST_F(AssistedDriveTest, AnUnboundedScenarioRecordsAtMostTheLongestRun) {
  for (float duration : {1e9f, INFINITY, NAN, 7.5f}) {
    SCOPED_TRACE(duration);
    addScenario(duration);
    editor.driveScenarioEgo(false);
    ASSERT_NE(editor.drive, nullptr);
    const float expected =
        std::isfinite(duration) ? std::min(duration, kMaxRunSeconds) : kMaxRunSeconds;
    EXPECT_EQ(editor.scenarioDrive.recordUntil, expected);
    EXPECT_EQ(editor.scenarioDrive.record->duration, expected);
    editor.endDrive();
  }
}

TEST_F(AssistedDriveTest, AReplayPlaysTheRecordingAndJumpsBetweenFindings) {
  // A minute driven along lane 1 at 2 m/s, with a finding from 20 to 22 s.
  auto run = std::make_shared<AutopilotRun>();
  for (int32_t i = 0; i <= 60 * 60; ++i) {
    DriveSample sample;
    sample.time = float(i) / 60.0f;
    sample.car.position = vec3(-100.0f + 2.0f * sample.time, kRideHeight, 1.75f);
    sample.car.yaw = float(M_PI) / 2.0f;
    sample.car.velocity = vec3(2.0f, 0.0f, 0.0f);
    run->samples.push_back(sample);
  }
  DriveFinding finding;
  finding.start = 20.0f;
  finding.end = 22.0f;
  run->verdict.findings = {finding};

  EXPECT_FALSE(editor.startReplay(nullptr, 0.0f, false, nullptr));
  EXPECT_FALSE(editor.startReplay(std::make_shared<AutopilotRun>(), 0.0f, false, nullptr));
  EXPECT_EQ(editor.drive, nullptr);
  ASSERT_TRUE(editor.startReplay(run, 30.0f, false, nullptr));
  DriveSession& s = *editor.drive;
  EXPECT_FALSE(editor.startReplay(run, 0.0f, false, nullptr));
  EXPECT_DOUBLE_EQ(s.replayTime, 30.0);
  EXPECT_FALSE(s.paused);
  EXPECT_NEAR(s.car.position.x, -40.0f, 1e-3f);

  struct Step {
    const char* what;
    std::vector<int32_t> pressed;
    double time;  // after the frame
    float rate;
  };
  const float fast = 4.0f / 60.0f;
  const Step steps[] = {
      {"far from the finding", {}, 30.0 + fast, 4.0f},
      {"Left: 3 s before it", {kDriveKeyLeft}, 17.0 + 1.2222 / 60.0, 1.2222f},
      {"Space pauses", {kDriveKeySpace}, 17.0 + 1.2222 / 60.0, 0.0f},
      {"R while paused", {kDriveKeyR}, 17.0 + 1.2222 / 60.0, 0.0f},
      {"Space again: real speed", {kDriveKeySpace}, 17.0 + 2.2222 / 60.0, 1.0f},
      {"Right after the last: the end", {kDriveKeyRight}, 60.0, 1.0f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    frame({}, step.pressed);
    EXPECT_NEAR(s.replayTime, step.time, 1e-3);
    EXPECT_NEAR(s.replaySpeed, step.rate, 1e-3f);
    EXPECT_FLOAT_EQ(s.driveTime, float(s.replayTime));
    EXPECT_NEAR(s.car.position.x, -100.0f + 2.0f * float(s.replayTime), 0.05f);
    EXPECT_EQ(s.lane.road, road);
    EXPECT_EQ(s.lane.lane, 1);
  }
  frame({}, {kDriveKeyEscape});
  EXPECT_EQ(editor.drive, nullptr);
  // The run stays whole for another replay.
  EXPECT_EQ(run.use_count(), 1);
  EXPECT_TRUE(editor.startReplay(run, -5.0f, true, nullptr));
  EXPECT_DOUBLE_EQ(editor.drive->replayTime, 0.0);
}

// At a T junction the lane ahead goes straight on where it can, else it
// takes the first way the lane graph offers.
TEST(AssistedDriveFork, LaneFollowingTakesTheStraightWayElseTheFirst) {
  Editor editor{nullptr};
  Network& net = editor.network;
  const uint32_t centre = net.addNode(vec3(0.0f));
  const uint32_t east = net.addRoad(centre, net.addNode(vec3(50.0f, 0.0f, 0.0f)), twoLaneRoad());
  net.addRoad(net.addNode(vec3(0.0f, 0.0f, 50.0f)), centre, twoLaneRoad());
  net.addRoad(centre, net.addNode(vec3(-50.0f, 0.0f, 0.0f)), twoLaneRoad());
  editor.geoCache.gpuUpload = false;
  editor.geoCache.allDirty = true;
  updateGeometry(editor, false);
  editor.navigate = false;
  struct Case {
    const char* what;
    vec3 at, heading;
    bool straight;
  };
  const Case cases[] = {
      {"from the west arm: straight on east", vec3(-30.0f, 0.0f, 1.75f), vec3(1, 0, 0), true},
      {"from the south arm: no straight way", vec3(1.75f, 0.0f, 30.0f), vec3(0, 0, -1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaneGraph& graph = editor.laneGraph();
    LaneLocation here;
    ASSERT_TRUE(graph.locate(c.at, c.heading, here));
    ASSERT_TRUE(here.road != 0 && here.drivable && !here.wrongWay);
    const std::vector<LaneStep> ways =
        graph.successors(LaneState{here.road, here.lane, here.travel});
    ASSERT_GE(ways.size(), 2u);
    const LaneStep* expected = &ways.front();
    for (const LaneStep& w : ways)
      if (w.turn == 2) expected = &w;
    EXPECT_EQ(expected->turn == 2, c.straight);
    if (c.straight) {
      EXPECT_EQ(expected->road, east);
    }

    editor.startDrive(c.at, std::atan2(c.heading.x, -c.heading.z), 0.0f);
    DriveSession& s = *editor.drive;
    s.lane = here;
    editor.extendAutopilotPath(400.0f);
    // After the junction curve the path runs on the chosen way's lane.
    size_t i = 0;
    while (i < s.pathJunction.size() && !s.pathJunction[i]) ++i;
    while (i < s.pathJunction.size() && s.pathJunction[i]) ++i;
    ASSERT_LT(i, s.pathPoints.size());
    LaneLocation after;
    const vec3 next = s.pathPoints[std::min(i + 5, s.pathPoints.size() - 1)];
    ASSERT_TRUE(graph.locate(next, next - s.pathPoints[i], after));
    EXPECT_EQ(after.road, expected->road);
    EXPECT_EQ(after.lane, expected->lane);
    editor.endDrive();
  }
}
// Switched on while rolling along a footway, with a driving key still down
// or not, the autopilot refuses and says so; on its lane a key held is a
// take-over as before.
TEST_F(AssistedDriveTest, SwitchedOnRollingOffTheLanesTheRefusalIsShown) {
  vec3 footway(0.0f), along(0.0f);
  addFootwayRoad(footway, along);
  const std::string refusal = "The autopilot can't start here: drive onto a lane first";
  const struct {
    const char* name;
    vec3 at;
    std::vector<int32_t> held;  // with G
    std::string message;
  } cases[] = {
      {"footway", footway, {}, refusal},
      {"footway, throttle down", footway, {kDriveKeyW}, refusal},
      {"footway, handbrake down", footway, {kDriveKeySpace}, refusal},
      {"its lane, throttle down", along, {kDriveKeyW}, "Autopilot off: you took over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.endDrive();
    editor.startDrive(c.at + vec3(0.0f, 0.3f, 0.0f), float(M_PI) / 2.0f, 8.0f);
    DriveSession& s = *editor.drive;
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_GT(carSpeed(s.car), 5.0f);
    std::vector<int32_t> held = c.held;
    held.push_back(kDriveKeyG);
    frame(held, {kDriveKeyG});
    EXPECT_FALSE(s.autopilot);
    EXPECT_FALSE(s.cruise);
    EXPECT_EQ(s.message, c.message);
    frame();
    EXPECT_FALSE(s.autopilot);
    EXPECT_EQ(s.message, c.message);
  }
}
