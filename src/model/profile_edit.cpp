/*
 * Edits a road's cross-section in place: whole lanes are added, removed or mirrored, and
 * boundaries are displaced along the road. Each lane edit must change the marks, shape, spans and
 * ease lists at the same boundary, or later boundaries would carry their neighbour's data.
 * addLaneChange combines the smaller steps: it checks first, then inserts a lane with
 * addLanesBeside where one is needed, narrows it with taperLanes, and may take the room from lanes
 * beyond. Displacements go through shiftBoundaries, while sliceAt returns a changed copy and
 * leaves its source alone.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/enums.h"
#include "model/profile.h"
#include "model/refusal.h"

namespace tarvane {

static constexpr float kMinChangeLaneWidth = 0.5f;
static constexpr float kMinChangeRoad = 4.0f;
static constexpr float kEndClearance = 1.0f;  // a taper stays this far from the road's ends
static constexpr float kCheckReach = 2.0f;    // lane checked this far beyond a taper
static constexpr float kMinTakenWidth = 0.01f;
static constexpr float kNoShift = 1e-5f;
static constexpr float kNoEase = 1e-6f;
static constexpr float kSamePlace = 0.05f;  // width points and spans this close are one place
static constexpr float kSpanJoinGap = 0.001f;

// The new lane's left edge becomes boundary idx, and the boundary that was there moves to idx + 1
// as its right edge. A pin on idx therefore stays on the new left edge, unless the lane is
// appended at the right end.
void Profile::insertLane(int32_t index, const ProfileLane& lane, int32_t mark) {
  const int32_t n = int32_t(lanes.size());
  const int32_t idx = std::clamp(index, 0, n);
  if (pin > idx) {
    ++pin;
  } else if (pin == idx && idx == n && n > 0) {
    pin = n + 1;  // a pin on the right edge follows the right edge
  }
  const ProfileLane copy = lane;
  lanes.insert(lanes.begin() + idx, copy);
  marks.insert(marks.begin() + std::min(size_t(idx), marks.size()), mark);
  if (!shape.empty()) {
    // Both edges of the new lane start out displaced alike.
    std::vector<WidthPoint> pts;
    if (size_t(idx) < shape.size()) pts = shape[size_t(idx)];
    shape.insert(shape.begin() + std::min(size_t(idx), shape.size()), std::move(pts));
  }
  if (!spans.empty()) {
    spans.insert(spans.begin() + std::min(size_t(idx), spans.size()), std::vector<MarkSpan>{});
  }
  for (ProfileEase* e : {&easeA, &easeB}) {
    if (e->d.empty()) continue;
    // The displacement is doubled at the insertion point so that the new lane keeps its width
    // through the ease. The index is limited to the last entry, since the list may be shorter than
    // the boundaries.
    const size_t j = std::min(size_t(idx), e->d.size() - 1);
    const float v = e->d[j];
    e->d.insert(e->d.begin() + j, v);
  }
  fitToLanes();
}

void Profile::removeLane(int32_t index) {
  const int32_t n = int32_t(lanes.size());
  if (index < 0 || index >= n) return;
  // Lane 0 takes its left edge along, every other lane its right edge.
  const int32_t b = index == 0 ? 0 : index + 1;
  // Later boundaries move down by one, and a pin on the erased boundary falls to the lane's other
  // edge. Removing lane 1 of 3 erases boundary 2, so pins on 2 and 3 become 1 and 2, while a pin
  // on 1 stays. For lane 0 a pin on 0 remains the left edge.
  if (pin > b || (pin == b && b > 0)) --pin;
  lanes.erase(lanes.begin() + index);
  auto eraseAt = [b](auto& list) {
    if (size_t(b) < list.size()) list.erase(list.begin() + b);
  };
  eraseAt(marks);
  eraseAt(shape);
  eraseAt(spans);
  eraseAt(easeA.d);
  eraseAt(easeB.d);
  fitToLanes();
}

// The new lanes copy the picked one, except for its lights, trees and turns, which would otherwise
// appear twice. An index outside the lanes yields first = last = -1 and changes nothing.
void Profile::addLanesBeside(int32_t& index, int32_t side, int32_t count, int32_t& first,
                             int32_t& last) {
  if (index < 0 || size_t(index) >= lanes.size()) {
    first = -1;
    last = -1;
    return;
  }
  ProfileLane tmpl = lanes[size_t(index)];
  tmpl.lightsLeft = tmpl.lightsRight = tmpl.treesLeft = tmpl.treesRight = false;
  tmpl.turns = 0;
  const int32_t mark =
      laneType(std::clamp(tmpl.type, 0, kLaneTypeCount - 1))->traffic ? MarkDashedWhite : MarkNone;
  // Shifting the centre by half of each new lane keeps every existing lane in place.
  const float half = tmpl.width / 2.0f;
  if (side > 0) {
    for (int32_t k = 0; k < count; ++k) {
      insertLane(index + 1 + k, tmpl, mark);
      // The left edge lies at offset minus half the total width. A 3.5 m lane on the right adds
      // 1.75 m to both terms, so the edge stays where it was.
      offset += half;
    }
    first = index + 1;
    last = index + count;
  } else {
    for (int32_t k = 0; k < count; ++k) {
      insertLane(index, tmpl, mark);
      // The outer edge keeps its mark and spans; the new inner edge gets the lane mark.
      std::swap(marks[size_t(index)], marks[size_t(index) + 1]);
      if (size_t(index) + 1 < spans.size()) {
        std::swap(spans[size_t(index)], spans[size_t(index) + 1]);
      }
      offset -= half;
    }
    first = index;
    last = index + count - 1;
    // The picked lane was pushed right once per inserted lane, so the caller's index has to follow
    // it.
    index += count;
  }
}

// Closing a lane also carries everything beyond it on the chosen side inward, so those outer lanes
// keep their widths. With three 3.5 m lanes and first = last = 1, side > 0 moves boundaries 2 and
// 3 by -3.5 m, and side <= 0 moves boundaries 0 and 1 by +3.5 m. Either way lane 1 ends up with no
// width. Within a group of lanes each boundary moves by the widths between it and the fixed edge,
// so they all close together.
void Profile::taperLanes(int32_t first, int32_t last, int32_t side, float s, float len, bool opens,
                         uint8_t taperShape) {
  const int32_t n = int32_t(lanes.size());
  if (n == 0) return;
  const int32_t f = std::clamp(first, 0, n - 1);
  const int32_t l = std::min(std::max(last, f), n - 1);
  auto widthOf = [this](int32_t from, int32_t to) {
    float w = 0.0f;
    for (int32_t i = from; i <= to; ++i) w += lanes[size_t(i)].width;
    return w;
  };
  auto shift = [&](int32_t k, float w) {
    if (std::fabs(w) < kNoShift) return;
    // An opening lane starts fully displaced and eases to its nominal place; an ending lane does
    // the reverse.
    shiftBoundaries(k, k, s, len, opens ? w : 0.0f, opens ? 0.0f : w, taperShape);
  };
  if (side > 0) {
    for (int32_t k = f + 1; k <= n; ++k) shift(k, -widthOf(f, std::min(k - 1, l)));
  } else {
    for (int32_t k = 0; k <= l; ++k) shift(k, widthOf(std::max(k, f), l));
  }
}

// Every refusal comes before the first edit, which is what keeps the profile unchanged on failure.
// A new check belongs ahead of the edits in its case.
bool Profile::addLaneChange(int32_t kind, int32_t index, int32_t side, float s, float taper,
                            float roadLength, std::string* error, uint8_t taperShape,
                            std::string* note, bool takeRoom) {
  const Refusal refuse{error, false};
  if (index < 0 || size_t(index) >= lanes.size()) return refuse("No such lane.");
  if (lanes[size_t(index)].width < kMinChangeLaneWidth) {
    return refuse("The lane is too narrow to change.");
  }
  if (roadLength < kMinChangeRoad) return refuse("The road is too short for a lane change.");

  std::string text;
  // The negated test also sends a NaN taper to the standard length, which is 28 m for a 3.5 m
  // lane.
  if (!(taper > 0.0f)) taper = standardTaperLength(lanes[size_t(index)].width);
  if (taper > roadLength - 2.0f * kEndClearance) {
    taper = roadLength - 2.0f * kEndClearance;
    char buf[96];
    std::snprintf(buf, sizeof buf, "taper shortened to %.0f m to fit the road", double(taper));
    text = buf;
  }
  float start = s - taper / 2.0f;
  if (start < kEndClearance || start + taper > roadLength - kEndClearance) {
    const float latest = roadLength - kEndClearance - taper;
    // After the shortening above, latest is at least the end clearance, so one of the two limits
    // fits. On a 100 m road with a 28 m taper, s = 5 gives start -9, moved to 1, and s = 95 gives
    // start 81, moved to 71.
    start = start > latest ? latest : kEndClearance;
    if (text.empty()) text = "moved to fit on the road";
  }
  const float end = start + taper;
  // The margin at both ends lets two tapers meet end to end without counting as an overlap.
  if (hasWidthPointBetween(start + kOverlapMargin, end - kOverlapMargin)) {
    return refuse("Another lane change overlaps this one: move it along the road.");
  }

  // Side 0 means right here, while addLanesBeside and taperLanes take 0 as left, so they must be
  // given m and not side.
  const int32_t m = side < 0 ? -1 : 1;
  switch (kind) {
    case LaneEnds:
      if (!laneAtFullWidth(index, std::max(start - kCheckReach, 0.0f), start)) {
        return refuse("The lane is not there before this point.");
      }
      taperLanes(index, index, m, start, taper, false, taperShape);
      break;
    case LaneBegins:
      if (!laneAtFullWidth(index, end, std::min(end + kCheckReach, roadLength))) {
        return refuse("The lane is not there after this point.");
      }
      taperLanes(index, index, m, start, taper, true, taperShape);
      break;
    case NewLaneBegins:
    case NewLaneEnds: {
      // The new lane copies the nominal width of the picked one and opens along its edge, so that
      // lane has to be whole over the entire taper.
      if (!laneAtFullWidth(index, start, end)) {
        return refuse("The lane is not at full width where the new lane would open beside it.");
      }
      const bool opens = kind == NewLaneBegins;
      int32_t first = 0;
      int32_t last = 0;
      addLanesBeside(index, m, 1, first, last);
      taperLanes(first, last, m, start, taper, opens, taperShape);
      if (takeRoom) {
        std::string names;
        // The search starts at the new lane and goes outward. By now index has been updated by
        // addLanesBeside and still names the picked lane, whose width equals the new lane's.
        const float taken =
            takeWidthFrom(first, m, lanes[size_t(index)].width, start, taper, opens, &names);
        if (taken > kMinTakenWidth) {
          if (!text.empty()) text += "; ";
          text += formatOneDecimal(taken) + " m taken from the " + names;
        }
      }
      break;
    }
    default:
      break;
  }
  if (!varies()) clearShape();
  if (note) *note = text;
  return true;
}

// Moves one edge of the lane together with all boundaries beyond it, so only this lane changes
// width at s. A delta of +0.5 widens the lane by 0.5 m on the right side but narrows it on the
// left, because offsets grow to the right.
void Profile::addWidthPoint(int32_t lane, int32_t side, float s, float delta, uint8_t taperShape) {
  const int32_t n = int32_t(lanes.size());
  if (lane < 0 || lane >= n) return;
  if (shape.size() != size_t(n) + 1) shape.resize(size_t(n) + 1);
  const int32_t lo = side <= 0 ? 0 : lane + 1;
  const int32_t hi = side <= 0 ? lane : n;
  for (int32_t b = lo; b <= hi; ++b) {
    std::vector<WidthPoint>& pts = shape[size_t(b)];
    auto it = std::find_if(pts.begin(), pts.end(),
                           [s](const WidthPoint& p) { return std::fabs(p.s - s) < kSamePlace; });
    // A point within 5 cm is reused with its own distance and shape, so repeated edits at one
    // place add up instead of piling up points.
    if (it == pts.end()) {
      // A new point starts where the boundary already is, so nothing moves yet.
      const WidthPoint p{s, shapeOffsetAt(b, s), taperShape};
      auto at = std::upper_bound(pts.begin(), pts.end(), s,
                                 [](float v, const WidthPoint& q) { return v < q.s; });
      it = pts.insert(at, p);
    }
    it->offset += delta;
  }
}

// Covers the same boundaries as addWidthPoint, but drops the whole point there, including what
// several edits have added to it.
void Profile::removeWidthPoints(int32_t lane, int32_t side, float s) {
  const int32_t n = int32_t(lanes.size());
  if (lane < 0 || lane >= n || shape.empty()) return;
  const int32_t lo = side < 1 ? 0 : lane + 1;
  const int32_t hi = std::min(side < 1 ? lane : n, int32_t(shape.size()) - 1);
  for (int32_t b = lo; b <= hi; ++b) {
    std::erase_if(shape[size_t(b)],
                  [s](const WidthPoint& p) { return std::fabs(p.s - s) < kSamePlace; });
  }
  if (!varies()) clearShape();
}

void Profile::setMarkSpan(int32_t i, float s0, float s1, int32_t mark) {
  if (i < 0 || size_t(i) >= marks.size()) return;
  if (s0 > s1) std::swap(s0, s1);
  if (s1 - s0 < kSamePlace) return;
  const size_t n = lanes.size();
  if (spans.size() != n + 1) spans.resize(n + 1);
  if (size_t(i) >= spans.size()) return;
  std::vector<MarkSpan> list;
  for (const MarkSpan& p : spans[size_t(i)]) {
    // Keeps what sticks out of the new range on either side. Setting mark 3 over [15, 20) on a
    // span [10, 30) of mark 2 leaves [10, 15) and [20, 30) with mark 2 around the new piece.
    if (s0 > p.s0) list.push_back({p.s0, std::min(p.s1, s0), p.mark});
    if (p.s1 > s1) list.push_back({std::max(p.s0, s1), p.s1, p.mark});
  }
  // The boundary's own mark needs no span: the range falls back to it.
  if (mark != marks[size_t(i)]) list.push_back({s0, s1, mark});
  std::stable_sort(list.begin(), list.end(),
                   [](const MarkSpan& a, const MarkSpan& b) { return a.s0 < b.s0; });
  std::vector<MarkSpan> merged;
  for (const MarkSpan& sp : list) {
    // Slivers left by the cut are dropped before merging. Spans of one mark that touch then become
    // one, so [0, 10) and [10, 20) turn into [0, 20).
    if (sp.s1 - sp.s0 < kSamePlace) continue;
    if (!merged.empty() && merged.back().mark == sp.mark &&
        sp.s0 - merged.back().s1 < kSpanJoinGap) {
      merged.back().s1 = std::max(merged.back().s1, sp.s1);
    } else {
      merged.push_back(sp);
    }
  }
  spans[size_t(i)] = std::move(merged);
  if (!hasSpans()) clearSpans();
}

// Boundary i becomes boundary n - i and every lateral value changes sign. Distances s and the two
// eases stay at their ends; reverseAlong deals with those.
void Profile::reverse() {
  const int32_t n = int32_t(lanes.size());
  std::reverse(lanes.begin(), lanes.end());
  std::reverse(marks.begin(), marks.end());
  for (ProfileLane& lane : lanes) {
    lane.dir = -lane.dir;
    std::swap(lane.lightsLeft, lane.lightsRight);
    std::swap(lane.treesLeft, lane.treesRight);
  }
  offset = -offset;
  // A pin past the right edge means the right edge; mirrored it stays a pin.
  if (pin >= 0) pin = n - std::min(pin, n);
  std::reverse(shape.begin(), shape.end());
  for (std::vector<WidthPoint>& pts : shape) {
    for (WidthPoint& p : pts) p.offset = -p.offset;
  }
  std::reverse(spans.begin(), spans.end());
  for (ProfileEase* e : {&easeA, &easeB}) {
    std::reverse(e->d.begin(), e->d.end());
    for (float& v : e->d) v = -v;
  }
}

Profile Profile::sliceAt(float s) const {
  Profile p = *this;
  p.shape.clear();
  p.spans.clear();
  p.easeA = ProfileEase{};
  p.easeB = ProfileEase{};
  // The marks are read from this profile, because the copy has already lost the spans that markAt
  // needs.
  for (size_t i = 0; i < p.marks.size(); ++i) p.marks[i] = markAt(int32_t(i), s);
  if (varies()) {
    std::vector<float> b;
    boundariesAt(s, b);
    for (size_t i = 0; i < p.lanes.size(); ++i) p.lanes[i].width = b[i + 1] - b[i];
    // The offset has to follow the new widths, or the slice would shift sideways. Boundaries at
    // -3.5, 0 and 4.5 give widths 3.5 and 4.5 and an offset of 0.5.
    p.offset = (b.front() + b.back()) / 2.0f;
  }
  return p;
}

void Profile::bakeEase(bool atEnd) {
  ProfileEase& e = atEnd ? easeB : easeA;
  if (easeActive(e)) {
    const std::vector<float> d = e.d;
    const size_t count = std::min(d.size(), lanes.size() + 1);
    for (size_t i = 0; i < count; ++i) {
      if (std::fabs(d[i]) <= kNoEase) continue;
      // easeB grows from nothing at e.a to d at the road end, while easeA starts at d and fades
      // out over e.len.
      shiftBoundaries(int32_t(i), int32_t(i), e.a, e.len, atEnd ? 0.0f : d[i], atEnd ? d[i] : 0.0f,
                      TaperSmooth);
    }
  }
  // With the displacement now held in width points, leaving the ease active would apply it twice.
  // The gore extent is kept.
  e.len = 0.0f;
  e.d.clear();
}

}  // namespace tarvane
