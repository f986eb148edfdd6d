#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "support/profile_fixtures.h"
#include "support/through_node_map.h"

using namespace tarvane;

namespace {

constexpr float kDegree = 0.017453293f;

uint32_t road(Network& net, vec3 a, vec3 b, std::vector<vec3> ctrl = {}) {
  const uint32_t na = net.addNode(a);
  const uint32_t nb = net.addNode(b);
  const uint32_t id = net.addRoad(na, nb, lanesOfWidths({3.5f, 3.5f}));
  net.findRoad(id)->ctrl = std::move(ctrl);
  return id;
}

float angleBetween(vec3 a, vec3 b) { return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)); }

// The angle between two directions, exact down to the last bits of float,
// where arccos of the dot product cannot tell anything below 3e-4 rad.
double angleApart(vec3 a, vec3 b) {
  const glm::dvec3 p(a), q(b);
  return std::atan2(glm::length(glm::cross(p, q)), glm::dot(p, q));
}

float pitch(vec3 t) { return std::asin(std::clamp(t.y, -1.0f, 1.0f)); }

void expectNear(vec3 got, vec3 want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

void expectSameFrames(const RoadCurve& got, const RoadCurve& want) {
  ASSERT_EQ(got.frames.size(), want.frames.size());
  EXPECT_EQ(got.length, want.length);
  for (size_t i = 0; i < got.frames.size(); ++i) {
    EXPECT_EQ(got.frames[i].pos, want.frames[i].pos) << i;
    EXPECT_EQ(got.frames[i].tangent, want.frames[i].tangent) << i;
    EXPECT_EQ(got.frames[i].s, want.frames[i].s) << i;
    EXPECT_EQ(got.frames[i].bank, want.frames[i].bank) << i;
  }
}

RoadCurve unbankedCurve(const Network& net, const Road& r) {
  vec3 ha, hb;
  const bool hasA = net.endHandle(r, r.a, ha);
  const bool hasB = net.endHandle(r, r.b, hb);
  return sampleCurve(net.controlPolygon(r), hasA ? &ha : nullptr, hasB ? &hb : nullptr);
}

}  // namespace

// ---- Sampling ------------------------------------------------------------------

TEST(CurveSampling, SplineAndSideAxisBasics) {
  const vec3 p0(-3, 0, 1), p1(0, 0, 0), p2(10, 2, 4), p3(14, 1, 9);
  EXPECT_EQ(catmullRomPoint(p0, p1, p2, p3, 0.0f), p1);
  EXPECT_EQ(catmullRomPoint(p0, p1, p2, p3, 1.0f), p2);
  // Equally spaced collinear points give a straight, evenly paced line.
  expectNear(catmullRomPoint({-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.25f), {0.25f, 0, 0},
             1e-6f, "linear");

  EXPECT_EQ(planSide({1, 0, 0}), vec3(0, 0, 1));  // right of a driver facing +x
  EXPECT_EQ(planSide({0, 0, 2}), vec3(-1, 0, 0));
  EXPECT_EQ(planSide({0, 1, 0}), vec3(1, 0, 0));  // vertical: fallback
  expectNear(planSide({3, 5, 4}), vec3(-0.8f, 0, 0.6f), 1e-6f, "sloped");

  EXPECT_TRUE(sampleCurve({}).frames.empty());
  EXPECT_TRUE(sampleCurve({{1, 2, 3}}).frames.empty());
}

TEST(CurveSampling, StraightRoadKeepsAFrameAboutEveryTwelveMetres) {
  Network net;
  const Road& r = *net.findRoad(road(net, {0, 0, 0}, {100, 0, 0}));
  const RoadCurve c = net.buildRoadCurve(r);
  ASSERT_GE(c.frames.size(), 2u);
  EXPECT_NEAR(c.length, 100.0f, 1e-3f);
  EXPECT_EQ(c.frames.front().pos, vec3(0, 0, 0));
  EXPECT_EQ(c.frames.front().s, 0.0f);
  EXPECT_EQ(c.frames.back().pos, vec3(100, 0, 0));
  EXPECT_EQ(c.frames.back().s, c.length);
  // 0, then the first dense point past each 12 m (about 12.2 m apart), then 100.
  EXPECT_EQ(c.frames.size(), 10u);
  for (size_t i = 0; i < c.frames.size(); ++i) {
    const CurveFrame& f = c.frames[i];
    expectNear(f.tangent, {1, 0, 0}, 1e-5f, "tangent " + std::to_string(i));
    expectNear(f.lateral, {0, 0, 1}, 1e-5f, "lateral " + std::to_string(i));
    EXPECT_EQ(f.bank, 0.0f);
    if (i > 0 && i + 1 < c.frames.size()) {
      const float gap = f.s - c.frames[i - 1].s;
      EXPECT_GT(gap, 12.0f) << i;
      EXPECT_LE(gap, 12.2f + 1e-3f) << i;
    }
  }
}

// Invariants over roads of many shapes, without junctions or banking.
TEST(CurveSampling, InvariantsHoldOnManyShapes) {
  struct Case {
    const char* name;
    vec3 a, b;
    std::vector<vec3> ctrl;
  };
  const std::vector<Case> cases = {
      {"straight", {0, 0, 0}, {100, 0, 0}, {}},
      {"diagonal slope", {-20, 3, 7}, {80, 9, -60}, {}},
      {"s-bend", {0, 0, 0}, {200, 0, 0}, {{50, 0, 40}, {100, 0, 0}, {150, 0, -40}}},
      {"crest", {0, 0, 0}, {200, 0, 0}, {{100, 12, 0}}},
      {"hairpin", {0, 0, 0}, {0, 0, 30}, {{60, 0, 0}, {80, 0, 15}, {60, 0, 30}}},
      {"repeated control point", {0, 0, 0}, {90, 0, 0}, {{30, 0, 5}, {30, 0, 5}, {60, 0, 0}}},
      {"long segment", {0, 0, 0}, {700, 0, 100}, {}},
      {"tiny", {5, 1, 5}, {5.05f, 1, 5.02f}, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const Road& r = *net.findRoad(road(net, cs.a, cs.b, cs.ctrl));
    const RoadCurve c = net.buildRoadCurve(r);
    ASSERT_GE(c.frames.size(), 2u);
    EXPECT_EQ(c.frames.front().s, 0.0f);
    EXPECT_EQ(c.frames.front().pos, cs.a);
    EXPECT_EQ(c.frames.back().s, c.length);
    EXPECT_EQ(c.frames.back().pos, cs.b);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const CurveFrame& f = c.frames[i];
      EXPECT_NEAR(glm::length(f.tangent), 1.0f, 1e-5f) << i;
      EXPECT_NEAR(glm::length(f.lateral), 1.0f, 1e-5f) << i;
      EXPECT_NEAR(glm::dot(f.lateral, vec3(f.tangent.x, 0, f.tangent.z)), 0.0f, 1e-5f) << i;
      if (i == 0) continue;
      const CurveFrame& prev = c.frames[i - 1];
      EXPECT_GE(f.s, prev.s) << i;
      // At least every 12 m, with one dense step of slack. Dense steps are
      // even in the spline's parameter, not in length: up to 0.23 m on the s-bend.
      EXPECT_LE(f.s - prev.s, 12.25f) << i;
      if (i + 1 == c.frames.size()) continue;
      // Every inner frame was kept for a reason: a turn, a pitch change or the gap.
      const bool turned = angleBetween(f.tangent, prev.tangent) > 1.2f * kDegree;
      const bool pitched = std::fabs(pitch(f.tangent) - pitch(prev.tangent)) > 0.25f * kDegree;
      EXPECT_TRUE(turned || pitched || f.s - prev.s > 12.0f) << i;
    }
  }
}

TEST(CurveSampling, BendsAndCrestsGetDenserFrames) {
  // A quarter circle of radius 50 m: each dense step turns about 0.23 degrees.
  std::vector<vec3> arc;
  for (int i = 0; i <= 18; ++i) {
    const float a = float(i) * 5.0f * kDegree;
    arc.push_back({50.0f * std::sin(a), 0, 50.0f - 50.0f * std::cos(a)});
  }
  const RoadCurve c = sampleCurve(arc);
  EXPECT_NEAR(c.length, 78.54f, 0.05f);
  EXPECT_GE(c.frames.size(), 60u);  // about one per 1.2 degrees of the 90
  for (size_t i = 1; i < c.frames.size(); ++i)
    EXPECT_LE(angleBetween(c.frames[i].tangent, c.frames[i - 1].tangent), 1.6f * kDegree) << i;

  const RoadCurve crest = sampleCurve({{0, 0, 0}, {100, 8, 0}, {200, 0, 0}});
  for (size_t i = 1; i < crest.frames.size(); ++i) {
    const float dp = std::fabs(pitch(crest.frames[i].tangent) - pitch(crest.frames[i - 1].tangent));
    EXPECT_LE(dp, 0.35f * kDegree) << i;
  }
  EXPECT_GT(crest.frames.size(), 200u / 12u + 10u);  // more than the 12 m spacing alone
}

TEST(CurveSampling, CoincidentNodesGiveACentimetreAlongX) {
  Network net;
  const Road& r = *net.findRoad(road(net, {3, 1, 2}, {3, 1, 2}));
  const RoadCurve c = net.buildRoadCurve(r);
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_NEAR(c.length, 0.01f, 1e-6f);
  EXPECT_EQ(c.frames[0].pos, vec3(3, 1, 2));
  EXPECT_EQ(c.frames[1].pos, vec3(3.01f, 1, 2));
  EXPECT_EQ(c.frames[0].tangent, vec3(1, 0, 0));
  EXPECT_EQ(c.frames[1].tangent, vec3(1, 0, 0));
  EXPECT_EQ(c.frames[1].s, c.length);
}

TEST(CurveSampling, MissingNodesSitAtTheOrigin) {
  Network net;
  const uint32_t b = net.addNode({30, 0, 40});
  Road r;
  r.id = 99;
  r.a = 77;  // no such node
  r.b = b;
  const std::vector<vec3> poly = net.controlPolygon(r);
  ASSERT_EQ(poly.size(), 2u);
  EXPECT_EQ(poly[0], vec3(0, 0, 0));
  const RoadCurve c = net.buildRoadCurve(r);
  EXPECT_NEAR(c.length, 50.0f, 1e-3f);
}

// ---- Evaluation ------------------------------------------------------------------

TEST(CurveEvaluation, FrameAtInterpolatesAndRunsOnStraightBeyondTheEnds) {
  Network net;
  const Road& r = *net.findRoad(road(net, {0, 0, 0}, {100, 0, 0}, {{150, 0, 50}}));
  const RoadCurve c = net.buildRoadCurve(r);

  const CurveFrame before = c.frameAt(-5.0f);
  expectNear(before.pos, c.frames.front().pos - 5.0f * c.frames.front().tangent, 1e-5f, "before");
  EXPECT_EQ(before.s, -5.0f);

  const CurveFrame after = c.frameAt(c.length + 7.0f);
  const CurveFrame& last = c.frames.back();
  expectNear(after.pos, last.pos + 7.0f * last.tangent, 1e-4f, "after");
  EXPECT_EQ(after.tangent, last.tangent);
  EXPECT_EQ(after.s, c.length + 7.0f);

  // Inside: between the bracketing frames, unit tangent, lateral to the right.
  for (float s : {0.5f, 13.0f, 60.0f, c.length - 0.01f}) {
    const CurveFrame f = c.frameAt(s);
    EXPECT_EQ(f.s, s);
    EXPECT_NEAR(glm::length(f.tangent), 1.0f, 1e-5f);
    expectNear(f.lateral, planSide(f.tangent), 1e-6f, "lateral");
  }
  // At a frame's own s the frame comes back.
  const CurveFrame& mid = c.frames[c.frames.size() / 2];
  expectNear(c.frameAt(mid.s).pos, mid.pos, 1e-5f, "at frame");
}

TEST(CurveEvaluation, ExtensionOfAStraightCurveAndTheEmptyCurve) {
  const RoadCurve c = sampleCurve({{0, 0, 0}, {20, 0, 0}});
  const CurveFrame f = c.frameAt(-5.0f);
  EXPECT_EQ(f.pos, vec3(-5, 0, 0));
  EXPECT_EQ(f.s, -5.0f);
  expectNear(c.frameAt(25.0f).pos, {25, 0, 0}, 1e-4f, "beyond");

  const RoadCurve empty;
  const CurveFrame z = empty.frameAt(3.0f);
  EXPECT_EQ(z.pos, vec3(0));
  EXPECT_EQ(z.tangent, vec3(0));
  EXPECT_EQ(z.lateral, vec3(0));
  EXPECT_EQ(z.s, 0.0f);
  float dist = 0, lat = 5;
  EXPECT_EQ(empty.project({4, 0, 4}, &dist, &lat), 0.0f);
  EXPECT_EQ(dist, 1e30f);
  EXPECT_EQ(lat, 0.0f);
}

// A walk must read the very bits frameAt reads, wherever the reads go: on
// and along, back, past either end, at no number, and on curves whose
// frames are out of order or share an s.
TEST(CurveEvaluation, AWalkReadsWhatFrameAtReads) {
  Network net;
  const RoadCurve bend =
      net.buildRoadCurve(*net.findRoad(road(net, {0, 0, 0}, {100, 8, 0}, {{150, 0, 50}})));
  RoadCurve disordered = bend;
  std::swap(disordered.frames[2].s, disordered.frames[3].s);
  RoadCurve sharedS = bend;
  sharedS.frames[3].s = sharedS.frames[2].s;
  RoadCurve straight = sampleCurve({{0, 0, 0}, {5000, 0, 0}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    const RoadCurve* curve;
  };
  const RoadCurve empty;
  for (const Case& c :
       {Case{"bend", &bend}, Case{"disordered", &disordered}, Case{"shared s", &sharedS},
        Case{"straight", &straight}, Case{"empty", &empty}}) {
    const float L = c.curve->length;
    std::vector<float> reads;
    for (float s = -3.0f; s < L + 3.0f; s += 0.37f) reads.push_back(s);
    for (float s : {L / 2.0f, 1.0f, L, 0.0f, nan, L * 0.75f, L + 1.0f, -1.0f, L / 3.0f})
      reads.push_back(s);
    for (const CurveFrame& f : c.curve->frames) reads.push_back(f.s);
    CurveWalk both(*c.curve), tangents(*c.curve), positions(*c.curve);
    for (const float s : reads) {
      const CurveFrame want = c.curve->frameAt(s);
      vec3 pos, tangent;
      both.at(s, pos, tangent);
      const vec3 t = tangents.tangentAt(s), p = positions.posAt(s);
      for (const vec3& got : {pos, p})
        EXPECT_EQ(std::memcmp(&got, &want.pos, sizeof got), 0) << c.name << " pos at " << s;
      for (const vec3& got : {tangent, t})
        EXPECT_EQ(std::memcmp(&got, &want.tangent, sizeof got), 0) << c.name << " tangent at " << s;
    }
  }
}

TEST(CurveEvaluation, ProjectGivesSDistanceAndLateralAndPrefersTheEarlierSegment) {
  const RoadCurve straight = sampleCurve({{0, 0, 0}, {50, 0, 0}});
  float dist = 0, lat = 0;
  EXPECT_NEAR(straight.project({30, 4, 2}, &dist, &lat), 30.0f, 1e-3f);
  EXPECT_NEAR(dist, 2.0f, 1e-4f);
  EXPECT_NEAR(lat, 2.0f, 1e-4f);  // +z is right of +x
  straight.project({10, 0, -3}, nullptr, &lat);
  EXPECT_NEAR(lat, -3.0f, 1e-4f);
  EXPECT_EQ(straight.project({-10, 0, 0}), 0.0f);  // clamped to the ends
  EXPECT_NEAR(straight.project({90, 0, 0}), straight.length, 1e-4f);

  // A U of three sides, each 5 m from (5, 5): the first side wins.
  RoadCurve u;
  const vec3 pts[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  for (int i = 0; i < 4; ++i)
    u.frames.push_back({pts[i], {1, 0, 0}, {0, 0, 1}, 10.0f * float(i), 0.0f});
  u.length = 30.0f;
  EXPECT_EQ(u.project({5, 0, 5}, &dist), 5.0f);
  EXPECT_EQ(dist, 5.0f);

  RoadCurve one;
  one.frames.push_back({{1, 0, 1}, {1, 0, 0}, {0, 0, 1}, 0.0f, 0.0f});
  EXPECT_EQ(one.project({9, 0, 9}, &dist), 0.0f);
  EXPECT_EQ(dist, 1e30f);
}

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

TEST(CurveSampling, CoincidentInnerPointsMakeACornerThatMovesLittle) {
  // A road from (0, 0) to (40, 0) bent at (20, 10) by two control points d
  // apart: a corner of two straight legs, 2 x sqrt(500) long, as stored maps
  // draw it; a point moved by a millimetre moves the length by a hair, not
  // by the half metre a smooth bend through one point adds.
  const float corner = 2.0f * std::sqrt(500.0f);
  for (const vec3 d : {vec3(0), vec3(1e-4f, 0, 0), vec3(0, 0, 9.99e-4f), vec3(1e-3f, 0, 0),
                       vec3(0, 0, -2e-3f), vec3(7e-4f, 0, 7e-4f)}) {
    SCOPED_TRACE(testing::Message() << "second point moved by " << glm::length(d) << " m");
    Network net;
    const Road& r =
        *net.findRoad(road(net, {0, 0, 0}, {40, 0, 0}, {{20, 0, 10}, vec3(20, 0, 10) + d}));
    const RoadCurve c = net.buildRoadCurve(r);
    EXPECT_NEAR(c.length, corner, 0.005f);
    if (glm::length(d) >= 1e-3f) continue;
    // Points closer than a millimetre: two straight legs, the middle of each
    // on its chord.
    float lateral = 0.0f;
    c.project({10, 0, 5}, nullptr, &lateral);
    EXPECT_NEAR(lateral, 0.0f, 0.005f);
    c.project({30, 0, 5}, nullptr, &lateral);
    EXPECT_NEAR(lateral, 0.0f, 0.005f);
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

// ---- Junction approaches ---------------------------------------------------------------

TEST(CurveJunctions, SteepApproachIsFlattenedNextToTheJunction) {
  struct Case {
    const char* name;
    float rise;  // over 100 m
    int others;  // roads besides this one at the start node
    int32_t control;
    bool flattened;
    bool atEnd = false;  // the road runs into the junction rather than out of it
  };
  const Case cases[] = {
      {"5 % at a four-way junction", 5.0f, 3, ControlPriority, true},
      {"5 % into a four-way junction at the road's end", 5.0f, 3, ControlPriority, true, true},
      {"-5 % into a roundabout node at the road's end", -5.0f, 0, ControlRoundabout, true, true},
      {"-5 % at a four-way junction", -5.0f, 3, ControlPriority, true},
      {"2 % is within the limit", 2.0f, 3, ControlPriority, false},
      {"5 % at a plain node", 5.0f, 1, ControlPriority, false},
      {"5 % at a roundabout node", 5.0f, 0, ControlRoundabout, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const uint32_t j = net.addNode({0, 0, 0});
    net.findNode(j)->control = cs.control;
    const uint32_t e = net.addNode({100, cs.rise, 0});
    const uint32_t id = cs.atEnd ? net.addRoad(e, j, lanesOfWidths({3.0f, 3.0f}))
                                 : net.addRoad(j, e, lanesOfWidths({3.0f, 3.0f}));
    const vec3 far[] = {{-40, 0, 0}, {0, 0, 40}, {0, 0, -40}};
    for (int k = 0; k < cs.others; ++k)
      net.addRoad(j, net.addNode(far[k]), lanesOfWidths({3.5f, 3.5f}));
    const Road& r = *net.findRoad(id);
    const RoadCurve plain = unbankedCurve(net, r);
    const RoadCurve c = net.buildRoadCurve(r);
    if (!cs.flattened) {
      expectSameFrames(c, plain);
      continue;
    }
    const float g = cs.rise / 100.0f;
    const float limit = g > 0 ? 0.025f : -0.025f;
    // Half width 3.5 (the widest road) + 4 (3 + 4 at the lone roundabout road);
    // the ramp is min(max(0.45 L - flat, 2), max(1.5 flat, 6)).
    const float flat = cs.others > 0 ? 7.5f : 7.0f;
    const float ramp =
        std::min(std::max(0.45f * plain.length - flat, 2.0f), std::max(1.5f * flat, 6.0f));
    EXPECT_NEAR(ramp, 1.5f * flat, 1e-5f);
    EXPECT_EQ(c.frames[cs.atEnd ? c.frames.size() - 1 : 0].pos, vec3(0, 0, 0));
    EXPECT_EQ(c.frames[cs.atEnd ? 0 : c.frames.size() - 1].pos, vec3(100, cs.rise, 0));
    const float stretch = std::sqrt(1.0f + g * g);  // s per metre of x
    int inFlat = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const CurveFrame& f = c.frames[i];
      const float d = f.pos.x * stretch;  // distance along the original line
      if (d <= flat - 0.01f) {
        EXPECT_NEAR(f.pos.y, limit * d, 1e-4f) << i;
        ++inFlat;
      } else if (d >= flat + ramp + 0.01f) {
        EXPECT_NEAR(f.pos.y, g * f.pos.x, 1e-4f) << i;
      } else {
        EXPECT_GE(std::fabs(f.pos.y), std::fabs(limit * d) - 1e-4f) << i;
        EXPECT_LE(std::fabs(f.pos.y), std::fabs(g * f.pos.x) + 1e-4f) << i;
      }
      EXPECT_NEAR(glm::length(f.tangent), 1.0f, 1e-5f) << i;
      if (i > 0) {
        EXPECT_NEAR(f.s - c.frames[i - 1].s, glm::length(f.pos - c.frames[i - 1].pos), 1e-4f);
      }
    }
    EXPECT_GE(inFlat, 7);  // metre steps
    EXPECT_EQ(c.length, c.frames.back().s);
  }
}

// ---- Banking -----------------------------------------------------------------------------

TEST(CurveBanking, FixedSlopeEasesOutAtNodesAndIsClamped) {
  struct Case {
    const char* name;
    float bank;
    float expected;  // rise over run in the middle
  };
  for (Case cs : {Case{"4 %", 4.0f, 0.04f}, Case{"20 % is clamped", 20.0f, 0.15f},
                  Case{"-6 %", -6.0f, -0.06f}}) {
    SCOPED_TRACE(cs.name);
    Network net;
    const uint32_t id = road(net, {0, 0, 0}, {100, 0, 0});
    Road& r = *net.findRoad(id);
    r.bankMode = BankFixed;
    r.bank = cs.bank;
    const RoadCurve c = net.buildRoadCurve(r);
    EXPECT_NEAR(c.length, 100.0f, 1e-3f);
    EXPECT_NEAR(c.frameAt(50).bank, std::atan(cs.expected), 1e-6f);
    EXPECT_NEAR(c.frameAt(0).bank, 0.0f, 1e-7f);
    EXPECT_NEAR(c.frameAt(c.length).bank, 0.0f, 1e-7f);
    // Halfway through the 30 m ease: smoothstep 0.5.
    EXPECT_NEAR(c.frameAt(15).bank, std::atan(cs.expected / 2), 1e-5f);
    EXPECT_NEAR(c.frameAt(c.length - 15).bank, std::atan(cs.expected / 2), 1e-5f);
    // A positive bank raises the right side.
    const CurveFrame mid = c.frameAt(50);
    EXPECT_NEAR(mid.lateral.y, std::sin(mid.bank), 1e-6f);
    EXPECT_NEAR(glm::length(mid.lateral), 1.0f, 1e-6f);
    // A frame at least every 2 m.
    for (size_t i = 1; i < c.frames.size(); ++i)
      EXPECT_LE(c.frames[i].s - c.frames[i - 1].s, 2.0f + 1e-4f);
  }
  Network net;
  Road& level = *net.findRoad(road(net, {0, 0, 0}, {100, 0, 0}));
  level.bank = 5.0f;
  for (const CurveFrame& f : net.buildRoadCurve(level).frames) EXPECT_EQ(f.bank, 0.0f);
}

TEST(CurveBanking, BankedCurvesStillEndOnTheirEndNode) {
  // The 2 m bank grid puts a distance just short of a length a little over an
  // even number; the curve must still end at s = length on the end node.
  struct Case {
    const char* name;
    float length;
    int32_t mode;
  };
  const Case cases[] = {
      {"fixed, 100.03 m", 100.03f, BankFixed}, {"fixed, 100.049 m", 100.049f, BankFixed},
      {"fixed, 100.06 m", 100.06f, BankFixed}, {"automatic, 40.02 m", 40.02f, BankAutomatic},
      {"fixed, 1.01 m", 1.01f, BankFixed},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const vec3 end(cs.length, 0, 0);
    Road& r = *net.findRoad(road(net, {0, 0, 0}, end));
    r.bankMode = cs.mode;
    r.bank = 4.0f;
    const RoadCurve c = net.buildRoadCurve(r);
    ASSERT_GE(c.frames.size(), 2u);
    EXPECT_EQ(c.frames.front().s, 0.0f);
    EXPECT_EQ(c.frames.front().pos, vec3(0, 0, 0));
    EXPECT_EQ(c.frames.back().s, c.length);
    expectNear(c.frames.back().pos, end, 1e-5f, "last frame");
    expectNear(c.frameAt(c.length).pos, end, 1e-5f, "frame at the length");
    EXPECT_EQ(c.frames.back().bank, 0.0f);  // a dead end: level at the node
    for (size_t i = 1; i < c.frames.size(); ++i) EXPECT_GT(c.frames[i].s, c.frames[i - 1].s);
  }
  // The same on a junction approach, whose metre steps end at the length too.
  Network net;
  const uint32_t j = net.addNode({0, 0, 0});
  const uint32_t e = net.addNode({40.02f, 2, 0});
  for (vec3 far : {vec3(-40, 0, 0), vec3(0, 0, 40), vec3(0, 0, -40)})
    net.addRoad(j, net.addNode(far), lanesOfWidths({3.5f, 3.5f}));
  Road& r = *net.findRoad(net.addRoad(e, j, lanesOfWidths({3.5f, 3.5f})));
  r.bankMode = BankFixed;
  r.bank = 4.0f;
  const RoadCurve c = net.buildRoadCurve(r);
  EXPECT_EQ(c.frames.back().s, c.length);
  expectNear(c.frames.back().pos, vec3(0, 0, 0), 1e-5f, "junction end");
  expectNear(c.frames.front().pos, vec3(40.02f, 2, 0), 1e-5f, "far end");
}

TEST(CurveBanking, FixedSlopeCarriesOnIntoAMatchingRoad) {
  struct Case {
    const char* name;
    bool reversed;
    float otherBank;
    bool carried;
  };
  const Case cases[] = {{"same way, same slope", false, 4.0f, true},
                        {"opposite way", true, 4.0f, false},
                        {"other slope", false, 3.0f, false}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const uint32_t a = net.addNode({0, 0, 0});
    const uint32_t b = net.addNode({100, 0, 0});
    const uint32_t c = net.addNode({200, 0, 0});
    const uint32_t r1 = net.addRoad(a, b, lanesOfWidths({3.5f}));
    const uint32_t r2 = cs.reversed ? net.addRoad(c, b, lanesOfWidths({3.5f}))
                                    : net.addRoad(b, c, lanesOfWidths({3.5f}));
    for (uint32_t id : {r1, r2}) {
      net.findRoad(id)->bankMode = BankFixed;
      net.findRoad(id)->bank = id == r1 ? 4.0f : cs.otherBank;
    }
    const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
    const float atEnd = cs.carried ? std::atan(0.04f) : 0.0f;
    EXPECT_NEAR(c1.frameAt(c1.length).bank, atEnd, 1e-6f);
    // 10 m into the 30 m ease: smoothstep(1/3) = 7/27.
    const float eased = cs.carried ? 0.04f : 0.04f * 7.0f / 27.0f;
    EXPECT_NEAR(c1.frameAt(c1.length - 10).bank, std::atan(eased), 1e-5f);
    EXPECT_NEAR(c1.frameAt(0).bank, 0.0f, 1e-7f);  // the dead end still eases out
    if (cs.carried) {
      const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
      EXPECT_NEAR(c2.frameAt(0).bank, std::atan(0.04f), 1e-6f);
    }
  }
}

TEST(CurveBanking, AutomaticBankLowersTheInsideOfBends) {
  // Straight: level everywhere.
  {
    Network net;
    Road& r = *net.findRoad(road(net, {0, 0, 0}, {300, 0, 0}));
    r.bankMode = BankAutomatic;
    for (const CurveFrame& f : net.buildRoadCurve(r).frames) EXPECT_NEAR(f.bank, 0.0f, 1e-4f);
  }
  // A sharp right-hand bend (heading +x, then +z): the right side goes down to
  // the 7 % limit; a left-hand bend mirrors it.
  for (float sideSign : {1.0f, -1.0f}) {
    Network net;
    Road& r = *net.findRoad(road(net, {0, 0, 0}, {100, 0, 100 * sideSign}, {{100, 0, 0}}));
    r.bankMode = BankAutomatic;
    const RoadCurve c = net.buildRoadCurve(r);
    const CurveFrame mid = c.frameAt(c.project({100, 0, 0}));
    EXPECT_NEAR(mid.bank, -sideSign * std::atan(0.07f), 1e-4f);
    EXPECT_LT(mid.lateral.y * sideSign, 0.0f);
    EXPECT_NEAR(c.frames.front().bank, 0.0f, 1e-6f);
    EXPECT_NEAR(c.frames.back().bank, 0.0f, 1e-6f);
  }
  // A gentle bend below the limit: no lane speeds means 80 km/h; slower
  // lanes bank less.
  auto gentle = [](float speed) {
    Network net;
    const uint32_t a = net.addNode({0, 0, 0});
    const uint32_t b = net.addNode({400, 0, 40});
    Road& r = *net.findRoad(net.addRoad(a, b, lanesOfWidths({3.5f, 3.5f}, speed)));
    r.ctrl = {{200, 0, 5}};
    r.bankMode = BankAutomatic;
    return net.buildRoadCurve(r).frameAt(200).bank;
  };
  const float none = gentle(0.0f);
  EXPECT_LT(none, -0.002f);
  EXPECT_GT(none, -std::atan(0.07f) + 1e-3f);
  EXPECT_EQ(none, gentle(80.0f));
  EXPECT_GT(gentle(50.0f), none);
}

TEST(CurveBanking, AutomaticBankCarriesTheCornerIntoAMatchingRoad) {
  // Two automatic roads meeting at a right-hand corner keep a bank at the node;
  // a different design speed on the other road levels it.
  for (float otherSpeed : {0.0f, 50.0f}) {
    Network net;
    const uint32_t a = net.addNode({0, 0, 0});
    const uint32_t b = net.addNode({100, 0, 0});
    const uint32_t c = net.addNode({180, 0, 60});
    const uint32_t r1 = net.addRoad(a, b, lanesOfWidths({3.5f}));
    const uint32_t r2 = net.addRoad(b, c, lanesOfWidths({3.5f}, otherSpeed));
    net.findRoad(r1)->bankMode = BankAutomatic;
    net.findRoad(r2)->bankMode = BankAutomatic;
    const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
    const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
    const float end1 = c1.frames.back().bank;
    if (otherSpeed == 0.0f) {
      EXPECT_LT(end1, -1e-3f);
      EXPECT_NEAR(end1, c2.frames.front().bank, 1e-6f);
    } else {
      EXPECT_EQ(end1, 0.0f);
    }
  }
}

TEST(CurveBanking, CornerBankAtTheNodeFollowsTheCornerAndBothRoadsSettings) {
  // Road a (0,0,0) -> b (100,0,0) meets a second road b -> c. The bank at b
  // comes from the corner o -> b -> f alone, and only between two automatic
  // roads with the same design speed and bank limit at a plain joint.
  struct Case {
    const char* name;
    vec3 c;
    float otherSpeed = 0.0f;
    float otherMax = 7.0f;
    float ownMax = 7.0f;
    int32_t otherMode = BankAutomatic;
    bool thirdRoad = false;
    bool level = false;  // the corner gives no bank at b
  };
  const Case cases[] = {
      {"gentle right corner", {200, 0, 5}},
      {"gentle left corner", {200, 0, -5}},
      {"sharp corner at the limit", {180, 0, 60}},
      {"sharp corner, both limits 5 %", {180, 0, 60}, 0.0f, 5.0f, 5.0f},
      {"other design speed", {200, 0, 5}, 50.0f, 7.0f, 7.0f, BankAutomatic, false, true},
      {"other bank limit", {180, 0, 60}, 0.0f, 5.0f, 7.0f, BankAutomatic, false, true},
      {"other road fixed slope", {200, 0, 5}, 0.0f, 7.0f, 7.0f, BankFixed, false, true},
      {"other road level", {200, 0, 5}, 0.0f, 7.0f, 7.0f, BankLevel, false, true},
      {"a third road at the node", {200, 0, 5}, 0.0f, 7.0f, 7.0f, BankAutomatic, true, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Network net;
    const uint32_t a = net.addNode({0, 0, 0});
    const uint32_t b = net.addNode({100, 0, 0});
    const uint32_t r1 = net.addRoad(a, b, lanesOfWidths({3.5f}));
    const uint32_t r2 = net.addRoad(b, net.addNode(cs.c), lanesOfWidths({3.5f}, cs.otherSpeed));
    if (cs.thirdRoad) net.addRoad(b, net.addNode({100, 0, -80}), lanesOfWidths({3.5f}));
    net.findRoad(r1)->bankMode = BankAutomatic;
    net.findRoad(r1)->bankMax = cs.ownMax;
    net.findRoad(r2)->bankMode = cs.otherMode;
    net.findRoad(r2)->bankMax = cs.otherMax;
    const RoadCurve c1 = net.buildRoadCurve(*net.findRoad(r1));
    if (cs.level) {
      EXPECT_EQ(c1.frames.back().bank, 0.0f);
      continue;
    }
    // in = b - a, out = c - b; curvature = angle / mean leg length; 80 km/h.
    const double inX = 100.0, inZ = 0.0, outX = cs.c.x - 100.0, outZ = cs.c.z;
    const double angle = std::atan2(outZ * inX - outX * inZ, outZ * inZ + outX * inX);
    const double k = angle / ((100.0 + std::hypot(outX, outZ)) / 2.0);
    const double v = 80.0 / 3.6;
    const double eMax = cs.ownMax / 100.0;
    const double e = -std::clamp(v * v * k / 19.62, -eMax, eMax);
    EXPECT_NEAR(c1.frames.back().bank, std::atan(e), 1e-5);
    // A right-hand corner lowers the right side, a left-hand one raises it.
    EXPECT_EQ(c1.frames.back().bank<0.0f, cs.c.z> 0.0f);
    // The other road starts with the same bank.
    const RoadCurve c2 = net.buildRoadCurve(*net.findRoad(r2));
    EXPECT_NEAR(c2.frames.front().bank, c1.frames.back().bank, 1e-6f);
  }
}

// ---- Outside input -----------------------------------------------------------------

TEST(CurveOutsideInput, NodesThatAreNoNumberOrFarOutGiveBoundedCurves) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    vec3 end;
    std::vector<vec3> ctrl;
    float laneWidth;
    bool walksToTheBound;  // slow: banked in one mode only
  };
  const Case cases[] = {
      {"end at NaN", {nan, 0, 0}, {}, 3.5f, false},
      {"end at infinity", {inf, 0, -inf}, {}, 3.5f, false},
      {"control point at NaN", {50, 0, 0}, {{25, nan, 0}}, 3.5f, false},
      {"length overflows", {3e38f, 0, 3e38f}, {}, 3.5f, false},
      {"huge and steep", {1e18f, 1e17f, 0}, {}, 3.5f, true},
      {"huge lanes on a huge road", {1e18f, 1e17f, 0}, {}, 1e30f, true},
      {"lanes of NaN width", {100, 10, 0}, {}, nan, false},
  };
  for (const Case& cs : cases) {
    for (int32_t mode : {BankAutomatic, BankFixed}) {
      if (cs.walksToTheBound && mode == BankFixed) continue;
      SCOPED_TRACE(testing::Message() << cs.name << ", bank mode " << mode);
      // The start is a four-way junction, so its approach is flattened.
      Network net;
      const uint32_t j = net.addNode({0, 0, 0});
      const uint32_t id = net.addRoad(j, net.addNode(cs.end), lanesOfWidths({cs.laneWidth}));
      for (vec3 p : {vec3(-40, 0, 0), vec3(0, 0, 40), vec3(0, 0, -40)})
        net.addRoad(j, net.addNode(p), lanesOfWidths({3.5f}));
      Road& r = *net.findRoad(id);
      r.ctrl = cs.ctrl;
      r.bankMode = mode;
      r.bank = 4.0f;
      const RoadCurve c = net.buildRoadCurve(r);
      EXPECT_GE(c.frames.size(), 2u);
      EXPECT_LE(c.frames.size(), 4u * size_t(kMaxRoadSteps));
      EXPECT_EQ(c.frames.front().pos, vec3(0, 0, 0));
    }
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
