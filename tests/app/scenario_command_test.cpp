// End-to-end runs of the scenario commands on a saved straight road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/map_file.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

ToolRun runTarvane(const std::vector<std::string>& args) {
  std::vector<std::string> all{TARVANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return runTool(all);
}

struct RoadFile {
  TempFolder folder;
  std::string path = folder / "road.json";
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
  std::printf("%s%s", run.out.c_str(), run.err.c_str());
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("FAIL  Ego collides with Lead at "), std::string::npos);
  EXPECT_NE(run.out.find("Rear-end: failed after 20.0 s (1 contact(s))"), std::string::npos);
}
