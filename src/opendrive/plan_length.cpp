#include "opendrive/plan_length.h"

#include <algorithm>
#include <cmath>

namespace tarvane {

namespace {

double planRate(const CurveFrame& f) {
  return std::hypot(double(f.tangent.x), double(f.tangent.z));
}

// Linear lookup of x in xs (sorted) mapped onto ys, with rates past the ends.
// The curve of an absurd map (heights near the float range) can have s
// values that overflow or do not increase: where the search cannot place x
// between two of them, it takes the nearer end.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x,
                   double before, double after) {
  if (std::isnan(x)) return ys.front();
  if (x <= xs.front()) return ys.front() + (x - xs.front()) * before;
  if (x >= xs.back()) return ys.back() + (x - xs.back()) * after;
  const size_t i = size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  if (i == 0) return ys.front();
  if (i >= xs.size()) return ys.back();
  const double dx = xs[i] - xs[i - 1];
  if (!(dx > 0.0)) return ys[i];
  return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / dx;
}

}  // namespace

PlanLength::PlanLength(const RoadCurve& curve) {
  if (curve.frames.size() < 2) return;
  curveS_.reserve(curve.frames.size());
  planS_.reserve(curve.frames.size());
  double plan = 0.0;
  for (size_t i = 0; i < curve.frames.size(); ++i) {
    const CurveFrame& f = curve.frames[i];
    if (i > 0) {
      const CurveFrame& p = curve.frames[i - 1];
      plan += std::hypot(double(f.pos.x) - double(p.pos.x), double(f.pos.z) - double(p.pos.z));
    }
    curveS_.push_back(double(f.s));
    planS_.push_back(plan + double(curve.frames.front().s));
  }
  startRate_ = planRate(curve.frames.front());
  endRate_ = planRate(curve.frames.back());
}

double PlanLength::toPlan(double s) const {
  if (curveS_.empty()) return s;
  return interpolate(curveS_, planS_, s, startRate_, endRate_);
}

double PlanLength::toCurve(double plan) const {
  if (curveS_.empty()) return plan;
  const double before = startRate_ > 1e-9 ? 1.0 / startRate_ : 1.0;
  const double after = endRate_ > 1e-9 ? 1.0 / endRate_ : 1.0;
  return interpolate(planS_, curveS_, plan, before, after);
}

}  // namespace tarvane
