// Evaluation at s: cubics, lane sections, lane borders and points in 3D.

#include <algorithm>
#include <cmath>
#include <limits>

#include "import/xodr_map.h"

namespace tarvane {

namespace {

// How far past either end s still counts as on the road.
constexpr double kSEpsilon = 1e-6;

// Needs records ascending by key. Among equal keys the last wins: with starts 0, 10, 10, s = 10
// gives the third. The pointer leads into the vector and lasts only while that is unchanged.
template <typename T, typename Key>
const T* inForce(const std::vector<T>& records, double s, Key key) {
  if (records.empty()) return nullptr;
  auto it = std::upper_bound(records.begin(), records.end(), s,
                             [&](double v, const T& r) { return v < key(r); });
  if (it != records.begin()) --it;
  return &*it;
}

}  // namespace

// Horner's form. A v before the record's start gives a negative ds and extends the cubic
// backwards.
double XodrPoly::at(double v) const {
  const double ds = v - s;
  return a + (b + (c + d * ds) * ds) * ds;
}

double XodrPoly::slopeAt(double v) const {
  const double ds = v - s;
  return b + (2.0 * c + 3.0 * d * ds) * ds;
}

double polyAt(const std::vector<XodrPoly>& polys, double s) {
  const XodrPoly* p = inForce(polys, s, [](const XodrPoly& x) { return x.s; });
  return p ? p->at(s) : 0.0;
}

const XodrLaneSection* XodrRoad::sectionAt(double s) const {
  // The comparisons are negated so that a NaN s also gives null.
  if (sections.empty() || !(s >= -kSEpsilon) || !(s <= length + kSEpsilon)) return nullptr;
  return inForce(sections, s, [](const XodrLaneSection& x) { return x.s; });
}

double XodrRoad::sectionEnd(double s0) const {
  // Strictly greater, so sections sharing the start s0 are passed over; the first hit is the
  // nearest only because sections ascend.
  for (const XodrLaneSection& sec : sections)
    if (sec.s > s0) return sec.s;
  return length;
}

double laneWidth(const XodrLaneSection& section, const XodrLane& lane, double s) {
  // Width records count from the section start: in a section at 100, s = 130 looks them up at 30.
  // A lane without records has width 0.
  return polyAt(lane.widths, s - section.s);
}

std::vector<XodrLaneBorder> laneBorders(const XodrRoad& road, double s) {
  std::vector<XodrLaneBorder> out;
  laneBorders(road, s, out);
  return out;
}

// out runs parallel to the section's lanes, index for index, which surfacePoint relies on. The
// section must hold lane 0, or the write to out[c] would be out of bounds.
void laneBorders(const XodrRoad& road, double s, std::vector<XodrLaneBorder>& out) {
  out.clear();
  const XodrLaneSection* sec = road.sectionAt(s);
  if (!sec) return;
  const double offset = polyAt(road.laneOffset, s);
  out.resize(sec->lanes.size());
  // Lanes ascend by id: the centre lane splits them, borders add up outwards.
  const auto centre = std::find_if(sec->lanes.begin(), sec->lanes.end(),
                                   [](const XodrLane& l) { return l.id == 0; });
  const size_t c = size_t(centre - sec->lanes.begin());
  out[c] = {0, offset, offset};
  // With offset 0.5 and left widths 3.5 and 3, the borders run 0.5 to 4 and 4 to 7; a right lane
  // 3.5 wide runs 0.5 to -3.
  double t = offset;
  for (size_t i = c + 1; i < sec->lanes.size(); ++i) {
    const double w = laneWidth(*sec, sec->lanes[i], s);
    out[i] = {sec->lanes[i].id, t, t + w};
    t += w;
  }
  t = offset;
  for (size_t i = c; i-- > 0;) {
    const double w = laneWidth(*sec, sec->lanes[i], s);
    out[i] = {sec->lanes[i].id, t, t - w};
    t -= w;
  }
}

double laneOuterBorder(const XodrRoad& road, int32_t laneId, double s) {
  for (const XodrLaneBorder& b : laneBorders(road, s))
    if (b.id == laneId) return b.outer;
  return std::numeric_limits<double>::quiet_NaN();
}

XodrPoint roadPoint(const XodrRoad& road, double s, double t, double h) {
  // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow.
  s = std::clamp(s, 0.0, std::max(road.length, 0.0));
  const XodrPose p = referencePose(road, s);
  const double z = polyAt(road.elevation, s);
  // At heading 0 and roll 0.1, t = 3 lies about 2.985 to the left of the reference line and 0.30
  // above it.
  const double roll = polyAt(road.superelevation, s);
  const double ch = std::cos(p.hdg), sh = std::sin(p.hdg);
  const double cr = std::cos(roll), sr = std::sin(roll);
  // The cross-section turns about the reference line: a positive roll lifts
  // the left side (t > 0).
  return {p.x - t * sh * cr + h * sh * sr, p.y + t * ch * cr - h * ch * sr, z + t * sr + h * cr};
}

XodrPoint surfacePoint(const XodrRoad& road, double s, double t) {
  const std::vector<XodrLaneBorder> borders = laneBorders(road, s);
  const XodrLaneSection* sec = road.sectionAt(s);
  size_t under = borders.size();
  for (size_t i = 0; i < borders.size(); ++i) {
    const XodrLaneBorder& b = borders[i];
    // The centre lane has no width; skipping it leaves a t on its line to a neighbouring lane.
    if (b.id == 0) continue;
    // Right lanes have outer below inner, so the two are ordered before the test.
    const double lo = std::min(b.inner, b.outer), hi = std::max(b.inner, b.outer);
    if (t >= lo && t <= hi) {
      // On a shared border the inner lane wins.
      if (under == borders.size() || std::abs(b.id) < std::abs(borders[under].id)) under = i;
    }
  }
  // Beside the lanes, or where s has no section, the plain road plane is the surface.
  if (!sec || under == borders.size()) return roadPoint(road, s, t, 0.0);
  const XodrLane& lane = sec->lanes[under];
  const XodrLaneBorder& b = borders[under];
  double h = 0.0;
  const double ds = s - sec->s;
  const XodrHeight* height =
      inForce(lane.heights, ds, [](const XodrHeight& x) { return x.sOffset; });
  if (height) {
    // The span is negative on the right, but the sign cancels: inner 0, outer -3.5 and t = -1.75
    // give f = 0.5. A lane of no width takes the inner height.
    const double span = b.outer - b.inner;
    const double f = span != 0.0 ? std::clamp((t - b.inner) / span, 0.0, 1.0) : 0.0;
    h = height->inner + (height->outer - height->inner) * f;
  }
  if (!lane.level) return roadPoint(road, s, t, h);
  // A level lane and the level lanes outside it stay flat from the inner
  // border of the innermost one in the run.
  size_t first = under;
  const int dir = lane.id > 0 ? -1 : 1;  // towards the centre lane in the vector
  while (true) {
    const size_t next = size_t(int64_t(first) + dir);
    // Stepping below index 0 wraps to a huge size_t, which the size test catches.
    if (next >= sec->lanes.size() || sec->lanes[next].id == 0 || !sec->lanes[next].level) break;
    first = next;
  }
  const double tLevel = borders[first].inner;
  // The run hangs on the banked plane at its inner border and goes out horizontally from there.
  // With roll 0.1, no elevation and tLevel = 4, base.z is about 0.40, and t = 6 has that same z
  // plus h.
  const XodrPoint base = roadPoint(road, s, tLevel, 0.0);
  const XodrPose p = referencePose(road, s);
  const double dt = t - tLevel;
  return {base.x - dt * std::sin(p.hdg), base.y + dt * std::cos(p.hdg), base.z + h};
}

}  // namespace tarvane
