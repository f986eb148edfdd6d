// How the written lanes run, read back by a reader of the test's own
// (odr_lane_eval.h): inside connecting roads no lane runs backwards or
// loops, the lanes of linked roads meet, and readers of either paramPoly3
// convention place every s of a connecting road alike; over the junction
// fixtures, the bundled samples and the public OpenDRIVE networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "geometry/grid_map.h"
#include "import/odr_import.h"
#include "import/osm_import.h"
#include "import/xodr_fixtures.h"
#include "odr_fixtures.h"
#include "odr_lane_eval.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_road.h"
#include "support/left_hand_maps.h"
#include "support/town_maps.h"

using namespace tarvane;

namespace {

// A connecting road's lane may run no step against its road; its centre's
// path may be this much longer than its chord on a turn up to 90 degrees (a
// quarter circle's is 1.11); linked lanes meet within a centimetre; the two
// readers place a connecting road's s within a centimetre.
constexpr double kBackwards = 0.005;
constexpr double kPathOverChord = 1.16;
constexpr double kGap = 0.01;
constexpr double kApart = 0.01;

LaneEvalFigures figuresOf(const Network& net, std::string& problem) {
  const OdrExportResult r = exportToText(net);
  const LaneEvalDoc doc = readLaneEvalDoc(r.text);
  problem = doc.problem;
  return laneEvalFigures(doc);
}

void expectLanesRunWell(const Network& net, const std::string& name) {
  SCOPED_TRACE(name);
  std::string problem;
  const LaneEvalFigures f = figuresOf(net, problem);
  ASSERT_EQ(problem, "");
  EXPECT_LE(f.backwards, kBackwards) << f.backwardsAt;
  EXPECT_LE(f.pathOverChord, kPathOverChord) << f.pathAt;
  EXPECT_LE(f.gap, kGap) << f.gapAt;
  EXPECT_LE(f.sApart, kApart) << f.sApartAt;
}

}  // namespace

TEST(OdrLanePaths, JunctionFixtures) {
  const struct {
    const char* name;
    Network (*make)();
  } cases[] = {
      {"t junction", [] { return TJunction(streetAt50()).net; }},
      {"priority", [] { return fourArms(ControlPriority).net; }},
      {"avenue priority",
       [] { return fourArms(ControlPriority, presetNamed("Avenue 4-lane divided")).net; }},
      {"roundabout", [] { return fourArms(ControlRoundabout).net; }},
      {"signals", [] { return programJunction(); }},
      {"off-centre",
       [] {
         Profile p = streetAt50();
         p.offset += 1.2f;
         return fourArms(ControlPriority, p).net;
       }},
      {"lane split", [] { return laneSplitHighway(); }},
      {"lane split bending away", motorwayLaneSplit},
      {"lane split short branch", laneSplitShortBranch},
      {"in line", streetsInLine},
      {"head-on", headOnRoads},
  };
  for (const auto& c : cases) {
    expectLanesRunWell(c.make(), c.name);
    const std::string left = std::string(c.name) + ", keeping left";
    if (std::string(c.name).rfind("lane split", 0) != 0) {
      expectLanesRunWell(mirroredToLeftHand(c.make()), left);
      continue;
    }
    // The swap mirrors a split's lanes but moves no road: the branch drawn
    // off to the right now leaves from the left and crosses the trunk, so
    // only its lanes meeting at the links are judged.
    SCOPED_TRACE(left);
    std::string problem;
    const LaneEvalFigures f = figuresOf(mirroredToLeftHand(c.make()), problem);
    ASSERT_EQ(problem, "");
    EXPECT_LE(f.gap, kGap) << f.gapAt;
  }
}

TEST(OdrLanePaths, BundledSamples) {
  for (const char* name : {"t-junction.json", "town-and-motorway.json"}) {
    Network net;
    std::string error;
    ASSERT_TRUE(
        loadMapFile(net, std::string(TARVANE_SOURCE) + "/resources/samples/" + name, &error))
        << error;
    expectLanesRunWell(net, name);
  }
}

TEST(OdrLanePaths, PublicNetworksReadAndWrittenAgain) {
  if (sharedCorpus("opendrive").empty())
    GTEST_SKIP() << "../shared/corpus/opendrive is not beside the checkout";
  for (const std::filesystem::path& file : sharedCorpusFiles("opendrive", ".xodr")) {
    Network net;
    std::string error;
    if (!importOpenDrive(net, file.string(), &error)) continue;
    expectLanesRunWell(net, file.filename().string());
  }
}

// Every connecting road's lanes run forward, meet their roads' lanes and
// are placed alike by both readers, except on the turns the export's report
// names as too sharp for their node; those, and only those, run backwards.
// Returns how many the report names. Without links, the lanes of linked
// roads are not measured.
size_t expectForwardOrNamed(const Network& net, const std::string& name, bool links = true) {
  SCOPED_TRACE(name);
  const OdrExportResult r = exportToText(net);
  LaneEvalDoc doc = readLaneEvalDoc(r.text);
  EXPECT_EQ(doc.problem, "");
  size_t named = 0;
  for (const std::string& note : r.stats.notes) {
    const size_t at = note.find("connecting road ");
    if (at == std::string::npos) continue;
    ++named;
    const std::string id = note.substr(at + 16, note.find(' ', at + 16) - at - 16);
    if (!doc.roads.count(id)) {
      ADD_FAILURE() << "no road " << id;
      continue;
    }
    LaneEvalDoc alone;
    alone.roads[id] = doc.roads[id];
    EXPECT_GT(laneEvalFigures(alone).backwards, kBackwards) << "road " << id;
    doc.roads.erase(id);
  }
  const LaneEvalFigures f = laneEvalFigures(doc);
  EXPECT_LE(f.backwards, kBackwards) << f.backwardsAt;
  if (links) {
    EXPECT_LE(f.gap, kGap) << f.gapAt;
  }
  EXPECT_LE(f.sApart, kApart) << f.sApartAt;
  return named;
}

// Arms meeting at sharp angles: turns of up to 160 degrees in junctions
// whose corners leave a few metres. Streets find room for every turn.
TEST(OdrLanePaths, SharpTurns) {
  const struct {
    const char* name;
    std::vector<float> degrees;
    const char* preset;
    bool roomForAll;
  } cases[] = {
      {"street 140", {0.0f, 40.0f, 200.0f}, "2-lane street", true},
      {"street 160", {0.0f, 20.0f, 190.0f}, "2-lane street", true},
      {"street 95", {0.0f, 85.0f, 220.0f}, "2-lane street", true},
      {"avenue 140", {0.0f, 40.0f, 200.0f}, "Avenue 4-lane divided", false},
      {"one-way 150", {0.0f, 30.0f, 180.0f}, "One-way 2-lane", true},
  };
  for (const auto& c : cases) {
    const Star star(c.degrees, 40.0f, presetNamed(c.preset));
    const size_t named = expectForwardOrNamed(star.net, c.name);
    if (c.roomForAll) {
      EXPECT_EQ(named, 0u) << c.name;
    }
  }
}

// Two dead-end stubs a sharp corner apart off a through street, on either
// hand of traffic: the turn round the corner hugs it along the lanes' outer
// edges, which meet h / tan(g / 2) out along each stub (h the carriageway's
// half, g the corner). A junction may take a stub to within 1 m of its dead
// end, so where that leaves a metre beyond the edges' meeting every turn
// runs forward; where it does not, only the turns the report names may run
// backwards.
TEST(OdrLanePaths, DeadEndStubsAtSharpCorners) {
  const Profile street = presetNamed("2-lane street");
  const float half = 3.5f;
  for (const float corner : {30.0f, 40.0f, 50.0f, 60.0f, 90.0f})
    for (const float length : {6.0f, 8.0f, 10.0f, 12.0f, 16.0f, 24.0f}) {
      Network net;
      const uint32_t centre = net.addNode(vec3(0.0f));
      auto at = [&](float degrees, float far) {
        const float a = degrees * 3.14159265f / 180.0f;
        return net.addNode(vec3(far * std::cos(a), 0.0f, far * std::sin(a)));
      };
      net.addRoad(centre, at(0.0f, length), street);
      net.addRoad(at(corner, length), centre, street);
      net.addRoad(centre, at(180.0f + corner / 2.0f, 60.0f), street);
      const float meet = half / std::tan(corner * 3.14159265f / 360.0f);
      const std::string name =
          std::to_string(int(corner)) + " degrees, " + std::to_string(int(length)) + " m stubs";
      const size_t right = expectForwardOrNamed(net, name);
      const size_t left = expectForwardOrNamed(mirrorImageToLeftHand(net), name + ", left-hand");
      EXPECT_EQ(left, right) << name;
      if (length - 1.0f >= meet + 1.0f) {
        EXPECT_EQ(right, 0u) << name;
      }
    }
}

// Seeded junctions of three to five dead-end arms at random angles and
// lengths (4 to 30 m), either hand: where every corner leaves both of its
// arms a metre beyond their edges' meeting, no turn is named.
TEST(OdrLanePaths, RandomDeadEndStarsTurnForwardWhereTheyHaveRoom) {
  const Profile street = presetNamed("2-lane street");
  const float half = 3.5f;
  std::mt19937 rng(20261216u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int32_t roomy = 0;
  for (int32_t k = 0; k < 60; ++k) {
    const int32_t arms = 3 + int32_t(rng() % 3);
    std::vector<float> angles, lengths;
    for (int32_t i = 0; i < arms; ++i) {
      angles.push_back(360.0f * unit(rng));
      lengths.push_back(4.0f + 26.0f * unit(rng));
    }
    Network net;
    const uint32_t centre = net.addNode(vec3(0.0f));
    for (int32_t i = 0; i < arms; ++i) {
      const float a = angles[size_t(i)] * 3.14159265f / 180.0f;
      const float far = lengths[size_t(i)];
      net.addRoad(centre, net.addNode(vec3(far * std::cos(a), 0.0f, far * std::sin(a))), street);
    }
    // Room at every corner between arms next to each other round the node.
    std::vector<size_t> order(static_cast<size_t>(arms));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return angles[a] < angles[b]; });
    bool room = true;
    for (size_t i = 0; i < order.size(); ++i) {
      const size_t a = order[i], b = order[(i + 1) % order.size()];
      float gap = angles[b] - angles[a];
      if (gap <= 0.0f) gap += 360.0f;
      if (gap >= 180.0f) continue;
      const float meet = half / std::tan(gap * 3.14159265f / 360.0f);
      room = room && std::min(lengths[a], lengths[b]) - 1.0f >= meet + 1.0f;
    }
    const std::string name = "star " + std::to_string(k);
    const size_t right = expectForwardOrNamed(net, name);
    const size_t left = expectForwardOrNamed(mirrorImageToLeftHand(net), name + ", left-hand");
    EXPECT_EQ(left, right) << name;
    if (room) {
      ++roomy;
      EXPECT_EQ(right, 0u) << name;
    }
  }
  EXPECT_GE(roomy, 10);  // the draw gives both kinds
}

// An OpenStreetMap extract whose sharp corners once bent connecting lanes
// backwards by metres.
TEST(OdrLanePaths, OpenStreetMapCorners) {
  const std::string osm =
      "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/"
      "planet_10.068,48.135_10.071,48.137.osm";
  if (!std::filesystem::exists(osm)) GTEST_SKIP() << "python-osmnx-doc is not installed";
  Network net;
  std::string error;
  ASSERT_TRUE(importOsm(net, osm, {}, &error)) << error;
  expectForwardOrNamed(net, "planet_10.068,48.135_10.071,48.137.osm");
}

// Generated maps: a street grid's right angles, and a random map's curved
// roads meeting at three to five arms at odd angles, sharp and shallow.
TEST(OdrLanePaths, GeneratedMaps) {
  EXPECT_EQ(expectForwardOrNamed(gridMap(220), "grid"), 0u);
  // Its roads that meet head on are linked apart, a fault of their own.
  expectForwardOrNamed(randomMap(300), "random", false);
}

namespace {

// One connecting road written alone and read back by the test's reader.
LaneEvalRoad readBack(const ORoad& road) {
  std::string text = "<OpenDRIVE>\n";
  writeRoad(text, road);
  text += "</OpenDRIVE>\n";
  const LaneEvalDoc doc = readLaneEvalDoc(text);
  EXPECT_EQ(doc.problem, "");
  return doc.roads.begin()->second;
}

}  // namespace

// Turns from one lane-0 pose to another too tight for the cubic and for arcs
// of one radius: where a turn bending at most a quarter turn more than it
// turns fits, every border runs forward on arcs of radii of their own and
// meets the ends; where none fits, the road says why: the turn's angle and
// how far its lanes' inner edge ends outside the line it starts on. Each
// case also mirrored, where traffic keeps left.
TEST(OdrLanePaths, TightTurnsRunForwardOrSayWhy) {
  const struct {
    const char* name;
    OPose from, to;  // lane 0, traffic keeping right
    double w0, w1;
    const char* why;  // empty: it runs forward
  } cases[] = {
      // Bends away from its lanes and back, 5 m aside and 0.6 m on.
      {"51 degrees, 5 m aside",
       {0.0, 0.0, 0.0, 0.0, 0.0},
       {0.63, 5.01, 0.0, 0.887, 0.0},
       3.55,
       3.17,
       ""},
      // A 12 m parking aisle whose inner edges end 2.7 m apart: the end's
      // lies outside the line the start's runs along.
      {"parking aisle, 101 degrees",
       {123.3416, 98.3489, 0.0, -5.85398, 0.0},
       {133.3264, 90.1298, 0.0, -1.33202, 0.0},
       12.0,
       3.25,
       "it turns 101\xC2\xB0 right, its lanes' inner edge ending 1.0 m outside the line it starts "
       "on, and no bend out around more than the lanes' 12.0 m reaches it without a loop"},
      // Lanes whose incoming and outgoing inner edges cross.
      {"134 degrees, edges crossing",
       {9.6073, -22.4181, 0.0, 6.04337, 0.0},
       {13.5487, -25.1702, 0.0, -2.57372, 0.0},
       2.75,
       2.75,
       "it turns 134\xC2\xB0 right, its lanes' inner edge ending 2.9 m outside the line it starts "
       "on, and no bend out around more than the lanes' 2.8 m reaches it without a loop"},
  };
  for (const auto& c : cases)
    for (const bool leftHand : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (leftHand ? ", keeping left" : ""));
      // The mirror image across the x axis, its lanes on the other side.
      auto mirrored = [leftHand](OPose p) {
        if (leftHand) {
          p.y = -p.y;
          p.hdg = -p.hdg;
        }
        return p;
      };
      const int32_t lane = leftHand ? 1 : -1;
      double bend = 0.0;
      std::string why;
      const ORoad road = makeConnectingRoad(5, 2, mirrored(c.from), mirrored(c.to), {{lane, c.w0}},
                                            {{lane, c.w1}}, {}, {}, leftHand, &bend, &why);
      std::string expected = c.why;
      if (leftHand && !expected.empty()) expected.replace(expected.find("right"), 5, "left");
      EXPECT_EQ(why, expected);
      const LaneEvalRoad r = readBack(road);
      const LaneEvalBackwards back = laneEvalRoadBackwards("5", r);
      if (!expected.empty()) {
        EXPECT_GE(bend, kBackwardsBend);
        continue;
      }
      EXPECT_LT(bend, kBackwardsBend);
      EXPECT_LE(back.run, kBackwards) << back.at;
      // Both borders of the lane meet the ends' lanes.
      for (const bool atStart : {true, false}) {
        const OPose zero = mirrored(atStart ? c.from : c.to);
        const OPose far = shiftPoseLeft(zero, (leftHand ? 1.0 : -1.0) * (atStart ? c.w0 : c.w1));
        double xy[4];
        laneEndBorders(r, lane, atStart, xy);
        EXPECT_LE(std::hypot(xy[0] - zero.x, xy[1] - zero.y), kGap);
        EXPECT_LE(std::hypot(xy[2] - far.x, xy[3] - far.y), kGap);
      }
    }
}

// The family: seeded turns of one or two lanes to ends up to 12 m aside,
// heading up to 150 degrees away, both hands. Each runs forward and meets
// its ends, or says why not; a turn and its mirror image alike.
TEST(OdrLanePaths, RandomTightTurnsRunForwardOrSayWhy) {
  std::mt19937 rng(5u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int32_t forward = 0;
  for (int32_t k = 0; k < 150; ++k) {
    OPose to;
    to.x = (unit(rng) - 0.3) * 14.0;
    to.y = (unit(rng) - 0.5) * 24.0;
    to.hdg = (unit(rng) - 0.5) * 5.2;
    const int32_t lanes = unit(rng) < 0.6 ? 1 : 2;
    std::vector<double> w0, w1;
    for (int32_t i = 0; i < lanes; ++i) {
      w0.push_back(2.5 + 1.5 * unit(rng));
      w1.push_back(2.5 + 1.5 * unit(rng));
    }
    bool named[2] = {false, false};
    for (const bool leftHand : {false, true}) {
      SCOPED_TRACE("case " + std::to_string(k) + (leftHand ? ", keeping left" : ""));
      OPose end = to;
      if (leftHand) {
        end.y = -end.y;
        end.hdg = -end.hdg;
      }
      std::vector<OLaneRef> from, into;
      double reach0 = 0.0, reach1 = 0.0;
      for (int32_t i = 0; i < lanes; ++i) {
        const int32_t id = leftHand ? i + 1 : -(i + 1);
        from.push_back({id, w0[size_t(i)]});
        into.push_back({id, w1[size_t(i)]});
        reach0 += w0[size_t(i)];
        reach1 += w1[size_t(i)];
      }
      double bend = 0.0;
      std::string why;
      const ORoad road =
          makeConnectingRoad(5, 2, OPose{}, end, from, into, {}, {}, leftHand, &bend, &why);
      named[leftHand ? 1 : 0] = bend >= kBackwardsBend;
      if (bend >= kBackwardsBend) {
        EXPECT_EQ(why.rfind("it turns ", 0), 0u) << why;
        continue;
      }
      EXPECT_EQ(why, "");
      const LaneEvalRoad r = readBack(road);
      const LaneEvalBackwards back = laneEvalRoadBackwards("5", r);
      EXPECT_LE(back.run, kBackwards) << back.at;
      const int32_t outer = leftHand ? lanes : -lanes;
      for (const bool atStart : {true, false}) {
        const OPose zero = atStart ? OPose{} : end;
        const OPose far =
            shiftPoseLeft(zero, (leftHand ? 1.0 : -1.0) * (atStart ? reach0 : reach1));
        double xy[4];
        laneEndBorders(r, leftHand ? 1 : -1, atStart, xy);
        EXPECT_LE(std::hypot(xy[0] - zero.x, xy[1] - zero.y), kGap);
        laneEndBorders(r, outer, atStart, xy);
        EXPECT_LE(std::hypot(xy[2] - far.x, xy[3] - far.y), kGap);
      }
      forward += leftHand ? 0 : 1;
    }
    EXPECT_EQ(named[0], named[1]) << "case " << k;
  }
  // Some find no forward way: ends behind the lanes' inner edge.
  EXPECT_GT(forward, 0);
  EXPECT_LT(forward, 150);
}

// A player steps along a lane by equal steps of its road's s: through a
// lane split's connection the lanes' centres go as evenly as the line
// under them, not slower and faster where the line bends beneath lanes far
// from it (an S-bend of lane 0 stepping aside, the lanes run straight on).
TEST(OdrLanePaths, LaneSplitLanesRunEvenlyThroughTheirConnections) {
  constexpr int kSteps = 64;
  constexpr double kUneven = 1.2;  // longest step against shortest
  for (TownForm& form : townForms(1)) {
    SCOPED_TRACE(form.name);
    const LaneEvalDoc doc = readLaneEvalDoc(exportToText(form.net).text);
    ASSERT_EQ(doc.problem, "");
    int32_t lanes = 0;
    for (const auto& [id, road] : doc.roads) {
      if (road.name != "lane split connection" || road.sections.empty()) continue;
      for (const LaneEvalLane& lane : road.sections.front().lanes) {
        if (lane.type != "driving") continue;
        ++lanes;
        double shortest = 1e9, longest = 0.0, px = 0.0, py = 0.0;
        for (int k = 0; k <= kSteps; ++k) {
          const double s = road.length * k / kSteps;
          const double t = (road.borderT(s, lane.id) +
                            road.borderT(s, lane.id > 0 ? lane.id - 1 : lane.id + 1)) /
                           2.0;
          double x = 0.0, y = 0.0;
          road.point(s, t, true, x, y);
          if (k > 0) {
            const double step = std::hypot(x - px, y - py);
            shortest = std::min(shortest, step);
            longest = std::max(longest, step);
          }
          px = x;
          py = y;
        }
        EXPECT_LE(longest, kUneven * shortest) << "road " << id << " lane " << lane.id;
      }
    }
    EXPECT_GT(lanes, 0);
  }
}
