#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "files/map_file.h"
#include "geometry/lane_graph.h"
#include "model/actor_kind.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/named_maps.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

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

// One actor's way through a run: where it is and where it heads, per step.
struct Trace {
  std::vector<vec3> points;
  std::vector<vec3> headings;
};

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
      // The player's x east, y north, z up; the map's x east, y up, z south.
      const double x = std::atof(f[b + 11].c_str()), y = std::atof(f[b + 12].c_str());
      const double z = std::atof(f[b + 13].c_str()), h = std::atof(f[b + 24].c_str());
      t.points.push_back(vec3(float(x), float(z), float(-y)));
      t.headings.push_back(vec3(float(std::cos(h)), 0.0f, float(-std::sin(h))));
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

// The actor pairs a run's log says collided, names in order.
std::set<std::pair<std::string, std::string>> playerCollisions(const std::string& log,
                                                               const Scenario& s) {
  std::set<std::pair<std::string, std::string>> pairs;
  std::stringstream lines(log);
  std::string line;
  const std::string said = "Collision between ";
  while (std::getline(lines, line)) {
    const size_t at = line.find(said);
    if (at == std::string::npos || line.find("dissolved") != std::string::npos) continue;
    const std::string rest = line.substr(at + said.size());
    for (const ScenarioActor& a : s.actors)
      for (const ScenarioActor& b : s.actors)
        if (a.name < b.name && (rest.rfind(a.name + " and " + b.name, 0) == 0 ||
                                rest.rfind(b.name + " and " + a.name, 0) == 0))
          pairs.insert({a.name, b.name});
  }
  return pairs;
}

std::set<std::pair<std::string, std::string>> ourCollisions(const ScenarioRun& run,
                                                            const Scenario& s) {
  std::set<std::pair<std::string, std::string>> pairs;
  for (const SimContact& c : run.contacts) {
    if (c.other < 0) continue;
    const std::string& a = s.actors[size_t(c.actor)].name;
    const std::string& b = s.actors[size_t(c.other)].name;
    pairs.insert(a < b ? std::pair{a, b} : std::pair{b, a});
  }
  return pairs;
}

}  // namespace

// Every template that fits on the bundled samples and on the motorway with
// an entrance and an exit (and overtaking on a street of one lane each
// way), exported and played by esmini: the same actors collide as in our
// run, each vehicle goes through the same lanes in the same order, and none
// moves sideways by a jump.
TEST(XoscPlayer, EsminiPlaysEveryTemplateAsWeDo) {
  const std::string esmini = player();
  if (esmini.empty()) GTEST_SKIP() << "no esmini (set TARVANE_ESMINI or put it on PATH)";
  std::vector<NamedMap> rows;
  std::string error;
  for (const char* sample : kSampleMaps)
    ASSERT_TRUE(loadNamedSample(sample, rows, &error)) << error;
  rows.push_back({"motorway", motorwayMap()});
  rows.push_back({"two-lane street", twoLaneStreet()});
  std::set<std::string> played;
  for (const NamedMap& row : rows) {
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
      SCOPED_TRACE(row.name + ", " + id);
      played.insert(row.name + ", " + id);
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
      EXPECT_EQ(playerCollisions(run.out + run.err, s), ourCollisions(ours, s));
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const ScenarioActor& actor = s.actors[i];
        if (actor.kind == kPedestrian || actor.kind == kObstacle) continue;
        const auto found = theirs.find(actor.name);
        ASSERT_NE(found, theirs.end()) << actor.name;
        Trace mine;
        for (const std::vector<ActorPose>& frame : ours.frames) {
          mine.points.push_back(frame[i].position);
          mine.headings.push_back(frame[i].direction);
        }
        const auto lanes = laneSequence(graph, found->second);
        EXPECT_EQ(sequenceText(lanes), sequenceText(laneSequence(graph, mine))) << actor.name;
        if (id == "overtaking" && actor.ego) {
          // Out into the other lane and back where it began.
          ASSERT_GE(lanes.size(), 3u) << sequenceText(lanes);
          EXPECT_EQ(lanes.back(), lanes.front()) << sequenceText(lanes);
        }
        EXPECT_LE(largestSideStep(found->second), kLargestSideStep) << actor.name;
      }
    }
  }
  for (const char* key : {"town-and-motorway, overtaking", "two-lane street, overtaking",
                          "town-and-motorway, highway-merge", "motorway, highway-merge"})
    EXPECT_EQ(played.count(key), 1u) << key;
}
