// Shapes of connecting roads: cubics that run at even speed and keep lane
// borders moving forward, and the shortest turn of arcs between two poses.

#include "opendrive/odr_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "opendrive/odr_curves.h"

namespace tarvane {

namespace {

// Readers place s on a paramPoly3 by share of its length or by arc length;
// connecting roads keep the two within kEvenSpeedTolerance, in as many
// pieces as it takes, up to this many.
constexpr int kMaxEvenPieces = 16;

// A piece of a curve is nearly an arc: a quarter of the samples do.
constexpr int kPieceSamples = kRunSamples / 4;
// What one pass over a cubic's samples at p = i / n tells (n up to kRunSamples).
struct CubicRun {
  double spread = 0.0;  // of the speed, relative to its mean
  // Largest curvature times the reach on the side the curve bends to: at 1
  // a lane border there stands still, beyond it runs backwards.
  double bend = 0.0;
  // Bounds how far apart the point at the share p of the length and the
  // point at arc length p * length lie (their distance along the curve).
  double uneven = 0.0;
  double length = 0.0;             // Simpson's rule over the samples
  double at[kRunSamples / 2 + 1];  // arc length at p = k / (n / 2)
  // Left off part way: its runCost would reach the caller's costAbove.
  bool over = false;
};

// The least runCost of a run whose samples so far bend as tight as
// bendUp / bendDown, kept below the truth: the spread's rounding can take
// it a hair under 0 and the tightest bend is read by cross products.
double leastRunCost(double bendUp, double bendDown) {
  const double tight = std::max(bendUp / bendDown * (1.0 - 1e-12) - kSafeLaneBend, 0.0);
  return 1000.0 * tight * tight - 1e-9;
}

// What each sample of a cubic gives alone: its speed squared, its speed,
// and its curvature times the speed cubed times the reach on the side it
// bends to. Two samples at a time where the processor can, with the same
// operations in the same order, so the numbers are the same either way.
void sampleCubic(const Cubic2& k, const OSideReach& reach, const double* ps, int count, double* v2s,
                 double* vs, double* bends) {
  const double bx = k.bx, by = k.by, cx2 = 2.0 * k.cx, cy2 = 2.0 * k.cy;
  const double dx3 = 3.0 * k.dx, dy3 = 3.0 * k.dy, dx6 = 6.0 * k.dx, dy6 = 6.0 * k.dy;
  const double l0 = reach.left0, lw = reach.left1 - reach.left0;
  const double r0 = reach.right0, rw = reach.right1 - reach.right0;
  int i = 0;
#ifdef __SSE2__
  const __m128d two = _mm_set1_pd(2.0), three = _mm_set1_pd(3.0), zero = _mm_setzero_pd();
  const __m128d noSign = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  for (; i + 1 < count; i += 2) {
    const __m128d p = _mm_loadu_pd(ps + i);
    const __m128d pp = _mm_mul_pd(p, p);
    const __m128d dx = _mm_add_pd(_mm_add_pd(_mm_set1_pd(bx), _mm_mul_pd(_mm_set1_pd(cx2), p)),
                                  _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(dx3), p), p));
    const __m128d dy = _mm_add_pd(_mm_add_pd(_mm_set1_pd(by), _mm_mul_pd(_mm_set1_pd(cy2), p)),
                                  _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(dy3), p), p));
    const __m128d v2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
    _mm_storeu_pd(v2s + i, v2);
    _mm_storeu_pd(vs + i, _mm_sqrt_pd(v2));
    const __m128d ddx = _mm_add_pd(_mm_set1_pd(cx2), _mm_mul_pd(_mm_set1_pd(dx6), p));
    const __m128d ddy = _mm_add_pd(_mm_set1_pd(cy2), _mm_mul_pd(_mm_set1_pd(dy6), p));
    const __m128d blend = _mm_mul_pd(pp, _mm_sub_pd(three, _mm_mul_pd(two, p)));
    const __m128d cross = _mm_sub_pd(_mm_mul_pd(dx, ddy), _mm_mul_pd(dy, ddx));
    const __m128d left = _mm_add_pd(_mm_set1_pd(l0), _mm_mul_pd(_mm_set1_pd(lw), blend));
    const __m128d right = _mm_add_pd(_mm_set1_pd(r0), _mm_mul_pd(_mm_set1_pd(rw), blend));
    const __m128d toLeft = _mm_cmpgt_pd(cross, zero);
    const __m128d side = _mm_or_pd(_mm_and_pd(toLeft, left), _mm_andnot_pd(toLeft, right));
    _mm_storeu_pd(bends + i, _mm_mul_pd(_mm_and_pd(cross, noSign), side));
  }
#endif
  for (; i < count; ++i) {
    const double p = ps[i];
    const double dx = bx + cx2 * p + dx3 * p * p;
    const double dy = by + cy2 * p + dy3 * p * p;
    v2s[i] = dx * dx + dy * dy;
    vs[i] = std::sqrt(v2s[i]);
    const double ddx = cx2 + dx6 * p, ddy = cy2 + dy6 * p;
    const double blend = p * p * (3.0 - 2.0 * p);
    const double cross = dx * ddy - dy * ddx;
    const double side = cross > 0.0 ? l0 + lw * blend : r0 + rw * blend;
    bends[i] = std::fabs(cross) * side;
  }
}

// Pieces of a curve, nearly arcs, need fewer samples than the whole: n is
// kRunSamples or kPieceSamples.
// costAbove: where the samples so far bend tight enough that the runCost
// must reach it, the run is left off there (over).
CubicRun runOf(const Cubic2& k, const OSideReach& reach, int n = kRunSamples,
               double costAbove = std::numeric_limits<double>::infinity()) {
  // The sample parameters i / n, worked out once for either count.
  static const auto shares = [] {
    std::array<std::array<double, kRunSamples + 1>, 2> t{};
    for (int i = 0; i <= kRunSamples; ++i) {
      t[0][size_t(i)] = double(i) / kRunSamples;
      t[1][size_t(i)] = i <= kPieceSamples ? double(i) / kPieceSamples : 1.0;
    }
    return t;
  }();
  const double* ps = n == kRunSamples ? shares[0].data() : shares[1].data();
  CubicRun r;
  // The ends, middle and quarters first, where a cubic bends tightest most
  // often: a run too tight there to beat costAbove is left off at once.
  if (costAbove < std::numeric_limits<double>::infinity())
    for (const int i : {n, 0, n / 2, n / 4, 3 * n / 4}) {
      double v2 = 0.0, speed = 0.0, bend = 0.0;
      sampleCubic(k, reach, ps + i, 1, &v2, &speed, &bend);
      if (speed > 1e-9 && leastRunCost(bend, v2 * speed) >= costAbove) {
        r.over = true;
        return r;
      }
    }
  double v2s[kRunSamples + 1], v[kRunSamples + 1], bends[kRunSamples + 1];
  sampleCubic(k, reach, ps, n + 1, v2s, v, bends);
  double sum = 0.0, sq = 0.0;
  // The tightest bend as a fraction, divided out once at the end.
  double bendUp = 0.0, bendDown = 1.0;
  bool still = false;  // a bend where the curve stands still
  for (int i = 0; i <= n; ++i) {
    sum += v[i];
    sq += v2s[i];
    const double bend = bends[i];
    if (v[i] > 1e-9) {
      const double down = v2s[i] * v[i];
      if (bend * bendDown > bendUp * down) {
        bendUp = bend;
        bendDown = down;
      }
    } else {
      still = still || bend > 0.0;
    }
    if (i % 8 == 7 && leastRunCost(bendUp, bendDown) >= costAbove) {
      r.over = true;
      return r;
    }
  }
  r.bend = std::max(bendUp / bendDown, still ? 1e9 : 0.0);
  const double mean = sum / (n + 1);
  r.spread = mean > 0.0 ? sq / (n + 1) / (mean * mean) - 1.0 : 0.0;
  r.at[0] = 0.0;
  double steepest = 0.0;
  for (int j = 0; j < n / 2; ++j) {
    r.at[j + 1] = r.at[j] + (v[2 * j] + 4.0 * v[2 * j + 1] + v[2 * j + 2]) / (3.0 * n);
    steepest = std::max(
        {steepest, std::fabs(v[2 * j + 1] - v[2 * j]), std::fabs(v[2 * j + 2] - v[2 * j + 1])});
  }
  r.length = r.at[n / 2];
  for (int j = 1; j < n / 2; ++j)
    r.uneven = std::max(r.uneven, std::fabs(r.at[j] - r.length * j / (n / 2)));
  // Between the nodes the difference bulges by at most an eighth of a node
  // step squared times the speed's steepest change (taken twice over).
  r.uneven += steepest / n;
  return r;
}

// Spread of the speed plus a steep cost where a lane border bends near or
// past standing still.
double runCost(const CubicRun& r) {
  const double tight = std::max(r.bend - kSafeLaneBend, 0.0);
  return r.spread + 1000.0 * tight * tight;
}

// The even cubics between two poses, and how tight their lanes bend.
struct EvenCurve {
  std::vector<OGeometry> pieces;
  double bend = 0.0;
  double uneven = 0.0;
};

// The one tangent length for both ends with which the cubic runs as fast at
// its middle as at its ends: |1.5 D - T (e0 + e1) / 4| = T, D the chord and
// e0, e1 the unit headings.
double evenTangent(const OPose& a, const OPose& b, OHeading ha, OHeading hb) {
  const double Dx = b.x - a.x, Dy = b.y - a.y;
  const double Ex = ha.cos + hb.cos, Ey = ha.sin + hb.sin;
  const double qa = 1.0 - (Ex * Ex + Ey * Ey) / 16.0;  // at least 3/4
  const double qb = 0.75 * (Dx * Ex + Dy * Ey);
  const double qc = 2.25 * (Dx * Dx + Dy * Dy);
  return (std::sqrt(qb * qb + 4.0 * qa * qc) - qb) / (2.0 * qa);
}

// The lanes' reach on either side over the shares share0 to share1 of a
// curve's length.
OSideReach reachBetween(const OSideReach& reach, double share0, double share1) {
  const auto blend = [](double q) { return q * q * (3.0 - 2.0 * q); };
  const double w0 = blend(share0), w1 = blend(share1);
  return {reach.left0 + (reach.left1 - reach.left0) * w0,
          reach.left0 + (reach.left1 - reach.left0) * w1,
          reach.right0 + (reach.right1 - reach.right0) * w0,
          reach.right0 + (reach.right1 - reach.right0) * w1};
}

// The two circular arcs from a to b that meet with a common heading, their
// tangent lines as long at both ends, each cut into cubics of an even
// tangent: a cubic through an arc's stretch runs at near even speed, far
// more so than one through a stretch of an uneven curve, so the arcs take
// fewer pieces. False where the arcs turn too far or the pieces bend the
// lanes too tight or run unevenly.
bool biarcCubics(const OPose& a, const OPose& b, const OSideReach& reach, EvenCurve& out) {
  // Turns beyond this an arc leaves to the curve.
  constexpr double kLongestArc = 2.0 * kPiD / 3.0;
  // A cubic through an arc of angle phi and length L runs unevenly by about
  // kArcUneven L phi^4; the count of pieces allows a fifth more.
  constexpr double kArcUneven = 1.4e-4 * 1.2;
  const double t1x = std::cos(a.hdg), t1y = std::sin(a.hdg);
  const double t2x = std::cos(b.hdg), t2y = std::sin(b.hdg);
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double vv = vx * vx + vy * vy, vt = vx * (t1x + t2x) + vy * (t1y + t2y);
  const double denom = 2.0 * (1.0 - (t1x * t2x + t1y * t2y));
  const double d = denom > 1e-9 ? (std::sqrt(vt * vt + denom * vv) - vt) / denom
                                : (vt > 1e-9 ? vv / (2.0 * vt) : -1.0);
  if (!(d > 1e-6) || !std::isfinite(d)) return false;
  OPose joint;
  joint.x = (a.x + b.x + d * (t1x - t2x)) / 2.0;
  joint.y = (a.y + b.y + d * (t1y - t2y)) / 2.0;
  // An arc's chord runs midway between its end headings.
  struct Arc {
    OPose from;
    double turn, length;
  };
  auto arcFrom = [](const OPose& p, double x, double y) {
    const double chord = std::hypot(x - p.x, y - p.y);
    const double turn = 2.0 * std::remainder(std::atan2(y - p.y, x - p.x) - p.hdg, 2.0 * kPiD);
    const double half = std::fabs(turn) / 2.0;
    return Arc{p, turn, half > 1e-9 ? chord * half / std::sin(half) : chord};
  };
  const Arc first = arcFrom(a, joint.x, joint.y);
  joint.hdg = std::remainder(a.hdg + first.turn, 2.0 * kPiD);
  const Arc second = arcFrom(joint, b.x, b.y);
  if (std::fabs(first.turn) > kLongestArc || std::fabs(second.turn) > kLongestArc ||
      std::fabs(std::remainder(joint.hdg + second.turn - b.hdg, 2.0 * kPiD)) > 1e-6)
    return false;
  const double total = first.length + second.length;
  if (!(total > 0.0)) return false;
  out = EvenCurve{};
  double done = 0.0;
  const Arc arcs[2] = {first, second};
  for (int which = 0; which < 2; ++which) {
    const Arc& arc = arcs[which];
    const double phi = std::fabs(arc.turn);
    const int n = std::max(
        1, int(std::ceil(std::pow(
               kArcUneven * arc.length * phi * phi * phi * phi / kEvenSpeedTolerance, 0.2))));
    if (int(out.pieces.size()) + n > kMaxEvenPieces) return false;
    // The pose at the share f of the arc.
    auto at = [&arc](double f) {
      const double h = arc.turn * f, half = std::fabs(h) / 2.0;
      const double chord = half > 1e-9 ? arc.length * f * std::sin(half) / half : arc.length * f;
      OPose p = arc.from;
      p.x += chord * std::cos(arc.from.hdg + h / 2.0);
      p.y += chord * std::sin(arc.from.hdg + h / 2.0);
      p.hdg = std::remainder(arc.from.hdg + h, 2.0 * kPiD);
      return p;
    };
    OPose p0 = arc.from;
    OHeading h0 = headingOf(p0);
    for (int i = 1; i <= n; ++i) {
      const bool end = i == n;
      const OPose p1 = !end ? at(double(i) / n) : which == 0 ? joint : b;
      const OHeading h1 = headingOf(p1);
      const double share0 = (done + arc.length * (i - 1) / n) / total;
      const double share1 = (done + arc.length * i / n) / total;
      const double c = std::hypot(p1.x - p0.x, p1.y - p0.y);
      const double t = std::max(evenTangent(p0, p1, h0, h1), 1e-3 * c);
      const Cubic2 part = hermite(p0, p1, t, t, h0, h1);
      const CubicRun r = runOf(part, reachBetween(reach, share0, share1), kPieceSamples);
      if (r.uneven > kEvenSpeedTolerance || r.bend > kSafeLaneBend) return false;
      out.uneven = std::max(out.uneven, r.uneven);
      out.bend = std::max(out.bend, r.bend);
      out.pieces.push_back(cubicGeometry(part, p0.hdg, r.length));
      p0 = p1;
      h0 = h1;
    }
    done += arc.length;
  }
  return true;
}

// Cubics from point to point of the cubic k between a and b, as run measured
// it, each with the tangents of a circular arc through its ends: short
// enough, they follow the curve and run at even speed.
EvenCurve evenPieces(const OPose& a, const OPose& b, const Cubic2& k, const CubicRun& run,
                     const OSideReach& reach) {
  constexpr int nodes = kRunSamples / 2;
  // The parameter at a share of the arc length, by the run's table.
  auto paramAt = [&](double share) {
    const double want = run.length * share;
    const int j = int(std::lower_bound(run.at, run.at + nodes + 1, want) - run.at);
    if (j == 0) return 0.0;
    if (j > nodes) return 1.0;
    const double lo = run.at[j - 1], hi = run.at[j];
    return (double(j - 1) + (hi > lo ? (want - lo) / (hi - lo) : 0.0)) / nodes;
  };
  auto poseAt = [&](double p) {
    OPose pose;
    cubicPoint(k, p, pose.x, pose.y);
    pose.hdg = std::atan2(k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p,
                          k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p);
    return pose;
  };
  // Pieces from the start, each as long as it can be and run evenly: a
  // piece's unevenness grows about as its length to the power 3.5, which
  // guesses the length to try first and next.
  constexpr double kRate = 1.0 / 3.5, kMargin = 0.95;
  auto lengthFor = [&](double length, double uneven) {
    return length * kMargin * std::pow(kEvenSpeedTolerance / std::max(uneven, 1e-12), kRate);
  };
  EvenCurve out;
  double share0 = 0.0, q0 = 0.0;
  OPose p0 = a;
  OHeading h0 = headingOf(a);
  double length = lengthFor(1.0, run.uneven);
  for (;;) {
    // Within a twentieth of the end the piece takes the rest.
    const bool forced = int(out.pieces.size()) + 1 >= kMaxEvenPieces;
    const bool last = share0 + 1.05 * length >= 1.0 || forced;
    const double share1 = last ? 1.0 : share0 + length;
    const double q1 = last ? 1.0 : paramAt(share1);
    const OPose p1 = last ? b : poseAt(q1);
    const OHeading h1 = headingOf(p1);
    const OSideReach mine = reachBetween(reach, share0, share1);
    const double c = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const double t = std::max(evenTangent(p0, p1, h0, h1), 1e-3 * c);
    Cubic2 part = hermite(p0, p1, t, t, h0, h1);
    CubicRun r = runOf(part, mine, kPieceSamples);
    // Where evening out the speed would bend the lanes tighter than the
    // whole curve does, the piece is that stretch of the curve itself.
    if (r.bend > std::max(run.bend, kSafeLaneBend)) {
      const double span = q1 - q0;
      part = hermite(p0, p1, span * cubicSpeed(k, q0), span * cubicSpeed(k, q1), h0, h1);
      r = runOf(part, mine, kPieceSamples);
    }
    // Up to kMaxEvenPieces; the last takes the rest as it is, and so does
    // a sliver.
    if (r.uneven > kEvenSpeedTolerance && !forced && share1 - share0 > 1e-6) {
      length = std::min(lengthFor(share1 - share0, r.uneven), 0.9 * (share1 - share0));
      continue;
    }
    out.uneven = std::max(out.uneven, r.uneven);
    out.bend = std::max(out.bend, r.bend);
    out.pieces.push_back(cubicGeometry(part, p0.hdg, r.length));
    if (last) break;
    length = std::min(lengthFor(share1 - share0, r.uneven), 2.0 * (share1 - share0));
    share0 = share1;
    q0 = q1;
    p0 = p1;
    h0 = h1;
  }
  return out;
}

EvenCurve evenCubics(const OPose& a, const OPose& b, double shortest, const OSideReach& reach) {
  const double chord = std::hypot(b.x - a.x, b.y - a.y);
  if (chord < shortest) {
    const Cubic2 k = hermite(a, b, shortest, shortest);
    const CubicRun r = runOf(k, reach);
    return {{cubicGeometry(k, a.hdg)}, r.bend, r.uneven};
  }
  // The arc's tangents first. Where lane borders would bend too tight with
  // them, a few trial tangents within a quarter and two and a half times
  // the chord, then halving steps around the best.
  const double lo = std::max(0.25 * chord, shortest), hi = std::max(2.5 * chord, shortest);
  const OHeading ha = headingOf(a), hb = headingOf(b);
  double m0 = std::clamp(evenTangent(a, b, ha, hb), lo, hi);
  double m1 = m0;
  CubicRun run = runOf(hermite(a, b, m0, m1, ha, hb), reach);
  if (run.bend > kSafeLaneBend) {
    double best = runCost(run);
    auto tryTangents = [&](double t0, double t1) {
      const CubicRun r = runOf(hermite(a, b, t0, t1, ha, hb), reach, kRunSamples, best);
      if (r.over) return false;
      const double f = runCost(r);
      if (f >= best) return false;
      best = f;
      m0 = t0;
      m1 = t1;
      run = r;
      return true;
    };
    constexpr int kGrid = 6;
    for (int i = 0; i <= kGrid; ++i)
      for (int j = 0; j <= kGrid; ++j)
        tryTangents(lo + (hi - lo) * i / kGrid, lo + (hi - lo) * j / kGrid);
    for (double step = (hi - lo) / kGrid / 2.0; step > 0.01 * (hi - lo) / kGrid; step *= 0.5)
      for (const auto& [d0, d1] : {std::pair{step, 0.0}, {-step, 0.0}, {0.0, step}, {0.0, -step}})
        tryTangents(std::clamp(m0 + d0, lo, hi), std::clamp(m1 + d1, lo, hi));
  }
  const Cubic2 k = hermite(a, b, m0, m1, ha, hb);
  if (run.uneven <= kEvenSpeedTolerance)
    return {{cubicGeometry(k, a.hdg, run.length)}, run.bend, run.uneven};
  if (EvenCurve arcs; biarcCubics(a, b, reach, arcs)) return arcs;
  // Otherwise pieces along the cubic.
  return evenPieces(a, b, k, run, reach);
}

}  // namespace

std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      double reach0, double reach1) {
  return evenCubics(a, b, shortest, {reach0, reach1, reach0, reach1}).pieces;
}

std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      const OSideReach& reach, OCurveFit& fit) {
  EvenCurve c = evenCubics(a, b, shortest, reach);
  fit = {c.bend, c.uneven};
  return std::move(c.pieces);
}

std::vector<OGeometry> turnArcs(const OPose& a, const OPose& b, double radius) {
  const double tau = 2.0 * kPiD;
  auto mod = [tau](double x) { return x - tau * std::floor(x / tau); };
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double d = std::hypot(dx, dy) / radius, phi = std::atan2(dy, dx);
  const double al = mod(a.hdg - phi), be = mod(b.hdg - phi);
  const double sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be);
  const double cab = std::cos(al - be);
  // The six words of turns (left +1, right -1) and straights (0), each
  // with its three lengths in radii.
  struct Word {
    int turns[3];
    double t, p, q;
  };
  std::vector<Word> words;
  // Squares and cosines a rounding off their bounds still count.
  constexpr double kSlack = 1e-9;
  double sq = 2.0 + d * d - 2.0 * cab + 2.0 * d * (sa - sb);
  if (sq > -kSlack) {
    sq = std::max(sq, 0.0);
    const double g = std::atan2(cb - ca, d + sa - sb);
    words.push_back({{1, 0, 1}, mod(g - al), std::sqrt(sq), mod(be - g)});
  }
  sq = 2.0 + d * d - 2.0 * cab + 2.0 * d * (sb - sa);
  if (sq > -kSlack) {
    sq = std::max(sq, 0.0);
    const double g = std::atan2(ca - cb, d - sa + sb);
    words.push_back({{-1, 0, -1}, mod(al - g), std::sqrt(sq), mod(g - be)});
  }
  sq = -2.0 + d * d + 2.0 * cab + 2.0 * d * (sa + sb);
  if (sq > -kSlack) {
    const double p = std::sqrt(std::max(sq, 0.0));
    const double g = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
    words.push_back({{1, 0, -1}, mod(g - al), p, mod(g - be)});
  }
  sq = -2.0 + d * d + 2.0 * cab - 2.0 * d * (sa + sb);
  if (sq > -kSlack) {
    const double p = std::sqrt(std::max(sq, 0.0));
    const double g = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
    words.push_back({{-1, 0, 1}, mod(al - g), p, mod(be - g)});
  }
  double c = (6.0 - d * d + 2.0 * cab + 2.0 * d * (sa - sb)) / 8.0;
  if (std::fabs(c) <= 1.0 + kSlack) {
    const double p = mod(tau - std::acos(std::clamp(c, -1.0, 1.0)));
    const double t = mod(al - std::atan2(ca - cb, d - sa + sb) + p / 2.0);
    words.push_back({{-1, 1, -1}, t, p, mod(al - be - t + p)});
  }
  c = (6.0 - d * d + 2.0 * cab + 2.0 * d * (sb - sa)) / 8.0;
  if (std::fabs(c) <= 1.0 + kSlack) {
    const double p = mod(tau - std::acos(std::clamp(c, -1.0, 1.0)));
    const double t = mod(-al - std::atan2(ca - cb, d + sa - sb) + p / 2.0);
    words.push_back({{1, -1, 1}, t, p, mod(be - al - t + p)});
  }
  std::vector<OGeometry> best;
  double bestLength = 1e300;
  for (const Word& w : words) {
    const double lengths[3] = {w.t * radius, w.p * radius, w.q * radius};
    if (lengths[0] + lengths[1] + lengths[2] >= bestLength) continue;
    const double curvatures[3] = {w.turns[0] / radius, w.turns[1] / radius, w.turns[2] / radius};
    OPose end;
    std::vector<OGeometry> path = chainArcs(a, lengths, curvatures, end);
    // Each word is checked against the pose it must reach.
    if (std::hypot(end.x - b.x, end.y - b.y) > 1e-6 * std::max(1.0, radius) ||
        std::fabs(std::remainder(end.hdg - b.hdg, tau)) > 1e-6)
      continue;
    best = std::move(path);
    bestLength = lengths[0] + lengths[1] + lengths[2];
  }
  return best;
}

}  // namespace tarvane
