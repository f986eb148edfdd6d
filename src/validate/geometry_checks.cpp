#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "geometry/road_mesh.h"
#include "model/country.h"
#include "model/design_formulas.h"
#include "model/enums.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr float kDegenerate = 1.0f;
constexpr float kShort = 3.0f;
constexpr float kScanStep = 2.0f;
constexpr float kCurvatureFloor = 1e-4f;
constexpr float kTightRadius = 10.0f;
constexpr float kFoldWindow = 0.5f;  // metres over which a heading change gives the radius
constexpr float kFoldStep = 0.5f;    // the windows side by side
constexpr float kCurvatureChange = 0.0125f;
constexpr float kAbruptRadius = 400.0f;
constexpr float kEndZone = 25.0f;
constexpr float kSteepGrade = 0.12f;
constexpr float kFlatTangent = 1e-4f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Driving lanes outside these widths are warned of; no bound of the map.
constexpr float kMinLaneWidth = 2.5f;
constexpr float kWideLaneWarning = 5.5f;
constexpr float kTaperLimit = 0.25f;
constexpr float kTaperMinWidth = 0.5f;
constexpr float kNegativeWidth = -0.01f;

constexpr float kBridgeStep = 2.0f;
constexpr float kUnsupportedHeight = 1.5f;
constexpr float kUnsupportedLength = 20.0f;

float heading(vec3 tangent) { return std::atan2(tangent.x, -tangent.z); }

// Tangents and headings along a curve for scans that look a little behind
// and ahead of each sample, each look with its own walk: a read at an s one
// of the last few reads had (bit for bit) takes its answer, and so does a
// heading of the tangent just worked out.
class CurveReads {
 public:
  struct Read {
    float s = 0.0f;
    vec3 tangent{0.0f};
    float heading = 0.0f;
  };

  Read at(float s, CurveWalk& walk) {
    for (size_t i = 0; i < count_; ++i)
      if (sameBits(recent_[i].s, s)) return recent_[i];
    Read r;
    r.s = s;
    r.tangent = walk.tangentAt(s);
    if (count_ == 0 || !sameBits(r.tangent, last_.tangent))
      r.heading = heading(r.tangent);
    else
      r.heading = last_.heading;
    last_ = r;
    recent_[next_] = r;
    next_ = (next_ + 1) % recent_.size();
    count_ = std::min(count_ + 1, recent_.size());
    return r;
  }

 private:
  std::array<Read, 6> recent_;
  size_t count_ = 0, next_ = 0;
  Read last_;
};

// The step of a scan over `span` metres: `step`, or coarser on a road so
// long that the scan would pass the step bound, where a float s could also
// stop advancing.
float scanStep(float span, float step) {
  return span > step * float(kMaxRoadSteps) ? span / float(kMaxRoadSteps) : step;
}

// A speed as shown: in the country's unit, rounded half away from zero.
float shownSpeed(float kmh, const Country& country) {
  return std::round(kmhToDisplayFor(kmh, country));
}

void laneChecks(const Road& road, const RoadGeo& geo, std::vector<Finding>& findings) {
  const Profile& profile = road.profile;
  const float L = geo.curve.length;
  const size_t n = profile.lanes.size();
  const bool varies = profile.varies();

  // Along a varying road every lane is scanned at the same distances: the
  // boundaries at each distance serve all the lanes at once.
  std::vector<float> dMax(n, 0.0f), sMax(n, 0.0f), negativeAt(n, 0.0f);
  std::vector<char> negative(n, 0);
  if (varies && n > 0) {
    std::vector<float> ahead, behind;
    const float widthStep = scanStep(L, 1.0f);
    int32_t k = 0;
    for (float s = 1.0f; s < L - 1.0f && k < kMaxRoadSteps; s += widthStep, ++k) {
      profile.boundariesAt(s + 0.5f, ahead);
      profile.boundariesAt(s - 0.5f, behind);
      for (size_t i = 0; i < n; ++i) {
        const float d = std::fabs((ahead[i + 1] - ahead[i]) - (behind[i + 1] - behind[i]));
        if (d > dMax[i]) {
          dMax[i] = d;
          sMax[i] = s;
        }
      }
    }
    const float signStep = scanStep(L, 2.0f);
    size_t left = n;  // lanes not yet found negative
    k = 0;
    for (float s = 0.0f; s < L && k < kMaxRoadSteps && left > 0; s += signStep, ++k) {
      profile.boundariesAt(s, ahead);
      for (size_t i = 0; i < n; ++i) {
        if (negative[i] || !(ahead[i + 1] - ahead[i] < kNegativeWidth)) continue;
        negative[i] = 1;
        negativeAt[i] = s;
        --left;
      }
    }
  }

  for (size_t li = 0; li < n; ++li) {
    const int32_t i = int32_t(li);
    const ProfileLane& lane = profile.lanes[li];
    const float w = lane.width;
    if (lane.isDrivable() && (w < kMinLaneWidth || w > kWideLaneWarning)) {
      Finding& f = addFinding(
          findings, 1, "lane-width",
          formatText("Lane %d of road %u is %.2f m wide (driving lanes are usually 2.75 - 4 m).",
                     i + 1, road.id, double(w)),
          3, road.id, geo.curve.frameAt(L / 2.0f).pos, i, L / 2.0f);
      const bool narrow = w < kMinLaneWidth;
      f.fixes.push_back(makeFix(12, narrow ? "Make it 3 m wide" : "Make it 3.75 m wide", road.id, 0,
                                i, narrow ? 3.0f : 3.75f));
    }
    if (!varies) continue;
    if (dMax[li] > kTaperLimit && w > kTaperMinWidth)
      addFinding(findings, 1, "abrupt-width",
                 formatText("Lane %d of road %u changes width by %.0f%% of its width per metre "
                            "at %.0f m: an abrupt taper.",
                            i + 1, road.id, double(dMax[li] / w * 100.0f), double(sMax[li])),
                 3, road.id, geo.curve.frameAt(sMax[li]).pos, i, sMax[li]);
    if (negative[li]) {
      Finding& f = addFinding(findings, 0, "negative-width",
                              "Lane " + std::to_string(i + 1) + " of road " +
                                  std::to_string(road.id) + " has a negative width.",
                              3, road.id, geo.curve.frameAt(negativeAt[li]).pos, i, negativeAt[li]);
      f.fixes.push_back(makeFix(13, "Remove every lane change on this road", road.id));
    }
  }
}

// How far a road stands more than 1.5 m over the ground between its
// trims, and where that starts; ground(p) is the ground's height under p,
// and no stretch in a tunnel counts.
struct Unsupported {
  float length = 0.0f, first = -1.0f;
  vec3 firstPos{0.0f};
};

template <class Ground, class InTunnel>
Unsupported unsupportedSpan(const RoadGeo& geo, Ground&& ground, InTunnel&& inTunnel) {
  Unsupported out;
  const float end = geo.curve.length - geo.endSetback;
  const float step = scanStep(end - geo.startSetback, kBridgeStep);
  CurveWalk walk(geo.curve);
  int32_t k = 0;
  for (float s = geo.startSetback; s < end && k < kMaxRoadSteps; s += step, ++k) {
    if (inTunnel(s)) continue;
    const vec3 p = walk.posAt(s);
    const float h = p.y - kRoadDepth - ground(p);
    if (h > kUnsupportedHeight) {
      out.length += step;
      if (out.first < 0.0f) {
        out.first = s;
        out.firstPos = p;
      }
    }
  }
  return out;
}

void deadEnds(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  for (const Node& node : network.nodes) {
    if (network.nodeDegree(node.id) != 1 || !node.bindWorld.empty()) continue;
    bool oneWay = false;
    for (const JunctionArm& arm : junctionArms(network, cache, node.id))
      if (arm.lanesIn.empty() || arm.lanesOut.empty()) oneWay = true;
    if (oneWay) continue;
    addFinding(findings, 2, "dead-end",
               "A road ends at node " + std::to_string(node.id) + " (a dead end).", 2, node.id,
               node.pos);
  }
}

// One sample of the lane-fold scan: the heading change over the window at s.
struct Bend {
  float s = 0.0f, d = 0.0f;
};

// Where a curve bends so gently that no window of the fold scan there can
// turn by its least turn. Between two frames frameAt blends the tangents,
// whose heading then turns at most |a x c| / (min(|a|, |c|) cos(angle / 2))^2
// per unit of the blend (a and c the frames' tangents in plan): a bound on
// each stretch's turn per metre. Headings are sharp enough for the margin
// to cover their float rounding only where the tangent is far from upright.
class GentleBends {
 public:
  explicit GentleBends(const RoadCurve& curve) : curve_(curve) {
    const std::vector<CurveFrame>& frames = curve.frames;
    rate_.assign(frames.size(), kUnknown);
    for (size_t b = 0; b < frames.size(); ++b) {
      const vec3 ta = frames[b == 0 ? 0 : b - 1].tangent, tc = frames[b].tangent;
      const double ax = ta.x, az = ta.z, cx = tc.x, cz = tc.z;
      const double la = std::sqrt(ax * ax + az * az), lc = std::sqrt(cx * cx + cz * cz);
      if (!(la >= 0.5 && lc >= 0.5 && la <= 2.0 && lc <= 2.0)) continue;
      if (b == 0) {
        rate_[b] = 0.0;
        continue;
      }
      const double span = double(frames[b].s) - double(frames[b - 1].s);
      const double cross = std::fabs(ax * cz - az * cx), dot = ax * cx + az * cz;
      const double angle = std::atan2(cross, dot);
      if (!(span > 1e-3 && angle <= kMostAngle)) continue;
      const double inner = std::min(la, lc) * std::cos(angle / 2.0);
      rate_[b] = cross / (inner * inner) / span;
    }
  }

  // True when the headings read at s0 and s1 (each with its walk) are
  // certain to differ by less than the fold scan counts.
  bool at(float s0, float s1, CurveWalk& w0, CurveWalk& w1) const {
    if (!(s0 > 0.0f && s1 < curve_.length && s0 <= s1)) return false;
    const size_t b0 = w0.frameFor(s0), b1 = w1.frameFor(s1);
    if (b1 < b0 || b1 - b0 > kMostFrames) return false;
    double rate = 0.0;
    for (size_t b = b0; b <= b1; ++b) rate = std::max(rate, rate_[b]);
    return rate * (double(s1) - double(s0)) <= kLeastTurn;
  }

 private:
  static constexpr double kUnknown = 1e30;
  static constexpr double kMostAngle = 0.1;   // radians between two frames
  static constexpr double kLeastTurn = 4e-5;  // radians; the scan counts from 5e-5
  static constexpr size_t kMostFrames = 16;
  const RoadCurve& curve_;
  std::vector<double> rate_;  // per frame: the stretch up to it, radians per metre
};

// The tightest radius, the largest change of curvature and the steepest
// grade between the junction areas (sA and sB in from the ends of a curve
// L long), each with where it is.
struct CurveScan {
  float rMin = 1e9f, sMin = 0.0f;
  float jMax = 0.0f, sJump = 0.0f;
  float gMax = 0.0f, sGrade = 0.0f;
};

CurveScan scanCurve(const RoadCurve& curve, const GentleBends& gentle, float L, float sA,
                    float sB) {
  CurveScan out;
  float kPrev = 0.0f;
  bool firstSample = true;
  const float step = scanStep(L - sA - sB, kScanStep);
  CurveReads reads;
  CurveWalk back(curve), ahead(curve), here(curve);
  // Where the curve turns provably less than a tenth of the floor over the
  // window, the radius there is none and the change of curvature from one
  // such sample to the next is far below any that is reported: their
  // headings are read only next to a window that may turn more.
  CurveWalk gentleBack(curve), gentleAhead(curve);
  auto gentleAt = [&](float s) { return gentle.at(s - 2.0f, s + 2.0f, gentleBack, gentleAhead); };
  const float sEnd = L - sB - kScanStep;
  bool gentleHere = gentleAt(sA + kScanStep);
  int32_t n = 0;
  for (float s = sA + kScanStep; s < sEnd && n < kMaxRoadSteps; s += step, ++n) {
    const float sNext = s + step;
    const bool gentleNext = sNext < sEnd && n + 1 < kMaxRoadSteps && gentleAt(sNext);
    const bool skip = gentleHere && gentleNext;
    gentleHere = gentleNext;
    float k = 0.0f;
    if (!skip) {
      const float hAhead = reads.at(s + 2.0f, ahead).heading;
      float d = std::fmod(hAhead - reads.at(s - 2.0f, back).heading + kPi, kTwoPi);
      if (d < 0.0f) d += kTwoPi;
      d -= kPi;
      k = std::fabs(d) / 4.0f;
    }
    if (k > kCurvatureFloor) {
      const float r = 1.0f / k;
      if (r < out.rMin) {
        out.rMin = r;
        out.sMin = s;
      }
    }
    if (!firstSample) {
      const float j = std::fabs(k - kPrev) / 2.0f;
      if (j > out.jMax) {
        out.jMax = j;
        out.sJump = s;
      }
    }
    kPrev = k;
    firstSample = false;
    const vec3 t = reads.at(s, here).tangent;
    const float h = std::sqrt(t.x * t.x + t.z * t.z);
    const float g = h > kFlatTangent ? std::fabs(t.y / h) : 0.0f;
    if (g > out.gMax) {
      out.gMax = g;
      out.sGrade = s;
    }
  }
  return out;
}

// Calls visit(s, d) at each sample between the junction areas where the
// curve turns by more than a straight's rounding.
template <class Visit>
void forEachBend(const RoadCurve& curve, const GentleBends& gentle, float sA, float sB,
                 Visit&& visit) {
  const float from = sA + kFoldWindow / 2.0f, to = curve.length - sB - kFoldWindow / 2.0f;
  const float step = scanStep(to - from, kFoldStep);
  CurveReads reads;
  CurveWalk back(curve), ahead(curve);
  int32_t n = 0;
  for (float s = from; s <= to && n < kMaxRoadSteps; s += step, ++n) {
    if (gentle.at(s - kFoldWindow / 2.0f, s + kFoldWindow / 2.0f, back, ahead)) continue;
    const float hAhead = reads.at(s + kFoldWindow / 2.0f, ahead).heading;
    float d = std::fmod(hAhead - reads.at(s - kFoldWindow / 2.0f, back).heading + kPi, kTwoPi);
    if (d < 0.0f) d += kTwoPi;
    d -= kPi;
    if (std::fabs(d) > kCurvatureFloor * kFoldWindow) visit(Bend{s, d});
  }
}

// The place where the road bends tightest for the lanes on the inside of
// the bend: radius over their reach least, below 1 where their borders fold
// back. reach is 0 where no bend is tighter than its lanes.
struct LaneFold {
  float radius = 0.0f, reach = 0.0f, s = 0.0f;
};

void foldAt(const Road& road, const Bend& bend, float& least, LaneFold& worst) {
  const int32_t last = int32_t(road.profile.lanes.size());
  // The heading grows in a bend to the right, where the right-hand lanes
  // (positive t) are on the inside.
  const float reach =
      bend.d > 0.0f ? road.profile.boundaryAt(last, bend.s) : -road.profile.boundaryAt(0, bend.s);
  const float radius = kFoldWindow / std::fabs(bend.d);
  if (reach > 0.0f && radius / reach < least) {
    least = radius / reach;
    worst = {radius, reach, bend.s};
  }
}

// What the scans of one curve find whatever its lanes: kept between
// validations of a map being edited, with the curve and trims it was made
// from, so that a long road no fix touched is not scanned again.
struct CurveFindings {
  std::vector<CurveFrame> frames;
  float length = 0.0f, sA = 0.0f, sB = 0.0f;
  CurveScan scan;
  // Each bend sharper than every one before it the same way, in order of s.
  // Where the lanes keep their width their reach each way is one, and the
  // radius over it is least first at one of these: the fold is found here.
  std::vector<Bend> records;
  // The bridge check's stretch where the ground is level at 0 and no tunnel
  // is on the road.
  Unsupported overLevelGround;

  bool madeFrom(const RoadGeo& geo) const {
    const RoadCurve& c = geo.curve;
    return frames.size() == c.frames.size() && sameBits(length, c.length) &&
           sameBits(sA, geo.startSetback) && sameBits(sB, geo.endSetback) &&
           (frames.empty() ||
            std::memcmp(frames.data(), c.frames.data(), frames.size() * sizeof(CurveFrame)) == 0);
  }
};

std::shared_ptr<const CurveFindings> scanRoadCurve(const RoadGeo& geo) {
  auto out = std::make_shared<CurveFindings>();
  out->frames = geo.curve.frames;
  out->length = geo.curve.length;
  out->sA = geo.startSetback;
  out->sB = geo.endSetback;
  // Both scans skip the stretches it finds too gentle to count.
  const GentleBends gentle(geo.curve);
  out->scan = scanCurve(geo.curve, gentle, geo.curve.length, geo.startSetback, geo.endSetback);
  float right = 0.0f, left = 0.0f;
  forEachBend(geo.curve, gentle, geo.startSetback, geo.endSetback, [&](const Bend& b) {
    float& most = b.d > 0.0f ? right : left;
    if (std::fabs(b.d) <= most) return;
    most = std::fabs(b.d);
    out->records.push_back(b);
  });
  out->overLevelGround = unsupportedSpan(
      geo, [](vec3) { return 0.0f; }, [](float) { return false; });
  return out;
}

// The scans of each road's curve, by road id, kept in the cache's reader keep.
using CurveFindingsKept = std::unordered_map<uint32_t, std::shared_ptr<const CurveFindings>>;

class CurveFindingsCache {
 public:
  explicit CurveFindingsCache(const GeoCache& cache) : keep_(cache.readerKeep.get()) {}

  std::shared_ptr<const CurveFindings> of(uint32_t road, const RoadGeo& geo) {
    if (keep_) {
      const std::lock_guard<std::mutex> hold(keep_->lock);
      if (const CurveFindingsKept* kept =
              static_cast<const CurveFindingsKept*>(keep_->kept.get())) {
        auto it = kept->find(road);
        if (it != kept->end() && it->second->madeFrom(geo)) return it->second;
      }
    }
    std::shared_ptr<const CurveFindings> found = scanRoadCurve(geo);
    if (keep_) {
      const std::lock_guard<std::mutex> hold(keep_->lock);
      if (!keep_->kept) keep_->kept = std::make_shared<CurveFindingsKept>();
      (*static_cast<CurveFindingsKept*>(keep_->kept.get()))[road] = found;
    }
    return found;
  }

  // Lets go of the roads the map no longer has.
  void keepOnly(const Network& network) {
    if (!keep_) return;
    const std::lock_guard<std::mutex> hold(keep_->lock);
    auto* kept = static_cast<CurveFindingsKept*>(keep_->kept.get());
    if (!kept) return;
    for (auto it = kept->begin(); it != kept->end();)
      it = network.findRoad(it->first) ? std::next(it) : kept->erase(it);
  }

 private:
  ReaderKeep* keep_;
};

void bridgeCheck(const Network& network, const Road& road, const RoadGeo& geo,
                 const CurveFindings& found, const std::unordered_set<uint32_t>& onPiers,
                 std::vector<Finding>& findings) {
  if (onPiers.count(road.id)) return;
  std::vector<const Tunnel*> tunnels;
  for (const Tunnel& t : network.tunnels)
    if (t.road == road.id) tunnels.push_back(&t);
  // Over level ground and out of tunnels the answer is the curve's own.
  Unsupported span = found.overLevelGround;
  if (!network.terrain.heights.empty() || !tunnels.empty())
    span = unsupportedSpan(
        geo, [&](vec3 p) { return network.terrain.heightAt(p.x, p.z); },
        [&](float s) {
          for (const Tunnel* t : tunnels)
            if (std::min(t->s0, t->s1) <= s && s <= std::max(t->s0, t->s1)) return true;
          return false;
        });
  if (span.length < kUnsupportedLength) return;
  Finding& f = addFinding(findings, 1, "unsupported-bridge",
                          validation::roadLabel(road.id) + " stands " +
                              std::to_string(int64_t(span.length)) +
                              " m above the ground with no piers: add them with the Piers tool.",
                          1, road.id, span.firstPos, -1, span.first);
  f.fixes.push_back(makeFix(14, "Fill it with piers", road.id));
}

LaneFold tightestForLanes(const Road& road, const RoadGeo& geo, const CurveFindings& found) {
  LaneFold worst;
  float least = 1.0f;
  if (road.profile.varies()) {
    forEachBend(geo.curve, GentleBends(geo.curve), geo.startSetback, geo.endSetback,
                [&](const Bend& b) { foldAt(road, b, least, worst); });
  } else {
    for (const Bend& b : found.records) foldAt(road, b, least, worst);
  }
  return worst;
}

void roadChecks(const Network& network, const Country& country, const Road& road,
                const RoadGeo& geo, const CurveFindings& found,
                const std::unordered_set<uint32_t>& onPiers, std::vector<Finding>& findings) {
  const RoadCurve& curve = geo.curve;
  const float L = curve.length;
  const float sA = geo.startSetback, sB = geo.endSetback;
  const std::string label = validation::roadLabel(road.id);
  if (L < kDegenerate) {
    Finding& f = addFinding(findings, 0, "degenerate-road", label + " is shorter than 1 m.", 1,
                            road.id, curve.frameAt(0.0f).pos);
    f.fixes.push_back(makeFix(8, "Remove it (join its ends)", road.id));
    f.fixes.push_back(makeFix(9, "Delete it", road.id));
    return;
  }
  if (L - sA - sB < kDegenerate) {
    Finding& f = addFinding(
        findings, 1, "road-swallowed",
        label + " is covered entirely by the junctions at its ends: move its nodes apart.", 1,
        road.id, curve.frameAt(L / 2.0f).pos, -1, L / 2.0f);
    f.fixes.push_back(makeFix(8, "Join its two junctions into one", road.id));
  } else if (L < kShort) {
    addFinding(findings, 1, "short-road",
               label + " is only " + std::to_string(int64_t(std::round(L))) + " m long.", 1,
               road.id, curve.frameAt(0.0f).pos);
  }

  const CurveScan& scan = found.scan;
  const float rMin = scan.rMin, sMin = scan.sMin, jMax = scan.jMax, sJump = scan.sJump;
  const float gMax = scan.gMax, sGrade = scan.sGrade;

  bool drivable = false;
  for (const ProfileLane& l : road.profile.lanes)
    if (l.isDrivable()) drivable = true;
  const bool hasCtrl = !road.ctrl.empty();
  auto smooth = [&](Finding& f) {
    if (hasCtrl) f.fixes.push_back(makeFix(10, "Smooth the road's curve", road.id));
  };
  auto evenGrade = [&](Finding& f) {
    if (hasCtrl) f.fixes.push_back(makeFix(11, "Even out its grade", road.id));
  };
  if (drivable) {
    if (rMin < kTightRadius) {
      Finding& f = addFinding(findings, 1, "tight-curve",
                              formatText("%s bends with a %.1f m radius at %.0f m: tighter than "
                                         "vehicles can drive (about 10 m).",
                                         label.c_str(), double(rMin), double(sMin)),
                              1, road.id, curve.frameAt(sMin).pos, -1, sMin);
      smooth(f);
    }
    if (jMax > kCurvatureChange && rMin < kAbruptRadius) {
      Finding& f = addFinding(findings, 1, "abrupt-curvature",
                              formatText("%s has an abrupt curvature change at %.0f m (radius "
                                         "jumps within a few metres): smooth the curve or add a "
                                         "transition.",
                                         label.c_str(), double(sJump)),
                              1, road.id, curve.frameAt(sJump).pos, -1, sJump);
      smooth(f);
    }
    const float v = road.maxLaneSpeed();
    if (v > 0.0f) {
      const float bankMax = std::max(road.bankMax, 0.0f) / 100.0f;
      const float e = road.bankMode == BankLevel   ? 0.0f
                      : road.bankMode == BankFixed ? std::fabs(road.bank) / 100.0f
                                                   : bankMax;
      const float rNeed = minCurveRadius(v, e);
      if (rMin >= kTightRadius && rNeed > rMin) {
        float vFit = maxSpeedForRadius(rMin, e);
        if (country.usesMph)
          vFit = displayToKmhFor(
              std::max(std::floor(kmhToDisplayFor(vFit, country) / 5.0f) * 5.0f, 5.0f), country);
        const char* unit = speedUnitName(country);
        const bool atEnd = sMin < sA + kEndZone || sMin > L - sB - kEndZone;
        std::string message =
            atEnd
                ? formatText(
                      "%s turns a corner with a %.0f m radius at %.0f m: about %.0f %s "
                      "there, under its %.0f %s limit.",
                      label.c_str(), double(rMin), double(sMin), double(shownSpeed(vFit, country)),
                      unit, double(shownSpeed(v, country)), unit)
                : formatText(
                      "%s bends with a %.0f m radius at %.0f m: too tight for its "
                      "%.0f %s limit (needs about %.0f m%s).",
                      label.c_str(), double(rMin), double(sMin), double(shownSpeed(v, country)),
                      unit, double(rNeed), e > 0.0f ? " with its banking" : "");
        Finding& f = addFinding(findings, atEnd ? 2 : 1, "radius-for-speed", std::move(message), 1,
                                road.id, curve.frameAt(sMin).pos, -1, sMin);
        f.fixes.push_back(makeFix(
            20, formatText("Lower its limit to %.0f %s", double(shownSpeed(vFit, country)), unit),
            road.id, 0, -1, vFit));
        if (road.bankMode == BankLevel && rMin >= minCurveRadius(v, bankMax))
          f.fixes.push_back(makeFix(21, "Bank it into the curve", road.id));
        smooth(f);
      }
      const float gLimit = maxGradeForSpeed(v);
      if (gMax > gLimit && gMax <= kSteepGrade) {
        Finding& f = addFinding(
            findings, 2, "grade-for-speed",
            formatText("%s is %.1f%% steep at %.0f m: steeper than suits its %.0f %s limit "
                       "(about %.0f%%).",
                       label.c_str(), double(gMax * 100.0f), double(sGrade),
                       double(shownSpeed(v, country)), speedUnitName(country),
                       double(gLimit * 100.0f)),
            1, road.id, curve.frameAt(sGrade).pos, -1, sGrade);
        evenGrade(f);
      }
    }
    if (gMax > kSteepGrade) {
      Finding& f = addFinding(findings, 1, "steep-grade",
                              formatText("%s is %.0f%% steep at %.0f m (more than 12%%).",
                                         label.c_str(), double(gMax * 100.0f), double(sGrade)),
                              1, road.id, curve.frameAt(sGrade).pos, -1, sGrade);
      evenGrade(f);
    }
  }
  const LaneFold fold = tightestForLanes(road, geo, found);
  if (fold.reach > 0.0f) {
    Finding& f = addFinding(
        findings, 1, "tight-lanes",
        formatText("%s bends with a %.1f m radius at %.0f m, tighter than the "
                   "%.1f m of lanes on the inside of the bend: their borders "
                   "fold back there.",
                   label.c_str(), double(fold.radius), double(fold.s), double(fold.reach)),
        1, road.id, curve.frameAt(fold.s).pos, -1, fold.s);
    smooth(f);
  }
  laneChecks(road, geo, findings);
  bridgeCheck(network, road, geo, found, onPiers, findings);
}

}  // namespace

void checkGeometry(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  const Country& country = findCountry(network.country);
  std::unordered_set<uint32_t> onPiers;
  for (const Pier& p : network.piers) onPiers.insert(p.road);
  CurveFindingsCache scans(cache);
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (geo) roadChecks(network, country, road, *geo, *scans.of(road.id, *geo), onPiers, findings);
  }
  scans.keepOnly(network);
  deadEnds(network, cache, findings);
  // A road shorter than its junction's corners need is trimmed back only so
  // far: turns there come out tighter than their lanes can follow.
  for (const Node& node : network.nodes) {
    const JunctionMesh* junction = cache.findJunction(node.id);
    if (!junction || junction->shortArms.empty()) continue;
    std::vector<uint32_t> ids = junction->shortArms;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string roads;
    for (size_t k = 0; k < ids.size(); ++k)
      roads += (k == 0 ? "" : k + 1 == ids.size() ? " and " : ", ") + std::to_string(ids[k]);
    const bool one = ids.size() == 1;
    addFinding(findings, 1, "short-arm",
               validation::junctionLabel(node.id) + ": road" + (one ? " " : "s ") + roads +
                   (one ? " is" : " are") +
                   " too short to give its corners the room they ask, so its turns may come "
                   "out too tight for their lanes. Move " +
                   (one ? "its far end" : "their far ends") +
                   " further out, or make the corner radius smaller.",
               2, node.id, node.pos);
  }
}

}  // namespace tarvane
