#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>

#include "files/map_file.h"
#include "geometry/lane_graph.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_bundle.h"
#include "openscenario/xosc_import.h"
#include "openscenario/xosc_writer.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/left_hand_maps.h"
#include "support/named_maps.h"
#include "support/temp_folder.h"
#include "support/town_files.h"

using namespace tarvane;

namespace {

// The events the writer adds to the scenario's own, which the reader leaves out.
constexpr const char* kAddedEvents[] = {kBendSpeedEvent, kLaneEndEvent, kGapSpeedEvent, kWayEvent,
                                        kPathEndEvent};

constexpr float kStep = 0.05f;

// Bend steps of actor 0 from these speeds, one a step from 0.05 s on, the
// first from `from`, travelling as the speeds take it.
std::vector<BendSpeedStep> stepsOf(float from, const std::vector<float>& speeds, float start = 0.0f,
                                   float distance = 100.0f) {
  std::vector<BendSpeedStep> steps;
  float before = from;
  for (size_t i = 0; i < speeds.size(); ++i) {
    steps.push_back({0, start + float(i + 1) * kStep, distance, before, speeds[i]});
    distance += speeds[i] * kStep;
    before = speeds[i];
  }
  return steps;
}

std::vector<float> evenly(float from, float to, int32_t steps) {
  std::vector<float> out;
  for (int32_t i = 1; i <= steps; ++i) out.push_back(from + (to - from) * float(i) / float(steps));
  return out;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A written speed change as a player reads it: from the distance
// travelled, evenly from the speed it has then to the target.
struct PlayedChange {
  double distance = 0.0;
  double duration = 0.0;
  double target = 0.0;
};

// The actor's events named after it and `kind` (the bend events unless
// told), in the document's order.
std::vector<pugi::xml_node> writtenEvents(const pugi::xml_document& doc, const std::string& actor,
                                          const char* kind) {
  std::vector<pugi::xml_node> out;
  const std::string group = "//ManeuverGroup[Actors/EntityRef/@entityRef='" + actor + "']//Event";
  for (const pugi::xpath_node& n : doc.select_nodes(group.c_str()))
    if (std::string(n.node().attribute("name").value()).rfind(actor + kind, 0) == 0)
      out.push_back(n.node());
  return out;
}

std::vector<PlayedChange> writtenChanges(const pugi::xml_document& doc, const std::string& actor,
                                         const char* kind = kBendSpeedEvent) {
  std::vector<PlayedChange> out;
  for (const pugi::xml_node ev : writtenEvents(doc, actor, kind)) {
    if (!ev.select_node(".//SpeedAction")) continue;
    out.push_back({ev.select_node(".//TraveledDistanceCondition/@value").attribute().as_double(),
                   ev.select_node(".//SpeedActionDynamics/@value").attribute().as_double(),
                   ev.select_node(".//AbsoluteTargetSpeed/@value").attribute().as_double()});
  }
  return out;
}

// The distance a player drives the actor by each step: it starts at its
// start speed and, once it has travelled a change's distance, takes that
// change, each step a share of the way to its target.
std::vector<double> playedDistances(double start, const std::vector<PlayedChange>& changes,
                                    size_t steps) {
  std::vector<double> out = {0.0};
  double speed = start, from = start, travelled = 0.0, elapsed = 0.0;
  size_t next = 0;
  const PlayedChange* running = nullptr;
  for (size_t k = 1; k < steps; ++k) {
    while (next < changes.size() && travelled >= changes[next].distance) {
      running = &changes[next++];
      from = speed;
      elapsed = 0.0;
    }
    if (running) {
      elapsed += double(kStep);
      const double f = running->duration > 0.0 ? std::min(elapsed / running->duration, 1.0) : 1.0;
      speed = from + (running->target - from) * f;
      if (f >= 1.0) running = nullptr;
    }
    travelled += speed * double(kStep);
    out.push_back(travelled);
  }
  return out;
}

bool changesItsOwnSpeed(const Scenario& s, int32_t actor) {
  return std::any_of(s.events.begin(), s.events.end(), [actor](const ScenarioEvent& e) {
    return e.actor == actor && e.action != kActionChangeLane && e.action != kActionTakeRoad &&
           e.action != kActionMoveSideways;
  });
}

}  // namespace

// The fit of a run's bend steps: as few even changes as keep to the run,
// none for a speed held, each begun half a step's travel before the step
// it drives, a stop ending where the actor stands, and a break in the steps
// starting anew.
TEST(XoscBendSpeeds, TheStepsBecomeAsFewEvenChangesAsKeepToThem) {
  // A change expected: the step it drives first, its steps and its target.
  struct Change {
    size_t first;
    int32_t steps;
    float target;
  };
  struct Case {
    const char* name;
    std::vector<BendSpeedStep> steps;
    std::vector<Change> expected;
  };
  // Braking at 6 m/s^2 from 13.9 to 5.5 m/s takes 28 steps.
  const std::vector<float> brake = evenly(13.9f, 5.5f, 28);
  const std::vector<float> regain = evenly(5.5f, 13.9f, 42);
  std::vector<BendSpeedStep> apart = stepsOf(13.9f, brake);
  for (const BendSpeedStep& st : stepsOf(5.5f, regain, 10.0f, 300.0f)) apart.push_back(st);
  const Case cases[] = {
      {"a brake", stepsOf(13.9f, brake), {{0, 28, 5.5f}}},
      {"a brake, a bend at one speed, a regain",
       stepsOf(13.9f, joined(joined(brake, std::vector<float>(60, 5.5f)), regain)),
       {{0, 28, 5.5f}, {88, 42, 13.9f}}},
      {"two bends with time between", apart, {{0, 28, 5.5f}, {28, 42, 13.9f}}},
      {"a speed held all along", stepsOf(8.0f, std::vector<float>(40, 8.0f)), {}},
      // Within the slacks one change would reach the stand over the steps
      // stood too, which a player a little behind drives as a crawl.
      {"a stop at a crawl, then standing",
       stepsOf(0.06f, joined({0.03f, 0.0f}, std::vector<float>(20, 0.0f))),
       {{0, 2, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BendSpeedChange> got = bendSpeedChanges(c.steps, kStep);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const BendSpeedStep& first = c.steps[c.expected[i].first];
      EXPECT_EQ(got[i].actor, 0);
      EXPECT_NEAR(got[i].distance, first.distance - first.from * kStep / 2.0f, 1e-3f) << i;
      EXPECT_NEAR(got[i].duration, float(c.expected[i].steps) * kStep, 1e-4f) << i;
      EXPECT_NEAR(got[i].target, c.expected[i].target, 1e-4f) << i;
    }
  }
}

// Speeds that follow a bend's changing radius take several changes, which
// together keep within a tenth of a metre per second of every step and a
// few centimetres of where the steps take the actor.
TEST(XoscBendSpeeds, ACurvedSpeedIsFollowedClosely) {
  std::vector<float> speeds;
  for (int32_t i = 0; i < 200; ++i)
    speeds.push_back(8.0f + 3.0f * std::cos(float(i) * 0.03f) + 0.5f * std::sin(float(i) * 0.11f));
  const std::vector<BendSpeedStep> steps = stepsOf(11.0f, speeds);
  const std::vector<BendSpeedChange> got = bendSpeedChanges(steps, kStep);
  ASSERT_GT(got.size(), 2u);
  std::vector<PlayedChange> played;
  for (const BendSpeedChange& c : got)
    played.push_back({double(c.distance) - 100.0, double(c.duration), double(c.target)});
  const std::vector<double> drove = playedDistances(11.0, played, speeds.size() + 1);
  double ours = 0.0;
  for (size_t k = 1; k < drove.size(); ++k) {
    ours += double(speeds[k - 1]) * double(kStep);
    EXPECT_NEAR(drove[k], ours, 0.1) << "step " << k;
  }
}

namespace {

// Both samples, each followed by its mirror with traffic on the left.
// The template built on the map and exported into the folder as run.xosc,
// read into doc; false when it does not fit the map (or, with a failure,
// when the export fails).
bool exportedTemplate(const ScenarioMap& m, int32_t index, const TempFolder& t, Scenario& s,
                      pugi::xml_document& doc) {
  if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s)) return false;
  std::string error;
  const std::string id = scenarioTemplate(index).id;
  if (!exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) {
    ADD_FAILURE() << id << ": " << error;
    return false;
  }
  EXPECT_TRUE(doc.load_file((t / "run.xosc").c_str())) << id;
  return true;
}

void loadSamplesAndLeftHandMirrors(std::vector<NamedMap>& rows) {
  std::string error;
  for (const char* sample : kSampleMaps) {
    ASSERT_TRUE(loadNamedSample(sample, rows, &error)) << error;
    NamedMap left{std::string(sample) + ", left-hand", {}};
    left.map.net = lanesTurnedToLeftHand(rows.back().map.net);
    left.map.build();
    rows.push_back(std::move(left));
  }
}

}  // namespace

// Every template on both samples and on the same with traffic on the left,
// exported: an actor that does not set its own speed, driven as a player
// reads the document, travels as far as in our run at every step, bends and
// all; read back, the bend events are left to the simulator.
TEST(XoscBendSpeeds, ThePlayedSpeedsDriveAsFarAsOursAtEveryStep) {
  std::vector<NamedMap> rows;
  ASSERT_NO_FATAL_FAILURE(loadSamplesAndLeftHandMirrors(rows));
  std::string error;
  int32_t bent = 0;
  for (const NamedMap& row : rows) {
    const ScenarioMap& m = row.map;
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      Scenario s;
      TempFolder t;
      pugi::xml_document doc;
      if (!exportedTemplate(m, index, t, s, doc)) continue;
      SCOPED_TRACE(row.name + ", " + scenarioTemplate(index).id);
      const ScenarioRun ours = runScenario(m.net, m.cache, s, kStep);
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const ScenarioActor& actor = s.actors[i];
        if (actor.kind == kPedestrian || actor.kind == kObstacle || actor.control != 0 ||
            changesItsOwnSpeed(s, int32_t(i)))
          continue;
        const std::vector<PlayedChange> changes = writtenChanges(doc, actor.name);
        bent += changes.empty() ? 0 : 1;
        const std::vector<double> played =
            playedDistances(double(actor.speed), changes, ours.frames.size());
        double travelled = 0.0, worst = 0.0, worstAt = 0.0;
        for (size_t f = 1; f < ours.frames.size(); ++f) {
          if (!ours.frames[f][i].active) break;
          travelled += double(ours.frames[f][i].speed) * double(ours.dt);
          if (std::fabs(played[f] - travelled) > worst) {
            worst = std::fabs(played[f] - travelled);
            worstAt = double(f) * double(ours.dt);
          }
        }
        EXPECT_LE(worst, 0.25) << actor.name << " at " << worstAt << " s";
      }
      size_t others = 0;
      for (const pugi::xpath_node& n : doc.select_nodes("//Story//Event")) {
        const std::string name = n.node().attribute("name").value();
        others += std::none_of(
            std::begin(kAddedEvents), std::end(kAddedEvents),
            [&name](const char* marker) { return name.find(marker) != std::string::npos; });
      }
      Scenario back;
      ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, nullptr, &error))
          << error;
      EXPECT_EQ(back.events.size(), others);
    }
  }
  // The roundabout's ego at least slows for its ring on each map.
  EXPECT_GE(bent, 4);
}

// The town of bends, where roads bend too tightly for the templates'
// speeds near their starts: each vehicle starts in the file at the speed
// it starts at in ours, no faster than its place allows, and ours does not
// brake it in its first step.
TEST(XoscBendSpeeds, OnTheTownOfBendsTheFileStartsEachVehicleAtWhatItsPlaceAllows) {
  ScenarioMap m;
  if (!sharedFaultMap("towns/town-bends.json", m))
    GTEST_SKIP() << "../shared/faults is not beside the checkout";
  int32_t started = 0;
  for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
    Scenario s;
    TempFolder t;
    pugi::xml_document doc;
    if (!exportedTemplate(m, index, t, s, doc)) continue;
    SCOPED_TRACE(scenarioTemplate(index).id);
    const ScenarioRun ours = runScenario(m.net, m.cache, s, kStep);
    for (int32_t i = 0; i < int32_t(s.actors.size()); ++i) {
      const ScenarioActor& actor = s.actors[size_t(i)];
      if (actor.kind == kPedestrian || actor.kind == kObstacle || actor.control != 0) continue;
      const std::string path =
          "//Init//Private[@entityRef='" + actor.name + "']//AbsoluteTargetSpeed/@value";
      const pugi::xpath_node start = doc.select_node(path.c_str());
      ASSERT_TRUE(start) << actor.name;
      EXPECT_NEAR(start.attribute().as_double(), double(actor.speed), 1e-3) << actor.name;
      EXPECT_LE(start.attribute().as_double(),
                double(startSpeedAllowed(m.net, m.cache, s, i)) + 1e-3)
          << actor.name;
      if (!changesItsOwnSpeed(s, i) && ours.frames.size() > 1) {
        EXPECT_GE(ours.frames[1][size_t(i)].speed, actor.speed - 1e-4f) << actor.name;
      }
      ++started;
    }
  }
  EXPECT_GE(started, 10);
}

namespace {

std::string xmlText(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace

// follow-lead on both samples and their left-hand mirrors, with its time
// gap, with a gap in metres and with the gap taken up only after the run:
// the ego's written course, driven as a player reads it, travels as far as
// ours at every step until the gap is closed, in a handful of changes (one
// a step would swamp a player); then the document keeps the gap as the
// event does while ours holds the lead's speed. Read back, the course is
// left to the simulator and the scenario is the one written.
TEST(XoscGapCourse, ThePlayedCourseClosesUpAsOursAndTheGapIsKeptOn) {
  std::vector<NamedMap> rows;
  ASSERT_NO_FATAL_FAILURE(loadSamplesAndLeftHandMirrors(rows));
  std::string error;
  int32_t index = -1;
  ASSERT_TRUE(findScenarioTemplate("follow-lead", index));
  struct Case {
    const char* name;
    bool timeGap;
    float gap;
    bool late;  // taken up after the run's end
  };
  const Case cases[] = {
      {"a time gap", true, 2.0f, false},
      {"a gap in metres", false, 12.0f, false},
      {"a gap taken up after the run", true, 2.0f, true},
  };
  int32_t courses = 0;
  for (const NamedMap& row : rows) {
    const ScenarioMap& m = row.map;
    Scenario built;
    if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, built)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(row.name + ", " + c.name);
      Scenario s = built;
      const auto gapEvent = std::find_if(s.events.begin(), s.events.end(),
                                         [](const auto& e) { return e.action == kActionKeepGap; });
      ASSERT_NE(gapEvent, s.events.end());
      gapEvent->timeGap = c.timeGap;
      gapEvent->gap = c.gap;
      if (c.late) {
        gapEvent->when.clear();
        gapEvent->delay = s.duration + 1.0f;
      }
      const size_t follower = size_t(gapEvent->actor), lead = size_t(gapEvent->other);
      const std::string& name = s.actors[follower].name;
      TempFolder t;
      ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_file((t / "run.xosc").c_str()));

      const std::vector<pugi::xml_node> events = writtenEvents(doc, name, kGapSpeedEvent);
      for (size_t k = 0; k < events.size(); ++k)
        EXPECT_EQ(std::string(events[k].attribute("name").value()),
                  name + kGapSpeedEvent + std::to_string(k));
      if (c.late) {
        EXPECT_TRUE(events.empty());
      } else {
        ++courses;
        ASSERT_GE(events.size(), 2u);
        const std::vector<PlayedChange> changes = writtenChanges(doc, name, kGapSpeedEvent);
        EXPECT_EQ(changes.size(), events.size() - 1);
        EXPECT_LE(changes.size(), 20u);
        // The last takes the gap up again, as the gap event has it.
        const pugi::xml_node hold = events.back().select_node(".//LongitudinalAction").node();
        const std::string gapAction = "//Event[@name='" +
                                      s.eventName(int32_t(gapEvent - s.events.begin())) +
                                      "']//LongitudinalAction";
        ASSERT_TRUE(hold);
        EXPECT_EQ(xmlText(hold), xmlText(doc.select_node(gapAction.c_str()).node()));
        const double holdAt = events.back()
                                  .select_node(".//TraveledDistanceCondition/@value")
                                  .attribute()
                                  .as_double();

        const ScenarioRun ours = runScenario(m.net, m.cache, s, kStep);
        const std::vector<double> played =
            playedDistances(double(s.actors[follower].speed), changes, ours.frames.size());
        double travelled = 0.0, worst = 0.0, worstAt = 0.0;
        bool held = false;
        for (size_t f = 1; f < ours.frames.size(); ++f) {
          held = held || travelled >= holdAt;
          const float speed = ours.frames[f][follower].speed;
          travelled += double(speed) * double(ours.dt);
          if (held) {
            EXPECT_NEAR(speed, ours.frames[f][lead].speed, 0.1f) << "step " << f;
          } else if (std::fabs(played[f] - travelled) > worst) {
            worst = std::fabs(played[f] - travelled);
            worstAt = double(f) * double(ours.dt);
          }
        }
        EXPECT_TRUE(held);
        EXPECT_LE(worst, 0.1) << "at " << worstAt << " s";
      }

      Scenario back;
      ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, nullptr, &error))
          << error;
      ASSERT_EQ(back.events.size(), s.events.size());
      for (size_t e = 0; e < s.events.size(); ++e) {
        EXPECT_EQ(back.events[e].action, s.events[e].action) << e;
        EXPECT_EQ(back.events[e].timeGap, s.events[e].timeGap) << e;
        EXPECT_NEAR(back.events[e].gap, s.events[e].gap, 1e-4f) << e;
      }
    }
  }
  // The town's motorway and its mirror, at least.
  EXPECT_GE(courses, 4);
}

namespace {

// Where a written WorldPosition lies on the map (x east, y up, z south).
vec3 mapPoint(const pugi::xml_node& world) {
  return vec3(world.attribute("x").as_float(), world.attribute("z").as_float(),
              -world.attribute("y").as_float());
}

// The nearest the point comes to the polyline through the run's places, in plan.
float planDistanceToRun(vec3 p, const std::vector<vec3>& run) {
  float best = 1e30f;
  for (size_t i = 0; i + 1 < run.size(); ++i) {
    const vec2 a(run[i].x, run[i].z), b(run[i + 1].x, run[i + 1].z), q(p.x, p.z);
    const vec2 d = b - a;
    const float len2 = d.x * d.x + d.y * d.y;
    const float t =
        len2 > 0.0f ? std::clamp(((q - a).x * d.x + (q - a).y * d.y) / len2, 0.0f, 1.0f) : 0.0f;
    const vec2 off = q - (a + d * t);
    best = std::min(best, std::hypot(off.x, off.y));
  }
  return best;
}

}  // namespace

// The ways a player would choose for itself are written as the run drives
// them: each route names, from the start, the roads the actor drives in
// the order it drives them, and each path through a junction lies on the
// run's own path, beginning before the junction and ending past it.
TEST(XoscWays, RoutesNameTheRunsRoadsAndJunctionPathsLieOnItsPath) {
  std::vector<NamedMap> rows;
  ASSERT_NO_FATAL_FAILURE(loadSamplesAndLeftHandMirrors(rows));
  int32_t paths = 0, routes = 0;
  for (const NamedMap& row : rows) {
    const ScenarioMap& m = row.map;
    OdrStats stats;
    openDriveText(m.net, m.cache, stats);
    const LaneGraph graph(m.net, m.cache);
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      Scenario s;
      TempFolder t;
      pugi::xml_document doc;
      if (!exportedTemplate(m, index, t, s, doc)) continue;
      SCOPED_TRACE(row.name + ", " + scenarioTemplate(index).id);
      // The writer runs on past the end for an actor inside a junction.
      Scenario longer = s;
      longer.duration += 10.0f;
      const ScenarioRun ours = runScenario(m.net, m.cache, longer, kStep);
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const std::string& name = s.actors[i].name;
        std::vector<vec3> run;
        std::vector<int32_t> roads;  // OpenDRIVE ids, in the order driven
        for (const std::vector<ActorPose>& frame : ours.frames) {
          run.push_back(frame[i].position);
          const auto found = stats.roadMap.find(frame[i].road);
          if (found != stats.roadMap.end() && (roads.empty() || roads.back() != found->second.road))
            roads.push_back(found->second.road);
        }
        const std::string way = name + kWayEvent + "0";
        const std::string route = "//Event[@name='" + way + "']//Waypoint/Position/LanePosition";
        std::vector<int32_t> named;
        for (const pugi::xpath_node& n : doc.select_nodes(route.c_str()))
          named.push_back(n.node().attribute("roadId").as_int());
        if (!named.empty()) {
          ++routes;
          ASSERT_LE(named.size(), roads.size()) << name;
          EXPECT_EQ(named, std::vector<int32_t>(roads.begin(), roads.begin() + long(named.size())))
              << name;
        }
        for (const pugi::xpath_node& e : doc.select_nodes("//Event")) {
          const std::string event = e.node().attribute("name").value();
          const pugi::xpath_node_set vertices = e.node().select_nodes(".//Vertex//WorldPosition");
          if (event.rfind(name + kWayEvent, 0) != 0 || vertices.empty()) continue;
          ++paths;
          for (const pugi::xpath_node& v : vertices)
            EXPECT_LE(planDistanceToRun(mapPoint(v.node()), run), 0.02f) << event;
          // Timed half a step before the step the run stands on its start
          // in: the player puts the actor there in the step after, as the
          // run moves it on (a distance summed the player's way drifts).
          const float at = e.node()
                               .select_node(".//StartTrigger//SimulationTimeCondition")
                               .node()
                               .attribute("value")
                               .as_float(-1.0f);
          EXPECT_GE(at, 0.0f) << event;
          if (at > 0.0f) {
            const size_t f = size_t(std::lround((at + kStep / 2.0f) / kStep));
            ASSERT_LT(f, run.size()) << event;
            const vec3 d = mapPoint(vertices.first().node()) - run[f];
            EXPECT_LE(std::hypot(d.x, d.z), 0.02f) << event << " at " << at << " s";
          }
          // Its ends lie on roads, a little way before and after the junction.
          for (const pugi::xpath_node& end : {vertices.first(), vertices[vertices.size() - 1]}) {
            LaneLocation where;
            const float h = end.node().attribute("h").as_float();
            const vec3 p = mapPoint(end.node()) - vec3(0.0f, 0.05f, 0.0f);
            EXPECT_TRUE(graph.locate(p, vec3(std::cos(h), 0.0f, -std::sin(h)), where) &&
                        where.junction == 0)
                << event;
          }
        }
      }
    }
  }
  // The junction templates at least turn and cross.
  EXPECT_GE(routes, 8);
  EXPECT_GE(paths, 8);
}

// On the town of bends, the roundabout's next mouth sweeps its ways through
// past the start of the road Other leaves the ring by: a player finding
// Other there once its path ends takes it for a car on one of them. Its
// path runs on to the run's end; the Ego's, beside no other way, ends a
// little way into the road beyond, short of where the run ends.
TEST(XoscWays, APathEndingBesideAnotherWayThroughRunsOnToTheRunsEnd) {
  ScenarioMap m;
  if (!sharedFaultMap("towns/town-bends.json", m))
    GTEST_SKIP() << "../shared/faults is not beside the checkout";
  int32_t index = 0;
  while (index < kScenarioTemplateCount && std::string(scenarioTemplate(index).id) != "roundabout")
    ++index;
  Scenario s;
  TempFolder t;
  pugi::xml_document doc;
  ASSERT_TRUE(exportedTemplate(m, index, t, s, doc));
  const ScenarioRun ours = runScenario(m.net, m.cache, s, kStep);
  for (size_t i = 0; i < s.actors.size(); ++i) {
    const std::string& name = s.actors[i].name;
    const vec3 end = ours.frames.back()[i].position;
    std::vector<float> apart;  // each path's last vertex from the run's end, m
    for (const pugi::xpath_node& e : doc.select_nodes("//Event")) {
      const pugi::xpath_node_set vertices = e.node().select_nodes(".//Vertex//WorldPosition");
      if (std::string(e.node().attribute("name").value()).rfind(name + kWayEvent, 0) != 0 ||
          vertices.empty())
        continue;
      const vec3 d = mapPoint(vertices[vertices.size() - 1].node()) - end;
      apart.push_back(std::hypot(d.x, d.z));
    }
    ASSERT_FALSE(apart.empty()) << name;
    // The writer's run and this one end within a step of each other.
    const float step = ours.frames.back()[i].speed * kStep + 0.05f;
    if (name == "Other") {
      EXPECT_LE(apart.back(), step);
    } else {
      EXPECT_GT(*std::min_element(apart.begin(), apart.end()), step + 1.0f) << name;
    }
  }
}
