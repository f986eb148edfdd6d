#pragma once

// Cubic and arc pieces of a plan view in OpenDRIVE's coordinates: the map
// curve's frame, a cubic through two poses and its paramPoly3, arcs chained
// one after another, and how far a piece may bend its lanes' borders.

#include <vector>

#include "model/road_curve.h"
#include "opendrive/odr_records.h"

namespace tarvane {

// A plan cubic P(p) = P0 + b p + c p^2 + d p^3 over p in [0, 1].
struct Cubic2 {
  double x0, y0, bx, by, cx, cy, dx, dy;
};

// The cosine and sine of a pose's heading.
struct OHeading {
  double cos, sin;
};
OHeading headingOf(const OPose& pose);

// The cubic from a to b meeting both in position and heading, with tangents
// of length T0 at a and T1 at b.
Cubic2 hermite(const OPose& a, const OPose& b, double T0, double T1);
// The same with the headings worked out, for searches that try many cubics
// between the same poses.
Cubic2 hermite(const OPose& a, const OPose& b, double T0, double T1, OHeading ha, OHeading hb);
// |P'(p)|.
double cubicSpeed(const Cubic2& k, double p);
void cubicPoint(const Cubic2& k, double p, double& x, double& y);
// The cubic as a paramPoly3 in the frame of the heading; its length by
// Simpson's rule unless given.
OGeometry cubicGeometry(const Cubic2& k, double hdg, double length = -1.0);
// Plan point of a paramPoly3 at the normalised parameter p.
void geometryPoint(const OGeometry& g, double p, double& x, double& y);
// Samples of one pass along a cubic, at p = i / kRunSamples.
constexpr int kRunSamples = 64;

// The curve's frame at s in OpenDRIVE terms; slope 0 on a vertical tangent.
OPose odrFrameAt(const RoadCurve& curve, double s);
// The pose moved d metres to the left of its heading.
OPose shiftPoseLeft(const OPose& pose, double d);
// The cubic from a to b meeting both in position and heading, with tangents
// of length T; its length by Simpson's rule over 64 intervals.
OGeometry paramPoly3Between(const OPose& a, const OPose& b, double tangentLength);
// Three pieces from a, each lengths[i] long and turning at curvatures[i] (0
// for a straight), pieces of no length left out; the pose they end at, in end.
std::vector<OGeometry> chainArcs(const OPose& a, const double lengths[3],
                                 const double curvatures[3], OPose& end);
// Connecting roads keep the bend below this where they can; from
// kBackwardsBend on a lane border runs backwards.
constexpr double kSafeLaneBend = 0.7;
constexpr double kBackwardsBend = 1.0;

}  // namespace tarvane
