/*
 * Works out which lane boundaries a hovered fix would move and keeps the resulting lines on the
 * Editor. The fix is tried on a copy of the map, profiles are compared to find the changed roads,
 * and each of those is sampled along its curve to trace the boundaries that left their old places.
 * refreshFixPreview drives this once a frame and reuses the stored lines while the map's history
 * stands still and the hover lasts.
 */
#include "editor/fix_preview_lines.h"

#include <algorithm>
#include <cmath>

#include "editor/editor.h"

namespace tarvane {

namespace {

// Boundaries this close count as unmoved, and strips as lined up.
constexpr float kPreviewTolerance = 0.02f;
// Lines float above the surface so that the paint does not hide them.
constexpr float kPreviewLift = 0.05f;

// The fields are listed by hand: one added to ProfileLane must be added here too, or a fix that
// changes nothing else would pass as no change.
bool sameLane(const ProfileLane& a, const ProfileLane& b) {
  return a.type == b.type && a.width == b.width && a.dir == b.dir && a.height == b.height &&
         a.arrows == b.arrows && a.stopLine == b.stopLine && a.crosswalk == b.crosswalk &&
         a.lightsLeft == b.lightsLeft && a.lightsRight == b.lightsRight &&
         a.treesLeft == b.treesLeft && a.treesRight == b.treesRight && a.turns == b.turns &&
         a.speed == b.speed;
}

bool sameEase(const ProfileEase& a, const ProfileEase& b) {
  return a.a == b.a && a.len == b.len && a.d == b.d && a.gore == b.gore;
}

bool samePoints(const std::vector<std::vector<WidthPoint>>& a,
                const std::vector<std::vector<WidthPoint>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t k = 0; k < a[i].size(); ++k)
      if (a[i][k].s != b[i][k].s || a[i][k].offset != b[i][k].offset ||
          a[i][k].shape != b[i][k].shape)
        return false;
  }
  return true;
}

bool sameSpans(const std::vector<std::vector<MarkSpan>>& a,
               const std::vector<std::vector<MarkSpan>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t k = 0; k < a[i].size(); ++k)
      if (a[i][k].s0 != b[i][k].s0 || a[i][k].s1 != b[i][k].s1 || a[i][k].mark != b[i][k].mark)
        return false;
  }
  return true;
}

// The moved boundaries of one road: `after` on its curve against `before`.
void addMovedBoundaries(const Profile& after, const Profile& before, const RoadCurve& curve,
                        PreviewLines& lines) {
  const float length = curve.length;
  float first = -1.0f, last = -1.0f;
  // Looks for the changed stretch at whole metres, so a road of 7.4 m is tested at 0 to 7. The -1
  // in first means nothing found, as s is never negative.
  for (int32_t i = 0; i < kMaxRoadSteps && float(i) <= length; ++i) {
    const float s = float(i);
    if (stripsLineUp(after.sliceAt(s), before.sliceAt(s), kPreviewTolerance)) continue;
    if (first < 0.0f) first = s;
    last = s;
  }
  if (first < 0.0f) return;
  // Widened by a metre each way, within the road, because the change may begin or end between two
  // samples.
  const float lo = std::max(first - 1.0f, 0.0f);
  const float hi = std::min(last + 1.0f, length);
  // Half-metre steps, rounded up: 11 to 15.7 gives 9.4, so 10 steps. The small subtraction keeps
  // float noise from adding one more.
  const int32_t steps = std::max(1, int32_t(std::ceil((hi - lo) / 0.5f - 1e-4f)));
  std::vector<float> was;
  for (int32_t b = 0; b <= int32_t(after.lanes.size()); ++b) {
    std::vector<vec3> line;
    for (int32_t k = 0; k <= steps; ++k) {
      // The last sample is pinned to the end: in that example sample 9 lies at 15.5 and sample 10
      // at 15.7, not 16.
      const float s = k == steps ? hi : lo + 0.5f * float(k);
      const float t = after.boundaryAt(b, s);
      before.boundariesAt(s, was);
      // Compared with every old boundary, not the one of the same index, since an added or removed
      // lane shifts the indices while the edges stay put.
      const bool unmoved = std::any_of(
          was.begin(), was.end(), [t](float w) { return std::fabs(w - t) <= kPreviewTolerance; });
      if (unmoved) {
        if (!line.empty()) lines.push_back(std::move(line));
        // Ends the current line here, so a later moved stretch starts its own. The clear is needed
        // after the move, which leaves the vector's content unspecified.
        line.clear();
        continue;
      }
      line.push_back(curve.pointAt(s, t, after.laneHeightAt(s, t) + kPreviewLift));
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
}

}  // namespace

bool sameProfile(const Profile& a, const Profile& b) {
  if (a.name != b.name || a.marks != b.marks || a.offset != b.offset || a.pin != b.pin ||
      a.lanes.size() != b.lanes.size())
    return false;
  for (size_t i = 0; i < a.lanes.size(); ++i)
    if (!sameLane(a.lanes[i], b.lanes[i])) return false;
  return samePoints(a.shape, b.shape) && sameSpans(a.spans, b.spans) &&
         sameEase(a.easeA, b.easeA) && sameEase(a.easeB, b.easeB);
}

PreviewLines fixPreviewLinesFor(const Network& network, const FixAction& fix) {
  PreviewLines lines;
  // The trial runs on a copy, so the open map and its undo history stay untouched.
  Network copy = network;
  const uint32_t node = uint32_t(fix.id);
  // Any kind other than 22 is treated as a gore fix, so callers must pass just these two sorts.
  const bool applied = fix.kind == 22 ? copy.easeIntoLine(node, uint32_t(fix.id2), 0.0f)
                                      : copy.fillGore(node, fix.value > 0.5f);
  if (!applied) return lines;
  for (const Road& road : copy.roads) {
    // Matched by id, as the fix may reorder or add roads; a road without a counterpart is skipped.
    const Road* open = network.findRoad(road.id);
    if (!open || sameProfile(road.profile, open->profile)) continue;
    addMovedBoundaries(road.profile, open->profile, copy.buildRoadCurve(road), lines);
  }
  return lines;
}

void refreshFixPreview(Editor& editor, int32_t frame) {
  FixPreview& p = editor.fixPreview;
  // In frame 100 a hover from frame 99 keeps the lines and one from 98 drops them.
  if (p.hoveredFixFrame < frame - 1) {
    p.fixPreviewValid = false;
    p.fixPreviewLines.clear();
    return;
  }
  // The key follows the map's history alone; a different hoveredFix is not noticed here while the
  // valid flag is still set.
  if (p.fixPreviewValid && p.fixPreviewKey == editor.historyMoves) return;
  // Set even when the result is empty, so a fix that cannot be applied is not tried again each
  // frame.
  p.fixPreviewValid = true;
  p.fixPreviewKey = editor.historyMoves;
  p.fixPreviewLines = fixPreviewLinesFor(editor.network, p.hoveredFix);
  ++p.fixPreviewComputations;
}

}  // namespace tarvane
