/*
 * Cuts a stretch of lanes out of a profile, frees room for a widening lane by narrowing the edge
 * strips beyond it, and tests whether two profiles' strips meet. Taking room goes through
 * shiftBoundaries, so it adds to the width points a profile already has, while cutting drops the
 * pin and the eases. The strip test compares nominal widths and ignores tapers and eases.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "model/enums.h"
#include "model/profile.h"

namespace tarvane {

static constexpr float kStripHeightTolerance = 0.01f;
static constexpr float kMinGive = 0.01f;
static constexpr float kSidewalkKeep = 1.5f;  // a sidewalk stays walkable

bool ProfileLane::hasTraffic() const {
  return laneType(std::clamp(type, 0, kLaneTypeCount - 1))->traffic != 0;
}

// Boundaries start at the offset minus half the total width, so the offset is worked out anew to
// leave the kept lanes in place. Widths 3, 3, 2 at offset 0 have boundaries -4, -1, 2, 4; keeping
// the last two gives -1 + 5 / 2 = 1.5.
Profile Profile::subProfile(const Profile& source, int32_t first, int32_t last) {
  Profile p = source;
  p.pin = -1;
  p.easeA = ProfileEase{};
  p.easeB = ProfileEase{};
  const int32_t n = int32_t(source.lanes.size());
  if (n == 0) {
    p.fitToLanes();
    return p;
  }
  // Callers pass valid lanes; clamping keeps a slip from reading past the end.
  first = std::clamp(first, 0, n - 1);
  last = std::clamp(last, first, n - 1);
  auto boundaryLists = [first, last](const auto& lists) {
    std::decay_t<decltype(lists)> out;
    for (int32_t k = first; k <= last + 1 && size_t(k) < lists.size(); ++k) {
      out.push_back(lists[size_t(k)]);
    }
    return out;
  };
  p.lanes.assign(source.lanes.begin() + first, source.lanes.begin() + last + 1);
  p.marks = boundaryLists(source.marks);
  p.shape = source.varies() ? boundaryLists(source.shape) : decltype(p.shape){};
  p.spans = source.hasSpans() ? boundaryLists(source.spans) : decltype(p.spans){};
  float kept = 0.0f;
  for (const ProfileLane& lane : p.lanes) kept += lane.width;
  p.offset = source.boundary(first) + kept / 2.0f;
  p.fitToLanes();
  return p;
}

// Shoulder, hatched and verge lanes can be used up, a sidewalk keeps 1.5 m, and any other lane
// ends the search. Asked for 3.5 m, a 2.5 m shoulder and then a 2 m sidewalk give 2.5 + 0.5, so 3
// is returned.
float Profile::takeWidthFrom(int32_t lane, int32_t step, float width, float s, float length,
                             bool opens, std::string* names) {
  float remaining = width;
  float taken = 0.0f;
  std::string text;
  const int32_t n = int32_t(lanes.size());
  for (int32_t j = lane + step; step != 0 && j >= 0 && j < n && remaining > kMinGive; j += step) {
    const int32_t type = lanes[size_t(j)].type;
    float keep = 0.0f;
    if (type == LaneSidewalk) {
      keep = kSidewalkKeep;
    } else if (type != LaneShoulder && type != LaneHatched && type != LaneVerge) {
      break;
    }
    // The width is read at the end of the taper where the full shift applies, so tapers already
    // there count.
    const float w = laneWidthAt(j, opens ? s + length : s);
    const float give = std::min(std::max(w - keep, 0.0f), remaining);
    if (give < kMinGive) continue;
    // Moving the strip's outer boundary and those beyond it inwards narrows this strip and slides
    // the rest along at their own widths.
    const float shift = float(-step) * give;
    if (step > 0) {
      shiftBoundaries(j + 1, n, s, length, opens ? 0.0f : shift, opens ? shift : 0.0f, TaperSmooth);
    } else {
      shiftBoundaries(0, j, s, length, opens ? 0.0f : shift, opens ? shift : 0.0f, TaperSmooth);
    }
    if (!text.empty()) text += ", ";
    text += laneType(type)->name;
    remaining -= give;
    taken += give;
  }
  if (names) *names = text;
  return taken;
}

struct PavedStrip {
  float left;
  float width;
  float height;
  uint32_t surface;
};

static std::vector<PavedStrip> pavedStrips(const Profile& p) {
  std::vector<PavedStrip> out;
  // Every boundary in one pass: a road may have thousands of lanes.
  std::vector<float> b;
  p.boundaries(b);
  for (size_t i = 0; i < p.lanes.size(); ++i) {
    const ProfileLane& lane = p.lanes[i];
    if (lane.width > kMinStripWidth)
      out.push_back({b[i], lane.width, lane.height, laneType(lane.type)->surface});
  }
  return out;
}

bool stripsLineUp(const Profile& a, const Profile& b, float tolerance) {
  const std::vector<PavedStrip> sa = pavedStrips(a);
  const std::vector<PavedStrip> sb = pavedStrips(b);
  if (sa.size() != sb.size()) return false;
  for (size_t i = 0; i < sa.size(); ++i) {
    if (std::fabs(sa[i].left - sb[i].left) > tolerance) return false;
    if (std::fabs(sa[i].width - sb[i].width) > tolerance) return false;
    if (std::fabs(sa[i].height - sb[i].height) > kStripHeightTolerance) return false;
    if (sa[i].surface != sb[i].surface) return false;
  }
  return true;
}

std::string formatOneDecimal(double x) {
  // The length is measured first, so the text fits however large the number is.
  const int len = std::snprintf(nullptr, 0, "%.1f", x);
  std::string text(size_t(std::max(len, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.1f", x);
  return text;
}

}  // namespace tarvane
