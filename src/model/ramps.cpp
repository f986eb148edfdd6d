/*
 * Adds exits, entrances and lane splits to a road. The profile first settles the site: the lane,
 * the side, and how far across the new road's middle lies; the curve is then sampled from there.
 * addRamp drives the build: it copies the map, turns the road round if the lane runs against it,
 * and hands over to RampBuild. Exits and lane splits go through branchRoad, while an entrance
 * makes its own split and road. Failure comes back as id 0, on which addRamp restores the copy.
 */
#include "model/ramps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "model/enums.h"
#include "model/network.h"
#include "model/refusal.h"

namespace tarvane {

namespace {

constexpr float kWalkShare = 0.9f;  // a lane walked over to reach the outer one is this wide
constexpr float kMinCurve = 20.0f;  // shortest ramp curve and smallest radius
constexpr float kMaxAngle = 120.0f;
constexpr float kCurveStep = 20.0f;
constexpr float kCurveEndGap = 5.0f;  // no sample this close before the far end
constexpr float kBranchEndClearance = 2.0f;
constexpr float kBranchStartClear = 3.0f;  // drawn points this near the branch start are dropped
constexpr float kBranchAhead = 40.0f;
constexpr float kBranchAside = 14.0f;
constexpr float kGoreEndClearance = 4.0f;
constexpr float kWalkStep = 2.0f;
constexpr float kWalkEnd = 2.0f;
constexpr float kMinAuxLane = 8.0f;  // shortest deceleration or acceleration lane with taper
constexpr float kShortTaperShare = 0.4f;
constexpr float kShortestTaper = 5.0f;
constexpr float kMinTaken = 0.01f;
constexpr float kTaperPerMetre = 8.0f;
constexpr float kMinEdgeTaper = 20.0f;
constexpr float kMaxEdgeTaper = 60.0f;

struct RampKindRow {
  const char* label;
  const char* help;
};
constexpr RampKindRow kRampKinds[kRampKindCount] = {
    {"Exit",
     "A deceleration lane opens beside the outer lane; at the gore (where you click) the ramp "
     "leaves on a curve."},
    {"Entrance",
     "The ramp joins at the gore (where you click) as an acceleration lane, which then tapers "
     "away."},
    {"Lane split",
     "The lane you click and those beyond it leave as their own road: a motorway fork."},
};

int32_t kindOf(const RampOptions& o) { return std::clamp(o.kind, 0, kRampKindCount - 1); }

// A copy of the ramp lane for new lanes: no lights, trees or turns.
ProfileLane plainCopy(ProfileLane lane) {
  lane.lightsLeft = lane.lightsRight = lane.treesLeft = lane.treesRight = false;
  lane.turns = 0;
  return lane;
}

// Gives a unit vector along the ground; `fallback` serves when the vector has hardly any
// horizontal part or is no number.
vec3 flatUnit(vec3 v, vec3 fallback) {
  const vec3 f(v.x, 0.0f, v.z);
  const float len = glm::length(f);
  return len > 1e-6f ? f / len : fallback;
}

std::string shortenedNote(const char* what, float M, float N) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s lane shortened to %.0f m (+ %.0f m taper) to fit", what,
                double(M), double(N));
  return buf;
}

void addTakenNote(std::string& note, float taken, const std::string& names) {
  if (!(taken > kMinTaken)) return;
  if (!note.empty()) note += "; ";
  note += formatOneDecimal(taken) + " m taken from the " + names;
}

}  // namespace

const char* rampKindLabel(int32_t kind) {
  return kRampKinds[std::clamp(kind, 0, kRampKindCount - 1)].label;
}

const char* rampKindHelp(int32_t kind) {
  return kRampKinds[std::clamp(kind, 0, kRampKindCount - 1)].help;
}

// ---- Where a ramp goes --------------------------------------------------------------------

bool Profile::rampSite(int32_t lane, float s, const RampOptions& options, RampSite& out,
                       std::string* error) const {
  const Refusal refuse{error, false};
  const int32_t n = int32_t(lanes.size());
  if (lane < 0 || lane >= n) return refuse("No such lane.");
  const ProfileLane& picked = lanes[size_t(lane)];
  if (!picked.hasTraffic() || picked.dir == 0)
    return refuse("Pick a driving lane: ramps leave from and join the traffic.");
  RampSite site;
  site.dir = picked.dir > 0 ? 1 : -1;
  site.side = laneSide(lane);
  site.lanes = std::clamp(options.lanes, 1, 3);
  const bool split = kindOf(options) == LaneSplit;
  // Exits and entrances walk outwards to the last neighbouring lane with traffic the same way, so
  // a click on an inner lane still puts the ramp at the edge. A 3.5 m neighbour must be wider than
  // 3.15 m at `s`, so one still opening there ends the walk.
  int32_t at = lane;
  while (!split) {
    const int32_t next = at + site.side;
    if (next < 0 || next >= n) break;
    const ProfileLane& q = lanes[size_t(next)];
    if (!q.hasTraffic() || q.dir != picked.dir || !(laneWidthAt(next, s) > kWalkShare * q.width))
      break;
    at = next;
  }
  site.lane = at;
  float O = 0.0f;
  for (int32_t k = at + site.side; k >= 0 && k < n; k += site.side) {
    site.outer.push_back(k);
    O += lanes[size_t(k)].width;
  }
  site.width = lanes[size_t(at)].width;
  site.taper = standardTaperLength(site.width);
  // `b` is the edge where the new road begins and `f` its signed width. With the outer lane's
  // right edge at 5.25, one 3.5 m ramp lane and a 2.5 m shoulder beyond, t = 5.25 + 6 / 2 = 8.25.
  // A split starts from the near edge of its lane, as that lane leaves too.
  float b = 0.0f;
  float f = 0.0f;
  if (split) {
    b = boundaryAt(site.side > 0 ? at : at + 1, s);
    f = float(site.side) * (O + site.width);
  } else {
    b = boundaryAt(site.side > 0 ? at + 1 : at, s);
    f = float(site.side) * (O + float(site.lanes) * site.width);
  }
  site.t = b + f / 2.0f;
  out = std::move(site);
  return true;
}

std::vector<vec3> rampCurvePoints(vec3 P, vec3 tangent, vec3 lateral, int32_t side,
                                  const RampOptions& options) {
  // Written so that values that are no number fall back to the limits.
  const float L = options.rampLength > kMinCurve ? options.rampLength : kMinCurve;
  const float R = options.radius > kMinCurve ? options.radius : kMinCurve;
  const float theta =
      glm::radians(options.angle > 0.0f ? std::min(options.angle, kMaxAngle) : 0.0f);
  // The ramp bends for `arc` metres and then runs straight. A 50 m radius through 30 degrees bends
  // for about 26 m, so the sample at 20 m lies on the bend and the next on the straight.
  const float arc = theta * R;
  const bool entrance = kindOf(options) == Entrance;
  const vec3 u = flatUnit(tangent, vec3(1.0f, 0.0f, 0.0f));
  const vec3 n = flatUnit(lateral, planSide(u)) * (side < 0 ? -1.0f : 1.0f);
  // Position `d` metres along the curve, seen from P: K forwards, Q aside. Both branches agree at
  // d = arc, so the bend runs into the straight without a jump.
  auto at = [&](float d) {
    float K = 0.0f;
    float Q = 0.0f;
    if (arc >= d) {
      K = R * std::sin(d / R);
      Q = R * (1.0f - std::cos(d / R));
    } else {
      K = R * std::sin(theta) + (d - arc) * std::cos(theta);
      Q = R * (1.0f - std::cos(theta)) + (d - arc) * std::sin(theta);
    }
    const float f = std::clamp(d / L, 0.0f, 1.0f);
    const float y = options.rise * f * f * (3.0f - 2.0f * f);
    if (entrance) K = -K;
    vec3 p = P + u * K + n * Q;
    p.y += y;
    return p;
  };
  std::vector<vec3> points;
  // P itself is left out. L = 104 gives samples at 20, 40, 60, 80 and 104: the one at 100 is too
  // close to the end and is dropped. The end point is added in any case, so the list has at least
  // one point.
  for (int32_t k = 1; kCurveStep * float(k) < L - kCurveEndGap && k < kMaxRoadSteps; ++k)
    points.push_back(at(kCurveStep * float(k)));
  points.push_back(at(L));
  if (entrance) std::reverse(points.begin(), points.end());
  return points;
}

bool Network::rampCurve(uint32_t roadId, int32_t lane, float s, const RampOptions& options,
                        std::vector<vec3>& points, std::string* error) const {
  const Road* road = roadId ? findRoad(roadId) : nullptr;
  if (!road) return false;
  RampSite site;
  if (!road->profile.rampSite(lane, s, options, site, error)) return false;
  const RoadCurve curve = buildRoadCurve(*road);
  const float at = s > 0.0f ? std::min(s, curve.length) : 0.0f;
  const CurveFrame F = curve.frameAt(at);
  const vec3 P = F.pos + F.lateral * site.t;
  // For a lane against the road's direction both axes are turned and the side's sign with them.
  // Across the road the two changes cancel, so the curve stays on the same side and just runs the
  // other way.
  const float dir = float(site.dir);
  points = rampCurvePoints(P, F.tangent * dir, F.lateral * dir, site.dir * site.side, options);
  if (kindOf(options) == Entrance)
    points.push_back(P);
  else
    points.insert(points.begin(), P);
  return true;
}

// ---- Branching lanes off ---------------------------------------------------------------------

uint32_t Network::branchRoad(uint32_t roadId, int32_t lane, float s,
                             const std::vector<vec3>& points, std::string* error) {
  // Cuts lanes off at `s` and leads them along `points`, the last of which becomes the far end.
  // The checks run before splitRoad, so a refusal among them changes nothing here; what a caller
  // altered beforehand is for the caller to undo, as addRamp does.
  const Refusal refuse{error, 0u};
  const Road* road = roadId ? findRoad(roadId) : nullptr;
  if (!road) return refuse("No such road.");
  const int32_t n = int32_t(road->profile.lanes.size());
  if (n < 2) return refuse("A road needs at least two lanes to branch one off.");
  if (lane < 0 || lane >= n) return refuse("No such lane.");
  const RoadCurve curve = buildRoadCurve(*road);
  if (!(s >= kBranchEndClearance && s <= curve.length - kBranchEndClearance))
    return refuse("Branch further from the road's ends (at least 2 m).");
  if (points.empty()) return refuse("Draw where the new road goes.");
  const CurveFrame F = curve.frameAt(s);
  std::vector<float> B;
  road->profile.boundariesAt(s, B);
  // The last point decides the side, measured across the road from the middle of the picked lane.
  // With four lanes and lane 2 picked, going right takes lanes 2 and 3, going left takes 0 to 2.
  const bool right =
      glm::dot(points.back() - F.pos, F.lateral) > (B[size_t(lane)] + B[size_t(lane) + 1]) / 2.0f;
  const int32_t first = right ? lane : 0;
  const int32_t last = right ? n - 1 : lane;
  if (first == 0 && last == n - 1)
    return refuse("That would branch off every lane; pick a lane nearer the edge.");

  // The split, the branch and its far node.
  if (!idsLeft(splitRoadIds(roadId) + 2)) return refuse(noIdLeftText());
  const Road saved = *road;
  uint32_t firstId = 0;
  uint32_t secondId = 0;
  const uint32_t node = splitRoad(roadId, s, &firstId, &secondId);
  if (!node) return refuse("Could not split the road.");
  Node* split = findNode(node);
  split->split = true;
  split->trunk = firstId;

  Road* second = findRoad(secondId);
  second->profile = right ? Profile::subProfile(second->profile, 0, lane - 1)
                          : Profile::subProfile(second->profile, lane + 1, n - 1);

  Road branch = saved;
  branch.id = nextId++;
  branch.profile = Profile::subProfile(saved.profile, first, last);
  // Width points and mark spans are measured along the old road, so they would be out of place on
  // a branch that starts at the node.
  branch.profile.clearShape();
  branch.profile.clearSpans();
  branch.profile.offset = 0.0f;
  branch.profile.name = "Branch";
  // The pin sits between the branch's traffic lanes and what remains beside them.
  const std::vector<ProfileLane>& bl = branch.profile.lanes;
  const int32_t bn = int32_t(bl.size());
  // Driving lane then shoulder, leaving to the right, gives pin 0; shoulder then driving lane,
  // leaving to the left, gives pin 2, the right edge.
  if (right) {
    int32_t k = 0;
    while (k < bn && !bl[size_t(k)].hasTraffic()) ++k;
    branch.profile.pin = k;
  } else {
    int32_t k = bn;
    while (k > 0 && !bl[size_t(k) - 1].hasTraffic()) --k;
    branch.profile.pin = k;
  }
  branch.offB = 0.0f;
  branch.stopLineA = false;
  branch.crosswalkA = false;

  // End offsets keep every lane where it was at the node.
  const float D = right ? B[0] : B[size_t(lane) + 1];
  // D is the left edge of the lanes that stay. The offset makes up the difference to where the cut
  // profile puts that edge at its start.
  second->offA = D - second->profile.boundaryAt(0, 0.0f);
  second->stopLineA = false;
  second->crosswalkA = false;
  Road* firstPart = findRoad(firstId);
  firstPart->stopLineB = false;
  firstPart->crosswalkB = false;
  // The branch lies on its lanes' place by the pin, the edge its traffic
  // keeps beside the trunk: an edge lane the trunk narrows away before the
  // split is whole on the branch, which has no width points.
  const int32_t pin = branch.profile.pin;
  // If the pinned edge was at 1.75 and the branch is 6 m wide with pin 0, its own edge lies at -3
  // and offA becomes 4.75.
  branch.offA = B[size_t(first + pin)] - branch.profile.boundaryAt(pin, 0.0f);

  const vec3 start = F.pos + F.lateral * branch.offA;
  // Points crowding the start would bend the branch sharply at the node. If none is left, a single
  // point 40 m ahead and 14 m aside gives it a course.
  std::vector<vec3> shape;
  for (const vec3& p : points)
    if (glm::length(vec2(p.x - start.x, p.z - start.z)) > kBranchStartClear) shape.push_back(p);
  if (shape.empty())
    shape.push_back(F.pos + F.tangent * kBranchAhead +
                    F.lateral * (kBranchAside * (right ? 1.0f : -1.0f)));
  branch.a = node;
  branch.b = addNode(shape.back());
  shape.pop_back();
  branch.ctrl = std::move(shape);
  const uint32_t id = branch.id;
  roads.push_back(std::move(branch));
  easeIntoLine(node, id, 0.0f);
  return id;
}

// ---- Ramps -------------------------------------------------------------------------------------

namespace {

// What every kind of ramp starts from: the site on the road (in the road's
// own direction), the frame at the gore, and the texts it reports.
struct RampBuild {
  uint32_t roadId;
  const RampSite& site;
  const RampOptions& options;
  float s;
  float L;  // the road's length
  CurveFrame F;
  int32_t side;      // the site's side
  std::string text;  // the note on any adjustment
  std::string why;   // the refusal
  uint32_t refuse(std::string message) {
    why = std::move(message);
    return 0u;
  }
  // Each kind of ramp; the new road's id, or 0 with `why` set.
  uint32_t laneSplit(Network& net);
  uint32_t exitRamp(Network& net);
  uint32_t entranceRamp(Network& net);
  // Adds the ramp's lanes beside its lane, tapering in (opening) or out from
  // `start` over `taper`, and takes their width from beyond when asked.
  void addRampLanes(Profile& profile, float start, float taper, bool opening, int32_t& first,
                    int32_t& last);
};

void RampBuild::addRampLanes(Profile& profile, float start, float taper, bool opening,
                             int32_t& first, int32_t& last) {
  int32_t rampLane = site.lane;
  // The new lanes' indices come back in `first` and `last`. On the left side the insertion moves
  // the old lane to a higher index, so site.lane no longer names it in this profile.
  profile.addLanesBeside(rampLane, side, site.lanes, first, last);
  profile.taperLanes(first, last, side, start, taper, opening, TaperSmooth);
  if (options.takeRoom) {
    std::string names;
    const float taken =
        profile.takeWidthFrom(side > 0 ? last : first, side, float(site.lanes) * site.width, start,
                              taper, opening, &names);
    addTakenNote(text, taken, names);
  }
}

uint32_t RampBuild::laneSplit(Network& net) {
  const vec3 P = F.pos + F.lateral * site.t;
  const uint32_t id = net.branchRoad(roadId, site.lane, s,
                                     rampCurvePoints(P, F.tangent, F.lateral, side, options), &why);
  if (!id) return refuse(why);
  Road* branch = net.findRoad(id);
  branch->profile.name = "Branch";
  net.fillGore(branch->a, options.innerEdge);
  return id;
}

uint32_t RampBuild::exitRamp(Network& net) {
  if (!(s <= L - kGoreEndClearance))
    return refuse("Place the gore at least 4 m before the road's end.");
  // Planned backwards from the gore: `M` metres at full width before it, and the taper of `N`
  // before that. With s = 200, M = 60 and a 3.5 m lane, N is 28: the lane opens from 112 to 140
  // and runs full to 200.
  float M = options.laneLength;
  float N = site.taper;
  Profile& profile = net.findRoad(roadId)->profile;
  // Where the ramp lane is last below full width before the gore.
  float O = kWalkEnd;
  // Steps back from the gore to the nearest spot where the lane beside the ramp is too narrow. The
  // deceleration lane may start one step after it, or at 2 m if there is none.
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    const float x = s - kWalkStep * float(k);
    if (!(x > kWalkEnd)) break;
    if (profile.laneWidthAt(site.lane, x) < kFullWidthShare * site.width) {
      O = x + kWalkStep;
      break;
    }
  }
  if (O > s - M - N) {
    const float D = s - O;
    if (!(D >= kMinAuxLane))
      return refuse(
          "There is no room for a deceleration lane before this gore: move it along the road.");
    // Short of room, the taper takes 40 percent but at least 5 m, and no more than its standard
    // length. With D = 30 and a standard 28 that is 12 + 18 m; with the smallest D of 8 it is 5 +
    // 3.
    N = std::min(std::max(kShortTaperShare * D, kShortestTaper), N);
    M = std::max(D - N, 0.0f);
    text = shortenedNote("Deceleration", M, N);
  }
  const float P0 = s - M - N;
  if (profile.hasWidthPointBetween(P0 + kOverlapMargin, s - kOverlapMargin))
    return refuse("Another lane change overlaps the deceleration lane: move the gore along.");
  int32_t first = 0;
  int32_t last = 0;
  addRampLanes(profile, P0, N, true, first, last);
  // Copied after the widening, so `first`, `last` and the marks still fit it once branchRoad has
  // split the road and `profile` is no longer to be used.
  const Profile u = profile;
  const vec3 P = F.pos + F.lateral * site.t;
  // Picks the new lane next to the road; branchRoad takes it and what lies beyond it, as long as
  // the curve ends on that side.
  const uint32_t id = net.branchRoad(roadId, side > 0 ? first : last, s,
                                     rampCurvePoints(P, F.tangent, F.lateral, side, options), &why);
  if (!id) return refuse(why);
  Road* ramp = net.findRoad(id);
  ramp->profile.name = "Exit ramp";
  const uint32_t node = ramp->a;

  // The road that continues gets back the shoulder (or whatever lay
  // beyond) that went off with the ramp, opening from the gore.
  const Node* gore = net.findNode(node);
  uint32_t q = 0;
  for (uint32_t rid : net.roadsAtNode(node))
    if (rid != id && rid != gore->trunk) q = rid;
  const int32_t nu = int32_t(u.lanes.size());
  std::vector<int32_t> beyond;
  if (side > 0) {
    for (int32_t k = last + 1; k < nu; ++k) beyond.push_back(k);
  } else {
    for (int32_t k = 0; k < first; ++k) beyond.push_back(k);
  }
  if (Road* Q = q ? net.findRoad(q) : nullptr; Q && !beyond.empty()) {
    float sum = 0.0f;
    for (int32_t k : beyond) sum += u.lanes[size_t(k)].width;
    // 8 m of taper per metre of width: 2.5 m gives the lower limit of 20, 5 m gives 40, and from
    // 7.5 m on it stays at 60.
    const float X = std::clamp(kTaperPerMetre * sum, kMinEdgeTaper, kMaxEdgeTaper);
    Profile& qp = Q->profile;
    const int32_t k = int32_t(beyond.size());
    if (side > 0) {
      const int32_t qn = int32_t(qp.lanes.size());
      // Positions are centred on the offset, so each lane added on the right moves it by half its
      // width to leave the other lanes in place.
      for (int32_t j : beyond) {
        qp.insertLane(int32_t(qp.lanes.size()), u.lanes[size_t(j)], MarkNone);
        qp.offset += u.lanes[size_t(j)].width / 2.0f;
      }
      // k lanes have k + 1 boundaries: the first copied mark replaces the one on the edge the
      // lanes now share with the road.
      for (int32_t i = 0; i <= k; ++i) qp.marks[size_t(qn + i)] = u.marks[size_t(last + 1 + i)];
      qp.taperLanes(qn, qn + k - 1, 1, 0.0f, X, true, TaperSmooth);
    } else {
      // Each lane goes in at index 0, so taking the innermost first brings them out in their old
      // order.
      for (auto it = beyond.rbegin(); it != beyond.rend(); ++it) {
        qp.insertLane(0, u.lanes[size_t(*it)], MarkNone);
        qp.offset -= u.lanes[size_t(*it)].width / 2.0f;
      }
      for (int32_t i = 0; i < k; ++i) qp.marks[size_t(i)] = u.marks[size_t(i)];
      qp.marks[size_t(k)] = u.marks[size_t(first)];
      qp.taperLanes(0, k - 1, -1, 0.0f, X, true, TaperSmooth);
    }
  }
  net.fillGore(node, options.innerEdge);
  return id;
}

uint32_t RampBuild::entranceRamp(Network& net) {
  std::vector<int32_t> outer = site.outer;
  // site.outer runs outwards, so its indices fall on the left side; the taper and the ramp's lane
  // list below need them rising.
  std::sort(outer.begin(), outer.end());
  const Profile& profile = net.findRoad(roadId)->profile;
  float O = 0.0f;
  for (int32_t k : outer) O += profile.lanes[size_t(k)].width;
  // With nothing beyond the ramp this is still 20, and the overlap check below covers that stretch
  // before the gore as well.
  float OT = std::clamp(kTaperPerMetre * O, kMinEdgeTaper, kMaxEdgeTaper);
  if (!(s >= kGoreEndClearance))
    return refuse("Place the gore at least 4 m after the road's start.");
  OT = std::min(s - kBranchEndClearance, OT);
  float M = options.laneLength;
  float N = site.taper;
  // The mirror of the exit: full width from the gore, then the taper, ending 2 m before the road
  // does. On a 300 m road with the gore at 250, a lane of 60 + 28 m has 48 m left and becomes 28.8
  // + 19.2.
  if (s + M + N > L - kBranchEndClearance) {
    const float room = L - kBranchEndClearance - s;
    if (!(room >= kMinAuxLane))
      return refuse(
          "There is no room for an acceleration lane after this gore: move it back along the "
          "road.");
    N = std::min(std::max(kShortTaperShare * room, kShortestTaper), N);
    M = std::max(room - N, 0.0f);
    text = shortenedNote("Acceleration", M, N);
  }
  const float E = s + M + N;
  if (profile.hasWidthPointBetween(s - OT + kOverlapMargin, E - kOverlapMargin))
    return refuse("Another lane change overlaps the acceleration lane: move the gore along.");
  if (!profile.laneAtFullWidth(site.lane, s, E))
    return refuse("The outer lane is not at full width along the acceleration lane.");

  const Profile saved = profile;
  uint32_t p1 = 0;
  uint32_t p2 = 0;
  // The split, the ramp and its far node.
  if (!net.idsLeft(net.splitRoadIds(roadId) + 2)) return refuse(net.noIdLeftText());
  const uint32_t node = net.splitRoad(roadId, s, &p1, &p2);
  if (!node) return refuse("Could not split the road.");

  // Distances on this piece count from the gore, so the ramp lanes run at full width from 0 to M
  // and are closed at M + N.
  Profile& after = net.findRoad(p2)->profile;
  int32_t first = 0;
  int32_t last = 0;
  addRampLanes(after, M, N, false, first, last);
  if (!outer.empty()) {
    // What lay beyond the ramp lane closes before the gore, where the ramp arrives.
    Road& p1Road = *net.findRoad(p1);
    const float p1Length = net.buildRoadCurve(p1Road).length;
    p1Road.profile.taperLanes(outer.front(), outer.back(), side, std::max(p1Length - OT, 0.0f), OT,
                              false, TaperSmooth);
  }

  Road ramp;
  ramp.id = net.nextId++;
  Profile& rp = ramp.profile;
  rp.name = "Entrance ramp";
  rp.offset = 0.0f;
  const ProfileLane tmpl = plainCopy(saved.lanes[size_t(site.lane)]);
  const int32_t m = tmpl.hasTraffic() ? MarkDashedWhite : MarkNone;
  const int32_t nOuter = int32_t(outer.size());
  auto savedMark = [&saved](int32_t i) {
    return size_t(i) < saved.marks.size() ? saved.marks[size_t(i)] : int32_t(MarkNone);
  };
  float b = 0.0f;
  // Lanes and marks are listed from left to right, so the two sides mirror each other: the ramp
  // lanes lie next to the road, with a solid line and the pin on that edge. Two ramp lanes and a
  // shoulder get 1 + 1 + 2 = 4 marks for 3 lanes.
  if (side > 0) {
    for (int32_t k = 0; k < site.lanes; ++k) rp.lanes.push_back(tmpl);
    for (int32_t k : outer) rp.lanes.push_back(saved.lanes[size_t(k)]);
    rp.marks.push_back(MarkSolidWhite);
    for (int32_t k = 1; k < site.lanes; ++k) rp.marks.push_back(m);
    for (int32_t j = 0; j <= nOuter; ++j) rp.marks.push_back(savedMark(site.lane + 1 + j));
    rp.pin = 0;
    b = after.boundaryAt(first, 0.0f);
  } else {
    for (int32_t k : outer) rp.lanes.push_back(saved.lanes[size_t(k)]);
    for (int32_t k = 0; k < site.lanes; ++k) rp.lanes.push_back(tmpl);
    for (int32_t j = 0; j <= nOuter; ++j) rp.marks.push_back(savedMark(j));
    for (int32_t k = 1; k < site.lanes; ++k) rp.marks.push_back(m);
    rp.marks.push_back(MarkSolidWhite);
    rp.pin = int32_t(rp.lanes.size());
    b = after.boundaryAt(last + 1, 0.0f);
  }
  rp.fitToLanes();

  const float Y = float(side) * rp.totalWidth() / 2.0f + b;
  const vec3 P = F.pos + F.lateral * Y;
  std::vector<vec3> pts = rampCurvePoints(P, F.tangent, F.lateral, side, options);
  // The curve runs towards the gore, so its first point becomes the ramp's start node and the
  // others its control points.
  ramp.a = net.addNode(pts.front());
  ramp.b = node;
  ramp.ctrl.assign(pts.begin() + 1, pts.end());
  ramp.lightsLeft = false;
  ramp.lightsRight = false;
  ramp.crosswalkA = ramp.crosswalkB = false;
  ramp.stopLineA = ramp.stopLineB = false;
  // The split's side axis points against the road's lateral axis here
  // (its trunk starts at the node), so -Y puts the ramp's end at P.
  ramp.offB = -Y;
  Node* gore = net.findNode(node);
  gore->split = true;
  // Two roads run together here, so the trunk is the piece after the gore; in branchRoad it is the
  // piece before.
  gore->trunk = p2;
  const uint32_t id = ramp.id;
  net.roads.push_back(std::move(ramp));

  Road* second = net.findRoad(p2);
  second->offA = 0.0f;
  second->stopLineA = false;
  second->crosswalkA = false;
  Road* firstPart = net.findRoad(p1);
  firstPart->offB = 0.0f;
  firstPart->stopLineB = false;
  firstPart->crosswalkB = false;
  net.easeIntoLine(node, id, 0.0f);
  net.fillGore(node, options.innerEdge);
  return id;
}

}  // namespace

uint32_t Network::addRamp(uint32_t roadId, int32_t lane, float s, const RampOptions& options,
                          std::string* error, std::string* note) {
  // All or nothing: every refusal puts the whole map back as it was.
  Network before = *this;
  // `before` is moved from, so this may run once per call, and `road` must not be used after it.
  auto refuse = [&](std::string message) {
    *this = std::move(before);
    setError(error, std::move(message));
    return 0u;
  };
  const Road* road = roadId ? findRoad(roadId) : nullptr;
  if (!road) return refuse("No such road.");
  RampSite site;
  std::string why;
  if (!road->profile.rampSite(lane, s, options, site, &why)) return refuse(why);
  // On a 500 m road with four lanes, lane 3 at 120 m becomes lane 0 at 380 m. The site is worked
  // out again because its indices, side and direction refer to the old order. When the ramp
  // succeeds, the road stays turned round.
  if (site.dir < 0) {
    // Ramps are built in the road's own direction: turn it round first.
    const float length = buildRoadCurve(*road).length;
    const int32_t n = int32_t(road->profile.lanes.size());
    reverseRoad(roadId);
    lane = n - 1 - lane;
    s = length - s;
    road = findRoad(roadId);
    if (!road->profile.rampSite(lane, s, options, site, &why)) return refuse(why);
  }
  const RoadCurve curve = buildRoadCurve(*road);
  RampBuild r{roadId, site, options, s, curve.length, curve.frameAt(s), site.side};

  uint32_t id = 0;
  switch (kindOf(options)) {
    case LaneSplit:
      id = r.laneSplit(*this);
      break;
    case Exit:
      id = r.exitRamp(*this);
      break;
    default:
      id = r.entranceRamp(*this);
      break;
  }
  if (!id) return refuse(r.why);
  // The note is empty when nothing had to be adjusted; a refusal leaves the caller's string
  // untouched.
  if (note) *note = r.text;
  return id;
}

}  // namespace tarvane
