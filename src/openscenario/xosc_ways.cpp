#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "export/xml_text.h"
#include "geometry/lane_graph.h"
#include "model/enums.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

// Seconds the run goes on past the scenario's end for an actor inside a
// junction to reach the road it heads for, at most.
constexpr float kWayLookAhead = 10.0f;
// Metres along its road an actor's place may lie off its s while it drives
// the road.
constexpr float kOffItsS = 0.05f;
// Metres between the vertices of a path through a junction, at least: a
// chord of 1 m strays 1 cm from a bend of 12 m radius.
constexpr float kJunctionVertexSpacing = 1.0f;
// Metres of road before and after a junction that its path takes in.
constexpr float kJunctionMargin = 2.0f;
// A way through a junction nearer a point than this, m, heading within this
// of its way, rad, may be where a player takes an actor there to be.
constexpr float kBesideWay = 2.0f;
constexpr float kBesideTurn = 0.7f;

// Whether the way passes by the point, heading `direction`: it comes within
// kBesideWay of it away from its own ends.
bool passesBy(const std::vector<vec3>& way, vec3 point, vec3 direction) {
  float along = 0.0f, nearest = kBesideWay, at = -1.0f;
  vec2 heading(0.0f);
  for (size_t i = 1; i < way.size(); ++i) {
    const vec2 a(way[i - 1].x, way[i - 1].z), b(way[i].x, way[i].z), p(point.x, point.z);
    const float length = glm::length(b - a);
    if (!(length > 1e-4f)) continue;
    const vec2 d = (b - a) / length;
    const float t = std::clamp(glm::dot(p - a, d), 0.0f, length);
    const float off = glm::length(a + d * t - p);
    if (off < nearest) {
      nearest = off;
      at = along + t;
      heading = d;
    }
    along += length;
  }
  return at > kBesideWay && at < along - kBesideWay &&
         glm::dot(heading, glm::normalize(vec2(direction.x, direction.z) + vec2(1e-9f))) >
             std::cos(kBesideTurn);
}

// The name of the trajectory action event i writes, or empty when it
// writes none.
std::string trajectoryActionOf(const Scenario& scenario, int32_t i) {
  const ScenarioEvent& e = scenario.events[size_t(i)];
  const int32_t actors = int32_t(scenario.actors.size());
  if (e.actor < 0 || e.actor >= actors) return {};
  const bool walker = scenario.actors[size_t(e.actor)].kind == kPedestrian;
  const std::string index = std::to_string(i);
  switch (e.action) {
    case kActionWalkAcross:
      return "cross" + index;
    case kActionArriveInSync:
      return walker && e.other >= 0 && e.other < actors ? "cross" + index : std::string();
    case kActionFollowPath:
      return e.path.empty() ? std::string() : "path" + index;
    default:
      return {};
  }
}

}  // namespace

void addedTrigger(XmlOut& xml, const std::string& name, const char* type,
                  const std::string& element) {
  xml.open("StartTrigger").open("ConditionGroup");
  xml.open("Condition").attr("name", name + "_c0").attr("delay", "0");
  xml.attr("conditionEdge", "none");
  xml.open("ByValueCondition").oneLine();
  if (type)
    xml.open("StoryboardElementStateCondition")
        .attr("storyboardElementType", type)
        .attr("storyboardElementRef", element)
        .attr("state", "endTransition")
        .close();
  else
    xml.open("SimulationTimeCondition").attr("value", "0").attr("rule", "greaterOrEqual").close();
  xml.close();
  xml.close().close().close().close().close();
}

void routeAction(XmlOut& xml, const std::string& action, const std::string& route,
                 const std::vector<XoscLanePlace>& places) {
  xml.open("Action").attr("name", action);
  xml.open("PrivateAction").open("RoutingAction").open("AssignRouteAction");
  xml.open("Route").attr("name", route).attr("closed", "false");
  xml.open("ParameterDeclarations").close();
  for (const XoscLanePlace& place : places) {
    xml.open("Waypoint").attr("routeStrategy", "shortest").oneLine().open("Position");
    writeLanePlace(xml, place);
    xml.close().close();
  }
  xml.close().close().close().close().close();
}

bool XoscWriter::drivesItsWay(int32_t actor) const {
  const ScenarioActor& a = scenario_.actors[size_t(actor)];
  return a.kind != kPedestrian && a.kind != kObstacle && a.control == 0 && !a.reverse;
}

XoscWriter::WayStep XoscWriter::wayStep(const ActorPose& pose,
                                        const std::vector<WayStep>& before) const {
  WayStep w{pose.road, pose.lane, pose.s, pose.position, pose.direction, 0.0f, false};
  // The run moves an actor by its speed after the step, and counts that.
  if (!before.empty()) w.travelled = before.back().travelled + pose.speed * kCourseRunStep;
  // Inside a junction the pose keeps the road it came from, at that road's
  // end, while the actor drives on past it.
  if (const RoadGeo* g = cache_.findRoad(pose.road); g && pose.active) {
    const CurveFrame f = g->curve.frameAt(std::clamp(pose.s, 0.0f, g->curve.length));
    const vec3 d = pose.position - f.pos;
    w.inside = std::fabs(d.x * f.tangent.x + d.y * f.tangent.y + d.z * f.tangent.z) > kOffItsS;
  }
  return w;
}

void XoscWriter::keepWaySteps(const std::vector<ActorPose>& poses) {
  ways_.resize(poses.size());
  for (size_t a = 0; a < poses.size(); ++a)
    if (drivesItsWay(int32_t(a))) ways_[a].push_back(wayStep(poses[a], ways_[a]));
}

void XoscWriter::followIntoRoads(ScenarioSim& sim) {
  const std::vector<ActorPose> last = sim.actorPoses();
  std::vector<bool> inside(last.size(), false);
  for (size_t a = 0; a < last.size() && a < ways_.size(); ++a)
    inside[a] = !ways_[a].empty() && ways_[a].back().inside;
  for (float t = 0.0f; t < kWayLookAhead && std::count(inside.begin(), inside.end(), true) > 0;
       t += kCourseRunStep) {
    sim.step(kCourseRunStep);
    const std::vector<ActorPose>& poses = sim.actorPoses();
    for (size_t a = 0; a < poses.size(); ++a) {
      if (!inside[a]) continue;
      ways_[a].push_back(wayStep(poses[a], ways_[a]));
      inside[a] = poses[a].active && ways_[a].back().inside;
    }
  }
}

std::vector<XoscLanePlace> XoscWriter::wayFrom(int32_t actor, size_t step) const {
  std::vector<XoscLanePlace> places;
  if (size_t(actor) >= ways_.size()) return places;
  const std::vector<WayStep>& steps = ways_[size_t(actor)];
  const auto laneWay = [this](const WayStep& w) {
    const Road* road = network_.findRoad(w.road);
    return road && w.lane >= 0 ? road->laneDirection(w.lane) : 0;
  };
  // Which way along its road the actor drives there (+1 up s, -1 down it,
  // 0 standing): a turn at a dead end starts another stretch on the same
  // road, an overtaking in the oncoming lane does not.
  std::vector<int32_t> along(steps.size(), 0);
  for (size_t j = steps.size(); j-- > 1;) {
    const WayStep &a = steps[j - 1], &b = steps[j];
    if (a.road != b.road) continue;
    along[j - 1] = b.s > a.s ? 1 : b.s < a.s ? -1 : along[j];
  }
  for (size_t k = step; k < steps.size();) {
    size_t end = k;
    int32_t way = along[k];
    while (end + 1 < steps.size() && steps[end + 1].road == steps[k].road) {
      const int32_t next = along[end + 1];
      if (way != 0 && next != 0 && next != way) break;
      if (way == 0) way = next;
      ++end;
    }
    // Where it is now, then the middle of each stretch after (a waypoint
    // near a stretch's end could fall into the junction beyond), on a lane
    // that runs its way.
    size_t pick = k == step ? k : (k + end) / 2;
    for (size_t d = 0; k != step && way != 0 && laneWay(steps[pick]) != way; ++d) {
      const size_t mid = (k + end) / 2;
      if (mid + d > end && mid < k + d) break;
      if (mid + d <= end && laneWay(steps[mid + d]) == way)
        pick = mid + d;
      else if (mid >= k + d && laneWay(steps[mid - d]) == way)
        pick = mid - d;
    }
    const WayStep& w = steps[pick];
    XoscLanePlace place;
    if (w.road != 0 && w.lane >= 0 && lanePlace(w.road, w.lane, w.s, 0.0f, false, {}, {}, place))
      places.push_back(place);
    k = end + 1;
  }
  if (places.size() < 2) places.clear();
  return places;
}

void XoscWriter::addWays(int32_t actor) {
  int32_t k = 0;
  const auto add = [&](size_t step, const char* type, const std::string& after) {
    std::vector<XoscLanePlace> way = wayFrom(actor, step);
    if (way.empty()) return;
    RunEvent& e = runEvents_.emplace_back();
    e.kind = RunEventKind::Way;
    e.actor = actor;
    e.number = k++;
    e.afterType = type;
    e.after = after;
    e.way = std::move(way);
  };
  // From the start, after the actor's own routes of the first step (the
  // player runs the story's events in order); and again once a route the
  // actor takes later is set, from where the run had it then.
  add(0, nullptr, {});
  for (size_t j = 0; j < scenario_.events.size(); ++j) {
    const ScenarioEvent& e = scenario_.events[j];
    const float start = j < eventStarts_.size() ? eventStarts_[j] : -1.0f;
    // One started in the first step is the start's.
    if (e.actor != actor || e.action != kActionTakeRoad || !(start > kCourseRunStep * 1.5f))
      continue;
    add(size_t(std::lround(start / kCourseRunStep)), "event", scenario_.eventName(int32_t(j)));
  }
  addJunctionPaths(actor, k);
}

bool XoscWriter::besideAnotherWay(const WayStep& w) const {
  const Road* road = network_.findRoad(w.road);
  if (!road) return false;
  LaneGraph graph(network_, cache_);
  for (const uint32_t node : {road->a, road->b})
    for (const LaneConnection& c : graph.nodeConnections(node))
      if (c.active && passesBy(c.curve, w.position, w.direction)) return true;
  return false;
}

void XoscWriter::addJunctionPaths(int32_t actor, int32_t k) {
  if (size_t(actor) >= ways_.size()) return;
  const std::vector<WayStep>& steps = ways_[size_t(actor)];
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].inside) continue;
    // From a little before the junction to a little into the road beyond:
    // the player's own way through is drawn otherwise, and its roads end a
    // little elsewhere.
    size_t first = i > 0 ? i - 1 : 0;
    while (first > 0 && !steps[first - 1].inside &&
           steps[i - 1].travelled - steps[first].travelled < kJunctionMargin)
      --first;
    size_t last = i;
    while (last + 1 < steps.size() && steps[last].inside) ++last;
    const size_t out = last;
    while (last + 1 < steps.size() && !steps[last + 1].inside &&
           steps[last].travelled - steps[out].travelled < kJunctionMargin)
      ++last;
    // Where another way through runs past the path's end, a player may take
    // the actor for one on it and drive on along that: the path runs on to
    // the next junction or the run's end.
    if (besideAnotherWay(steps[last]))
      while (last + 1 < steps.size() && !steps[last + 1].inside) ++last;
    i = last;
    std::vector<TrajectoryPoint> points;
    for (size_t j = first; j <= last; ++j) {
      const WayStep& w = steps[j];
      if (j != first && j != last &&
          std::hypot(w.position.x - points.back().point.x, w.position.z - points.back().point.z) <
              kJunctionVertexSpacing)
        continue;
      points.push_back({w.position, headingOf(w.direction.x, w.direction.z)});
    }
    if (points.size() < 2) continue;
    RunEvent& e = runEvents_.emplace_back();
    e.kind = RunEventKind::JunctionPath;
    e.actor = actor;
    e.number = k++;
    e.path = std::move(points);
    // The player puts the actor on the path's start and moves it on from
    // there in the step after the trigger's: the step the run enters it
    // in, timed, as a distance summed the player's own way drifts by more
    // than a step over a long run.
    e.time = (float(first) - 0.5f) * kCourseRunStep;
  }
}

void XoscWriter::addPathEnds(int32_t actor) {
  int32_t k = 0;
  for (size_t j = 0; j < scenario_.events.size(); ++j) {
    if (scenario_.events[j].actor != actor) continue;
    const std::string trajectory = trajectoryActionOf(scenario_, int32_t(j));
    if (trajectory.empty()) continue;
    // The run stops the actor where its path ends; a player would drive on
    // at the speed it has.
    RunEvent& e = runEvents_.emplace_back();
    e.kind = RunEventKind::PathEnd;
    e.actor = actor;
    e.number = k++;
    e.afterType = "action";
    e.after = trajectory;
  }
}

}  // namespace tarvane
