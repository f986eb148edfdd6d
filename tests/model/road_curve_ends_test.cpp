// Road curves at their ends: handles through nodes, splits, node reach tables and tight joins.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "road_curve_fixtures.h"
#include "support/profile_fixtures.h"
#include "support/through_node_map.h"

using namespace tarvane;

namespace {

// The angle between two directions, exact down to the last bits of float,
// where arccos of the dot product cannot tell anything below 3e-4 rad.
double angleApart(vec3 a, vec3 b) {
  const glm::dvec3 p(a), q(b);
  return std::atan2(glm::length(glm::cross(p, q)), glm::dot(p, q));
}

}  // namespace

// ---- End handles -------------------------------------------------------------------

TEST(CurveEnds, TwoRoadsThroughANodeShareTheirTangent) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({50, 0, 10});
  const uint32_t c = net.addNode({90, 0, -20});
  const uint32_t r1 = net.addRoad(a, b, lanesOfWidths({3.5f}));
  const uint32_t r2 = net.addRoad(b, c, lanesOfWidths({3.5f}));

  vec3 h;
  ASSERT_TRUE(net.endHandle(*net.findRoad(r1), b, h));
  EXPECT_EQ(h, vec3(90, 0, -20));
  ASSERT_TRUE(net.endHandle(*net.findRoad(r2), b, h));
  EXPECT_EQ(h, vec3(0, 0, 0));
  EXPECT_FALSE(net.endHandle(*net.findRoad(r1), a, h));  // dead end

  const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
  const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
  EXPECT_LT(angleBetween(c1.frames.back().tangent, c2.frames.front().tangent), 0.001f);

  // A third road at the node: each end is shaped by the reflection rule instead.
  const uint32_t d = net.addNode({50, 0, 60});
  net.addRoad(b, d, lanesOfWidths({3.5f}));
  EXPECT_FALSE(net.endHandle(*net.findRoad(r1), b, h));
  const RoadCurve k1 = net.buildRoadCurve(*net.findRoad(r1));
  const RoadCurve k2 = net.buildRoadCurve(*net.findRoad(r2));
  expectNear(k1.frames.back().tangent, glm::normalize(vec3(50, 0, 10)), 1e-4f, "reflected");
  EXPECT_GT(angleBetween(k1.frames.back().tangent, k2.frames.front().tangent), 10.0f * kDegree);
}

// Two bent roads through a node, each from a junction whose steep approach
// is flattened: the flattening works out the tangents again from the
// frames' chords, and the ends at the node keep the shared one.
TEST(CurveEnds, RoadsThroughANodeShareTheirTangentWhenTheirOtherEndsAreFlattened) {
  Network net;
  const uint32_t j1 = net.addNode({0, 0, 0});
  const uint32_t m = net.addNode({62, 4, -3});
  const uint32_t j2 = net.addNode({58, 1, 65});
  const uint32_t r1 = net.addRoad(j1, m, lanesOfWidths({2.5f, 3.5f, 3.5f, 2.5f}));
  net.findRoad(r1)->ctrl = {{30, 3, -11}};
  const uint32_t r2 = net.addRoad(m, j2, lanesOfWidths({2.5f, 3.5f, 3.5f, 2.5f}));
  net.findRoad(r2)->ctrl = {{66, 5, 31}};
  for (const uint32_t j : {j1, j2}) {
    const vec3 at = net.findNode(j)->pos;
    for (const vec3 far : {vec3(-40, 0, 0), vec3(0, 0, 40), vec3(0, 0, -40)})
      net.addRoad(j, net.addNode(at + far), lanesOfWidths({3.5f, 3.5f}));
  }
  const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
  const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
  // Flattened next to both junctions.
  EXPECT_NEAR(c1.frameAt(2.0f).pos.y, 0.05f, 0.01f);
  EXPECT_NEAR(c2.frameAt(c2.length - 2.0f).pos.y, 1.05f, 0.01f);
  auto plan = [](vec3 t) { return vec3(t.x, 0.0f, t.z); };
  EXPECT_LT(angleApart(plan(c1.frames.back().tangent), plan(c2.frames.front().tangent)), 1e-5);
}

TEST(CurveEnds, AHandleAHairFromTheNodeCountsTheSameForBothRoads) {
  // Road 1 ends at the node with its last control point d beside it; road 2
  // runs on. Whether or not the point counts as the node, both roads must
  // decide alike and meet with one tangent.
  for (float d : {1e-5f, 1e-4f, 5e-4f, 9.99e-4f, 1e-3f, 1.01e-3f, 2e-3f, 5e-3f, 1e-2f}) {
    SCOPED_TRACE(testing::Message() << "handle " << d << " m from the node");
    Network net;
    const uint32_t n1 = net.addNode({-20, 0, 0});
    const uint32_t n2 = net.addNode({0, 0, 0});
    const uint32_t n3 = net.addNode({20, 0, 0});
    const uint32_t r1 = net.addRoad(n1, n2, lanesOfWidths({3.5f}));
    net.findRoad(r1)->ctrl = {{0, 0, d}};
    const uint32_t r2 = net.addRoad(n2, n3, lanesOfWidths({3.5f}));
    const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
    const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
    EXPECT_LT(angleBetween(c1.frames.back().tangent, c2.frames.front().tangent), 0.002f);
    expectNear(c1.frames.back().pos, c2.frames.front().pos, 1e-6f, "meeting point");
    if (d < 1e-3f) expectNear(c2.frames.front().tangent, {1, 0, 0}, 1e-5f, "merged handle");
  }
}

TEST(CurveEnds, TangentsDoNotDependOnWhereTheRoadLies) {
  // The same two roads through a node at the origin and kilometres out: the
  // node's two tangents agree, and every frame turns as it does at the origin.
  const ThroughNodeMap home(vec3(0.0f));
  const RoadCurve home1 = home.net.buildRoadCurve(*home.net.findRoad(home.first));
  const RoadCurve home2 = home.net.buildRoadCurve(*home.net.findRoad(home.second));
  // 4 km out is the map as reported; 6, 12 and 24 km are it moved by 2, 8 and 20 km.
  for (float km : {0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 12.0f, 20.0f, 24.0f}) {
    SCOPED_TRACE(testing::Message() << km << " km out");
    const ThroughNodeMap far(vec3(km * 1000.0f, 0.0f, km * 1000.0f));
    const RoadCurve c1 = far.net.buildRoadCurve(*far.net.findRoad(far.first));
    const RoadCurve c2 = far.net.buildRoadCurve(*far.net.findRoad(far.second));
    EXPECT_LT(angleApart(c1.frames.back().tangent, c2.frames.front().tangent), 1e-6);
    const std::pair<const RoadCurve*, const RoadCurve*> pairs[] = {{&c1, &home1}, {&c2, &home2}};
    for (const auto& [got, want] : pairs) {
      ASSERT_EQ(got->frames.size(), want->frames.size());
      for (size_t i = 0; i < got->frames.size(); ++i)
        EXPECT_LT(angleApart(got->frames[i].tangent, want->frames[i].tangent), 1e-6) << i;
    }
  }
}

TEST(CurveEnds, ALoopNeighbourGivesNoHandle) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({50, 0, 0});
  const uint32_t r1 = net.addRoad(a, b, lanesOfWidths({3.5f}));
  const uint32_t loop = net.addRoad(b, b, lanesOfWidths({3.5f}));
  net.findRoad(loop)->ctrl = {{80, 0, 20}, {80, 0, -20}};
  vec3 h;
  EXPECT_FALSE(net.endHandle(*net.findRoad(r1), b, h));
  // The loop sees r1 as its only neighbour and continues it at both ends.
  ASSERT_TRUE(net.endHandle(*net.findRoad(loop), b, h));
  EXPECT_EQ(h, vec3(0, 0, 0));
}

namespace {

// A split: trunk P -> S along +x, branches leaving (or joining) with side offsets.
struct SplitRoads {
  Network net;
  uint32_t split = 0, trunk = 0, left = 0, right = 0;
};

SplitRoads divergeSplit(float branchReach = 60.0f) {
  SplitRoads m;
  const uint32_t p = m.net.addNode({-60, 0, 0});
  m.split = m.net.addNode({0, 0, 0});
  const uint32_t q1 = m.net.addNode({branchReach, 0, -branchReach / 2});
  const uint32_t q2 = m.net.addNode({branchReach, 0, branchReach / 2});
  m.trunk = m.net.addRoad(p, m.split, lanesOfWidths({3.5f, 3.5f, 3.5f, 3.5f}));
  m.left = m.net.addRoad(m.split, q1, lanesOfWidths({3.5f, 3.5f}));
  m.right = m.net.addRoad(m.split, q2, lanesOfWidths({3.5f, 3.5f}));
  m.net.findRoad(m.left)->offA = -1.75f;
  m.net.findRoad(m.right)->offA = 1.75f;
  Node& s = *m.net.findNode(m.split);
  s.split = true;
  s.trunk = m.trunk;
  return m;
}

// A branch's lead-in point: w = min(0.3 |next - end|, 6) m along the circle
// that touches the trunk's axis at the branch's end and runs through its
// next point, at 30 % of the way up to that point's height.
vec3 leadInPoint(vec3 end, vec3 next, vec3 dir, vec3 side) {
  const float w = std::min(0.3f * glm::length(next - end), 6.0f);
  const float along = glm::dot(next - end, dir), across = glm::dot(next - end, side);
  const float r = (along * along + across * across) / (2.0f * across);
  const float angle = w / std::fabs(r);
  vec3 p = end + dir * (std::fabs(r) * std::sin(angle)) + side * (r * (1.0f - std::cos(angle)));
  p.y = end.y + 0.3f * (next.y - end.y);
  return p;
}

SplitRoads mergeSplit() {
  SplitRoads m;
  m.split = m.net.addNode({0, 0, 0});
  const uint32_t p = m.net.addNode({60, 0, 0});
  const uint32_t q1 = m.net.addNode({-60, 0, -30});
  const uint32_t q2 = m.net.addNode({-60, 0, 30});
  m.trunk = m.net.addRoad(m.split, p, lanesOfWidths({3.5f, 3.5f}));
  m.left = m.net.addRoad(q1, m.split, lanesOfWidths({3.5f}));
  m.right = m.net.addRoad(q2, m.split, lanesOfWidths({3.5f}));
  m.net.findRoad(m.left)->offB = 1.75f;
  m.net.findRoad(m.right)->offB = -1.75f;
  Node& s = *m.net.findNode(m.split);
  s.split = true;
  s.trunk = m.trunk;
  return m;
}

}  // namespace

TEST(CurveEnds, BranchesLeaveASplitSidewaysAndParallelToTheTrunk) {
  struct Case {
    const char* name;
    SplitRoads map;
    bool branchStarts;
  };
  Case cases[] = {{"diverge", divergeSplit(), true}, {"merge", mergeSplit(), false}};
  for (Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    const Network& net = cs.map.net;
    const Node& s = *net.findNode(cs.map.split);
    vec3 dir, side;
    ASSERT_TRUE(net.splitAxis(s, dir, side));
    const float sign = cs.branchStarts ? 1.0f : -1.0f;
    expectNear(dir, {sign, 0, 0}, 1e-6f, "dir: traffic on the trunk");
    for (uint32_t id : {cs.map.left, cs.map.right}) {
      const Road& r = *net.findRoad(id);
      const float off = cs.branchStarts ? r.offA : r.offB;
      const vec3 end = s.pos + side * off;
      const RoadCurve c = net.buildRoadCurve(r);
      const CurveFrame& at = cs.branchStarts ? c.frames.front() : c.frames.back();
      EXPECT_EQ(at.pos, end);
      EXPECT_NEAR(std::fabs(glm::dot(end - s.pos, side)), 1.75f, 1e-6f);
      expectNear(at.tangent, {1, 0, 0}, 1e-4f, "parallel to the trunk at the split");
      // The lead-in point lies on the curve, 6 m on and bent towards the
      // branch's far end.
      const vec3 next = net.findNode(cs.branchStarts ? r.b : r.a)->pos;
      const vec3 lead = leadInPoint(end, next, dir, side);
      EXPECT_NEAR(glm::dot(lead - end, dir), 6.0f, 0.01f);
      EXPECT_GT(glm::dot(lead - end, next - end), 6.0f);
      float dist = 1;
      c.project(lead, &dist);
      EXPECT_LT(dist, 0.01f);
      vec3 h;
      ASSERT_TRUE(net.endHandle(r, cs.map.split, h));
      EXPECT_EQ(h, end - 5.0f * dir);
    }
    // The trunk runs straight through the split.
    vec3 h;
    ASSERT_TRUE(net.endHandle(*net.findRoad(cs.map.trunk), cs.map.split, h));
    EXPECT_EQ(h, s.pos + 5.0f * dir);
  }
}

TEST(CurveEnds, SplitAxisLooksFromTheTrunksNeighbouringPoint) {
  // The split sits at the origin; the trunk's neighbouring point decides dir.
  struct Case {
    const char* name;
    bool trunkStarts;  // the trunk's a is the split (else its b)
    bool loop;         // the trunk starts and ends at the split
    std::vector<vec3> ctrl;
    vec3 other;  // the trunk's other end node
    vec3 ref;    // the neighbouring point
  };
  const Case cases[] = {
      {"ends here, no control points", false, false, {}, {-60, 0, 0}, {-60, 0, 0}},
      {"ends here: last control point",
       false,
       false,
       {{-30, 0, -10}, {-10, 0, -5}},
       {-60, 0, 0},
       {-10, 0, -5}},
      {"starts here: first control point",
       true,
       false,
       {{10, 0, 5}, {30, 0, 10}},
       {60, 0, 0},
       {10, 0, 5}},
      {"starts here, no control points", true, false, {}, {60, 0, -20}, {60, 0, -20}},
      {"a loop: its last control point", true, true, {{20, 0, 20}, {20, 3, -20}}, {}, {20, 3, -20}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const uint32_t s = net.addNode({0, 0, 0});
    const uint32_t o = cs.loop ? s : net.addNode(cs.other);
    const uint32_t trunk = cs.trunkStarts ? net.addRoad(s, o, lanesOfWidths({3.5f}))
                                          : net.addRoad(o, s, lanesOfWidths({3.5f}));
    net.findRoad(trunk)->ctrl = cs.ctrl;
    Node& node = *net.findNode(s);
    node.split = true;
    node.trunk = trunk;
    vec3 dir, side;
    ASSERT_TRUE(net.splitAxis(node, dir, side));
    const vec3 want = glm::normalize(vec3(-cs.ref.x, 0, -cs.ref.z));
    expectNear(dir, want, 1e-6f, "dir");
    expectNear(side, planSide(want), 1e-6f, "side");
  }
}

TEST(CurveEnds, LeadInRisesAThirdOfTheWayToTheNextPoint) {
  // The right branch climbs to (60, 6, 30): the lead-in point lies at 30 %
  // of the climb to that node.
  SplitRoads m = divergeSplit();
  const Road& r = *m.net.findRoad(m.right);
  m.net.findNode(r.b)->pos = {60, 6, 30};
  const RoadCurve c = m.net.buildRoadCurve(r);
  const vec3 lead = leadInPoint({0.0f, 0.0f, 1.75f}, {60, 6, 30}, {1, 0, 0}, {0, 0, 1});
  EXPECT_FLOAT_EQ(lead.y, 0.3f * 6.0f);
  float dist = 1;
  const float s = c.project(lead, &dist);
  EXPECT_LT(dist, 0.01f);
  EXPECT_NEAR(c.frameAt(s).pos.y, lead.y, 0.01f);
}

TEST(CurveEnds, ShortBranchGetsNoLeadIn) {
  // The branch starts at (0, 0, 1.75); its far node is 0.5 m away: 0.3 x 0.5
  // is below 0.2, so the polygon stays as it is.
  SplitRoads m = divergeSplit();
  const Road& r = *m.net.findRoad(m.right);
  m.net.findNode(r.b)->pos = {0.3f, 0, 2.15f};
  expectSameFrames(m.net.buildRoadCurve(r), unbankedCurve(m.net, r));
  // 0.3 x 1 m is enough: the curve passes through the lead-in point.
  m.net.findNode(r.b)->pos = {0.6f, 0, 2.55f};
  const vec3 lead = leadInPoint({0, 0, 1.75f}, {0.6f, 0, 2.55f}, {1, 0, 0}, {0, 0, 1});
  float dist = 1, plainDist = 1;
  m.net.buildRoadCurve(r).project(lead, &dist);
  unbankedCurve(m.net, r).project(lead, &plainDist);
  EXPECT_LT(dist, 1e-4f);
  EXPECT_GT(plainDist, 5e-3f);
}

TEST(CurveEnds, UnusableSplitsAreOrdinaryNodes) {
  struct Case {
    const char* name;
    void (*breakIt)(SplitRoads&);
  };
  const Case cases[] = {
      {"not a split", [](SplitRoads& m) { m.net.findNode(m.split)->split = false; }},
      {"trunk missing", [](SplitRoads& m) { m.net.findNode(m.split)->trunk = 999; }},
      {"trunk elsewhere",
       [](SplitRoads& m) {
         m.net.findNode(m.split)->trunk = m.net.addRoad(1, 3, lanesOfWidths({3.5f}));
       }},
      {"no direction",
       [](SplitRoads& m) {
         m.net.findNode(1)->pos = {0, 7, 0};
       }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    SplitRoads m = divergeSplit();
    cs.breakIt(m);
    vec3 dir, side;
    EXPECT_FALSE(m.net.splitAxis(*m.net.findNode(m.split), dir, side));
    const Road& r = *m.net.findRoad(m.right);
    EXPECT_EQ(m.net.controlPolygon(r).front(), vec3(0, 0, 0));  // no side shift
    vec3 h;
    EXPECT_FALSE(m.net.endHandle(r, m.split, h));
    expectSameFrames(m.net.buildRoadCurve(r), unbankedCurve(m.net, r));  // no lead-in
  }
}

// A pass over many roads hands in what their nodes' other roads tell the
// curves, worked out once: through nodes, junctions whose widest road sets
// the flat approach on a slope, a loop and dead ends must come out exactly
// as when each curve looks for itself; so must a node the table lacks.
TEST(CurveEnds, NodeReachTableGivesTheCurvesOfALookOfTheirOwn) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t b = net.addNode({60, 6, 10});
  const uint32_t c = net.addNode({120, 0, -20});
  const uint32_t d = net.addNode({60, 12, 80});
  const uint32_t e = net.addNode({-40, 3, 50});
  net.addRoad(a, b, lanesOfWidths({3.5f}));                           // b: a junction of four ends
  net.addRoad(b, c, lanesOfWidths({3.5f, 3.5f, 3.5f, 3.5f}, 50.0f));  // the widest sets the flat
  net.addRoad(d, b, lanesOfWidths({2.5f}));
  const uint32_t loop = net.addRoad(b, b, lanesOfWidths({3.0f}));
  net.findRoad(loop)->ctrl = {vec3(70, 6, 30), vec3(50, 6, 30)};
  net.addRoad(a, e, lanesOfWidths({3.5f}));  // a: a through node
  net.addRoad(c, net.addNode({200, 20, -20}), lanesOfWidths({3.5f}));

  std::vector<const Road*> all;
  for (const Road& r : net.roads) all.push_back(&r);
  const NodeReachTable table = net.reachTable(all);
  const NodeReachTable empty;
  EXPECT_EQ(table.at(b).through, 3);
  EXPECT_EQ(table.at(b).roads, 4u);
  EXPECT_EQ(table.at(a).roads, 2u);
  for (const Road& r : net.roads) {
    SCOPED_TRACE(testing::Message() << "road " << r.id);
    const RoadCurve own = net.buildRoadCurve(r);
    expectSameFrames(net.buildRoadCurve(r, &table), own);
    expectSameFrames(net.buildRoadCurve(r, &empty), own);
  }
}

namespace {

// The longest stretch over which a lane border or lane centre of the road
// runs against the road's direction, in plan, sampled every 5 cm.
double longestBackwardRun(const Road& road, const RoadCurve& curve) {
  const int32_t n = std::max(400, int32_t(curve.length / 0.05f));
  const int32_t borders = int32_t(road.profile.lanes.size()) + 1;
  double worst = 0.0;
  for (int32_t i = 0; i < 2 * borders - 1; ++i) {
    double run = 0.0, px = 0.0, pz = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      const float s = curve.length * float(k) / float(n);
      const CurveFrame f = curve.frameAt(s);
      const float t =
          i % 2 == 0 ? road.profile.boundaryAt(i / 2, s) : road.profile.laneCenterOffset(i / 2, s);
      const double x = double(f.pos.x + f.lateral.x * t), z = double(f.pos.z + f.lateral.z * t);
      if (k > 0) {
        const double dx = x - px, dz = z - pz;
        const bool back = dx * double(f.tangent.x) + dz * double(f.tangent.z) < 0.0;
        run = back ? run + std::hypot(dx, dz) : 0.0;
        worst = std::max(worst, run);
      }
      px = x;
      pz = z;
    }
  }
  return worst;
}

}  // namespace

// Two roads joined at a node with the given turn between them: where the
// spline would bend tighter than the lanes reach, the turn is spread so no
// lane border of either road folds back, and both still meet with one
// tangent; a gentle join keeps the spline bit for bit. Where the legs are
// too short for the lanes to fit, the fold only shrinks.
TEST(CurveEnds, AJoinTurnsNoTighterThanItsLanesReach) {
  struct Case {
    float turn;  // degrees
    bool wide;   // 11.25 m each side, else 3.5 m
    float leg;   // from the node to the road's far end, a control point halfway
    bool gentle;
  };
  const Case cases[] = {
      {30, false, 80, true},   {60, false, 80, true},   {90, false, 80, true},
      {120, false, 80, false}, {150, false, 80, false}, {30, true, 80, true},
      {60, true, 80, true},    {90, true, 80, false},   {120, true, 80, false},
      {150, true, 80, false},  {150, false, 40, false}, {150, true, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.turn << " degrees, " << (c.wide ? "wide" : "narrow")
                                    << ", legs of " << c.leg << " m");
    const Profile lanes = c.wide ? lanesOfWidths({3.0f, 3.5f, 3.5f, 2.5f, 3.5f, 3.5f, 3.0f})
                                 : lanesOfWidths({3.5f, 3.5f});
    const float a = c.turn * kDegree;
    const vec3 out(std::cos(a), 0.0f, std::sin(a));
    Network net;
    const uint32_t from = net.addNode({-c.leg, 0, 0});
    const uint32_t node = net.addNode({0, 0, 0});
    const uint32_t to = net.addNode(out * c.leg);
    const uint32_t r1 = net.addRoad(from, node, lanes);
    const uint32_t r2 = net.addRoad(node, to, lanes);
    net.findRoad(r1)->ctrl = {{-c.leg / 2.0f, 0, 0}};
    net.findRoad(r2)->ctrl = {out * (c.leg / 2.0f)};
    const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
    const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
    EXPECT_LT(angleBetween(c1.frames.back().tangent, c2.frames.front().tangent), 0.002f);
    expectNear(c1.frames.back().pos, c2.frames.front().pos, 1e-5f, "meeting point");
    for (const uint32_t id : {r1, r2}) {
      const Road& r = *net.findRoad(id);
      const RoadCurve curve = net.buildRoadCurve(r);
      const RoadCurve spline = unbankedCurve(net, r);
      const double run = longestBackwardRun(r, curve), splineRun = longestBackwardRun(r, spline);
      if (c.gentle) {
        expectSameFrames(curve, spline);
        EXPECT_EQ(splineRun, 0.0);
      } else if (c.leg >= 80.0f) {
        EXPECT_GT(splineRun, 0.1);  // the spline alone folds
        EXPECT_LE(run, 0.005);
      } else {
        EXPECT_LT(run, splineRun * 0.75);
      }
      EXPECT_EQ(curve.frames.front().pos, spline.frames.front().pos);
      EXPECT_EQ(curve.frames.back().pos, spline.frames.back().pos);
    }
  }
}
