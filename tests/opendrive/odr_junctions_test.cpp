// Junctions of the written document: direct links, ordinary junctions and lane splits,
// and the connecting-road building blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/grid_map.h"
#include "geometry/junction_topology.h"
#include "import/odr_import.h"
#include "import/xodr_fixtures.h"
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
#include "support/sample_maps.h"
#include "support/through_node_map.h"

using namespace tarvane;

TEST(OdrJunctions, PriorityJunctionConnectsEveryActiveMovement) {
  Star star = fourArms(ControlPriority);
  const Doc doc(star.net);
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  const std::vector<pugi::xml_node> junctions = doc.all("junction");
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(attr(junctions[0], "id"), "1");
  EXPECT_EQ(attr(junctions[0], "name"), "junction " + std::to_string(star.centre));

  GeoCache cache = windowlessCache();
  cache.update(star.net);
  const std::vector<LaneConnection> active =
      laneConnections(star.net, cache, star.centre, false, false);
  ASSERT_FALSE(active.empty());
  EXPECT_EQ(count(junctions[0], "connection"), int32_t(active.size()));
  EXPECT_EQ(doc.roadsNamed("connection").size(), active.size());
  EXPECT_EQ(doc.result.stats.connectingRoads, int32_t(active.size()));
  EXPECT_EQ(doc.result.stats.junctions, 1);
  int32_t id = 0;
  for (const pugi::xml_node& c : junctions[0].children("connection")) {
    EXPECT_EQ(attr(c, "id"), std::to_string(id++));
    EXPECT_EQ(attr(c, "contactPoint"), "start");
    EXPECT_EQ(count(c, "laneLink"), 1);
    EXPECT_EQ(attr(c.child("laneLink"), "to"), "-1");
  }

  // Give way only where the rule in force says so; the main road gets none.
  for (const uint32_t r : star.roads) {
    const pugi::xml_node road = doc.road("road " + std::to_string(r));
    const int32_t rule = resolveApproachRule(star.net, cache, star.centre, r);
    const bool sign = road.child("signals").find_child_by_attribute("signal", "type", "205");
    EXPECT_EQ(sign, rule == 2) << r;
    EXPECT_EQ(attr(road.child("link").child("predecessor"), "elementType"), "junction");
  }
  EXPECT_FALSE(doc.result.text.find("type=\"206\"") != std::string::npos);
}

TEST(OdrJunctions, ControlDecidesTheApproachSigns) {
  const struct {
    int32_t control;
    const char* type;
    int32_t signs;
  } cases[] = {{ControlAllWayStop, "206", 4},
               {ControlYield, "205", 4},
               {ControlUncontrolled, "205", 0},
               {ControlSignals, "1000001", 4}};
  for (const auto& c : cases) {
    Star star = fourArms(c.control);
    if (c.control == ControlYield) star.net.findNode(star.centre)->rules = {{star.roads[0], 1}};
    const Doc doc(star.net);
    int32_t n = 0;
    for (const pugi::xml_node& road : doc.all("road"))
      for (const pugi::xml_node& sig : road.child("signals").children("signal"))
        if (attr(sig, "type") == c.type && attr(sig, "s") == "1") ++n;
    EXPECT_EQ(n, c.signs) << c.control;
  }
}

// Each junction's connections, lane links and approach signals, counted,
// with the side of lane 0 each approach sign stands on as its traffic
// arrives (+1 left, -1 right).
struct JunctionCounts {
  int32_t junctions = 0, connections = 0, laneLinks = 0, signals = 0;
  std::vector<int32_t> signSides;
};

JunctionCounts junctionCounts(const Doc& doc) {
  JunctionCounts c;
  for (const pugi::xml_node& j : doc.all("junction")) {
    ++c.junctions;
    for (const pugi::xml_node& con : j.children("connection")) {
      ++c.connections;
      c.laneLinks += count(con, "laneLink");
    }
  }
  for (const pugi::xml_node& road : doc.all("road")) {
    const double offset = road.child("lanes").child("laneOffset").attribute("a").as_double();
    for (const pugi::xml_node& sig : road.child("signals").children("signal")) {
      ++c.signals;
      const double side = sig.attribute("t").as_double() > offset ? 1.0 : -1.0;
      c.signSides.push_back(int32_t(attr(sig, "orientation") == "+" ? side : -side));
    }
  }
  return c;
}

TEST(OdrJunctions, LeftHandTrafficKeepsEveryJunction) {
  auto sample = [](const char* name, bool roundabout) {
    Network net;
    std::string error;
    EXPECT_TRUE(loadSampleMap(name, net, &error)) << error;
    if (roundabout && net.findNode(2)) net.findNode(2)->control = ControlRoundabout;
    return net;
  };
  const struct {
    const char* name;
    Network net;
  } cases[] = {
      {"t-junction sample", sample("t-junction", false)},
      {"t-junction sample, roundabout", sample("t-junction", true)},
      {"all-way stop", fourArms(ControlAllWayStop).net},
      {"one-way all-way stop",
       [] {
         TJunction t(presetNamed("One-way 2-lane"));
         t.net.findNode(t.centre)->control = ControlAllWayStop;
         return t.net;
       }()},
      {"divided avenue", fourArms(ControlPriority, presetNamed("Avenue 4-lane divided")).net},
      {"roundabout", fourArms(ControlRoundabout).net},
      {"signals", programJunction()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Doc right(c.net);
    const Doc left(mirroredToLeftHand(c.net));
    ASSERT_EQ(odrStructureProblem(left.result.text), "");
    const JunctionCounts r = junctionCounts(right), l = junctionCounts(left);
    EXPECT_GT(r.junctions, 0);
    EXPECT_EQ(l.junctions, r.junctions);
    EXPECT_EQ(left.result.stats.connectingRoads, right.result.stats.connectingRoads);
    EXPECT_EQ(l.connections, r.connections);
    EXPECT_EQ(l.laneLinks, r.laneLinks);
    EXPECT_EQ(l.signals, r.signals);
    // Traffic keeping right passes its signs on its right, traffic keeping
    // left on its left.
    for (const int32_t side : r.signSides) EXPECT_EQ(side, -1);
    for (const int32_t side : l.signSides) EXPECT_EQ(side, 1);
  }
}

TEST(OdrJunctions, StreetsInLineAreLinkedRoadToRoad) {
  const Doc doc(streetsInLine());
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  EXPECT_TRUE(doc.all("junction").empty());
  const pugi::xml_node r1 = doc.road("road 5"), r2 = doc.road("road 6"), r3 = doc.road("road 7");
  ASSERT_TRUE(r1 && r2 && r3);
  // End to end, then start to start: lane ids are negated across.
  const pugi::xml_node s1 = r1.child("link").child("successor");
  EXPECT_EQ(attr(s1, "elementId"), attr(r2, "id"));
  EXPECT_EQ(attr(s1, "contactPoint"), "end");
  const pugi::xml_node p3 = r3.child("link").child("predecessor");
  EXPECT_EQ(attr(p3, "elementId"), attr(r2, "id"));
  EXPECT_EQ(attr(p3, "contactPoint"), "start");
  for (const pugi::xml_node& side : r1.child("lanes").child("laneSection").children())
    for (const pugi::xml_node& lane : side.children("lane")) {
      if (attr(lane, "id") == "0") continue;
      EXPECT_EQ(lane.child("link").child("successor").attribute("id").as_int(),
                -lane.attribute("id").as_int());
    }
  // A dead end has no link.
  EXPECT_FALSE(r1.child("link").child("predecessor"));
}

// Roads meeting head-on whose ways part at different boundaries: only the
// lanes that meet are linked, each arriving lane to the leaving lane that
// lies where it ends.
TEST(OdrJunctions, HeadOnRoadsLinkTheLanesThatMeet) {
  const Doc doc(headOnRoads());
  ASSERT_EQ(doc.all("junction").size(), 0u);
  ASSERT_EQ(doc.all("road").size(), 2u);
  for (const pugi::xml_node& road : doc.all("road")) {
    SCOPED_TRACE(attr(road, "name"));
    ASSERT_EQ(attr(road.child("link").child("successor"), "elementType"), "road");
    std::map<int32_t, int32_t> successors;
    for (const char* side : {"left", "right"})
      for (const pugi::xml_node& l :
           road.child("lanes").child("laneSection").child(side).children("lane"))
        successors[l.attribute("id").as_int()] =
            l.child("link").child("successor").attribute("id").as_int();
    // Lane 2 leaves the node where the other road's lane -1 arrives and the
    // other way round; the two lanes 1 both leave it and meet nothing.
    EXPECT_EQ(successors, (std::map<int32_t, int32_t>{{2, -1}, {1, 0}, {-1, 2}}));
  }
}

TEST(OdrJunctions, LinkedRoadsKeepOneHeadingFarFromTheOrigin) {
  // Road 10 runs into road 11 at node 2; the simulator drives straight from
  // one into the other, so the heading must not jump there, wherever the
  // map lies. 4 km out is the map as it was reported; 6, 12 and 24 km are
  // it moved by 2, 8 and 20 km.
  for (double km : {0.0, 2.0, 4.0, 6.0, 8.0, 12.0, 20.0, 24.0}) {
    SCOPED_TRACE(testing::Message() << km << " km out");
    const float metres = float(km * 1000.0);
    const Doc doc(ThroughNodeMap(vec3(metres, 0.0f, metres)).net);
    ASSERT_EQ(odrStructureProblem(doc.result.text), "");
    const pugi::xml_node first = doc.road("road 10"), second = doc.road("road 11");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(attr(first.child("link").child("successor"), "elementId"), attr(second, "id"));
    EXPECT_NEAR(referenceEnd(first, true).x, km * 1000.0, 1e-9);
    const double jump = referenceEnd(second, true).hdg - referenceEnd(first, false).hdg;
    EXPECT_LE(std::fabs(std::remainder(jump, 2.0 * kPiD)), 1e-4);
  }
}

// Streets whose lanes lie off their line (a lane offset at every end): each
// connecting road's lane 0 begins and ends on the inner edge of the lane it
// links to, heading along it.
TEST(OdrJunctions, ConnectingRoadsMeetOffCentreRoadsOnTheirLanes) {
  Profile offCentre = streetAt50();
  offCentre.offset += 1.2f;
  for (const int32_t control : {ControlPriority, ControlRoundabout}) {
    SCOPED_TRACE(control);
    const Doc d(fourArms(control, offCentre).net);
    std::map<std::string, pugi::xml_node> roads;
    for (const pugi::xml_node& r : d.all("road")) roads[r.attribute("id").value()] = r;
    int32_t checked = 0;
    for (const pugi::xml_node& conn : d.roadsNamed("connection")) {
      const pugi::xml_node lane = conn.child("lanes")
                                      .child("laneSection")
                                      .child("right")
                                      .find_child_by_attribute("lane", "id", "-1");
      for (const bool atStart : {true, false}) {
        const pugi::xml_node link = conn.child("link").child(atStart ? "predecessor" : "successor");
        const pugi::xml_node other = roads[link.attribute("elementId").value()];
        ASSERT_TRUE(other);
        const bool otherAtStart = std::string(link.attribute("contactPoint").value()) == "start";
        const OdrEndPose mine = laneZeroEnd(conn, atStart);
        const OdrEndPose theirs = laneZeroEnd(other, otherAtStart);
        EXPECT_LT(std::fabs(std::sin(mine.hdg - theirs.hdg)), 1e-6)
            << "road " << conn.attribute("id").value();
        // Inner edge of the linked lane: lane 0 moved across the lanes
        // nearer to it on its side.
        const int32_t linked = lane.child("link")
                                   .child(atStart ? "predecessor" : "successor")
                                   .attribute("id")
                                   .as_int();
        double inner = 0.0;
        for (const pugi::xml_node& side : other.child("lanes").child("laneSection").children())
          for (const pugi::xml_node& l : side.children("lane")) {
            const int32_t id = l.attribute("id").as_int();
            if (id != 0 && (id < 0) == (linked < 0) && std::abs(id) < std::abs(linked))
              inner += l.child("width").attribute("a").as_double();
          }
        const OdrEndPose zero = laneZeroEnd(other, otherAtStart);
        const double t = linked < 0 ? -inner : inner;
        const double ex = zero.x - std::sin(zero.hdg) * t, ey = zero.y + std::cos(zero.hdg) * t;
        EXPECT_LT(std::hypot(mine.x - ex, mine.y - ey), 1e-3)
            << "road " << conn.attribute("id").value() << " lane " << linked;
        ++checked;
      }
    }
    EXPECT_GE(checked, 16);
  }
}

TEST(OdrJunctions, JunctionWithoutConnectionsIsDroppedAndItsIdSkipped) {
  const Doc doc(oneWaysThenCrossing());
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  const std::vector<pugi::xml_node> junctions = doc.all("junction");
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(attr(junctions[0], "id"), "2");
  EXPECT_EQ(doc.result.stats.junctions, 1);
  for (const char* name : {"road 3", "road 5", "road 7"}) {
    const pugi::xml_node road = doc.road(name);
    ASSERT_TRUE(road) << name;
    EXPECT_FALSE(road.child("link").child("predecessor")) << name;
  }
}

TEST(OdrJunctions, LaneSplitConnectsTheBranchLanes) {
  uint32_t split = 0, branch = 0;
  const Network net = laneSplitHighway(&split, &branch);
  ASSERT_NE(branch, 0u);
  const Doc doc(net);
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  const std::vector<pugi::xml_node> junctions = doc.all("junction");
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(attr(junctions[0], "name"), "lane split " + std::to_string(split));
  EXPECT_EQ(doc.roadsNamed("lane split connection").size(), 2u);
  EXPECT_GE(count(junctions[0], "connection"), 2);
  EXPECT_TRUE(doc.result.stats.notes.empty());
}

TEST(OdrJunctions, LaneSplitWithoutMatchingLanesIsLeftOut) {
  const Doc doc(laneSplitAside());
  ASSERT_EQ(odrStructureProblem(doc.result.text), "");
  EXPECT_TRUE(doc.all("junction").empty());
  EXPECT_EQ(doc.result.stats.junctions, 0);
  EXPECT_EQ(doc.result.stats.connectingRoads, 0);
  EXPECT_TRUE(doc.roadsNamed("lane split connection").empty());
  for (const pugi::xml_node& road : doc.all("road"))
    for (const char* end : {"predecessor", "successor"})
      EXPECT_NE(attr(road.child("link").child(end), "elementType"), "junction");
  ASSERT_EQ(doc.result.stats.notes.size(), 1u);
  EXPECT_NE(doc.result.stats.notes[0].find("junction left out"), std::string::npos);
}

TEST(OdrJunctions, ExportsAreRepeatable) {
  const Network net = programJunction();
  EXPECT_EQ(exportToText(net).text, exportToText(net).text);
  Star star = fourArms(ControlRoundabout);
  EXPECT_EQ(exportToText(star.net).text, exportToText(star.net).text);
}

// A turn no forward geometry fits is named in the report with its junction,
// an ordinary junction's or a roundabout arm's, its angle and why: the 12 m
// parking aisle of the corpus where traffic keeps left, and the arms of a
// roundabout 25 degrees apart running straight out, entering and leaving a
// ring lane 7.5 m wide, too short for their mouths to move out along them.
// A random map's roundabouts, whose close arms fan out, have their mouths
// moved out to where the turns fit: none is named.
// A lane split's branch that bends away on the spot is named with why too.
TEST(OdrJunctions, TurnsTooSharpNameTheirJunctionAndWhy) {
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (!corpus.empty()) {
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(net, (corpus / "parking_demo.xodr").string(), &error)) << error;
    EXPECT_EQ(exportToText(mirroredToLeftHand(net)).stats.notes,
              std::vector<std::string>{
                  "junction 1: connecting road 7 turns too sharply for the node's room; its lanes "
                  "run backwards: it turns 101\xC2\xB0 left, its lanes' inner edge ending 1.0 m "
                  "outside the line it starts on, and no bend out around more than the lanes' "
                  "12.0 m reaches it without a loop"});
  }
  Star star({10.0f, 35.0f, 60.0f, 250.0f}, 20.0f, streetAt50());
  star.net.findNode(star.centre)->control = ControlRoundabout;
  Network random = randomMap(300, 11u);
  int32_t k = 0;
  for (Node& node : random.nodes)
    if (random.nodeDegree(node.id) >= 3 && k++ % 5 == 0) node.control = ControlRoundabout;
  for (const bool crowded : {true, false})
    for (const bool left : {false, true}) {
      const Network& net = crowded ? star.net : random;
      int32_t named = 0;
      for (const std::string& note :
           exportToText(left ? mirroredToLeftHand(net) : net).stats.notes) {
        if (note.find("turns too sharply") == std::string::npos) continue;
        ++named;
        EXPECT_EQ(note.rfind("roundabout ", 0), 0u) << note;
        EXPECT_NE(note.find(": it turns "), std::string::npos) << note;
        EXPECT_NE(note.find("7.5 m reaches it"), std::string::npos) << note;
      }
      EXPECT_EQ(named > 0, crowded) << (left ? "left-hand" : "right-hand");
    }
  // A lane split's branch that bends 5 m back across within 0.1 m of the
  // split, folding its own lanes: its note says the same, in either hand of
  // traffic, turned the other way.
  uint32_t split = 0, branch = 0;
  Network bent = laneSplitHighway(&split, &branch);
  Road* b = bent.findRoad(branch);
  const Node* node = bent.findNode(split);
  vec3 dir, side;
  ASSERT_TRUE(b && node && bent.splitAxis(*node, dir, side));
  b->ctrl.insert(b->ctrl.begin(), node->pos + side * b->offA + dir * 0.1f - side * 5.0f);
  std::string turns[2];
  for (const bool left : {false, true}) {
    const std::vector<std::string> notes =
        exportToText(left ? mirrorImageToLeftHand(bent) : bent).stats.notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("lane split " + std::to_string(split) + ": connecting road ", 0), 0u)
        << notes[0];
    const size_t at = notes[0].find("; its lanes run backwards: it turns ");
    ASSERT_NE(at, std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(" outside the line it ", at), std::string::npos) << notes[0];
    turns[left] = notes[0].substr(at, notes[0].find(',', at) - at);
  }
  // The branch swings back across the trunk to its left.
  ASSERT_NE(turns[0].find(" left"), std::string::npos) << turns[0];
  EXPECT_EQ(turns[1], turns[0].substr(0, turns[0].find(" left")) + " right");
}

// ---- Building blocks ----

TEST(OdrConnect, ConnectingRoadShapeLanesAndElevation) {
  OPose a, b;
  b.x = 0.45;
  const ORoad near = makeConnectingRoad(7, 3, a, b, {{-1, 3.5}}, {{-1, 3.5}}, {}, {});
  ASSERT_EQ(near.planView.size(), 1u);
  EXPECT_NEAR(near.planView[0].bU, 0.5, 1e-12);  // the tangent never drops below 0.5 m
  // Lanes narrowing on as short a way: a cubic down their middle would be
  // an S running them backwards; the line runs straight along lane 0.
  b.x = 0.4;
  double bend = 0.0;
  const ORoad narrowing =
      makeConnectingRoad(7, 3, a, b, {{-1, 3.5}}, {{-1, 3.0}}, {}, {}, false, &bend);
  ASSERT_EQ(narrowing.planView.size(), 1u);
  EXPECT_EQ(narrowing.planView[0].curvature, 0.0);
  EXPECT_NEAR(narrowing.planView[0].length, 0.4, 1e-9);
  EXPECT_EQ(narrowing.laneOffsetStart, 0.0);
  EXPECT_LT(bend, kBackwardsBend);

  OPose c;
  c.x = 20.0;
  c.z = 1.0;
  const ORoad r =
      makeConnectingRoad(7, 3, a, c, {{-1, 3.5}, {-2, 3.5}, {-3, 3.5}}, {{-2, 3.0}, {-1, 3.0}},
                         {"road", 1, "end"}, {"road", 2, "start"});
  EXPECT_EQ(r.junction, 3);
  ASSERT_EQ(r.right.size(), 2u);
  EXPECT_EQ(r.right[0].id, -1);
  EXPECT_EQ(r.right[1].id, -2);
  EXPECT_EQ(r.right[0].predecessor, -1);
  EXPECT_EQ(r.right[0].successor, -2);
  EXPECT_EQ(r.right[0].width, 3.5);
  EXPECT_EQ(r.right[0].widthEnd, 3.0);
  ASSERT_EQ(r.elevation.size(), 1u);
  const double L = r.length;
  EXPECT_NEAR(r.elevation[0].c, 3.0 / (L * L), 1e-12);
  EXPECT_NEAR(r.elevation[0].d, -2.0 / (L * L * L), 1e-12);
}

TEST(OdrConnect, ConnectionTextsAndPoses) {
  OdrJunction j;
  writeConnectionAt(j, 1, 2, "end", {});
  EXPECT_EQ(j.text, "");
  EXPECT_EQ(j.connections, 0);
  writeConnection(j, 1, 2, {});
  writeConnectionAt(j, 4, 5, "end", {{3, 3}, {4, 4}});
  EXPECT_EQ(j.text,
            "    <connection id=\"0\" incomingRoad=\"1\" connectingRoad=\"2\" "
            "contactPoint=\"start\">\n    </connection>\n"
            "    <connection id=\"1\" incomingRoad=\"4\" connectingRoad=\"5\" "
            "contactPoint=\"end\">\n      <laneLink from=\"3\" to=\"3\"/>\n"
            "      <laneLink from=\"4\" to=\"4\"/>\n    </connection>\n");

  std::vector<ORoad> roads(1);
  roads[0].startPose.hdg = 0.0;  // eastwards
  roads[0].startPose.slope = 0.02;
  const OPose in = arrivingPose(roads, {0, true});
  EXPECT_NEAR(std::cos(in.hdg), -1.0, 1e-12);  // arriving traffic heads west
  EXPECT_EQ(in.slope, -0.02);
  EXPECT_EQ(leavingPose(roads, {0, true}).hdg, 0.0);
}

TEST(OdrConnect, SplitLanesWithoutCounterpartHaveNoLinks) {
  ORoad branch;
  branch.laneIds = {1, -1, -2};
  OLane left;
  left.id = 1;
  left.dir = -1;
  OLane r1;
  r1.id = -1;
  OLane r2;
  r2.id = -2;
  std::vector<OLane> l, r;
  LanePairs starts, ends;
  splitLanes(branch, {left}, l, true, {3, -3, 0}, starts, ends);
  splitLanes(branch, {r1, r2}, r, true, {3, -3, 0}, starts, ends);
  EXPECT_EQ(l[0].predecessor, 3);
  EXPECT_EQ(r[0].predecessor, -3);
  EXPECT_EQ(r[1].predecessor, 0);
  EXPECT_EQ(r[1].successor, 0);
  EXPECT_EQ(starts, (LanePairs{{-3, -1}}));
  EXPECT_EQ(ends, (LanePairs{{1, 1}}));
}

// A street with a median whose forward carriageway splits off: the
// trunk's lane 0 lies on one edge of the median and the branch's on the
// other, and the lanes across still meet the trunk's lanes, with no lane
// linked to a lane on the other side of lane 0, in every hand.
TEST(OdrJunctions, LaneSplitAtAMedianMeetsTheTrunk) {
  for (const float median : {0.5f, 2.0f, 3.0f})
    for (const MapHand& hand : kMapHands) {
      SCOPED_TRACE(std::to_string(median) + " m median, " + hand.name);
      StraightRoad road(300.0f, streetOfLanes(2, median));
      RampOptions options;
      options.kind = LaneSplit;
      // The inner forward lane, beside the median.
      const uint32_t branch = road.net.addRamp(road.road, 4, 150.0f, options);
      ASSERT_NE(branch, 0u);
      const Network net = hand.make(road.net);
      const OdrExportResult r = exportToText(net);
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      const LaneEvalFigures f = laneEvalFigures(doc);
      EXPECT_LE(f.gap, 0.01) << f.gapAt;
      // Both forward lanes go on into the branch, both others along the trunk.
      int32_t driving = 0;
      for (const LaneEvalJunctionLink& l : doc.junctionLinks) driving += l.from != 0 ? 1 : 0;
      EXPECT_EQ(driving, 4);
    }
}

// Lane splits whose connecting road bent lane 0 so far that its far lanes
// ran backwards: beside a median, where lane 0 steps aside by the median
// between the trunk's lanes and the road beyond; off an outer lane, where
// the driving-side swap puts the branch's lanes on the trunk's other side
// and the branch swings across it; and a branch bending 2 m aside within
// 0.1 m of the split (not swapped: its bend, drawn for the trunk's one
// side, would fold its own lanes across the other). On straight and curved
// trunks, in every hand: every
// lane split connection runs forward as the test's reader evaluates it, the
// report names none, linked lanes meet within a centimetre, and the swap
// links as many lanes at the split as the plan does.
TEST(OdrJunctions, LaneSplitConnectionsRunForwardInEveryHand) {
  const struct {
    const char* name;
    int32_t lane;  // of [walk, 2 against, 2 m median, 2 along, walk]
    float bulge;   // of the trunk's middle, sideways
    bool bent;
  } cases[] = {
      {"inner lane beside the median", 4, 0.0f, false},
      {"inner lane, trunk bending left", 4, 30.0f, false},
      {"inner lane, trunk bending right", 4, -30.0f, false},
      {"outer lane", 5, 0.0f, false},
      {"outer lane, trunk bending left", 5, 30.0f, false},
      {"outer lane against the road", 1, -30.0f, false},
      {"outer lane, branch bending aside at once", 5, 0.0f, true},
  };
  for (const auto& c : cases) {
    Network plan;
    const uint32_t a = plan.addNode(vec3(0.0f));
    const uint32_t b = plan.addNode(vec3(300.0f, 0.0f, 0.0f));
    const uint32_t trunk = plan.addRoad(a, b, streetOfLanes(2, 2.0f));
    if (c.bulge != 0.0f) plan.findRoad(trunk)->ctrl.push_back(vec3(150.0f, 0.0f, c.bulge));
    RampOptions options;
    options.kind = LaneSplit;
    const uint32_t branch = plan.addRamp(trunk, c.lane, 150.0f, options);
    ASSERT_NE(branch, 0u) << c.name;
    if (c.bent) {
      Road* r = plan.findRoad(branch);
      const Node* node = plan.findNode(r->a);
      vec3 dir, side;
      ASSERT_TRUE(node && plan.splitAxis(*node, dir, side));
      r->ctrl.insert(r->ctrl.begin(), node->pos + side * r->offA + dir * 0.1f - side * 2.0f);
    }
    size_t planLinks = 0;
    for (const MapHand& hand : kMapHands) {
      if (c.bent && hand.make == kMapHands[1].make) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + hand.name);
      const OdrExportResult r = exportToText(hand.make(plan));
      for (const std::string& note : r.stats.notes) ADD_FAILURE() << note;
      const LaneEvalDoc doc = readLaneEvalDoc(r.text);
      ASSERT_EQ(doc.problem, "");
      int32_t connections = 0;
      for (const auto& [id, road] : doc.roads) {
        if (road.name != "lane split connection") continue;
        ++connections;
        const LaneEvalBackwards back = laneEvalRoadBackwards(id, road);
        EXPECT_LE(back.run, 0.005) << back.at;
      }
      EXPECT_EQ(connections, 2);
      const LaneEvalFigures f = laneEvalFigures(doc);
      EXPECT_LE(f.gap, 0.01) << f.gapAt;
      if (&hand == &kMapHands[0]) planLinks = doc.junctionLinks.size();
      EXPECT_EQ(doc.junctionLinks.size(), planLinks);
    }
  }
}
