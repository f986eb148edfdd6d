#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "files/map_file.h"
#include "geometry/lane_graph.h"
#include "model/actor_kind.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/left_hand_maps.h"
#include "support/named_maps.h"
#include "support/run_tool.h"
#include "support/shape_maps.h"
#include "support/shared_files.h"
#include "support/temp_folder.h"
#include "support/town_maps.h"

using namespace tarvane;

namespace {

constexpr float kStep = 0.05f;  // s, the player's step as ours
// Sideways, no car moves more than this in one step (4 m/s): a lane change
// over 3 s stays under 2 m/s.
constexpr float kLargestSideStep = 0.2f;

std::string player() {
  const char* named = std::getenv("TARVANE_ESMINI");
  return findTool(named && *named ? named : "esmini");
}

// Within this of ours an actor of the player stays while both drive the
// same lane, m; a collision comes within this of ours, s.
constexpr float kPlaceSlack = 0.5f;
constexpr float kCollisionSlack = 0.2f;
// Beyond this sideways the tyres of a road vehicle slide, m/s^2.
constexpr float kMaxSideAccel = 8.0f;

// One actor's way through a run: when, where it is and where it heads, per
// step.
struct Trace {
  std::vector<float> times;
  std::vector<vec3> points;
  std::vector<vec3> headings;
  std::vector<float> speeds;
  std::vector<bool> present;  // ours: active and visible; the player's: always
};

// Seeded roundabouts and junctions played, of each; seeded towns of many
// junctions, each in every form.
constexpr uint32_t kSeededMaps = 3;
constexpr uint32_t kSeededTowns = 3;
// No vehicle brakes harder unless it collides, m/s^2.
constexpr float kHardestBraking = 10.0f;

// Map and template pairs that part for faults of placement or of our
// simulator, mended elsewhere, each with why; the rest must agree.
const std::map<std::string, std::string> kPartingCases = {};

// The player's per-step log of every entity, by name.
std::map<std::string, Trace> readPlayerLog(const std::string& path) {
  std::map<std::string, Trace> traces;
  std::ifstream in(path);
  std::string line;
  constexpr size_t kFields = 31;  // per entity: name, id, ..., collisions
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) {
      const size_t a = cell.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? std::string() : cell.substr(a));
    }
    if (f.size() < 2 + kFields || f[0].empty() || !std::isdigit(uint8_t(f[0][0]))) continue;
    for (size_t b = 2; b + kFields <= f.size(); b += kFields) {
      Trace& t = traces[f[b]];
      t.times.push_back(float(std::atof(f[1].c_str())));
      // The player's x east, y north, z up; the map's x east, y up, z south.
      const double x = std::atof(f[b + 11].c_str()), y = std::atof(f[b + 12].c_str());
      const double z = std::atof(f[b + 13].c_str()), h = std::atof(f[b + 24].c_str());
      t.points.push_back(vec3(float(x), float(z), float(-y)));
      t.headings.push_back(vec3(float(std::cos(h)), 0.0f, float(-std::sin(h))));
      t.speeds.push_back(float(std::fabs(std::atof(f[b + 2].c_str()))));
      t.present.push_back(true);
    }
  }
  return traces;
}

// The lanes a trace goes through, in order, found under its points on the
// map, up to its first junction or turn on the spot: through a junction
// the player takes a way of its own (the scenarios name none for most
// actors), and at a dead end it stops a car that we turn round.
std::vector<std::pair<uint32_t, int32_t>> laneSequence(const LaneGraph& graph, const Trace& t) {
  std::vector<std::pair<uint32_t, int32_t>> out;
  int32_t travel = 0;
  for (size_t i = 0; i < t.points.size(); ++i) {
    LaneLocation where;
    if (!graph.locate(t.points[i] - vec3(0.0f, 0.05f, 0.0f), t.headings[i], where) ||
        where.junction != 0)
      break;
    if (where.road == 0 || where.lane < 0) continue;
    const std::pair<uint32_t, int32_t> lane{where.road, where.lane};
    if (!out.empty() && out.back().first == where.road && where.travel != travel) break;
    travel = where.travel;
    if (out.empty() || out.back() != lane) out.push_back(lane);
  }
  return out;
}

std::string sequenceText(const std::vector<std::pair<uint32_t, int32_t>>& lanes) {
  std::string text;
  for (const auto& [road, lane] : lanes)
    text += std::to_string(road) + "/" + std::to_string(lane) + " ";
  return text;
}

// The largest sideways move of one step, across the way the trace heads.
float largestSideStep(const Trace& t) {
  float worst = 0.0f;
  for (size_t i = 2; i < t.points.size(); ++i) {  // the first step places it
    const vec3 d = t.points[i] - t.points[i - 1];
    const vec3 h = t.headings[i - 1];
    worst = std::max(worst, std::fabs(d.x * h.z - d.z * h.x));
  }
  return worst;
}

// The largest sideways acceleration of a trace, m/s^2: its speed times how
// fast it turns, each over the two steps about a point.
float largestSideAccel(const Trace& t) {
  float worst = 0.0f;
  for (size_t i = 2; i + 1 < t.points.size(); ++i) {  // the first step places it
    const float dt = t.times[i + 1] - t.times[i - 1];
    if (!(dt > 0.0f)) continue;
    const vec3 a = t.headings[i - 1], b = t.headings[i + 1];
    const float turn = std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z);
    const vec3 d = t.points[i + 1] - t.points[i - 1];
    const float speed = std::hypot(d.x, d.z) / dt;
    worst = std::max(worst, std::fabs(turn) / dt * speed);
  }
  return worst;
}

// The farthest the player's actor is from ours at a common time while ours
// is on the map, and when.
struct Apart {
  float distance = 0.0f;
  float time = 0.0f;
};

Apart farthestApart(const Trace& theirs, const Trace& ours, float dt) {
  Apart worst;
  for (size_t i = 0; i < theirs.points.size(); ++i) {
    const long f = std::lround(theirs.times[i] / dt);
    if (f < 0 || size_t(f) >= ours.points.size() || !ours.present[size_t(f)] ||
        std::fabs(float(f) * dt - theirs.times[i]) > dt / 4.0f)
      continue;
    const vec3 d = theirs.points[i] - ours.points[size_t(f)];
    const float apart = std::hypot(d.x, d.z);
    if (apart > worst.distance) worst = {apart, theirs.times[i]};
  }
  return worst;
}

// The longest step of a trace against twice what its speed drives in it
// (the larger of the speeds at either end), and when: above 1 it jumped.
struct Jump {
  float ratio = 0.0f;
  float time = 0.0f;
};

Jump longestStep(const Trace& t) {
  Jump worst;
  constexpr float kStill = 0.01f;                 // m a standing actor may shift by rounding
  for (size_t i = 2; i < t.points.size(); ++i) {  // the first step places it
    if (!t.present[i] || !t.present[i - 1]) continue;
    const vec3 d = t.points[i] - t.points[i - 1];
    const float dt = t.times[i] - t.times[i - 1];
    const float allowed = 2.0f * std::max(t.speeds[i], t.speeds[i - 1]) * dt + kStill;
    const float ratio = std::hypot(d.x, d.z) / allowed;
    if (ratio > worst.ratio) worst = {ratio, t.times[i]};
  }
  return worst;
}

// The hardest braking of a trace, m/s^2, and when.
Jump hardestBraking(const Trace& t) {
  Jump worst;
  for (size_t i = 2; i < t.points.size(); ++i) {  // the first step places it
    const float dt = t.times[i] - t.times[i - 1];
    if (!t.present[i] || !t.present[i - 1] || !(dt > 0.0f)) continue;
    const float braking = (t.speeds[i - 1] - t.speeds[i]) / dt;
    if (braking > worst.ratio) worst = {braking, t.times[i]};
  }
  return worst;
}

// The actor pairs that collided, names in order, each with when it first did.
using Collisions = std::map<std::pair<std::string, std::string>, float>;

Collisions playerCollisions(const std::string& log, const Scenario& s) {
  Collisions pairs;
  std::stringstream lines(log);
  std::string line;
  const std::string said = "Collision between ";
  while (std::getline(lines, line)) {
    const size_t at = line.find(said);
    if (at == std::string::npos || line.find("dissolved") != std::string::npos) continue;
    // Each line begins with the time in brackets.
    const size_t open = line.find('[');
    const float time = open == std::string::npos ? -1.0f : float(std::atof(&line[open + 1]));
    const std::string rest = line.substr(at + said.size());
    for (const ScenarioActor& a : s.actors)
      for (const ScenarioActor& b : s.actors)
        if (a.name < b.name && (rest.rfind(a.name + " and " + b.name, 0) == 0 ||
                                rest.rfind(b.name + " and " + a.name, 0) == 0))
          pairs.emplace(std::pair{a.name, b.name}, time);
  }
  return pairs;
}

Collisions ourCollisions(const ScenarioRun& run, const Scenario& s) {
  Collisions pairs;
  for (const SimContact& c : run.contacts) {
    if (c.other < 0) continue;
    const std::string& a = s.actors[size_t(c.actor)].name;
    const std::string& b = s.actors[size_t(c.other)].name;
    pairs.emplace(a < b ? std::pair{a, b} : std::pair{b, a}, c.time);
  }
  return pairs;
}

std::string collisionsText(const Collisions& pairs) {
  std::string text;
  for (const auto& [who, time] : pairs)
    text += who.first + "-" + who.second + " at " + std::to_string(time) + " s; ";
  return text;
}

// The maps the templates are played on: both samples as drawn, made
// left-hand by the editor's swap, as their mirror image and with every
// lane turned; the motorway with an entrance and an exit; a street of one
// lane each way (for overtaking alone); seeded roundabouts and junctions;
// seeded towns; and the shared towns that showed faults.
std::vector<NamedMap> playerMaps(std::string* error) {
  std::vector<NamedMap> rows;
  for (const char* sample : kSampleMaps) {
    if (!loadNamedSample(sample, rows, error)) return {};
    const Network drawn = rows.back().map.net;
    const std::pair<const char*, Network (*)(Network)> forms[] = {
        {", editor's swap", mirroredToLeftHand},
        {", mirror image", mirrorImageToLeftHand},
        {", lanes turned", lanesTurnedToLeftHand}};
    for (const auto& [suffix, form] : forms) {
      NamedMap left{std::string(sample) + suffix, {}};
      left.map.net = form(drawn);
      left.map.build();
      rows.push_back(std::move(left));
    }
  }
  rows.push_back({"motorway", motorwayMap()});
  rows.push_back({"two-lane street", twoLaneStreet()});
  for (const ShapeFamily family : {ShapeFamily::Roundabout, ShapeFamily::Junction})
    for (uint32_t seed = 1; seed <= kSeededMaps; ++seed) {
      NamedMap row{std::string(shapeFamilyName(family)) + " " + std::to_string(seed), {}};
      row.map.net = shapeMap(family, seed);
      row.map.build();
      rows.push_back(std::move(row));
    }
  for (uint32_t seed = 1; seed <= kSeededTowns; ++seed)
    for (TownForm& form : townForms(seed)) {
      NamedMap row{form.name, {}};
      row.map.net = std::move(form.net);
      row.map.build();
      rows.push_back(std::move(row));
    }
  // Towns that showed faults, when ../shared lies beside the checkout.
  for (const char* name : {"town-bends", "town-short-roads"}) {
    const std::filesystem::path file =
        sharedFault((std::string("towns/") + name + ".json").c_str());
    if (file.empty()) {
      std::cout << "not played, " << name << ": ../shared/faults is not beside the checkout\n";
      continue;
    }
    NamedMap row{name, {}};
    if (!loadMapFile(row.map.net, file.string(), error)) return {};
    row.map.build();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Ours, one actor of a run.
Trace ourTrace(const ScenarioRun& run, size_t actor) {
  Trace t;
  for (size_t f = 0; f < run.frames.size(); ++f) {
    const ActorPose& p = run.frames[f][actor];
    t.times.push_back(float(f) * run.dt);
    t.points.push_back(p.position);
    t.headings.push_back(p.direction);
    t.speeds.push_back(std::fabs(p.speed));
    t.present.push_back(p.active && p.visible);
  }
  return t;
}

}  // namespace

// Every template that fits on each map, exported and played by esmini: the
// same actors collide at the same time as in our run; each actor, walkers
// and obstacles too, is where ours is at every common time; each vehicle
// goes through the same lanes in the same order up to its first junction;
// and none jumps (a step longer than twice what its speed drives), moves
// sideways by a jump or turns harder than its tyres hold, in either player.
TEST(XoscPlayer, EsminiPlaysEveryTemplateAsWeDo) {
  const std::string esmini = player();
  if (esmini.empty()) GTEST_SKIP() << "no esmini (set TARVANE_ESMINI or put it on PATH)";
  std::string error;
  std::vector<NamedMap> rows = playerMaps(&error);
  ASSERT_FALSE(rows.empty()) << error;
  std::set<std::string> played;
  for (NamedMap& row : rows) {
    const ScenarioMap& m = row.map;
    const LaneGraph graph(m.net, m.cache);
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      const std::string id = scenarioTemplate(index).id;
      if (row.name == "two-lane street" && id != "overtaking") continue;
      Scenario s;
      if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s)) continue;
      // An ego driven from outside waits in the player for its driver.
      if (std::any_of(s.actors.begin(), s.actors.end(),
                      [](const ScenarioActor& a) { return a.control == 1; }))
        continue;
      const std::string key = row.name + ", " + id;
      SCOPED_TRACE(key);
      played.insert(key);
      const auto parts = kPartingCases.find(key);
      if (parts != kPartingCases.end()) {
        std::cout << "not compared, " << key << ": " << parts->second << "\n";
        continue;
      }
      TempFolder t;
      ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
      ToolRun run;
      {
        ScopedWorkingDir here(t.str());
        run = runTool({esmini, "--headless", "--fixed_timestep", "0.05", "--collision",
                       "--csv_logger", "log.csv", "--osc", "run.xosc"});
      }
      ASSERT_EQ(run.code, 0) << run.out << run.err;
      const std::map<std::string, Trace> theirs = readPlayerLog(t / "log.csv");
      const ScenarioRun ours = runScenario(m.net, m.cache, s, kStep);
      const Collisions theirCollisions = playerCollisions(run.out + run.err, s);
      const Collisions ourCollided = ourCollisions(ours, s);
      EXPECT_EQ(theirCollisions.size(), ourCollided.size())
          << "player: " << collisionsText(theirCollisions)
          << "\nours: " << collisionsText(ourCollided);
      for (const auto& [who, time] : ourCollided) {
        const auto found = theirCollisions.find(who);
        if (found == theirCollisions.end()) {
          ADD_FAILURE() << who.first << " and " << who.second << " collide in ours alone";
          continue;
        }
        EXPECT_NEAR(found->second, time, kCollisionSlack) << who.first << " and " << who.second;
      }
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const ScenarioActor& actor = s.actors[i];
        const auto found = theirs.find(actor.name);
        ASSERT_NE(found, theirs.end()) << actor.name;
        const Trace mine = ourTrace(ours, i);
        const Apart apart = farthestApart(found->second, mine, ours.dt);
        EXPECT_LE(apart.distance, kPlaceSlack) << actor.name << " at " << apart.time << " s";
        for (const auto& [who, trace] : {std::pair{"player", &found->second}, {"ours", &mine}}) {
          const Jump jump = longestStep(*trace);
          EXPECT_LE(jump.ratio, 1.0f) << actor.name << ", " << who << ", at " << jump.time << " s";
        }
        if (actor.kind == kPedestrian || actor.kind == kObstacle) continue;
        const bool collides =
            std::any_of(ourCollided.begin(), ourCollided.end(), [&](const auto& c) {
              return c.first.first == actor.name || c.first.second == actor.name;
            });
        for (const auto& [who, trace] : {std::pair{"player", &found->second}, {"ours", &mine}}) {
          const Jump braking = hardestBraking(*trace);
          if (!collides) {
            EXPECT_LE(braking.ratio, kHardestBraking)
                << actor.name << ", " << who << ", at " << braking.time << " s";
          }
        }
        const auto lanes = laneSequence(graph, found->second);
        EXPECT_EQ(sequenceText(lanes), sequenceText(laneSequence(graph, mine))) << actor.name;
        if (id == "overtaking" && actor.ego) {
          // Out into the other lane and back where it began.
          ASSERT_GE(lanes.size(), 3u) << sequenceText(lanes);
          EXPECT_EQ(lanes.back(), lanes.front()) << sequenceText(lanes);
        }
        EXPECT_LE(largestSideStep(found->second), kLargestSideStep) << actor.name;
        EXPECT_LE(largestSideAccel(found->second), kMaxSideAccel) << actor.name << ", player";
        EXPECT_LE(largestSideAccel(mine), kMaxSideAccel) << actor.name << ", ours";
      }
    }
  }
  for (const char* key :
       {"town-and-motorway, overtaking", "two-lane street, overtaking",
        "town-and-motorway, highway-merge", "motorway, highway-merge",
        "town-and-motorway, follow-lead", "town-and-motorway, lanes turned, follow-lead",
        "town-and-motorway, editor's swap, follow-lead",
        "town-and-motorway, mirror image, follow-lead", "town-and-motorway, crossing-pedestrian",
        "town 1, stop-sign", "town 1, mirror image, stop-sign"})
    EXPECT_EQ(played.count(key), 1u) << key;
}
