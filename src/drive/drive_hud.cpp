// The driving HUD's texts and choices without a window.
#include "drive/drive_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drive/drive_assist.h"
#include "model/country.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kOffRoadCardSeconds = 0.5f;
constexpr float kFootwayCardSpeed = 1.0f;  // m/s: standing on a footway is no fault
constexpr float kMetresUpTo = 950.0f;
constexpr float kNextLimitReach = 400.0f;
constexpr float kFindingMargin = 2.0f;  // s each side of a finding's stretch

float hudCurveLength(const std::vector<vec3>& curve) {
  float length = 0.0f;
  for (size_t i = 1; i < curve.size(); ++i) {
    const vec3 d = curve[i] - curve[i - 1];
    length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return length;
}

// The first point of the lane where its drivable range begins in its direction.
bool hudLaneEntryPoint(const LaneGraph& graph, uint32_t road, int32_t lane, int32_t dir,
                       vec3& out) {
  float s0 = 0.0f, s1 = 0.0f;
  if (!graph.drivableRange(road, s0, s1)) return false;
  // Against the road's direction the lane begins at s1 and the sample runs towards lower s, so its
  // front point is the entry.
  const float start = dir > 0 ? s0 : s1;
  const std::vector<vec3> points =
      graph.lanePoints(road, lane, start, start + 2.0f * float(dir > 0 ? 1 : -1), 2.0f, 0.12f);
  if (points.empty()) return false;
  out = points.front();
  return true;
}

// "Keep left" or "Keep right" at a fork, else empty.
std::string forkInstruction(LaneGraph& graph, const RouteLeg& previous, const RouteLeg& leg) {
  if (leg.road == previous.road) return {};
  const std::vector<LaneStep> ways =
      graph.successors(LaneState{previous.road, previous.lane, previous.dir});
  if (ways.size() < 2) return {};
  const RoadGeo* geo = graph.geo ? graph.geo->findRoad(previous.road) : nullptr;
  vec3 here;
  if (!geo || !hudLaneEntryPoint(graph, leg.road, leg.lane, leg.dir, here)) return {};
  // Across the road at the previous leg's end, turned by the travel direction so that it points to
  // the driver's right either way.
  const vec3 side = geo->curve.frameAt(previous.s1).lateral * float(previous.dir);
  int32_t decided = 0;
  for (const LaneStep& way : ways) {
    // The chosen way is skipped, as its offset of zero from itself would count as left.
    if (way.road == leg.road && way.lane == leg.lane && way.dir == leg.dir) continue;
    vec3 there;
    if (!hudLaneEntryPoint(graph, way.road, way.lane, way.dir, there)) continue;
    const vec3 d = here - there;
    // With side (1, 0, 0), a chosen entry at x = 3 and another at x = 0 give 1, so Keep right.
    decided = d.x * side.x + d.y * side.y + d.z * side.z > 0.0f ? 1 : -1;
  }
  if (decided == 0) return {};
  return decided > 0 ? "Keep right" : "Keep left";
}

// Adds at most one card: the first instruction found along the legs within the guidance reach, or
// a plain one to follow the road. While searching, d holds the distance from the car to the start
// of the leg under test.
void routeCard(const DriveSession& s, LaneGraph* graph, const std::vector<LanePos>& route,
               std::vector<GuidanceCard>& cards) {
  const std::vector<RouteLeg>& legs = s.plan.legs;
  if (legs.empty() || s.lane.road == 0) {
    // Warns once a plan time is set and the route isn't finished. A car on no road while legs
    // remain gets no route card.
    if (!route.empty() && !s.arrived && legs.empty() && s.lastPlanTime >= 0.0)
      cards.push_back({"No legal route from here", s.plan.message, kCardRed});
    return;
  }
  float d = std::fabs(legs.front().s1 - s.lane.s);
  std::string instruction;
  for (size_t i = 1; i < legs.size() && d < kGuidanceReach; ++i) {
    const RouteLeg& previous = legs[i - 1];
    const RouteLeg& leg = legs[i];
    if (leg.laneChange) {
      // Lane numbers grow to the right along the road, so the test flips against it: 1 to 2 is
      // right with dir 1 and left with dir -1.
      instruction = (previous.lane < leg.lane) == (leg.dir > 0) ? "Change to the lane on your right"
                                                                : "Change to the lane on your left";
      break;
    }
    if (leg.turn == TurnLeft || leg.turn == TurnRight || leg.turn == TurnU) {
      instruction = leg.turn == TurnLeft    ? "Turn left"
                    : leg.turn == TurnRight ? "Turn right"
                                            : "Make a U-turn";
      break;
    }
    // Reached when the leg is neither a lane change nor a turn; without a lane graph, forks go
    // unannounced.
    if (graph) instruction = forkInstruction(*graph, previous, leg);
    if (!instruction.empty()) break;
    // Added after the checks, so a turn is measured to where its leg begins and the route's end to
    // where the last leg ends.
    d += std::fabs(leg.s1 - leg.s0) + hudCurveLength(leg.curve);
    // leg.waypoint counts from the next waypoint: 1 with nextWaypoint 2 is index 3, the last of
    // four.
    if (leg.waypoint >= 0 && leg.waypoint + s.nextWaypoint == int32_t(route.size()) - 1) {
      instruction = "The end of the route";
      break;
    }
  }
  if (instruction.empty())
    cards.push_back({"Follow the road", "", kCardBlue});
  else
    cards.push_back({instruction, guidanceDistance(d), kCardBlue});
}

}  // namespace

std::string guidanceDistance(float metres) {
  // 344 gives "In 340 m" and 2340 gives "In 2.3 km". Just above 950 the kilometre form already
  // rounds to 1.0.
  if (metres <= kMetresUpTo)
    return formatText("In %.0f m", std::max(0.0f, std::round(metres / 10.0f) * 10.0f));
  return formatText("In %.1f km", metres / 1000.0f);
}

// Cards come in a fixed order: where the car stands, a lane about to end, the route, then the
// timed message. The first group adds at most one, since wrong way rules out the lane-type card.
std::vector<GuidanceCard> guidanceCards(const DriveSession& s, const Network& network,
                                        LaneGraph* graph, const std::vector<LanePos>& route,
                                        const HudSwitches& switches, double now) {
  std::vector<GuidanceCard> cards;
  const LaneLocation& at = s.lane;
  const Road* road = at.road != 0 ? network.findRoad(at.road) : nullptr;
  if (road) {
    if (at.wrongWay) {
      cards.push_back({"Wrong way", "This lane runs the other way", kCardRed});
    } else if (!at.drivable && carSpeed(s.car) > kFootwayCardSpeed) {
      const ProfileLane* lane = at.lane >= 0 && at.lane < int32_t(road->profile.lanes.size())
                                    ? &road->profile.lanes[size_t(at.lane)]
                                    : nullptr;
      const LaneType* type = lane ? laneType(lane->type) : nullptr;
      cards.push_back({"Not a lane for traffic", type ? type->name : "", kCardAmber});
    }
  } else if (at.road == 0 && at.junction == 0 && s.offRoadTimer > kOffRoadCardSeconds) {
    cards.push_back({"Off the road", "", kCardAmber});
  }
  // A negative laneEndsIn means there is no lane end to report.
  if (switches.laneGuidance && s.laneEndsIn >= 0.0f) {
    const char* detail = s.moveSide < 0   ? "Move over to the left"
                         : s.moveSide > 0 ? "Move over to the right"
                                          : "";
    cards.push_back({formatText("Your lane ends in %.0f m", s.laneEndsIn), detail, kCardAmber});
  }
  if (switches.navigate) routeCard(s, graph, route, cards);
  if (!s.message.empty() && now < s.messageUntil) cards.push_back({s.message, "", kCardWhite});
  return cards;
}

// A 50 km/h limit trips above about 54.5; a limit of 0 or less never does.
bool overSpeedLimit(float speedKmh, float limitKmh) {
  return limitKmh > 0.0f && speedKmh > limitKmh * 1.05f + 2.0f;
}

bool showNextLimitSign(float distance) { return distance >= 0.0f && distance < kNextLimitReach; }

std::string gearLabel(int32_t gear) {
  if (gear < 0) return "R";
  if (gear == 0) return "N";
  return std::to_string(gear);
}

std::string assistBadge(const DriveSession& s) {
  return formatText("%s  %.0f %s%s", s.autopilot ? "AUTOPILOT" : "CRUISE",
                    kmhToDisplay(s.assistSpeed * 3.6f), speedUnitName(currentCountry()),
                    s.assistNoLimit ? "  (no limit set)" : "");
}

// The argument order picks the overload: (float, bool) reaches the one from drive_assist, while
// passing (paused, speed) on would make this function call itself without end.
std::string replaySpeedLabel(bool paused, float speed) {
  // The rate's own label: the fast stretches of the highlights are not x1.
  return replaySpeedLabel(speed, paused);
}

// Stretches widened by the margin can overlap, and the later entry in the list wins: with 10 to 12
// s and 13 to 14 s, t = 12 gives index 1. No match gives -1.
int32_t replayFindingAt(const DriveVerdict& verdict, float t) {
  int32_t found = -1;
  for (size_t i = 0; i < verdict.findings.size(); ++i) {
    const DriveFinding& f = verdict.findings[i];
    if (t >= f.start - kFindingMargin && t <= f.end + kFindingMargin) found = int32_t(i);
  }
  return found;
}

std::string replayStateLine(const DriveSession& s) {
  const float total = s.replay && !s.replay->samples.empty() ? s.replay->samples.back().time : 0.0f;
  return formatText("%s  %s  %.1f / %.1f s", s.replayRealSpeed ? "REPLAY" : "HIGHLIGHTS",
                    replaySpeedLabel(s.replayPaused, s.replaySpeed).c_str(), s.replayTime,
                    double(total));
}

std::string lanePositionLine(const LaneLocation& at, const ExportedRoad& exported) {
  if (at.road == 0) {
    if (at.junction != 0)
      return formatText("In junction %u (OpenDRIVE: on one of its connecting roads)", at.junction);
    return "Not on a road";
  }
  // A lane with no exported id is reported like a road that wasn't exported, which also keeps the
  // lookup below in range.
  if (!exported.found || at.lane < 0 || at.lane >= int32_t(exported.laneIds.size()))
    return "OpenDRIVE   (this road is not exported)";
  // t changes sign because OpenDRIVE counts it positive to the left: s 120 with offset 20 and t
  // 1.75 print 100.00 and -1.75.
  return formatText("OpenDRIVE   road %d   lane %d   s %.2f m   t %.2f m", exported.road,
                    exported.laneIds[size_t(at.lane)], double(at.s) - exported.sOffset,
                    double(-at.t));
}

std::string laneDetailLine(const Network& network, const GeoCache& cache, const LaneLocation& at,
                           float yaw) {
  const Road* road = at.road != 0 ? network.findRoad(at.road) : nullptr;
  if (!road) return {};
  const int32_t lanes = int32_t(road->profile.lanes.size());
  // Both stay 0 when the lane index is out of range, and the heading also when the cache has no
  // geometry for the road.
  float offset = 0.0f, heading = 0.0f;
  if (at.lane >= 0 && at.lane < lanes) {
    // Boundaries at 0 and 3.5 put the centre at 1.75, so t = 2 reads +0.25.
    const float centre = 0.5f * (road->profile.boundaryAt(at.lane, at.s) +
                                 road->profile.boundaryAt(at.lane + 1, at.s));
    offset = at.t - centre;
    if (const RoadGeo* geo = cache.findRoad(at.road)) {
      const vec3 l = geo->curve.frameAt(at.s).tangent * float(at.travel);
      const vec3 h(std::sin(yaw), 0.0f, -std::cos(yaw));
      // The signed angle in plan from the way of travel to the nose, by cross and dot product, so
      // the vectors needn't be unit length. Positive is to the left: travel along -z with a yaw of
      // 10 degrees gives -10.
      heading = std::atan2(l.z * h.x - l.x * h.z, l.x * h.x + l.z * h.z) * 180.0f / float(M_PI);
    }
  }
  return formatText(
      "map road %u, lane %d of %d   %+.2f m from the lane centre   heading %+.1f deg to the lane",
      at.road, at.lane + 1, lanes, double(offset), double(heading));
}

std::vector<ScenarioHudLine> scenarioHudLines(const Scenario& scenario, int32_t ego,
                                              const ScenarioRun& run) {
  std::vector<ScenarioHudLine> lines;
  for (const SimContact& c : run.contacts) {
    // The ego may stand on either side of a contact. The opposite side is the one named, and an
    // index outside the actor list reads as traffic.
    if (c.actor != ego && c.other != ego) continue;
    const int32_t other = c.actor == ego ? c.other : c.actor;
    const std::string name = other >= 0 && other < int32_t(scenario.actors.size())
                                 ? scenario.actors[size_t(other)].name
                                 : std::string("traffic");
    lines.push_back({formatText("Collision with %s at %.1f s", name.c_str(), double(c.time)), 0});
  }
  // The number beside the text tells the kinds of line apart: 0 a collision, 1 a passed criterion,
  // 2 a failed one.
  for (const CriterionResult& r : run.results)
    lines.push_back({(r.passed ? "pass   " : "fail   ") + r.text, r.passed ? 1 : 2});
  return lines;
}

}  // namespace tarvane
