#include "opendrive/odr_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "odr_lane_eval.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"

using namespace tarvane;

// Connecting-road curves, read by the test's own evaluator: the pieces
// chain from pose to pose, both readings of s agree within 5 mm, lane
// borders as far to the side as the reach never turn back, and the curve
// takes no more pieces than two arcs through it need (fewer bytes).
TEST(OdrShapes, EvenCubicsChainAndRunEvenly) {
  const struct {
    const char* name;
    OPose a, b;
    double reach0, reach1;
    int most;  // pieces
  } cases[] = {
      {"straight", {0, 0, 0, 0, 0}, {30, 0, 0, 0, 0}, 1.75, 1.75, 1},
      {"quarter circle", {0, 0, 0, 0, 0}, {12, 12, 0, M_PI / 2, 0}, 1.75, 1.75, 2},
      {"wide quarter circle", {0, 0, 0, 0, 0}, {40, 40, 0, M_PI / 2, 0}, 1.75, 1.75, 2},
      {"lane change", {0, 0, 0, 0, 0}, {8, 3.5, 0, 0, 0}, 1.75, 1.75, 2},
      {"s bend", {0, 0, 0, 0, 0}, {25, 12, 0, 0, 0}, 1.75, 1.75, 2},
      {"turning back", {0, 0, 0, 0, 0}, {0, 14, 0, M_PI, 0}, 1.75, 1.75, 4},
      {"uneven turn", {0, 0, 0, 0.2, 0}, {30, 8, 0, 1.4, 0}, 1.75, 5.25, 3},
      {"long then sharp", {0, 0, 0, M_PI, 0}, {-31, -7.6, 0, -M_PI / 2, 0}, 1.75, 1.75, 3},
      {"wide lane turning", {0, 0, 0, -0.43, 0}, {4.35, -11.77, 0, -2.03, 0}, 6.0, 1.625, 2},
      // Too tight for arcs: the curve's own pieces.
      {"wide split", {0, 0, 0, 0, 0}, {6.2, -1.0, 0, -0.1, 0}, 9.9, 6.2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<OGeometry> pieces = evenParamPoly3(c.a, c.b, 0.5, c.reach0, c.reach1);
    ASSERT_FALSE(pieces.empty());
    EXPECT_LE(pieces.size(), size_t(c.most));
    double x = c.a.x, y = c.a.y, h = c.a.hdg, apart = 0.0, back = 0.0, total = 0.0, done = 0.0;
    for (const OGeometry& g : pieces) total += g.length;
    for (const OGeometry& g : pieces) {
      EXPECT_NEAR(g.x, x, 1e-6);
      EXPECT_NEAR(g.y, y, 1e-6);
      EXPECT_NEAR(std::sin(g.hdg - h), 0.0, 1e-6);
      LaneEvalGeometry e;
      e.x = g.x;
      e.y = g.y;
      e.hdg = g.hdg;
      e.length = g.length;
      e.kind = 2;
      const double u[4] = {0.0, g.bU, g.cU, g.dU}, v[4] = {0.0, g.bV, g.cV, g.dV};
      std::copy(u, u + 4, e.u);
      std::copy(v, v + 4, e.v);
      e.tabulate();
      EXPECT_NEAR(e.arcAt.back(), g.length, 1e-4);
      double last[2][2] = {};
      for (int k = 0; k <= 400; ++k) {
        const double ds = g.length * k / 400;
        double x0, y0, h0, x1, y1, h1;
        e.at(ds, false, x0, y0, h0);
        e.at(ds, true, x1, y1, h1);
        apart = std::max(apart, std::hypot(x1 - x0, y1 - y0));
        for (int side = 0; side < 2; ++side) {
          const double q = (done + ds) / total;
          const double t =
              (side == 0 ? 1.0 : -1.0) * (c.reach0 + (c.reach1 - c.reach0) * q * q * (3 - 2 * q));
          const double bx = x0 - std::sin(h0) * t, by = y0 + std::cos(h0) * t;
          if (k > 0) {
            const double along =
                (bx - last[side][0]) * std::cos(h0) + (by - last[side][1]) * std::sin(h0);
            back = std::max(back, -along);
          }
          last[side][0] = bx;
          last[side][1] = by;
        }
        x = x0;
        y = y0;
        h = h0;
      }
      done += g.length;
    }
    EXPECT_NEAR(x, c.b.x, 1e-6);
    EXPECT_NEAR(y, c.b.y, 1e-6);
    EXPECT_NEAR(std::sin(h - c.b.hdg), 0.0, 1e-6);
    EXPECT_LE(apart, 0.005);
    EXPECT_LE(back, 0.0);
  }
}

// The arcs and straights of a connecting road that swings wide: each word
// chains from pose to pose and ends on the far pose, never bends tighter
// than the radius, and is no longer than the way round a known path.
TEST(OdrShapes, TurnArcsMeetBothPosesAtTheRadius) {
  const struct {
    const char* name;
    OPose a, b;
    double radius, longest;  // an upper bound from a path of the same kind
  } cases[] = {
      {"straight ahead", {0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 2.0, 10.0},
      {"quarter to the left", {0, 0, 0, 0, 0}, {3, 3, 0, M_PI / 2, 0}, 3.0, 3.0 * M_PI / 2},
      // Turning back: a half circle of radius 2 to the right and 1 m on.
      {"turning back", {0, 0, 0, 0, 0}, {-1, -4, 0, M_PI, 0}, 2.0, 1.0 + 2.0 * M_PI},
      // A right turn that ends left of its start, only by swinging out first.
      {"right turn ending left", {0, 0, 0, 0, 0}, {3.5, 0.6, 0, -2.33, 0}, 1.4, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<OGeometry> path = turnArcs(c.a, c.b, c.radius);
    ASSERT_FALSE(path.empty());
    double x = c.a.x, y = c.a.y, h = c.a.hdg, length = 0.0;
    for (const OGeometry& g : path) {
      EXPECT_NEAR(g.x, x, 1e-9);
      EXPECT_NEAR(g.y, y, 1e-9);
      EXPECT_NEAR(std::remainder(g.hdg - h, 2 * M_PI), 0.0, 1e-9);
      EXPECT_TRUE(g.isArc);
      EXPECT_LE(std::fabs(g.curvature), 1.0 / c.radius + 1e-12);
      const double k = g.curvature, l = g.length;
      x = std::fabs(k) < 1e-12 ? x + l * std::cos(h) : x + (std::sin(h + k * l) - std::sin(h)) / k;
      y = std::fabs(k) < 1e-12 ? y + l * std::sin(h) : y - (std::cos(h + k * l) - std::cos(h)) / k;
      h += k * l;
      length += l;
    }
    EXPECT_NEAR(x, c.b.x, 1e-6);
    EXPECT_NEAR(y, c.b.y, 1e-6);
    EXPECT_NEAR(std::remainder(h - c.b.hdg, 2 * M_PI), 0.0, 1e-6);
    EXPECT_LE(length, c.longest + 1e-9);
    EXPECT_GE(length, std::hypot(c.b.x - c.a.x, c.b.y - c.a.y) - 1e-9);
  }
}

// Whether a connecting road's lanes run forward, asked on its own, is what
// the road fitted whole says: ends ahead, beside and behind, turned every
// way, lanes of one to three and narrowing, in both hands.
TEST(OdrShapes, LanesRunForwardWhereTheFittedRoadDoes) {
  const std::vector<std::vector<OLaneRef>> laneSets = {
      {{-1, 3.5}}, {{-1, 3.5}, {-2, 3.5}}, {{-1, 3.25}, {-2, 3.0}, {-3, 3.5}}};
  int32_t forward = 0, backwards = 0;
  for (const bool onLeft : {false, true})
    for (const std::vector<OLaneRef>& from : laneSets)
      for (const std::vector<OLaneRef>& to : laneSets)
        for (const double x : {-6.0, 0.5, 4.0, 12.0, 30.0})
          for (const double y : {-14.0, -3.0, 2.0, 9.0})
            for (int32_t h = 0; h < 8; ++h) {
              OPose a, b;
              b.x = x;
              b.y = y;
              b.hdg = h * M_PI / 4.0;
              double bend = 0.0;
              makeConnectingRoad(0, 0, a, b, from, to, {}, {}, onLeft, &bend);
              const bool fitted = bend < kBackwardsBend;
              EXPECT_EQ(connectingLanesRunForward(a, b, from, to, onLeft), fitted)
                  << "to " << x << ", " << y << " heading " << h * 45 << " deg, lanes "
                  << from.size() << " to " << to.size() << (onLeft ? ", on the left" : "");
              ++(fitted ? forward : backwards);
            }
  // Both answers are asked often.
  EXPECT_GT(forward, 200);
  EXPECT_GT(backwards, 200);
}

// The one list of shapes holds each shape once, and the forward check's
// turns are each taken once: it asks the cheap swing first and the costly
// inner edge last, as the build's own order would not.
TEST(OdrShapes, OneListCarriesBothOrders) {
  std::set<ConnectingShapeKind> kinds;
  std::set<int32_t> turns;
  for (const ConnectingShapeStep& s : kConnectingShapes) {
    kinds.insert(s.kind);
    turns.insert(s.forwardTurn);
  }
  EXPECT_EQ(kinds.size(), kConnectingShapes.size());
  EXPECT_EQ(turns, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(kConnectingShapes.front().kind,
            ConnectingShapeKind::Middle);  // all a laneless road tries
}
