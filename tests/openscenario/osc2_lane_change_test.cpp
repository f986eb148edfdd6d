#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "model/lane_pos.h"
#include "openscenario/osc2_writer.h"
#include "support/golden.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// The 2.0 text's lane changes, read as a 2.0 player would: each counts from
// the lane the actor is in when it fires, to the side its driver sees.

namespace {

// A straight motorway of three lanes each way, shoulders and a barrier.
ScenarioMap motorway(bool leftHand) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(600.0f, 0.0f, 0.0f));
  net.addRoad(a, b, scenarioPreset("Highway 3+3"));
  ScenarioMap m;
  if (leftHand) net.swapDrivingSide();
  m.net = net;
  m.build();
  return m;
}

// The actor's map lane after each of its change_lane lines, in the order
// written: the start lane is the map lane under the odr_position's lane id;
// a change goes its count of lanes (one unless written) to the side named,
// as seen by a driver in the lane's direction of travel.
std::vector<int32_t> replay(const std::string& text, const Road& road, const OdrRoadRef& ref,
                            const std::string& actor, float s) {
  std::vector<int32_t> lanes;
  const std::regex start("^ +" + actor + R"(\.drive\(\) with:$)");
  const std::regex place(R"(^ +position\(odr_position\(road: \d+, lane: (-?\d+), s: )");
  const std::regex change("^ +" + actor +
                          R"(\.change_lane\((?:(\d+), )?lane_change_side!(left|right)\) with:$)");
  const std::vector<std::string> lines = splitLines(text);
  int32_t lane = -1;
  std::smatch m;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], start) && i + 1 < lines.size() &&
        std::regex_search(lines[i + 1], m, place)) {
      const auto at = std::find(ref.laneIds.begin(), ref.laneIds.end(), std::stoi(m[1].str()));
      lane = at == ref.laneIds.end() ? -1 : int32_t(at - ref.laneIds.begin());
    } else if (std::regex_match(lines[i], m, change)) {
      if (lane < 0) return {};
      const int32_t count = m[1].matched ? std::stoi(m[1].str()) : 1;
      const int32_t toLeft = m[2].str() == "left" ? count : -count;
      // Lane centres, positive to the right of increasing s; a driver
      // against s has that side on its left.
      const float way = road.profile.lanes[size_t(lane)].dir < 0 ? -1.0f : 1.0f;
      std::vector<int32_t> fromLeft(road.profile.lanes.size());
      for (size_t k = 0; k < fromLeft.size(); ++k) fromLeft[k] = int32_t(k);
      std::sort(fromLeft.begin(), fromLeft.end(), [&](int32_t x, int32_t y) {
        return way * road.profile.laneCenterOffset(x, s) <
               way * road.profile.laneCenterOffset(y, s);
      });
      const auto at = std::find(fromLeft.begin(), fromLeft.end(), lane) - fromLeft.begin();
      const auto to = at - toLeft;
      lane = to >= 0 && to < std::ptrdiff_t(fromLeft.size()) ? fromLeft[size_t(to)] : -1;
      lanes.push_back(lane);
    }
  }
  return lanes;
}

}  // namespace

// Each row is a run of lane changes on the right-hand motorway, and the same
// run on that motorway mirrored to left-hand traffic, its lanes mirrored
// too. A player following the text reaches every lane the scenario names.
TEST(Osc2LaneChanges, APlayerReachesEachTargetLane) {
  struct Case {
    const char* name;
    int32_t start;
    std::vector<int32_t> targets;  // map lanes on the right-hand motorway
  };
  // Lanes 1 to 3 run against s, 7 to 9 along it; 9 and 1 are the
  // rightmost of their ways.
  const Case cases[] = {
      {"overtaking: out to the left and back", 9, {8, 9}},
      {"two to the left in a row, then one back", 9, {8, 7, 8}},
      {"two to the right in a row, then one back", 7, {8, 9, 8}},
      {"against the reference direction: out and back", 1, {2, 1}},
      {"two lanes at once and back", 9, {7, 9}},
  };
  for (const bool leftHand : {false, true}) {
    const ScenarioMap m = motorway(leftHand);
    const Road& road = m.net.roads.front();
    const int32_t count = int32_t(road.profile.lanes.size());
    OdrStats stats;
    openDriveText(m.net, m.cache, stats);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (leftHand ? ", left-hand traffic" : ""));
      auto lane = [&](int32_t l) { return leftHand ? mirroredLane(l, count) : l; };
      const bool along = road.profile.lanes[size_t(lane(c.start))].dir > 0;
      Scenario s;
      s.actors = {actorAt("Ego", road.id, lane(c.start), along ? 100.0f : 500.0f)};
      s.actors[0].ego = true;
      std::vector<int32_t> expected;
      for (const int32_t target : c.targets) {
        ScenarioEvent e;
        e.actor = 0;
        e.action = kActionChangeLane;
        e.lane = lane(target);
        e.duration = 3.0f;
        e.when = {ScenarioCondition{}};
        e.when[0].kind = kTriggerAtTime;
        e.when[0].value = 1.0f + 5.0f * float(s.events.size());
        s.events.push_back(e);
        expected.push_back(e.lane);
      }
      std::vector<std::string> notes;
      const std::string text = openScenario2Text(m.net, m.cache, s, stats, "run.xodr", notes);
      EXPECT_EQ(replay(text, road, stats.roadMap.at(road.id), "ego", s.actors[0].s), expected)
          << text;
    }
  }
}
