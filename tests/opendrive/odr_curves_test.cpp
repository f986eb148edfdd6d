/*
 * Checks that the cubic between two poses leaves the first along its heading and reaches the
 * second in place and heading, and that a left shift moves a pose sideways only.
 */
#include "opendrive/odr_curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "odr_fixtures.h"

using namespace tarvane;

TEST(OdrCurves, ParamPoly3MeetsBothPoses) {
  const OPose a{10.0, 5.0, 0.0, 0.3, 0.0};
  const OPose b{40.0, 25.0, 0.0, 1.2, 0.0};
  const OGeometry g = paramPoly3Between(a, b, 30.0);
  EXPECT_NEAR(g.bU, 30.0, 1e-12);
  EXPECT_NEAR(g.bV, 0.0, 1e-12);
  double x = 0.0, y = 0.0;
  planPointAt(g, 1.0, x, y);
  EXPECT_NEAR(x, b.x, 1e-9);
  EXPECT_NEAR(y, b.y, 1e-9);
  // The derivative at p = 1 is in the geometry's own axes, so g.hdg turns it into a plan heading.
  const double du = g.bU + 2 * g.cU + 3 * g.dU, dv = g.bV + 2 * g.cV + 3 * g.dV;
  EXPECT_NEAR(std::atan2(dv, du) + g.hdg, b.hdg, 1e-9);
  // A straight pose pair: the length is the distance.
  const OGeometry line = paramPoly3Between({0, 0, 0, 0, 0}, {25, 0, 0, 0, 0}, 25.0);
  EXPECT_NEAR(line.length, 25.0, 1e-9);
  // Heading pi/2 points along +y, so left is -x: 1 - 2 = -1.
  const OPose left = shiftPoseLeft({1.0, 2.0, 3.0, M_PI / 2, 0.1}, 2.0);
  EXPECT_NEAR(left.x, -1.0, 1e-12);
  EXPECT_NEAR(left.y, 2.0, 1e-12);
  EXPECT_EQ(left.z, 3.0);
}
