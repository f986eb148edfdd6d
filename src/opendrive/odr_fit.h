#pragma once

// The reference line of a map road's stretch: paramPoly3 pieces and their
// elevation, fitted to the map curve.

#include "model/road_curve.h"
#include "opendrive/odr_records.h"

namespace tarvane {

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

}  // namespace tarvane
