/*
 * Checks the texts and colours that the driving display derives from a DriveSession: guidance
 * cards, assist badge, replay line, lane position and scenario results. The fixture supplies one
 * road and a session whose fields the tests write by hand, so no car is stepped here; cards()
 * passes them to guidanceCards and the tests compare what comes back. Rows of a table share one
 * session, so a row has to set the fields it depends on.
 */
#include "drive/drive_hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/country.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

// A straight two-way road with a footway on its right, and a drive on it.
struct HudCardsTest : testing::Test {
  DriveMap map;
  LaneGraph graph;
  DriveSession session;
  uint32_t road = 0;

  // Lane indexes follow the profile from left to right: 0 runs towards -x, 1 towards +x and 2 is
  // the footway. The car is put at s 60 of lane 1 by hand, and the route distances expected below
  // count from there.
  void SetUp() override {
    road = addStraightRoad(
        map.net, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
        driveProfile({driveLane(LaneDriving, 3.5f, -1, 0.0f), driveLane(LaneDriving, 3.5f, 1, 0.0f),
                      driveLane(LaneSidewalk, 2.0f, 0, 0.15f)}));
    map.update();
    graph = LaneGraph(map.net, map.geo);
    session.lane.road = road;
    session.lane.lane = 1;
    session.lane.s = 60.0f;
    session.lane.travel = 1;
    session.lane.drivable = 1;
  }
  // The first switch governs the lane cards and the second the route cards; the session's own
  // message needs neither. The time now matters for that message, so other tests leave it at 0.
  std::vector<GuidanceCard> cards(const std::vector<LanePos>& route = {}, HudSwitches switches = {},
                                  double now = 0.0) {
    return guidanceCards(session, map.net, &graph, route, switches, now);
  }
  static std::vector<std::string> titles(const std::vector<GuidanceCard>& cards) {
    std::vector<std::string> out;
    for (const GuidanceCard& c : cards) out.push_back(c.title);
    return out;
  }
  RouteLeg leg(float s0, float s1, int32_t lane = 1, uint8_t turn = 0, int32_t waypoint = -1) {
    RouteLeg l;
    l.road = road;
    l.lane = lane;
    l.dir = 1;
    l.s0 = s0;
    l.s1 = s1;
    l.turn = turn;
    l.waypoint = waypoint;
    return l;
  }
};

TEST_F(HudCardsTest, LaneStateCards) {
  struct Case {
    const char* what;
    uint32_t road;
    int32_t lane;
    bool drivable, wrongWay;
    uint32_t junction;
    float speed, offRoad;
    std::vector<std::string> expected;
  };
  // Rows stand on both sides of a limit: on the footway 0.5 m/s gives no card and 2 m/s does, and
  // off the road 0.4 s on the timer is tolerated but 0.6 s is not. The junction row has 3 s on
  // that timer and still expects nothing, so being in a junction must suppress the card.
  const Case cases[] = {
      {"on its lane", 1, 1, true, false, 0, 10.0f, 0.0f, {}},
      {"against its lane", 1, 0, true, true, 0, 10.0f, 0.0f, {"Wrong way"}},
      {"standing on the footway", 1, 2, false, false, 0, 0.5f, 0.0f, {}},
      {"driving on the footway", 1, 2, false, false, 0, 2.0f, 0.0f, {"Not a lane for traffic"}},
      {"just off the road", 0, -1, false, false, 0, 5.0f, 0.4f, {}},
      {"off the road a while", 0, -1, false, false, 0, 5.0f, 0.6f, {"Off the road"}},
      {"in a junction", 0, -1, false, false, 7, 5.0f, 3.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table's road is a flag, not an id: 1 is swapped for the id the network gave the
    // fixture's road.
    session.lane.road = c.road ? road : 0;
    session.lane.lane = c.lane;
    session.lane.drivable = c.drivable;
    session.lane.wrongWay = c.wrongWay;
    session.lane.junction = c.junction;
    session.car.velocity = vec3(c.speed, 0.0f, 0.0f);
    session.offRoadTimer = c.offRoad;
    const std::vector<GuidanceCard> got = cards({}, HudSwitches{true, false});
    EXPECT_EQ(titles(got), c.expected);
  }
  // The rows compare titles, so the footway card is built again for its detail and colour. The
  // last row left the car without a road or lane, hence the resetting; its junction 7 stays set
  // and must not hide this card.
  session.lane.road = road;
  session.lane.lane = 2;
  session.lane.drivable = 0;
  session.lane.wrongWay = 0;
  session.car.velocity = vec3(2.0f, 0.0f, 0.0f);
  const std::vector<GuidanceCard> footway = cards({}, HudSwitches{true, false});
  ASSERT_EQ(footway.size(), 1u);
  EXPECT_EQ(footway[0].detail, laneType(LaneSidewalk)->name);
  EXPECT_EQ(footway[0].colour, kCardAmber);
}

TEST_F(HudCardsTest, LaneEndsCardOnlyWithLaneGuidance) {
  session.laneEndsIn = 84.4f;
  session.moveSide = -1;
  const std::vector<GuidanceCard> on = cards({}, HudSwitches{true, false});
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].title, "Your lane ends in 84 m");
  EXPECT_EQ(on[0].detail, "Move over to the left");
  EXPECT_TRUE(cards({}, HudSwitches{false, false}).empty());
}

TEST_F(HudCardsTest, RouteInstructionAndItsDistance) {
  // The side of a lane change comes from the lane of the leg before it: from lane 1, a leg on lane
  // 0 is a change to the left and one on lane 2 a change to the right.
  RouteLeg change = leg(50, 90, 0);
  change.laneChange = 1;
  RouteLeg changeBack = leg(50, 90, 2);
  changeBack.laneChange = 1;
  // A distance is the rest of the first leg plus the legs before the instruction. The change to
  // the left has 100 - 60 = 40 m and then a 50 m leg, so 90 m; the route's end has 40 + 150 = 190
  // m. A turn 3.2 km off is too far to announce, and the card falls back to following the road.
  struct Case {
    const char* what;
    std::vector<RouteLeg> legs;
    int32_t nextWaypoint;
    std::string title, detail;
  };
  // The car is at s 60 on the first leg.
  const Case cases[] = {
      {"a turn 940 m ahead", {leg(0, 1000), leg(0, 50, 1, TurnLeft)}, 0, "Turn left", "In 940 m"},
      {"a turn 960 m ahead",
       {leg(0, 1020), leg(0, 50, 1, TurnRight)},
       0,
       "Turn right",
       "In 1.0 km"},
      {"a turn 3.2 km ahead", {leg(0, 3260), leg(0, 50, 1, TurnLeft)}, 0, "Follow the road", ""},
      {"a U-turn", {leg(0, 100), leg(0, 50, 1, TurnU)}, 0, "Make a U-turn", "In 40 m"},
      {"a change to the left after a leg",
       {leg(0, 100), leg(0, 50), change},
       0,
       "Change to the lane on your left",
       "In 90 m"},
      {"a change to the right",
       {leg(0, 100), changeBack},
       0,
       "Change to the lane on your right",
       "In 40 m"},
      {"the route's end after a straight leg",
       {leg(0, 100), leg(100, 250, 1, 0, 0)},
       1,
       "The end of the route",
       "In 190 m"},
      {"no instruction", {leg(0, 100)}, 0, "Follow the road", ""},
  };
  const std::vector<LanePos> route = {LanePos{road, 1, 0.0f, 0.0f}, LanePos{road, 1, 250.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.plan.legs = c.legs;
    session.nextWaypoint = c.nextWaypoint;
    const std::vector<GuidanceCard> got = cards(route, HudSwitches{false, true});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, c.title);
    EXPECT_EQ(got[0].detail, c.detail);
    EXPECT_EQ(got[0].colour, kCardBlue);
  }
}

TEST_F(HudCardsTest, NoLegalRouteOnlyOnceAPlanWasTried) {
  const std::vector<LanePos> route = {LanePos{road, 1, 0.0f, 0.0f}, LanePos{road, 1, 250.0f, 0.0f}};
  session.plan.message = "waypoint 2 cannot be reached";
  // A negative lastPlanTime means that no plan was tried, so a message alone must not raise the
  // card. Time 0 already counts as tried.
  session.lastPlanTime = -1.0;
  EXPECT_TRUE(cards(route, HudSwitches{false, true}).empty());
  session.lastPlanTime = 0.0;
  const std::vector<GuidanceCard> got = cards(route, HudSwitches{false, true});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "No legal route from here");
  EXPECT_EQ(got[0].detail, session.plan.message);
  EXPECT_EQ(got[0].colour, kCardRed);
  session.arrived = true;
  EXPECT_TRUE(cards(route, HudSwitches{false, true}).empty());
  EXPECT_TRUE(cards({}, HudSwitches{false, true}).empty());
}

TEST_F(HudCardsTest, MessageUntilItsTime) {
  session.message = "Autopilot on";
  // The end time is exclusive: the message shows at 11.9 and is gone at exactly 12.0.
  session.messageUntil = 12.0;
  EXPECT_EQ(titles(cards({}, HudSwitches{false, false}, 11.9)),
            std::vector<std::string>{"Autopilot on"});
  EXPECT_TRUE(cards({}, HudSwitches{false, false}, 12.0).empty());
}

TEST(DriveHud, GuidanceDistances) {
  // Metres are rounded to tens, so 944 reads 940. Somewhere between 950 and 960 the text changes
  // to kilometres with one decimal, and a negative distance is held at 0.
  const std::pair<float, const char*> cases[] = {{940.0f, "In 940 m"}, {944.0f, "In 940 m"},
                                                 {950.0f, "In 950 m"}, {960.0f, "In 1.0 km"},
                                                 {-3.0f, "In 0 m"},    {2449.0f, "In 2.4 km"}};
  for (const auto& [metres, text] : cases) EXPECT_EQ(guidanceDistance(metres), text) << metres;
}

TEST(DriveHud, SpeedLimitFigures) {
  EXPECT_FALSE(overSpeedLimit(52.0f, 50.0f));
  EXPECT_FALSE(overSpeedLimit(54.4f, 50.0f));
  EXPECT_TRUE(overSpeedLimit(55.0f, 50.0f));
  EXPECT_FALSE(overSpeedLimit(200.0f, 0.0f));
  EXPECT_TRUE(showNextLimitSign(0.0f));
  EXPECT_TRUE(showNextLimitSign(399.0f));
  EXPECT_FALSE(showNextLimitSign(400.0f));
  EXPECT_FALSE(showNextLimitSign(-1.0f));
  EXPECT_EQ(gearLabel(-1), "R");
  EXPECT_EQ(gearLabel(0), "N");
  EXPECT_EQ(gearLabel(3), "3");
}

TEST(DriveHud, AssistBadgeInTheCountrysUnit) {
  DriveSession s;
  s.autopilot = true;
  s.assistSpeed = 50.0f / 3.6f;
  setCurrentCountry("");
  EXPECT_EQ(assistBadge(s), "AUTOPILOT  50 km/h");
  setCurrentCountry("US");
  s.autopilot = false;
  s.cruise = true;
  s.assistNoLimit = true;
  EXPECT_EQ(assistBadge(s), "CRUISE  31 mph  (no limit set)");
  // The country outlives this test, so the setting of the first check is put back.
  setCurrentCountry("");
}

TEST(DriveHud, ReplayLabelsAndTheFindingOnScreen) {
  EXPECT_EQ(replaySpeedLabel(true, 0.25f), "paused");
  EXPECT_EQ(replaySpeedLabel(false, 0.25f), "x0.25");
  EXPECT_EQ(replaySpeedLabel(false, 0.5f), "x0.50");
  EXPECT_EQ(replaySpeedLabel(false, 1.0f), "x1");
  EXPECT_EQ(replaySpeedLabel(false, 4.0f), "x4.00");
  EXPECT_EQ(replaySpeedLabel(false, 3.0278f), "x3.02");

  DriveVerdict v;
  v.findings.resize(2);
  v.findings[0].start = 5.0f;
  v.findings[0].end = 6.0f;
  v.findings[1].start = 7.0f;
  v.findings[1].end = 8.0f;
  // A finding is on screen from 2 s before its start to 2 s after its end: 3 to 8 s for the first
  // and 5 to 10 s for the second. At 6 s both apply and the later one wins.
  const std::pair<float, int32_t> cases[] = {
      {2.9f, -1}, {3.0f, 0}, {6.0f, 1}, {10.0f, 1}, {10.1f, -1}};
  for (const auto& [t, index] : cases) EXPECT_EQ(replayFindingAt(v, t), index) << t;

  DriveSession s;
  s.replay = std::make_shared<AutopilotRun>();
  s.replay->samples.resize(2);
  s.replay->samples[1].time = 41.0f;
  s.replayTime = 3.24;
  s.replaySpeed = 0.25f;
  EXPECT_EQ(replayStateLine(s), "HIGHLIGHTS  x0.25  3.2 / 41.0 s");
  s.replayRealSpeed = true;
  s.replayPaused = true;
  EXPECT_EQ(replayStateLine(s), "REPLAY  paused  3.2 / 41.0 s");
}

TEST(DriveHud, LanePositionLines) {
  ExportedRoad exported;
  exported.found = true;
  exported.road = 12;
  exported.sOffset = 40.0;
  // laneIds is indexed by the map's lane: lane 1 gives id -1, and lane 2 lies past the end and
  // must read as not exported. s is shifted by sOffset, 52.5 - 40 = 12.5, and t changes sign
  // because OpenDRIVE counts it positive to the left.
  exported.laneIds = {1, -1};
  LaneLocation at;
  at.road = 3;
  at.lane = 1;
  at.s = 52.5f;
  at.t = 1.25f;
  EXPECT_EQ(lanePositionLine(at, exported),
            "OpenDRIVE   road 12   lane -1   s 12.50 m   t -1.25 m");
  at.lane = 2;
  EXPECT_EQ(lanePositionLine(at, exported), "OpenDRIVE   (this road is not exported)");
  at.lane = 1;
  EXPECT_EQ(lanePositionLine(at, ExportedRoad{}), "OpenDRIVE   (this road is not exported)");
  at.road = 0;
  EXPECT_EQ(lanePositionLine(at, exported), "Not on a road");
  at.junction = 9;
  EXPECT_EQ(lanePositionLine(at, exported),
            "In junction 9 (OpenDRIVE: on one of its connecting roads)");
}

TEST_F(HudCardsTest, LaneDetailLine) {
  // 0.5 m right of lane 1's centre, turned 10 degrees to the right (+z)
  // of the lane, which runs along +x.
  const Profile& p = map.net.findRoad(road)->profile;
  session.lane.t = 0.5f * (p.boundaryAt(1, 60.0f) + p.boundaryAt(2, 60.0f)) + 0.5f;
  // Yaw 90 degrees faces +x, so the car stands at 100. A turn to the right is printed as negative,
  // hence -10.0 deg.
  const float yaw = float(M_PI) / 2.0f + 10.0f * float(M_PI) / 180.0f;
  EXPECT_EQ(laneDetailLine(map.net, map.geo, session.lane, yaw),
            "map road " + std::to_string(road) +
                ", lane 2 of 3   +0.50 m from the lane centre   heading -10.0 deg to the lane");
  // Without a lane there is no centre or direction to measure from, so both figures are 0. The
  // printed lane is the index plus one, which turns -1 into 0.
  session.lane.lane = -1;
  EXPECT_EQ(laneDetailLine(map.net, map.geo, session.lane, yaw),
            "map road " + std::to_string(road) +
                ", lane 0 of 3   +0.00 m from the lane centre   heading +0.0 deg to the lane");
  session.lane.road = 0;
  EXPECT_EQ(laneDetailLine(map.net, map.geo, session.lane, yaw), "");
}

TEST(DriveHud, ScenarioLinesNameTheOtherPartyOfTheEgosCollisions) {
  Scenario sc;
  sc.actors.resize(3);
  sc.actors[0].name = "Ego";
  sc.actors[1].name = "Lead";
  sc.actors[2].name = "Walker";
  ScenarioRun run;
  // The ego is actor 0 and may be on either side of a contact, as in the third one. The second is
  // between Lead and Walker and must be left out, and a negative index such as -3 stands for
  // traffic instead of an actor.
  run.contacts = {SimContact{3.2f, 0, 1, vec3(0.0f)}, SimContact{4.0f, 1, 2, vec3(0.0f)},
                  SimContact{5.0f, 2, 0, vec3(0.0f)}, SimContact{6.5f, 0, -3, vec3(0.0f)}};
  CriterionResult pass, fail;
  pass.passed = true;
  fail.passed = false;
  pass.text = "Reached the goal";
  fail.text = "No collision";
  run.results = {pass, fail};
  const std::vector<ScenarioHudLine> lines = scenarioHudLines(sc, 0, run);
  std::vector<std::string> texts;
  for (const ScenarioHudLine& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Collision with Lead at 3.2 s",
                                             "Collision with Walker at 5.0 s",
                                             "Collision with traffic at 6.5 s",
                                             "pass   Reached the goal", "fail   No collision"}));
  EXPECT_EQ(lines[3].kind, 1);
  EXPECT_EQ(lines[4].kind, 2);
}

}  // namespace
