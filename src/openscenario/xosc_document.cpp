#include <algorithm>
#include <cmath>
#include <map>

#include "export/xml_text.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "openscenario/xosc_environment.h"
#include "openscenario/xosc_signals.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

constexpr float kMeetingWalk = 1.4f;  // m/s, a pedestrian's pace without a target speed
constexpr float kSlowestWalk = 0.1f;  // m/s, below which the meeting time would run away
constexpr int kEnvironmentDepth = 4;  // Init > Actions > GlobalAction
constexpr float kRunStep = kCourseRunStep;

void startNow(XmlOut& xml, const std::string& name, const std::string& delay) {
  xml.open("Condition").attr("name", name).attr("delay", delay).attr("conditionEdge", "none");
  xml.open("ByValueCondition").oneLine();
  xml.open("SimulationTimeCondition").attr("value", "0").attr("rule", "greaterOrEqual").close();
  xml.close().close();
}

void actorsLine(XmlOut& xml, const std::string& name) {
  xml.open("Actors").attr("selectTriggeringEntities", "false").oneLine();
  xml.open("EntityRef").attr("entityRef", name).close();
  xml.close();
}

void catalogLine(XmlOut& xml, const char* catalog, const std::string& folder) {
  xml.open(catalog).oneLine().open("Directory").attr("path", folder).close().close();
}

const char* catalogOf(const ScenarioActor& actor) {
  return actor.kind == kPedestrian ? "PedestrianCatalog"
         : actor.kind == kObstacle ? "MiscObjectCatalog"
                                   : "VehicleCatalog";
}

// How far a written speed change may stray from the run's speeds, m/s, and
// put the actor off the run's place, m.
constexpr float kBendSpeedSlack = 0.1f;
constexpr float kBendPlaceSlack = 0.05f;
// Steps one change spans at most, so that fitting one stays cheap.
constexpr size_t kLongestBendChange = 400;
// Below this, m/s, a run's actor stands.
constexpr float kStandingSpeed = 1e-3f;

// The even changes of one actor's unbroken run of bend steps: each as long
// as it can be while the speeds stay within the slack and the place the
// changes so far reach stays within its slack of the run's.
void fitBendRun(const std::vector<const BendSpeedStep*>& run, float dt,
                std::vector<BendSpeedChange>& out) {
  float drift = 0.0f;  // m the written speeds have put the actor ahead
  for (size_t a = 0; a < run.size();) {
    const float base = run[a]->from;
    size_t last = a;
    float lastDrift = drift;  // one step alone drives the run's own speed
    for (size_t b = a + 1; b < run.size() && b - a < kLongestBendChange; ++b) {
      // A stop ends where the actor stands: a player a little behind would
      // take the standing steps' length for a crawl from its own speed.
      if (run[b - 1]->speed <= kStandingSpeed) break;
      const float span = float(b - a + 1);
      float d = drift;
      bool fits = true;
      for (size_t i = a; i <= b && fits; ++i) {
        const float w = base + (run[b]->speed - base) * float(i - a + 1) / span;
        d += (w - run[i]->speed) * dt;
        fits = std::fabs(w - run[i]->speed) <= kBendSpeedSlack && std::fabs(d) <= kBendPlaceSlack;
      }
      if (!fits) break;
      last = b;
      lastDrift = d;
    }
    const float target = run[last]->speed;
    // A speed held needs no change: the player keeps the one it has.
    if (std::fabs(target - base) > 1e-3f) {
      // Half a step early, so that the player's distance, summed its own
      // way, crosses it in the same step.
      const float at = std::max(run[a]->distance - 0.5f * base * dt, 0.0f);
      out.push_back({run[a]->actor, at, float(last - a + 1) * dt, target});
    }
    drift = lastDrift;
    a = last + 1;
  }
}

// How far a written gap course may let the gap drift once it is held, m: a
// player that takes the gap up again from there closes the rest.
constexpr float kGapHoldSlack = 0.1f;

// The even changes of one actor's unbroken run of steps while it closes up
// to a gap, within the slacks of the bend fit. A speed easing towards the
// leader's bends one way all along, so chords through it would put the
// actor ever further ahead: each change aims its target so that the place
// comes back to the run's at its end.
void fitGapRun(const std::vector<BendSpeedStep>& run, float dt, std::vector<BendSpeedChange>& out) {
  double base = run.empty() ? 0.0 : double(run[0].from);  // the speed the changes reach
  double drift = 0.0;  // m the written speeds have put the actor ahead
  for (size_t a = 0; a < run.size();) {
    size_t last = a;
    double lastTarget = double(run[a].speed), lastDrift = drift;
    double sum = 0.0;  // of the run's speeds over the change's steps
    for (size_t b = a; b < run.size() && b - a < kLongestBendChange; ++b) {
      sum += double(run[b].speed);
      const double span = double(b - a + 1);
      // The target whose even change drives as far as the run, less the
      // drift so far, kept within the speed slack of the run's last step.
      const double slack = double(kBendSpeedSlack);
      const double target =
          std::clamp(base + (sum - drift / double(dt) - span * base) * 2.0 / (span + 1.0),
                     double(run[b].speed) - slack, double(run[b].speed) + slack);
      double d = drift;
      bool fits = true;
      for (size_t i = a; i <= b && fits; ++i) {
        const double w = base + (target - base) * double(i - a + 1) / span;
        d += (w - double(run[i].speed)) * double(dt);
        fits = std::fabs(w - double(run[i].speed)) <= slack + 1e-6 &&
               std::fabs(d) <= double(kBendPlaceSlack);
      }
      if (!fits) {
        if (b > a) break;
        // One step at the run's own speed keeps the drift it has.
        d = drift;
      }
      last = b;
      lastTarget = fits ? target : double(run[b].speed);
      lastDrift = d;
      if (!fits) break;
    }
    // A speed held needs no change: the player keeps the one it has.
    const double span = double(last - a + 1);
    if (std::fabs(lastTarget - base) > 1e-3) {
      const float at = std::max(run[a].distance - 0.5f * float(base) * dt, 0.0f);
      out.push_back({run[a].actor, at, float(span) * dt, float(lastTarget)});
      base = lastTarget;
    } else {
      lastDrift += (base - lastTarget) * double(dt) * (span + 1.0) / 2.0;
    }
    drift = lastDrift;
    a = last + 1;
  }
}

// The course of keep-gap event `event` of actor `actor` from the run's
// speeds after each step (row 0 the start): it drives steps first..last
// (1-based, inclusive) and keeps the gap to `leader`. The course ends at the
// first step from which on the actor drives within the slack of the
// leader's speed, and the gap drifts by less than its slack, to the last.
GapCourse gapCourseOf(const std::vector<std::vector<float>>& speeds, int32_t actor, int32_t leader,
                      int32_t event, size_t first, size_t last, float dt) {
  GapCourse course;
  course.actor = actor;
  course.event = event;
  const auto own = [&](size_t k) { return speeds[k][size_t(actor)]; };
  // How far the actor has travelled before each step, summed as the run does.
  std::vector<float> before(last + 1, 0.0f);
  for (size_t k = 1; k <= last; ++k) before[k] = k == 1 ? 0.0f : before[k - 1] + own(k - 1) * dt;
  // Backwards: the gap's change from step k to each later step stays within
  // [lo, hi] of its change up to k.
  size_t held = last + 1;
  double closing = 0.0, lo = 0.0, hi = 0.0;
  for (size_t k = last; k >= first; --k) {
    const float apart = own(k) - speeds[k][size_t(leader)];
    const double after = closing;
    closing += double(apart) * double(dt);
    lo = std::min(lo, after);
    hi = std::max(hi, after);
    if (std::fabs(apart) > kBendSpeedSlack || closing - lo > kGapHoldSlack ||
        hi - closing > kGapHoldSlack)
      break;
    held = k;
    if (k == first) break;
  }
  std::vector<BendSpeedStep> steps;
  for (size_t k = first; k < held; ++k)
    steps.push_back({actor, float(k) * dt, before[k], own(k - 1), own(k)});
  fitGapRun(steps, dt, course.changes);
  if (held > first && held <= last)
    course.hold = std::max(before[held] - 0.5f * own(held - 1) * dt, 0.0f);
  return course;
}

}  // namespace

std::vector<BendSpeedChange> bendSpeedChanges(const std::vector<BendSpeedStep>& steps, float dt) {
  std::map<int32_t, std::vector<const BendSpeedStep*>> byActor;
  for (const BendSpeedStep& st : steps) byActor[st.actor].push_back(&st);
  std::vector<BendSpeedChange> out;
  for (const auto& [actor, all] : byActor) {
    std::vector<const BendSpeedStep*> run;
    for (const BendSpeedStep* st : all) {
      if (!run.empty() && std::fabs(st->time - run.back()->time - dt) > dt / 2.0f) {
        fitBendRun(run, dt, out);
        run.clear();
      }
      run.push_back(st);
    }
    if (!run.empty()) fitBendRun(run, dt, out);
  }
  return out;
}

bool XoscWriter::writeStartPosition(XmlOut& xml, int32_t i) {
  const ScenarioActor& actor = scenario_.actors[size_t(i)];
  const std::string prefix = "actor." + std::to_string(i);
  XoscLanePlace place;
  bool world = false;
  vec3 point, across;
  if (actor.kind == kPedestrian && actor.lateral != 0.0f) {
    // Beside its lane, on a sidewalk the OpenDRIVE file may not hold: then
    // it stands on the map, facing across the road.
    if (!actorPoint(actor, point, across)) return fail(actor.name + ": no such road");
    world = !lanePlace(actor.road, actor.lane, actor.s, actor.lateral, false, prefix + ".s",
                       prefix + ".lateral", place);
  } else if (!lanePlace(actor.road, actor.lane, actor.s, actor.lateral, actor.reverse,
                        prefix + ".s", prefix + ".lateral", place)) {
    return fail(actor.name + " is not on an exported lane");
  }

  // A distance ahead of the ego bound to a parameter: s counts from the
  // ego's, and the distance, taken along the map's curve, goes into plan
  // length at the grade between the two.
  const int32_t ahead = boundParameter(prefix + ".ahead");
  const int32_t e = egoIndex();
  const ScenarioActor& ego = scenario_.actors[size_t(e)];
  XoscLanePlace relative;
  if (ahead >= 0 && actor.road == ego.road && stats_.roadMap.count(actor.road) &&
      lanePlace(actor.road, actor.lane, actor.s, actor.lateral, actor.reverse, {},
                prefix + ".lateral", relative)) {
    const double rate = planRate(actor.road, double(ego.s), double(actor.s));
    relative.s = "${" + numberText(planS(actor.road, double(ego.s))) +
                 (actor.s >= ego.s ? " + $" : " - $") + parameterName(ahead) +
                 (rate != 1.0 ? " * " + numberText(rate) : std::string()) + "}";
    place = relative;
    world = false;
  }

  xml.open("Position").oneLine();
  if (world)
    worldPosition(xml, point, headingOf(across.x - point.x, across.z - point.z));
  else
    writeLanePlace(xml, place);
  xml.close();
  return true;
}

bool XoscWriter::writePrivate(XmlOut& xml, int32_t i) {
  const ScenarioActor& actor = scenario_.actors[size_t(i)];
  const std::string prefix = "actor." + std::to_string(i);
  xml.open("Private").attr("entityRef", actor.name);

  xml.open("PrivateAction").oneLine().open("TeleportAction");
  if (!writeStartPosition(xml, i)) return false;
  xml.close().close();

  if (actor.kind != kObstacle) {
    xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
    stepSpeed(xml, valueText(prefix + ".speed", actor.speed, 1.0, 0.0));
    xml.close().close().close();
  }

  if (std::find(scenario_.hidden.begin(), scenario_.hidden.end(), i) != scenario_.hidden.end()) {
    xml.open("PrivateAction").oneLine();
    xml.open("VisibilityAction")
        .attr("graphics", "false")
        .attr("traffic", "false")
        .attr("sensors", "false")
        .close();
    xml.close();
  }

  if (!actor.route.empty() && actor.kind != kPedestrian && actor.kind != kObstacle) {
    XoscLanePlace start;
    if (!lanePlace(actor.road, actor.lane, actor.s, actor.lateral, actor.reverse, {}, {}, start))
      return fail(actor.name + " is not on an exported lane");
    std::vector<XoscLanePlace> places = {start};
    for (size_t j = 0; j < actor.route.size(); ++j) {
      XoscLanePlace place;
      if (!lanePlaceOf(actor.route[j], "", place))
        return fail(actor.name + "'s route: waypoint " + std::to_string(j + 1) +
                    " is not on an exported lane");
      places.push_back(place);
    }
    xml.open("PrivateAction").open("RoutingAction").open("AssignRouteAction");
    xml.open("Route").attr("name", actor.name + "_route").attr("closed", "false");
    xml.open("ParameterDeclarations").close();
    for (const XoscLanePlace& place : places) {
      xml.open("Waypoint").attr("routeStrategy", "shortest").oneLine().open("Position");
      writeLanePlace(xml, place);
      xml.close().close();
    }
    xml.close().close().close().close();
  }

  if (actor.control == 1) {
    xml.open("PrivateAction").open("ControllerAction");
    xml.open("AssignControllerAction")
        .attr("activateLateral", "true")
        .attr("activateLongitudinal", "true");
    xml.open("Controller").attr("name", "external");
    xml.open("ParameterDeclarations").close();
    xml.open("Properties").oneLine();
    xml.open("Property").attr("name", "esminiController").attr("value", "ExternalController");
    xml.close().close();
    xml.close().close().close().close();
  }
  xml.close();
  return true;
}

void XoscWriter::writeAmbientTraffic(XmlOut& xml) {
  const ScenarioTraffic& traffic = scenario_.traffic;
  xml.open("GlobalAction").open("TrafficAction").attr("trafficName", "ambient");
  xml.open("TrafficSwarmAction")
      .attr("semiMajorAxis", "250")
      .attr("semiMinorAxis", "250")
      .attr("innerRadius", "30")
      .attr("offset", "0")
      .attr("numberOfVehicles", traffic.vehicles)
      .attr("velocity", double(traffic.speed));
  xml.open("CentralObject").attr("entityRef", actorName(egoIndex())).close();
  xml.open("TrafficDefinition").attr("name", "ambient");
  xml.open("VehicleCategoryDistribution").oneLine();
  xml.open("VehicleCategoryDistributionEntry").attr("category", "car").attr("weight", "1").close();
  xml.close();
  xml.open("ControllerDistribution").oneLine().open("ControllerDistributionEntry");
  xml.attr("weight", "1").open("Controller").attr("name", "ambient");
  xml.open("ParameterDeclarations").close().open("Properties").close();
  xml.close().close().close();
  xml.close().close().close().close();
}

bool XoscWriter::writeStartConditions(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ScenarioActor& actor = scenario_.actors[size_t(event.actor)];
  const std::string name = scenario_.eventName(i);
  const int32_t conditions = int32_t(event.when.size());
  const bool otherValid = event.other >= 0 && event.other < int32_t(scenario_.actors.size());

  if (actor.kind == kPedestrian && event.action == kActionArriveInSync && otherValid) {
    // The other actor starts the walk when it is as far from its meeting
    // point as it drives in the time the pedestrian needs to walk to hers.
    const ScenarioActor& other = scenario_.actors[size_t(event.other)];
    vec3 p, across, m;
    XoscLanePlace meeting;
    if (!actorPoint(actor, p, across) || !lanePositionToWorld(network_, cache_, event.syncAt, m) ||
        !lanePlaceOf(event.masterAt, "", meeting))
      return fail(actor.name + ": its meeting points are not on the map");
    const float walk = event.target > 0.0f ? event.target : kMeetingWalk;
    const double t =
        double(std::hypot(m.x - p.x, m.z - p.z)) / double(std::max(walk, kSlowestWalk));
    xml.open("ConditionGroup");
    for (int32_t k = 0; k < conditions; ++k)
      if (!writeCondition(xml, i, k)) return false;
    xml.open("Condition").attr("name", name + "_go").attr("delay", "0");
    xml.attr("conditionEdge", "none");
    xml.open("ByEntityCondition");
    xml.open("TriggeringEntities").attr("triggeringEntitiesRule", "any").oneLine();
    xml.open("EntityRef").attr("entityRef", other.name).close();
    xml.close();
    xml.open("EntityCondition");
    xml.open("DistanceCondition")
        .attr("value",
              valueText("actor." + std::to_string(event.other) + ".speed", other.speed, t, 0.0))
        .attr("freespace", "false")
        .attr("rule", "lessThan")
        .attr("relativeDistanceType", "euclidianDistance")
        .attr("coordinateSystem", "entity");
    xml.open("Position").oneLine();
    writeLanePlace(xml, meeting);
    xml.close();
    xml.close().close().close().close().close();
    return true;
  }
  if (conditions == 0) {
    xml.open("ConditionGroup").oneLine();
    startNow(xml, name + "_now", numberText(double(event.delay)));
    xml.close();
    return true;
  }
  if (!event.any) xml.open("ConditionGroup");
  for (int32_t k = 0; k < conditions; ++k) {
    if (event.any) xml.open("ConditionGroup");
    if (!writeCondition(xml, i, k)) return false;
    if (event.any) xml.close();
  }
  if (!event.any) xml.close();
  return true;
}

struct XoscWriter::RunCourses {
  std::vector<EndingLaneChange> ending;
  std::vector<BendSpeedChange> bends;
  std::vector<GapCourse> gaps;
};

void XoscWriter::runCourses(RunCourses& out) {
  Scenario quiet = scenario_;
  quiet.traffic.vehicles = 0;  // actors never give way to it
  if (!(quiet.duration > 0.0f)) return;
  const float duration = std::min(quiet.duration, kMaxRunSeconds);
  ScenarioSim sim(network_, cache_, quiet);
  // Every actor's speed after each step, for the gaps kept.
  const bool keepsGap =
      std::any_of(quiet.events.begin(), quiet.events.end(),
                  [](const ScenarioEvent& e) { return e.action == kActionKeepGap; });
  std::vector<std::vector<float>> speeds;
  const auto keepSpeeds = [&] {
    std::vector<float>& row = speeds.emplace_back();
    for (const ActorPose& p : sim.actorPoses()) row.push_back(p.speed);
  };
  if (keepsGap) keepSpeeds();
  keepWaySteps(sim.actorPoses());
  while (sim.time() < duration - kRunStep / 2.0f) {
    sim.step(kRunStep);
    if (keepsGap) keepSpeeds();
    keepWaySteps(sim.actorPoses());
  }
  for (size_t j = 0; j < scenario_.events.size(); ++j)
    eventStarts_.push_back(sim.eventStartTime(int32_t(j)));
  const std::vector<EndingLaneChange> ending = sim.endingLaneChanges();
  const std::vector<BendSpeedStep> bendSteps = sim.bendSpeedSteps();
  followIntoRoads(sim);
  for (const EndingLaneChange& c : ending)
    if (scenario_.actors[size_t(c.actor)].control == 0) out.ending.push_back(c);
  for (const BendSpeedChange& c : bendSpeedChanges(bendSteps, kRunStep))
    if (scenario_.actors[size_t(c.actor)].control == 0) out.bends.push_back(c);
  const int32_t actors = int32_t(scenario_.actors.size());
  const size_t steps = speeds.empty() ? 0 : speeds.size() - 1;
  for (size_t j = 0; j < scenario_.events.size() && steps > 0; ++j) {
    const ScenarioEvent& e = scenario_.events[j];
    // A leader driven from outside goes its own way in a player.
    if (e.action != kActionKeepGap || e.actor < 0 || e.actor >= actors || e.other < 0 ||
        e.other >= actors || scenario_.actors[size_t(e.actor)].control != 0 ||
        scenario_.actors[size_t(e.other)].control != 0)
      continue;
    const float start = sim.eventStartTime(int32_t(j)), end = sim.eventEndTime(int32_t(j));
    if (start < 0.0f) continue;
    // The event drives the step it starts in, and none from the step an
    // action that ends it starts in.
    const size_t first = size_t(std::max(std::lround(start / kRunStep), 1L));
    const size_t last =
        end < 0.0f ? steps : std::min(size_t(std::max(std::lround(end / kRunStep), 1L)) - 1, steps);
    if (first > last) continue;
    GapCourse course = gapCourseOf(speeds, e.actor, e.other, int32_t(j), first, last, kRunStep);
    if (!course.changes.empty()) out.gaps.push_back(std::move(course));
  }
}

void XoscWriter::findRunEvents() {
  runEvents_.clear();
  ways_.clear();
  eventStarts_.clear();
  RunCourses run;
  runCourses(run);
  for (int32_t a = 0; a < int32_t(scenario_.actors.size()); ++a) {
    const auto add = [&](RunEventKind kind, int32_t number, float at) -> RunEvent& {
      RunEvent& e = runEvents_.emplace_back();
      e.kind = kind;
      e.actor = a;
      e.number = number;
      e.at = at;
      return e;
    };
    int32_t k = 0;
    for (const EndingLaneChange& c : run.ending)
      if (c.actor == a) add(RunEventKind::LaneEnd, k++, c.distance).change = c;
    k = 0;
    for (const BendSpeedChange& c : run.bends)
      if (c.actor == a) add(RunEventKind::BendSpeed, k++, c.distance).speed = c;
    k = 0;
    for (const GapCourse& course : run.gaps) {
      if (course.actor != a) continue;
      for (const BendSpeedChange& c : course.changes)
        add(RunEventKind::GapSpeed, k++, c.distance).speed = c;
      // Closed: the gap is kept on as the event keeps it.
      if (course.hold >= 0.0f) add(RunEventKind::GapHold, k++, course.hold).event = course.event;
    }
    addWays(a);
    addPathEnds(a);
  }
}

void travelledTrigger(XmlOut& xml, const std::string& name, const std::string& actor,
                      float distance) {
  xml.open("StartTrigger").open("ConditionGroup");
  xml.open("Condition").attr("name", name + "_c0").attr("delay", "0");
  xml.attr("conditionEdge", "none");
  xml.open("ByEntityCondition");
  xml.open("TriggeringEntities").attr("triggeringEntitiesRule", "any").oneLine();
  xml.open("EntityRef").attr("entityRef", actor).close();
  xml.close();
  xml.open("EntityCondition").oneLine();
  xml.open("TraveledDistanceCondition").attr("value", double(distance)).close();
  xml.close().close().close();
  xml.close().close().close().close();
}

void stepSpeed(XmlOut& xml, const std::string& target) {
  xml.open("SpeedActionDynamics")
      .attr("dynamicsShape", "step")
      .attr("value", "0")
      .attr("dynamicsDimension", "time")
      .close();
  xml.open("SpeedActionTarget").oneLine();
  xml.open("AbsoluteTargetSpeed").attr("value", target).close();
  xml.close();
}

void openEvent(XmlOut& xml, const std::string& name) {
  xml.open("Maneuver").attr("name", name + "_m");
  xml.open("Event")
      .attr("name", name)
      .attr("priority", "override")
      .attr("maximumExecutionCount", 1);
}

namespace {

// The action of a speed change: evenly over its duration to its target.
void speedChange(XmlOut& xml, const std::string& name, const BendSpeedChange& change) {
  xml.open("Action").attr("name", name);
  xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
  xml.open("SpeedActionDynamics")
      .attr("dynamicsShape", "linear")
      .attr("value", double(change.duration))
      .attr("dynamicsDimension", "time")
      .close();
  xml.open("SpeedActionTarget").oneLine();
  xml.open("AbsoluteTargetSpeed").attr("value", double(change.target)).close();
  xml.close();
  xml.close().close().close().close();
}

}  // namespace

std::string XoscWriter::runEventName(const RunEvent& e) const {
  return actorName(e.actor) + runEventForm(e.kind).mark + std::to_string(e.number);
}

int32_t XoscWriter::standInFor(int32_t event) const {
  for (size_t c = 0; c < runEvents_.size(); ++c)
    if (runEvents_[c].kind == RunEventKind::LaneEnd && runEvents_[c].change.joinedBy == event)
      return int32_t(c);
  return -1;
}

bool XoscWriter::writeRunEvent(XmlOut& xml, const RunEvent& e) {
  const std::string& actor = actorName(e.actor);
  const std::string name = runEventName(e);
  const std::string action = runEventForm(e.kind).action + std::to_string(e.number);
  XoscLanePlace target;
  if (e.kind == RunEventKind::LaneEnd &&
      !lanePlace(e.change.road, e.change.toLane, 0.0f, 0.0f, false, {}, {}, target))
    return fail(actor + ": the lane beside its ending lane is not exported");
  openEvent(xml, name);
  switch (e.kind) {
    case RunEventKind::LaneEnd:
      laneChangeAction(xml, action, numberText(double(e.change.duration)), target.lane);
      break;
    case RunEventKind::BendSpeed:
    case RunEventKind::GapSpeed:
      speedChange(xml, action, e.speed);
      break;
    case RunEventKind::GapHold:
      writeKeepGap(xml, e.event, action);
      break;
    case RunEventKind::Way:
      routeAction(xml, action, name, e.way);
      break;
    case RunEventKind::JunctionPath:
      trajectoryAction(xml, action, name, e.path, "position");
      break;
    case RunEventKind::PathEnd:
      xml.open("Action").attr("name", action);
      xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
      stepSpeed(xml, "0");
      xml.close().close().close().close();
      break;
  }
  if (e.at >= 0.0f) {
    travelledTrigger(xml, name, actor, e.at);
  } else if (e.time >= 0.0f) {
    xml.open("StartTrigger").open("ConditionGroup");
    xml.open("Condition").attr("name", name + "_c0").attr("delay", "0");
    xml.attr("conditionEdge", "none");
    xml.open("ByValueCondition").oneLine();
    xml.open("SimulationTimeCondition")
        .attr("value", double(e.time))
        .attr("rule", "greaterOrEqual")
        .close();
    // The condition, its group, the trigger, the event and its manoeuvre.
    xml.close().close().close().close().close().close();
  } else {
    addedTrigger(xml, name, e.afterType, e.after);
  }
  return true;
}

bool XoscWriter::writeCourses(XmlOut& xml, int32_t a, int32_t& count) {
  count = 0;
  for (const RunEvent& e : runEvents_) {
    if (e.actor != a) continue;
    if (!writeRunEvent(xml, e)) return false;
    ++count;
  }
  return true;
}

bool XoscWriter::courseText(std::string& out) {
  findRunEvents();
  XmlOut xml(out, &appendNumberText);
  int32_t count = 0;
  for (int32_t a = 0; a < int32_t(scenario_.actors.size()); ++a)
    if (!writeCourses(xml, a, count)) return false;
  return true;
}

bool XoscWriter::writeManeuverGroups(XmlOut& xml) {
  const int32_t actors = int32_t(scenario_.actors.size());
  bool anyEvent = false;
  for (int32_t a = 0; a < actors; ++a) {
    std::vector<int32_t> events;
    for (size_t e = 0; e < scenario_.events.size(); ++e)
      if (scenario_.events[e].actor == a) events.push_back(int32_t(e));
    // Written aside first: they may be all the group holds.
    std::string courses;
    int32_t count = 0;
    {
      XmlOut more(courses, &appendNumberText, xml.depth() + 1);
      if (!writeCourses(more, a, count)) return false;
    }
    if (events.empty() && count == 0) continue;
    anyEvent = anyEvent || !events.empty();
    const std::string& name = actorName(a);
    xml.open("ManeuverGroup").attr("name", name + "_group").attr("maximumExecutionCount", 1);
    actorsLine(xml, name);
    for (const int32_t e : events) {
      const std::string eventName = scenario_.eventName(e);
      xml.open("Maneuver").attr("name", eventName + "_m");
      xml.open("Event")
          .attr("name", eventName)
          .attr("priority", "override")
          .attr("maximumExecutionCount", 1);
      if (!writeAction(xml, e)) return false;
      xml.open("StartTrigger");
      if (!writeStartConditions(xml, e)) return false;
      xml.close().close().close();
    }
    xml.fragment(courses);
    xml.close();
  }
  if (anyEvent) return true;

  // Without events the ego keeps its speed, so the story is never empty.
  const int32_t e = egoIndex();
  const float speed = e < actors ? scenario_.actors[size_t(e)].speed : 0.0f;
  xml.open("ManeuverGroup").attr("name", "ego_group").attr("maximumExecutionCount", 1);
  actorsLine(xml, actorName(e));
  xml.open("Maneuver").attr("name", "keep");
  xml.open("Event").attr("name", "keep_speed").attr("priority", "override");
  xml.open("Action").attr("name", "keep");
  xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
  stepSpeed(xml, valueText("actor." + std::to_string(e) + ".speed", speed, 1.0, 0.0));
  xml.close().close().close().close();
  xml.open("StartTrigger").open("ConditionGroup");
  startNow(xml, "start", "0");
  xml.close().close();
  xml.close().close().close();
  return true;
}

bool XoscWriter::writeDocument(std::string& out, const std::string& odrFile,
                               const std::string& catalogFolder) {
  const Scenario& sc = scenario_;
  XmlOut xml(out, &appendNumberText);
  std::string description = sc.name;
  if (!sc.notes.empty()) description += ": " + sc.notes;
  writeFileHeader(xml, description + " (generated by Tarvane)");
  xml.open("ParameterDeclarations");
  for (size_t p = 0; p < sc.params.size(); ++p)
    xml.open("ParameterDeclaration")
        .attr("name", parameterName(int32_t(p)))
        .attr("parameterType", "double")
        .attr("value", double(sc.params[p].value))
        .close();
  xml.close();

  xml.open("CatalogLocations");
  catalogLine(xml, "VehicleCatalog", catalogFolder);
  catalogLine(xml, "PedestrianCatalog", catalogFolder);
  catalogLine(xml, "MiscObjectCatalog", catalogFolder);
  xml.close();

  xml.open("RoadNetwork");
  xml.open("LogicFile").attr("filepath", odrFile).close();
  xml.fragment(trafficSignalsXml(stats_.controllers));
  xml.close();

  xml.open("Entities");
  for (const ScenarioActor& actor : sc.actors) {
    xml.open("ScenarioObject").attr("name", actor.name).oneLine();
    xml.open("CatalogReference")
        .attr("catalogName", catalogOf(actor))
        .attr("entryName", actor.kindInfo().id)
        .close();
    xml.close();
  }
  xml.close();

  xml.open("Storyboard").open("Init").open("Actions");
  if (sc.traffic.vehicles > 0 && !sc.actors.empty()) writeAmbientTraffic(xml);
  if (sc.environment.enabled)
    xml.fragment(environmentAction(network_, sc.environment, kEnvironmentDepth));
  for (size_t i = 0; i < sc.actors.size(); ++i)
    if (!writePrivate(xml, int32_t(i))) return false;
  xml.close().close();

  findRunEvents();
  xml.open("Story").attr("name", "story");
  xml.open("ParameterDeclarations").close();
  xml.open("Act").attr("name", "act");
  if (!writeManeuverGroups(xml)) return false;
  xml.open("StartTrigger").open("ConditionGroup");
  startNow(xml, "act_start", "0");
  xml.close().close();
  xml.close().close();

  xml.open("StopTrigger").open("ConditionGroup");
  xml.open("Condition").attr("name", "time_up").attr("delay", "0").attr("conditionEdge", "rising");
  xml.open("ByValueCondition").oneLine();
  xml.open("SimulationTimeCondition")
      .attr("value", double(sc.duration))
      .attr("rule", "greaterThan")
      .close();
  xml.close().close().close().close();
  xml.close().close();
  return true;
}

}  // namespace tarvane
