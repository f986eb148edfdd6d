#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/grid_map.h"
#include "geometry/junction_topology.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "scenario/scenario_templates.h"
#include "support/left_hand_maps.h"
#include "support/named_maps.h"
#include "support/roundabout_maps.h"

using namespace tarvane;

// Where the place search puts every template's vehicles, on the samples in
// each left-hand form and on seeded roundabouts and junction networks: lanes
// a car wide for the whole run, never where the written road is cut back.

namespace {

constexpr float kCarWidth = 1.9f;

std::vector<NamedMap> everyForm() {
  std::vector<NamedMap> maps;
  for (const char* sample : kSampleMaps) {
    std::vector<NamedMap> drawn;
    std::string error;
    if (!loadNamedSample(sample, drawn, &error)) {
      ADD_FAILURE() << sample << ": " << error;
      continue;
    }
    const Network net = drawn.front().map.net;
    maps.push_back(std::move(drawn.front()));
    for (const MapHand& hand : kLeftHands) {
      NamedMap m{std::string(sample) + ", " + hand.name, {}};
      m.map.net = hand.make(net);
      m.map.build();
      maps.push_back(std::move(m));
    }
  }
  for (uint32_t seed : {3u, 8u, 21u, 40u}) {
    NamedMap m{"roundabout " + std::to_string(seed), {}};
    m.map.net = seededRoundabout(seed);
    m.map.build();
    maps.push_back(std::move(m));
  }
  for (uint32_t seed : {5u, 11u}) {
    NamedMap m{"junctions " + std::to_string(seed), {}};
    m.map.net = randomMap(60, seed);
    m.map.build();
    maps.push_back(std::move(m));
  }
  maps.push_back({"four arms, signals", fourArmJunction(ControlSignals, true, 400.0f)});
  maps.push_back({"motorway", motorwayMap()});
  return maps;
}

// The written stretch of a road: its setbacks and a split's trim off.
void writtenRange(const ScenarioMap& m, const Road& road, float& start, float& end) {
  const RoadGeo* geo = m.cache.findRoad(road.id);
  const float length = geo->curve.length;
  start = geo->startSetback + splitEndTrim(m.net, road.a, road.id, length);
  end = length - geo->endSetback - splitEndTrim(m.net, road.b, road.id, length);
}

// What is wrong with a vehicle's lane from s over run metres driving `way`,
// as far as this road goes; empty when nothing is. Past the road's end the
// run needs a node that leads on.
std::string laneFault(const ScenarioMap& m, const Road& road, int32_t lane, float s, int32_t way,
                      float run) {
  float start = 0.0f, end = 0.0f;
  writtenRange(m, road, start, end);
  const float room = way > 0 ? end - s : s - start;
  for (float d = 0.0f; d <= std::min(room, run); d += 1.0f) {
    const float w = road.profile.laneWidthAt(lane, s + float(way) * d);
    if (w < kCarWidth)
      return "lane " + std::to_string(lane) + " is " + std::to_string(w) + " m wide " +
             std::to_string(d) + " m on";
  }
  if (room < run && m.net.roadsAtNode(way > 0 ? road.b : road.a).size() < 2)
    return "lane " + std::to_string(lane) + " runs into a dead end " + std::to_string(room) +
           " m on, " + std::to_string(run) + " m needed";
  return {};
}

}  // namespace

TEST(TemplatePlaces, VehiclesGetLanesForTheirWholeRun) {
  for (const NamedMap& nm : everyForm()) {
    const ScenarioMap& m = nm.map;
    for (int32_t t = 0; t < kScenarioTemplateCount; ++t) {
      const std::string what = nm.name + ", " + scenarioTemplate(t).id;
      Scenario s;
      std::string error;
      if (!buildScenario(t, m.net, m.cache, 0, -1, 0.0f, s, &error)) {
        EXPECT_FALSE(error.empty()) << what;
        // The town has a place for every template, in every form.
        EXPECT_NE(nm.name.rfind("town-and-motorway", 0), 0u) << what << ": " << error;
        continue;
      }
      for (size_t i = 0; i < s.actors.size(); ++i) {
        const ScenarioActor& a = s.actors[i];
        if (a.kind == kPedestrian || a.kind == kObstacle) continue;
        const Road* road = m.net.findRoad(a.road);
        ASSERT_TRUE(road) << what << ", " << a.name;
        float start = 0.0f, end = 0.0f;
        writtenRange(m, *road, start, end);
        EXPECT_TRUE(a.s >= start && a.s <= end)
            << what << ", " << a.name << " at s " << a.s << " outside " << start << " - " << end;
        // The whole run is only ours to check where the scenario drives it.
        const float run = a.control == 0 ? a.speed * s.duration : 0.0f;
        const int32_t way =
            (road->profile.lanes[size_t(a.lane)].dir < 0 ? -1 : 1) * (a.reverse ? -1 : 1);
        bool changes = false;
        for (const ScenarioEvent& e : s.events)
          if (e.actor == int32_t(i) && e.action == kActionChangeLane) {
            changes = true;
            // From where the change starts, when a time or a distance says.
            const ScenarioCondition& c = e.when.front();
            const float from = c.kind == kTriggerAfterTravelling ? c.value
                               : c.kind == kTriggerAtTime        ? a.speed * c.value
                                                                 : 0.0f;
            EXPECT_EQ(laneFault(m, *road, e.lane, a.s + float(way) * from, way, run - from), "")
                << what << ", " << a.name << " changing lane";
          }
        // A vehicle leaving its lane need not keep it to the end.
        EXPECT_EQ(laneFault(m, *road, a.lane, a.s, way, changes ? 0.0f : run), "")
            << what << ", " << a.name;
      }
    }
  }
}

// A one-way road that ends: the run of a template that would reach the end
// finds no place there.
TEST(TemplatePlaces, ARunStopsShortOfADeadEnd) {
  ScenarioMap m;
  Profile oneWay = scenarioPreset("Avenue 4-lane divided");
  for (ProfileLane& lane : oneWay.lanes)
    if (lane.dir != 0) lane.dir = 1;
  const uint32_t road =
      m.net.addRoad(m.net.addNode(vec3(0.0f)), m.net.addNode(vec3(200.0f, 0.0f, 0.0f)), oneWay);
  m.build();
  int32_t merging = 0;
  ASSERT_TRUE(findScenarioTemplate("merging", merging));
  Scenario s;
  std::string error;
  // 185 m ahead is more than the layout's 140 m, less than 15 s at 19.4 m/s.
  EXPECT_FALSE(buildScenario(merging, m.net, m.cache, road, 4, 15.0f, s, &error));
  EXPECT_EQ(error, "Merging needs 301 m of lane ahead of the ego.");
  EXPECT_FALSE(buildScenario(merging, m.net, m.cache, 0, -1, 0.0f, s, &error));
  // A rear-end runs only as far as its lead stops: about 160 m, though the
  // ego would drive 454 m in the scenario's time.
  int32_t rearEnd = 0;
  ASSERT_TRUE(findScenarioTemplate("rear-end", rearEnd));
  EXPECT_TRUE(buildScenario(rearEnd, m.net, m.cache, road, 4, 15.0f, s, &error)) << error;
  EXPECT_FALSE(buildScenario(rearEnd, m.net, m.cache, road, 4, 60.0f, s, &error));
  EXPECT_EQ(error, "Rear-end needs 162 m of lane ahead of the ego.");
}

// The unprotected turn goes across the oncoming traffic on the map's own
// side of the road: left where traffic keeps right, right where it keeps
// left. On the town as drawn and in each of its left-hand forms the ego's
// way through the junction crosses the way of the car coming the other way.
TEST(TemplatePlaces, TheUnprotectedTurnCrossesTheOncomingLanes) {
  std::vector<NamedMap> drawn;
  std::string error;
  ASSERT_TRUE(loadNamedSample("town-and-motorway", drawn, &error)) << error;
  const Network& town = drawn.front().map.net;
  int32_t index = 0;
  ASSERT_TRUE(findScenarioTemplate("unprotected-left", index));
  for (const MapHand& hand : kMapHands) {
    SCOPED_TRACE(hand.name);
    const Network net = hand.make(town);
    ScenarioMap m;
    m.net = net;
    m.build();
    Scenario s;
    ASSERT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s, &error)) << error;
    ASSERT_EQ(s.actors.size(), 2u);
    // The road each actor takes beyond the junction.
    uint32_t taken[2] = {0, 0};
    for (const ScenarioEvent& e : s.events)
      if (e.action == kActionTakeRoad && e.actor >= 0 && e.actor < 2) taken[e.actor] = e.road;
    ASSERT_NE(taken[0], 0u);
    ASSERT_NE(taken[1], 0u);
    const ScenarioActor& ego = s.actors[0];
    const Road* road = m.net.findRoad(ego.road);
    ASSERT_NE(road, nullptr);
    const uint32_t node = road->profile.lanes[size_t(ego.lane)].dir < 0 ? road->a : road->b;
    std::vector<LaneConnection> ways;
    for (const LaneConnection& c : laneConnections(m.net, m.cache, node, false, false))
      for (size_t i = 0; i < 2; ++i)
        if (c.fromRoad == s.actors[i].road && c.fromLane == s.actors[i].lane &&
            c.toRoad == taken[i]) {
          ways.push_back(c);
          if (i == 0)
            EXPECT_EQ(int32_t(c.turn), int32_t(m.net.country == "GB" ? TurnRight : TurnLeft))
                << "the ego's turn";
          else
            EXPECT_EQ(int32_t(c.turn), int32_t(TurnStraight)) << "the oncoming car's way";
        }
    bool crosses = false;
    for (const LaneConflict& k : findConflicts(ways))
      crosses = crosses || (k.kind == ConflictCrossing &&
                            ways[size_t(k.first)].fromRoad != ways[size_t(k.second)].fromRoad);
    EXPECT_TRUE(crosses) << "the ego's way misses the oncoming car's";
  }
}

// An arm of a single junction with a little more lane than a template asks
// for, too little for the search's first offset, holds it from the lane's
// beginning; where no lane is that long the refusal says so.
TEST(TemplatePlaces, AShortArmHoldsATemplateWhereItsLaneIsLongEnough) {
  int32_t sudden = 0;
  ASSERT_TRUE(findScenarioTemplate("sudden-pedestrian", sudden));
  const struct {
    float arm;
    bool fits;
  } cases[] = {{85.0f, true}, {60.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arm);
    const JunctionMap m = fourArmJunction(ControlPriority, false, c.arm);
    float longest = 0.0f;
    for (const Road& road : m.net.roads) {
      float start = 0.0f, end = 0.0f;
      writtenRange(m, road, start, end);
      // A place keeps a metre from either end.
      longest = std::max(longest, end - start - 1.0f);
    }
    ASSERT_EQ(longest >= 65.0f, c.fits) << "the arm's lanes run " << longest << " m";
    ASSERT_EQ(longest >= 65.0f + 15.0f, false) << "the first offset already leaves enough";
    Scenario s;
    std::string error;
    EXPECT_EQ(buildScenario(sudden, m.net, m.cache, 0, -1, 0.0f, s, &error), c.fits) << error;
    if (c.fits) {
      // The ego runs into the junction, not into the arm's dead end.
      const ScenarioActor& ego = s.actors.front();
      const Road* road = m.net.findRoad(ego.road);
      ASSERT_NE(road, nullptr);
      const uint32_t ahead = road->profile.lanes[size_t(ego.lane)].dir < 0 ? road->a : road->b;
      EXPECT_EQ(ahead, m.node);
    } else {
      EXPECT_EQ(error,
                "No place on this map fits: a road with 65 m ahead (Pedestrian suddenly enters "
                "needs 65 m of lane ahead of the ego.); no road of this map has 65 m of lane "
                "between its junctions and ends (" +
                    std::to_string(int32_t(std::floor(longest))) + " m at most)");
    }
  }
}
