// End-to-end runs of the scenario commands on a saved straight road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "scenario/scenario_templates.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A saved straight road for the program to open. `folder` must stay declared before `path`, whose
// initializer uses it.
struct RoadFile {
  TempFolder folder;
  std::string path = folder / "road.json";
  // Without scenarios in the map, a name such as rear-end can only be found among the templates,
  // which the program also searches by id.
  explicit RoadFile(const std::vector<Scenario>& scenarios = {}) {
    StraightRoadMap m = straightRoadMap();
    m.net.scenarios = scenarios;
    EXPECT_TRUE(saveMapFile(m.net, path));
  }
};

}  // namespace

TEST(ScenarioCommand, RearEndFailsWithTheContact) {
  RoadFile road;
  const ToolRun run = runTarvane({"--run-scenario", road.path, "rear-end"});
  // A scenario that runs to its end but fails its criteria gives exit 1, with the verdict on
  // standard output.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("FAIL  Ego collides with Lead at "), std::string::npos);
  EXPECT_NE(run.out.find("Rear-end: failed after 20.0 s (1 contact(s))"), std::string::npos);
}

TEST(ScenarioCommand, EgoAloneOnTheMapPassesAndJsonIsRepeatable) {
  Scenario alone;
  alone.name = "Alone";
  alone.duration = 5.0f;
  ScenarioActor ego;
  ego.name = "Ego";
  ego.ego = true;
  ego.road = 1;
  ego.lane = 5;
  ego.s = 10.0f;
  alone.actors = {ego};
  // Left at its defaults, the criterion is the one reported below as "Ego touches nobody".
  ScenarioCriterion c;
  alone.criteria = {c};
  RoadFile road({alone});
  const ToolRun text = runTarvane({"--run-scenario", road.path, "Alone"});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out, "pass  Ego touches nobody\nAlone: passed after 5.0 s (0 contact(s))\n");
  // The template is found by its id although this map has a scenario of its own. The exit code
  // follows the verdict in JSON form too.
  const ToolRun json = runTarvane({"--run-scenario", road.path, "rear-end", "--json"});
  EXPECT_EQ(json.code, 1);
  for (const char* key :
       {"\"scenario\"", "\"duration\"", "\"passed\"", "\"criteria\"", "\"pass\"", "\"what\"",
        "\"measured\"", "\"at\"", "\"contacts\"", "\"t\"", "\"a\"", "\"b\""})
    EXPECT_NE(json.out.find(key), std::string::npos) << key;
  // The same command must print the same bytes again, so nothing that changes from run to run,
  // such as the time of day, may enter the output.
  EXPECT_EQ(runTarvane({"--run-scenario", road.path, "rear-end", "--json"}).out, json.out);
}

TEST(ScenarioCommand, VariantsAndCriticalSearch) {
  RoadFile road;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err;
  };
  // The exit codes differ in meaning: --variants gives 1 when no variant passes, while --critical
  // gives 0 even when the scenario fails over the whole range, because the search itself was
  // completed. A name that is not found gives 1, with the message on standard error alone.
  const std::vector<Case> cases = {
      {{"--variants", road.path, "ncap-ccrs"},
       1,
       "AEB car-to-car rear, stationary (CCRs): 0 of 24 variants pass\n",
       ""},
      {{"--critical", road.path, "ncap-ccrs", "EgoSpeed"},
       0,
       "EgoSpeed: fails everywhere from 2.77778 to 22.2222 (9 runs)\n",
       ""},
      {{"--critical", road.path, "ncap-ccrs", "X"},
       1,
       "",
       "the scenario has no parameter called X\n"},
      // The option stands in the scenario's slot and is taken for a name.
      {{"--variants", road.path, "--samples"},
       1,
       "",
       "no scenario called \"--samples\" on this map (and no template with that id)\n"},
      {{"--run-scenario", road.path, "x"},
       1,
       "",
       "no scenario called \"x\" on this map (and no template with that id)\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTarvane(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(ScenarioCommand, BoundsThatAreNoFiniteNumbersAreRefused) {
  RoadFile road;
  // "1e99" fits a double but not a float, whose largest value is about 3.4e38. "3x" starts as a
  // number, so it is refused only if the whole text has to be one.
  for (const char* bad : {"inf", "nan", "abc", "1e99", "3x"}) {
    for (const char* option : {"--lo", "--hi"}) {
      const ToolRun run =
          runTarvane({"--critical", road.path, "ncap-ccrs", "EgoSpeed", option, bad});
      // A bad bound counts as wrong usage, exit 2, not as a failed run, exit 1.
      EXPECT_EQ(run.code, 2) << option << " " << bad;
      EXPECT_TRUE(run.out.empty());
      EXPECT_FALSE(run.err.empty());
    }
  }
  // The counterpart with a good value: one bound may be given without the other.
  const ToolRun ok =
      runTarvane({"--critical", road.path, "ncap-ccrs", "EgoSpeed", "--lo", "5", "--json"});
  EXPECT_EQ(ok.code, 0);
  EXPECT_NE(ok.out.find("\"samples\""), std::string::npos);
}

TEST(ScenarioCommand, TemplateThatFitsNowhere) {
  const ToolRun run = runTarvane(
      {"--run-scenario", std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json",
       "follow-lead"});
  EXPECT_EQ(run.code, 1);
  // The message names both sides of the misfit: the 230 m that the template needs and the 72 m
  // that is the longest stretch this map offers.
  EXPECT_EQ(run.err,
            "No place on this map fits: a lane with 230 m ahead (Follow a slower vehicle needs 230 "
            "m of lane ahead of the ego.); no road of this map has 230 m of lane between its "
            "junctions and ends (72 m at most)\n");
}

TEST(ScenarioCommand, HugeDurationIsCut) {
  Scenario forever;
  forever.name = "Forever";
  // Finite, but far beyond what could ever be simulated. The run is cut at 3600 s, one hour of
  // simulated time.
  forever.duration = 1e30f;
  ScenarioActor ego;
  ego.road = 1;
  ego.lane = 5;
  forever.actors = {ego};
  RoadFile road({forever});
  const ToolRun run = runTarvane({"--run-scenario", road.path, "Forever"});
  EXPECT_EQ(run.code, 0) << run.err;
  // The time simulated, not the scenario's own duration.
  EXPECT_NE(run.out.find("Forever: passed after 3600.0 s (0 contact(s))\n"), std::string::npos)
      << run.out;
  // The JSON must give the same cut time as the text. The comma in the pattern makes sure that the
  // number ends there.
  const ToolRun json = runTarvane({"--run-scenario", road.path, "Forever", "--json"});
  EXPECT_NE(json.out.find("\"duration\": 3600.0,"), std::string::npos) << json.out;
}

// The second bundled sample has room for every template: each one finds its
// place and runs to a verdict.
TEST(ScenarioCommand, EveryTemplateRunsOnTheTownSample) {
  const std::string sample =
      std::string(TARVANE_SOURCE) + "/resources/samples/town-and-motorway.json";
  for (int32_t i = 0; i < kScenarioTemplateCount; ++i) {
    const ScenarioTemplate& t = scenarioTemplate(i);
    SCOPED_TRACE(t.id);
    const ToolRun run = runTarvane({"--run-scenario", sample, t.id});
    // Passing is not required, since a template may be meant to end in a contact. Exit 1 is also
    // what a template without a place gives, so the next checks tell that apart from a failed
    // verdict.
    EXPECT_TRUE(run.code == 0 || run.code == 1) << run.code;
    EXPECT_EQ(run.err.find("No place"), std::string::npos) << run.err;
    // Built from the exit code, so the printed verdict has to agree with it: "passed after" for 0,
    // "failed after" for 1.
    const std::string verdict = t.title + (run.code == 0 ? ": passed after " : ": failed after ");
    EXPECT_NE(run.out.find(verdict), std::string::npos) << run.out << run.err;
  }
}
