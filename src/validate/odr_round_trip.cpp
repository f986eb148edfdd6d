#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "import/xodr_map.h"
#include "model/enums.h"
#include "model/network.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_writer.h"
#include "validate/odr_read_back.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr double kFitTolerance = 0.05;
// Linked road ends further apart than this are a gap a simulator would see.
constexpr double kOdrGapTolerance = 0.02;
constexpr int32_t kOdrMaxGapFindings = 20;
// Written numbers carry far more digits than this.
constexpr double kOdrItemTolerance = 1e-4;
constexpr double kOdrNegativeWidth = -0.01;
// A lane border of a connecting road running this far against its road is
// a lane a simulator drives backwards or round a loop.
constexpr double kOdrBackwards = 0.01;
constexpr double kOdrLaneRunStep = 0.05;
constexpr int32_t kOdrLaneRunSamples = 400;
// A paramPoly3 that turns far is bounded in this many parts: one direction
// seldom covers it whole.
constexpr int32_t kOdrPieceParts = 8;
constexpr double kOdrHeadingReach = 1e4;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The system's folder for temporary files; empty when it names none.
std::string temporaryFolder() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string() : dir.string();
}

void exportFailed(std::vector<Finding>& findings, const std::string& error) {
  addFinding(findings, 0, "odr-export", "OpenDRIVE export failed: " + error, 0, 0, vec3(0.0f));
}

// A point of the file in the editor's axes: height up, north towards -z.
vec3 odrEditorPoint(const XodrPoint& p) { return vec3(float(p.x), float(p.z), float(-p.y)); }

vec3 odrReferencePoint(const XodrRoad& road, double s) {
  return odrEditorPoint(roadPoint(road, s, 0.0));
}

// The map road a file road was written for, from the writer's "road <id>"
// names; connecting roads and ring pieces name no map road.
struct OdrElement {
  int32_t kind = 0;
  uint32_t id = 0;
};
OdrElement odrRoadElement(const XodrRoad& road) {
  const uint32_t id = validation::odrRoadId(road.name);
  return id != 0 ? OdrElement{1, id} : OdrElement{};
}

double odrDistance(const XodrPoint& a, const XodrPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// Lane borders at road ends, each computed once: every connecting road of a
// junction links to the same end of its arm, and an arm may have thousands
// of lanes.
class OdrEndBorders {
 public:
  const std::vector<XodrLaneBorder>& at(const XodrRoad& road, bool atStart) {
    auto [it, added] = ends_.try_emplace({&road, atStart});
    if (added) it->second = laneBorders(road, atStart ? 0.0 : road.length);
    return it->second;
  }

 private:
  std::map<std::pair<const XodrRoad*, bool>, std::vector<XodrLaneBorder>> ends_;
};

// The border of lane id; borders come by ascending id, as their section's
// lanes do.
const XodrLaneBorder* odrBorder(const std::vector<XodrLaneBorder>& borders, int32_t id) {
  const auto it = std::lower_bound(borders.begin(), borders.end(), id,
                                   [](const XodrLaneBorder& b, int32_t v) { return b.id < v; });
  return it != borders.end() && it->id == id ? &*it : nullptr;
}

// How far apart two linked road ends are as a reader drives them: the
// borders of every lane linked across, inner to inner and outer to outer
// (lane offset and widths included); where no lane is linked, the centre
// lanes' line at a junction's road, else the outer edges of the two
// cross-sections, for the centre lanes of two one-way roads back to back
// lie on opposite edges of the one strip. The largest distance and where it
// lies on the first road (its reference line where no lane is linked).
struct OdrLinkGap {
  double gap = -1.0;
  XodrPoint at;
};
OdrLinkGap odrLinkGap(OdrEndBorders& ends, const XodrRoad& road, bool atStart,
                      const XodrRoad& other, bool otherAtStart) {
  const double s = atStart ? 0.0 : road.length;
  const double otherS = otherAtStart ? 0.0 : other.length;
  const std::vector<XodrLaneBorder>& mine = ends.at(road, atStart);
  const std::vector<XodrLaneBorder>& theirs = ends.at(other, otherAtStart);
  OdrLinkGap worst;
  auto measure = [&](double t, double otherT) {
    const XodrPoint a = roadPoint(road, s, t);
    const double d = odrDistance(a, roadPoint(other, otherS, otherT));
    if (d > worst.gap) worst = {d, a};
  };
  if (const XodrLaneSection* section = road.sectionAt(s)) {
    for (const XodrLane& lane : section->lanes) {
      const std::optional<int32_t> to = atStart ? lane.predecessor : lane.successor;
      if (lane.id == 0 || !to || *to == 0) continue;
      const XodrLaneBorder* a = odrBorder(mine, lane.id);
      const XodrLaneBorder* b = odrBorder(theirs, *to);
      if (!a || !b) continue;  // a link to a lane that is not there is another fault
      // Across an end to start link a lane keeps its side of lane 0, across
      // start to start or end to end it changes it: a link that goes the
      // other way (a lane written against its side's way carried on into a
      // lane that keeps it) meets its lane with its inner border outside.
      const bool keepsSide = (lane.id > 0) == (*to > 0);
      const bool turned = atStart == otherAtStart;
      if (keepsSide != turned) {
        measure(a->inner, b->inner);
        measure(a->outer, b->outer);
      } else {
        measure(a->inner, b->outer);
        measure(a->outer, b->inner);
      }
    }
  }
  if (worst.gap < 0.0 && (road.inJunction() || other.inJunction())) {
    // A junction's connection links the lanes of its roads.
    const XodrLaneBorder* a = odrBorder(mine, 0);
    const XodrLaneBorder* b = odrBorder(theirs, 0);
    measure(a ? a->inner : 0.0, b ? b->inner : 0.0);
  } else if (worst.gap < 0.0) {
    // Borders come by ascending id: the right edge first, the left last.
    auto edge = [](const std::vector<XodrLaneBorder>& borders, bool left) {
      if (borders.empty()) return 0.0;
      return left ? borders.back().outer : borders.front().outer;
    };
    // Start to start or end to end, one road's left edge meets the other's right.
    const bool turned = atStart == otherAtStart;
    measure(edge(mine, true), edge(theirs, !turned));
    measure(edge(mine, false), edge(theirs, turned));
    worst.at = roadPoint(road, s, 0.0);
  }
  return worst;
}

void checkOdrLink(const XodrMap& map, OdrEndBorders& ends, const XodrRoad& road,
                  const XodrLink& link, bool atStart, int32_t& gaps,
                  std::vector<Finding>& findings) {
  if (link.type != XodrLinkType::Road) return;
  const XodrRoad* other = map.road(link.id);
  if (!other) return;  // only junction connections to missing roads are reported
  const OdrLinkGap gap = odrLinkGap(ends, road, atStart, *other, link.contact != XodrContact::End);
  if (!(gap.gap > kOdrGapTolerance)) return;
  if (++gaps > kOdrMaxGapFindings) return;
  const OdrElement e = odrRoadElement(road);
  addFinding(findings, 0, "odr-gap",
             formatText("OpenDRIVE: road %s and road %s are linked but %.0f cm apart where "
                        "they meet.",
                        road.id.c_str(), other->id.c_str(), gap.gap * 100.0),
             e.kind, e.id, odrEditorPoint(gap.at));
}

// Samples every lane's width along each section: at most one finding per
// lane and section, at its first negative sample.
void checkOdrLaneWidths(const XodrRoad& road, std::vector<Finding>& findings) {
  for (const XodrLaneSection& section : road.sections) {
    const double s0 = section.s;
    const double e = road.sectionEnd(s0);
    if (e < s0) continue;
    const double step = std::max((e - s0) / 20.0, 1.0);
    for (const XodrLane& lane : section.lanes) {
      if (lane.id == 0) continue;
      // Multiples of the step, not a running sum, so that an end on the step
      // is sampled; the step bounds the count to 21.
      for (int32_t k = 0; k <= 20; ++k) {
        const double s = s0 + k * step;
        if (s > e) break;
        if (!(laneWidth(section, lane, s) < kOdrNegativeWidth)) continue;
        const OdrElement el = odrRoadElement(road);
        addFinding(findings, 0, "odr-negative-width",
                   "OpenDRIVE: lane " + std::to_string(lane.id) + " of road " + road.id +
                       " has a negative width.",
                   el.kind, el.id, odrReferencePoint(road, s));
        break;
      }
    }
  }
}

// A player places a road's signals and objects by their s on the road's own
// lanes and refuses the whole map over one beyond either end.
void checkOdrRoadItems(const XodrRoad& road, std::vector<Finding>& findings) {
  const auto beyond = [&](double s) {
    return !(s >= -kOdrItemTolerance) || s > road.length + kOdrItemTolerance;
  };
  const auto report = [&](const char* what, const std::string& id, double s) {
    const OdrElement el = odrRoadElement(road);
    addFinding(findings, 0, "odr-off-road",
               formatText("OpenDRIVE: %s %s of road %s lies at s %.2f, beyond the road's "
                          "%.2f m.",
                          what, id.c_str(), road.id.c_str(), s, road.length),
               el.kind, el.id, odrReferencePoint(road, std::clamp(s, 0.0, road.length)));
  };
  for (const XodrSignal& sig : road.signals) {
    if (beyond(sig.s)) report("signal", sig.id, sig.s);
  }
  for (const XodrObject& obj : road.objects) {
    if (beyond(obj.s)) {
      report("object", obj.id, obj.s);
      continue;
    }
    for (const XodrRepeat& r : obj.repeats) {
      if (!beyond(r.s) && !beyond(r.s + r.length)) continue;
      report("object", obj.id, beyond(r.s) ? r.s : r.s + r.length);
      break;
    }
  }
}

// The least and the most the records of a piecewise cubic reach for s
// from..to, whatever record is in force there: each record bounded over the
// whole span; 0 without records, as they evaluate. Infinite either way when
// a number is not finite.
std::pair<double, double> odrPolyRange(const std::vector<XodrPoly>& polys, double from, double to) {
  if (polys.empty()) return {0.0, 0.0};
  double least = kInfinity, most = -kInfinity;
  for (const XodrPoly& p : polys) {
    const double d = std::max(std::fabs(from - p.s), std::fabs(to - p.s));
    const double r = (std::fabs(p.b) + (std::fabs(p.c) + std::fabs(p.d) * d) * d) * d;
    least = std::min(least, p.a - r);
    most = std::max(most, p.a + r);
  }
  if (!std::isfinite(least) || !std::isfinite(most)) return {-kInfinity, kInfinity};
  return {least, most};
}

// How fast a plan-view piece moves with road s (at least) and turns (at
// most, radians a metre); false for kinds whose bound is not worked out.
struct OdrPieceBound {
  double speed = 0.0;
  double turn = 0.0;
};
bool odrPieceBound(const XodrGeometry& g, OdrPieceBound& out) {
  switch (g.kind) {
    case XodrGeometryKind::Line:
      out = {1.0, 0.0};
      return true;
    case XodrGeometryKind::Arc:
      out = {1.0, std::fabs(g.curvature)};
      return true;
    case XodrGeometryKind::ParamPoly3: {
      // p runs over 0..range, k = dp/ds. On each part of that range the
      // curve's speed in p is at least its derivative's share along the
      // direction it has mid-part, a quadratic in p; the cross product of its
      // first and second derivatives is a quadratic too. One part does for
      // a piece that turns little; one that turns far takes more.
      const double range = g.normalized ? 1.0 : g.length;
      const double k = g.normalized ? 1.0 / g.length : 1.0;
      auto du = [&](double p) { return g.bU + (2.0 * g.cU + 3.0 * g.dU * p) * p; };
      auto dv = [&](double p) { return g.bV + (2.0 * g.cV + 3.0 * g.dV * p) * p; };
      double least = 0.0;
      for (const int32_t parts : {1, kOdrPieceParts}) {
        least = kInfinity;
        for (int32_t part = 0; part < parts; ++part) {
          const double p0 = range * part / parts, p1 = range * (part + 1) / parts;
          const double phi = std::atan2(dv(0.5 * (p0 + p1)), du(0.5 * (p0 + p1)));
          const double cp = std::cos(phi), sp = std::sin(phi);
          const double q0 = g.bU * cp + g.bV * sp, q1 = 2.0 * (g.cU * cp + g.cV * sp),
                       q2 = 3.0 * (g.dU * cp + g.dV * sp);
          auto along = [&](double p) { return q0 + (q1 + q2 * p) * p; };
          least = std::min({least, along(p0), along(p1)});
          if (q2 != 0.0) {
            const double vertex = -q1 / (2.0 * q2);
            if (vertex > p0 && vertex < p1) least = std::min(least, along(vertex));
          }
        }
        if (least > 0.9 * std::hypot(du(0.5 * range), dv(0.5 * range))) break;
      }
      const double c0 = 2.0 * (g.bU * g.cV - g.bV * g.cU), c1 = 6.0 * (g.bU * g.dV - g.bV * g.dU),
                   c2 = 6.0 * (g.cU * g.dV - g.cV * g.dU);
      const double cross = std::fabs(c0) + (std::fabs(c1) + std::fabs(c2) * range) * range;
      if (!(least > 0.0) || !std::isfinite(cross) || !(k > 0.0) || !std::isfinite(k)) return false;
      out = {least * k, cross / (least * least) * k};
      return true;
    }
    case XodrGeometryKind::Spiral:
    case XodrGeometryKind::Poly3:
      return false;
  }
  return false;
}

// Whether checkOdrLaneRuns, sampling the road n + 1 times, certainly finds
// no border running backwards: a bound on every step between two samples
// proves each step moves every border forward along the road's heading at
// the later sample, so no run ever starts. With headings th, a border's
// point R + t N moves by (R_k - R_k-1) . T_k - t_k-1 sin(th_k - th_k-1)
// along T_k; the first term is at least the slowest speed over the step
// (less where a piece stands still past its end) times the cosine of the
// most the heading turns within it, less the jumps between pieces. False
// wherever that is not proven; the samples then decide.
bool odrLaneRunsForward(const XodrRoad& road, int32_t n) {
  const double length = road.length;
  const std::vector<XodrGeometry>& pieces = road.geometries;
  if (!(length > 0.0) || !std::isfinite(length) || pieces.empty() || road.sections.empty())
    return false;
  // Every section has the same lanes, so each border's run always goes on
  // from the sample before.
  const std::vector<XodrLane>& first = road.sections.front().lanes;
  for (size_t k = 0; k < road.sections.size(); ++k) {
    const XodrLaneSection& section = road.sections[k];
    if (k > 0 && !(road.sections[k - 1].s <= section.s)) return false;
    if (section.lanes.size() != first.size()) return false;
    for (size_t i = 0; i < first.size(); ++i)
      if (section.lanes[i].id != first[i].id) return false;
  }
  // Pieces: each in force from its s to the next one's, the first from 0.
  double slowest = kInfinity, fastestTurn = 0.0, standing = 0.0, jumps = 0.0, turns = 0.0;
  double scale = length;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const XodrGeometry& g = pieces[i];
    OdrPieceBound bound;
    if (!(g.length > 0.0) || !std::isfinite(g.length) || !odrPieceBound(g, bound)) return false;
    const double from = i == 0 ? 0.0 : g.s;
    const double to = i + 1 < pieces.size() ? pieces[i + 1].s : length;
    if (!(from < to) || !(from >= 0.0) || !(to <= length)) return false;
    // Headings far from 0 lose the precision the margin below rests on.
    const double headingReach =
        std::fabs(g.hdg) + (g.kind == XodrGeometryKind::Arc ? bound.turn * g.length : kPiD);
    if (!(headingReach < kOdrHeadingReach)) return false;
    slowest = std::min(slowest, bound.speed);
    fastestTurn = std::max(fastestTurn, bound.turn);
    // Before its start and past its end a piece stands at that end.
    standing += std::max(0.0, g.s - from) + std::max(0.0, to - g.s - g.length);
    scale = std::max(scale, std::fabs(g.x) + std::fabs(g.y) + g.length);
    if (g.kind == XodrGeometryKind::ParamPoly3) {
      const double range = g.normalized ? 1.0 : std::max(g.length, 1.0);
      scale = std::max(scale,
                       std::fabs(g.x) + std::fabs(g.y) +
                           (std::fabs(g.aU) + std::fabs(g.bU) + std::fabs(g.cU) + std::fabs(g.dU) +
                            std::fabs(g.aV) + std::fabs(g.bV) + std::fabs(g.cV) + std::fabs(g.dV)) *
                               range * range * range);
    }
    if (i + 1 < pieces.size()) {
      const XodrPose end = geometryPose(g, to - g.s);
      const XodrPose next = geometryPose(pieces[i + 1], 0.0);
      jumps += std::hypot(next.x - end.x, next.y - end.y);
      turns += std::fabs(std::remainder(next.hdg - end.hdg, 2.0 * kPiD));
    }
  }
  // The furthest any border lies from the reference line: from the lane
  // offset's range, each side's widths added outwards, as the borders are.
  const auto [offsetLeast, offsetMost] = odrPolyRange(road.laneOffset, 0.0, length);
  double across = std::max(std::fabs(offsetLeast), std::fabs(offsetMost));
  // Every width summed, for the rounding of borders added up from them.
  double reach = across;
  for (size_t k = 0; k < road.sections.size(); ++k) {
    const XodrLaneSection& section = road.sections[k];
    const double from = (k == 0 ? 0.0 : section.s) - section.s;
    const double to = (k + 1 < road.sections.size() ? road.sections[k + 1].s : length) - section.s;
    // Lanes ascend by id: the left ones outwards after the centre lane, the
    // right ones outwards before it.
    double least = offsetLeast, most = offsetMost;
    for (const XodrLane& lane : section.lanes) {
      if (lane.id <= 0) continue;
      const auto [low, high] = odrPolyRange(lane.widths, from, to);
      least += low;
      most += high;
      across = std::max({across, std::fabs(least), std::fabs(most)});
      reach += std::max(std::fabs(low), std::fabs(high));
    }
    least = offsetLeast;
    most = offsetMost;
    for (auto lane = section.lanes.rbegin(); lane != section.lanes.rend(); ++lane) {
      if (lane->id >= 0) continue;
      const auto [low, high] = odrPolyRange(lane->widths, from, to);
      least -= high;
      most -= low;
      across = std::max({across, std::fabs(least), std::fabs(most)});
      reach += std::max(std::fabs(low), std::fabs(high));
    }
  }
  scale += reach;
  // Room for the rounding of the samples and of this bound, far above either.
  const double step = length / n;
  const double turn = fastestTurn * step * (1.0 + 1e-9) + turns;
  if (!std::isfinite(scale) || !(turn < 1.0)) return false;
  const double forward =
      slowest * (step * (1.0 - 1e-9) - standing) * std::cos(turn) - jumps - across * std::sin(turn);
  return forward > 1e-9 * scale;
}

// Follows every lane border of a connecting road along it: one finding per
// road, for the lane whose border runs furthest against the road.
void checkOdrLaneRuns(const XodrMap& map, const XodrRoad& road, std::vector<Finding>& findings) {
  const int32_t n = std::clamp(int32_t(road.length / kOdrLaneRunStep), 20, kOdrLaneRunSamples);
  if (odrLaneRunsForward(road, n)) return;
  struct Run {
    double x = 0.0, y = 0.0, run = 0.0;
    bool fresh = true;
  };
  // A run per lane id and border (inner, outer), shared by the sections
  // that have the lane; slots[section][lane in section] is its first.
  std::vector<std::vector<size_t>> slots(road.sections.size());
  std::map<int32_t, size_t> slotOfLane;
  for (size_t k = 0; k < road.sections.size(); ++k)
    for (const XodrLane& lane : road.sections[k].lanes)
      slots[k].push_back(slotOfLane.try_emplace(lane.id, 2 * slotOfLane.size()).first->second);
  std::vector<Run> runs(2 * slotOfLane.size());
  std::vector<XodrLaneBorder> borders;
  double worst = 0.0, worstS = 0.0;
  int32_t worstLane = 0;
  for (int32_t k = 0; k <= n; ++k) {
    const double s = road.length * k / n;
    const XodrPose pose = referencePose(road, s);
    const double c = std::cos(pose.hdg), sn = std::sin(pose.hdg);
    const XodrLaneSection* section = road.sectionAt(s);
    laneBorders(road, s, borders);
    for (size_t i = 0; i < borders.size(); ++i) {
      const XodrLaneBorder& b = borders[i];
      if (b.id == 0) continue;
      for (int32_t side = 0; side < 2; ++side) {
        const double t = side == 0 ? b.inner : b.outer;
        const double x = pose.x - t * sn, y = pose.y + t * c;
        Run& r = runs[slots[size_t(section - road.sections.data())][i] + size_t(side)];
        if (!r.fresh) {
          const double dx = x - r.x, dy = y - r.y;
          r.run = dx * c + dy * sn < 0.0 ? r.run + std::hypot(dx, dy) : 0.0;
          if (r.run > worst) {
            worst = r.run;
            worstS = s;
            worstLane = b.id;
          }
        }
        r.fresh = false;
        r.x = x;
        r.y = y;
      }
    }
  }
  if (!(worst > kOdrBackwards)) return;
  // The turn's inner edge at either end: the border furthest to the side
  // it turns to.
  OPose inner[2];
  for (int32_t k = 0; k < 2; ++k) {
    const XodrPose pose = referencePose(road, k == 0 ? 0.0 : road.length);
    inner[k].x = pose.x;
    inner[k].y = pose.y;
    inner[k].hdg = pose.hdg;
  }
  const bool left = std::remainder(inner[1].hdg - inner[0].hdg, 2.0 * kPiD) > 0.0;
  for (int32_t k = 0; k < 2; ++k) {
    double edge = 0.0;
    bool first = true;
    for (const XodrLaneBorder& b : laneBorders(road, k == 0 ? 0.0 : road.length))
      for (const double t : {b.inner, b.outer}) {
        edge = first ? t : (left ? std::max(edge, t) : std::min(edge, t));
        first = false;
      }
    inner[k] = shiftPoseLeft(inner[k], edge);
  }
  // The file's junction id, and the name that says which node it is when
  // the two differ (the export's report names the node).
  std::string junctionText = road.junction;
  const XodrJunction* junction = map.junction(road.junction);
  if (junction && !junction->name.empty() && junction->name != "junction " + road.junction)
    junctionText += " (\"" + junction->name + "\")";
  const OdrElement e = odrRoadElement(road);
  addFinding(findings, 0, "odr-backwards",
             formatText("OpenDRIVE: lane %d of road %s runs %.0f cm backwards in junction %s: %s; "
                        "the turn is too sharp for the room its node leaves.",
                        worstLane, road.id.c_str(), worst * 100.0, junctionText.c_str(),
                        sharpTurnShape(inner[0], inner[1]).c_str()),
             e.kind, e.id, odrReferencePoint(road, worstS));
}

void checkOdrConnection(const XodrMap& map, const XodrJunction& junction,
                        const XodrConnection& connection, std::vector<Finding>& findings) {
  const XodrRoad* incoming = map.road(connection.incomingRoad);
  const XodrRoad* connecting = map.road(connection.connectingRoad);
  if (!incoming || !connecting) {
    addFinding(
        findings, 0, "odr-bad-connection",
        "OpenDRIVE: junction " + junction.id + " has a connection to a road that does not exist.",
        0, 0, vec3(0.0f));
    return;
  }
  // The connecting road's start meets the incoming road at the end its
  // predecessor link names.
  const bool atEnd = connecting->predecessor.contact == XodrContact::End;
  const XodrLaneSection* from = incoming->sectionAt(atEnd ? incoming->length : 0.0);
  const XodrLaneSection* to = connecting->sectionAt(0.0);
  for (const XodrLaneLink& link : connection.laneLinks) {
    if (from && from->lane(link.from) && to && to->lane(link.to)) continue;
    addFinding(findings, 0, "odr-bad-lane-link",
               "OpenDRIVE: junction " + junction.id + " links lane " + std::to_string(link.from) +
                   " to a lane that does not exist.",
               0, 0, odrReferencePoint(*connecting, 0.0));
  }
}

// Where traffic goes on from a lane as a reader follows the file's links:
// lane `lane` of road `road`, leaving it at its end (or its start).
struct OdrLaneStep {
  const XodrRoad* road = nullptr;
  int32_t lane = 0;
  bool atEnd = true;
};

// Where a lane of a road arriving at a junction goes on: the lanes of the
// connecting roads it is linked to, each with whether it is entered at its
// start, in the file's order of connections and lane links.
struct OdrLaneEntry {
  const XodrRoad* road = nullptr;
  int32_t lane = 0;
  bool atStart = true;
};

// The connections of each junction of a file by incoming road and lane,
// built on first use: a walk through a junction of many lanes looks up one
// lane's links, not every connection of the junction.
class OdrConnectionIndex {
 public:
  explicit OdrConnectionIndex(const XodrMap& map) : map_(map) {}

  const std::vector<OdrLaneEntry>* entries(const XodrJunction& junction, const XodrRoad* incoming,
                                           int32_t lane) {
    auto [at, added] = junctions_.try_emplace(&junction);
    ByLane& byLane = at->second;
    if (added)
      for (const XodrConnection& c : junction.connections) {
        const XodrRoad* from = map_.road(c.incomingRoad);
        if (!from) continue;
        const XodrRoad* via = map_.road(c.connectingRoad);
        for (const XodrLaneLink& l : c.laneLinks)
          byLane[{from, l.from}].push_back({via, l.to, c.contact != XodrContact::End});
      }
    const auto found = byLane.find({incoming, lane});
    return found == byLane.end() ? nullptr : &found->second;
  }

 private:
  using ByLane = std::map<std::pair<const XodrRoad*, int32_t>, std::vector<OdrLaneEntry>>;
  const XodrMap& map_;
  std::map<const XodrJunction*, ByLane> junctions_;
};

// The map roads' lanes that traffic leaving the lane at that end reaches
// through road links, junction connections and the roads the writer makes
// in junctions and rings (those that name no map road), as (road id, lane,
// entered at its start).
std::set<std::tuple<std::string, int32_t, bool>> odrLanesReached(const XodrMap& map,
                                                                 OdrConnectionIndex& index,
                                                                 OdrLaneStep first) {
  std::set<std::tuple<std::string, int32_t, bool>> reached, seen;
  std::vector<OdrLaneStep> todo = {first};
  auto enter = [&](const XodrRoad* road, int32_t lane, bool atStart) {
    if (!road || lane == 0) return;
    if (validation::odrRoadId(road->name) != 0) {
      reached.insert({road->id, lane, atStart});
      return;
    }
    if (seen.insert({road->id, lane, atStart}).second) todo.push_back({road, lane, atStart});
  };
  // Rings have a piece per arm: the walk ends after every road is passed.
  for (size_t n = 0; !todo.empty() && n <= 4 * map.roads.size() + 8; ++n) {
    const OdrLaneStep step = todo.back();
    todo.pop_back();
    const XodrLink& link = step.atEnd ? step.road->successor : step.road->predecessor;
    if (link.type == XodrLinkType::Road) {
      const XodrLaneSection* section = step.road->sectionAt(step.atEnd ? step.road->length : 0.0);
      const XodrLane* lane = section ? section->lane(step.lane) : nullptr;
      const std::optional<int32_t> next =
          lane ? (step.atEnd ? lane->successor : lane->predecessor) : std::nullopt;
      if (next) enter(map.road(link.id), *next, link.contact != XodrContact::End);
    } else if (link.type == XodrLinkType::Junction) {
      const XodrJunction* junction = map.junction(link.id);
      if (!junction) continue;
      if (const std::vector<OdrLaneEntry>* on = index.entries(*junction, step.road, step.lane))
        for (const OdrLaneEntry& e : *on) enter(e.road, e.lane, e.atStart);
    }
  }
  return reached;
}

bool carriesTraffic(const Road& road, int32_t lane) {
  if (lane < 0 || size_t(lane) >= road.profile.lanes.size()) return false;
  const int32_t type = road.profile.lanes[size_t(lane)].type;
  return type == LaneDriving || type == LaneBus;
}

// A lane of the file at one end of its road that is wide enough there for
// traffic (the writer leaves lanes of 0.3 m or less out of junctions).
bool odrLaneOpen(const XodrRoad& road, int32_t lane, bool atEnd) {
  const double s = atEnd ? road.length : 0.0;
  const XodrLaneSection* section = road.sectionAt(s);
  const XodrLane* l = section ? section->lane(lane) : nullptr;
  return l && laneWidth(*section, *l, s) > 0.3;
}

}  // namespace

void checkOdrMovements(const Network& network, const GeoCache& cache, const OdrStats& stats,
                       const XodrMap& map, std::vector<Finding>& findings) {
  OdrConnectionIndex index(map);
  for (const Node& node : network.nodes) {
    if (node.split) continue;
    // A dead end is written as the end of its road: its turns stay in the map.
    int32_t ends = 0;
    for (const uint32_t id : network.roadsAtNode(node.id)) {
      const Road* road = network.findRoad(id);
      if (!road || !stats.roadMap.count(id)) continue;
      ends += (road->a == node.id ? 1 : 0) + (road->b == node.id ? 1 : 0);
    }
    if (ends < 2) continue;
    const std::vector<LaneConnection> connections =
        laneConnections(network, cache, node.id, false, false, false);
    if (connections.empty()) continue;
    // A ring takes every arm's lanes in its own lanes: the roads count there.
    const bool ring = node.control == ControlRoundabout;
    int32_t movements = 0, lost = 0;
    for (const LaneConnection& c : connections) {
      const auto from = stats.roadMap.find(c.fromRoad);
      const auto to = stats.roadMap.find(c.toRoad);
      const Road* fromMap = network.findRoad(c.fromRoad);
      const Road* toMap = network.findRoad(c.toRoad);
      if (from == stats.roadMap.end() || to == stats.roadMap.end() || !fromMap || !toMap) continue;
      if (!carriesTraffic(*fromMap, c.fromLane) || !carriesTraffic(*toMap, c.toLane)) continue;
      const std::vector<int32_t>& fromIds = from->second.laneIds;
      const std::vector<int32_t>& toIds = to->second.laneIds;
      if (size_t(c.fromLane) >= fromIds.size() || size_t(c.toLane) >= toIds.size()) continue;
      const XodrRoad* fromRoad = map.road(std::to_string(from->second.road));
      const XodrRoad* toRoad = map.road(std::to_string(to->second.road));
      const int32_t fromLane = fromIds[size_t(c.fromLane)], toLane = toIds[size_t(c.toLane)];
      if (!fromRoad || !toRoad || fromLane == 0 || toLane == 0) continue;
      if (!odrLaneOpen(*fromRoad, fromLane, c.fromAtEnd != 0) ||
          !odrLaneOpen(*toRoad, toLane, c.toAtEnd != 0))
        continue;
      ++movements;
      bool found = false;
      for (const auto& [road, lane, atStart] :
           odrLanesReached(map, index, {fromRoad, fromLane, c.fromAtEnd != 0}))
        if (road == toRoad->id && atStart == (c.toAtEnd == 0) && (ring || lane == toLane))
          found = true;
      if (!found) ++lost;
    }
    if (lost == 0) continue;
    addFinding(findings, 0, "odr-lost-connection",
               formatText("OpenDRIVE: the file loses %d of the %d lane connections of junction %u.",
                          lost, movements, node.id),
               2, node.id, node.pos);
  }
}

void checkOdrLaneWays(const Network& network, const OdrStats& stats, const XodrMap& map,
                      int32_t revMinor, std::vector<Finding>& findings) {
  for (const Road& road : network.roads) {
    const auto ref = stats.roadMap.find(road.id);
    if (ref == stats.roadMap.end()) continue;
    const XodrRoad* written = map.road(std::to_string(ref->second.road));
    const XodrLaneSection* section = written ? written->sectionAt(written->length / 2.0) : nullptr;
    if (!section) continue;
    const std::vector<int32_t>& ids = ref->second.laneIds;
    std::vector<int32_t> turned;
    for (size_t i = 0; i < road.profile.lanes.size() && i < ids.size(); ++i) {
      const XodrLane* lane = section->lane(ids[i]);
      if (!lane || ids[i] == 0 || !carriesTraffic(road, int32_t(i)) ||
          road.profile.lanes[i].dir == 0 || lane->direction == XodrLaneDirection::Both)
        continue;
      // Its side's way under the road's rule, unless the lane says otherwise.
      int32_t way = (ids[i] < 0) != written->leftHandTraffic ? 1 : -1;
      if (lane->direction == XodrLaneDirection::Reversed) way = -way;
      if (way != road.profile.lanes[i].dir) turned.push_back(int32_t(i));
    }
    if (turned.empty()) continue;
    std::string list;
    for (size_t k = 0; k < turned.size(); ++k)
      list += (k == 0                   ? ""
               : k + 1 == turned.size() ? " and "
                                        : ", ") +
              std::to_string(turned[k] + 1);
    const bool one = turned.size() == 1;
    addFinding(
        findings, 1, "odr-lane-way",
        formatText("Road %u: %s %s %s back from OpenDRIVE 1.%d running the other way: "
                   "before 1.8 a lane runs the way its side does under its road's rule "
                   "(1.8 writes each lane's way).",
                   road.id, one ? "lane" : "lanes", list.c_str(), one ? "reads" : "read", revMinor),
        1, road.id, odrReferencePoint(*written, written->length / 2.0), turned.front());
  }
}

void checkReadBackOpenDrive(const XodrMap& map, std::vector<Finding>& findings) {
  // Roads and junctions are kept by id text in byte order already.
  int32_t gaps = 0;
  OdrEndBorders ends;
  for (const auto& [id, road] : map.roads) {
    checkOdrLink(map, ends, road, road.predecessor, true, gaps, findings);
    checkOdrLink(map, ends, road, road.successor, false, gaps, findings);
    checkOdrLaneWidths(road, findings);
    checkOdrRoadItems(road, findings);
    if (road.inJunction()) checkOdrLaneRuns(map, road, findings);
  }
  for (const auto& [id, junction] : map.junctions) {
    std::vector<const XodrConnection*> connections;
    for (const XodrConnection& c : junction.connections) connections.push_back(&c);
    std::stable_sort(
        connections.begin(), connections.end(),
        [](const XodrConnection* a, const XodrConnection* b) { return a->id < b->id; });
    for (const XodrConnection* c : connections) checkOdrConnection(map, junction, *c, findings);
  }
}

void readBackOpenDrive(const std::string& path, std::vector<Finding>& findings) {
  XodrMap map;
  readBackOpenDrive(path, findings, map);
}

bool readBackOpenDrive(const std::string& path, std::vector<Finding>& findings, XodrMap& map) {
  std::string failure;
  bool read = false;
  try {
    map = readXodrFile(path);
    read = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Nothing of the export outlives the check.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!read) {
    addFinding(findings, 0, "odr-read", "OpenDRIVE: the exported file cannot be read: " + failure,
               0, 0, vec3(0.0f));
    return false;
  }
  profileMark("odr parse");
  checkReadBackOpenDrive(map, findings);
  return true;
}

void checkOpenDriveRoundTrip(const Network& network, const GeoCache& cache,
                             std::vector<Finding>& findings) {
  // A file of its own, created exclusively: a fixed name in a shared folder
  // could be redirected by a planted link, and two runs would clash.
  const std::string dir = temporaryFolder();
  if (dir.empty()) {
    exportFailed(findings, "no folder for temporary files");
    return;
  }
  std::string path = dir + "/tarvane_validate_XXXXXX.xodr";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) {
    exportFailed(findings,
                 "cannot create a temporary file in " + dir + ": " + std::strerror(errno));
    return;
  }
  close(fd);
  path = name.data();

  OdrOptions options;
  options.revMinor = 6;
  options.scratchFile = true;  // read back and removed here: no need to last
  OdrStats stats;
  std::string error;
  profileMark(nullptr);
  const bool written = exportOpenDrive(network, cache, path, &error, &stats, options);
  profileMark("odr write");
  if (!written) {
    // The file was made here, before the writer ran: do not leave it behind.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    exportFailed(findings, error);
    return;
  }
  if (stats.maxDeviation > kFitTolerance)
    addFinding(findings, 1, "odr-fit",
               formatText("OpenDRIVE: a reference line is up to %.0f cm off its road (curves "
                          "fitted as lines / arcs / spirals).",
                          stats.maxDeviation * 100.0),
               0, 0, vec3(0.0f));
  XodrMap map;
  if (readBackOpenDrive(path, findings, map)) {
    profileMark("odr read");
    checkOdrMovements(network, cache, stats, map, findings);
    checkOdrLaneWays(network, stats, map, options.revMinor, findings);
    profileMark("odr moves");
  }
}

}  // namespace tarvane
