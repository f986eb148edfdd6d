/*
 * Builds small road networks by hand, applies one edit to them (remove, reverse, split, join,
 * insert a control point) and checks where the roads, nodes and attached records end up. The
 * helpers lay a straight road and hang decals, signs, tunnels, route points and scenario positions
 * on it at a known distance s and sideways offset t. Tests then save ids, lengths or a whole copy
 * of the map before the edit, because the edit changes or drops what they would be read from. Ids
 * come from the network's own counter, so the order of building calls fixes the ids that some
 * tests predict. The profile tests skip the network and call the along-the-road turning and
 * cutting directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/map_compare.h"
#include "model/network.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// The first n / 2 lanes run against the road and the rest with it. For n = 3 the directions are
// -1, 1, 1, so an odd count makes a road whose turned profile differs from the original.
Profile lanes(int n, float width = 3.5f) {
  Profile p;
  for (int i = 0; i < n; ++i) {
    ProfileLane lane;
    lane.width = width;
    lane.dir = i < n / 2 ? -1 : 1;
    p.lanes.push_back(lane);
  }
  // Must come before the marks are touched: it sizes the per-boundary lists to the lanes, and
  // front() and back() on an empty list are undefined. Two lanes have three boundaries, so only
  // the outer two become solid here.
  p.fitToLanes();
  p.marks.front() = MarkSolidWhite;
  p.marks.back() = MarkSolidWhite;
  return p;
}

// A straight road along +x between two new nodes.
uint32_t straight(Network& net, float x0, float x1, int laneCount = 2) {
  // The road runs from x0 to x1, so with x0 = 0 the distance s along it equals world x. Several
  // tests rely on that to check positions.
  const uint32_t a = net.addNode({x0, 0.0f, 0.0f});
  const uint32_t b = net.addNode({x1, 0.0f, 0.0f});
  return net.addRoad(a, b, lanes(laneCount));
}

// A scenario whose every position kind lies on the road at (s, lateral, lane).
Scenario scenarioOn(uint32_t road, float s, float lateral, int32_t lane) {
  // LanePos is filled in the order road, lane, s, lateral, while the helper's parameters come as
  // road, s, lateral, lane.
  const LanePos at{road, lane, s, lateral};
  Scenario sc;
  ScenarioActor actor;
  actor.road = road;
  actor.lane = lane;
  actor.s = s;
  actor.lateral = lateral;
  actor.route = {at, at};
  sc.actors.push_back(actor);
  ScenarioEvent ev;
  ev.actor = 0;
  ev.action = 1;  // Change lane
  ev.lane = lane;
  // Two conditions and, above, two route points, so that an edit which moves just the first entry
  // of a list is caught.
  ev.when.resize(2);
  ev.when[0].at = at;
  ev.when[1].at = at;
  ev.syncAt = at;
  ev.masterAt = at;
  sc.events.push_back(ev);
  ScenarioCriterion cr;
  cr.at = at;
  sc.criteria.push_back(cr);
  return sc;
}

// Every position of the scenario, actors' starts included, in a fixed order.
std::vector<LanePos> positionsOf(const Scenario& sc) {
  // A scenario from scenarioOn gives eight positions: the actor's start, two route points, two
  // conditions, syncAt, masterAt and one criterion. The fixed order lets two scenarios be compared
  // index by index. An event's own lane is not a position and has to be checked separately.
  std::vector<LanePos> out;
  for (const ScenarioActor& a : sc.actors) {
    out.push_back({a.road, a.lane, a.s, a.lateral});
    out.insert(out.end(), a.route.begin(), a.route.end());
  }
  for (const ScenarioEvent& e : sc.events) {
    for (const ScenarioCondition& c : e.when) out.push_back(c.at);
    out.push_back(e.syncAt);
    out.push_back(e.masterAt);
  }
  for (const ScenarioCriterion& c : sc.criteria) out.push_back(c.at);
  return out;
}

// One of every record measured along a road, around (s, t).
void furnish(Network& net, uint32_t road, float s, float t, int32_t lane = 0) {
  // Each call takes six ids from the counter, in the order decal, sign, pier, tunnel, barrier,
  // area. The n-th call on a fresh network therefore fills index n - 1 of each of those lists.
  net.decals.push_back({.id = net.nextId++, .kind = 1, .road = road, .s = s, .t = t, .rot = 30});
  net.signs.push_back(
      {.id = net.nextId++, .road = road, .s = s, .lateral = t, .facing = 1, .kind = 2});
  net.piers.push_back({.id = net.nextId++, .road = road, .s = s, .lateral = t, .width = 2});
  // The stretch reaches 5 to each side of s, so s = 30 gives 25..35. A split at s cuts both this
  // tunnel and the barrier below in two.
  net.tunnels.push_back({.id = net.nextId++, .road = road, .s0 = s - 5, .s1 = s + 5});
  net.barriers.push_back({.id = net.nextId++,
                          .road = road,
                          .kind = 1,
                          .s0 = s - 5,
                          .s1 = s + 5,
                          .line = LineLeftEdge,
                          .shift = 0.25f});
  // A triangle whose corners average to s along the road: (s - 2 + s + 2 + s) / 3 = s. The split
  // tests depend on that mean.
  net.areas.push_back(
      {.id = net.nextId++, .road = road, .pts = {{s - 2, t - 1}, {s + 2, t - 1}, {s, t + 1}}});
  // All calls share route 0, so a second call adds points[1] to it, whereas each call adds a
  // scenario of its own.
  if (net.routes.empty()) net.routes.emplace_back();
  net.routes[0].points.push_back({road, lane, s, t});
  net.scenarios.push_back(scenarioOn(road, s, t, lane));
}

template <typename T>
const T* byId(const std::vector<T>& table, uint32_t id) {
  for (const T& rec : table)
    if (rec.id == id) return &rec;
  return nullptr;
}

}  // namespace

// ---- Removing ------------------------------------------------------------------------

TEST(RoadRemove, TakesEverythingOnTheRoadAndClearsTrunks) {
  Network net;
  const uint32_t r1 = straight(net, 0, 100);
  const uint32_t r2 = straight(net, 200, 300);
  furnish(net, r1, 40, 1);
  furnish(net, r2, 40, 1);
  // Gives the far node a trunk that points at the road about to go, so the test can see the
  // reference being cleared.
  Node& end = *net.findNode(net.findRoad(r1)->b);
  end.split = true;
  end.trunk = r1;
  // Serves twice: as the source of the old node ids once the road is gone, and as the starting
  // state for the second removal.
  const Network before = net;

  // With false the road goes but its end nodes stay, so all four nodes are still there afterwards.
  net.removeRoad(r1, false);
  EXPECT_EQ(net.findRoad(r1), nullptr);
  EXPECT_EQ(net.nodes.size(), 4u);
  for (auto road : {net.decals[0].road, net.signs[0].road, net.piers[0].road, net.tunnels[0].road,
                    net.barriers[0].road, net.areas[0].road})
    EXPECT_EQ(road, r2);
  EXPECT_EQ(net.decals.size(), 1u);
  EXPECT_EQ(net.areas.size(), 1u);
  // The split mark waits for tidySplits; routes and scenarios are not touched.
  const Node& after = *net.findNode(before.findRoad(r1)->b);
  EXPECT_TRUE(after.split);
  EXPECT_EQ(after.trunk, 0u);
  EXPECT_EQ(net.routes[0].points[0].road, r1);
  EXPECT_EQ(net.scenarios[0].actors[0].road, r1);

  // Starts again from the furnished map to try the other flag, which also drops the end nodes left
  // without a road: 4 - 2 = 2 nodes.
  net = before;
  net.removeRoad(r1, true);
  EXPECT_EQ(net.nodes.size(), 2u);
  EXPECT_EQ(net.findNode(before.findRoad(r1)->a), nullptr);
}

// Each edit is called with an id that no record has, and the map is compared as a whole once at
// the end, so a stray change by one of them shows up there.
TEST(RoadRemove, IdsThatNameNothingChangeNothing) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  furnish(net, r, 50, 1);
  // This decal carries road 0, the same value that is passed to removeRoad and reverseRoad below.
  // Matching records by road id alone would delete or move it.
  net.decals.push_back({.id = net.nextId++, .road = 0, .pos = {5, 0, 5}});  // a free decal
  const Network before = net;
  net.removeRoad(999, true);
  net.removeRoad(0, true);
  net.removeNode(999);
  net.reverseRoad(999);
  net.reverseRoad(0);
  net.removeArea(999);
  net.removeBarrier(999);
  net.removeDecal(999);
  net.removePier(999);
  net.removeProp(999);
  net.removeSign(999);
  net.removeTunnel(999);
  // Starting at 77 shows that a failed split leaves its output arguments unwritten. Callers cannot
  // take them as zeroed and must look at the returned node id.
  uint32_t first = 77, second = 77;
  EXPECT_EQ(net.splitRoad(999, 10, &first, &second), 0u);
  EXPECT_EQ(first, 77u);
  EXPECT_EQ(second, 77u);
  EXPECT_EQ(net.joinRoadsAt(999), 0u);
  // Failure is -1 here and not 0, because 0 is a valid index for a new control point.
  EXPECT_EQ(net.insertControlPoint(999, 10), -1);
  EXPECT_TRUE(sameMap(before, net));
}

TEST(RoadRemove, NodeGoesWithItsRoadsAndTheNodesTheyLeaveEmpty) {
  Network net;
  const uint32_t c = net.addNode({0, 0, 0});
  const uint32_t n1 = net.addNode({-50, 0, 0});
  const uint32_t n2 = net.addNode({50, 0, 0});
  const uint32_t n3 = net.addNode({100, 0, 0});
  // One road starts at c and the other ends there, so both ends of a road have to be matched. n1
  // loses its only road and goes too, while n2 still has the road to n3 and stays.
  net.addRoad(c, n1, lanes(2));
  net.addRoad(n2, c, lanes(2));
  const uint32_t kept = net.addRoad(n2, n3, lanes(2));
  net.removeNode(c);
  EXPECT_EQ(net.findNode(c), nullptr);
  EXPECT_EQ(net.findNode(n1), nullptr);
  ASSERT_NE(net.findNode(n2), nullptr);
  ASSERT_EQ(net.roads.size(), 1u);
  EXPECT_EQ(net.roads[0].id, kept);
}

TEST(RoadRemove, SingleRecordRemovesEraseOnlyTheirId) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  furnish(net, r, 30, 0);
  furnish(net, r, 60, 0);
  net.props.push_back({.id = net.nextId++, .model = "tree"});
  // The ids are read before any removal because erasing shifts the indexes. Some come from the
  // first set and some from the second, so a removal that drops the first or the last entry
  // regardless of id would fail.
  const uint32_t decal = net.decals[0].id, sign = net.signs[1].id, pier = net.piers[0].id,
                 tunnel = net.tunnels[1].id, barrier = net.barriers[0].id, area = net.areas[1].id,
                 prop = net.props[0].id;
  net.removeDecal(decal);
  net.removeSign(sign);
  net.removePier(pier);
  net.removeTunnel(tunnel);
  net.removeBarrier(barrier);
  net.removeArea(area);
  net.removeProp(prop);
  EXPECT_EQ(net.findDecal(decal), nullptr);
  EXPECT_EQ(net.findSign(sign), nullptr);
  EXPECT_EQ(net.findPier(pier), nullptr);
  EXPECT_EQ(net.findTunnel(tunnel), nullptr);
  EXPECT_EQ(net.findBarrier(barrier), nullptr);
  EXPECT_EQ(net.findArea(area), nullptr);
  EXPECT_TRUE(net.props.empty());
  for (size_t n : {net.decals.size(), net.signs.size(), net.piers.size(), net.tunnels.size(),
                   net.barriers.size(), net.areas.size()})
    EXPECT_EQ(n, 1u);
  EXPECT_EQ(net.roads.size(), 1u);
}

// ---- Reversing -----------------------------------------------------------------------

TEST(RoadReverse, MovesEveryRecordByTheTable) {
  Network net;
  const uint32_t r = straight(net, 0, 100, 3);
  const uint32_t other = straight(net, 0, 50, 2);
  furnish(net, r, 30, 1.5f, 0);
  furnish(net, other, 30, 1.5f, 0);
  Road& road = *net.findRoad(r);
  road.ctrl = {{40, 0, 0}, {70, 0, 0}};
  // The paired values differ between the two ends and sides, since a missed swap would go
  // unnoticed if both were equal.
  road.offA = 1;
  road.offB = 2;
  road.crosswalkA = false;
  road.stopLineB = false;
  road.lightsLeft = true;
  road.lightsRight = false;
  road.treesRight = true;
  // Replaces the left edge line set by furnish, so this test covers the curb pair. The edge pair
  // is covered by the tests below.
  net.barriers[0].line = LineRightCurb;
  const Network before = net;
  const Road& was = *before.findRoad(r);
  // Measured rather than taken as 100, and read before the edit, since each expected s below is
  // this length minus the old one.
  const float L = lengthOf(net, r);

  net.reverseRoad(r);
  const Road& now = *net.findRoad(r);
  EXPECT_EQ(now.a, was.b);
  EXPECT_EQ(now.b, was.a);
  EXPECT_EQ(now.offA, 2.0f);
  EXPECT_EQ(now.offB, 1.0f);
  EXPECT_EQ(now.ctrl, (std::vector<vec3>{{70, 0, 0}, {40, 0, 0}}));
  EXPECT_TRUE(now.crosswalkA && !now.crosswalkB && !now.stopLineA && now.stopLineB);
  EXPECT_TRUE(!now.lightsLeft && now.lightsRight && now.treesLeft && !now.treesRight);
  // Turning reverses the lane order and flips each direction: -1, 1, 1 becomes -1, -1, 1. New lane
  // 0 is old lane 2 with its sign changed.
  EXPECT_EQ(now.profile.lanes[0].dir, -was.profile.lanes[2].dir);

  const Decal& d = net.decals[0];
  EXPECT_FLOAT_EQ(d.s, L - 30);
  EXPECT_EQ(d.t, -1.5f);
  // A half turn is added to the old rotation: 30 + 180 = 210.
  EXPECT_EQ(d.rot, 210.0f);
  const Sign& g = net.signs[0];
  EXPECT_FLOAT_EQ(g.s, L - 30);
  EXPECT_EQ(g.lateral, -1.5f);
  EXPECT_EQ(g.facing, -1);
  EXPECT_FLOAT_EQ(net.piers[0].s, L - 30);
  EXPECT_EQ(net.piers[0].lateral, -1.5f);
  // Both ends are mirrored and also change places. The stretch 25..35 becomes L - 35..L - 25, so
  // s0 stays the smaller one.
  EXPECT_FLOAT_EQ(net.tunnels[0].s0, L - 35);
  EXPECT_FLOAT_EQ(net.tunnels[0].s1, L - 25);
  EXPECT_FLOAT_EQ(net.barriers[0].s0, L - 35);
  EXPECT_FLOAT_EQ(net.barriers[0].s1, L - 25);
  EXPECT_EQ(net.barriers[0].shift, -0.25f);
  EXPECT_EQ(net.barriers[0].line, LineLeftCurb);
  // The corner at (28, 0.5) goes to (L - 28, -0.5). The corners keep their order in the list.
  EXPECT_FLOAT_EQ(net.areas[0].pts[0].x, L - 28);
  EXPECT_EQ(net.areas[0].pts[0].y, -0.5f);
  const LanePos& rp = net.routes[0].points[0];
  EXPECT_FLOAT_EQ(rp.s, L - 30);
  EXPECT_EQ(rp.lateral, -1.5f);
  // Lane i of n becomes n - 1 - i, so lane 0 of three becomes lane 2.
  EXPECT_EQ(rp.lane, 2);
  for (const LanePos& p : positionsOf(net.scenarios[0])) {
    EXPECT_EQ(p.road, r);
    EXPECT_EQ(p.lane, 2);
    EXPECT_FLOAT_EQ(p.s, L - 30);
    EXPECT_EQ(p.lateral, -1.5f);
  }
  // The event stores a bare lane number without a road. It turns because its actor stands on the
  // turned road.
  EXPECT_EQ(net.scenarios[0].events[0].lane, 2);

  // Records on the other road are untouched.
  EXPECT_EQ(net.decals[1].s, 30.0f);
  EXPECT_EQ(net.routes[0].points[1].lane, 0);
  for (const LanePos& p : positionsOf(net.scenarios[1])) EXPECT_EQ(p.s, 30.0f);
}

// Turning twice must give back the old map, apart from three things checked on their own: rounding
// in s, the shape of each first width point, and a decal's rotation, which gains a full turn.
TEST(RoadReverse, TwiceRestoresEveryLaneAndLateral) {
  Network net;
  const uint32_t r = straight(net, 0, 100, 3);
  furnish(net, r, 30, 1.25f, 2);
  net.routes[0].points.push_back({r, 7, 60, -0.5f});  // names no lane of the road
  net.routes[0].points.push_back({r, -1, 60, -0.5f});
  Profile& p = net.findRoad(r)->profile;
  p.addWidthPoint(1, 1, 40, 0.5f, TaperGentleStart);
  p.addWidthPoint(1, 1, 60, -0.5f, TaperGentleEnd);
  p.setMarkSpan(1, 10, 20, MarkSolidWhite);
  // The ease has one value per boundary, so a three-lane road needs four. Turning moves it to the
  // other end of the road and the second turn brings it back as easeA.
  p.easeA = {.a = 0, .len = 10, .d = {0, 0.2f, 0.2f, 0}};
  p.offset = 0.5f;
  p.pin = 1;
  const Network before = net;

  net.reverseRoad(r);
  // Numbers that name no lane are left alone. Mirroring them blindly would turn 7 into 2 - 7 = -5
  // and, worse, -1 into 2 + 1 = 3.
  EXPECT_EQ(net.routes[0].points[1].lane, 7);
  EXPECT_EQ(net.routes[0].points[2].lane, -1);
  net.reverseRoad(r);

  const Road& now = *net.findRoad(r);
  const Road& was = *before.findRoad(r);
  EXPECT_EQ(now.a, was.a);
  EXPECT_EQ(now.profile.offset, was.profile.offset);
  EXPECT_EQ(now.profile.pin, was.profile.pin);
  EXPECT_EQ(now.profile.marks, was.profile.marks);
  for (size_t i = 0; i < was.profile.shape.size(); ++i) {
    ASSERT_EQ(now.profile.shape[i].size(), was.profile.shape[i].size());
    for (size_t k = 0; k < was.profile.shape[i].size(); ++k) {
      // Distances come back as L - (L - s), which can lose a little to float rounding, so they get
      // a tolerance. Offsets only change sign twice and must match exactly.
      EXPECT_NEAR(now.profile.shape[i][k].s, was.profile.shape[i][k].s, 1e-4f);
      EXPECT_EQ(now.profile.shape[i][k].offset, was.profile.shape[i][k].offset);
      // The first point ends no stretch, so its shape means nothing and is 0.
      EXPECT_EQ(now.profile.shape[i][k].shape, k == 0 ? 0 : was.profile.shape[i][k].shape);
    }
  }
  EXPECT_EQ(now.profile.easeA.d, was.profile.easeA.d);
  EXPECT_NEAR(now.profile.easeA.a, was.profile.easeA.a, 1e-4f);
  const std::vector<LanePos> nowPos = positionsOf(net.scenarios[0]);
  const std::vector<LanePos> wasPos = positionsOf(before.scenarios[0]);
  // Route points and scenario positions are pooled in the same order on both sides, so a single
  // loop can compare them and print the index that failed.
  std::vector<LanePos> nowAll = net.routes[0].points, wasAll = before.routes[0].points;
  nowAll.insert(nowAll.end(), nowPos.begin(), nowPos.end());
  wasAll.insert(wasAll.end(), wasPos.begin(), wasPos.end());
  for (size_t i = 0; i < wasAll.size(); ++i) {
    EXPECT_EQ(nowAll[i].lane, wasAll[i].lane) << i;
    EXPECT_EQ(nowAll[i].lateral, wasAll[i].lateral) << i;
    EXPECT_NEAR(nowAll[i].s, wasAll[i].s, 1e-4f) << i;
  }
  EXPECT_EQ(net.scenarios[0].events[0].lane, 2);
  EXPECT_EQ(net.decals[0].t, 1.25f);
  // Each turn adds 180 and the angle is not wrapped, so two turns leave 390 instead of 30.
  EXPECT_EQ(net.decals[0].rot, 30.0f + 360.0f);
  EXPECT_EQ(net.signs[0].facing, 1);
  EXPECT_EQ(net.barriers[0].line, LineLeftEdge);
}

TEST(RoadReverse, BarrierLinesAndStoredOrder) {
  struct Case {
    int32_t line, expected;
  };
  // Left and right lines swap in pairs. The median and offset lines map to themselves.
  const Case cases[] = {{LineLeftEdge, LineRightEdge}, {LineRightEdge, LineLeftEdge},
                        {LineLeftCurb, LineRightCurb}, {LineRightCurb, LineLeftCurb},
                        {LineMedian, LineMedian},      {LineOffset, LineOffset}};
  Network net;
  const uint32_t r = straight(net, 0, 100);
  for (const Case& c : cases)
    net.barriers.push_back({.id = net.nextId++, .road = r, .s0 = 70, .s1 = 20, .line = c.line});
  const float L = lengthOf(net, r);
  net.reverseRoad(r);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(net.barriers[i].line, cases[i].expected) << i;
    // The stretch was stored backwards as 70..20 and comes out ordered: s0 = L - 70 = 30 and s1 =
    // L - 20 = 80. The larger old end always gives the new s0.
    EXPECT_FLOAT_EQ(net.barriers[i].s0, L - 70);
    EXPECT_FLOAT_EQ(net.barriers[i].s1, L - 20);
  }
}

TEST(RoadReverse, ChangeLaneEventsFollowOnlyTheirActorsRoad) {
  Network net;
  const uint32_t r = straight(net, 0, 100, 4);
  const uint32_t other = straight(net, 0, 50, 4);
  Scenario sc;
  sc.actors.resize(2);
  sc.actors[0].road = r;
  sc.actors[1].road = other;
  auto event = [](int32_t actor, int32_t action, int32_t lane) {
    ScenarioEvent e;
    e.actor = actor;
    e.action = action;
    e.lane = lane;
    return e;
  };
  // Only the first event turns: its actor is on r and its lane is valid, so 0 becomes 4 - 1 - 0 =
  // 3. The others keep their lane because, in order, the actor is on the other road, the action is
  // not a lane change, actor 5 and actor -1 do not exist, and lanes -1 and 9 name no lane.
  sc.events = {event(0, 1, 0),  event(1, 1, 0),  event(0, 0, 0), event(5, 1, 0),
               event(-1, 1, 0), event(0, 1, -1), event(0, 1, 9)};
  net.scenarios.push_back(sc);
  net.reverseRoad(r);
  std::vector<int32_t> got;
  for (const ScenarioEvent& e : net.scenarios[0].events) got.push_back(e.lane);
  EXPECT_EQ(got, (std::vector<int32_t>{3, 0, 0, 0, 0, -1, 9}));
}

// Works along the road only: boundaries keep their index and offsets keep their sign. The sideways
// mirroring seen in the road tests is not part of this call.
TEST(ProfileReverseAlong, TurnsEasesWidthPointsAndSpansEndForEnd) {
  Profile p = lanes(2);
  p.easeA = {.a = 0, .len = 10, .d = {1, 1, 1}, .gore = 3};
  p.easeB = {.a = 80, .len = 15, .d = {2, 2, 2}};
  p.shape = {{{10, 0.1f, TaperSmooth},
              {20, 0.2f, TaperGentleStart},
              {40, 0.3f, TaperGentleEnd},
              {50, 0.4f, TaperStraight}},
             {},
             {}};
  p.spans = {{}, {{5, 15, MarkSolidWhite}, {30, 60, MarkNone}}, {}};
  p.reverseAlong(100);
  // The old end ease covered 80..95, so it now starts at 100 - 95 = 5 and becomes the start ease
  // with its length unchanged.
  EXPECT_EQ(p.easeA.a, 5.0f);
  EXPECT_EQ(p.easeA.len, 15.0f);
  EXPECT_EQ(p.easeA.d.front(), 2.0f);
  // The old start ease covered 0..10 and now begins at 100 - 10 = 90. Its gore value travels with
  // it.
  EXPECT_EQ(p.easeB.a, 90.0f);
  EXPECT_EQ(p.easeB.gore, 3.0f);
  const std::vector<WidthPoint>& pts = p.shape[0];
  ASSERT_EQ(pts.size(), 4u);
  // The points are mirrored and listed backwards to stay sorted: 50, 40, 20, 10 give 50, 60, 80,
  // 90. A point's shape describes the stretch that ends at it, so shapes move by one point. The
  // straight stretch 40..50 becomes 50..60 and its shape now sits on the point at 60. Gentle start
  // and gentle end trade places because the taper is run through backwards.
  const float s[] = {50, 60, 80, 90};
  const float off[] = {0.4f, 0.3f, 0.2f, 0.1f};
  // The stretch 40..50 was Straight, 20..40 Gentle end, 10..20 Gentle start.
  const uint8_t shape[] = {TaperSmooth, TaperStraight, TaperGentleStart, TaperGentleEnd};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pts[i].s, s[i]) << i;
    EXPECT_EQ(pts[i].offset, off[i]) << i;
    EXPECT_EQ(pts[i].shape, shape[i]) << i;
  }
  // Spans are mirrored, have their ends swapped and are stored in reverse order: 30..60 becomes
  // 40..70 and now comes before 5..15, which becomes 85..95.
  ASSERT_EQ(p.spans[1].size(), 2u);
  EXPECT_EQ(p.spans[1][0].s0, 40.0f);
  EXPECT_EQ(p.spans[1][0].s1, 70.0f);
  EXPECT_EQ(p.spans[1][0].mark, MarkNone);
  EXPECT_EQ(p.spans[1][1].s0, 85.0f);
  EXPECT_EQ(p.spans[1][1].s1, 95.0f);
}

// ---- Splitting -----------------------------------------------------------------------

TEST(RoadSplit, CutStaysHalfAMetreInsideTheRoad) {
  struct Case {
    const char* name;
    float length, s, cut;  // cut < 0: length + cut
  };
  // The cut is held between 0.5 and length - 0.5. On the 0.8 long road these limits cross, 0.5
  // against 0.3, and the lower one wins, so every short case is cut at 0.5.
  const Case cases[] = {{"at the start", 100, 0, 0.5f},         {"at the end", 100, 100, -0.5f},
                        {"before the start", 100, -5, 0.5f},    {"inside", 100, 40, 40},
                        {"short, at 0", 0.8f, 0, 0.5f},         {"short, at 0.3", 0.8f, 0.3f, 0.5f},
                        {"short, at its end", 0.8f, 0.8f, 0.5f}};
  for (const Case& c : cases) {
    Network net;
    const uint32_t r = straight(net, 0, c.length);
    const float L = lengthOf(net, r);
    const float want = c.cut < 0 ? L + c.cut : c.cut;
    // For the cases at the very end the measured length is passed instead of the nominal one, so
    // that s is exactly the road's end.
    const uint32_t node = net.splitRoad(r, c.s == c.length ? L : c.s, nullptr, nullptr);
    ASSERT_NE(node, 0u) << c.name;
    EXPECT_NEAR(net.findNode(node)->pos.x, want, 1e-4f) << c.name;
  }
}

// New ids are handed out as node, second road, tunnel pieces in list order, then barrier pieces in
// list order. The first part keeps the old road's id.
TEST(RoadSplit, TakesIdsInAFixedOrderAndSharesTheRoad) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  Road& road = *net.findRoad(r);
  road.ctrl = {{25, 0, 0}, {75, 0, 0}};
  road.offA = 0.5f;
  road.offB = 0.75f;
  // All four flags are off so that the two ends made by the cut can be told apart: those come out
  // switched on, while the outer ends keep false.
  road.crosswalkA = road.crosswalkB = road.stopLineA = road.stopLineB = false;
  const uint32_t a = road.a, b = road.b;
  // This node is at the far end, which belongs to the second part after the cut, so its trunk has
  // to follow to the new id.
  net.findNode(b)->trunk = r;
  furnish(net, r, 50, 1);  // tunnel 45..55, barrier 45..55
  net.tunnels.push_back({.id = net.nextId++, .road = r, .s0 = 10, .s1 = 90});
  // Lies wholly beyond the cut, so it moves to the second road under its own id and takes none
  // from the counter.
  net.tunnels.push_back({.id = net.nextId++, .road = r, .s0 = 60, .s1 = 70});
  net.barriers.push_back({.id = net.nextId++, .road = r, .s0 = 90, .s1 = 10});
  const uint32_t next = net.nextId;

  uint32_t first = 0, second = 0;
  const uint32_t node = net.splitRoad(r, 50, &first, &second);
  EXPECT_EQ(node, next);
  EXPECT_EQ(first, r);
  EXPECT_EQ(second, next + 1);
  ASSERT_EQ(net.tunnels.size(), 5u);
  EXPECT_EQ(net.tunnels[3].id, next + 2);  // piece of the tunnel 45..55
  EXPECT_EQ(net.tunnels[4].id, next + 3);  // piece of 10..90
  ASSERT_EQ(net.barriers.size(), 4u);
  EXPECT_EQ(net.barriers[2].id, next + 4);
  EXPECT_EQ(net.barriers[3].id, next + 5);
  EXPECT_EQ(net.nextId, next + 6);

  // Both roads are looked up afresh. The split appends a road to the vector, which may move its
  // storage and leave the earlier road reference dangling.
  const Road& one = *net.findRoad(first);
  const Road& two = *net.findRoad(second);
  EXPECT_EQ(net.roads.back().id, second);
  EXPECT_EQ(one.a, a);
  EXPECT_EQ(one.b, node);
  EXPECT_EQ(two.a, node);
  EXPECT_EQ(two.b, b);
  EXPECT_EQ(one.ctrl, (std::vector<vec3>{{25, 0, 0}}));
  EXPECT_EQ(two.ctrl, (std::vector<vec3>{{75, 0, 0}}));
  // The outer ends keep their offsets, and the two ends at the new node start at 0.
  EXPECT_EQ(one.offA, 0.5f);
  EXPECT_EQ(one.offB, 0.0f);
  EXPECT_EQ(two.offA, 0.0f);
  EXPECT_EQ(two.offB, 0.75f);
  EXPECT_TRUE(one.crosswalkB && one.stopLineB && two.crosswalkA && two.stopLineA);
  EXPECT_FALSE(one.crosswalkA || one.stopLineA || two.crosswalkB || two.stopLineB);
  EXPECT_EQ(net.findNode(b)->trunk, second);
  // The backwards barrier 90..10 is cut into ordered pieces.
  EXPECT_EQ(net.barriers[1].s0, 10.0f);
  EXPECT_EQ(net.barriers[1].s1, 50.0f);
  // The part 50..90 is measured from the start of the second road, which gives 0..40.
  EXPECT_EQ(net.barriers[3].road, second);
  EXPECT_EQ(net.barriers[3].s0, 0.0f);
  EXPECT_EQ(net.barriers[3].s1, 40.0f);
}

TEST(RoadSplit, SameEditOnTheSameMapGivesTheSameMap) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  furnish(net, r, 50, 1);
  // Copied after furnishing, so both maps hold the same id counter and must hand out the same new
  // ids. The split also has to accept null for both output arguments.
  Network copy = net;
  net.splitRoad(r, 48, nullptr, nullptr);
  copy.splitRoad(r, 48, nullptr, nullptr);
  EXPECT_TRUE(sameMap(net, copy));
}

// A position belongs to the second part only when its s is greater than the cut. At exactly 40 it
// stays, while 40.5 moves and becomes 0.5. An area is never cut: the mean s of its points decides
// where the whole of it goes.
TEST(RoadSplit, PositionsAtTheCutStayOnTheFirstPart) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  furnish(net, r, 40, 1, 1);  // exactly at the cut
  furnish(net, r, 40.5f, -1, 0);
  net.areas[1].pts = {{38, 0}, {42, 0}};                 // mean exactly at the cut
  // Without points there is no mean to compare with the cut, so this area has to stay on the first
  // part.
  net.areas.push_back({.id = net.nextId++, .road = r});  // no points
  uint32_t second = 0;
  net.splitRoad(r, 40, nullptr, &second);

  EXPECT_EQ(net.decals[0].road, r);
  EXPECT_EQ(net.decals[0].s, 40.0f);
  EXPECT_EQ(net.signs[0].road, r);
  EXPECT_EQ(net.piers[0].road, r);
  EXPECT_EQ(net.decals[1].road, second);
  EXPECT_FLOAT_EQ(net.decals[1].s, 0.5f);
  EXPECT_EQ(net.decals[1].t, -1.0f);
  EXPECT_EQ(net.signs[1].road, second);
  EXPECT_EQ(net.signs[1].facing, 1);
  EXPECT_EQ(net.piers[1].road, second);
  EXPECT_EQ(net.areas[0].road, r);  // mean 40 - 0 = 40
  EXPECT_EQ(net.areas[1].road, r);
  EXPECT_EQ(net.areas[2].road, r);
  const LanePos at = net.routes[0].points[0];
  EXPECT_EQ(at, (LanePos{r, 1, 40, 1}));
  EXPECT_EQ(net.routes[0].points[1], (LanePos{second, 0, 0.5f, -1}));
  for (const LanePos& p : positionsOf(net.scenarios[0])) EXPECT_EQ(p, (LanePos{r, 1, 40, 1}));
  for (const LanePos& p : positionsOf(net.scenarios[1]))
    EXPECT_EQ(p, (LanePos{second, 0, 0.5f, -1}));

  // An area whose mean lies beyond the cut moves whole.
  Network net2;
  const uint32_t r2 = straight(net2, 0, 100);
  // The mean is (38 + 44) / 2 = 41, beyond the cut at 40. The points become 38 - 40 = -2 and 44 -
  // 40 = 4, so an area may reach back before the start of its road.
  net2.areas.push_back({.id = net2.nextId++, .road = r2, .pts = {{38, 1}, {44, 2}}});
  uint32_t second2 = 0;
  net2.splitRoad(r2, 40, nullptr, &second2);
  EXPECT_EQ(net2.areas[0].road, second2);
  EXPECT_EQ(net2.areas[0].pts[0], vec2(-2, 1));
  EXPECT_EQ(net2.areas[0].pts[1], vec2(4, 2));
}

TEST(RoadSplit, TunnelsAcrossTheCutAreCutInTwo) {
  Network net;
  const uint32_t r = straight(net, 0, 100);
  // Just this tunnel crosses the cut at 20. The next one ends there and the third starts there,
  // and neither may leave an empty piece behind, hence four tunnels and not six.
  net.tunnels.push_back({.id = net.nextId++, .road = r, .s0 = 10, .s1 = 30, .diameter = 9});
  net.tunnels.push_back({.id = net.nextId++, .road = r, .s0 = 0, .s1 = 20});
  net.tunnels.push_back({.id = net.nextId++, .road = r, .s0 = 20, .s1 = 25});
  uint32_t second = 0;
  net.splitRoad(r, 20, nullptr, &second);
  ASSERT_EQ(net.tunnels.size(), 4u);
  EXPECT_EQ(net.tunnels[0].road, r);
  EXPECT_EQ(net.tunnels[0].s0, 10.0f);
  EXPECT_EQ(net.tunnels[0].s1, 20.0f);
  EXPECT_EQ(net.tunnels[1].road, r);  // ends at the cut
  EXPECT_EQ(net.tunnels[1].s1, 20.0f);
  EXPECT_EQ(net.tunnels[2].road, second);  // starts at the cut
  EXPECT_EQ(net.tunnels[2].s0, 0.0f);
  EXPECT_EQ(net.tunnels[2].s1, 5.0f);
  // The piece is appended to the list with the first id after the second road's, and copies the
  // other properties, here the diameter.
  const Tunnel& piece = net.tunnels[3];
  EXPECT_EQ(piece.id, second + 1);
  EXPECT_EQ(piece.road, second);
  EXPECT_EQ(piece.s0, 0.0f);
  EXPECT_EQ(piece.s1, 10.0f);
  EXPECT_EQ(piece.diameter, 9.0f);
}

TEST(ProfileSplitAt, CutsSpansWidthPointsAndEases) {
  Profile p = lanes(2);
  p.spans = {{}, {{10, 30, MarkSolidWhite}, {50, 60, MarkNone}}, {}};
  p.shape = {{}, {{10, 0, TaperSmooth}, {30, 1, TaperGentleStart}, {60, 1, TaperSmooth}}, {}};
  p.easeA = {.a = 0, .len = 5, .d = {0.5f, 0, 0}};
  p.easeB = {.a = 80, .len = 10, .d = {0, 0, 0.5f}, .gore = 2};
  // Read before the cut, because splitAt changes p. Both halves must show this offset at the cut,
  // or the boundary would jump there.
  const float at = p.shapeOffsetAt(1, 20);
  // The second half starts as a full copy. splitAt then trims p to 0..20 and second to what lies
  // beyond, shifted back by 20.
  Profile second = p;
  p.splitAt(20, second);

  // The ease that ends before the cut stays; the one beyond moves over.
  EXPECT_EQ(p.easeA.len, 5.0f);
  EXPECT_EQ(second.easeA.len, 0.0f);
  EXPECT_TRUE(second.easeA.d.empty());
  EXPECT_EQ(p.easeB.len, 0.0f);
  EXPECT_TRUE(p.easeB.d.empty());
  // 80 - 20 = 60. The length is unchanged because the ease lies wholly beyond the cut.
  EXPECT_EQ(second.easeB.a, 60.0f);
  EXPECT_EQ(second.easeB.gore, 2.0f);

  // The span 10..30 is cut into 10..20 here and 0..10 on the second half. The span 50..60 leaves
  // this half and starts at 30 on the other.
  ASSERT_EQ(p.spans[1].size(), 1u);
  EXPECT_EQ(p.spans[1][0].s0, 10.0f);
  EXPECT_EQ(p.spans[1][0].s1, 20.0f);
  ASSERT_EQ(second.spans.size(), 3u);
  ASSERT_EQ(second.spans[1].size(), 2u);
  EXPECT_EQ(second.spans[1][0].s0, 0.0f);
  EXPECT_EQ(second.spans[1][0].s1, 10.0f);
  EXPECT_EQ(second.spans[1][1].s0, 30.0f);

  // The cut falls between the points at 10 and 30, so a point is added at 20. It carries the
  // gentle start shape of the stretch it now ends. The matching point at 0 on the second half ends
  // no stretch and is plain smooth, followed by 30 - 20 = 10 and 60 - 20 = 40.
  ASSERT_EQ(p.shape[1].size(), 2u);
  EXPECT_EQ(p.shape[1][1].s, 20.0f);
  EXPECT_EQ(p.shape[1][1].offset, at);
  EXPECT_EQ(p.shape[1][1].shape, TaperGentleStart);
  ASSERT_EQ(second.shape[1].size(), 3u);
  EXPECT_EQ(second.shape[1][0].s, 0.0f);
  EXPECT_EQ(second.shape[1][0].offset, at);
  EXPECT_EQ(second.shape[1][0].shape, TaperSmooth);
  EXPECT_EQ(second.shape[1][1].s, 10.0f);
  EXPECT_EQ(second.shape[1][2].s, 40.0f);
  EXPECT_TRUE(second.shape[0].empty());
}

// An ease that runs over the cut cannot stay whole on either half. It is given up and its
// displacement is kept as width points, so the boundary positions are what must survive here, not
// the ease itself.
TEST(ProfileSplitAt, AnEaseAcrossTheCutBecomesWidthPoints) {
  Profile p = lanes(2);
  p.easeA = {.a = 0, .len = 30, .d = {0, 0, 1}};
  const float atStart = p.boundaryAt(2, 0);
  Profile second = p;
  p.splitAt(20, second);
  EXPECT_EQ(p.easeA.len, 0.0f);
  EXPECT_NEAR(p.boundaryAt(2, 0), atStart, 1e-5f);
  EXPECT_NEAR(second.boundaryAt(2, 0), p.boundaryAt(2, 20), 1e-5f);
  // 15 on the second half is 35 on the old road, past the ease's end at 30, so the boundary is
  // back at its plain place, one lane width of 3.5 from the middle.
  EXPECT_NEAR(second.boundaryAt(2, 15), 3.5f, 1e-5f);
}

// ---- Joining -------------------------------------------------------------------------

TEST(RoadJoin, RefusalsLeaveTheMapExactlyAsItWas) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers and can sit in
    // the table. Each builds its roads in the given network and hands back the node to join at.
    void (*build)(Network&, uint32_t& node);
  };
  const Case cases[] = {
      {"split node",
       [](Network& net, uint32_t& node) {
         const uint32_t r1 = straight(net, 0, 100);
         node = net.findRoad(r1)->b;
         net.addRoad(node, net.addNode({200, 0, 0}), lanes(2));
         net.findNode(node)->split = true;
         net.findNode(node)->trunk = r1;
       }},
      {"one road end",
       [](Network& net, uint32_t& node) { node = net.findRoad(straight(net, 0, 100))->b; }},
      {"three road ends",
       [](Network& net, uint32_t& node) {
         node = net.findRoad(straight(net, 0, 100))->b;
         net.addRoad(node, net.addNode({200, 0, 0}), lanes(2));
         net.addRoad(net.addNode({100, 0, 100}), node, lanes(2));
       }},
      {"would close a loop",
       [](Network& net, uint32_t& node) {
         const uint32_t r1 = straight(net, 0, 100);
         node = net.findRoad(r1)->b;
         // The second road leads back to the first one's start, so a joined road would begin and
         // end at the same node.
         const uint32_t back = net.addRoad(node, net.findRoad(r1)->a, lanes(2));
         net.findRoad(back)->ctrl = {{50, 0, 40}};
       }},
      {"loop road at the node",
       [](Network& net, uint32_t& node) {
         node = net.findRoad(straight(net, 0, 100))->b;
         // Both ends of the loop are at this node, and the end of the straight road comes on top
         // of them.
         const uint32_t loop = net.addRoad(node, node, lanes(2));
         net.findRoad(loop)->ctrl = {{150, 0, 30}, {150, 0, -30}};
       }},
      {"no such node",
       [](Network& net, uint32_t& node) {
         straight(net, 0, 100);
         node = 999;
       }},
  };
  for (const Case& c : cases) {
    Network net;
    uint32_t node = 0;
    c.build(net, node);
    // Furnishing each road makes the comparison below cover the attached records too. The loop
    // runs over a copy of the road list, so it does not depend on the network being changed inside
    // it.
    for (const Road& r : std::vector<Road>(net.roads)) furnish(net, r.id, 20, 1);
    const Network before = net;
    EXPECT_EQ(net.joinRoadsAt(node), 0u) << c.name;
    EXPECT_TRUE(sameMap(before, net)) << c.name;
  }
}

// The result is a new road with a new id that runs along A and then B. Records of A keep their s,
// and those of B are shifted by A's length.
TEST(RoadJoin, OneRoadAlongAThenB) {
  Network net;
  const uint32_t rA = straight(net, 0, 100);
  const uint32_t nb = net.findRoad(rA)->b;
  const uint32_t nc = net.addNode({150, 0, 0});
  const uint32_t rB = net.addRoad(nb, nc, lanes(2));
  const uint32_t unrelated = straight(net, 0, 30);
  // These references are taken after the last addRoad call, since adding a road may move the
  // vector they point into.
  Road& A = *net.findRoad(rA);
  A.ctrl = {{50, 0, 0}};
  A.lightsLeft = true;
  A.crosswalkB = false;
  Road& B = *net.findRoad(rB);
  B.offB = 0.3f;
  B.stopLineB = false;
  B.treesLeft = true;
  furnish(net, rA, 20, 1);
  furnish(net, rB, 20, 1);
  furnish(net, unrelated, 20, 1);
  // This node is not an end of either road, yet its trunk names B. Every node's trunk has to be
  // updated, not just those at the ends of the joined road.
  const uint32_t trunkNode = net.addNode({150, 0, 50});
  net.findNode(trunkNode)->trunk = rB;
  const Network before = net;
  const float LA = lengthOf(net, rA);
  const uint32_t next = net.nextId;

  const uint32_t J = net.joinRoadsAt(nb);
  ASSERT_EQ(J, next);  // the joined road's id is taken last, and it is the only one
  EXPECT_EQ(net.nextId, next + 1);
  EXPECT_EQ(net.findNode(nb), nullptr);
  ASSERT_EQ(net.roads.size(), 2u);
  const Road& j = net.roads.back();
  EXPECT_EQ(j.id, J);
  EXPECT_EQ(j.a, before.findRoad(rA)->a);
  EXPECT_EQ(j.b, nc);
  // The old node's position becomes a control point between A's and B's, which keeps the road
  // passing through the place where the two met.
  EXPECT_EQ(j.ctrl, (std::vector<vec3>{{50, 0, 0}, {100, 0, 0}}));
  EXPECT_TRUE(j.lightsLeft);
  EXPECT_FALSE(j.treesLeft);
  // The far end's settings come from B, so the crosswalk that A had switched off at the vanished
  // node no longer counts. Roadside settings such as lights and trees come from A alone.
  EXPECT_TRUE(j.crosswalkB);
  EXPECT_FALSE(j.stopLineB);
  EXPECT_EQ(j.offB, 0.3f);
  EXPECT_EQ(net.findNode(trunkNode)->trunk, J);

  // Moved records keep their ids; decals and signs keep their places in
  // their lists, the others go to the end.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(net.decals[i].id, before.decals[i].id);
    EXPECT_EQ(net.decals[i].road, J);
    EXPECT_EQ(net.signs[i].road, J);
  }
  EXPECT_EQ(net.decals[0].s, 20.0f);
  EXPECT_FLOAT_EQ(net.decals[1].s, LA + 20);
  // Piers of the two joined roads are taken out and appended, A's before B's, which leaves the
  // unrelated one in front.
  EXPECT_EQ(net.piers[0].road, unrelated);
  EXPECT_EQ(net.piers[1].id, before.piers[0].id);
  EXPECT_EQ(net.piers[2].id, before.piers[1].id);
  EXPECT_FLOAT_EQ(net.piers[2].s, LA + 20);
  EXPECT_EQ(net.tunnels[2].road, J);
  EXPECT_FLOAT_EQ(net.tunnels[2].s0, LA + 15);
  EXPECT_EQ(net.barriers[1].line, LineLeftEdge);
  EXPECT_FLOAT_EQ(net.areas[2].pts[0].x, LA + 18);
  EXPECT_EQ(net.routes[0].points[1], (LanePos{J, 0, LA + 20, 1}));
  EXPECT_EQ(net.routes[0].points[2].road, unrelated);
  for (const LanePos& p : positionsOf(net.scenarios[1])) EXPECT_EQ(p, (LanePos{J, 0, LA + 20, 1}));
}

TEST(RoadJoin, RoadsAreTurnedToRunOneWay) {
  struct Case {
    const char* name;
    bool reverseA, reverseB;
  };
  const Case cases[] = {{"A runs away from the node", true, false},
                        {"B runs into the node", false, true},
                        {"both", true, true}};
  for (const Case& c : cases) {
    Network net;
    const uint32_t n1 = net.addNode({0, 0, 0});
    const uint32_t n2 = net.addNode({100, 0, 0});
    const uint32_t n3 = net.addNode({150, 0, 0});
    // Whichever way the two roads were built, the joined one must run from n1 through n2 to n3. A
    // road pointing the wrong way is turned first, with all its records.
    const uint32_t rA = c.reverseA ? net.addRoad(n2, n1, lanes(3)) : net.addRoad(n1, n2, lanes(3));
    const uint32_t rB = c.reverseB ? net.addRoad(n3, n2, lanes(3)) : net.addRoad(n2, n3, lanes(3));
    furnish(net, rA, 30, 1, 0);
    furnish(net, rB, 10, 1, 0);
    const float LA = lengthOf(net, rA);
    const float LB = lengthOf(net, rB);
    const uint32_t J = net.joinRoadsAt(n2);
    ASSERT_NE(J, 0u) << c.name;
    const Road& j = *net.findRoad(J);
    EXPECT_EQ(j.a, n1) << c.name;
    EXPECT_EQ(j.b, n3) << c.name;
    const LanePos onA = c.reverseA ? LanePos{J, 2, LA - 30, -1} : LanePos{J, 0, 30, 1};
    // B's records are turned within B and then shifted by A's length. With lengths of about 100
    // and 50, s = 10 becomes 40 and then 140. An unturned B just gives 110.
    const LanePos onB = c.reverseB ? LanePos{J, 2, LA + (LB - 10), -1} : LanePos{J, 0, LA + 10, 1};
    EXPECT_EQ(net.routes[0].points[0], onA) << c.name;
    EXPECT_EQ(net.routes[0].points[1], onB) << c.name;
    EXPECT_EQ(net.scenarios[0].criteria[0].at, onA) << c.name;
    EXPECT_EQ(net.scenarios[1].actors[0].route[0], onB) << c.name;
    EXPECT_EQ(net.decals[1].rot, c.reverseB ? 210.0f : 30.0f) << c.name;
    // A decal on a part turned round keeps its side of the road.
    EXPECT_EQ(net.decals[0].t, c.reverseA ? -1.0f : 1.0f) << c.name;
    EXPECT_EQ(net.decals[1].t, c.reverseB ? -1.0f : 1.0f) << c.name;
    EXPECT_EQ(net.signs[0].facing, c.reverseA ? -1 : 1) << c.name;
    // Shifts only turn with their road; the stretches stay ordered.
    for (const Barrier& b : net.barriers) {
      // Barriers are appended with A's first, so index 0 still tells which of the two roads a
      // barrier came from.
      const bool flipped = b.id == net.barriers[0].id ? c.reverseA : c.reverseB;
      EXPECT_LT(b.s0, b.s1) << c.name;
      EXPECT_EQ(b.shift, flipped ? -0.25f : 0.25f) << c.name;
      EXPECT_EQ(b.line, flipped ? LineRightEdge : LineLeftEdge) << c.name;
    }
    // Lane directions run the joined road's way.
    EXPECT_EQ(j.profile.lanes[1].dir, c.reverseA ? -1 : 1) << c.name;
  }
}

// When the lane counts differ, B's markings and width points are dropped and J has exactly A's
// profile. Positions on B may then carry lane numbers that J does not have.
TEST(RoadJoin, OtherLaneCountsKeepTheFirstProfileAndLanesBeyondReadAsNone) {
  for (bool reverseB : {false, true}) {
    Network net;
    const uint32_t n1 = net.addNode({0, 0, 0});
    const uint32_t n2 = net.addNode({100, 0, 0});
    const uint32_t n3 = net.addNode({150, 0, 0});
    const uint32_t rA = net.addRoad(n1, n2, lanes(2));
    const uint32_t rB = reverseB ? net.addRoad(n3, n2, lanes(4)) : net.addRoad(n2, n3, lanes(4));
    Profile& pb = net.findRoad(rB)->profile;
    // These two edits make B's profile clearly different, so any trace of it in the joined road
    // would fail the comparison with A's.
    pb.setMarkSpan(1, 5, 30, MarkDoubleYellow);
    pb.addWidthPoint(0, 0, 20, 1, TaperSmooth);
    furnish(net, rB, 10, 1, 3);
    // A copy by value, because road A no longer exists after the join.
    const Profile profileA = net.findRoad(rA)->profile;
    const uint32_t J = net.joinRoadsAt(n2);
    ASSERT_NE(J, 0u);
    EXPECT_TRUE(sameRecord(net.findRoad(J)->profile, profileA)) << reverseB;

    // Lane 3 of B names no lane of the two-lane road J, turned or not.
    const LanePos p = net.routes[0].points[0];
    EXPECT_EQ(p.road, J);
    // Mirrored by B's own four lanes, 3 would become 0, which is a real lane of J. The number has
    // to stay 3 in the turned case too, so that it still reads as no lane.
    EXPECT_EQ(p.lane, 3);
    EXPECT_EQ(laneOrNone(p.lane, 2), -1);
    EXPECT_FALSE(namesLane(p.lane, int32_t(net.findRoad(J)->profile.lanes.size())));
    EXPECT_EQ(net.scenarios[0].events[0].lane, 3);

    // Turning J around leaves such a lane as it is and back again restores all.
    const Network afterJoin = net;
    net.reverseRoad(J);
    EXPECT_EQ(net.routes[0].points[0].lane, 3);
    EXPECT_EQ(net.scenarios[0].events[0].lane, 3);
    net.reverseRoad(J);
    EXPECT_EQ(net.routes[0].points[0].lane, afterJoin.routes[0].points[0].lane);
    EXPECT_EQ(net.routes[0].points[0].lateral, afterJoin.routes[0].points[0].lateral);
  }
}

TEST(RoadJoin, SameLaneCountsCarryBsMarkingsAndWidthPoints) {
  Network net;
  const uint32_t rA = straight(net, 0, 100);
  const uint32_t n2 = net.findRoad(rA)->b;
  const uint32_t rB = net.addRoad(n2, net.addNode({150, 0, 0}), lanes(2));
  Profile& pb = net.findRoad(rB)->profile;
  // The middle boundary has no mark on A and a dashed one on B. J has to show the change at the
  // node, with B's solid span still on top of it from LA + 10 to LA + 20.
  pb.marks[1] = MarkDashedWhite;
  pb.setMarkSpan(1, 10, 20, MarkSolidWhite);
  pb.addWidthPoint(1, 1, 30, 0.5f, TaperStraight);
  // Both roads get an end ease so the test can tell whose survives. A's stays at 90, which now
  // lies in the middle of the joined road.
  pb.easeB = {.a = 40, .len = 5, .d = {0, 0, 1}};
  net.findRoad(rA)->profile.easeB = {.a = 90, .len = 10, .d = {1, 0, 0}};
  const float LA = lengthOf(net, rA);
  const uint32_t J = net.joinRoadsAt(n2);
  ASSERT_NE(J, 0u);
  const Profile& p = net.findRoad(J)->profile;
  EXPECT_EQ(p.markAt(1, 50), MarkNone);
  EXPECT_EQ(p.markAt(1, LA + 5), MarkDashedWhite);
  EXPECT_EQ(p.markAt(1, LA + 15), MarkSolidWhite);
  EXPECT_EQ(p.markAt(1, LA + 40), MarkDashedWhite);
  EXPECT_EQ(p.markAt(0, LA + 40), MarkSolidWhite);
  ASSERT_EQ(p.shape.size(), 3u);
  ASSERT_FALSE(p.shape[2].empty());
  EXPECT_FLOAT_EQ(p.shape[2].back().s, LA + 30);
  EXPECT_EQ(p.shape[2].back().shape, TaperStraight);
  // B's eases never come along; A's end ease stays where it was.
  EXPECT_EQ(p.easeB.a, 90.0f);
  EXPECT_EQ(p.easeB.d.front(), 1.0f);
}

TEST(RoadJoin, EachPartKeepsItsOwnWidthPoints) {
  // Width points on the middle boundary of two-lane roads A (0..100) and B
  // (100..150, built running into the node when turned).
  struct Case {
    // Joining puts the points of both roads on one boundary of one profile. The cases vary whether
    // each part is displaced where they meet, as that is where the offset of one could spread into
    // the other.
    const char* name;
    std::vector<WidthPoint> a, b;
    bool turnB;
  };
  const Case cases[] = {
      {"A has none, B starts displaced", {}, {{10, 0.5f}, {20, 0, TaperStraight}}, false},
      {"A ends displaced, B starts level",
       {{70, 0}, {80, 1, TaperStraight}},
       {{10, 0}, {20, 0.5f}},
       false},
      {"both displaced, B's first point at the node", {{80, 1}}, {{0, -0.5f}, {20, 0}}, false},
      {"B turned around", {}, {{30, 0}, {40, 0.5f, TaperStraight}}, true},
      {"equal offsets at the node", {{80, 0.5f}}, {{10, 0.5f}, {20, 0}}, false},
  };
  for (const Case& c : cases) {
    Network net;
    const uint32_t rA = straight(net, 0, 100);
    const uint32_t n2 = net.findRoad(rA)->b;
    const uint32_t n3 = net.addNode({150, 0, 0});
    const uint32_t rB = c.turnB ? net.addRoad(n3, n2, lanes(2)) : net.addRoad(n2, n3, lanes(2));
    // Two lanes have three boundaries and only the middle one is displaced. Turning a road maps
    // boundary 1 to 2 - 1 = 1, so the same index can be read in the turned case.
    net.findRoad(rA)->profile.shape = {{}, c.a, {}};
    net.findRoad(rB)->profile.shape = {{}, c.b, {}};
    // The old profiles are copied because they serve as the reference after the join has removed
    // both roads.
    const Profile A = net.findRoad(rA)->profile;
    const Profile B = net.findRoad(rB)->profile;
    const float LA = lengthOf(net, rA);
    const float LB = lengthOf(net, rB);
    const uint32_t J = net.joinRoadsAt(n2);
    ASSERT_NE(J, 0u) << c.name;
    const Profile& P = net.findRoad(J)->profile;
    // The samples at 99 here and at LA + 1 below lie close to either side of the node, where a
    // taper running from one part into the other would show.
    for (float s : {0.0f, 50.0f, 75.0f, 85.0f, 99.0f})
      EXPECT_NEAR(P.shapeOffsetAt(1, s), A.shapeOffsetAt(1, s), 1e-4f) << c.name << " at " << s;
    // A turned B runs the other way with its offsets negated.
    for (float s : {1.0f, 5.0f, 15.0f, 25.0f, 35.0f, 49.0f}) {
      // For a turned B, the sample 1 past the node reads the old road 1 before its end, at LB - 1
      // = 49, with the sign changed.
      const float want = c.turnB ? -B.shapeOffsetAt(1, LB - s) : B.shapeOffsetAt(1, s);
      EXPECT_NEAR(P.shapeOffsetAt(1, LA + s), want, 1e-4f) << c.name << " at LA + " << s;
    }
  }
}

// An event holds a lane but no road, so its lane has to turn exactly when its actor's road does. A
// is turned in one pass only, B in both, and the third road never.
TEST(RoadJoin, LaneChangesOfActorsOnATurnedRoadTurnWithIt) {
  for (bool reverseA : {false, true}) {
    Network net;
    const uint32_t n1 = net.addNode({0, 0, 0});
    const uint32_t n2 = net.addNode({100, 0, 0});
    const uint32_t n3 = net.addNode({150, 0, 0});
    const uint32_t rA = reverseA ? net.addRoad(n2, n1, lanes(3)) : net.addRoad(n1, n2, lanes(3));
    const uint32_t rB = net.addRoad(n3, n2, lanes(3));  // always turned
    const uint32_t other = straight(net, 0, 30, 3);
    furnish(net, rA, 30, 1, 0);
    furnish(net, rB, 10, 1, 0);
    furnish(net, other, 10, 1, 0);
    net.scenarios[1].events[0].lane = 5;  // names no lane and stays as it is
    ASSERT_NE(net.joinRoadsAt(n2), 0u);
    EXPECT_EQ(net.scenarios[0].events[0].lane, reverseA ? 2 : 0);
    EXPECT_EQ(net.scenarios[0].actors[0].lane, reverseA ? 2 : 0);
    EXPECT_EQ(net.scenarios[1].events[0].lane, 5);
    // The actor's own lane 0 is valid and turns to 2, although the lane 5 in the event of the same
    // scenario is left alone.
    EXPECT_EQ(net.scenarios[1].actors[0].lane, 2);
    EXPECT_EQ(net.scenarios[2].events[0].lane, 0);
  }
}

TEST(RoadJoin, OnlyTheRecordsOfBothRoadsComeAlong) {
  Network net;
  const uint32_t rA = straight(net, 0, 100);
  const uint32_t n2 = net.findRoad(rA)->b;
  const uint32_t rB = net.addRoad(n2, net.addNode({150, 0, 0}), lanes(2));
  furnish(net, rB, 10, 0);
  // Road 0 marks a record that is attached to no road. It lies in the same lists as B's records
  // and must not be swept along when those are rewritten to J.
  net.signs.push_back({.id = net.nextId++, .road = 0, .s = 3});   // a sign on no road
  net.decals.push_back({.id = net.nextId++, .road = 0, .s = 3});  // a free decal
  const uint32_t J = net.joinRoadsAt(n2);
  ASSERT_NE(J, 0u);
  EXPECT_EQ(net.signs[0].road, J);
  EXPECT_EQ(net.signs[1].road, 0u);
  EXPECT_EQ(net.decals[0].road, J);
  EXPECT_EQ(net.decals[1].road, 0u);
}

// ---- Control points ------------------------------------------------------------------

TEST(RoadControlPoints, InsertedWhereTheirProjectionFallsInOrder) {
  struct Case {
    float s;
    int32_t index;
  };
  // With control points at 30 and 70, a point at 10 goes before both, one at 50 between them and
  // one at 90 after both. The returned index is its place in the list.
  const Case cases[] = {{10, 0}, {50, 1}, {90, 2}};
  for (const Case& c : cases) {
    Network net;
    const uint32_t r = straight(net, 0, 100);
    net.findRoad(r)->ctrl = {{30, 0, 0}, {70, 0, 0}};
    EXPECT_EQ(net.insertControlPoint(r, c.s), c.index) << c.s;
    const vec3 p = net.findRoad(r)->ctrl[size_t(c.index)];
    // The new point must lie on the road as it was, so on this straight one its x equals s and its
    // z stays 0.
    EXPECT_NEAR(p.x, c.s, 1e-3f) << c.s;
    EXPECT_NEAR(p.z, 0.0f, 1e-4f) << c.s;
    EXPECT_EQ(net.findRoad(r)->ctrl.size(), 3u);
  }
}
