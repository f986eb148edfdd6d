#pragma once

// Shapes of connecting roads: cubics whose speed stays even enough that
// readers of either convention place s alike and whose lanes' borders keep
// moving forward, and the shortest turn of arcs and straights between two
// poses.

#include <array>
#include <cstdint>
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

// How well a connecting road's shape keeps its lanes, from no shape yet to
// in comfort (bending them at most kSafeLaneBend, at even speed).
enum class LaneKeep { NoShape, Backwards, Forward, Comfortable };

// The shapes a connecting road may take: a cubic down the middle of its
// lanes, a cubic along their inner edge, arcs swinging wide with straights
// between, arcs of radii of their own for each border.
enum class ConnectingShapeKind { Middle, InnerEdge, SwingWide, OwnRadii };

// One shape in both orders it is tried in. Building a road, in list order:
// tried while the shape taken so far keeps the lanes worse than `wanted`,
// taken when it keeps them at least as well as `least`. Asking only whether
// the road's lanes run forward, by `forwardTurn`, the cheapest shapes
// first: they do where this shape keeps them at least as well as
// `forwardLeast` (each shape the build takes keeps them at least as well as
// the one before, so any one found forward answers).
struct ConnectingShapeStep {
  ConnectingShapeKind kind;
  LaneKeep wanted, least;
  int32_t forwardTurn;
  LaneKeep forwardLeast;
};
inline constexpr std::array<ConnectingShapeStep, 4> kConnectingShapes = {{
    {ConnectingShapeKind::Middle, LaneKeep::Backwards, LaneKeep::Backwards, 2, LaneKeep::Forward},
    {ConnectingShapeKind::InnerEdge, LaneKeep::Comfortable, LaneKeep::Comfortable, 3,
     LaneKeep::Comfortable},
    {ConnectingShapeKind::SwingWide, LaneKeep::Comfortable, LaneKeep::Forward, 0,
     LaneKeep::Forward},
    {ConnectingShapeKind::OwnRadii, LaneKeep::Forward, LaneKeep::Forward, 1, LaneKeep::Forward},
}};

}  // namespace tarvane
