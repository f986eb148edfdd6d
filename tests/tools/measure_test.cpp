/*
 * Covers the ruler, the sight label and the road readout of the measuring tool. The ruler tests
 * follow clicked points from segment labels and totals to the circle through the last three points
 * and the arc drawn on it, with the pointer standing in as a further point. The readout tests
 * build one road through ReadoutMap and read radius, grade and pass at a distance along its curve.
 */
#include "tools/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "model/network.h"
#include "support/builders.h"

namespace tarvane {
namespace {

TEST(RulerSegment, LabelsPlanRiseAndGradeOrOnlyTheRise) {
  struct Case {
    vec3 b;
    const char* label;
  };
  // Grade is rise over plan length: 2 / 40 = 5%. With almost no plan length the quotient would be
  // huge or undefined, so only the rise is shown.
  const Case cases[] = {
      {{40.0f, 2.0f, 0.0f}, "40.0 m  +2.0 m  +5.0%"},
      {{0.03f, 2.0f, 0.04f}, "+2.0 m"},  // 0.05 m plan: no grade
      {{0.0f, -3.0f, 0.0f}, "-3.0 m"},
      {{0.0f, 0.0f, -10.0f}, "10.0 m  +0.0 m  +0.0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(rulerSegment(vec3(0.0f), c.b).label, c.label);
}

TEST(RulerTotals, AddPlanAndSlopeLengths) {
  // The plan legs are 30 and 40 m. The second rises 3 m, so along the slope it is sqrt(1609) =
  // 40.11 m and the total 70.11 m.
  const RulerTotals t = rulerTotals({{0, 0, 0}, {30, 0, 0}, {30, 3, 40}});
  EXPECT_FLOAT_EQ(t.plan, 70.0f);
  EXPECT_NEAR(t.slope, 30.0f + std::sqrt(1600.0f + 9.0f), 1e-4f);
  EXPECT_EQ(rulerTotalsLabel(t), "total 70.0 m (70.1 m along the slope)");
}

TEST(RulerCircle, NoRadiusForALineOrAHugeCircle) {
  vec2 centre;
  float r = 0.0f;
  // Seen from above the three points lie on one line; the 5 m height of the middle one does not
  // bend it.
  EXPECT_FALSE(rulerCircle({0, 0, 0}, {10, 5, 10}, {20, 0, 20}, centre, r));
  const auto onCircle = [](float radius, float a) {
    return vec3(radius * std::cos(a), 0.0f, radius * std::sin(a));
  };
  // These points do lie on a circle, but one of 6000 m is refused as good as straight.
  EXPECT_FALSE(
      rulerCircle(onCircle(6000, 0.0f), onCircle(6000, 0.01f), onCircle(6000, 0.02f), centre, r));
  ASSERT_TRUE(
      rulerCircle(onCircle(100, 0.0f), onCircle(100, 1.0f), onCircle(100, 2.0f), centre, r));
  EXPECT_NEAR(r, 100.0f, 1e-3f);
  EXPECT_NEAR(glm::length(centre), 0.0f, 1e-3f);
  EXPECT_EQ(radiusLabel(100.0f).substr(0, 13), "radius 100 m:");
}

TEST(RulerArc, RunsFromTheFirstThroughTheMiddleToTheLast) {
  // b lies on the long way round from a to c.
  const vec3 a(10, 0, 0), b(-10, 3, 0), c(0, 0, 10);
  vec2 centre;
  float r = 0.0f;
  ASSERT_TRUE(rulerCircle(a, b, c, centre, r));
  const std::vector<vec3> arc = rulerArc(a, b, c, centre, r);
  // From a through b to c is 270 degrees. In 48 steps at radius 10 the points are 0.98 m apart, so
  // one is within 0.49 m of b and the 0.7 m limit below is met.
  ASSERT_EQ(arc.size(), 49u);
  // The whole arc lies level at 3.25 m, which is 0.25 m above b, the highest of the three points.
  EXPECT_NEAR(glm::distance(arc.front(), vec3(10, 3.25f, 0)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(arc.back(), vec3(0, 3.25f, 10)), 0.0f, 1e-3f);
  bool passesB = false;
  for (const vec3& p : arc) passesB |= glm::distance(p, vec3(-10, 3.25f, 0)) < 0.7f;
  EXPECT_TRUE(passesB);
}

TEST(RulerPoints, PointerActsAsThirdPointOnlyOverTheMap) {
  const std::vector<vec3> two = {{0, 0, 0}, {10, 0, 0}};
  const vec3 surface(20, 0, 10);
  vec3 a, b, c;
  // Over the map the pointer is appended to the drawn line, so two clicks already give the three
  // points a radius needs. Over a panel it is left out and the hint asks for a third point.
  const std::vector<vec3> drawn = rulerPolyline(two, true, surface);
  ASSERT_TRUE(radiusPoints(two, drawn, a, b, c));
  EXPECT_EQ(c, surface);
  EXPECT_FALSE(showThirdPointHint(two, true));
  const std::vector<vec3> overPanel = rulerPolyline(two, false, surface);
  EXPECT_FALSE(radiusPoints(two, overPanel, a, b, c));
  EXPECT_TRUE(showThirdPointHint(two, false));
  // With three clicked points the pointer no longer counts.
  const std::vector<vec3> three = {{0, 0, 0}, {10, 0, 0}, {20, 0, 5}};
  ASSERT_TRUE(radiusPoints(three, rulerPolyline(three, true, surface), a, b, c));
  EXPECT_EQ(c, three[2]);
  EXPECT_TRUE(rulerPolyline({}, true, surface).empty());
}

TEST(MeasureStopKey, TheStartingPressDoesNotStop) {
  // The last two arguments are equal for the press that began the measuring, so it does not end it
  // at once; 8 against 7 is a later press. The third flag blocks even that one, while the first
  // stops regardless.
  EXPECT_FALSE(measureStopKey(false, true, false, 7, 7));
  EXPECT_TRUE(measureStopKey(false, true, false, 8, 7));
  EXPECT_FALSE(measureStopKey(false, true, true, 8, 7));
  EXPECT_TRUE(measureStopKey(true, false, false, 7, 7));
}

TEST(SightLabel, PlusFromTheOpenEnd) {
  SightCheck check;
  check.speed = 50.0f;
  check.stopping = 60.0f;
  // 499 m is where the sight check runs out, so the true distance may be longer and gets a plus.
  // One metre less is a real limit.
  check.sight = 499.0f;
  EXPECT_EQ(sightLabel(check), "sees 499 m+; stopping from 50 km/h needs 60 m");
  check.sight = 498.0f;
  EXPECT_EQ(sightLabel(check), "sees 498 m; stopping from 50 km/h needs 60 m");
}

// One two-lane road from the origin to a given end, bent through optional control points.
struct ReadoutMap {
  Network net;
  uint32_t road = 0;
  RoadCurve curve;
  explicit ReadoutMap(vec3 end, std::vector<vec3> ctrl = {}) {
    const uint32_t a = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(end);
    road = net.addRoad(a, b, driving(2));
    net.findRoad(road)->ctrl = std::move(ctrl);
    // Built only after the control points are set; a curve made earlier would still be straight.
    curve = net.buildRoadCurve(*net.findRoad(road));
  }
};

TEST(RoadReadout, StraightSlopedRoadReadsItsGrade) {
  ReadoutMap map(vec3(100.0f, 5.0f, 0.0f));
  const RoadReadout r = roadReadout(*map.net.findRoad(map.road), map.curve, 50.0f);
  // A straight has no finite radius, so a huge number stands for it.
  EXPECT_GE(r.radius, 1e8f);
  EXPECT_NEAR(r.grade, 0.05f, 1e-3f);
  EXPECT_EQ(r.text.find("straight, grade +5.0%"), r.text.find(": ") + 2);
}

TEST(RoadReadout, ClampsToTheRoadAndReadsAShortRoadAtItsMiddle) {
  ReadoutMap map(vec3(100.0f, 0.0f, 0.0f));
  // Readings stay 2 m clear of both ends. A road of about 3 m has no room for that, as the two
  // limits would cross, so it is read at its middle.
  EXPECT_FLOAT_EQ(roadReadout(*map.net.findRoad(map.road), map.curve, 0.0f).s, 2.0f);
  EXPECT_NEAR(roadReadout(*map.net.findRoad(map.road), map.curve, 1e6f).s, map.curve.length - 2.0f,
              1e-3f);
  ReadoutMap shortRoad(vec3(3.0f, 0.3f, 0.0f));
  const RoadReadout r = roadReadout(*shortRoad.net.findRoad(shortRoad.road), shortRoad.curve, 0.2f);
  EXPECT_NEAR(r.s, 0.5f * shortRoad.curve.length, 1e-4f);
  EXPECT_NEAR(r.grade, 0.1f, 1e-3f);
}

TEST(RoadReadout, TightCurveFailsAndFlatStraightPasses) {
  // A quarter circle of radius about 20 m.
  ReadoutMap bend(vec3(20.0f, 0.0f, -20.0f), {vec3(5.86f, 0.0f, -14.14f)});
  Road& road = *bend.net.findRoad(bend.road);
  const RoadReadout r = roadReadout(road, bend.curve, 0.5f * bend.curve.length);
  EXPECT_LT(r.radius, 40.0f);
  EXPECT_FALSE(r.pass);
  EXPECT_NE(r.text.find("radius "), std::string::npos);
  ReadoutMap flat(vec3(100.0f, 0.0f, 0.0f));
  EXPECT_TRUE(roadReadout(*flat.net.findRoad(flat.road), flat.curve, 50.0f).pass);
}

}  // namespace
}  // namespace tarvane
