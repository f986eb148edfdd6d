#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/enums.h"
#include "model/profile.h"

namespace tarvane {

// Every exporter and mesh builder asks these questions, so the tolerances
// below are shared contract values, not local tuning.
static constexpr float kStepGap = 1e-4f;    // width points this close form a step
static constexpr float kRunGap = 1e-4f;     // shortest marking run
static constexpr float kBreakGap = 0.001f;  // section breaks closer than this merge
static constexpr float kMinLaneForHeight = 0.001f;
static constexpr float kSameLanesTolerance = 0.001f;
static constexpr float kFullWidthStep = 2.0f;
static constexpr int64_t kMaxFullWidthSamples = 1 << 18;  // about 500 km of road

float taperEase(float x, uint8_t shape) {
  x = std::clamp(x, 0.0f, 1.0f);
  switch (shape) {
    case TaperStraight:
      return x;
    case TaperGentleStart:
      return x * x;
    case TaperGentleEnd:
      return 1.0f - (1.0f - x) * (1.0f - x);
    default:
      return x * x * (3.0f - 2.0f * x);
  }
}

float standardTaperLength(float w) { return std::clamp(8.0f * w, 12.0f, 60.0f); }

float Profile::totalWidth() const {
  float w = 0.0f;
  for (const ProfileLane& lane : lanes) w += lane.width;
  return w;
}

float Profile::boundary(int32_t i) const {
  float p = offset - totalWidth() / 2.0f;
  for (int32_t k = 0; k < i && k < int32_t(lanes.size()); ++k) p += lanes[size_t(k)].width;
  return p;
}

void Profile::boundaries(std::vector<float>& out) const {
  const size_t n = lanes.size();
  out.resize(n + 1);
  float p = offset - totalWidth() / 2.0f;
  for (size_t i = 0; i <= n; ++i) {
    out[i] = p;
    if (i < n) p += lanes[i].width;
  }
}

float Profile::shapeOffsetAt(int32_t i, float s) const {
  if (i < 0 || size_t(i) >= shape.size() || shape[size_t(i)].empty()) return 0.0f;
  const std::vector<WidthPoint>& pts = shape[size_t(i)];
  if (s <= pts.front().s) return pts.front().offset;
  if (s >= pts.back().s) return pts.back().offset;
  auto q = std::upper_bound(pts.begin(), pts.end(), s,
                            [](float v, const WidthPoint& p) { return v < p.s; });
  // An s that is no number, or points out of order, find no piece between
  // two points: the nearer end holds.
  if (q == pts.end()) return pts.back().offset;
  if (q == pts.begin()) return pts.front().offset;
  const WidthPoint& Q = *q;
  const WidthPoint& R = *(q - 1);
  if (Q.s - R.s > kStepGap) {
    const float x = (s - R.s) / (Q.s - R.s);
    return R.offset + taperEase(x, Q.shape) * (Q.offset - R.offset);
  }
  return Q.offset;
}

float Profile::easeOffsetAt(int32_t i, float s) const {
  float v = 0.0f;
  if (easeA.len > 0.0f && !easeA.d.empty() && i >= 0 && size_t(i) < easeA.d.size()) {
    const float c = taperEase((s - easeA.a) / easeA.len, TaperSmooth);
    v += (1.0f - c) * easeA.d[size_t(i)];
  }
  if (easeB.len > 0.0f && i >= 0 && size_t(i) < easeB.d.size()) {
    const float c = taperEase((s - easeB.a) / easeB.len, TaperSmooth);
    v += c * easeB.d[size_t(i)];
  }
  return v;
}

float Profile::boundaryShiftAt(int32_t i, float s) const {
  return shapeOffsetAt(i, s) + easeOffsetAt(i, s);
}

// Crossed boundaries meet where the least moved of them lies, halfway
// between least moved ones that tie: a moved boundary closes the lane it
// crosses, from whichever side it comes, and a profile turned round gives
// the mirrored boundaries.
static void closeCrossings(const Profile& profile, float s, std::vector<float>& out) {
  struct Pool {
    size_t last;    // the pool holds the boundaries after the one before up to last
    float moved;    // how far its least moved boundaries moved
    double sum;     // the positions of those, summed
    int32_t count;  // and counted
    float at() const { return count == 1 ? float(sum) : float(sum / count); }
  };
  std::vector<Pool> pools;
  pools.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const float moved =
        std::fabs(profile.easeOffsetAt(int32_t(i), s) + profile.shapeOffsetAt(int32_t(i), s));
    pools.push_back({i, moved, double(out[i]), 1});
    while (pools.size() >= 2 && pools[pools.size() - 2].at() > pools.back().at()) {
      const Pool right = pools.back();
      pools.pop_back();
      Pool& left = pools.back();
      left.last = right.last;
      if (right.moved < left.moved) {
        left.moved = right.moved;
        left.sum = right.sum;
        left.count = right.count;
      } else if (right.moved == left.moved) {
        left.sum += right.sum;
        left.count += right.count;
      }
    }
  }
  size_t first = 0;
  for (const Pool& pool : pools) {
    const float at = pool.at();
    for (size_t i = first; i <= pool.last; ++i) out[i] = at;
    first = pool.last + 1;
  }
}

void Profile::boundariesAt(float s, std::vector<float>& out) const {
  const size_t n = lanes.size();
  out.resize(n + 1, 0.0f);
  float p = offset - totalWidth() / 2.0f;
  for (size_t i = 0; i <= n; ++i) {
    out[i] = p + easeOffsetAt(int32_t(i), s) + shapeOffsetAt(int32_t(i), s);
    if (i < n) p += lanes[i].width;
  }
  // A boundary never lies left of the one before: squeezed lanes are 0 wide.
  for (size_t i = 1; i <= n; ++i)
    if (out[i] < out[i - 1]) {
      closeCrossings(*this, s, out);
      return;
    }
}

float Profile::boundaryAt(int32_t i, float s) const {
  std::vector<float> b;
  boundariesAt(s, b);
  return b[size_t(std::clamp(i, 0, int32_t(lanes.size())))];
}

float Profile::laneWidthAt(int32_t i, float s) const {
  if (i < 0 || size_t(i) >= lanes.size()) return 0.0f;
  std::vector<float> b;
  boundariesAt(s, b);
  return b[size_t(i) + 1] - b[size_t(i)];
}

float Profile::laneHeightAt(float s, float t) const {
  if (lanes.empty()) return 0.0f;
  std::vector<float> b;
  boundariesAt(s, b);
  return laneHeightIn(b, t);
}

float Profile::laneHeightIn(const std::vector<float>& b, float t) const {
  if (lanes.empty()) return 0.0f;
  // The boundaries never decrease: the lanes that end left of t are passed
  // over at once, and those from the first that begins right of t on cannot
  // hold it.
  const size_t n = lanes.size();
  const auto first = std::lower_bound(b.begin() + 1, b.begin() + std::ptrdiff_t(n) + 1, t);
  for (size_t i = size_t(first - b.begin()) - 1; i < n && b[i] <= t; ++i) {
    if (t <= b[i + 1] && b[i + 1] - b[i] > kMinLaneForHeight) return lanes[i].height;
  }
  return t < b[0] ? lanes.front().height : lanes.back().height;
}

int32_t Profile::markAt(int32_t i, float s) const {
  if (i < 0 || size_t(i) >= marks.size()) return MarkNone;
  if (size_t(i) < spans.size()) {
    for (const MarkSpan& sp : spans[size_t(i)]) {
      if (sp.s0 <= s && s < sp.s1) return sp.mark;
    }
  }
  return marks[size_t(i)];
}

std::vector<MarkSpan> Profile::markRuns(int32_t i, float a, float b) const {
  std::vector<MarkSpan> runs;
  if (i < 0 || size_t(i) >= marks.size() || a >= b) return runs;
  const int32_t own = marks[size_t(i)];
  auto emit = [&runs](float s0, float s1, int32_t mark) {
    if (!runs.empty() && runs.back().mark == mark && std::fabs(runs.back().s1 - s0) <= kRunGap) {
      runs.back().s1 = s1;
    } else {
      runs.push_back({s0, s1, mark});
    }
  };
  float x = a;
  if (size_t(i) < spans.size()) {
    for (const MarkSpan& sp : spans[size_t(i)]) {
      if (x >= sp.s1 || sp.s0 >= b) continue;
      const float from = std::max(sp.s0, x);
      if (from - x >= kRunGap) emit(x, from, own);
      const float to = std::min(sp.s1, b);
      if (to - from >= kRunGap) emit(from, to, sp.mark);
      x = to;
    }
  }
  if (b - x >= kRunGap) emit(x, b, own);
  return runs;
}

float Profile::curbEdges(float& left, float& right) const {
  int32_t first = -1;
  int32_t last = -1;
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (lanes[i].height < kRoadLevel) {
      if (first < 0) first = int32_t(i);
      last = int32_t(i);
    }
  }
  if (first < 0) {
    // No carriageway: the whole nominal width about the reference line.
    // Unlike every other position this ignores the offset; the junction
    // surfaces and lane sides are built on exactly this.
    const float w = totalWidth();
    left = -w / 2.0f;
    right = w / 2.0f;
  } else {
    left = boundary(first);
    right = boundary(last + 1);
  }
  return right;
}

int32_t Profile::laneSide(int32_t i) const {
  if (i < 0 || size_t(i) >= lanes.size()) return 1;
  float l = 0.0f;
  float r = 0.0f;
  curbEdges(l, r);
  const float c = boundary(i) + lanes[size_t(i)].width / 2.0f;
  return (l + r) / 2.0f - 0.01f > c ? -1 : 1;
}

float Profile::pinnedOffset() const {
  if (pin < 0) return offset;
  return boundary(std::min(pin, int32_t(lanes.size())));
}

void Profile::alignPinTo(const Profile& other) {
  if (pin < 0 || other.pin < 0) return;
  offset += other.boundary(std::min(other.pin, int32_t(other.lanes.size()))) -
            boundary(std::min(pin, int32_t(lanes.size())));
}

std::vector<float> Profile::sectionBreaks() const {
  std::vector<float> all;
  for (const std::vector<WidthPoint>& pts : shape) {
    for (const WidthPoint& p : pts) all.push_back(p.s);
  }
  for (const ProfileEase* e : {&easeA, &easeB}) {
    if (e->len > 0.0f && !e->d.empty()) {
      all.push_back(e->a);
      all.push_back(e->a + e->len);
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<float> kept;
  for (float v : all) {
    if (kept.empty() || v - kept.back() > kBreakGap) kept.push_back(v);
  }
  return kept;
}

bool Profile::varies() const {
  if (easeA.len > 0.0f && !easeA.d.empty()) return true;
  if (easeB.len > 0.0f && !easeB.d.empty()) return true;
  for (const std::vector<WidthPoint>& pts : shape) {
    if (!pts.empty()) return true;
  }
  return false;
}

bool Profile::hasSpans() const {
  for (const std::vector<MarkSpan>& list : spans) {
    if (!list.empty()) return true;
  }
  return false;
}

bool Profile::hasWidthPointBetween(float s0, float s1) const {
  for (const std::vector<WidthPoint>& pts : shape) {
    for (const WidthPoint& p : pts) {
      if (s0 < p.s && p.s < s1) return true;
    }
  }
  return false;
}

bool Profile::laneAtFullWidth(int32_t i, float s0, float s1) const {
  if (i < 0 || size_t(i) >= lanes.size()) return false;
  // A range that is no number or longer than any road cannot be vouched for.
  if (!std::isfinite(s0) || !std::isfinite(s1)) return false;
  const float need = kFullWidthShare * lanes[size_t(i)].width;
  // Counted steps rather than a running sum, so far distances still advance.
  for (int64_t k = 0;; ++k) {
    const float s = s0 + kFullWidthStep * float(k);
    if (!(s <= s1 + 0.01f)) break;
    if (k >= kMaxFullWidthSamples) return false;
    if (laneWidthAt(i, std::min(s, s1)) < need) return false;
  }
  return true;
}

bool Profile::sameLanes(const Profile& other) const {
  if (lanes.size() != other.lanes.size() || marks != other.marks) return false;
  if (std::fabs(offset - other.offset) > kSameLanesTolerance) return false;
  for (size_t i = 0; i < lanes.size(); ++i) {
    const ProfileLane& p = lanes[i];
    const ProfileLane& q = other.lanes[i];
    if (p.type != q.type || p.dir != q.dir) return false;
    if (std::fabs(p.width - q.width) > kSameLanesTolerance) return false;
    if (std::fabs(p.height - q.height) > kSameLanesTolerance) return false;
  }
  return true;
}

void Profile::clearShape() { shape.clear(); }

void Profile::clearSpans() { spans.clear(); }

}  // namespace tarvane
