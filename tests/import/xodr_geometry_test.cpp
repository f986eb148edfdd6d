// The reference line: every geometry kind against values worked out by hand
// or integrated independently, and the joins of real files' geometries.
#include <gtest/gtest.h>

#include <cmath>

#include "import/xodr_map.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

XodrGeometry base(XodrGeometryKind kind, double x, double y, double hdg, double length) {
  XodrGeometry g;
  g.kind = kind;
  g.x = x;
  g.y = y;
  g.hdg = hdg;
  g.length = length;
  return g;
}

// The clothoid's end by composite Simpson on a fine grid, independent of the
// reader's Gauss steps.
XodrPose clothoidBySimpson(const XodrGeometry& g) {
  const int n = 400000;
  const double h = g.length / n;
  const double rate = (g.curvEnd - g.curvStart) / g.length;
  auto heading = [&](double u) { return g.hdg + g.curvStart * u + 0.5 * rate * u * u; };
  double x = 0.0, y = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    x += w * std::cos(heading(i * h));
    y += w * std::sin(heading(i * h));
  }
  return {g.x + x * h / 3.0, g.y + y * h / 3.0, heading(g.length)};
}

}  // namespace

TEST(XodrGeometry, EndPoseOfEachKind) {
  struct Case {
    const char* name;
    XodrGeometry g;
    XodrPose end;
  };
  XodrGeometry arcLeft = base(XodrGeometryKind::Arc, 0, 0, 0, 100 * kPiD / 2);
  arcLeft.curvature = 0.01;  // a quarter of a 100 m circle
  XodrGeometry arcRight = base(XodrGeometryKind::Arc, 10, 5, kPiD / 2, 50 * kPiD);
  arcRight.curvature = -0.02;  // half of a 50 m circle, turning right
  XodrGeometry slant = base(XodrGeometryKind::Poly3, 1, 1, 0, 10);
  slant.a = 0.5;
  slant.b = 0.75;  // a straight 3-4-5 line: 10 m along it is u = 8
  XodrGeometry normalized = base(XodrGeometryKind::ParamPoly3, 2, 3, 0, 11.4);
  normalized.bU = 10;
  normalized.cV = 5;  // u = 10 p, v = 5 p^2 for p in 0..1
  XodrGeometry arcLength = base(XodrGeometryKind::ParamPoly3, 2, 3, 0, 20);
  arcLength.normalized = false;
  arcLength.bU = 0.5;
  arcLength.cV = 0.0125;  // the same curve over p in 0..20
  const Case cases[] = {
      {"line", base(XodrGeometryKind::Line, 1, 2, kPiD / 2, 10), {1, 12, kPiD / 2}},
      {"arc left", arcLeft, {100, 100, kPiD / 2}},
      {"arc right", arcRight, {110, 5, -kPiD / 2}},
      {"poly3 straight", slant, {9, 7.5, std::atan(0.75)}},
      {"paramPoly3 normalized", normalized, {12, 8, kPiD / 4}},
      {"paramPoly3 arcLength", arcLength, {12, 8, kPiD / 4}},
  };
  for (const Case& c : cases) {
    const XodrPose p = geometryPose(c.g, c.g.length);
    EXPECT_NEAR(p.x, c.end.x, 1e-9) << c.name;
    EXPECT_NEAR(p.y, c.end.y, 1e-9) << c.name;
    EXPECT_NEAR(p.hdg, c.end.hdg, 1e-12) << c.name;
  }
}

TEST(XodrGeometry, SpiralsMatchAnIntegratedClothoidTo1e6Metres) {
  struct Case {
    double hdg, k0, k1, length;
  };
  const Case cases[] = {{0.0, 0.0, 0.02, 100.0},
                        {0.3, 0.01, -0.01, 200.0},
                        {-2.0, -0.2, -0.001, 35.0},
                        {1.0, 0.0, 0.5, 60.0},
                        {0.0, 1e-9, 1e-9, 500.0},
                        // Long and gentle: few steps, each of kilometres.
                        {0.0, 0.0, 1e-4, 20000.0},
                        {0.5, 2e-5, -1e-5, 100000.0}};
  for (const Case& c : cases) {
    XodrGeometry g = base(XodrGeometryKind::Spiral, 5, -3, c.hdg, c.length);
    g.curvStart = c.k0;
    g.curvEnd = c.k1;
    const XodrPose want = clothoidBySimpson(g);
    const XodrPose got = geometryPose(g, c.length);
    EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y), 1e-6) << c.k0 << " " << c.k1;
    EXPECT_NEAR(got.hdg, c.hdg + 0.5 * (c.k0 + c.k1) * c.length, 1e-12);
  }
}

TEST(XodrGeometry, CurvedPoly3IsMeasuredAlongItsArc) {
  XodrGeometry g = base(XodrGeometryKind::Poly3, 0, 0, 0.4, 30);
  g.c = 0.01;
  g.d = -0.0002;
  const XodrPose end = geometryPose(g, g.length);
  // Back into the start frame: the point lies on v(u), and the arc up to it
  // is the geometry's length.
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  const double u = c * end.x + s * end.y, v = -s * end.x + c * end.y;
  EXPECT_NEAR(v, g.c * u * u + g.d * u * u * u, 1e-9);
  double arc = 0.0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double x = (i + 0.5) * u / n;
    const double d = 2 * g.c * x + 3 * g.d * x * x;
    arc += std::sqrt(1 + d * d) * u / n;
  }
  EXPECT_NEAR(arc, g.length, 1e-6);
  EXPECT_NEAR(end.hdg, g.hdg + std::atan(2 * g.c * u + 3 * g.d * u * u), 1e-9);
}

TEST(XodrGeometry, ZeroLengthParamPoly3KeepsItsStart) {
  XodrGeometry g = base(XodrGeometryKind::ParamPoly3, 4, 5, 0.7, 0.0);
  const XodrPose p = geometryPose(g, 0.0);
  EXPECT_EQ(p.x, 4.0);
  EXPECT_EQ(p.y, 5.0);
  EXPECT_EQ(p.hdg, 0.7);
}

TEST(XodrGeometry, ReferenceLineFollowsTheGeometryInForce) {
  XodrRoad road;
  road.length = 10 + 20 * kPiD;
  road.geometries.push_back(base(XodrGeometryKind::Line, 0, 0, 0, 10));
  XodrGeometry arc = base(XodrGeometryKind::Arc, 10, 0, 0, 20 * kPiD);
  arc.s = 10;
  arc.curvature = 0.05;
  road.geometries.push_back(arc);
  EXPECT_NEAR(referencePose(road, 5).x, 5, 1e-12);
  EXPECT_NEAR(referencePose(road, 10 + 20 * kPiD).y, 40, 1e-9);  // half a 20 m circle
  EXPECT_NEAR(referencePose(road, 10 + 10 * kPiD).x, 30, 1e-9);
  // Outside 0..length the ends hold.
  EXPECT_NEAR(referencePose(road, -4).x, 0, 1e-12);
  EXPECT_NEAR(referencePose(road, 999).hdg, kPiD, 1e-12);
}

// Each geometry of the sample files ends where the next one starts.
TEST(XodrGeometry, CorpusGeometriesMeet) {
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  int joins = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".xodr") continue;
    XodrMap map;
    try {
      map = readXodrFile(entry.path().string());
    } catch (const XodrError&) {
      continue;  // the corpus test covers refusals
    }
    for (const auto& [id, road] : map.roads) {
      for (size_t i = 0; i + 1 < road.geometries.size(); ++i) {
        const XodrGeometry& g = road.geometries[i];
        const XodrGeometry& next = road.geometries[i + 1];
        const XodrPose end = geometryPose(g, g.length);
        EXPECT_LT(std::hypot(end.x - next.x, end.y - next.y), 1e-3)
            << entry.path().filename() << " road " << id << " geometry " << i;
        ++joins;
      }
    }
  }
  EXPECT_GT(joins, 100);
}
