#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <tuple>

#include "files/map_file.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/left_hand_maps.h"
#include "support/named_maps.h"
#include "xosc_fixtures.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int32_t templateIndex(const char* id) {
  int32_t index = -1;
  EXPECT_TRUE(findScenarioTemplate(id, index)) << id;
  return index;
}

// The lane ids of an OpenDRIVE road's section at s, from its left edge to
// its right (the centre lane left out), as a player lays them out.
std::vector<int32_t> laneIdsAt(const pugi::xml_document& odr, const std::string& road, double s) {
  const pugi::xml_node r = odr.select_node(("/OpenDRIVE/road[@id='" + road + "']").c_str()).node();
  pugi::xml_node section;
  for (const pugi::xml_node l : r.child("lanes").children("laneSection"))
    if (l.attribute("s").as_double() <= s + 1e-6) section = l;
  std::vector<int32_t> ids;
  for (const pugi::xpath_node& n : section.select_nodes(".//lane/@id"))
    if (n.attribute().as_int() != 0) ids.push_back(n.attribute().as_int());
  std::sort(ids.rbegin(), ids.rend());
  return ids;
}

// An actor's lane in an exported document as a player of the standard
// follows it: where it starts, then after each of its lane changes in the
// order written (the order the templates fire them). An absolute target is
// the lane id itself; a relative one counts lanes to the left of the lane
// the reference entity is in then, as it faces.
struct PlayedLanes {
  std::string road;
  double s = 0.0;
  int32_t start = 0;
  std::vector<int32_t> after;
};

PlayedLanes playLanes(const std::string& xosc, const std::string& xodr, const std::string& actor) {
  pugi::xml_document doc, odr;
  EXPECT_TRUE(doc.load_string(xosc.c_str()));
  EXPECT_TRUE(odr.load_string(xodr.c_str()));
  PlayedLanes out;
  const pugi::xml_node place =
      doc.select_node(
             ("//Init//Private[@entityRef='" + actor + "']//TeleportAction//LanePosition").c_str())
          .node();
  out.road = place.attribute("roadId").value();
  out.s = place.attribute("s").as_double();
  out.start = place.attribute("laneId").as_int();
  const bool reversed = bool(place.child("Orientation"));
  const bool leftHand =
      std::string(odr.select_node(("/OpenDRIVE/road[@id='" + out.road + "']").c_str())
                      .node()
                      .attribute("rule")
                      .value()) == "LHT";
  const std::vector<int32_t> ids = laneIdsAt(odr, out.road, out.s);
  int32_t lane = out.start;
  for (const pugi::xpath_node& n : doc.select_nodes(
           ("//ManeuverGroup[Actors/EntityRef/@entityRef='" + actor + "']//LaneChangeTarget")
               .c_str())) {
    if (const pugi::xml_node abs = n.node().child("AbsoluteTargetLane")) {
      lane = abs.attribute("value").as_int();
    } else {
      const pugi::xml_node rel = n.node().child("RelativeTargetLane");
      // Right-hand traffic drives the negative ids along the road; its left
      // is then towards the road's left edge, the start of ids.
      const bool along = (lane < 0) != leftHand && !reversed;
      const auto at = std::find(ids.begin(), ids.end(), lane) - ids.begin();
      const auto to = at - (along ? 1 : -1) * rel.attribute("value").as_int();
      lane = to >= 0 && to < std::ptrdiff_t(ids.size()) ? ids[size_t(to)] : 0;
    }
    out.after.push_back(lane);
  }
  return out;
}

// The OpenDRIVE id of a map lane: the map lists its lanes from the left
// edge to the right, as the file's section does.
int32_t fileLaneOf(const std::string& xodr, const PlayedLanes& played, int32_t mapLane) {
  pugi::xml_document odr;
  EXPECT_TRUE(odr.load_string(xodr.c_str()));
  const std::vector<int32_t> ids = laneIdsAt(odr, played.road, played.s);
  return mapLane >= 0 && size_t(mapLane) < ids.size() ? ids[size_t(mapLane)] : 0;
}

// The ego's lane at the end of our own run.
int32_t lastLane(const ScenarioMap& m, const Scenario& s) {
  const ScenarioRun run = runScenario(m.net, m.cache, s, 0.05f);
  return run.frames.back()[size_t(scenarioEgo(s))].lane;
}

}  // namespace

// The overtaking ego pulls back into the lane it started in, in a player as
// in our own run, on both samples (a second lane of its own way, or the
// oncoming lane of a two-way road) and on a street of one lane each way.
TEST(XoscLaneChanges, OvertakingReturnsToItsStartLaneInAPlayer) {
  std::vector<NamedMap> rows;
  std::string error;
  for (const char* sample : kSampleMaps)
    ASSERT_TRUE(loadNamedSample(sample, rows, &error)) << error;
  rows.push_back({"two-lane street", twoLaneStreet()});
  const int32_t overtaking = templateIndex("overtaking");
  for (const NamedMap& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario s;
    // The t-junction sample's roads are too short to overtake on.
    const bool fits = row.name != "t-junction";
    ASSERT_EQ(buildScenario(overtaking, row.map.net, row.map.cache, 0, -1, 0.0f, s, &error), fits)
        << error;
    if (!fits) continue;
    TempFolder t;
    ASSERT_TRUE(exportOpenScenario(row.map.net, row.map.cache, s, t / "run.xosc", &error)) << error;
    const std::string xosc = fileText(t / "run.xosc");
    const std::string xodr = fileText(t / "run.xodr");
    const PlayedLanes played = playLanes(xosc, xodr, "Ego");
    ASSERT_EQ(played.after.size(), 2u);
    // Out into the neighbouring lane, then back where it began.
    EXPECT_EQ(played.after[0], fileLaneOf(xodr, played, s.events[0].lane));
    EXPECT_NE(played.after[0], played.start);
    EXPECT_EQ(played.after[1], played.start);
    EXPECT_EQ(played.start, fileLaneOf(xodr, played, s.actors[0].lane));
    EXPECT_EQ(lastLane(row.map, s), s.actors[0].lane);
  }
}

// Two changes in a row across a three-lane carriageway: each reaches its
// own lane, in a player, in our run and read back.
TEST(XoscLaneChanges, TwoChangesInARowReachEachTheirLane) {
  const MotorwayMap m = motorwayMap();
  const Road& road = *m.net.findRoad(m.before);
  // Three neighbouring lanes of one way, the first at the left.
  int32_t first = -1;
  for (int32_t i = 0; i + 2 < int32_t(road.profile.lanes.size()) && first < 0; ++i)
    if (road.profile.lanes[size_t(i)].isDrivable() &&
        road.profile.lanes[size_t(i + 1)].isDrivable() &&
        road.profile.lanes[size_t(i + 2)].isDrivable() &&
        road.laneDirection(i) == road.laneDirection(i + 2) &&
        road.laneDirection(i) == road.laneDirection(i + 1))
      first = i;
  ASSERT_GE(first, 0);
  const int32_t way = road.laneDirection(first);
  struct Case {
    const char* name;
    int32_t from, over, to;
  };
  const Case cases[] = {{"to the right twice", first, first + 1, first + 2},
                        {"to the left twice", first + 2, first + 1, first}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.duration = 14.0f;
    ScenarioActor ego;
    ego.name = "Ego";
    ego.ego = true;
    ego.road = m.before;
    ego.lane = c.from;
    ego.s = way > 0 ? 100.0f : 1100.0f;
    ego.speed = 20.0f;
    s.actors = {ego};
    for (const auto& [at, lane] : {std::pair{1.0f, c.over}, std::pair{6.0f, c.to}}) {
      ScenarioEvent e;
      e.actor = 0;
      e.action = kActionChangeLane;
      e.lane = lane;
      e.duration = 3.0f;
      e.when = {ScenarioCondition{}};
      e.when[0].kind = kTriggerAtTime;
      e.when[0].value = at;
      s.events.push_back(e);
    }
    TempFolder t;
    std::string error;
    ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
    const std::string xodr = fileText(t / "run.xodr");
    const PlayedLanes played = playLanes(fileText(t / "run.xosc"), xodr, "Ego");
    ASSERT_EQ(played.after.size(), 2u);
    EXPECT_EQ(played.start, fileLaneOf(xodr, played, c.from));
    EXPECT_EQ(played.after[0], fileLaneOf(xodr, played, c.over));
    EXPECT_EQ(played.after[1], fileLaneOf(xodr, played, c.to));
    EXPECT_EQ(lastLane(m, s), c.to);
    Scenario back;
    ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, nullptr, &error)) << error;
    ASSERT_EQ(back.events.size(), 2u);
    EXPECT_EQ(back.events[0].lane, c.over);
    EXPECT_EQ(back.events[1].lane, c.to);
  }
}

// A file's relative lane changes count from the lane the actor is in when
// each fires: out one lane to the left and back again ends where it began.
TEST(XoscImport, RelativeLaneChangesCountFromTheCurrentLane) {
  const StraightRoadMap m = straightRoadMap();
  const float t = laneCentre(m, m.road, 5, 100.0f);
  auto change = [](const char* value) {
    return "<Action name=\"l\"><PrivateAction><LateralAction><LaneChangeAction>"
           "<LaneChangeActionDynamics dynamicsShape=\"sinusoidal\" value=\"3\" "
           "dynamicsDimension=\"time\"/><LaneChangeTarget><RelativeTargetLane entityRef=\"car\" "
           "value=\"" +
           std::string(value) + "\"/></LaneChangeTarget></LaneChangeAction></LateralAction>" +
           "</PrivateAction></Action>";
  };
  const std::string doc =
      oscDocument(entity("car"), teleport("car", worldAt(m, m.road, 100.0f, t)),
                  tarvane::group("car", tarvane::event("car_e0", change("1")) +
                                            tarvane::event("car_e1", change("-1"))));
  TempFolder folder;
  {
    std::ofstream out(folder / "run.xosc");
    out << doc;
  }
  Scenario back;
  std::string error;
  ASSERT_TRUE(importOpenScenario(m.net, m.cache, folder / "run.xosc", back, nullptr, &error))
      << error;
  ASSERT_EQ(back.events.size(), 2u);
  // Eastbound lane 5's left neighbour is lane 4.
  EXPECT_EQ(back.events[0].lane, 4);
  EXPECT_EQ(back.events[1].lane, 5);
}

// highway-merge: the file carries the ego's change off its ending ramp lane
// where our run makes it, into a lane that runs on to the road's end, so a
// player has no lane end to jump across. Read back, the change is left to
// the simulator, which makes it by itself.
TEST(XoscLaneChanges, TheMergingEgoLeavesItsEndingLaneInTheFile) {
  std::string error;
  const std::vector<NamedMap> rows = entranceMaps(&error);
  ASSERT_FALSE(rows.empty()) << error;
  const int32_t merge = templateIndex("highway-merge");
  for (const NamedMap& row : rows) {
    SCOPED_TRACE(row.name);
    const ScenarioMap& m = row.map;
    Scenario s;
    ASSERT_TRUE(buildScenario(merge, m.net, m.cache, 0, -1, 0.0f, s, &error)) << error;
    ScenarioSim sim(m.net, m.cache, s);
    while (sim.time() < s.duration) sim.step(0.05f);
    ASSERT_EQ(sim.endingLaneChanges().size(), 1u);
    const EndingLaneChange ours = sim.endingLaneChanges()[0];
    TempFolder t;
    ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
    pugi::xml_document doc, odr;
    ASSERT_TRUE(doc.load_file((t / "run.xosc").c_str()));
    ASSERT_TRUE(odr.load_file((t / "run.xodr").c_str()));
    const pugi::xpath_node_set changes = doc.select_nodes(
        "//ManeuverGroup[Actors/EntityRef/@entityRef='Ego']//Event[.//LaneChangeAction]");
    ASSERT_EQ(changes.size(), 1u);
    const pugi::xml_node event = changes.first().node();
    EXPECT_NEAR(event.select_node(".//TraveledDistanceCondition/@value").attribute().as_double(),
                double(ours.distance), 0.01);
    const int32_t target = event.select_node(".//AbsoluteTargetLane/@value").attribute().as_int();
    // The OpenDRIVE road of the change, the lane our run moves into, and
    // that lane in the road's last section, as wide as a car.
    OdrStats stats;
    openDriveText(m.net, m.cache, stats);
    const std::string road = std::to_string(stats.roadMap.at(ours.road).road);
    EXPECT_EQ(target, laneIdsAt(odr, road, 0.0)[size_t(ours.toLane)]);
    const pugi::xml_node lastSection =
        odr.select_node(("/OpenDRIVE/road[@id='" + road + "']/lanes/laneSection[last()]").c_str())
            .node();
    const pugi::xml_node lane =
        lastSection.select_node((".//lane[@id='" + std::to_string(target) + "']").c_str()).node();
    ASSERT_TRUE(lane) << "lane " << target << " of road " << road;
    EXPECT_GE(lane.child("width").attribute("a").as_double(), double(s.actors[0].kindInfo().width));
    Scenario back;
    ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, nullptr, &error)) << error;
    for (const ScenarioEvent& e : back.events) EXPECT_NE(e.action, kActionChangeLane);
  }
}

// merging on the mirror image of the town: the Merger's lane ends, and our
// run's change out of it is under way when the template's change into the
// same lane comes, so the run goes on with it. A player would begin the
// template's afresh, with a sideways jerk: the file carries our change
// alone, and what waits on the template's event still fires with it, on its
// start as it starts and on its end as the change it went on with ends.
// Read back, the template's change is there again.
TEST(XoscLaneChanges, AChangeIntoTheLaneAlreadyEnteredGoesOnInTheFile) {
  std::string error;
  std::vector<NamedMap> maps;
  ASSERT_TRUE(loadNamedSample("town-and-motorway", maps, &error)) << error;
  ScenarioMap m;
  m.net = mirrorImageToLeftHand(maps.front().map.net);
  m.build();
  Scenario s;
  ASSERT_TRUE(buildScenario(templateIndex("merging"), m.net, m.cache, 0, -1, 0.0f, s, &error))
      << error;
  ASSERT_EQ(s.events.size(), 1u);
  const int32_t merger = s.events[0].actor;
  int32_t ego = 0;
  while (!s.actors[size_t(ego)].ego) ++ego;
  // The ego holds its speed once the Merger's change starts, and again once
  // it ends.
  for (const bool end : {false, true}) {
    ScenarioEvent e;
    e.actor = ego;
    e.action = kActionChangeSpeed;
    e.target = s.actors[size_t(ego)].speed;
    ScenarioCondition after;
    after.kind = kTriggerAfterEvent;
    after.event = 0;
    after.end = end;
    e.when = {after};
    s.events.push_back(e);
  }
  ScenarioSim sim(m.net, m.cache, s);
  while (sim.time() < s.duration) sim.step(0.05f);
  ASSERT_EQ(sim.endingLaneChanges().size(), 1u);
  const EndingLaneChange ours = sim.endingLaneChanges()[0];
  EXPECT_EQ(ours.actor, merger);
  EXPECT_EQ(ours.joinedBy, 0);
  EXPECT_GT(sim.eventStartTime(0), ours.time);
  EXPECT_NEAR(sim.eventEndTime(0), ours.time + ours.duration, 0.06f);

  TempFolder t;
  ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error)) << error;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((t / "run.xosc").c_str()));
  const std::string group =
      "//ManeuverGroup[Actors/EntityRef/@entityRef='" + s.actors[size_t(merger)].name + "']";
  EXPECT_EQ(doc.select_nodes((group + "//LaneChangeAction").c_str()).size(), 1u);
  const pugi::xml_node template_ =
      doc.select_node((group + "//Event[@name='" + s.eventName(0) + "']").c_str()).node();
  ASSERT_TRUE(template_);
  EXPECT_FALSE(template_.select_node(".//LaneChangeAction"));
  EXPECT_EQ(template_.select_node(".//VisibilityAction/@graphics").attribute().value(),
            std::string("true"));
  const std::string laneEnd = s.actors[size_t(merger)].name + "_lane_end0";
  EXPECT_EQ(template_.child("Action").attribute("name").value(), laneEnd);
  EXPECT_TRUE(
      doc.select_node((group + "//Event[@name='" + laneEnd + "']//LaneChangeAction").c_str()));
  for (const auto& [event, ref, state] : {std::tuple{1, s.eventName(0), "startTransition"},
                                          std::tuple{2, laneEnd, "endTransition"}}) {
    const pugi::xml_node c = doc.select_node(("//Event[@name='" + s.eventName(event) +
                                              "']//StoryboardElementStateCondition")
                                                 .c_str())
                                 .node();
    ASSERT_TRUE(c) << event;
    EXPECT_EQ(c.attribute("storyboardElementRef").value(), ref) << event;
    EXPECT_EQ(c.attribute("state").value(), std::string(state)) << event;
  }
  // Read back, the change and what waits on it are as they were.
  Scenario back;
  std::vector<std::string> notes;
  ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "run.xosc", back, &notes, &error)) << error;
  EXPECT_EQ(notes, std::vector<std::string>{kRunEventsLeftNote + laneEnd + "."});
  ASSERT_EQ(back.events.size(), 3u);
  EXPECT_EQ(back.events[0].action, kActionChangeLane);
  EXPECT_EQ(back.events[0].lane, s.events[0].lane);
  for (const int32_t event : {1, 2}) {
    ASSERT_EQ(back.events[size_t(event)].when.size(), 1u);
    const ScenarioCondition& c = back.events[size_t(event)].when[0];
    EXPECT_EQ(c.kind, kTriggerAfterEvent) << event;
    EXPECT_EQ(c.event, 0) << event;
    EXPECT_EQ(c.end, event == 2) << event;
  }
}
