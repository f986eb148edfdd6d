// Roundabouts in the written document: the ring, its arms and mouths, in either hand of traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/grid_map.h"
#include "geometry/junction_topology.h"
#include "odr_fixtures.h"
#include "odr_junction_fixtures.h"
#include "odr_lane_eval.h"
#include "odr_structure.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_export.h"
#include "opendrive/xml_attr.h"
#include "support/left_hand_maps.h"
#include "support/roundabout_maps.h"

using namespace tarvane;

TEST(OdrJunctions, LeftHandRoundaboutRunsClockwise) {
  const Doc right(fourArms(ControlRoundabout).net);
  const Doc left(mirroredToLeftHand(fourArms(ControlRoundabout).net));
  for (const Doc* doc : {&right, &left}) {
    const bool leftHand = doc == &left;
    const std::vector<pugi::xml_node> ring = doc->roadsNamed("roundabout ring");
    ASSERT_EQ(ring.size(), 4u);
    for (const pugi::xml_node& piece : ring) {
      const pugi::xml_node arc = piece.child("planView").child("geometry").child("arc");
      EXPECT_EQ(arc.attribute("curvature").as_double() < 0.0, leftHand);
      EXPECT_EQ(attr(piece, "rule"), leftHand ? "LHT" : "RHT");
      // The ring's lanes lie on the side its rule drives along the road.
      const pugi::xml_node lanes = piece.child("lanes").child("laneSection");
      EXPECT_EQ(count(lanes.child("left"), "lane") > 0, leftHand);
      EXPECT_EQ(count(lanes.child("right"), "lane") > 0, !leftHand);
    }
  }
}

// Arms so close that each mouth crowds both its neighbours: the mirror
// image of the roundabout, where traffic keeps left, has the mirrored ring
// and connecting roads of the same lengths, whichever arm comes first.
TEST(OdrJunctions, CrowdedRoundaboutHasAMirroredMirrorImage) {
  Star star({10.0f, 35.0f, 60.0f, 250.0f}, 60.0f, streetAt50());
  star.net.findNode(star.centre)->control = ControlRoundabout;
  const Doc right(star.net);
  const Doc left(mirrorImageToLeftHand(star.net));
  auto lengths = [](const Doc& doc, bool ring) {
    std::vector<double> out;
    for (const pugi::xml_node& road : doc.root().children("road"))
      if ((std::string(attr(road, "name")) == "roundabout ring") == ring)
        out.push_back(road.attribute("length").as_double());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "ring" : "other roads");
    const std::vector<double> r = lengths(right, ring), l = lengths(left, ring);
    ASSERT_EQ(l.size(), r.size());
    for (size_t k = 0; k < r.size(); ++k) EXPECT_NEAR(l[k], r[k], 1e-4) << k;
  }
}

// Two arms that meet a roundabout a few degrees apart and fan out along
// their roads, either hand of traffic: their mouths move out to where the
// arms leave the turns onto and off the ring room to run forward, and no
// lane border of the file runs backwards. Close arms that run straight out
// from the centre gain nothing by moving and keep their mouths.
TEST(OdrJunctions, CloseRoundaboutArmsThatFanOutTurnForward) {
  struct Case {
    float apart, fan;  // degrees between the arms at the node, each one's turn away further out
    bool fans;
  };
  const Case cases[] = {
      {25.0f, 30.0f, true}, {20.0f, 40.0f, true}, {18.0f, 35.0f, true}, {25.0f, 0.0f, false}};
  for (const Case& c : cases) {
    Network net;
    const uint32_t centre = net.addNode(vec3(0.0f));
    net.findNode(centre)->control = ControlRoundabout;
    auto at = [](float degrees, float r) {
      const float a = degrees * 3.14159265f / 180.0f;
      return vec3(r * std::cos(a), 0.0f, r * std::sin(a));
    };
    std::vector<uint32_t> close;
    for (const float sign : {-1.0f, 1.0f}) {
      close.push_back(net.addRoad(centre, net.addNode(at(sign * (c.apart / 2.0f + c.fan), 70.0f)),
                                  streetAt50()));
      net.roads.back().ctrl.push_back(at(sign * c.apart / 2.0f, 25.0f));
    }
    for (const float d : {150.0f, 230.0f})
      net.addRoad(centre, net.addNode(at(d, 70.0f)), streetAt50());
    if (!c.fans) {
      // Moving out along straight arms leaves them as cramped: they stay
      // where the ring's clearance puts every arm (the setbacks before any
      // mouth plan).
      GeoCache cache = windowlessCache();
      cache.planMouths = false;
      cache.update(net);
      const float plain = cache.findRoad(net.roads.back().id)->startSetback;
      for (const uint32_t id : close)
        EXPECT_NEAR(cache.findRoad(id)->startSetback, plain, 1e-4f) << c.apart << " degrees apart";
      continue;
    }
    for (const bool left : {false, true}) {
      SCOPED_TRACE(std::to_string(c.apart) + " degrees apart, fanning " + std::to_string(c.fan) +
                   (left ? ", left-hand" : ""));
      const OdrExportResult r = exportToText(left ? mirrorImageToLeftHand(net) : net);
      for (const std::string& note : r.stats.notes)
        EXPECT_EQ(note.find("turns too sharply"), std::string::npos) << note;
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      for (const auto& [id, road] : doc.roads) {
        const LaneEvalBackwards b = laneEvalRoadBackwards(id, road);
        EXPECT_LE(b.run, 0.005) << b.at;
      }
    }
  }
}

TEST(OdrJunctions, FourArmRoundabout) {
  Star star = fourArms(ControlRoundabout);
  const Doc doc(star.net);
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  const std::vector<pugi::xml_node> ring = doc.roadsNamed("roundabout ring");
  ASSERT_EQ(ring.size(), 4u);
  for (const pugi::xml_node& r : ring) {
    EXPECT_EQ(attr(r, "junction"), "-1");
    EXPECT_TRUE(r.child("planView").child("geometry").child("arc"));
  }
  EXPECT_EQ(doc.roadsNamed("roundabout ring (through)").size(), 4u);
  const std::vector<pugi::xml_node> junctions = doc.all("junction");
  ASSERT_EQ(junctions.size(), 4u);
  const std::string n = std::to_string(star.centre);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(attr(junctions[size_t(k)], "name"),
              "roundabout " + n + " entry " + std::to_string(k + 1));
    EXPECT_EQ(attr(junctions[size_t(k)], "id"), std::to_string(k + 2));
  }
  EXPECT_EQ(attr(junctions[3], "name"), "roundabout " + n);
  EXPECT_EQ(attr(junctions[3], "id"), "1");
  for (const pugi::xml_node& j : junctions) {
    EXPECT_EQ(attr(j.child("connection"), "id"), "0");
    EXPECT_EQ(count(j, "connection"), 3);  // through, entry, exit
  }
  EXPECT_EQ(doc.result.stats.junctions, 4);
  EXPECT_EQ(doc.result.stats.roads, 8);
  EXPECT_EQ(doc.result.stats.connectingRoads, 12);
  // Every arm gets a give-way and a roundabout sign.
  int32_t giveWay = 0, roundabout = 0;
  for (const uint32_t r : star.roads) {
    const pugi::xml_node sigs = doc.road("road " + std::to_string(r)).child("signals");
    giveWay += sigs.find_child_by_attribute("signal", "type", "205") ? 1 : 0;
    roundabout += sigs.find_child_by_attribute("signal", "type", "215") ? 1 : 0;
  }
  EXPECT_EQ(giveWay, 4);
  EXPECT_EQ(roundabout, 4);
}

TEST(OdrJunctions, RingLanesFollowTheRingWidth) {
  const struct {
    float island;
    float radius;
    int32_t lanes;
  } cases[] = {{7.0f, 16.0f, 1}, {4.0f, 20.0f, 2}};
  for (const auto& c : cases) {
    Star star = fourArms(ControlRoundabout);
    Node& node = *star.net.findNode(star.centre);
    node.islandRadius = c.island;
    node.roundaboutRadius = c.radius;
    const Doc doc(star.net);
    ASSERT_EQ(odrStructureProblem(doc.result.text), "") << c.lanes;
    const pugi::xml_node right =
        doc.road("roundabout ring").child("lanes").child("laneSection").child("right");
    std::vector<std::string> marks;
    for (const pugi::xml_node& lane : right.children("lane"))
      marks.push_back(attr(lane.child("roadMark"), "type"));
    ASSERT_EQ(int32_t(marks.size()), c.lanes);
    EXPECT_EQ(marks.back(), "solid");
    if (c.lanes == 2) {
      EXPECT_EQ(marks.front(), "broken");
    }
  }
}

TEST(OdrJunctions, TwoArmRoundaboutIsAnOrdinaryJunction) {
  // Different cross-sections, so the roads do not simply continue.
  Star star({0.0f, 90.0f}, 60.0f, streetAt50());
  star.net.findRoad(star.roads[1])->profile = presetNamed("Avenue 4-lane divided");
  star.net.findNode(star.centre)->control = ControlRoundabout;
  const Doc doc(star.net);
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  EXPECT_TRUE(doc.roadsNamed("roundabout ring").empty());
  const std::vector<pugi::xml_node> junctions = doc.all("junction");
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(attr(junctions[0], "name"), "roundabout " + std::to_string(star.centre));
  EXPECT_FALSE(doc.roadsNamed("connection").empty());
}

namespace {

// The map roads ("road " and the id) that traffic arriving at the node on
// each driving lane of the map road's start (or end) reaches by the file's links:
// road links lane by lane, junction connections from that road end, and on
// through every road the writer made (ring pieces, connecting roads).
std::map<int, std::set<std::string>> mapRoadsReached(const LaneEvalDoc& doc, const std::string& id,
                                                     bool atEnd = false) {
  std::map<int, std::set<std::string>> out;
  const auto start = doc.roads.find(id);
  if (start == doc.roads.end()) return out;
  struct Step {
    std::string road;
    int lane = 0;
    bool atEnd = false;  // leaving the road through its end
  };
  const LaneEvalRoad& first = start->second;
  for (const LaneEvalLane& lane : first.sectionAt(atEnd ? first.length : 0.0, atEnd).lanes) {
    if (lane.type != "driving" || laneEvalWay(first, lane) != (atEnd ? 1 : -1)) continue;
    std::set<std::string>& reached = out[lane.id];
    std::set<std::tuple<std::string, int, bool>> seen;
    std::vector<Step> todo = {{id, lane.id, atEnd}};
    auto enter = [&](const std::string& road, int l, bool atStart) {
      const auto r = doc.roads.find(road);
      if (r == doc.roads.end() || l == 0) return;
      if (r->second.name.rfind("road ", 0) == 0) {
        reached.insert(r->second.name);
        return;
      }
      if (seen.insert({road, l, atStart}).second) todo.push_back({road, l, atStart});
    };
    while (!todo.empty()) {
      const Step step = todo.back();
      todo.pop_back();
      const LaneEvalRoad& road = doc.roads.at(step.road);
      const LaneEvalLink& link = step.atEnd ? road.successor : road.predecessor;
      if (link.type == "road") {
        const LaneEvalLane* l =
            road.sectionAt(step.atEnd ? road.length : 0.0, step.atEnd).lane(step.lane);
        if (l) enter(link.id, step.atEnd ? l->successor : l->predecessor, link.atStart);
      } else if (link.type == "junction") {
        for (const LaneEvalJunctionLink& jl : doc.junctionLinks) {
          if (jl.incoming != step.road || jl.from != step.lane) continue;
          const auto via = doc.roads.find(jl.connecting);
          if (via == doc.roads.end()) continue;
          const LaneEvalLink& back =
              jl.connectingAtStart ? via->second.predecessor : via->second.successor;
          if (back.id == step.road && back.atStart == !step.atEnd)
            enter(jl.connecting, jl.to, jl.connectingAtStart);
        }
      }
    }
  }
  return out;
}

}  // namespace

// Roundabouts whose arms have more lanes than the ring, fewer, or a
// median: every driving lane of every arm reaches every other arm through
// the file's links, and linked lanes meet within a centimetre, in either
// hand of traffic.
TEST(OdrJunctions, EveryArmLaneOfARoundaboutReachesEveryExit) {
  const struct {
    const char* name;
    std::vector<Profile> arms;
  } cases[] = {
      {"one arm 2 + 2", {streetOfLanes(2), streetOfLanes(1)}},
      {"one arm 3 + 3", {streetOfLanes(3), streetOfLanes(1)}},
      {"one arm with a 2 m median", {streetOfLanes(1, 2.0f), streetOfLanes(1)}},
      {"2 + 2 arms with medians", {streetOfLanes(2, 1.5f)}},
      {"arms of 1, 2 and 3 lanes", {streetOfLanes(1), streetOfLanes(2), streetOfLanes(3)}},
  };
  for (const auto& c : cases) {
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(std::string(c.name) + ", " + hand.name);
      const Network net = hand.make(roundaboutOfArms(c.arms));
      const OdrExportResult r = exportToText(net);
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      std::set<std::string> arms;
      for (const Road& road : net.roads) arms.insert("road " + std::to_string(road.id));
      for (const Road& road : net.roads) {
        std::string id;
        for (const auto& [rid, written] : doc.roads)
          if (written.name == "road " + std::to_string(road.id)) id = rid;
        ASSERT_NE(id, "");
        const std::map<int, std::set<std::string>> reached = mapRoadsReached(doc, id);
        EXPECT_FALSE(reached.empty()) << "road " << road.id;
        for (const auto& [lane, roads] : reached)
          for (const std::string& other : arms) {
            if (other == "road " + std::to_string(road.id)) continue;
            EXPECT_TRUE(roads.count(other))
                << "road " << road.id << " lane " << lane << " never reaches " << other;
          }
      }
      const LaneEvalFigures f = laneEvalFigures(doc);
      EXPECT_LE(f.gap, 0.01) << f.gapAt;
    }
  }
}

// Arms that leave the ring on more lanes than the ring has: every driving
// lane out of the ring is fed by a connecting road (the ones the ring has
// no lane beside from its outer lane), and every hand writes the same
// movements.
TEST(OdrJunctions, EveryLaneLeavingARoundaboutIsFed) {
  const struct {
    const char* name;
    std::vector<Profile> arms;
    size_t extra;  // exit lanes beyond the ring's over all arms
  } cases[] = {
      {"one arm 3 + 3", {streetOfLanes(3), streetOfLanes(1)}, 1},
      {"arms of 4, 3 and 1 lanes", {streetOfLanes(4), streetOfLanes(3), streetOfLanes(1)}, 3},
      {"3 + 3 with a median", {streetOfLanes(3, 2.0f)}, 3},
  };
  for (const auto& c : cases) {
    std::vector<size_t> movements;
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(std::string(c.name) + ", " + hand.name);
      const Network net = hand.make(roundaboutOfArms(c.arms));
      const OdrExportResult r = exportToText(net);
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      // The lanes of each road that connecting roads feed, by road id.
      std::map<std::string, std::set<int>> fed;
      for (const LaneEvalJunctionLink& jl : doc.junctionLinks) {
        const LaneEvalRoad& via = doc.roads.at(jl.connecting);
        const LaneEvalLane* l = via.sectionAt(via.length, true).lane(jl.to);
        if (l && via.successor.type == "road" && l->successor != 0)
          fed[via.successor.id].insert(l->successor);
      }
      size_t ringLanes = 0;
      for (const auto& [id, road] : doc.roads)
        if (road.name == "roundabout ring") ringLanes = road.sections.front().lanes.size();
      size_t extra = 0;
      for (const Road& road : net.roads) {
        for (const auto& [id, written] : doc.roads) {
          if (written.name != "road " + std::to_string(road.id)) continue;
          size_t out = 0;
          for (const LaneEvalLane& lane : written.sectionAt(0.0).lanes) {
            if (lane.type != "driving" || laneEvalWay(written, lane) != 1) continue;
            ++out;
            EXPECT_TRUE(fed[id].count(lane.id)) << written.name << " lane " << lane.id;
          }
          extra += out > ringLanes ? out - ringLanes : 0;
        }
      }
      EXPECT_EQ(extra, c.extra);
      const LaneEvalFigures f = laneEvalFigures(doc);
      EXPECT_LE(f.gap, 0.01) << f.gapAt;
      movements.push_back(doc.junctionLinks.size());
    }
    EXPECT_EQ(movements[1], movements[0]) << c.name;
    EXPECT_EQ(movements[2], movements[0]) << c.name;
  }
}

// Seeded roundabouts of every shape (see seededRoundabout), in either hand:
// every arm lane reaches every arm traffic may leave by, linked lanes meet
// within a centimetre, and every connecting road whose lanes run backwards
// is named in the export's report.
TEST(OdrJunctions, SeededRoundaboutsConnectEveryArmAndNameWhatRunsBack) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + hand.name);
      uint32_t centre = 0;
      const Network net = hand.make(seededRoundabout(seed, &centre));
      const OdrExportResult r = exportToText(net);
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      GeoCache cache = windowlessCache();
      cache.update(net);
      std::set<std::string> exits;
      for (const JunctionArm& arm : junctionArms(net, cache, centre))
        if (!arm.lanesOut.empty()) exits.insert("road " + std::to_string(arm.road));
      for (const JunctionArm& arm : junctionArms(net, cache, centre)) {
        if (arm.lanesIn.empty()) continue;
        const std::string name = "road " + std::to_string(arm.road);
        std::string id;
        for (const auto& [rid, written] : doc.roads)
          if (written.name == name) id = rid;
        ASSERT_NE(id, "");
        const std::map<int, std::set<std::string>> reached =
            mapRoadsReached(doc, id, arm.atEnd != 0);
        EXPECT_FALSE(reached.empty()) << name;
        for (const auto& [lane, found] : reached)
          for (const std::string& exit : exits) {
            if (exit == name) continue;
            EXPECT_TRUE(found.count(exit)) << name << " lane " << lane << " never reaches " << exit;
          }
      }
      const LaneEvalFigures f = laneEvalFigures(doc);
      EXPECT_LE(f.gap, 0.01) << f.gapAt;
      // Give-way lines and crosswalks painted on the arms are all written,
      // those on a part an arm's mouth moved out over with the mouth.
      size_t painted = 0;
      for (const Road& road : net.roads) {
        const RoadGeo* geo = cache.findRoad(road.id);
        ASSERT_NE(geo, nullptr);
        for (const MeshTag& tag : geo->mesh.tags) {
          const float c = (tag.s0 + tag.s1) / 2.0f;
          painted += (tag.kind == kYieldLineTag || tag.kind == kCrosswalkTag) &&
                     c >= geo->startSetback && c <= geo->curve.length - geo->endSetback;
        }
      }
      auto occurrences = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = r.text.find(what); at != std::string::npos; at = r.text.find(what, at + 1))
          ++n;
        return n;
      };
      EXPECT_EQ(occurrences("name=\"Give-way line\"") + occurrences("type=\"crosswalk\""), painted);
      for (const auto& [id, road] : doc.roads) {
        if (road.junction == "-1") continue;
        if (laneEvalRoadBackwards(id, road).trafficRun <= 0.005) continue;
        bool said = false;
        for (const std::string& note : r.stats.notes)
          said = said ||
                 note.find("connecting road " + id + " turns too sharply") != std::string::npos;
        EXPECT_TRUE(said) << "connecting road " << id << " runs backwards unnamed";
      }
    }
  }
}

// Three arms 25 degrees apart running straight out of a roundabout whose
// one ring lane is 7.5 m wide: the ring between them has no room for their
// turns, so their mouths move out along the arms, which end earlier, and the
// roads into and out of the ring start and end there. In every hand no lane
// border runs backwards and none is named, linked lanes meet within a
// centimetre, every arm lane reaches every other arm, and the junction has
// the connections and lane links of the same roundabout with arms too short
// to move along.
TEST(OdrJunctions, CrowdedRoundaboutMouthsMoveOutAlongTheirArms) {
  auto star = [](float arm) {
    Star s({10.0f, 35.0f, 60.0f, 250.0f}, arm, streetAt50());
    s.net.findNode(s.centre)->control = ControlRoundabout;
    return s;
  };
  const Star longArms = star(60.0f), shortArms = star(20.0f);
  for (const MapHand& hand : kMapHands) {
    SCOPED_TRACE(hand.name);
    const Network net = hand.make(longArms.net);
    const OdrExportResult r = exportToText(net);
    for (const std::string& note : r.stats.notes)
      EXPECT_EQ(note.find("turns too sharply"), std::string::npos) << note;
    const LaneEvalDoc doc = readLaneEvalDoc(r.text);
    ASSERT_EQ(doc.problem, "");
    const LaneEvalFigures f = laneEvalFigures(doc);
    EXPECT_LE(f.gap, 0.01) << f.gapAt;
    for (const auto& [id, road] : doc.roads) {
      const LaneEvalBackwards b = laneEvalRoadBackwards(id, road);
      EXPECT_LE(b.run, 0.005) << b.at;
    }
    // The arms as written, against what the junction's setback leaves of
    // them: the far one keeps it all, a crowded one ends a metre or more
    // short of it.
    GeoCache cache = windowlessCache();
    cache.planMouths = false;
    cache.update(net);
    std::map<uint32_t, std::string> written;
    double cutMost = 0.0;
    for (const uint32_t road : longArms.roads) {
      for (const auto& [id, w] : doc.roads)
        if (w.name == "road " + std::to_string(road)) written[road] = id;
      ASSERT_TRUE(written.count(road)) << road;
      const RoadGeo* geo = cache.findRoad(road);
      ASSERT_NE(geo, nullptr);
      const double cut = double(geo->curve.length - geo->startSetback - geo->endSetback) -
                         doc.roads.at(written[road]).length;
      if (road == longArms.roads[3])
        EXPECT_NEAR(cut, 0.0, 1e-3);
      else
        cutMost = std::max(cutMost, cut);
    }
    EXPECT_GE(cutMost, 1.0);
    for (const uint32_t road : longArms.roads) {
      const std::map<int, std::set<std::string>> reached =
          mapRoadsReached(doc, written[road], false);
      EXPECT_FALSE(reached.empty()) << road;
      for (const auto& [lane, found] : reached)
        for (const uint32_t other : longArms.roads) {
          if (other == road) continue;
          EXPECT_TRUE(found.count("road " + std::to_string(other)))
              << "road " << road << " lane " << lane << " never reaches road " << other;
        }
    }
    const OdrExportResult plain = exportToText(hand.make(shortArms.net));
    EXPECT_EQ(r.stats.connectingRoads, plain.stats.connectingRoads);
    EXPECT_EQ(doc.junctionLinks.size(), readLaneEvalDoc(plain.text).junctionLinks.size());
  }
}

// Seeded roundabouts whose close arms of several lanes had roads into or
// out of the ring that looped backwards where they met it next to the arm:
// those roads now land further round the ring, or the arm's mouth moves out
// along it, where their lanes run forward, and none is named as running
// backwards, in either hand. In seed 12's driving-side swap a mouth wider than its own turn gives
// up ring to its neighbour's roads out, which then run forward. Seed 2's arm of four lanes out,
// whose neighbour stands too close, has its roads from the ring's one lane to its third and fourth
// lanes start further out along the arm.
TEST(OdrJunctions, CrowdedWideArmsEnterAndLeaveTheRingForward) {
  for (const uint32_t seed : {2u, 4u, 6u, 12u, 21u, 23u, 30u})
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + hand.name);
      const OdrExportResult r = exportToText(hand.make(seededRoundabout(seed)));
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      for (const std::string& note : r.stats.notes)
        EXPECT_EQ(note.find("turns too sharply"), std::string::npos) << note;
      for (const auto& [id, road] : doc.roads) {
        if (road.junction == "-1") continue;
        const LaneEvalBackwards b = laneEvalRoadBackwards(id, road);
        EXPECT_LE(b.trafficRun, 0.005) << b.trafficAt;
      }
    }
}
