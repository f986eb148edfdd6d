/*
 * Builds scenarios from the templates, writes each as an OpenSCENARIO document, imports that
 * document onto the map it came from and compares the two scenarios. One test takes each template
 * on the first map that can hold it and compares field by field, after applying to a copy the
 * changes the export is expected to make. The other places the templates on several motorways and
 * compares where each actor stands and which way it faces. A comparison yields a list of labels,
 * so one run shows every mismatch. Notes from the import count as failures in the first test,
 * apart from the one naming the writer's own events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "files/map_file.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

// Our own export read back onto the same map.

namespace {

// The tolerance is absolute, in the unit of the values; for numbers printed with limited digits
// use sameNumber, which scales with their size.
bool closeTo(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// Equal to 6 significant digits, as the document prints numbers.
bool sameNumber(float a, float b) {
  // The tolerance grows with the larger value: around 100 it is 0.001, so 100 and 100.0005 are
  // equal while 100 and 100.01 are not. The floor of 1e-3 keeps it at 1e-8 near zero, so that two
  // tiny values need not agree in their digits.
  return std::fabs(a - b) <= 1e-5f * std::max({std::fabs(a), std::fabs(b), 1e-3f});
}

// Road and lane must be identical. The lateral tolerance is the wide one because a small offset
// from the lane centre may come back as 0, as the actor check in differences also allows.
bool samePlace(const LanePos& a, const LanePos& b) {
  return a.road == b.road && a.lane == b.lane && closeTo(a.s, b.s, 0.05f) &&
         closeTo(a.lateral, b.lateral, 0.15f);
}

// What of the scenario comes back, as lines to compare.
std::vector<std::string> differences(const ScenarioMap& m, const Scenario& a, const Scenario& b) {
  // Mismatches are collected, not asserted, so that one early difference does not hide the later
  // ones. Each list is walked to the shorter length after its sizes are compared: a missing
  // element gives one count line and no read past the end.
  std::vector<std::string> out;
  auto check = [&](bool same, const std::string& what) {
    if (!same) out.push_back(what);
  };
  check(a.actors.size() == b.actors.size(), "actor count");
  for (size_t i = 0; i < std::min(a.actors.size(), b.actors.size()); ++i) {
    const ScenarioActor& x = a.actors[i];
    const ScenarioActor& y = b.actors[i];
    const std::string at = "actor " + std::to_string(i) + " ";
    check(x.name == y.name, at + "name");
    check(x.kindInfo().id == y.kindInfo().id, at + "kind");
    check(x.ego == y.ego, at + "ego");
    // A walker is compared by its point on the ground (x and z), since the same point may come
    // back on another road or lane. Both conversions must succeed before the distance is taken; p
    // and q are not set until then.
    if (x.kind == kPedestrian) {
      vec3 p, q;
      check(lanePositionToWorld(m.net, m.cache, {x.road, x.lane, x.s, x.lateral}, p) &&
                lanePositionToWorld(m.net, m.cache, {y.road, y.lane, y.s, y.lateral}, q) &&
                std::hypot(p.x - q.x, p.z - q.z) < 0.1f,
            at + "point");
    } else {
      check(x.road == y.road && x.lane == y.lane && closeTo(x.s, y.s, 0.05f), at + "place");
      // An offset under 0.15 may come back as exactly 0: 0.1 passes as 0 or as 0.09 to 0.11. One
      // of 0.5 must come back within 0.01 of itself.
      check((std::fabs(x.lateral) < 0.15f ? 0.0f : x.lateral) == y.lateral ||
                closeTo(x.lateral, y.lateral, 0.01f),
            at + "lateral");
      check(x.reverse == y.reverse, at + "reverse");
    }
    // The speed of an obstacle is not compared.
    check(x.kind == kObstacle || sameNumber(x.speed, y.speed), at + "speed");
    check(x.control == y.control, at + "control");
    check(x.route.size() == y.route.size(), at + "route size");
    for (size_t k = 0; k < std::min(x.route.size(), y.route.size()); ++k)
      check(samePlace(x.route[k], y.route[k]), at + "route " + std::to_string(k));
  }
  check(a.hidden == b.hidden, "hidden");
  check(a.events.size() == b.events.size(), "event count");
  for (size_t i = 0; i < std::min(a.events.size(), b.events.size()); ++i) {
    const ScenarioEvent& x = a.events[i];
    const ScenarioEvent& y = b.events[i];
    const std::string at = "event " + std::to_string(i) + " ";
    // The switch below follows the expected action, so an event that came back as another kind
    // adds a line for its fields as well.
    check(x.actor == y.actor && x.action == y.action, at + "kind");
    switch (x.action) {
      case kActionChangeSpeed:
      case kActionStop:
        // A stop passes with whatever target it came back with; only a speed change must keep its
        // number.
        check(sameNumber(x.target, y.target) || x.action == kActionStop, at + "target");
        break;
      case kActionChangeLane:
        check(x.lane == y.lane, at + "lane");
        break;
      case kActionTakeRoad:
        check(x.road == y.road, at + "road");
        break;
      case kActionKeepGap:
        check(x.other == y.other && x.timeGap == y.timeGap && sameNumber(x.gap, y.gap), at + "gap");
        break;
      case kActionMoveSideways:
        check(sameNumber(x.offset, y.offset), at + "offset");
        break;
      case kActionArriveInSync:
        check(x.other == y.other && samePlace(x.syncAt, y.syncAt) &&
                  samePlace(x.masterAt, y.masterAt),
              at + "sync");
        break;
      case kActionFollowPath:
        // Only the number of points is compared, which lets the caller expect a path of three
        // blank points for a walk whose real points it does not work out.
        check(x.path.size() == y.path.size(), at + "path");
        break;
      case kActionSetSignal:
        check(x.node == y.node && x.step == y.step, at + "signal");
        break;
      default:
        break;
    }
    // An event without conditions comes back with one, so 0 is expected as 1. The loop over
    // conditions runs to the shorter list and compares nothing for such an event.
    const size_t whenX = x.when.empty() ? 1 : x.when.size();
    check(whenX == y.when.size(), at + "conditions");
    // Whether any or all conditions must hold makes a difference from two conditions on, so with
    // fewer the flag is ignored.
    check(x.when.size() < 2 || x.any == y.any, at + "any");
    check(sameNumber(x.delay, y.delay), at + "delay");
    for (size_t k = 0; k < std::min(x.when.size(), y.when.size()); ++k) {
      const ScenarioCondition& c = x.when[k];
      const ScenarioCondition& d = y.when[k];
      const std::string cat = at + "condition " + std::to_string(k) + " ";
      check(c.kind == d.kind, cat + "kind");
      // A negative value is expected back as 0: -2 must read as 0. The kinds named here are
      // checked by their own fields below or by kind alone, and a path's trigger is exempt because
      // the caller adds it with only its kind filled in.
      check(sameNumber(std::max(c.value, 0.0f), d.value) || c.kind == kTriggerSignalStep ||
                c.kind == kTriggerAfterEvent || c.kind == kTriggerCollides ||
                x.action == kActionFollowPath,
            cat + "value");
      if (c.kind == kTriggerSignalStep)
        check(c.node == d.node && c.road == d.road && c.state == d.state, cat + "light");
      if (c.kind == kTriggerAfterEvent) check(c.event == d.event && c.end == d.end, cat + "event");
      // The place is skipped for a path for the same reason as its value: the expected condition
      // carries none.
      if (c.kind == kTriggerReachesPoint && x.action != kActionFollowPath)
        check(samePlace(c.at, d.at), cat + "place");
      if (c.kind == kTriggerSpeed || c.kind == kTriggerRelativeSpeed)
        check(c.greater == d.greater, cat + "rule");
    }
  }
  check(a.params.size() == b.params.size(), "parameter count");
  for (size_t i = 0; i < std::min(a.params.size(), b.params.size()); ++i)
    check(sameNumber(a.params[i].value, b.params[i].value), "parameter " + std::to_string(i));
  // Bindings written as a plain reference come back; none is made up.
  for (const ScenarioBinding& k : b.bindings)
    check(std::any_of(
              a.bindings.begin(), a.bindings.end(),
              [&](const ScenarioBinding& j) { return j.field == k.field && j.param == k.param; }),
          "binding " + k.field);
  const ScenarioEnvironment& e = a.environment;
  const ScenarioEnvironment& f = b.environment;
  check(e.enabled == f.enabled, "environment");
  // With the environment off in both, its other fields have no effect on the comparison. The rate
  // of precipitation counts only when there is some.
  if (e.enabled)
    check(e.date == f.date && closeTo(e.hour, f.hour, 1e-3f) && e.cloud == f.cloud &&
              sameNumber(e.fog, f.fog) && e.precip == f.precip &&
              (e.precip == 0 || sameNumber(e.precipRate, f.precipRate)) &&
              closeTo(e.temperature, f.temperature, 1e-3f) && sameNumber(e.friction, f.friction) &&
              e.wetness == f.wetness && closeTo(e.wind[0], f.wind[0], 1e-3f),
          "environment fields");
  check(sameNumber(a.duration, b.duration), "duration");
  return out;
}

// Gives an empty string for no differences, so that comparing with "" prints the whole list on
// failure.
std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& l : lines) out << l << "; ";
  return out.str();
}

}  // namespace

// A template is tested on the first map that takes it, in the order of the array; the final count
// proves that none was passed over for want of a map.
TEST(XoscImportRoundTrip, EveryTemplateComesBack) {
  const StraightRoadMap straight = straightRoadMap();
  const JunctionMap junction = fourArmJunction(ControlSignals);
  const JunctionMap roundabout = roundaboutMap();
  const MotorwayMap motorway = motorwayMap();
  const ScenarioMap* maps[] = {&straight, &junction, &roundabout, &motorway};
  int32_t tried = 0;
  size_t bindings = 0;
  for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
    for (const ScenarioMap* m : maps) {
      Scenario s;
      if (!buildScenario(index, m->net, m->cache, 0, -1, 0.0f, s)) continue;
      ++tried;
      // The copy takes on the changes the export is known to make, so that differences can stay
      // strict about everything else. The untouched s is what gets exported.
      Scenario expected = s;
      for (ScenarioEvent& e : expected.events)
        if (e.action == kActionArriveInSync && s.actors[size_t(e.actor)].kind == kPedestrian) {
          // The meeting walk goes as a path, started when the other comes near.
          e.action = kActionFollowPath;
          // Three is the number of points the walk comes back with. Only that count is compared,
          // so the points may stay blank.
          e.path.resize(3);
          e.when.push_back({kTriggerReachesPoint});
        }
      if (expected.events.empty()) {
        // Without events the document keeps the ego's speed, so that its
        // story is not empty.
        ScenarioEvent keep;
        for (size_t a = 0; a < s.actors.size(); ++a)
          if (s.actors[a].ego) keep.actor = int32_t(a);
        // The added event holds the speed the ego starts with, so it changes nothing in the run.
        keep.target = s.actors[size_t(keep.actor)].speed;
        expected.events.push_back(keep);
        // A parameter bound to the ego's start speed also feeds the added event's target. Without
        // this entry the binding that comes back on event.0.target would count as made up.
        const int32_t speed = s.boundParameter("actor." + std::to_string(keep.actor) + ".speed");
        if (speed >= 0) expected.bindings.push_back({"event.0.target", speed});
      }
      const std::string id = scenarioTemplate(index).id;
      TempFolder t;
      std::string error;
      ASSERT_TRUE(exportOpenScenario(m->net, m->cache, s, t / "run.xosc", &error)) << id << error;
      Scenario back;
      std::vector<std::string> notes;
      ASSERT_TRUE(importOpenScenario(m->net, m->cache, t / "run.xosc", back, &notes, &error))
          << id << ": " << error;
      // Only the events the writer added from its run are left, and named.
      std::erase_if(notes, [](const std::string& n) { return n.starts_with(kRunEventsLeftNote); });
      // Any other note means that the import dropped or simplified something the export wrote.
      EXPECT_EQ(notes, std::vector<std::string>{}) << id;
      EXPECT_EQ(joined(differences(*m, expected, back)), "") << id;
      bindings += back.bindings.size();
      // One map per template is enough; going on would count the template twice in tried.
      break;
    }
  }
  EXPECT_EQ(tried, kScenarioTemplateCount);
  // The comparison only rejects bindings that were not there before, so losing them all would pass
  // it; this total catches that.
  EXPECT_GT(bindings, 0u) << "the templates' parameters come back bound";
}

namespace {

// Where an actor stands and the way it faces, from its lane position.
bool poseOf(const ScenarioMap& m, const ScenarioActor& a, vec3& point, vec3& facing) {
  // The facing given for a lane position is the lane's own direction; an actor in reverse is
  // turned round below.
  if (!lanePositionToWorld(m.net, m.cache, {a.road, a.lane, a.s, a.lateral}, point, &facing))
    return false;
  if (a.reverse) facing = -facing;
  return true;
}

// The angle between two unit directions, in degrees.
float degreesBetween(const vec3& a, const vec3& b) {
  // Rounding can lift the dot product of two unit vectors just above 1, where acos gives no number
  // and the comparison with the limit would fail.
  const float c = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
  // The factor is 180 divided by pi: a dot product of 0.9998 gives 0.02 radians, or about 1.15
  // degrees, which is over the limit of 1.
  return std::acos(c) * 57.29578f;
}

}  // namespace

// One-way entrance ramps join the motorway: every template placed on such a
// map comes back with each actor on its own road and lane, facing its own way.
TEST(XoscImportRoundTrip, MotorwayTemplatesKeepTheirHeadings) {
  struct Row {
    std::string name;
    ScenarioMap map;
  };
  std::vector<Row> rows;
  rows.push_back({"two-way motorway", motorwayMap()});
  rows.push_back({"one-way motorway", oneWayMotorway(1)});
  rows.push_back({"one-way motorway against its curve", oneWayMotorway(-1)});
  Row sample{"town-and-motorway sample", {}};
  std::string error;
  ASSERT_TRUE(loadMapFile(
      sample.map.net, TARVANE_TEST_DATA "/../../resources/samples/town-and-motorway.json", &error))
      << error;
  // Loading fills only the network. The build has to follow it, before the row is used, because
  // the templates, the export and the poses read the cache too.
  sample.map.build();
  rows.push_back(std::move(sample));
  for (const Row& row : rows) {
    const ScenarioMap& m = row.map;
    bool merged = false;
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      Scenario s;
      if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s)) continue;
      const std::string id = row.name + " " + scenarioTemplate(index).id;
      // Templates that find no place on a map are skipped silently, so the merge is tracked by
      // name and demanded of every map at the end.
      merged = merged || scenarioTemplate(index).id == "highway-merge";
      TempFolder t;
      ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << id << error;
      Scenario back;
      std::vector<std::string> notes;
      ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, &notes, &error))
          << id << ": " << error;
      // This must stop the test on a mismatch, since the loop below indexes both lists with one
      // counter.
      ASSERT_EQ(back.actors.size(), s.actors.size()) << id;
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const ScenarioActor& a = s.actors[i];
        const ScenarioActor& b = back.actors[i];
        const std::string who = id + " " + a.name + (a.ego ? " (ego)" : "");
        vec3 p, q, f, g;
        ASSERT_TRUE(poseOf(m, a, p, f)) << who;
        ASSERT_TRUE(poseOf(m, b, q, g)) << who;
        // Points are compared in the world, within 5 cm, so an actor put on a neighbouring lane or
        // a wrong station shows at once.
        EXPECT_LT(glm::length(p - q), 0.05f) << who;
        if (a.kind == kPedestrian) continue;  // a walker's lane is wherever its point falls
        EXPECT_EQ(b.road, a.road) << who;
        EXPECT_EQ(b.lane, a.lane) << who;
        // An actor on the right spot but with its direction flag lost would be 180 degrees off,
        // which the position check cannot see.
        EXPECT_LT(degreesBetween(f, g), 1.0f) << who;
      }
    }
    EXPECT_TRUE(merged) << row.name << ": highway-merge finds its place";
  }
}
