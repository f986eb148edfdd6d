// The written files as independent readers see them: xmllint, xmlstarlet
// and SUMO's netconvert, each run through an argument vector.
#include <gtest/gtest.h>

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "odr_fixtures.h"
#include "odr_structure.h"
#include "support/golden.h"
#include "support/left_hand_maps.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// An environment entry in NAME=value form, passed as the second argument of each netconvert run.
const char* const kSumoHome = "SUMO_HOME=/usr/share/sumo";

// A straight 80 m street of 3.2 m lanes at 50 km/h between verges and sidewalks.
Network residentialStreet() {
  // Lanes are listed in order across the street, and the two driving lanes carry opposite signs
  // while the verges and sidewalks carry 0. The width test searches netconvert's output for 3.2
  // and 1.5, so changing either here breaks its strings.
  Profile p = profileOf({laneOf(LaneVerge, 1.5f, 0.1f, 0), laneOf(LaneSidewalk, 2.0f, 0.15f, 0),
                         laneOf(LaneDriving, 3.2f, 0.0f, -1), laneOf(LaneDriving, 3.2f, 0.0f, 1),
                         laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneVerge, 1.5f, 0.1f, 0)});
  // One mark per lane boundary, outer edges included, so six lanes need seven entries. The dashed
  // white one at index 3 lies between the two driving lanes.
  p.marks = {0, 1, 1, MarkDashedWhite, 1, 1, 0};
  for (ProfileLane& lane : p.lanes)
    if (lane.type == LaneDriving) lane.speed = 50.0f;
  return StraightRoad(80.0f, p).net;
}

// The end nodes differ in all three coordinates, so the road is neither level nor parallel to an
// axis.
Network steepRoad() {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(150.0f, 15.0f, 40.0f));
  net.addRoad(a, b, streetAt50());
  return net;
}

Network tJunction() { return TJunction(streetAt50()).net; }
Network priorityJunction() { return fourArms(ControlPriority).net; }
Network signalJunction() { return fourArms(ControlSignals).net; }
Network roundabout() { return fourArms(ControlRoundabout).net; }
Network wideRoundabout() {
  // Starts from the same star as the plain roundabout and changes its centre node in place, so the
  // two fixtures differ only in these radii.
  Star star = fourArms(ControlRoundabout);
  star.net.findNode(star.centre)->islandRadius = 4.0f;
  star.net.findNode(star.centre)->roundaboutRadius = 20.0f;
  return star.net;
}
Network laneSplit() { return laneSplitHighway(); }
// A street crossing with a barrier, a tunnel, an island and a speed sign.
Network objects() {
  Star star = fourArms(ControlAllWayStop);
  // A reference, so the objects added below land in the star's own network, and the return hands
  // back a copy before the star goes out of scope.
  Network& net = star.net;
  Barrier b;
  // Ids are drawn from the network's own counter, here and for the objects below, so no two of the
  // four share one.
  b.id = net.nextId++;
  b.road = star.roads[0];
  b.s0 = 5.0f;
  b.s1 = 55.0f;
  net.barriers.push_back(b);
  Tunnel t;
  t.id = net.nextId++;
  t.road = star.roads[1];
  t.s0 = 20.0f;
  t.s1 = 50.0f;
  net.tunnels.push_back(t);
  Area a;
  a.id = net.nextId++;
  a.road = star.roads[2];
  a.kind = AreaRaisedIsland;
  // A triangle with a base of 10 and a height of 2 that straddles zero in its second coordinate.
  a.pts = {{30, -1}, {40, -1}, {35, 1}};
  a.height = 0.15f;
  net.areas.push_back(a);
  Sign sign;
  sign.id = net.nextId++;
  sign.road = star.roads[3];
  sign.s = 30.0f;
  sign.lateral = 5.0f;
  net.signs.push_back(sign);
  return net;
}
Network program() { return programJunction(presetNamed("Avenue 4-lane divided")); }
Network programWithoutPedestrians() { return programJunction(streetAt50(), false); }
Network leftHandTJunction() { return mirroredToLeftHand(tJunction()); }
Network leftHandPriority() { return mirroredToLeftHand(priorityJunction()); }
Network leftHandRoundabout() { return mirroredToLeftHand(roundabout()); }

// The name serves as file stem, lookup key and failure label, so it must be unique and fit for a
// file name. The maker is a plain function pointer, which a lambda can fill only if it captures
// nothing.
struct Fixture {
  const char* name;
  Network (*make)();
  // netconvert refuses a file without roads, and takes a pedestrian head
  // facing away from the junction for a light of the road's far end.
  bool netconvert;
};
// Order matters at the front: the width test takes index 1 as the residential street, and
// fixtureNamed falls back to index 0. Append new fixtures rather than inserting them before these
// two.
const Fixture kFixtures[] = {
    {"empty", [] { return Network{}; }, false},
    {"residential", residentialStreet, true},
    {"curved_banked", curvedBankedRoad, true},
    {"steep", steepRoad, true},
    {"t_junction", tJunction, true},
    {"priority", priorityJunction, true},
    {"signals", signalJunction, true},
    {"roundabout", roundabout, true},
    {"wide_roundabout", wideRoundabout, true},
    {"lane_split", laneSplit, true},
    {"objects", objects, true},
    {"lane_split_aside", laneSplitAside, true},
    {"in_line", streetsInLine, true},
    {"one_ways_then_crossing", oneWaysThenCrossing, true},
    {"program", program, false},
    {"program_without_pedestrians", programWithoutPedestrians, true},
    {"left_hand_t_junction", leftHandTJunction, true},
    {"left_hand_priority", leftHandPriority, true},
    {"left_hand_roundabout", leftHandRoundabout, true},
};

// Searching backwards from position 0 can only match at the start of a line, so "Error: x" counts
// and "No Error: x" does not.
bool hasLineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

struct WrittenFixture {
  std::string path;
  OdrStats stats;
};

WrittenFixture writeFixture(const TempFolder& t, const Fixture& f) {
  const Network net = f.make();
  GeoCache cache = windowlessCache();
  // The export reads the cache along with the network, so the cache is brought up to date with
  // this network first.
  cache.update(net);
  WrittenFixture w;
  w.path = t / (std::string(f.name) + ".xodr");
  std::string error;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a failed export the path is still returned, and the caller's own checks run on it.
  EXPECT_TRUE(exportOpenDrive(net, cache, w.path, &error, &w.stats)) << error;
  return w;
}

}  // namespace

TEST(OdrTools, EveryFixtureIsWellFormedAndStructurallySound) {
  // The tools are looked up once. A missing one drops only its own checks, while the structure
  // check runs for each fixture regardless.
  const bool xmllint = !findTool("xmllint").empty();
  const bool xmlstarlet = !findTool("xmlstarlet").empty();
  TempFolder t;
  for (const Fixture& f : kFixtures) {
    const WrittenFixture w = writeFixture(t, f);
    EXPECT_EQ(odrStructureProblem(readBytes(w.path)), "") << f.name;
    if (xmllint) {
      const ToolRun lint = runTool({"xmllint", "--noout", w.path});
      EXPECT_EQ(lint.code, 0) << f.name << ": " << lint.err;
      // Checked apart from the exit code, since xmllint can print a warning and still exit with 0.
      EXPECT_EQ(lint.err, "") << f.name;
    }
    if (xmlstarlet) {
      const ToolRun count =
          runTool({"xmlstarlet", "sel", "-t", "-v", "count(/OpenDRIVE/road)", w.path});
      EXPECT_EQ(count.code, 0) << f.name << ": " << count.err;
      // Connecting roads inside junctions are road elements too, so both counters are added. The
      // empty fixture must give 0.
      EXPECT_EQ(count.out, std::to_string(w.stats.roads + w.stats.connectingRoads)) << f.name;
    }
  }
  // Comes after the loop, so the checks that could run have already run, and a failure among them
  // still fails the test.
  if (!xmllint || !xmlstarlet) GTEST_SKIP() << "xmllint or xmlstarlet not installed";
}

TEST(OdrTools, NetconvertReadsEveryFixtureWithoutComplaint) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  TempFolder t;
  for (const Fixture& f : kFixtures) {
    if (!f.netconvert) continue;
    const WrittenFixture w = writeFixture(t, f);
    const std::string net = t / (std::string(f.name) + ".net.xml");
    const ToolRun run = runTool(
        {"netconvert", "--opendrive-files", w.path, "--no-turnarounds", "-o", net}, {kSumoHome});
    // Both streams are joined, so the checks below find a message whichever one netconvert wrote
    // it to.
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.code, 0) << f.name << ": " << said;
    EXPECT_NE(said.find("Success."), std::string::npos) << f.name << ": " << said;
    EXPECT_FALSE(hasLineStartingWith(said, "Error:")) << f.name << ": " << said;
    // The aside branch swerves 40 m within a few metres of the split; read
    // the way its one-way lane runs, that is a sharp turn at its start.
    std::string warnings;
    // Warnings are gathered into one string, so a failure prints all of them. The exemption needs
    // both the fixture name and the sharp turn prefix; a different warning from that fixture still
    // fails.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Warning:", 0) == 0 && !(std::string(f.name) == "lane_split_aside" &&
                                              line.rfind("Warning: Found sharp turn", 0) == 0))
        warnings += line + "\n";
    EXPECT_EQ(warnings, "") << f.name;
  }
}

// An unknown name yields the first entry, the network without roads, instead of an error, so a
// misspelt name shows up only in the caller's later checks.
const Fixture& fixtureNamed(const std::string& name) {
  for (const Fixture& f : kFixtures)
    if (name == f.name) return f;
  return kFixtures[0];
}

// netconvert's network of a fixture, parsed; the xodr is parsed into odr.
bool convert(const TempFolder& t, const char* name, pugi::xml_document& odr,
             pugi::xml_document& net) {
  const WrittenFixture w = writeFixture(t, fixtureNamed(name));
  const std::string out = t / (std::string(name) + ".net.xml");
  const ToolRun run = runTool(
      {"netconvert", "--opendrive-files", w.path, "--no-turnarounds", "-o", out}, {kSumoHome});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  // The second file is parsed only if the first one loads. Callers assert on the result before
  // they read either document.
  return odr.load_file(w.path.c_str()) && net.load_file(out.c_str());
}

TEST(OdrTools, NetconvertFollowsTheJunctionsLaneLinks) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  TempFolder t;
  // Where traffic keeps left as where it keeps right.
  for (const char* name : {"priority", "left_hand_priority"}) {
    SCOPED_TRACE(name);
    pugi::xml_document odr, net;
    ASSERT_TRUE(convert(t, name, odr, net));
    // Takes the first junction in the file; its id is then used to find the same junction in
    // netconvert's output.
    const pugi::xml_node junction = odr.child("OpenDRIVE").child("junction");
    const std::string id = junction.attribute("id").value();
    int32_t laneLinks = 0;
    for (const pugi::xml_node& c : junction.children("connection"))
      for (const pugi::xml_node& l : c.children("laneLink")) {
        (void)l;
        ++laneLinks;
      }
    // Four arms, each leading to the three others, give 4 × 3 = 12 links.
    EXPECT_EQ(laneLinks, 12);
    const pugi::xml_node node =
        net.child("net").find_child_by_attribute("junction", "id", id.c_str());
    // pugixml returns an empty node when nothing matches and an empty string for its attributes,
    // so a missing junction fails this comparison instead of crashing.
    EXPECT_EQ(std::string(node.attribute("type").value()), "priority");
    int32_t through = 0;
    for (const pugi::xml_node& c : net.child("net").children("connection")) {
      const std::string from = c.attribute("from").value();
      const std::string via = c.attribute("via").value();
      // Counts connections that start on an ordinary edge and pass through this junction; SUMO
      // begins the ids of internal edges with a colon. With id 7, a connection from "3" via
      // ":7_2_0" counts, but one from ":7_2" does not. The underscore after the id keeps junction
      // 70 from matching.
      if (!from.empty() && from[0] != ':' && via.rfind(":" + id + "_", 0) == 0) ++through;
    }
    EXPECT_EQ(through, laneLinks);
  }

  pugi::xml_document odr2, net2;
  ASSERT_TRUE(convert(t, "signals", odr2, net2));
  const std::string sid = odr2.child("OpenDRIVE").child("junction").attribute("id").value();
  const pugi::xml_node lit =
      net2.child("net").find_child_by_attribute("junction", "id", sid.c_str());
  EXPECT_EQ(std::string(lit.attribute("type").value()), "traffic_light");
  EXPECT_TRUE(net2.child("net").child("tlLogic"));
}

TEST(OdrTools, NetconvertSeesTheWrittenWidthsSpeedsAndLaneTypes) {
  if (findTool("netconvert").empty()) GTEST_SKIP() << "netconvert not installed (sumo)";
  TempFolder t;
  // Index 1 is the residential street. Both conversions below read this one written file.
  const WrittenFixture w = writeFixture(t, kFixtures[1]);
  const std::string driving = t / "driving.net.xml";
  ASSERT_EQ(runTool({"netconvert", "--opendrive-files", w.path, "-o", driving}, {kSumoHome}).code,
            0);
  const std::string text = readBytes(driving);
  // SUMO stores speeds in metres per second: 50 / 3.6 = 13.89 to two decimals.
  EXPECT_NE(text.find("speed=\"13.89\""), std::string::npos);
  EXPECT_NE(text.find("width=\"3.20\""), std::string::npos);

  // The second pass asks for all lane types, so that the sidewalks and verges can be checked as
  // well as the driving lanes.
  const std::string all = t / "all.net.xml";
  const ToolRun run = runTool(
      {"netconvert", "--opendrive-files", w.path, "--opendrive.import-all-lanes", "-o", all},
      {kSumoHome});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const std::string every = readBytes(all);
  EXPECT_NE(every.find("type=\"sidewalk\""), std::string::npos);
  EXPECT_NE(every.find("type=\"border\""), std::string::npos);  // the verges
  EXPECT_NE(every.find("width=\"1.50\""), std::string::npos);
}
