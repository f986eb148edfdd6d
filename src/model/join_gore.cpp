/*
 * Closes the wedge between the two branches of a road split by widening the edge lanes that face
 * each other, and keeps it closed after edits. fitGore works out both new profiles on copies;
 * fillGore stores them, goreGap measures the stored ones against such a fit, and refitEases
 * repeats the fill where a branch's ease records one. collectEdges has to run on a side before
 * fillGoreSide, which reads the edge list, width and boundary it gathers. Each side is filled
 * against the other's profile from before either fill, so the order of the two does not matter.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <glm/geometric.hpp>

#include "model/enums.h"
#include "model/join_fit.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kMinEdgeWidth = 0.05f;   // narrower facing edges fill nothing
constexpr float kOtherLineReach = 0.9f;  // share of the other branch traced as its edge line
constexpr float kFillReach = 0.6f;       // a fill ends by this share of its branch
constexpr float kFillStep = 2.0f;
constexpr float kLineStep = 1.0f;
constexpr float kFillKeep = 0.01f;  // width points this close past a fill are the fill's
constexpr float kShortSegment = 1e-4f;
constexpr float kNoLine = 1e30f;
constexpr float kMismatch = 1000.0f;

// Distances 0, step, 2 step, ... below reach, then reach itself.
std::vector<float> distancesTo(float reach, float step) {
  // A reach of 5 with step 2 gives 0, 2, 4, 5, and a reach of 4 gives 0, 2, 4 without a repeat. A
  // reach of 0 or NaN gives the single distance 0, so the list is never empty and fillGoreSide can
  // take steps.back().
  std::vector<float> out;
  for (int32_t k = 0; float(k) * step < reach && k < kMaxRoadSteps; ++k)
    out.push_back(float(k) * step);
  if (out.empty() || out.back() != reach) out.push_back(std::isfinite(reach) ? reach : 0.0f);
  return out;
}

// Turns a distance e from the node into the road's own s: on a 100 m road that ends at the node, e
// = 10 is s = 90.
float sAt(const JoinEnd& end, float e) { return end.atStart ? e : end.curve.length - e; }

vec2 plan(vec3 p) { return vec2(p.x, p.z); }

// Plan distance from p to the polyline; its first segment runs on backwards without end.
float distanceToLine(vec2 p, const std::vector<vec2>& line) {
  if (line.size() < 2) return kNoLine;
  float best = kNoLine;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const vec2 a = line[i];
    const vec2 ab = line[i + 1] - a;
    const float len2 = glm::dot(ab, ab);
    float t = 0.0f;
    // A segment of almost no length counts as its first point, which avoids dividing by a len2
    // near zero.
    if (std::sqrt(len2) >= kShortSegment) {
      t = glm::dot(p - a, ab) / len2;
      // Only the upper limit holds for the first segment, so a point behind the split is measured
      // to the line's straight extension and not to its first point.
      t = i == 0 ? std::min(t, 1.0f) : std::clamp(t, 0.0f, 1.0f);
    }
    best = std::min(best, glm::length(p - (a + ab * t)));
  }
  return best;
}

int32_t trafficLanes(const Profile& p) {
  int32_t n = 0;
  for (const ProfileLane& lane : p.lanes) n += lane.hasTraffic() ? 1 : 0;
  return n;
}

// ---- Profiles as the map file stores them ---------------------------------------------

// A float as the file writes it: a value that is no finite number becomes the key's default.
bool sameStored(float a, float b, float dflt = 0.0f) {
  if (!std::isfinite(a)) a = dflt;
  if (!std::isfinite(b)) b = dflt;
  // Comparing bits tells 0.0 from -0.0; sameStoredProfile lets two zero offsets of either sign
  // pass before it gets here.
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool sameLane(const ProfileLane& a, const ProfileLane& b) {
  auto type = [](int32_t t) { return std::clamp(t, 0, kLaneTypeCount - 1); };
  return type(a.type) == type(b.type) && sameStored(a.width, b.width, 3.5f) && a.dir == b.dir &&
         sameStored(a.height, b.height) && a.arrows == b.arrows && a.stopLine == b.stopLine &&
         a.crosswalk == b.crosswalk && a.lightsLeft == b.lightsLeft &&
         a.lightsRight == b.lightsRight && a.treesLeft == b.treesLeft &&
         a.treesRight == b.treesRight && a.turns == b.turns &&
         (a.speed > 0.0f) == (b.speed > 0.0f) &&
         (!(a.speed > 0.0f) || sameStored(a.speed, b.speed));
}

bool sameStoredEase(const ProfileEase& a, const ProfileEase& b) {
  const bool wa = easeActive(a) || a.gore > 0.0f;
  const bool wb = easeActive(b) || b.gore > 0.0f;
  if (wa != wb) return false;
  if (!wa) return true;
  if (!sameStored(a.a, b.a) || !sameStored(a.len, b.len) || !sameStored(a.gore, b.gore) ||
      a.d.size() != b.d.size())
    return false;
  for (size_t i = 0; i < a.d.size(); ++i)
    if (!sameStored(a.d[i], b.d[i])) return false;
  return true;
}

bool anyPoint(const Profile& p) {
  for (const auto& list : p.shape)
    if (!list.empty()) return true;
  return false;
}

// Whether the map file would write the two profiles alike: refits compare by
// what is stored, so a profile that only looks different is not rebuilt.
bool sameStoredProfile(const Profile& a, const Profile& b) {
  if (a.name != b.name || a.marks != b.marks || a.lanes.size() != b.lanes.size()) return false;
  for (size_t i = 0; i < a.lanes.size(); ++i)
    if (!sameLane(a.lanes[i], b.lanes[i])) return false;
  if ((a.offset != 0.0f || b.offset != 0.0f) && !sameStored(a.offset, b.offset)) return false;
  if (std::max(a.pin, -1) != std::max(b.pin, -1)) return false;
  if (!sameStoredEase(a.easeA, b.easeA) || !sameStoredEase(a.easeB, b.easeB)) return false;
  // A table of empty lists equals no table at all unless an ease is active, so the sizes are
  // compared only when a shape would be written.
  auto writesShape = [](const Profile& p) {
    return anyPoint(p) || easeActive(p.easeA) || easeActive(p.easeB);
  };
  if (writesShape(a) != writesShape(b)) return false;
  if (writesShape(a)) {
    if (a.shape.size() != b.shape.size()) return false;
    for (size_t i = 0; i < a.shape.size(); ++i) {
      if (a.shape[i].size() != b.shape[i].size()) return false;
      for (size_t k = 0; k < a.shape[i].size(); ++k) {
        const WidthPoint& x = a.shape[i][k];
        const WidthPoint& y = b.shape[i][k];
        if (!sameStored(x.s, y.s) || !sameStored(x.offset, y.offset) || x.shape != y.shape)
          return false;
      }
    }
  }
  if (a.hasSpans() != b.hasSpans()) return false;
  if (a.hasSpans()) {
    if (a.spans.size() != b.spans.size()) return false;
    for (size_t i = 0; i < a.spans.size(); ++i) {
      if (a.spans[i].size() != b.spans[i].size()) return false;
      for (size_t k = 0; k < a.spans[i].size(); ++k) {
        const MarkSpan& x = a.spans[i][k];
        const MarkSpan& y = b.spans[i][k];
        if (!sameStored(x.s0, y.s0) || !sameStored(x.s1, y.s1) || x.mark != y.mark) return false;
      }
    }
  }
  return true;
}

}  // namespace

// ---- Filling one side ---------------------------------------------------------------------

void GoreSide::copyEdgesTo(const Profile& profile, GoreSide& other, Profile& otherProfile) const {
  Profile& p = otherProfile;
  const int32_t c = int32_t(p.lanes.size());
  const int32_t facing = other.side > 0 ? c : 0;
  const int32_t M = size_t(facing) < p.marks.size() ? p.marks[size_t(facing)] : MarkNone;
  const int32_t P = p.pin;
  for (int32_t i : edges) {
    if (i < 0 || size_t(i) >= profile.lanes.size()) continue;
    ProfileLane lane = profile.lanes[size_t(i)];
    lane.lightsLeft = lane.lightsRight = lane.treesLeft = lane.treesRight = false;
    lane.turns = 0;
    if (!lane.hasTraffic()) lane.dir = 0;
    // edges runs outward from the carriageway, so inserting each lane at the outer end keeps that
    // order. The offset moves by half the added width toward the added side: a 2 m lane adds 1 on
    // the right and takes 1 off on the left.
    if (other.side > 0) {
      p.insertLane(int32_t(p.lanes.size()), lane, MarkNone);
      p.offset += lane.width / 2.0f;
    } else {
      p.insertLane(0, lane, MarkNone);
      p.offset -= lane.width / 2.0f;
    }
  }
  const int32_t n = int32_t(p.lanes.size());
  // The seam lies between the old lanes and the copies. With 4 old lanes and 2 copies it is
  // boundary 4 on the right, with 5 and 6 cleared, or boundary 2 on the left, with 0 and 1
  // cleared; the old outer mark goes on the seam.
  const int32_t seam = other.side > 0 ? c : n - c;
  for (int32_t k = 0; k <= n; ++k) {
    const bool added = other.side > 0 ? k > c : k < n - c;
    if (k == seam)
      p.marks[size_t(k)] = M;
    else if (added)
      p.marks[size_t(k)] = MarkNone;
  }
  if (P == facing && P >= 0) p.pin = seam;
  other.collectEdges(p);
}

void fillGoreSide(const GoreSide& A, Profile& profile, const GoreSide& B, const Profile& bProfile) {
  if (A.edges.empty() || A.edgeWidth < kMinEdgeWidth) return;
  // Edges 2 m and 3 m wide give A 0.4 of the gap; a B without edges has width 0 and leaves A all
  // of it.
  const float share = A.edgeWidth / (A.edgeWidth + B.edgeWidth);

  std::vector<vec2> line;
  for (float c : distancesTo(kOtherLineReach * B.end.curve.length, kLineStep)) {
    const float s = sAt(B.end, c);
    const CurveFrame f = B.end.curve.frameAt(s);
    line.push_back(plan(f.pos + f.lateral * bProfile.boundaryAt(B.edgeBoundary, s)));
  }

  struct Step {
    float e, f;
  };
  std::vector<Step> steps;
  const float reach = kFillReach * A.end.curve.length;
  const std::vector<float> es = distancesTo(reach, kFillStep);
  for (size_t i = 0; i < es.size(); ++i) {
    const float e = es[i];
    const float s = sAt(A.end, e);
    const CurveFrame fr = A.end.curve.frameAt(s);
    const vec2 p = plan(fr.pos + fr.lateral * profile.boundaryAt(A.edgeBoundary, s));
    const float g = distanceToLine(p, line);
    // f is the part of the nominal edge width reached here: a 1 m gap at share 0.5 and edges of 2
    // m give 0.25. The last sample is forced to 1, so a fill that runs out of reach still ends at
    // full width.
    const float f = i + 1 == es.size() ? 1.0f : std::clamp(g * share / A.edgeWidth, 0.0f, 1.0f);
    steps.push_back({e, f});
    if (f >= 1.0f) break;
  }

  const float G = steps.back().e;
  const float L = A.end.curve.length;
  ProfileEase& ease = A.end.atStart ? profile.easeA : profile.easeB;
  // Z spans the earlier fill as well as this one. If the ease recorded 30 m and the new fill ends
  // at 20, the edge boundaries lose their points up to 30 m, so nothing of the longer fill stays
  // behind.
  const float Z = std::max(ease.gore, G);
  const float Zs = A.end.atStart ? Z : L - Z;
  ease.gore = G;

  const size_t n = profile.lanes.size();
  if (profile.shape.size() != n + 1) profile.shape.resize(n + 1);
  // Every point is worked out on the profile as it was before any is stored.
  std::vector<std::pair<size_t, WidthPoint>> points;
  for (const Step& st : steps) {
    const float s = sAt(A.end, st.e);
    const float base = profile.boundaryAt(A.edgeBoundary, s);
    // W sums the nominal widths outward, so with edges of 1 m and 2 m at f = 0.5 their outer
    // boundaries land 0.5 and 1.5 m from the carriageway's. The stored offset is what remains
    // after the nominal boundary and the ease's shift are taken away.
    float W = 0.0f;
    for (int32_t lane : A.edges) {
      W += profile.lanes[size_t(lane)].width;
      const int32_t k = A.side > 0 ? lane + 1 : lane;
      const float offset =
          float(A.side) * W * st.f + base - profile.boundary(k) - profile.easeOffsetAt(k, s);
      points.push_back({size_t(k), WidthPoint{s, offset, TaperStraight}});
    }
  }
  for (int32_t lane : A.edges) {
    const size_t k = size_t(A.side > 0 ? lane + 1 : lane);
    std::vector<WidthPoint>& pts = profile.shape[k];
    std::erase_if(pts, [&](const WidthPoint& w) {
      return A.end.atStart ? w.s <= Zs + kFillKeep : w.s >= Zs - kFillKeep;
    });
    for (const auto& [boundary, w] : points)
      if (boundary == k) pts.push_back(w);
    // At a road's end the new points arrive with falling s, so the list has to be sorted again.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const WidthPoint& x, const WidthPoint& y) { return x.s < y.s; });
  }
}

// ---- Filling a gore ------------------------------------------------------------------------

bool Network::fitGore(uint32_t node, bool innerEdge, GoreSide& left, Profile& leftProfile,
                      GoreSide& right, Profile& rightProfile, std::string* error) const {
  // Everything is built in locals and moved out at the end, so a false return leaves the caller's
  // sides and profiles as they were.
  GoreSide l;
  GoreSide r;
  if (!splitSides(node, l, r, error)) return false;
  Profile lp = l.end.road->profile;
  Profile rp = r.end.road->profile;
  l.collectEdges(lp);
  r.collectEdges(rp);
  if (innerEdge && l.edges.empty() != r.edges.empty()) {
    if (r.edges.empty())
      l.copyEdgesTo(lp, r, rp);
    else
      r.copyEdgesTo(rp, l, lp);
  }
  if (l.edges.empty() && r.edges.empty()) {
    if (error)
      *error =
          "Neither road has an edge (sidewalk, shoulder, verge...) on the side facing the other.";
    return false;
  }
  const Profile lBefore = lp;
  const Profile rBefore = rp;
  fillGoreSide(l, lp, r, rBefore);
  fillGoreSide(r, rp, l, lBefore);
  if (!lp.varies()) lp.clearShape();
  if (!rp.varies()) rp.clearShape();
  left = std::move(l);
  right = std::move(r);
  leftProfile = std::move(lp);
  rightProfile = std::move(rp);
  return true;
}

bool Network::fillGore(uint32_t node, bool innerEdge, std::string* error) {
  GoreSide l;
  GoreSide r;
  Profile lp;
  Profile rp;
  if (!fitGore(node, innerEdge, l, lp, r, rp, error)) return false;
  const uint32_t leftId = l.road;
  const uint32_t rightId = r.road;
  const Profile leftWas = findRoad(leftId)->profile;
  const Profile rightWas = findRoad(rightId)->profile;
  // Easing changes the road profiles that the first fit was based on, so the fit is repeated; if
  // it now fails, both profiles are put back.
  const bool easedLeft = easeIntoLine(node, leftId, 0.0f);
  const bool easedRight = easeIntoLine(node, rightId, 0.0f);
  if ((easedLeft || easedRight) && !fitGore(node, innerEdge, l, lp, r, rp, error)) {
    findRoad(leftId)->profile = leftWas;
    findRoad(rightId)->profile = rightWas;
    return false;
  }
  const int32_t tl = trafficLanes(lp);
  const int32_t tr = trafficLanes(rp);
  if (tl != tr) {
    Profile& fewer = tl < tr ? lp : rp;
    // The branch with fewer traffic lanes is pinned at its facing carriageway boundary unless it
    // has a pin already; with equal counts neither changes.
    if (fewer.pin < 0) fewer.pin = (tl < tr ? l : r).edgeBoundary;
  }
  findRoad(l.road)->profile = std::move(lp);
  findRoad(r.road)->profile = std::move(rp);
  return true;
}

float edgeMismatch(const GoreSide& side, const Profile& now, const Profile& fitted) {
  if (now.lanes.size() != fitted.lanes.size()) return kMismatch;
  float worst = 0.0f;
  for (float e : distancesTo(kFillReach * side.end.curve.length, kFillStep)) {
    const float s = sAt(side.end, e);
    for (int32_t lane : side.edges) {
      const int32_t k = side.side > 0 ? lane + 1 : lane;
      worst = std::max(worst, std::fabs(now.boundaryAt(k, s) - fitted.boundaryAt(k, s)));
    }
  }
  return worst;
}

float goreGap(const Network& net, uint32_t node, bool* oneEdge, bool* fittable) {
  // Cleared first so that they hold on the early return too; fittable is what tells a 0 for a
  // filled gore from a 0 for a node that cannot be fitted.
  if (oneEdge) *oneEdge = false;
  if (fittable) *fittable = false;
  GoreSide l;
  GoreSide r;
  Profile lp;
  Profile rp;
  if (!net.fitGore(node, false, l, lp, r, rp)) return 0.0f;
  if (fittable) *fittable = true;
  if (oneEdge) *oneEdge = l.edges.empty() != r.edges.empty();
  return std::max(edgeMismatch(l, l.end.road->profile, lp),
                  edgeMismatch(r, r.end.road->profile, rp));
}

// ---- Refitting after edits ------------------------------------------------------------------

std::vector<uint32_t> Network::refitEases() {
  // Eases are redone before gores because a fill is measured from boundaries that the eases shift.
  std::vector<uint32_t> changed;
  for (size_t i = 0; i < roads.size(); ++i) {
    if (roads[i].a == roads[i].b) continue;
    for (int end = 0; end < 2; ++end) {
      const bool atStart = end == 0;
      // Read again for each end, so the fit of the second end starts from the profile the first
      // one stored.
      const Road& road = roads[i];
      const ProfileEase& now = atStart ? road.profile.easeA : road.profile.easeB;
      if (!easeActive(now)) continue;
      Profile eased;
      if (!buildEase(atStart ? road.a : road.b, road.id, now.len, false, eased)) continue;
      const ProfileEase& next = atStart ? eased.easeA : eased.easeB;
      if (easeDifference(now, next) < kSameEase) continue;
      roads[i].profile = std::move(eased);
      changed.push_back(roads[i].id);
    }
  }

  for (const Node& node : nodes) {
    if (!node.split) continue;
    bool filled = false;
    for (uint32_t id : roadsAtNode(node.id)) {
      const Road* r = findRoad(id);
      // Only a branch counts here: a gore recorded in the trunk's ease does not mark the split as
      // filled.
      if (!r || id == node.trunk) continue;
      if ((r->a == node.id && r->profile.easeA.gore > 0.0f) ||
          (r->b == node.id && r->profile.easeB.gore > 0.0f))
        filled = true;
    }
    GoreSide l;
    GoreSide r;
    if (!filled || !splitSides(node.id, l, r)) continue;
    Profile lp = l.end.road->profile;
    Profile rp = r.end.road->profile;
    // Unlike fitGore with innerEdge set, this adds no copied edges: a branch without a facing edge
    // stays that way.
    l.collectEdges(lp);
    r.collectEdges(rp);
    if (l.edges.empty() && r.edges.empty()) continue;
    const Profile lBefore = lp;
    const Profile rBefore = rp;
    fillGoreSide(l, lp, r, rBefore);
    fillGoreSide(r, rp, l, lBefore);
    if (!lp.varies()) lp.clearShape();
    if (!rp.varies()) rp.clearShape();
    for (auto [side, refilled] : {std::pair{&l, &lp}, std::pair{&r, &rp}}) {
      Road* road = findRoad(side->road);
      if (sameStoredProfile(road->profile, *refilled)) continue;
      road->profile = std::move(*refilled);
      changed.push_back(side->road);
    }
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

}  // namespace tarvane
