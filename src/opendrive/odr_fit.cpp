// The reference line of a map road: paramPoly3 pieces that follow its curve
// within two centimetres without folding the road's lanes back.

#include "opendrive/odr_fit.h"

#include <algorithm>
#include <cmath>

#include "diag/text_format.h"
#include "opendrive/odr_curves.h"

namespace tarvane {

namespace {

constexpr double kFitTolerance = 0.02;   // metres in plan
constexpr double kShortestSplit = 1.0;   // pieces this long are taken as they are
constexpr double kFitPiece = 40.0;       // longest first piece of a reference line
constexpr double kDeviationStep = 0.25;  // longest gap between a fit's samples

// One piece of a reference line fit: the curve's stretch [a, b] and the
// cubic through its end poses.
struct FitPiece {
  double a = 0.0, b = 0.0;
  OGeometry g;
  double deviation = 0.0;
};

// The curve's pose at s; along the chord of the frames around s with
// alongChord. Between two frames the curve runs straight while its heading
// turns from one frame's to the next: a cut there with the turned heading
// bends the pieces on either side to make up for it.
OPose fitPose(const RoadCurve& curve, double s, bool alongChord) {
  OPose pose = odrFrameAt(curve, s);
  if (!alongChord) return pose;
  const auto next = std::upper_bound(curve.frames.begin(), curve.frames.end(), float(s),
                                     [](float v, const CurveFrame& f) { return v < f.s; });
  if (next == curve.frames.begin() || next == curve.frames.end() || (next - 1)->s == float(s))
    return pose;
  const vec3 d = next->pos - (next - 1)->pos;
  if (std::hypot(double(d.x), double(d.z)) > 1e-6) pose.hdg = std::atan2(-double(d.z), double(d.x));
  return pose;
}

// How far the piece may lie from the curve anywhere over [a, b], not only
// where it is sampled: the curve runs straight between its frames, so
// sampled at every frame and at most kDeviationStep apart, the deviation
// between two samples exceeds theirs by at most the cubic's bend times a
// gap squared over eight.
double pieceDeviation(const RoadCurve& curve, const OGeometry& g, double a, double b) {
  const double len = b - a;
  if (!(len > 0.0)) return 0.0;
  const int n = 8 * std::max(1, int(std::ceil(len / (8.0 * kDeviationStep))));
  const std::vector<CurveFrame>& fr = curve.frames;
  // Sampled in order, so the frames are walked once rather than searched.
  size_t next = size_t(std::upper_bound(fr.begin(), fr.end(), float(a),
                                        [](float v, const CurveFrame& f) { return v < f.s; }) -
                       fr.begin());
  const double c = std::cos(g.hdg), sn = std::sin(g.hdg);
  double deviation2 = 0.0, gap = 0.0, last = a;  // squared: a root per sample costs
  auto sample = [&](double s) {
    const double p = (s - a) / len;
    const double u = p * (g.bU + p * (g.cU + p * g.dU)), v = p * (g.bV + p * (g.cV + p * g.dV));
    vec3 pos;
    if (next == 0 || next >= fr.size() || s < double(fr[next - 1].s)) {
      pos = curve.frameAt(float(s)).pos;
    } else {
      const CurveFrame &f0 = fr[next - 1], &f1 = fr[next];
      const double span = double(f1.s) - double(f0.s);
      const double t = span > 1e-6 ? std::clamp((s - double(f0.s)) / span, 0.0, 1.0) : 0.0;
      pos = f0.pos + (f1.pos - f0.pos) * float(t);
    }
    const double dx = g.x + u * c - v * sn - double(pos.x),
                 dy = g.y + u * sn + v * c + double(pos.z);
    deviation2 = std::max(deviation2, dx * dx + dy * dy);
    gap = std::max(gap, s - last);
    last = s;
  };
  for (int k = 1; k <= n; ++k) {
    const double s = a + len * k / n;
    for (; next < fr.size() && double(fr[next].s) < s; ++next)
      if (double(fr[next].s) > last) sample(double(fr[next].s));
    if (k < n) sample(s);
  }
  gap = std::max(gap, b - last);
  const double bend = std::max(std::hypot(2.0 * g.cU, 2.0 * g.cV),
                               std::hypot(2.0 * g.cU + 6.0 * g.dU, 2.0 * g.cV + 6.0 * g.dV)) /
                      (len * len);
  return std::sqrt(deviation2) + bend * gap * gap / 8.0;
}

FitPiece fitPiece(const RoadCurve& curve, double a, double b, bool chordA, bool chordB) {
  const OPose p0 = fitPose(curve, a, chordA), p1 = fitPose(curve, b, chordB);
  FitPiece piece{a, b, paramPoly3Between(p0, p1, b - a), 0.0};
  piece.deviation = pieceDeviation(curve, piece.g, a, b);
  // s runs along the slope, the cubic in plan: on a steep road tangents as
  // long as the stretch's s run ahead of the curve by the same share in
  // every piece, however short. Tangents as long as its plan length then.
  if (piece.deviation > kFitTolerance && (p0.slope != 0.0 || p1.slope != 0.0)) {
    const double plan =
        (b - a) *
        (1.0 / std::sqrt(1.0 + p0.slope * p0.slope) + 1.0 / std::sqrt(1.0 + p1.slope * p1.slope)) /
        2.0;
    const OGeometry g = paramPoly3Between(p0, p1, plan);
    const double deviation = pieceDeviation(curve, g, a, b);
    if (deviation < piece.deviation) {
      piece.g = g;
      piece.deviation = deviation;
    }
  }
  return piece;
}

// The s of the curve's frame nearest to s within (lo, hi); -1 for none.
double frameNear(const RoadCurve& curve, double s, double lo, double hi) {
  const auto first = std::upper_bound(curve.frames.begin(), curve.frames.end(), float(lo),
                                      [](float v, const CurveFrame& f) { return v < f.s; });
  double best = -1.0;
  for (auto k = first; k != curve.frames.end() && double(k->s) < hi; ++k)
    if (best < 0.0 || std::fabs(double(k->s) - s) < std::fabs(best - s)) best = double(k->s);
  return best;
}

// The largest curvature of a piece on each side (left positive).
void pieceCurvature(const OGeometry& g, double& left, double& right) {
  left = right = 0.0;
  for (int k = 0; k <= kRunSamples; ++k) {
    const double p = double(k) / kRunSamples;
    const double du = g.bU + 2.0 * g.cU * p + 3.0 * g.dU * p * p;
    const double dv = g.bV + 2.0 * g.cV * p + 3.0 * g.dV * p * p;
    const double v = std::hypot(du, dv);
    if (v < 1e-9) continue;
    const double kappa =
        (du * (2.0 * g.cV + 6.0 * g.dV * p) - dv * (2.0 * g.cU + 6.0 * g.dU * p)) / (v * v * v);
    left = std::max(left, kappa);
    right = std::max(right, -kappa);
  }
}

// The map curve's own turn rate between its frames over [a, b] on each
// side (left positive, in OpenDRIVE's sense).
void curveCurvature(const RoadCurve& curve, double a, double b, double& left, double& right) {
  left = right = 0.0;
  const std::vector<CurveFrame>& fr = curve.frames;
  const auto from = std::upper_bound(fr.begin(), fr.end(), float(a),
                                     [](float s, const CurveFrame& f) { return s < f.s; });
  for (size_t k = std::max<size_t>(1, size_t(from - fr.begin())); k < fr.size(); ++k) {
    if (double(fr[k - 1].s) >= b) break;
    const double ds = double(fr[k].s) - double(fr[k - 1].s);
    if (ds < 1e-6) continue;
    const double h0 = std::atan2(-double(fr[k - 1].tangent.z), double(fr[k - 1].tangent.x));
    const double h1 = std::atan2(-double(fr[k].tangent.z), double(fr[k].tangent.x));
    const double kappa = std::remainder(h1 - h0, 2.0 * kPiD) / ds;
    left = std::max(left, kappa);
    right = std::max(right, -kappa);
  }
}

// How far the road's lanes reach to each side of its reference line at
// most, from the widths and offsets its record has.
void laneReach(const ORoad& road, double& left, double& right) {
  auto widest = [](const OLane& lane) {
    double w = std::max({lane.width, lane.widthEnd, lane.endWidth, 0.0});
    for (size_t i = 0; i < lane.widths.size(); ++i) {
      const OPoly& p = lane.widths[i];
      const double len = i + 1 < lane.widths.size() ? lane.widths[i + 1].s - p.s : 0.0;
      for (int k = 0; k <= 4; ++k) {
        const double ds = len * k / 4.0;
        w = std::max(w, p.a + ds * (p.b + ds * (p.c + ds * p.d)));
      }
    }
    return w;
  };
  double offLeft = std::max(road.laneOffsetStart, road.laneOffsetEnd);
  double offRight = -std::min(road.laneOffsetStart, road.laneOffsetEnd);
  for (size_t i = 0; i < road.laneOffsets.size(); ++i) {
    const OPoly& p = road.laneOffsets[i];
    const double len = i + 1 < road.laneOffsets.size() ? road.laneOffsets[i + 1].s - p.s : 0.0;
    for (int k = 0; k <= 4; ++k) {
      const double ds = len * k / 4.0;
      const double o = p.a + ds * (p.b + ds * (p.c + ds * p.d));
      offLeft = std::max(offLeft, o);
      offRight = std::max(offRight, -o);
    }
  }
  left = offLeft;
  right = offRight;
  for (const OLane& lane : road.left) left += widest(lane);
  for (const OLane& lane : road.right) right += widest(lane);
}

// How far past standing still the pieces bend a lane border whose map
// lanes keep moving forward over the piece: 0 when none does.
double overBend(const RoadCurve& curve, const std::vector<FitPiece>& pieces, double reachLeft,
                double reachRight) {
  double worst = 0.0;
  for (const FitPiece& piece : pieces) {
    double left = 0.0, right = 0.0, mapLeft = 0.0, mapRight = 0.0;
    pieceCurvature(piece.g, left, right);
    curveCurvature(curve, piece.a, piece.b, mapLeft, mapRight);
    if (mapLeft * reachLeft <= kBackwardsBend)
      worst = std::max(worst, left * reachLeft - kBackwardsBend);
    if (mapRight * reachRight <= kBackwardsBend)
      worst = std::max(worst, right * reachRight - kBackwardsBend);
  }
  return worst;
}

// How far lanes reach to the left and right of a road's line at most.
struct FitReach {
  double left = 0.0, right = 0.0;
};

// Halves [a, b] until each piece follows the curve within kFitTolerance.
// With a reach, a piece is cut at the curve's frame nearest its middle,
// clear of its ends where one is; one between two neighbouring frames at
// its middle with the heading of the chord there, unless that bends a lane
// border backwards: then it is taken whole, through the frames' poses,
// which follow the map's line closer than its chord does. chordA and chordB
// tell which ends are cuts along a chord.
void splitFit(const RoadCurve& curve, double a, double b, bool chordA, bool chordB,
              const FitReach* reach, size_t before, std::vector<FitPiece>& out) {
  const FitPiece piece = fitPiece(curve, a, b, chordA, chordB);
  // A road of absurd length would split without end: past the curve's own
  // step bound the pieces are taken as they are.
  if (!(piece.deviation > kFitTolerance && b - a > kShortestSplit &&
        before + out.size() < size_t(kMaxRoadSteps))) {
    out.push_back(piece);
    return;
  }
  double mid = (a + b) / 2.0;
  if (reach) {
    double frame = frameNear(curve, mid, a + 0.25 * (b - a), b - 0.25 * (b - a));
    if (frame < 0.0) frame = frameNear(curve, mid, a + 1e-3, b - 1e-3);
    if (frame < 0.0) {
      std::vector<FitPiece> chords;
      splitFit(curve, a, mid, chordA, true, nullptr, before + out.size(), chords);
      splitFit(curve, mid, b, true, chordB, nullptr, before + out.size(), chords);
      if (overBend(curve, chords, reach->left, reach->right) > 0.0)
        out.push_back(piece);
      else
        out.insert(out.end(), chords.begin(), chords.end());
      return;
    }
    mid = frame;
  }
  // Without a reach a cut is along the chord where an end is: within one
  // chord's stretch.
  const bool chord = !reach && (chordA || chordB);
  splitFit(curve, a, mid, chordA, chord, reach, before, out);
  splitFit(curve, mid, b, chord, chordB, reach, before, out);
}

void appendPieces(const RoadCurve& curve, const std::vector<FitPiece>& pieces, ORoad& road,
                  OdrStats& stats) {
  for (const FitPiece& piece : pieces) {
    const OPose p0 = odrFrameAt(curve, piece.a);
    const OPose p1 = odrFrameAt(curve, piece.b);
    const OGeometry& g = piece.g;
    stats.maxDeviation = std::max(stats.maxDeviation, piece.deviation);
    road.planView.push_back(g);
    const double L = g.length;
    OPoly e;
    e.s = road.length;
    e.a = p0.z;
    e.b = p0.slope;
    if (L > 1e-6) {
      e.c = ((p1.z - p0.z) * 3.0 / L - 2.0 * p0.slope - p1.slope) / L;
      e.d = ((p0.z - p1.z) * 2.0 / L + p0.slope + p1.slope) / (L * L);
    }
    road.elevation.push_back(e);
    road.length += L;
  }
}

}  // namespace

void fitReferenceLine(const RoadCurve& curve, double a, double b, ORoad& road, OdrStats& stats) {
  std::vector<FitPiece> pieces;
  splitFit(curve, a, b, false, false, nullptr, road.planView.size(), pieces);
  appendPieces(curve, pieces, road, stats);
}

void fitRoadReferenceLine(const RoadCurve& curve, double s0, double s1, ORoad& road,
                          OdrStats& stats) {
  // At most the curve's own step bound, whatever the length.
  const double wanted = std::ceil((s1 - s0) / kFitPiece);
  const int spans = !(wanted >= 1.0)                 ? 1
                    : wanted < double(kMaxRoadSteps) ? int(wanted)
                                                     : kMaxRoadSteps;
  const double step = (s1 - s0) / spans;
  FitReach reach;
  laneReach(road, reach.left, reach.right);
  auto fit = [&](bool atFrames) {
    std::vector<FitPiece> pieces;
    double a = s0;
    bool chordA = false;
    for (int k = 0; k < spans; ++k) {
      double b = k + 1 == spans ? s1 : s0 + step * (k + 1);
      bool chordB = false;
      if (atFrames && k + 1 < spans) {
        const double frame = frameNear(curve, b, b - 0.25 * step, b + 0.25 * step);
        chordB = frame < 0.0;
        if (!chordB) b = frame;
      }
      splitFit(curve, a, b, chordA, chordB, atFrames ? &reach : nullptr, road.planView.size(),
               pieces);
      a = b;
      chordA = chordB;
    }
    return pieces;
  };
  std::vector<FitPiece> pieces = fit(false);
  // Between two frames the curve runs along their chord while its heading
  // turns from one frame's to the other's: a cut there bends the pieces on
  // either side to make up for it, for wide lanes past standing still.
  // Cuts at the frames then, where position and heading agree.
  const double over = overBend(curve, pieces, reach.left, reach.right);
  if (over > 0.0) {
    std::vector<FitPiece> atFrames = fit(true);
    if (overBend(curve, atFrames, reach.left, reach.right) < over) pieces = std::move(atFrames);
  }
  // Only a corner of the map's line, where every closer cut folds the lanes
  // back, leaves a piece longer than the shortest split off the line: the
  // report says so.
  double loose = 0.0;
  for (const FitPiece& piece : pieces)
    if (piece.b - piece.a > kShortestSplit && piece.deviation > kFitTolerance)
      loose = std::max(loose, piece.deviation);
  if (loose > 0.0)
    stats.notes.push_back(
        formatText("%s: the reference line rounds a corner of the road's line, up to %.1f cm off "
                   "it, where a closer fit would fold its lanes back",
                   road.name.c_str(), loose * 100.0));
  appendPieces(curve, pieces, road, stats);
}

}  // namespace tarvane
