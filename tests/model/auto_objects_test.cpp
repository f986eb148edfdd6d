#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

Profile profileOf(std::vector<ProfileLane> lanes) {
  Profile p;
  p.lanes = std::move(lanes);
  p.fitToLanes();
  return p;
}

// A straight road along +x at height y from x = 0 to x = length.
uint32_t straightRoad(Network& net, float length, float y, const Profile& p = twoLanes()) {
  const uint32_t a = net.addNode({0, y, 0});
  const uint32_t b = net.addNode({length, y, 0});
  return net.addRoad(a, b, p);
}

std::vector<float> pierSpots(const Network& net, uint32_t road) {
  std::vector<float> out;
  for (const Pier& p : net.piers)
    if (p.road == road) out.push_back(p.s);
  return out;
}

// Curve lengths carry float rounding from their dense samples.
void expectSpots(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << i;
}

// Sets the height of every terrain sample for which f(x, z) gives a value.
template <typename F>
void shapeGround(Terrain& t, F f) {
  float* h = t.mutableHeights();
  for (int32_t j = 0; j < t.resZ; ++j)
    for (int32_t i = 0; i < t.resX; ++i)
      h[size_t(j) * size_t(t.resX) + size_t(i)] =
          f(t.originX + float(i) * t.cell, t.originZ + float(j) * t.cell);
  t.updateHeightRange();
}

}  // namespace

// ---- Barrier lines across the road ------------------------------------------------

TEST(BarrierLines, EachLineFindsItsPlaceAcrossTheProfile) {
  // Sidewalk 2 | driving 3.5 (-1) | driving 3.5 (+1) | sidewalk 2, centred: -5.5 .. 5.5.
  const Profile street =
      profileOf({lane(LaneSidewalk, 2.0f, 0, 0.15f), lane(LaneDriving, 3.5f, -1),
                 lane(LaneDriving, 3.5f, 1), lane(LaneSidewalk, 2.0f, 0, 0.15f)});
  const Profile withMedian = profileOf(
      {lane(LaneDriving, 3.5f, -1), lane(LaneMedian, 2.0f, 0, 0.15f), lane(LaneDriving, 3.5f, 1)});
  const Profile raisedOnly = profileOf({lane(LaneSidewalk, 2.5f, 0, 0.15f)});
  Profile rightAtSeven = profileOf({lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, 1)});
  rightAtSeven.offset = 3.5f;  // boundaries 0, 3.5, 7

  struct Case {
    const char* name;
    const Profile* profile;
    int32_t kind, line;
    float shift;
    float want;
    int32_t facing;
  };
  const Profile empty;
  const Case cases[] = {
      {"guard rail on the right edge at 7", &rightAtSeven, 0, LineRightEdge, 0.0f, 7.0f - 0.175f,
       -1},
      {"with a shift", &rightAtSeven, 0, LineRightEdge, 0.5f, 7.0f - 0.175f + 0.5f, -1},
      {"left edge", &street, 0, LineLeftEdge, 0.0f, -5.5f + 0.175f, 1},
      {"left curb: outside the carriageway", &street, 0, LineLeftCurb, 0.0f, -3.5f - 0.175f, 1},
      {"right curb", &street, 0, LineRightCurb, 0.0f, 3.5f + 0.175f, -1},
      {"median between opposite lanes", &street, 0, LineMedian, 0.0f, 0.0f, 0},
      {"median lane", &withMedian, 0, LineMedian, 0.0f, 0.0f, 0},
      {"median of a one-way road: middle of its lanes", &rightAtSeven, 0, LineMedian, 0.0f, 3.5f,
       0},
      {"offset line", &street, 0, LineOffset, 1.25f, 1.25f, 0},
      {"unknown line", &street, 0, 17, 0.0f, 0.0f, 0},
      {"kind clamped into the table", &rightAtSeven, 99, LineRightEdge, 0.0f,
       7.0f - barrierType(kBarrierTypeCount - 1)->width / 2.0f, -1},
      {"no lanes", &empty, 0, LineRightEdge, 0.3f, 0.3f, -1},
      {"curb without road-level lanes is the edge", &raisedOnly, 0, LineLeftCurb, 0.0f,
       -1.25f + 0.175f, 1},
      {"median without road-level lanes", &raisedOnly, 0, LineMedian, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Barrier b;
    b.kind = c.kind;
    b.line = c.line;
    b.shift = c.shift;
    int32_t facing = 5;
    EXPECT_NEAR(b.lateralAt(*c.profile, 10.0f, &facing), c.want, 1e-5f) << c.name;
    EXPECT_EQ(facing, c.facing) << c.name;
  }
}

TEST(BarrierLines, MedianPrefersAMedianLaneThenTheLastDirectionChange) {
  // Lanes +1 | -1 | +1: the last change of direction is boundary 2.
  const Profile p = profileOf(
      {lane(LaneDriving, 3.0f, 1), lane(LaneDriving, 3.0f, -1), lane(LaneDriving, 3.0f, 1)});
  Barrier b;
  b.line = LineMedian;
  EXPECT_NEAR(b.lateralAt(p, 0.0f), p.boundaryAt(2, 0.0f), 1e-6f);
  // A Barrier lane wins over the direction change, even on the left.
  const Profile q =
      profileOf({lane(LaneBarrier, 1.0f), lane(LaneDriving, 3.0f, 1), lane(LaneDriving, 3.0f, -1)});
  EXPECT_NEAR(b.lateralAt(q, 0.0f), (q.boundaryAt(0, 0.0f) + q.boundaryAt(1, 0.0f)) / 2, 1e-6f);
  // A one-way road with a zero-direction lane has no change: middle of its road-level lanes.
  const Profile r = profileOf(
      {lane(LaneDriving, 3.0f, 1), lane(LaneShoulder, 2.0f, 0), lane(LaneSidewalk, 2, 0, 0.15f)});
  EXPECT_NEAR(b.lateralAt(r, 0.0f), (r.boundaryAt(0, 0.0f) + r.boundaryAt(2, 0.0f)) / 2, 1e-6f);
}

TEST(BarrierLines, WidthPointsMoveTheLine) {
  Profile p = twoLanes();
  p.shape.resize(3);
  p.shape[2] = {{0.0f, 0.0f, TaperStraight}, {20.0f, 2.0f, TaperStraight}};
  Barrier b;
  b.line = LineRightEdge;
  EXPECT_NEAR(b.lateralAt(p, 0.0f), 3.5f - 0.175f, 1e-5f);
  EXPECT_NEAR(b.lateralAt(p, 10.0f), 4.5f - 0.175f, 1e-5f);
  EXPECT_NEAR(b.lateralAt(p, 40.0f), 5.5f - 0.175f, 1e-5f);
}

// ---- Edge barriers -----------------------------------------------------------------

TEST(AutoBarriers, RaisedStretchesGetAPairOfEdgeBarriers) {
  struct Case {
    const char* name;
    float y;      // road height over level ground
    int ditches;  // 2 m columns of ground at -5 from x = 20 on
    std::vector<std::pair<float, float>> stretches;
  };
  const Case cases[] = {
      {"raised along all 50 m", 10.0f, 0, {{0.0f, 50.0f}}},
      {"1.7 m above the ground: not raised", 1.7f, 0, {}},
      {"1.9 m above the ground: raised", 1.9f, 0, {{0.0f, 50.0f}}},
      {"one raised step: 2 m, too short", 1.5f, 1, {}},
      {"two raised steps: exactly 4 m", 1.5f, 2, {{19.0f, 23.0f}}},
      {"five raised steps", 1.5f, 5, {{19.0f, 29.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    if (c.ditches > 0)
      shapeGround(net.terrain, [&](float x, float) {
        return x >= 20.0f && x < 20.0f + 2.0f * float(c.ditches) ? -5.0f : 0.0f;
      });
    const uint32_t id = straightRoad(net, 50.0f, c.y);
    const uint32_t next = net.nextId;
    EXPECT_EQ(net.autoBarriers(id, 3), int32_t(2 * c.stretches.size()));
    ASSERT_EQ(net.barriers.size(), 2 * c.stretches.size());
    for (size_t i = 0; i < net.barriers.size(); ++i) {
      const Barrier& b = net.barriers[i];
      EXPECT_EQ(b.id, next + uint32_t(i));
      EXPECT_EQ(b.road, id);
      EXPECT_EQ(b.kind, 3);
      EXPECT_EQ(b.line, i % 2 == 0 ? LineLeftEdge : LineRightEdge);
      EXPECT_EQ(b.shift, 0.0f);
      EXPECT_NEAR(b.s0, c.stretches[i / 2].first, 1e-3f);
      EXPECT_NEAR(b.s1, c.stretches[i / 2].second, 1e-3f);
    }
    EXPECT_EQ(net.nextId, next + uint32_t(net.barriers.size()));
  }
}

TEST(AutoBarriers, TheHigherEdgeDecides) {
  // Ground rising to 9 m on the road's left (z < 0) within the half width of
  // 3.5 m; the right side stays level.
  Network net;
  shapeGround(net.terrain, [](float, float z) { return z <= -2.0f ? 9.0f : 0.0f; });
  const uint32_t id = straightRoad(net, 50.0f, 10.0f);
  EXPECT_EQ(net.autoBarriers(id, 0), 0);
  // With narrow lanes the left edge stands where the bank is still low enough.
  const uint32_t narrow = straightRoad(
      net, 50.0f, 10.0f, profileOf({lane(LaneDriving, 1.5f), lane(LaneDriving, 1.5f)}));
  EXPECT_EQ(net.autoBarriers(narrow, 0), 2);
}

TEST(AutoBarriers, ReplacesOnlyItsOwnKindOfEdgeBarriers) {
  Network net;
  const uint32_t id = straightRoad(net, 50.0f, 10.0f);
  const uint32_t other = straightRoad(net, 50.0f, 10.0f);
  auto barrier = [&](uint32_t road, int32_t kind, int32_t line) {
    Barrier b;
    b.id = net.nextId++;
    b.road = road;
    b.kind = kind;
    b.line = line;
    b.s0 = 5.0f;
    b.s1 = 6.0f;
    net.barriers.push_back(b);
    return b.id;
  };
  const uint32_t sameKindLeft = barrier(id, 2, LineLeftEdge);
  const uint32_t curb = barrier(id, 2, LineRightCurb);
  const uint32_t otherKind = barrier(id, 1, LineRightEdge);
  const uint32_t otherRoad = barrier(other, 2, LineRightEdge);
  const uint32_t sameKindRight = barrier(id, 2, LineRightEdge);

  EXPECT_EQ(net.autoBarriers(id, 2), 2);
  ASSERT_EQ(net.barriers.size(), 5u);
  EXPECT_EQ(net.barriers[0].id, curb);
  EXPECT_EQ(net.barriers[1].id, otherKind);
  EXPECT_EQ(net.barriers[2].id, otherRoad);
  EXPECT_EQ(net.findBarrier(sameKindLeft), nullptr);
  EXPECT_EQ(net.findBarrier(sameKindRight), nullptr);
  // Running again gives the same barriers with new ids.
  const std::vector<Barrier> first = net.barriers;
  EXPECT_EQ(net.autoBarriers(id, 2), 2);
  ASSERT_EQ(net.barriers.size(), 5u);
  for (size_t i = 3; i < 5; ++i) {
    EXPECT_EQ(net.barriers[i].s0, first[i].s0);
    EXPECT_EQ(net.barriers[i].s1, first[i].s1);
    EXPECT_EQ(net.barriers[i].line, first[i].line);
  }

  const uint32_t next = net.nextId;
  const size_t count = net.barriers.size();
  EXPECT_EQ(net.autoBarriers(9999, 2), 0);  // no such road
  EXPECT_EQ(net.barriers.size(), count);
  EXPECT_EQ(net.nextId, next);
}

// ---- Piers ------------------------------------------------------------------------------

TEST(AutoPiers, SpacedEvenlyWhereTheRoadIsRaised) {
  struct Case {
    const char* name;
    float length, y, spacing;
    std::vector<float> spots;
  };
  std::vector<float> everyFour;
  for (float s = 6.0f; s < 95.0f; s += 4.0f) everyFour.push_back(s);
  const Case cases[] = {
      {"100 m raised, spacing 24", 100.0f, 10.0f, 24.0f, {26.0f, 50.0f, 74.0f}},
      {"spacing 2 is taken as 4", 100.0f, 10.0f, 2.0f, everyFour},
      {"NaN spacing is taken as 4", 100.0f, 10.0f, std::nanf(""), everyFour},
      {"a 5 m road: usable length 3, shorter than the spacing", 5.0f, 10.0f, 4.0f, {}},
      {"1.7 m above the ground: clearance 0.9", 100.0f, 1.7f, 24.0f, {}},
      {"1.9 m above the ground", 100.0f, 1.9f, 24.0f, {26.0f, 50.0f, 74.0f}},
      {"a 2 m road: margins leave nothing", 2.0f, 10.0f, 4.0f, {}},
      {"spacing longer than the road", 100.0f, 10.0f, 500.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    const uint32_t id = straightRoad(net, c.length, c.y);
    const uint32_t next = net.nextId;
    EXPECT_EQ(net.autoPiers(id, c.spacing), int32_t(c.spots.size()));
    const std::vector<float> got = pierSpots(net, id);
    ASSERT_EQ(got.size(), c.spots.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.spots[i], 1e-3f) << i;
      EXPECT_EQ(net.piers[i].id, next + uint32_t(i));
      EXPECT_EQ(net.piers[i].lateral, 0.0f);
      EXPECT_EQ(net.piers[i].width, 0.0f);
    }
  }
}

// Piers stand on the ground, so a road that climbs far over a short plan
// gets them in proportion to its plan, not to its length in the air.
TEST(AutoPiers, FollowThePlanOfARoadClimbingSteeply) {
  struct Case {
    const char* name;
    float rise, spacing;
    bool asSpaced;  // the spacing asked for holds
  };
  const Case cases[] = {
      {"a 10 % grade at the least spacing", 10.0f, 4.0f, true},
      {"a 300 % grade at the least spacing", 300.0f, 4.0f, true},
      {"1 km up over 100 m of plan, spacing 24 kept", 1000.0f, 24.0f, true},
      {"1 km up over 100 m of plan at the least spacing", 1000.0f, 4.0f, false},
      {"1e6 m up over 100 m of plan", 1e6f, 24.0f, false},
      {"1e15 m up over 100 m of plan", 1e15f, 24.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    const uint32_t a = net.addNode({0.0f, 10.0f, 0.0f});
    const uint32_t b = net.addNode({100.0f, 10.0f + c.rise, 0.0f});
    const uint32_t id = net.addRoad(a, b, twoLanes());
    const int32_t n = net.autoPiers(id, c.spacing);
    const std::vector<float> spots = pierSpots(net, id);
    ASSERT_EQ(int32_t(spots.size()), n);
    ASSERT_GE(n, 1);
    // Never more than one per metre of plan.
    EXPECT_LE(n, 101);
    const float L = net.buildRoadCurve(*net.findRoad(id)).length;
    if (c.asSpaced) {
      for (size_t i = 1; i < spots.size(); ++i)
        EXPECT_NEAR(spots[i] - spots[i - 1], c.spacing, 1e-3f * L) << i;
    } else {
      EXPECT_LT(float(n), L / c.spacing - 1.0f);
    }
  }
}

TEST(AutoPiers, KeepAwayFromTunnelsAndLowGroundOnly) {
  Network net;
  // Ground up to 9.5 m where x is 44..56: the road at 10 m is not raised there.
  shapeGround(net.terrain, [](float x, float) { return x >= 44.0f && x <= 56.0f ? 9.5f : 0.0f; });
  const uint32_t id = straightRoad(net, 100.0f, 10.0f);
  EXPECT_EQ(net.autoPiers(id, 24.0f), 2);
  expectSpots(pierSpots(net, id), {26.0f, 74.0f});

  // A tunnel over 75..90 keeps piers 2 m clear of it; one of another road does not.
  Tunnel t;
  t.id = net.nextId++;
  t.road = id;
  t.s0 = 75.0f;
  t.s1 = 90.0f;
  net.tunnels.push_back(t);
  Tunnel elsewhere = t;
  elsewhere.id = net.nextId++;
  elsewhere.road = 9999;
  elsewhere.s0 = 20.0f;
  elsewhere.s1 = 30.0f;
  net.tunnels.push_back(elsewhere);
  EXPECT_EQ(net.autoPiers(id, 24.0f), 1);
  expectSpots(pierSpots(net, id), {26.0f});
  // A tunnel given end first keeps them clear just the same.
  std::swap(net.tunnels[0].s0, net.tunnels[0].s1);
  EXPECT_EQ(net.autoPiers(id, 24.0f), 1);
  expectSpots(pierSpots(net, id), {26.0f});
}

TEST(AutoPiers, ReplaceTheRoadsPiersAndLeaveOthers) {
  Network net;
  const uint32_t id = straightRoad(net, 100.0f, 10.0f);
  const uint32_t other = straightRoad(net, 100.0f, 10.0f);
  EXPECT_EQ(net.autoPiers(other, 24.0f), 3);
  EXPECT_EQ(net.autoPiers(id, 24.0f), 3);
  EXPECT_EQ(net.autoPiers(other, 40.0f), 2);  // 6 m left over at each end: 30, 70
  ASSERT_EQ(net.piers.size(), 5u);
  expectSpots(pierSpots(net, id), {26.0f, 50.0f, 74.0f});
  expectSpots(pierSpots(net, other), {30.0f, 70.0f});
  EXPECT_EQ(net.piers[0].road, id);  // the other road's new piers come last

  // Lowering the road removes its piers; a missing road changes nothing.
  net.findNode(net.findRoad(id)->a)->pos.y = 1.0f;
  net.findNode(net.findRoad(id)->b)->pos.y = 1.0f;
  EXPECT_EQ(net.autoPiers(id, 24.0f), 0);
  EXPECT_TRUE(pierSpots(net, id).empty());
  const uint32_t next = net.nextId;
  EXPECT_EQ(net.autoPiers(12345, 24.0f), 0);
  EXPECT_EQ(net.piers.size(), 2u);
  EXPECT_EQ(net.nextId, next);
}

// ---- Tunnels -------------------------------------------------------------------------------

namespace {

// A hill 20 m high over |x|, |z| <= 40 around node N at the origin; roads at
// height 0. Road `in` comes from the west with a hand-placed tunnel; `east`
// and `north` leave N.
struct Hill {
  Network net;
  uint32_t n = 0, in = 0, east = 0, north = 0, tunnel = 0;
};

Hill hill(float tunnelEndsBefore = 1.0f, float tunnelDiameter = 0.0f) {
  Hill h;
  shapeGround(h.net.terrain, [](float x, float z) {
    return std::fabs(x) <= 40.0f && std::fabs(z) <= 40.0f ? 20.0f : 0.0f;
  });
  h.n = h.net.addNode({0, 0, 0});
  const uint32_t w = h.net.addNode({-100, 0, 0});
  const uint32_t e = h.net.addNode({100, 0, 0});
  const uint32_t north = h.net.addNode({0, 0, 100});
  h.in = h.net.addRoad(w, h.n, twoLanes());
  h.east = h.net.addRoad(h.n, e, twoLanes());
  h.north = h.net.addRoad(north, h.n, twoLanes());  // ends at N
  const float L = h.net.buildRoadCurve(*h.net.findRoad(h.in)).length;
  Tunnel t;
  t.id = h.net.nextId++;
  t.road = h.in;
  t.s0 = 60.0f;
  t.s1 = L - tunnelEndsBefore;
  t.diameter = tunnelDiameter;
  h.net.tunnels.push_back(t);
  h.tunnel = t.id;
  return h;
}

const Tunnel* tunnelOn(const Network& net, uint32_t road) {
  for (const Tunnel& t : net.tunnels)
    if (t.road == road) return &t;
  return nullptr;
}

}  // namespace

TEST(AutoTunnels, ContinueIntoEveryRoadAtThePortal) {
  Hill h = hill();
  const uint32_t next = h.net.nextId;
  const std::vector<uint32_t> changed = h.net.fitAutoTunnels();
  ASSERT_EQ(h.net.tunnels.size(), 3u);
  // Roads at N in roads order: in (skipped, its tunnel reaches N), east, north.
  EXPECT_EQ(changed, (std::vector<uint32_t>{h.east, h.north}));
  const Tunnel& east = h.net.tunnels[1];
  const Tunnel& north = h.net.tunnels[2];
  EXPECT_EQ(east.id, next);
  EXPECT_EQ(north.id, next + 1);
  EXPECT_EQ(h.net.nextId, next + 2);
  EXPECT_TRUE(east.autoPlaced);
  EXPECT_EQ(east.diameter, 0.0f);

  // Portal radius 4.5 (7 m of lanes + 2, halved): the walk starts at 7.5 m
  // and runs in 2 m steps while the hill stands more than 2.5 m above the
  // road; at 41.5 m the ground is still 5 m up, at 43.5 m it is gone.
  EXPECT_EQ(east.road, h.east);
  EXPECT_EQ(east.s0, 0.0f);
  EXPECT_NEAR(east.s1, 43.5f, 1e-3f);
  const float northL = h.net.buildRoadCurve(*h.net.findRoad(h.north)).length;
  EXPECT_EQ(north.road, h.north);  // runs towards N: covered from its end
  EXPECT_NEAR(north.s0, northL - 43.5f, 1e-3f);
  EXPECT_EQ(north.s1, northL);

  // Both continuations end short of their far nodes: nothing more to add, and
  // their fit stands.
  const std::vector<Tunnel> before = h.net.tunnels;
  EXPECT_EQ(h.net.autoTunnels(), 0);
  ASSERT_EQ(h.net.tunnels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.net.tunnels[i].s0, before[i].s0);
    EXPECT_EQ(h.net.tunnels[i].s1, before[i].s1);
  }
}

TEST(AutoTunnels, OnlyTunnelsThatReachANodeAreContinued) {
  struct Case {
    const char* name;
    float endsBefore;
    size_t tunnels;
  };
  const Case cases[] = {
      {"ends 1 m before N", 1.0f, 3},
      {"ends 1.4 m before N", 1.4f, 3},
      {"ends 2 m before N", 2.0f, 1},
  };
  for (const Case& c : cases) {
    Hill h = hill(c.endsBefore);
    EXPECT_EQ(h.net.autoTunnels(), int32_t(c.tunnels - 1)) << c.name;
    EXPECT_EQ(h.net.tunnels.size(), c.tunnels) << c.name;
  }

  // A tunnel starting 2 m from its road's start does not reach that node.
  Hill h = hill();
  Tunnel& t = h.net.tunnels[0];
  t.road = h.east;
  t.s0 = 2.0f;
  t.s1 = 30.0f;
  EXPECT_EQ(h.net.autoTunnels(), 0);
  t.s0 = 1.0f;  // now it does: in and north are continued
  EXPECT_EQ(h.net.autoTunnels(), 2);
  EXPECT_NE(tunnelOn(h.net, h.in), nullptr);
  EXPECT_NE(tunnelOn(h.net, h.north), nullptr);
}

TEST(AutoTunnels, AWiderPortalStartsTheCoverFurtherIn) {
  // A 30 m tunnel: radius 15, so the walk starts at 18 m. On a hill that ends
  // at 12 m the continuation stops right there.
  Hill h = hill(1.0f, 30.0f);
  shapeGround(h.net.terrain, [](float x, float z) {
    return std::fabs(x) <= 12.0f && std::fabs(z) <= 12.0f ? 20.0f : 0.0f;
  });
  EXPECT_EQ(h.net.autoTunnels(), 2);
  const Tunnel* east = tunnelOn(h.net, h.east);
  ASSERT_NE(east, nullptr);
  EXPECT_NEAR(east->s1, 18.0f, 1e-3f);
}

TEST(AutoTunnels, AContinuationReachingItsFarNodeIsContinuedOnTheNextRun) {
  // East is only 30 m long and wholly under the hill; a road goes on from its
  // far node M.
  Hill h = hill();
  const uint32_t m = h.net.findRoad(h.east)->b;
  h.net.findNode(m)->pos = {30, 0, 0};
  const uint32_t beyond = h.net.addRoad(m, h.net.addNode({130, 0, 0}), twoLanes());
  EXPECT_EQ(h.net.autoTunnels(), 2);
  const Tunnel* east = tunnelOn(h.net, h.east);
  ASSERT_NE(east, nullptr);
  const float eastL = h.net.buildRoadCurve(*h.net.findRoad(h.east)).length;
  EXPECT_NEAR(east->s1, eastL - 0.5f, 1e-3f);  // covered to L - 0.5, reaching M
  EXPECT_EQ(tunnelOn(h.net, beyond), nullptr);

  EXPECT_EQ(h.net.autoTunnels(), 1);
  const Tunnel* next = tunnelOn(h.net, beyond);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->s0, 0.0f);
  EXPECT_NEAR(next->s1, 13.5f, 1e-3f);  // 30 + 13.5 = 43.5 where the hill ends
  EXPECT_EQ(h.net.autoTunnels(), 0);
}

TEST(AutoTunnels, AutomaticTunnelsAreRefitToTheWidestPortal) {
  Hill h = hill();
  EXPECT_EQ(h.net.autoTunnels(), 2);
  // Widening the hand-placed tunnel to 30 m moves the continuations' walks to
  // start at 18 m; on a hill ending at 12 m they shrink to 18 m, once.
  shapeGround(h.net.terrain, [](float x, float z) {
    return std::fabs(x) <= 12.0f && std::fabs(z) <= 12.0f ? 20.0f : 0.0f;
  });
  h.net.findTunnel(h.tunnel)->diameter = 30.0f;
  const std::vector<uint32_t> changed = h.net.fitAutoTunnels();
  EXPECT_EQ(changed, (std::vector<uint32_t>{h.east, h.north}));
  EXPECT_EQ(h.net.tunnels.size(), 3u);
  EXPECT_NEAR(tunnelOn(h.net, h.east)->s1, 18.0f, 1e-3f);
  EXPECT_TRUE(h.net.fitAutoTunnels().empty());
  // A hand-placed tunnel is never refit.
  EXPECT_EQ(h.net.findTunnel(h.tunnel)->s0, 60.0f);

  // Within 0.5 m nothing moves.
  Tunnel& east = *h.net.findTunnel(tunnelOn(h.net, h.east)->id);
  east.s1 = 18.4f;
  EXPECT_TRUE(h.net.fitAutoTunnels().empty());
  EXPECT_EQ(east.s1, 18.4f);
}

TEST(AutoTunnels, NewIdsFollowAscendingPortalNodes) {
  // Two separate portals; the node with the smaller id gets its continuations
  // first whatever the order of the tunnels.
  for (bool reversed : {false, true}) {
    Network net;
    const uint32_t p = net.addNode({0, 0, 0});
    const uint32_t q = net.addNode({300, 0, 0});
    const uint32_t pIn = net.addRoad(net.addNode({-50, 0, 0}), p, twoLanes());
    const uint32_t pOut = net.addRoad(p, net.addNode({50, 0, 0}), twoLanes());
    const uint32_t qIn = net.addRoad(net.addNode({250, 0, 0}), q, twoLanes());
    const uint32_t qOut = net.addRoad(q, net.addNode({350, 0, 0}), twoLanes());
    for (uint32_t road :
         reversed ? std::vector<uint32_t>{qIn, pIn} : std::vector<uint32_t>{pIn, qIn}) {
      Tunnel t;
      t.id = net.nextId++;
      t.road = road;
      t.s0 = 10.0f;
      t.s1 = 50.0f;
      net.tunnels.push_back(t);
    }
    const uint32_t next = net.nextId;
    EXPECT_EQ(net.fitAutoTunnels(), (std::vector<uint32_t>{pOut, qOut}));
    EXPECT_EQ(tunnelOn(net, pOut)->id, next);
    EXPECT_EQ(tunnelOn(net, qOut)->id, next + 1);
    // Open level ground: each continuation is as short as the walk allows,
    // min(L - 1, radius + 3).
    EXPECT_NEAR(tunnelOn(net, pOut)->s1, 7.5f, 1e-3f);
  }
}

TEST(AutoTunnels, ShortRoadsAndMissingRoadsAreLeftAlone) {
  Hill h = hill();
  // A 3 m road at N gets no continuation; a tunnel on a missing road is no portal.
  const uint32_t stub = h.net.addRoad(h.n, h.net.addNode({0, 0, -3}), twoLanes());
  Tunnel lost;
  lost.id = h.net.nextId++;
  lost.road = 4242;
  lost.s0 = 0.0f;
  lost.s1 = 100.0f;
  lost.autoPlaced = true;
  h.net.tunnels.push_back(lost);
  EXPECT_EQ(h.net.autoTunnels(), 2);
  EXPECT_EQ(tunnelOn(h.net, stub), nullptr);
  EXPECT_EQ(h.net.findTunnel(lost.id)->s1, 100.0f);
}

// ---- Outside input --------------------------------------------------------------------------

TEST(AutoObjects, RoadsThatAreNoNumberOrFarOutEndTheirWalks) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    vec3 end;
  };
  const Case cases[] = {
      {"end at NaN", {nan, 10, 0}},
      {"end at infinity", {inf, 10, 0}},
      {"end far out", {1e18f, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    const uint32_t n = net.addNode({0, 10, 0});
    const uint32_t id = net.addRoad(n, net.addNode(c.end), twoLanes());
    const uint32_t other = net.addRoad(n, net.addNode({0, 10, 50}), twoLanes());
    Tunnel t;
    t.id = net.nextId++;
    t.road = other;
    t.s0 = 0.0f;
    t.s1 = 10.0f;
    net.tunnels.push_back(t);
    EXPECT_LE(net.autoBarriers(id, 0), 2);
    EXPECT_LE(net.autoPiers(id, 24.0f), kMaxRoadSteps);
    EXPECT_LE(net.autoTunnels(), 1);
  }
}
