#pragma once

// Shapes of connecting roads: cubics whose speed stays even enough that
// readers of either convention place s alike and whose lanes' borders keep
// moving forward, and the shortest turn of arcs and straights between two
// poses.

#include <vector>

#include "opendrive/odr_records.h"

namespace tarvane {

// The cubic from a to b meeting both in position and heading whose tangents
// (at least shortest) make its middle as fast as its ends, or, where that
// bends lane borders reach0 (at a) to reach1 (at b) to its side near
// standing still, the best of a few trial tangents. Where placing s by
// share of its length and by arc length differ by more than
// kEvenSpeedTolerance, cubics along two circular arcs from a to b, or else
// pieces along the cubic, in which the two agree.
std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      double reach0, double reach1);
// The same with the lanes' reach on each side.
std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      const OSideReach& reach, OCurveFit& fit);
// Readers of either convention place s within this on a connecting road.
constexpr double kEvenSpeedTolerance = 0.005;
// The shortest path from a to b of arcs of the radius and straight lines
// (at most three), as arc geometries: it meets both poses, and a lane border
// within 0.7 times the radius of it never turns back.
std::vector<OGeometry> turnArcs(const OPose& a, const OPose& b, double radius);

}  // namespace tarvane
