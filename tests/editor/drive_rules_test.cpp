/*
 * Drives a car by hand over a small built map and checks what the drive session records: broken
 * traffic rules, lane guidance strips and progress along a route. The fixture builds the roads,
 * refreshes the geometry and starts a drive. Each fixture test then puts the car somewhere and
 * calls the editor's per-frame functions directly, so that time passes only as the test says. The
 * results are read from the session's counters, log, lane and plan. Cases that share a test
 * replace the whole session first where timers or counts would carry over. The ribbon test needs
 * no editor and checks the mesh made from the strips.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive_guidance.h"
#include "drive/drive_session.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "model/country.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

// Straight roads along x from x = -150 to 150 (s = x + 150): a two-way road
// at z = 0 (lane 0 against the reference line, lane 1 along it, 50 km/h),
// two one-way roads of two lanes split by a solid line (z = -40) and by a
// dashed one (z = -80), a one-way road of three lanes whose right lane
// narrows to nothing between s = 108.5 and 110 (z = -120), and a T junction
// of two-way roads around (0, 0, 200).
struct DriveRulesTest : testing::Test {
  Editor editor{nullptr};
  uint32_t twoWay = 0, solid = 0, dashed = 0, narrowing = 0, teeNode = 0;

  // A road has one mark more than it has lanes, and the first and last are its outer edges. Those
  // stay solid, and the given mark goes on the lines between lanes: with two lanes there are three
  // marks and only marks[1] changes.
  static Profile oneWay(int32_t lanes, int32_t mark) {
    Profile p = driveProfile({});
    for (int32_t i = 0; i < lanes; ++i) p.lanes.push_back(driveLane(LaneDriving, 3.5f, 1, 0.0f));
    p.fitToLanes();
    p.marks.assign(p.lanes.size() + 1, MarkSolidWhite);
    for (size_t i = 1; i + 1 < p.marks.size(); ++i) p.marks[i] = mark;
    return p;
  }
  void SetUp() override {
    setCurrentCountry("");  // limits in km/h, whatever an earlier test chose
    Network& net = editor.network;
    Profile limited = twoLaneRoad();
    for (ProfileLane& lane : limited.lanes) lane.speed = 50.0f;
    twoWay = addStraightRoad(net, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f), limited);
    solid = addStraightRoad(net, vec3(-150.0f, 0.0f, -40.0f), vec3(150.0f, 0.0f, -40.0f),
                            oneWay(2, MarkSolidWhite));
    dashed = addStraightRoad(net, vec3(-150.0f, 0.0f, -80.0f), vec3(150.0f, 0.0f, -80.0f),
                             oneWay(2, MarkDashedWhite));
    Profile narrow = oneWay(3, MarkDashedWhite);
    // Shape entries belong to the lane boundaries, so three lanes need four, and entry 3 is the
    // right edge of the last lane. Its offset of -3.5 at s = 110 takes away that lane's whole
    // width.
    narrow.shape.resize(narrow.lanes.size() + 1);
    narrow.shape[3] = {WidthPoint{108.5f, 0.0f, 0}, WidthPoint{110.0f, -3.5f, 0}};
    narrowing =
        addStraightRoad(net, vec3(-150.0f, 0.0f, -120.0f), vec3(150.0f, 0.0f, -120.0f), narrow);
    teeNode = net.addNode(vec3(0.0f, 0.0f, 200.0f));
    net.addRoad(teeNode, net.addNode(vec3(100.0f, 0.0f, 200.0f)), twoLaneRoad());
    net.addRoad(teeNode, net.addNode(vec3(-100.0f, 0.0f, 200.0f)), twoLaneRoad());
    net.addRoad(net.addNode(vec3(0.0f, 0.0f, 300.0f)), teeNode, twoLaneRoad());
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    // The drive starts after the geometry has been refreshed. z = 1.75 is the middle of lane 1,
    // half of a 3.5 m lane from the reference line, and a yaw of half pi faces +x, the way that
    // lane runs.
    editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
    // session() dereferences this pointer without a check, so a drive that failed to start has to
    // stop the test here.
    ASSERT_NE(editor.drive, nullptr);
  }
  void TearDown() override { editor.endDrive(); }
  DriveSession& session() { return *editor.drive; }

  // The car's ground point at (x, z) on a flat map, heading +x (or -x) at speed.
  void placeAt(float x, float z, float speed, bool west = false) {
    // Velocity is derived from the yaw, so the car moves the way it faces. To drive against a
    // lane, a test picks the other lane or sets west. Timers and the log are left as they were.
    CarState& car = session().car;
    car.position = vec3(x, kRideHeight, z);
    car.yaw = west ? -float(M_PI) / 2.0f : float(M_PI) / 2.0f;
    car.velocity = carForward(car.yaw) * speed;
  }
  // Frames of 0.1 s, the car moving on with its speed.
  void driveFor(float seconds) {
    // The small tolerance keeps the rounding of repeated 0.1 steps from adding a frame: 1.2 s
    // gives 12 frames, not 13. The car moves before the rules are checked, so each check sees the
    // new position.
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) {
      session().car.position += session().car.velocity * 0.1f;
      editor.logDriveRules(0.1f);
    }
  }
  // Entries of every kind are returned in log order, so comparing the whole list also shows that
  // nothing else was logged.
  std::vector<std::string> ruleTexts() {
    std::vector<std::string> out;
    for (const DriveLogEntry& e : session().log) out.push_back(e.text);
    return out;
  }
};

std::string roadText(uint32_t id) { return std::to_string(id); }

TEST_F(DriveRulesTest, WrongWayNeedsMoreThanWalkingPaceForMoreThanASecondAndLogsOnce) {
  struct Case {
    float speed, seconds;
    int32_t entries;
  };
  // The first case is long enough but too slow, and the second is fast enough but too short. The
  // third passes both limits, and the fourth shows that going on for 5 s adds no further entry.
  const Case cases[] = {{0.9f, 3.0f, 0}, {1.1f, 0.9f, 0}, {1.1f, 1.2f, 1}, {1.1f, 5.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s for " << c.seconds << " s");
    // This resets the car along with the timers and counts, so placeAt has to come after it.
    session() = DriveSession{};
    placeAt(-20.0f, -1.75f, c.speed);
    driveFor(c.seconds);
    EXPECT_EQ(session().wrongWayCount, c.entries);
    if (c.entries == 1) {
      // Lanes are numbered from 1 in the texts: this is lane index 0, at z = -1.75, which runs
      // towards -x while the car heads +x.
      EXPECT_EQ(ruleTexts(),
                std::vector<std::string>{"Drove against the direction of lane 1 of road " +
                                         roadText(twoWay)});
    }
  }
}

TEST_F(DriveRulesTest, SpeedingHasAThresholdATimeAndAHysteresis) {
  placeAt(-140.0f, 1.75f, 56.0f / 3.6f);
  driveFor(1.9f);
  EXPECT_EQ(session().speedLimit, 50.0f);
  EXPECT_TRUE(session().log.empty());
  // The two calls add up to 2.2 s over the limit, because the timer carries on between them. The
  // entry has to appear between 1.9 s and 2.2 s.
  driveFor(0.3f);
  ASSERT_EQ(ruleTexts(), std::vector<std::string>{"56 km/h where the limit is 50 (road " +
                                                  roadText(twoWay) + ")"});
  // Between the limit and 54.5 km/h the episode goes on.
  placeAt(-60.0f, 1.75f, 52.0f / 3.6f);
  driveFor(1.0f);
  placeAt(-40.0f, 1.75f, 56.0f / 3.6f);
  // Three seconds at 56 km/h would be enough for a new entry, so a count still at 1 shows that the
  // stretch at 52 km/h did not end the episode.
  driveFor(3.0f);
  EXPECT_EQ(session().speedingCount, 1);
  // At the limit it ends, and the next one is logged again.
  placeAt(10.0f, 1.75f, 50.0f / 3.6f);
  driveFor(0.2f);
  EXPECT_EQ(session().speedingTimer, 0.0f);
  placeAt(20.0f, 1.75f, 56.0f / 3.6f);
  driveFor(2.2f);
  EXPECT_EQ(session().speedingCount, 2);
}

TEST_F(DriveRulesTest, LeavingTheRoadCountsOnlyWhenMovingOffEveryRoadAndJunction) {
  struct Case {
    const char* what;
    float x, z, speed;
    int32_t entries;
  };
  // The junction case covers 3 m in 1.5 s, from x = -2 to x = 1, and so passes over the node at x
  // = 0.
  const Case cases[] = {
      {"parked off the road", 0.0f, 20.0f, 0.0f, 0},
      {"moving off the road", 0.0f, 20.0f, 5.0f, 1},
      {"crossing the junction", -2.0f, 201.75f, 2.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session() = DriveSession{};
    placeAt(c.x, c.z, c.speed);
    driveFor(1.5f);
    EXPECT_EQ(session().offRoadCount, c.entries);
    EXPECT_EQ(ruleTexts().size(), size_t(c.entries));
  }
  // The session is replaced for each case, so this is what the last one, the crossing, left
  // behind.
  EXPECT_EQ(session().lastJunction, teeNode);
}

TEST_F(DriveRulesTest, ChangingLanesAcrossASolidLineIsLoggedOnceWellInside) {
  struct Case {
    const char* what;
    float roadZ;
    uint32_t* road;
    int32_t entries;
  };
  const Case cases[] = {{"solid", -40.0f, &solid, 1}, {"dashed", -80.0f, &dashed, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session() = DriveSession{};
    placeAt(-100.0f, c.roadZ - 1.75f, 10.0f);
    driveFor(0.5f);
    // Just over the line, then 0.3 m and 0.5 m inside the right lane.
    for (float t : {0.1f, 0.3f, 0.5f, 1.75f}) {
      // Only z is set, so the car keeps its progress along the road while it is shifted sideways
      // in steps.
      session().car.position.z = c.roadZ + t;
      driveFor(0.2f);
      if (t < 0.4f) {
        // Up to 0.3 m past the line the car still counts as being in the left lane, so drifting
        // over a line and back is not taken for a lane change.
        EXPECT_EQ(session().lastLane.lane, 0);
      }
    }
    EXPECT_EQ(session().lineCrossCount, c.entries);
    // The dashed case must end in lane 1 too: the change is noticed there, but not logged.
    EXPECT_EQ(session().lastLane.lane, 1);
    if (c.entries) {
      EXPECT_EQ(ruleTexts(), std::vector<std::string>{
                                 "Changed lanes across a line that may not be crossed (road " +
                                 roadText(*c.road) + ")"});
    }
  }
}

TEST_F(DriveRulesTest, ARoadReachedWithoutAnyWayOnIsAForbiddenMovement) {
  placeAt(-100.0f, -40.0f + 1.75f, 10.0f);
  driveFor(0.2f);
  // The movement is judged from the last lane the car was in, so that has to be known before the
  // car jumps to the other road.
  ASSERT_EQ(session().lastLane.road, solid);
  placeAt(-100.0f, 1.75f, 10.0f);
  driveFor(0.2f);
  // The entry names the end node of the road that was left, although the car leaves it about 248 m
  // before that end.
  const uint32_t node = editor.network.findRoad(solid)->b;
  EXPECT_EQ(session().movementCount, 1);
  EXPECT_EQ(ruleTexts(),
            std::vector<std::string>{"At node " + std::to_string(node) +
                                     ", went straight on from lane 2 of road " + roadText(solid) +
                                     " onto road " + roadText(twoWay) +
                                     ": not a movement the junction allows"});
  EXPECT_EQ(session().lastLane.road, twoWay);
}

TEST_F(DriveRulesTest, ALaneEndingAheadGivesItsDistanceAndTheSideToMoveTo) {
  // The right lane is whole at s = 108 and gone at s = 110.
  placeAt(-150.0f + 70.0f, -120.0f + 1.75f + 3.5f, 10.0f);
  // A frame of zero length works out the car's place without moving the car or letting time pass.
  editor.logDriveRules(0.0f);
  ASSERT_EQ(session().lane.lane, 2);
  // The distance runs to where the lane is gone, not to where it starts to narrow: 110 - 70 = 40.
  // Side -1 points to the lower lane numbers.
  EXPECT_EQ(session().laneEndsIn, 40.0f);
  EXPECT_EQ(session().moveSide, -1);
  placeAt(-150.0f + 70.0f, -120.0f + 1.75f - 3.5f, 10.0f);
  editor.logDriveRules(0.0f);
  ASSERT_EQ(session().lane.lane, 0);
  // -1 means that the lane does not end ahead, and side 0 that there is no need to move over.
  EXPECT_EQ(session().laneEndsIn, -1.0f);
  EXPECT_EQ(session().moveSide, 0);
}

TEST_F(DriveRulesTest, TheLogKeepsTheNewest200RuleEntries) {
  // Entries 0 to 4 are dropped from the front, leaving 5 to 204. The kind defaults to 1, a rule
  // entry, while arrivals are logged with kind 0.
  for (int32_t i = 0; i < 205; ++i) appendDriveLog(session(), "entry " + std::to_string(i));
  ASSERT_EQ(session().log.size(), 200u);
  EXPECT_EQ(session().log.front().text, "entry 5");
  EXPECT_EQ(session().log.back().text, "entry 204");
  EXPECT_EQ(session().log.back().kind, 1);
}

TEST_F(DriveRulesTest, GuidanceShowsTheLaneAheadAndWarns) {
  const GuidancePalette colours = guidancePalette(false, false, false);
  struct Case {
    const char* what;
    float x, z;
    bool west;
    std::vector<glm::vec4> fills;  // of each strip in order
  };
  // The length of each list is checked as well as its colours. x = 100 is 50 m before the road's
  // end: the two-way road offers a lane back, while the one-way road gets a warning bar instead.
  const Case cases[] = {
      {"far from the end", -140.0f, 1.75f, false, {colours.lane.fill}},
      {"near a road's end: the turn back",
       100.0f,
       1.75f,
       false,
       {colours.lane.fill, colours.lane.fill}},
      {"near a dead end", 100.0f, -40.0f + 1.75f, false, {colours.lane.fill, colours.warning.fill}},
      {"against the lane", 0.0f, 1.75f, true, {colours.warning.fill}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placeAt(c.x, c.z, 5.0f, c.west);
    editor.logDriveRules(0.0f);
    std::vector<GuidanceStrip> strips;
    editor.buildLaneGuidance(strips);
    ASSERT_EQ(strips.size(), c.fills.size());
    for (size_t i = 0; i < strips.size(); ++i) EXPECT_EQ(strips[i].fill, c.fills[i]);
    for (const GuidanceStrip& strip : strips) EXPECT_GE(strip.points.size(), 2u);
  }
  // The dead end's bar lies across the lane's end, wider than the lane.
  placeAt(100.0f, -40.0f + 1.75f, 5.0f);
  editor.logDriveRules(0.0f);
  std::vector<GuidanceStrip> strips;
  editor.buildLaneGuidance(strips);
  ASSERT_EQ(strips.size(), 2u);
  // Half the lane's width plus 0.2 m on each side: 1.75 + 0.2 = 1.95.
  EXPECT_NEAR(strips[1].halfWidths.front(), 3.5f * 0.5f + 0.2f, 1e-4f);
  EXPECT_GT(strips[1].points.front().x, 140.0f);
  editor.laneGuidance = false;
  strips.clear();
  editor.buildLaneGuidance(strips);
  EXPECT_TRUE(strips.empty());
}

TEST(DriveRibbons, EachStripBecomesAFillBetweenTwoEdges) {
  struct Case {
    float halfWidth;
    float edge;  // the edge's width across
  };
  // The edge is 0.16 m wide on the wider strips and shrinks in proportion on the narrow one. For
  // 0.2 it is about 0.107, which leaves a fill from -0.093 to 0.093 instead of edges that nearly
  // meet.
  const Case cases[] = {{1.55f, 0.16f}, {0.4f, 0.16f}, {0.2f, 0.2f * 0.16f / 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfWidth);
    std::vector<GuidanceStrip> strips;
    // A single point has no length to draw, so no strip is added.
    addGuidanceStrip(strips, {vec3(0.0f)}, {c.halfWidth}, glm::vec4(1.0f), glm::vec4(0.5f));
    EXPECT_TRUE(strips.empty());
    addGuidanceStrip(strips, {vec3(0.0f), vec3(10.0f, 0.0f, 0.0f), vec3(20.0f, 0.0f, 0.0f)},
                     {c.halfWidth}, glm::vec4(1.0f), glm::vec4(0.5f));
    LineMesh mesh;
    appendGuidanceRibbons(mesh, strips);
    // Three bands of two vertices a point and two triangles a gap.
    ASSERT_EQ(mesh.positions.size(), 18u);
    EXPECT_EQ(mesh.colours.size(), 18u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    // Along +x the lateral axis is +z: the fill band runs from -w + edge to w - edge.
    EXPECT_NEAR(mesh.positions[0].z, -c.halfWidth + c.edge, 1e-5f);
    EXPECT_NEAR(mesh.positions[1].z, c.halfWidth - c.edge, 1e-5f);
    EXPECT_EQ(mesh.colours[0], glm::vec4(1.0f));
    // Each band takes six vertices: the fill has 0 to 5, the left edge 6 to 11 and the right edge
    // 12 to 17. Vertex 6 is therefore the outer left corner and 13 the outer right one.
    EXPECT_NEAR(mesh.positions[6].z, -c.halfWidth, 1e-5f);
    EXPECT_EQ(mesh.colours[6], glm::vec4(0.5f));
    EXPECT_NEAR(mesh.positions[13].z, c.halfWidth, 1e-5f);
    EXPECT_EQ(mesh.indices[0], 0u);
    EXPECT_EQ(mesh.indices[2], 3u);
  }
}

// Navigation over map routes on the two-way road's lane 1.
struct DriveNavigationTest : DriveRulesTest {
  // Stations are s values, so 150 is x = 0. Any routes set before are replaced, and the new one is
  // selected for navigation.
  void route(std::vector<float> stations) {
    Route r;
    r.name = "Route";
    for (float s : stations) r.points.push_back(LanePos{twoWay, 1, s, 0.0f});
    editor.network.routes = {r};
    editor.navRouteIndex = 0;
  }
};

TEST_F(DriveNavigationTest, ReachingTheOnlyWaypointArrives) {
  route({150.0f});
  placeAt(-5.0f, 1.75f, 5.0f);
  editor.logDriveRules(0.0f);
  editor.updateNavigation(7.0);
  const DriveSession& s = session();
  EXPECT_TRUE(s.arrived);
  EXPECT_EQ(s.message, "Arrived: the end of Route");
  // The message stays up for 5 s from the time passed in: 7 + 5 = 12.
  EXPECT_DOUBLE_EQ(s.messageUntil, 12.0);
  ASSERT_EQ(s.log.size(), 1u);
  EXPECT_EQ(s.log[0].text, "Arrived at the end of Route");
  EXPECT_EQ(s.log[0].kind, 0);
  EXPECT_TRUE(s.plan.legs.empty());
}

TEST_F(DriveNavigationTest, AWaypointCountsWithin9mAcrossAnd3mUpOrDown) {
  struct Case {
    float ahead, below;
    bool reached;
  };
  const Case cases[] = {
      {8.9f, 0.0f, true}, {8.9f, 3.5f, false}, {9.1f, 0.0f, false}, {3.0f, 2.9f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ahead << " m ahead, " << c.below << " m below");
    session() = DriveSession{};
    route({150.0f, 250.0f, 280.0f});
    placeAt(-c.ahead, 1.75f, 5.0f);
    // Raising the car is what puts the waypoint that far below it.
    session().car.position.y += c.below;
    editor.updateNavigation(1.0);
    // The index counts from 0 and the message from 1, so reaching the first waypoint gives index 1
    // and "Waypoint 1 of 3".
    EXPECT_EQ(session().nextWaypoint, c.reached ? 1 : 0);
    EXPECT_EQ(session().message, c.reached ? "Waypoint 1 of 3" : "");
  }
}

// The route's end counts on its own lane the way that lane runs: across the
// road from it, within the reach, the car has not got there.
TEST_F(DriveNavigationTest, TheGoalCountsOnlyOnItsLaneTheWayItRuns) {
  struct Case {
    const char* name;
    float z;
    bool west;
    bool onJunction;  // the car's place this frame: a junction's surface
    bool arrived;
  };
  // From the other lane the goal is 3 m along and 3.5 m across, about 4.6 m away. That is within
  // the 9 m reach, so only the lane and the heading can refuse it.
  const Case cases[] = {{"on its lane", 1.75f, false, false, true},
                        {"on the other lane", -1.75f, true, false, false},
                        {"on its lane, against it", 1.75f, true, false, false},
                        {"on the other lane, against it", -1.75f, false, false, false},
                        {"last well inside its lane", 1.75f, false, true, true},
                        {"last well inside the other lane", -1.75f, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session() = DriveSession{};
    route({150.0f});
    placeAt(-3.0f, c.z, 2.0f, c.west);
    editor.logDriveRules(0.0f);
    // Clearing the current lane after the rules have run leaves lastLane in place, and that then
    // decides whether the goal counts.
    if (c.onJunction) session().lane = LaneLocation{};
    editor.updateNavigation(7.0);
    EXPECT_EQ(session().arrived, c.arrived);
    EXPECT_EQ(session().message, c.arrived ? "Arrived: the end of Route" : "");
  }
}

TEST_F(DriveNavigationTest, ThePlanIsMadeAgainAtMostOnceASecondUnlessTheLaneChanges) {
  route({250.0f});
  placeAt(-100.0f, 1.75f, 5.0f);
  editor.logDriveRules(0.0f);
  editor.updateNavigation(10.0);
  EXPECT_TRUE(session().plan.ok);
  EXPECT_DOUBLE_EQ(session().lastPlanTime, 10.0);
  // 0.9 s after the last plan is too soon, and 1.05 s after it is late enough.
  editor.updateNavigation(10.9);
  EXPECT_DOUBLE_EQ(session().lastPlanTime, 10.0);
  editor.updateNavigation(11.05);
  EXPECT_DOUBLE_EQ(session().lastPlanTime, 11.05);
  // Into the other lane, against it: the old plan stays.
  placeAt(-90.0f, -1.75f, 5.0f);
  editor.logDriveRules(0.0f);
  editor.updateNavigation(11.1);
  EXPECT_DOUBLE_EQ(session().lastPlanTime, 11.05);
  editor.navigate = false;
  // With navigation switched off, the next update drops the plan, so no old route is left to
  // follow.
  editor.updateNavigation(11.2);
  EXPECT_TRUE(session().plan.legs.empty());
}

}  // namespace

namespace {

TEST_F(DriveNavigationTest, AFollowedRouteTakesThePlaceOfTheLaneStrip) {
  route({280.0f});
  placeAt(-140.0f, 1.75f, 5.0f);
  editor.logDriveRules(0.0f);
  editor.updateNavigation(1.0);
  ASSERT_FALSE(session().plan.legs.empty());
  std::vector<GuidanceStrip> strips;
  editor.buildLaneGuidance(strips);
  const GuidancePalette colours = guidancePalette(false, false, false);
  // A single strip in the route's colour means that the lane strip is left out, not drawn
  // underneath.
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].fill, colours.route.fill);
  EXPECT_FLOAT_EQ(strips[0].halfWidths.front(), 1.55f);
  EXPECT_GT(strips[0].points.back().x, strips[0].points.front().x);
}

}  // namespace
