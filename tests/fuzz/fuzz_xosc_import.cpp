// The OpenSCENARIO import on the input as a file, onto a straight road: it
// gives a scenario whose actors start on the map, or fails with a message
// and the scenario untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "openscenario/xosc_import.h"
#include "support/scenario_maps.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const StraightRoadMap map = straightRoadMap();
  const std::string& path = writeScratch("fuzz_xosc", data, size);
  Scenario scenario;
  scenario.name = "untouched";
  std::vector<std::string> notes;
  std::string error;
  if (!importOpenScenario(map.net, map.cache, path, scenario, &notes, &error)) {
    if (error.empty() || scenario.name != "untouched") std::abort();
    return 0;
  }
  for (const ScenarioActor& actor : scenario.actors)
    if (actor.road != 0 && !map.net.findRoad(actor.road)) std::abort();
  return 0;
}
