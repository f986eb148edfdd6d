#pragma once

#include <string>
#include <vector>

#include "model/road_curve.h"
#include "opendrive/odr_records.h"

namespace tarvane {

class XmlOut;

// The road record's geometry and its `road` element.

// The curve's frame at s in OpenDRIVE terms; slope 0 on a vertical tangent.
OPose odrFrameAt(const RoadCurve& curve, double s);
// The pose moved d metres to the left of its heading.
OPose shiftPoseLeft(const OPose& pose, double d);
// The cubic from a to b meeting both in position and heading, with tangents
// of length T; its length by Simpson's rule over 64 intervals.
OGeometry paramPoly3Between(const OPose& a, const OPose& b, double tangentLength);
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

// Three pieces from a, each lengths[i] long and turning at curvatures[i] (0
// for a straight), pieces of no length left out; the pose they end at, in end.
std::vector<OGeometry> chainArcs(const OPose& a, const double lengths[3],
                                 const double curvatures[3], OPose& end);
// Connecting roads keep the bend below this where they can; from
// kBackwardsBend on a lane border runs backwards.
constexpr double kSafeLaneBend = 0.7;
constexpr double kBackwardsBend = 1.0;
// Appends to the record's planView, elevation and length the paramPoly3
// pieces that follow the curve over [a, b] within 0.02 m in plan, halving
// pieces longer than 1 m that deviate more; raises stats.maxDeviation.
void fitReferenceLine(const RoadCurve& curve, double a, double b, ORoad& road, OdrStats& stats);
// The same for a map road's stretch [s0, s1], first cut into even pieces of
// at most 40 m. Where that bends a piece so tight that a border of the
// record's lanes would run backwards while the curve keeps them forward,
// the cuts move to the curve's frames when that bends less: a cut with no
// frame near takes the heading of the chord it lies on, and a piece between
// two neighbouring frames whose cuts would still bend lanes back is taken
// whole through the frames' poses.
void fitRoadReferenceLine(const RoadCurve& curve, double s0, double s1, ORoad& road,
                          OdrStats& stats);
// One signal head 1 m inside the road's start or end; takes the next id of
// the counter and records it in the group's list.
OSignal& addSignalHead(ORoad& road, bool atStart, double t, const std::string& orientation,
                       const std::string& label, const std::string& group, const std::string& type,
                       double zOffset, double height, std::vector<int32_t>& groupSignals,
                       int32_t& signalCounter, OdrStats& stats);

// The whole `road` element, lanes included.
void writeRoad(XmlOut& xml, const ORoad& road);
// The same as a fragment of its own at the depth of a road in the document.
void writeRoad(std::string& out, const ORoad& road);
// One predecessor or successor element; nothing without an element type.
void writeLink(XmlOut& xml, const char* element, const OLink& link);

}  // namespace tarvane
