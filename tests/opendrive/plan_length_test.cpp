// Curve distance to plan length and back, also on curves an absurd map
// makes: s values that overflow or do not increase.
#include "opendrive/plan_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace tarvane;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Frames 10 m apart along x, with the s values given.
RoadCurve curveWithS(const std::vector<float>& s) {
  RoadCurve c;
  for (size_t i = 0; i < s.size(); ++i) {
    CurveFrame f;
    f.pos = vec3(10.0f * float(i), 0.0f, 0.0f);
    f.tangent = vec3(1.0f, 0.0f, 0.0f);
    f.s = s[i];
    c.frames.push_back(f);
  }
  c.length = s.back();
  return c;
}

}  // namespace

TEST(PlanLength, LookupsStayWithinTheCurve) {
  const struct {
    const char* name;
    std::vector<float> s;
    double at;
  } cases[] = {
      {"level", {0, 10, 20, 30}, 15.0},
      {"overflowed end", {0, 10, kNaN, kNaN}, 5.0},
      {"overflowed middle", {0, kNaN, 20, 30}, 25.0},
      {"infinite end", {0, 10, kInf, kInf}, 12.0},
      {"not increasing", {0, 20, 10, 30}, 15.0},
      {"lookup of no number", {0, 10, 20, 30}, double(kNaN)},
  };
  for (const auto& c : cases) {
    const PlanLength plan(curveWithS(c.s));
    for (const double v : {plan.toPlan(c.at), plan.toCurve(c.at)}) {
      // A number from the curve's own values (which may have overflowed).
      EXPECT_FALSE(std::isnan(v)) << c.name;
      EXPECT_GE(v, 0.0) << c.name;
    }
  }
  // A sound curve keeps its linear lookup.
  EXPECT_DOUBLE_EQ(PlanLength(curveWithS({0, 10, 20, 30})).toPlan(15.0), 15.0);
}
