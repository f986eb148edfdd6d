// How the written lanes run, read back by a reader of the test's own
// (odr_lane_eval.h): inside connecting roads no lane runs backwards or
// loops, the lanes of linked roads meet, and readers of either paramPoly3
// convention place every s of a connecting road alike; over the junction
// fixtures, the bundled samples and the public OpenDRIVE networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "files/map_file.h"
#include "import/odr_import.h"
#include "import/xodr_fixtures.h"
#include "odr_fixtures.h"
#include "odr_lane_eval.h"
#include "support/left_hand_maps.h"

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
