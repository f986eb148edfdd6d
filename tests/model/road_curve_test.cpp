// Road curves: sampling, evaluation, the flat approach to junctions, banking and outside input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/network.h"
#include "road_curve_fixtures.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

uint32_t road(Network& net, vec3 a, vec3 b, std::vector<vec3> ctrl = {}) {
  const uint32_t na = net.addNode(a);
  const uint32_t nb = net.addNode(b);
  const uint32_t id = net.addRoad(na, nb, lanesOfWidths({3.5f, 3.5f}));
  net.findRoad(id)->ctrl = std::move(ctrl);
  return id;
}

float pitch(vec3 t) { return std::asin(std::clamp(t.y, -1.0f, 1.0f)); }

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
