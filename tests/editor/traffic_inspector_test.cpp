// The Traffic Inspector's builders and edits without the interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "editor/editor.h"
#include "editor/traffic.h"
#include "model/enums.h"
#include "support/traffic_editor.h"

using namespace tarvane;

namespace {

// Reduces a plan to its road lists for easy comparison, and on the way checks that each phase has
// the default times of 25, 3 and 2.
std::vector<std::vector<uint32_t>> phaseRoads(const std::vector<SignalPhase>& phases) {
  std::vector<std::vector<uint32_t>> out;
  for (const SignalPhase& p : phases) {
    out.push_back(p.roads);
    EXPECT_EQ(p.green, 25.0f);
    EXPECT_EQ(p.yellow, 3.0f);
    EXPECT_EQ(p.allRed, 2.0f);
  }
  return out;
}

std::vector<int32_t> dirs(const Profile& p) {
  std::vector<int32_t> out;
  for (const ProfileLane& l : p.lanes) out.push_back(l.dir);
  return out;
}

}  // namespace

// On the crossroads 6 faces 7 and 8 faces 9, which gives two phases. On the tee 5 faces 7, and
// road 6 has no partner, so it gets a phase of its own.
TEST(TrafficInspector, PhasesPairOppositeApproaches) {
  using Phases = std::vector<std::vector<uint32_t>>;
  const TrafficEditor cross;
  const TrafficEditor tee(teeJunction());
  const Editor& c = *cross.editor;
  const Editor& t = *tee.editor;
  EXPECT_EQ(phaseRoads(oppositeApproachPhases(c.network, c.geoCache, cross.node)),
            (Phases{{6, 7}, {8, 9}}));
  EXPECT_EQ(phaseRoads(oppositeApproachPhases(t.network, t.geoCache, tee.node)),
            (Phases{{5, 7}, {6}}));
  EXPECT_EQ(phaseRoads(phasePerApproach(c.network, cross.node)), (Phases{{6}, {7}, {8}, {9}}));
  // Roads without geometry get no phase.
  GeoCache empty;
  EXPECT_TRUE(oppositeApproachPhases(c.network, empty, cross.node).empty());
  // A node that does not exist gives an empty plan rather than an error.
  EXPECT_TRUE(oppositeApproachPhases(c.network, c.geoCache, 999).empty());
}

// Lanes that carry traffic are split at half their number, rounded down: of three, the first goes
// one way and the other two the opposite way. Driving on the left swaps the signs, and sidewalks
// stay at 0. A one-way choice ignores the side, so A to B gives 1 even with left set.
TEST(TrafficInspector, TwoWayKeepsEachDirectionOnItsSide) {
  const ProfileLane walk = laneOfType(LaneSidewalk, 2.0f, 0);
  const ProfileLane car = laneOfType(LaneDriving, 3.5f, 0);
  const ProfileLane bike = laneOfType(LaneBike, 1.5f, 0);
  struct Case {
    const char* name;
    std::vector<ProfileLane> lanes;
    int32_t choice;
    bool left;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"three lanes, right", {car, car, car}, DirectionTwoWay, false, {-1, 1, 1}},
      {"three lanes, left", {car, car, car}, DirectionTwoWay, true, {1, -1, -1}},
      {"sidewalks count, keep none", {walk, car, car, walk}, DirectionTwoWay, false, {0, -1, 1, 0}},
      {"sidewalks, left", {walk, car, car, walk}, DirectionTwoWay, true, {0, 1, -1, 0}},
      {"bikes carry traffic", {bike, car, car, bike}, DirectionTwoWay, false, {-1, -1, 1, 1}},
      {"one way A to B", {walk, car, car, walk}, DirectionAToB, true, {0, 1, 1, 0}},
      {"one way B to A", {walk, car, car, walk}, DirectionBToA, false, {0, -1, -1, 0}},
  };
  for (const Case& c : cases) {
    Profile p;
    p.lanes = c.lanes;
    // The lanes were replaced directly, so the profile is fitted to the new number of lanes before
    // it is edited.
    p.fitToLanes();
    setLaneDirections(p, c.choice, c.left);
    EXPECT_EQ(dirs(p), c.expected) << c.name;
  }
}

TEST(TrafficInspector, TwoWayOnALeftHandMapDrivesOnTheLeft) {
  for (const char* country : {"", "GB"}) {
    TrafficEditor t;
    Editor& e = *t.editor;
    e.network.country = country;
    Road& road = *e.network.findRoad(6);
    // Clearing the directions first shows that the edit goes by lane type: a driving lane at 0
    // still receives a direction, and nothing of the old layout can pass the check.
    for (ProfileLane& lane : road.profile.lanes) lane.dir = 0;
    e.traffic.roads = {6};
    setRoadDirections(e, DirectionTwoWay);
    // An empty country drives on the right and GB on the left, so the same edit gives mirrored
    // signs.
    const std::vector<int32_t> expected =
        country[0] ? std::vector<int32_t>{0, 1, -1, 0} : std::vector<int32_t>{0, -1, 1, 0};
    EXPECT_EQ(dirs(e.network.findRoad(6)->profile), expected) << country;
    EXPECT_EQ(e.undoStepCount(), 1u);
    EXPECT_TRUE(e.dirty);
    EXPECT_TRUE(e.geoCache.dirtyRoads.count(6));
  }
}

TEST(TrafficInspector, SpeedsWithinHalfAKilometreAnHourAreOneValue) {
  struct Case {
    float first, second;
    bool mixed;
  };
  // 50 and 50.4 differ by 0.4 and count as one value, whichever comes first, while 50 and 51 are
  // mixed. The reference is the speed found on the first road, not an average.
  for (const Case c : {Case{50.0f, 50.4f, false}, Case{50.0f, 51.0f, true},
                       Case{50.4f, 50.0f, false}, Case{0.0f, 0.0f, false}}) {
    TrafficEditor t;
    Editor& e = *t.editor;
    // Lane 2 runs in direction 1 on these roads and lane 1 in direction -1, so only the query for
    // direction 1 sees the speeds set here.
    e.network.findRoad(6)->profile.lanes[2].speed = c.first;
    e.network.findRoad(7)->profile.lanes[2].speed = c.second;
    const DirectionSpeed along = directionSpeed(e.network, {6, 7}, 1);
    EXPECT_TRUE(along.any);
    EXPECT_EQ(along.reference, c.first);
    EXPECT_EQ(along.mixed, c.mixed) << c.first << " " << c.second;
    // The other way has its own lanes, both without a limit.
    const DirectionSpeed back = directionSpeed(e.network, {6, 7}, -1);
    // A speed of 0 still counts as found: any tells that lanes run this way, not that they have a
    // limit.
    EXPECT_TRUE(back.any && !back.mixed);
    EXPECT_EQ(back.reference, 0.0f);
  }
  // Lanes without a direction carry no traffic to limit.
  TrafficEditor t;
  for (ProfileLane& lane : t.editor->network.findRoad(6)->profile.lanes) lane.dir = 0;
  EXPECT_FALSE(directionSpeed(t.editor->network, {6}, 1).any);
  EXPECT_FALSE(directionSpeed(t.editor->network, {6}, -1).any);
}

TEST(TrafficInspector, EditsReachEverySelectedNodeAsOneStep) {
  TrafficEditor t;
  Editor& e = *t.editor;
  Node& junction = *e.network.findNode(t.node);
  // Holds a U-turn that is already banned and a pair stored twice. Banning U-turns must add the
  // missing ones without repeating 6 to 6, and must leave the double pair alone.
  junction.banned = {{6, 6}, {7, 8}, {7, 8}};
  e.traffic.nodes = {t.node, 2};
  setTrafficControl(e, ControlSignals);
  EXPECT_EQ(e.network.findNode(t.node)->control, ControlSignals);
  EXPECT_EQ(e.network.findNode(2)->control, ControlSignals);
  banUTurns(e);
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(e.network.findNode(t.node)->banned,
            (Pairs{{6, 6}, {7, 8}, {7, 8}, {7, 7}, {8, 8}, {9, 9}}));
  EXPECT_EQ(e.network.findNode(2)->banned, (Pairs{{6, 6}}));  // the west end of road 6
  // Ticking a cell takes every copy of the pair away.
  setMovementAllowed(e, t.node, 7, 8, true);
  EXPECT_EQ(e.network.findNode(t.node)->banned, (Pairs{{6, 6}, {7, 7}, {8, 8}, {9, 9}}));
  setMovementAllowed(e, t.node, 9, 6, false);
  EXPECT_EQ(e.network.findNode(t.node)->banned.back(), (std::pair<uint32_t, uint32_t>{9, 6}));
  allowEveryTurn(e);
  EXPECT_TRUE(e.network.findNode(t.node)->banned.empty());
  EXPECT_TRUE(e.network.findNode(2)->banned.empty());
  pairOppositeApproaches(e);
  EXPECT_EQ(e.network.findNode(t.node)->phases.size(), 2u);
  onePhasePerApproach(e);
  EXPECT_EQ(e.network.findNode(t.node)->phases.size(), 4u);
  // Seven edits were made, and the ones that reached both nodes still took a single step each, so
  // one undo takes back the whole edit.
  EXPECT_EQ(e.undoStepCount(), 7u);
  EXPECT_TRUE(e.dirty);
  for (const uint32_t road : {6u, 7u, 8u, 9u}) EXPECT_TRUE(e.geoCache.dirtyRoads.count(road));
}

TEST(TrafficInspector, LaneDirectionsAndSpeedsOfTheSelectedRoads) {
  TrafficEditor t;
  Editor& e = *t.editor;
  e.traffic.roads = {6, 7};
  reverseEveryLane(e);
  EXPECT_EQ(dirs(e.network.findRoad(6)->profile), (std::vector<int32_t>{0, 1, -1, 0}));
  EXPECT_EQ(dirs(e.network.findRoad(7)->profile), (std::vector<int32_t>{0, 1, -1, 0}));
  setTrafficLaneDirection(e, 6, 1, 0);
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[1].dir, 0);
  setTrafficLaneDirection(e, 6, 9, 1);  // no such lane: no step
  EXPECT_EQ(e.undoStepCount(), 2u);
  // After the reversal lane 2 is the one running in direction -1, so the speed lands there on both
  // roads. Lane 1 of road 7 runs the other way and keeps 0.
  setDirectionSpeed(e, -1, 70.0f);
  EXPECT_EQ(e.network.findRoad(6)->profile.lanes[2].speed, 70.0f);
  EXPECT_EQ(e.network.findRoad(7)->profile.lanes[2].speed, 70.0f);
  EXPECT_EQ(e.network.findRoad(7)->profile.lanes[1].speed, 0.0f);
  EXPECT_EQ(e.undoStepCount(), 3u);
}

// The simple signal plan's buttons: one step each, the plan changed, the
// dirty flag and the junction's roads marked; a phase or node that is gone
// takes no step.
TEST(TrafficInspector, PhaseEditsAreOneStepEach) {
  TrafficEditor t;
  Editor& e = *t.editor;
  // Looks the node up again on every call and returns a copy, so a plan read before an edit is not
  // changed by it.
  auto phases = [&] { return e.network.findNode(t.node)->phases; };
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  // The rows run in order on one editor and build on each other. From {6}, {7}, {8}, {9} an empty
  // phase is added, the second becomes {7, 8}, the first loses road 6, and then the first is
  // removed.
  const Case cases[] = {
      {"add", [&] { addTrafficPhase(e, t.node); }},
      {"green on", [&] { setTrafficPhaseRoad(e, t.node, 1, 8, true); }},
      {"green off", [&] { setTrafficPhaseRoad(e, t.node, 0, 6, false); }},
      {"remove", [&] { removeTrafficPhase(e, t.node, 0); }},
  };
  onePhasePerApproach(e);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SignalPhase> before = phases();
    const size_t steps = e.undoStepCount();
    // The edits before have left these marks set, so they are cleared to prove that this edit sets
    // them itself.
    e.dirty = false;
    e.geoCache.dirtyRoads.clear();
    c.edit();
    EXPECT_EQ(e.undoStepCount(), steps + 1);
    EXPECT_TRUE(e.dirty);
    for (const uint32_t road : {6u, 7u, 8u, 9u}) EXPECT_TRUE(e.geoCache.dirtyRoads.count(road));
    const std::vector<SignalPhase> after = phases();
    // The sizes are compared first because std::equal reads as many phases from before as after
    // has, which would run past the end once a phase was added.
    EXPECT_FALSE(after.size() == before.size() &&
                 std::equal(after.begin(), after.end(), before.begin(),
                            [](const SignalPhase& a, const SignalPhase& b) {
                              return a.roads == b.roads && a.green == b.green;
                            }));
  }
  const std::vector<SignalPhase> plan = phases();
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan.back().roads, std::vector<uint32_t>{});  // the added phase
  EXPECT_EQ(plan.back().green, 25.0f);
  EXPECT_EQ(plan[0].roads, (std::vector<uint32_t>{7, 8}));  // the second phase before
  e.undo();
  // Undo brings back the phase removed last, so the plan has five again and index 7 below is out
  // of range.
  EXPECT_EQ(phases().size(), 5u);

  const size_t steps = e.undoStepCount();
  removeTrafficPhase(e, t.node, 7);
  setTrafficPhaseRoad(e, t.node, -1, 6, true);
  addTrafficPhase(e, 9999);
  removeTrafficPhase(e, 9999, 0);
  EXPECT_EQ(e.undoStepCount(), steps);
}
