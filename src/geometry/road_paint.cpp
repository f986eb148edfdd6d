/*
 * Turns a road's markings into quads in mesh.paint, each vertex carrying an atlas rectangle and
 * dash parameters. buildRoadPaint first settles what both ends show and how much length they take,
 * then paints lane lines and special lanes between those clearances, then painted areas, then the
 * two junction ends. Long lines go through paintLine, which follows the curve's samples; flat
 * pieces go through paintQuad and pictures through paintDecal. buildContext() is shared state: its
 * road must be set before painting starts, and its lane is set around lane-bound work and put back
 * to -1.
 */
#include "geometry/road_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/road_mesh.h"
#include "geometry/road_station.h"
#include "geometry/sign_mesh.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kMinPaint = 0.05f;  // shorter strips are not painted
constexpr float kLineWidth = 0.13f;
constexpr float kDoubleLineOffset = 0.11f;  // each line of a double marking from the boundary
constexpr float kKerbNudge = 0.25f;         // a line beside a kerb moves this far onto the road
constexpr float kCrosswalkLength = 3.0f;
constexpr float kStopLineHalfDepth = 0.22f;
constexpr float kArrowRoad = 30.0f;  // roads this short or shorter get no arrows
// Distances kept for the texts and arrows across one road end: the rows and
// columns of a few sizes of picture.
constexpr size_t kEndStations = 64;

const vec4 kSolid{8.0f, 0.0f, 0.0f, 0.0f};  // the picture repeats every 8 m
// The y and z components are the painted length and the gap in metres, which the tags in
// junctionEnd copy from here: 0.55 m stripes with 0.6 m between them.
const vec4 kCrosswalkParams{0.0f, 0.55f, 0.6f, 0.0f};
const vec4 kGiveWayParams{0.0f, 0.6f, 0.45f, 0.0f};

// Leaves x at zero, where kSolid has its repeat length instead, so a line's params hold either a
// repeat or a dash and gap.
vec4 dashed(float dash, float gap) { return vec4(0.0f, dash, gap, 0.0f); }

uint32_t addPaintVertex(MeshData& mesh, vec3 position, vec3 normal, glm::vec2 uv, vec4 rect,
                        vec4 params) {
  mesh.paint.vertices.push_back(DecalVertex{position, normal, uv, rect, params, vec4(1.0f)});
  return uint32_t(mesh.paint.vertices.size() - 1);
}

// The corners must go round the outline in order, because the quad is split along the diagonal p
// to r.
void addPaintQuad(MeshData& mesh, uint32_t p, uint32_t q, uint32_t r, uint32_t s) {
  mesh.paint.indices.insert(mesh.paint.indices.end(), {p, q, r, p, r, s});
}

// A strip of paint along the road at a fixed height, offset(s) its centre.
template <typename Offset>
void paintLine(MeshData& mesh, const RoadCurve& curve, float from, float to, Offset offset,
               float width, float height, vec4 rect, vec4 params, const Profile* profile) {
  // Also rejects a reversed span, which arises when to lies before from.
  if (to - from < kMinPaint) return;
  // With a profile, extra frames are added where the cross-section changes, so a line beside a
  // widening lane follows its boundary instead of cutting straight across.
  const std::vector<CurveFrame> samples =
      profile ? sectionSamples(curve, *profile, from, to) : roadSamples(curve, from, to);
  // Paint from earlier items is already in the buffer, so indices count from here.
  const uint32_t first = uint32_t(mesh.paint.vertices.size());
  for (const CurveFrame& f : samples) {
    const float t = offset(f.s);
    const vec3 up = frameUp(f);
    // u is the distance along the road, not along this strip, so a line starting at s = 20 starts
    // with u = 20. Two runs that meet at one s therefore carry the same u there.
    addPaintVertex(mesh, roadPoint(f, t - width / 2.0f, height), up, glm::vec2(f.s, 0.0f), rect,
                   params);
    addPaintVertex(mesh, roadPoint(f, t + width / 2.0f, height), up, glm::vec2(f.s, 1.0f), rect,
                   params);
  }
  for (uint32_t k = 1; k < samples.size(); ++k) {
    // Each sample gave a left and a right vertex. With first = 10 and k = 1, p is 10 and the quad
    // is 10, 11, 13, 12. Starting at k = 1 means a single sample yields no triangles.
    const uint32_t p = first + 2 * (k - 1);
    addPaintQuad(mesh, p, p + 1, p + 3, p + 2);
  }
}

// Four corners (s, t) on the road surface; triangles (0, 1, 2) and (0, 2, 3).
// Quads painted across one place of a road share its stations (`shared`):
// each one's boundaries cost a pass over all the lanes.
void paintQuad(MeshData& mesh, const RoadCurve& curve, const Profile& profile,
               const std::array<vec2, 4>& corners, const std::array<glm::vec2, 4>& uvs, vec4 rect,
               vec4 params, RoadStations* shared = nullptr) {
  const uint32_t first = uint32_t(mesh.paint.vertices.size());
  RoadStations own(curve, &profile);
  // A shared object must have been made from the same curve and profile, since frames and heights
  // are taken from it instead of from the arguments.
  RoadStations& stations = shared ? *shared : own;
  for (size_t k = 0; k < 4; ++k) {
    const vec2 c = corners[k];
    const CurveFrame& f = stations.frame(c.x);
    // Height is looked up separately for each corner, and between corners the quad is flat. Long
    // shapes therefore need cutting up first, as paintedArea does with its outline.
    addPaintVertex(mesh, roadPoint(f, c.y, stations.height(c.x, c.y)), frameUp(f), uvs[k], rect,
                   params);
  }
  addPaintQuad(mesh, first, first + 1, first + 2, first + 3);
}

// The uvs of a stripe of the given length across its item: (0, 0), (0, 1),
// (length, 1), (length, 0).
std::array<glm::vec2, 4> acrossUvs(float length) {
  return {glm::vec2(0.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(length, 1.0f),
          glm::vec2(length, 0.0f)};
}

// Length over width of a decal's picture as it lies on the road.
float decalAspect(int32_t kind) {
  // The row is dereferenced at once, so kind must be one that decalKind knows.
  const DecalKind* k = decalKind(kind);
  return k->rotated ? k->atlasH / k->atlasW : k->atlasW / k->atlasH;
}

// A decal of the given DecalKind row centred on (s, t) of the road in the
// build context.
void paintDecal(MeshData& mesh, const RoadCurve& curve, const Profile& profile, int32_t kind,
                float s, float t, float rotation, float length, RoadStations* shared = nullptr) {
  Decal decal;
  decal.kind = kind;
  decal.road = buildContext().road;
  decal.s = s;
  decal.t = t;
  decal.rot = rotation;
  decal.length = length;
  // The lane is not passed along: callers that paint for a particular lane put it in
  // buildContext().lane beforehand.
  buildDecalMesh(mesh, &curve, &profile, decal, shared);
}

// Any area of the road, of either kind, covers (s, t).
bool islandAt(const Network& network, const Road& road, float s, float t) {
  for (const Area& area : network.areas)
    if (area.road == road.id && pointInPolygon(area.pts, s, t)) return true;
  return false;
}

// Edge line, centre line between opposing traffic, or lane line.
uint8_t lineClass(const Profile& profile, int32_t i) {
  // Boundary i lies between lanes i - 1 and i, so n lanes have n + 1 boundaries. The outer two
  // have a lane on one side only and must return before the lookups below.
  const int32_t n = int32_t(profile.lanes.size());
  if (i == 0 || i == n) return 1;
  const ProfileLane& l = profile.lanes[size_t(i) - 1];
  const ProfileLane& r = profile.lanes[size_t(i)];
  const bool lt = laneType(l.type)->traffic != 0;
  const bool rt = laneType(r.type)->traffic != 0;
  // Returns 0 for a centre line, 1 for an edge line and 2 for a lane line. A lane with dir 0 has
  // no direction to oppose, so it never makes a centre line.
  if (lt && rt && l.dir != 0 && r.dir != 0 && l.dir != r.dir) return 0;
  if (lt != rt) return 1;
  // Here both sides carry traffic or neither does; a median or shoulder on either side still makes
  // the boundary an edge.
  for (int32_t type : {l.type, r.type})
    if (type == LaneMedian || type == LaneShoulder) return 1;
  return 2;
}

void laneLines(MeshData& mesh, const RoadCurve& curve, const Profile& profile, float a, float b) {
  const int32_t n = int32_t(profile.lanes.size());
  std::vector<float> row;
  // A profile that does not vary has the same boundaries all along: they are
  // worked out once, not for every point of every line.
  const bool fixed = !profile.varies();
  // row is shared with the offset lambda below. For a fixed profile it is filled here once and
  // must stay untouched; otherwise the lambda refills it at every sample.
  if (fixed) profile.boundariesAt(a, row);
  for (int32_t i = 0; i <= n; ++i) {
    const std::vector<MarkSpan> runs = profile.markRuns(i, a, b);
    // Boundaries without any marking are skipped before a tag is opened for them.
    if (std::none_of(runs.begin(), runs.end(),
                     [](const MarkSpan& r) { return r.mark != MarkNone; }))
      continue;
    float height = 0.0f;
    float nudge = 0.0f;
    if (i == 0) {
      height = profile.lanes.front().height;
      // t grows to the right, so the left edge moves by plus and the right edge by minus: edges at
      // -5 and 5 get their lines at -4.75 and 4.75.
      nudge = kKerbNudge;
    } else if (i == n) {
      height = profile.lanes.back().height;
      nudge = -kKerbNudge;
    } else {
      const float hl = profile.lanes[size_t(i) - 1].height;
      const float hr = profile.lanes[size_t(i)].height;
      // The line lies on the lower lane and moves away from the higher one. With hl = 0.15 and hr
      // = 0 it is painted at height 0, 0.25 m to the right of the boundary. Steps up to kKerbStep
      // leave it centred.
      height = std::min(hl, hr);
      if (hl > hr + kKerbStep) nudge = kKerbNudge;
      if (hr > hl + kKerbStep) nudge = -kKerbNudge;
    }
    const uint8_t kind = lineClass(profile, i);
    for (const MarkSpan& run : runs) {
      if (run.mark == MarkNone) continue;
      const std::vector<MarkLine> lines = dashPattern(run.mark);
      // One tag spans the whole run, so both lines of a double marking belong to it. It is yellow
      // as soon as one of them is.
      MeshTag tag = openTag(mesh, kind, i);
      tag.marking = uint8_t(run.mark);
      tag.s0 = run.s0;
      tag.s1 = run.s1;
      tag.width = kLineWidth;
      tag.yellow =
          std::any_of(lines.begin(), lines.end(), [](const MarkLine& l) { return l.yellow; });
      for (const MarkLine& line : lines) {
        // shift is copied per line while row is held by reference, so the lambda must not outlive
        // this loop.
        auto offset = [&profile, &row, i, fixed, shift = nudge + line.offset](float s) {
          if (!fixed) profile.boundariesAt(s, row);
          return row[size_t(i)] + shift;
        };
        paintLine(mesh, curve, run.s0, run.s1, offset, kLineWidth, height,
                  line.yellow ? kYellowPaintRect : kWhitePaintRect,
                  line.dashed ? dashed(line.dash, line.gap) : kSolid, &profile);
      }
      closeTag(mesh, tag);
    }
  }
}

void specialLanes(MeshData& mesh, const Network& network, const Road& road, const RoadCurve& curve,
                  float a, float b) {
  const Profile& profile = road.profile;
  std::vector<float> row;
  for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    // Set for everything painted in this lane and reset at the end of the loop body. A continue
    // added at this level would skip the reset.
    buildContext().lane = i;
    auto L = [&](float s) {
      // L and R overwrite the same row, which works because each returns its value as a plain
      // float before the other runs.
      profile.boundariesAt(s, row);
      return row[size_t(i)];
    };
    auto R = [&](float s) {
      profile.boundariesAt(s, row);
      return row[size_t(i) + 1];
    };
    if (lane.type == LaneHatched) {
      MeshTag tag = openTag(mesh, 9);
      tag.s0 = a;
      tag.s1 = b;
      for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
        // Positions are computed from k rather than summed up, so rounding does not build up along
        // the road, and kMaxRoadSteps bounds the loop whatever a and b are.
        const float s = a + 0.5f + 2.5f * float(k);
        if (!(s < b - 0.5f)) break;
        const float w = R(s) - L(s);
        // The stripe runs at 45 degrees, so it advances by the lane's width w while crossing it.
        // With a = 0 and w = 2 the first goes from s = 0.5 to 2.5 and needs b above 3. This
        // continues rather than stops because the lane may be narrower further on.
        if (w < 0.3f || !(s + w + 0.5f < b)) continue;
        const float u = w * 1.4142f;
        paintQuad(
            mesh, curve, profile,
            {vec2(s, L(s) + 0.05f), vec2(s + 0.5f, L(s + 0.5f) + 0.05f),
             vec2(s + 0.5f + w, R(s + 0.5f + w) - 0.05f), vec2(s + w, R(s + w) - 0.05f)},
            {glm::vec2(0.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(u, 1.0f), glm::vec2(u, 0.0f)},
            kWhitePaintRect, kSolid);
      }
      closeTag(mesh, tag);
    } else if (lane.type == LaneParking) {
      MeshTag tag = openTag(mesh, 10);
      tag.s0 = a;
      tag.s1 = b;
      for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
        // Dividers between bays 6 m apart: for a = 0 and b = 20 they stand at 3, 9 and 15, as 21
        // is past the limit of 19. Each is 0.12 m wide and stops 0.1 m short of both lane edges.
        const float s = a + 3.0f + 6.0f * float(k);
        if (!(s < b - 1.0f)) break;
        const float l = L(s);
        const float r = R(s);
        if (r - l < 1.5f) continue;
        paintQuad(mesh, curve, profile,
                  {vec2(s - 0.06f, l + 0.1f), vec2(s + 0.06f, l + 0.1f), vec2(s + 0.06f, r - 0.1f),
                   vec2(s - 0.06f, r - 0.1f)},
                  acrossUvs(r - l), kWhitePaintRect, kSolid);
      }
      closeTag(mesh, tag);
    } else if (lane.type == LaneCentreTurn) {
      for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
        // Arrow pairs every 60 m, kept 20 m from both ends: from 0 to 100 there is one pair, at s
        // = 20, because 80 is not below 80.
        const float s = a + 20.0f + 60.0f * float(k);
        if (!(s < b - 20.0f)) break;
        const float l = L(s);
        const float r = R(s);
        if (r - l < 2.4f) continue;
        const float c = (l + r) / 2.0f;
        // The two 4 m decals are centred 4 m either side of s, so their far ends lie at 6 m, where
        // the test looks for an area.
        if (islandAt(network, road, s - 6.0f, c) || islandAt(network, road, s + 6.0f, c)) continue;
        paintDecal(mesh, curve, profile, 2, s - 4.0f, c - 0.5f, 180.0f, 4.0f);
        paintDecal(mesh, curve, profile, 2, s + 4.0f, c + 0.5f, 0.0f, 4.0f);
      }
    } else if (lane.type == LaneBike && lane.dir != 0) {
      for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
        const float s = a + 12.0f + 40.0f * float(k);
        if (!(s < b - 12.0f)) break;
        const float l = L(s);
        const float r = R(s);
        const float c = (l + r) / 2.0f;
        if (r - l < 0.8f || islandAt(network, road, s, c)) continue;
        // dir 0 was excluded above, so below 1 means against the road's direction. The symbol
        // takes 0.9 of the lane's width up to 1.6 m: a 1.2 m lane gives 1.08 m.
        paintDecal(mesh, curve, profile, 8, s, c, lane.dir < 1 ? 180.0f : 0.0f,
                   std::min(0.9f * (r - l), 1.6f));
      }
    }
    buildContext().lane = -1;
  }
}

// s values where the closed (s, t) outline crosses the line s - t = c, sorted.
std::vector<float> diagonalCrossings(const std::vector<vec2>& outline, float c) {
  std::vector<vec2> turned;
  turned.reserve(outline.size());
  // Swapping to (s - t, s) turns the diagonal into a line of constant first coordinate, which
  // polygonCrossings can handle. The point (12, 2) becomes (10, 12), so for c = 10 the crossing
  // comes back as s = 12.
  for (const vec2& p : outline) turned.push_back(vec2(p.x - p.y, p.x));
  return polygonCrossings(turned, c);
}

void paintedArea(MeshData& mesh, const RoadCurve& curve, const Profile& profile, const Area& area) {
  const std::vector<vec2>& pts = area.pts;
  MeshTag tag = openTag(mesh, 9, -1);
  // Needs at least one point; buildRoadPaint passes only areas with three or more. lo and hi bound
  // s for the tag, uLo and uHi bound s - t for the hatching.
  float lo = pts.front().x;
  float hi = pts.front().x;
  float uLo = pts.front().x - pts.front().y;
  float uHi = uLo;
  for (const vec2& p : pts) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
    uLo = std::min(uLo, p.x - p.y);
    uHi = std::max(uHi, p.x - p.y);
  }
  tag.s0 = lo;
  tag.s1 = hi;

  // The outline: a 0.15 m stripe centred on every edge.
  const std::vector<vec2> ring = resamplePolygon(pts, 1.0f);
  for (size_t k = 0; k < ring.size(); ++k) {
    const vec2 p = ring[k];
    const vec2 q = ring[(k + 1) % ring.size()];
    const float len = glm::length(q - p);
    // Coinciding points have no direction, and dividing by their distance would spoil the
    // vertices.
    if (len < 1e-4f) continue;
    const vec2 d = (q - p) / len;
    const vec2 nh = vec2(-d.y, d.x) * 0.075f;
    paintQuad(
        mesh, curve, profile, {p - nh, q - nh, q + nh, p + nh},
        {glm::vec2(0.0f, 0.0f), glm::vec2(len, 0.0f), glm::vec2(len, 1.0f), glm::vec2(0.0f, 1.0f)},
        kWhitePaintRect, kSolid);
  }

  // Hatching at 45 degrees, along the lines s - t = c.
  const float c0 = std::ceil(uLo / 2.5f) * 2.5f;
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    // c runs over multiples of 2.5, not from the area's own edge, so hatching in neighbouring
    // areas lines up. With uLo = 3.1 the first line is c = 5.
    const float c = c0 + 2.5f * float(k);
    if (!(c < uHi)) break;
    const std::vector<float> xs = diagonalCrossings(pts, c);
    // Crossings pair up as entry and exit, so stepping by two skips the gaps of a concave outline:
    // 10, 14, 17, 20 paints 10 to 14 and 17 to 20.
    for (size_t j = 0; j + 1 < xs.size(); j += 2) {
      const float from = xs[j] + 0.2f;
      const float to = xs[j + 1] - 0.2f;
      if (to - from < 0.2f) continue;
      // s and t advance equally along the stripe, so its real length is the s distance times the
      // square root of 2.
      const float u = (to - from) * 1.4142f;
      paintQuad(
          mesh, curve, profile,
          {vec2(from, from - c), vec2(from + 0.5f, from - c), vec2(to + 0.5f, to - c),
           vec2(to, to - c)},
          {glm::vec2(0.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(u, 1.0f), glm::vec2(u, 0.0f)},
          kWhitePaintRect, kSolid);
    }
  }
  closeTag(mesh, tag);
}

// Runs [first, last] of consecutive lanes that pass the test.
template <typename Test>
std::vector<std::pair<int32_t, int32_t>> laneGroups(const Profile& slice, Test test) {
  std::vector<std::pair<int32_t, int32_t>> groups;
  for (int32_t i = 0; i < int32_t(slice.lanes.size()); ++i) {
    if (!test(i)) continue;
    // A lane joins the last run only if it directly follows it: lanes 0, 1 and 3 passing give {0,
    // 1} and {3, 3}.
    if (!groups.empty() && groups.back().second == i - 1)
      groups.back().second = i;
    else
      groups.push_back({i, i});
  }
  return groups;
}

// Room for `more` items, growing as push_back would at most.
template <typename Array>
void roomFor(Array& array, size_t more) {
  // Reserving only the exact need could force a move on every call, so capacity at least doubles:
  // 90 items, capacity 100 and 20 more give 200.
  if (array.size() + more > array.capacity())
    array.reserve(std::max(array.size() + more, 2 * array.capacity()));
}

// Paint where the road meets a junction: c is the end's distance, d the
// direction into the road and dir the lane direction that arrives here.
void junctionEnd(MeshData& mesh, const Road& road, const RoadCurve& curve, const EndPaint& paint,
                 float c, float d, int32_t dir, float usable) {
  const Profile& profile = road.profile;
  // Lane edges across the whole end come from the cross-section at c itself, even for paint some
  // metres into the road. Heights still come from the full profile through stations.
  const Profile slice = profile.sliceAt(c);
  const int32_t n = int32_t(slice.lanes.size());
  std::vector<float> nominal;  // slice.boundary of each boundary, worked out once
  slice.boundaries(nominal);
  auto boundary = [&nominal](int32_t i) { return nominal[size_t(i)]; };
  auto width = [&boundary](int32_t i) { return boundary(i + 1) - boundary(i); };
  auto approach = [&](int32_t i) {
    const ProfileLane& lane = slice.lanes[size_t(i)];
    return lane.dir == dir && laneType(lane.type)->traffic != 0 && width(i) > 0.3f;
  };
  // Stop lines ask only for approach, while texts and arrows need this stricter test, so a lane of
  // another type can have a line but no picture.
  auto carLane = [&](int32_t i) {
    const int32_t type = slice.lanes[size_t(i)].type;
    return approach(i) && (type == LaneDriving || type == LaneBus);
  };
  // A group of several lanes is tagged -1, since no single lane owns its paint.
  auto groupLane = [](std::pair<int32_t, int32_t> g) { return g.first == g.second ? g.first : -1; };
  // Stripes, lines, texts and arrows across the end share their distances
  // along the road: each distance's boundaries are worked out once for the
  // whole end, not once a lane.
  RoadStations stations(curve, &profile, kEndStations);

  if (paint.crosswalk) {
    // Distances from the end become road positions as x * d + c. With crosswalkAt = 0.6, a start
    // at 0 gives 0.6 to 3.6, and an end at 100 gives 99.4 down to 96.4, hence the min and max for
    // the tag.
    const float h = paint.crosswalkAt * d + c;
    const float o = (paint.crosswalkAt + kCrosswalkLength) * d + c;
    auto crossed = [&](int32_t i) {
      const ProfileLane& lane = slice.lanes[size_t(i)];
      // Direction does not matter here, unlike for stop lines. A lane that fails, such as a raised
      // one, splits the crossing into separate groups.
      return lane.height < kRoadLevel && lane.crosswalk && width(i) > 0.05f;
    };
    for (const auto& g : laneGroups(slice, crossed)) {
      const float L = boundary(g.first);
      const float R = boundary(g.second + 1);
      if (R - L < 0.5f) continue;
      MeshTag tag = openTag(mesh, 5, groupLane(g));
      tag.s0 = std::min(h, o);
      tag.s1 = std::max(h, o);
      tag.width = kCrosswalkLength;
      tag.dash = kCrosswalkParams.y;
      tag.gap = kCrosswalkParams.z;
      paintQuad(mesh, curve, profile,
                {vec2(h, L + 0.3f), vec2(o, L + 0.3f), vec2(o, R - 0.3f), vec2(h, R - 0.3f)},
                acrossUvs(R - L - 0.6f), kCrosswalkStripesRect, kCrosswalkParams, &stations);
      closeTag(mesh, tag);
    }
  }

  if (paint.stopLine) {
    const float g0 = (paint.stopLineAt - kStopLineHalfDepth) * d + c;
    const float g1 = (paint.stopLineAt + kStopLineHalfDepth) * d + c;
    auto stopping = [&](int32_t i) { return approach(i) && slice.lanes[size_t(i)].stopLine; };
    for (const auto& g : laneGroups(slice, stopping)) {
      const float L = boundary(g.first);
      const float R = boundary(g.second + 1);
      MeshTag tag = openTag(mesh, paint.giveWay ? 4 : 3, groupLane(g));
      tag.s0 = std::min(g0, g1);
      tag.s1 = std::max(g0, g1);
      tag.width = kStopLineHalfDepth * 2.0f;
      // Give-way teeth use the same quad as a stop line; since u runs across the road, the dash
      // and gap fall across the lanes.
      if (paint.giveWay) {
        tag.dash = kGiveWayParams.y;
        tag.gap = kGiveWayParams.z;
      }
      paintQuad(mesh, curve, profile,
                {vec2(g0, L + 0.1f), vec2(g1, L + 0.1f), vec2(g1, R - 0.1f), vec2(g0, R - 0.1f)},
                acrossUvs(R - L - 0.2f), kWhitePaintRect, paint.giveWay ? kGiveWayParams : kSolid,
                &stations);
      closeTag(mesh, tag);
    }
  }

  // Room for every lane's text and arrow at once: a road of many lanes
  // moves its paint once, not at every doubling.
  const bool arrows = road.arrows && paint.arrows && usable > kArrowRoad;
  // The count must follow the same conditions as the two painting loops below: a text per car lane
  // and an arrow per car lane that wants one.
  size_t decals = 0;
  for (int32_t i = 0; i < n; ++i)
    if (carLane(i)) decals += (paint.stopText ? 1 : 0) + (arrows && slice.lanes[size_t(i)].arrows);
  roomFor(mesh.paint.vertices, decals * kRoadDecalVertices);
  roomFor(mesh.paint.indices, decals * kRoadDecalIndices);

  // Texts and arrows read towards the junction.
  const float rotation = d > 0.0f ? 180.0f : 0.0f;
  auto centre = [&boundary](int32_t i) { return (boundary(i) + boundary(i + 1)) / 2.0f; };
  if (paint.stopText) {
    const float s = (paint.stopLineAt + 2.6f) * d + c;
    for (int32_t i = 0; i < n; ++i) {
      if (!carLane(i)) continue;
      buildContext().lane = i;
      paintDecal(mesh, curve, profile, 5, s, centre(i), rotation,
                 std::min(2.4f, width(i) * 0.8f / decalAspect(5)), &stations);
    }
    buildContext().lane = -1;
  }

  if (arrows) {
    // k below is the position among car lanes, not the lane index. Lanes with arrows switched off
    // stay listed, so they still count when finding the outermost lanes.
    std::vector<int32_t> listed;
    for (int32_t i = 0; i < n; ++i)
      if (carLane(i)) listed.push_back(i);
    // Lanes are listed left to right along the road: at the start that is
    // the driver's right to left.
    const int32_t firstKind = d > 0.0f ? 3 : 4;
    // Kinds 3 and 4 are the straight pictures combined with right and left, as the turn flags
    // below show. At the road's start the first listed lane is the driver's rightmost, so it gets
    // 3.
    const int32_t lastKind = d > 0.0f ? 4 : 3;
    const float s = (paint.clearance + 4.0f) * d + c;
    for (size_t k = 0; k < listed.size(); ++k) {
      const int32_t i = listed[k];
      const ProfileLane& lane = slice.lanes[size_t(i)];
      if (!lane.arrows) continue;
      // Kind 0 stays for straight-only lanes, inner lanes and a lone lane without turn flags. Left
      // wins if both left and right are set. Three lanes with no flags at the road's far end get
      // 4, 0 and 3.
      int32_t kind = 0;
      if (lane.turns & TurnLeft)
        kind = (lane.turns & TurnStraight) ? 4 : 2;
      else if (lane.turns & TurnRight)
        kind = (lane.turns & TurnStraight) ? 3 : 1;
      else if (lane.turns == 0 && listed.size() >= 2 && k == 0)
        kind = firstKind;
      else if (lane.turns == 0 && listed.size() >= 2 && k + 1 == listed.size())
        kind = lastKind;
      buildContext().lane = i;
      paintDecal(mesh, curve, profile, kind, s, centre(i), rotation,
                 std::min(5.0f, width(i) * 0.7f / decalAspect(kind)), &stations);
    }
    buildContext().lane = -1;
  }
}

}  // namespace

std::vector<MarkLine> dashPattern(int32_t marking) {
  // The fields are offset, dashed, dash, gap and yellow. The helpers below take a copy, so these
  // two templates stay unchanged.
  const MarkLine solidWhite{0.0f, false, 0.0f, 0.0f, false};
  const MarkLine dashedWhite{0.0f, true, 3.0f, 6.0f, false};
  auto at = [](MarkLine line, float offset) {
    line.offset = offset;
    return line;
  };
  auto yellow = [](MarkLine line) {
    line.yellow = true;
    return line;
  };
  const float o = kDoubleLineOffset;
  switch (marking) {
    case MarkSolidWhite:
      return {solidWhite};
    case MarkDashedWhite:
      return {dashedWhite};
    case MarkShortDashWhite:
      return {MarkLine{0.0f, true, 1.0f, 1.2f, false}};
    case MarkDoubleWhite:
      return {at(solidWhite, -o), at(solidWhite, o)};
    case MarkSolidDashedWhite:
      return {at(solidWhite, -o), at(dashedWhite, o)};
    case MarkDashedSolidWhite:
      return {at(dashedWhite, -o), at(solidWhite, o)};
    case MarkSolidYellow:
      return {yellow(solidWhite)};
    case MarkDashedYellow:
      return {yellow(dashedWhite)};
    case MarkDoubleYellow:
      return {yellow(at(solidWhite, -o)), yellow(at(solidWhite, o))};
    case MarkSolidDashedYellow:
      return {yellow(at(solidWhite, -o)), yellow(at(dashedWhite, o))};
    case MarkDashedSolidYellow:
      return {yellow(at(dashedWhite, -o)), yellow(at(solidWhite, o))};
    default:
      // An empty list makes laneLines paint nothing for the mark.
      return {};
  }
}

EndPaint endPaintFor(const Network& network, int32_t endKind, bool crosswalk, bool stopLine,
                     uint32_t node) {
  EndPaint p;
  // A road that simply continues keeps the default end; one that ends without a junction gets just
  // a 0.3 m clearance.
  if (endKind == EndThrough) return p;
  if (endKind != EndJunction) {
    p.clearance = 0.3f;
    return p;
  }
  p.crosswalk = crosswalk;
  const Node* n = network.findNode(node);
  // An unknown node is treated as priority control and so takes the default branch, with a plain
  // stop line.
  switch (n ? n->control : ControlPriority) {
    case ControlAllWayStop:
      // The text depends on the road's stop line setting too: switching the line off removes both.
      p.stopLine = p.stopText = stopLine;
      p.arrows = false;
      break;
    case ControlYield:
      p.stopLine = p.giveWay = stopLine;
      break;
    case ControlRoundabout:
      p.stopLine = p.giveWay = stopLine;
      p.arrows = false;
      break;
    case ControlUncontrolled:
      p.arrows = false;
      break;
    default:
      p.stopLine = stopLine;
      break;
  }
  p.crosswalkAt = 0.6f;
  // The numbers fit together: the crossing covers 0.6 to 3.6, the stop line at 4.2 covers 3.98 to
  // 4.42, and lane lines begin at 4.55. Changing one, or kCrosswalkLength, means checking the
  // others.
  p.stopLineAt = p.crosswalk ? 4.2f : 0.9f;
  p.clearance = p.stopLine ? p.stopLineAt + 0.35f : p.crosswalk ? 3.9f : 0.5f;
  return p;
}

void buildRoadPaint(MeshData& mesh, const Network& network, const Road& road, const RoadGeo& geo,
                    float s0, float s1, bool withLaneLines) {
  const RoadCurve& curve = geo.curve;
  const Profile& profile = road.profile;
  // laneLines takes the front and back lanes without checking, so an empty profile must stop here.
  if (profile.lanes.empty()) return;
  EndPaint start = endPaintFor(network, geo.startKind, road.crosswalkA, road.stopLineA, road.a);
  EndPaint end = endPaintFor(network, geo.endKind, road.crosswalkB, road.stopLineB, road.b);
  const float usable = s1 - s0;
  if (usable < start.clearance + end.clearance) {
    // A road too short for both ends loses its cross paint, and each clearance shrinks to at most
    // a quarter. With 4.55 m at both ends of an 8 m road, each becomes 2 m and the middle 4 m keep
    // their lines. Arrows need no reset, as they require more than kArrowRoad.
    for (EndPaint* p : {&start, &end}) {
      p->crosswalk = p->stopLine = p->giveWay = p->stopText = false;
      p->clearance = std::min(p->clearance, usable / 4.0f);
    }
  }
  const float a = s0 + start.clearance;
  const float b = s1 - end.clearance;

  // Turning lane lines off affects this call alone; the other paint is still added.
  if (withLaneLines) laneLines(mesh, curve, profile, a, b);
  specialLanes(mesh, network, road, curve, a, b);
  for (const Area& area : network.areas)
    if (area.road == road.id && area.kind == AreaPainted && area.pts.size() >= 3)
      paintedArea(mesh, curve, profile, area);
  // Measured from s0 and s1, not a and b, because this paint fills the clearances. Lanes arriving
  // at the start run against s, hence -1 there and 1 at the end.
  if (geo.startKind == EndJunction) junctionEnd(mesh, road, curve, start, s0, 1.0f, -1, usable);
  if (geo.endKind == EndJunction) junctionEnd(mesh, road, curve, end, s1, -1.0f, 1, usable);
}

}  // namespace tarvane
