/*
 * Builds scenarios from templates, writes each with its map's OpenDRIVE text, and holds the
 * OpenSCENARIO result to three checks: a stored golden file, the reference checker and xmllint.
 * The case table feeds writeGolden, which returns both texts together because the references in
 * one are resolved against the other. The OpenDRIVE text has to be written first, as that call
 * fills the stats the scenario writer takes its ids from. The minor version goes through the
 * shared options, which are put back to their defaults after each write.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "xosc_check.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// Whole documents of template scenarios, pinned byte for byte, each checked
// against the OpenDRIVE text it refers to.

namespace {

// One row of the table. A null extra leaves the template's scenario as built; otherwise it edits
// the finished scenario, so it may rely on the template's actors being there.
struct GoldenCase {
  const char* name;  // the golden file's stem
  const char* templateId;
  bool junction;  // on the signal junction, else on the straight avenue
  int32_t oscMinor;
  std::function<void(Scenario&, const ScenarioMap&)> extra;
};

const std::vector<GoldenCase>& goldenCases() {
  static const std::vector<GoldenCase> cases = {
      {"rear_end", "rear-end", false, 2, nullptr},
      {"cut_in", "cut-in", false, 2, nullptr},
      {"crossing_pedestrian", "crossing-pedestrian", false, 2, nullptr},
      {"red_light", "red-light", true, 2, nullptr},
      // The ego switches the lights once the runner shows red.
      {"signal_switch", "red-light", true, 2,
       [](Scenario& s, const ScenarioMap& m) {
         const Node& node = m.net.nodes.front();
         ScenarioCondition red;
         red.kind = kTriggerSignalStep;
         red.node = node.id;
         // Watches the light on the arm of actor 1, the runner, while the event itself belongs to
         // actor 0, the ego.
         red.road = s.actors[1].road;
         red.state = 2;
         ScenarioEvent e;
         e.actor = 0;
         e.action = kActionSetSignal;
         e.node = node.id;
         e.step = 1;
         e.when = {red};
         s.events.push_back(e);
       }},
      {"ncap_ccrb", "ncap-ccrb", false, 2, nullptr},
      {"follow_lead", "follow-lead", false, 2, nullptr},
      {"traffic_weather", "rear-end", false, 3,
       [](Scenario& s, const ScenarioMap&) {
         s.traffic.vehicles = 8;
         s.traffic.speed = 11.0f;
         ScenarioEnvironment& e = s.environment;
         e.enabled = true;
         e.hour = 18.2f;
         e.cloud = 5;
         e.fog = 400.0f;
         e.precip = 1;
         e.precipRate = 2.5f;
         e.wind = {6.0f, 270.0f};
         e.temperature = 9.0f;
         e.friction = 0.7f;
         e.wetness = 2;
       }},
  };
  return cases;
}

GoldenDoc writeGolden(const GoldenCase& c, bool* twiceTheSame = nullptr) {
  ScenarioMap m = c.junction ? ScenarioMap(fourArmJunction(ControlSignals, true))
                             : ScenarioMap(straightRoadMap());
  OdrStats stats;
  GoldenDoc out;
  out.xodr = openDriveText(m.net, m.cache, stats);
  int32_t index = 0;
  EXPECT_TRUE(findScenarioTemplate(c.templateId, index)) << c.templateId;
  Scenario s;
  std::string error;
  EXPECT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s, &error)) << error;
  if (c.extra) c.extra(s, m);
  // The options are shared by the whole program, so both writes below have to happen before the
  // reset, or the second would use another minor version and differ.
  currentOscOptions().oscMinor = c.oscMinor;
  bool ok = false;
  out.xosc = documentOf(m, stats, s, &ok, &error);
  EXPECT_TRUE(ok) << c.name << ": " << error;
  if (twiceTheSame) *twiceTheSame = out.xosc == documentOf(m, stats, s);
  currentOscOptions() = OscOptions{};
  return out;
}

std::string goldenPath(const GoldenCase& c) {
  return std::string(TARVANE_TEST_DATA) + "/golden/" + c.name + ".xosc";
}

}  // namespace

TEST(XoscGolden, DocumentsOfTheTemplates) {
  for (const GoldenCase& c : goldenCases()) {
    bool same = false;
    const GoldenDoc g = writeGolden(c, &same);
    EXPECT_TRUE(same) << c.name << ": two writes differ";
    expectGolden(goldenPath(c), g.xosc);
    EXPECT_EQ(referenceProblems(g), std::vector<std::string>{}) << c.name;
  }
}

// The checker finds what it is there for.
TEST(XoscGolden, ReferenceCheckFindsBrokenNames) {
  // Picked by position: a row added above the signal switch in goldenCases shifts this index.
  const GoldenDoc g = writeGolden(goldenCases()[4]);  // the signal switch
  ASSERT_TRUE(referenceProblems(g).empty());
  struct Case {
    const char* from;
    const char* to;
  };
  // Each entry puts extra characters in front of an existing value, so a road id 12 would become
  // 912. Only the first match in the text is changed, which leaves one broken reference for the
  // checker to find.
  const Case cases[] = {
      {"entityRef=\"", "entityRef=\"x"},
      {"trafficSignalControllerRef=\"", "trafficSignalControllerRef=\"x"},
      {"trafficSignalId=\"", "trafficSignalId=\"9"},
      {"<LanePosition roadId=\"", "<LanePosition roadId=\"9"},
      {"laneId=\"", "laneId=\"9"},
      {"value=\"", "value=\"$missing"},
  };
  for (const Case& c : cases) {
    GoldenDoc broken = g;
    const size_t at = broken.xosc.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    broken.xosc.replace(at, std::strlen(c.from), c.to);
    EXPECT_FALSE(referenceProblems(broken).empty()) << c.to;
  }
}

TEST(XoscGolden, XmllintReadsEveryDocument) {
  if (findTool("xmllint").empty()) GTEST_SKIP() << "xmllint is not installed";
  TempFolder folder;
  for (const GoldenCase& c : goldenCases()) {
    const std::string path = folder / (std::string(c.name) + ".xosc");
    writeBytes(path, writeGolden(c).xosc);
    const ToolRun run = runTool({"xmllint", "--noout", path});
    EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
  }
}
