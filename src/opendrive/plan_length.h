#pragma once

#include <vector>

#include "model/road_curve.h"

namespace tarvane {

// Maps distances along a road's curve (3D length, the map's s) to length in
// plan (OpenDRIVE's s) and back. On a 10 % grade the two differ by 0.5 %,
// so every s the writer takes from the map goes through here. Past either
// end the curve runs on straight along its end tangent. An empty mapping
// (no curve) is the identity.
class PlanLength {
 public:
  PlanLength() = default;
  explicit PlanLength(const RoadCurve& curve);

  double toPlan(double s) const;
  double toCurve(double plan) const;

 private:
  std::vector<double> curveS_;
  std::vector<double> planS_;
  double startRate_ = 1.0;  // plan metres per curve metre before the start
  double endRate_ = 1.0;    // and past the end
};

}  // namespace tarvane
