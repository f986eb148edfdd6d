#pragma once

// Named maps for tests that run a template over several maps: the bundled
// samples, the maps with a motorway entrance, and a plain two-lane street,
// each with its geometry cache built.

#include <string>
#include <vector>

#include "support/left_hand_maps.h"
#include "support/sample_maps.h"
#include "support/scenario_maps.h"

namespace tarvane {

struct NamedMap {
  std::string name;
  ScenarioMap map;
};

// A sample read and built; false with the reader's reason in error.
inline bool loadNamedSample(const std::string& name, std::vector<NamedMap>& into,
                            std::string* error) {
  NamedMap m{name, {}};
  if (!loadSampleMap(name, m.map.net, error)) return false;
  m.map.build();
  into.push_back(std::move(m));
  return true;
}

// A straight street of one lane each way, 600 m along +x.
inline ScenarioMap twoLaneStreet() {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(600.0f, 0.0f, 0.0f));
  m.net.addRoad(a, b, scenarioPreset("2-lane street"));
  m.build();
  return m;
}

// The maps whose motorway has an entrance: the town sample, the same with
// its lanes turned to left-hand traffic (its exit, now an entrance, joins a
// lane that narrows away beside a lane of no width) and the motorway of
// scenario_maps.h.
inline std::vector<NamedMap> entranceMaps(std::string* error) {
  std::vector<NamedMap> maps;
  if (!loadNamedSample("town-and-motorway", maps, error)) return {};
  NamedMap left{"town-and-motorway, left-hand", {}};
  left.map.net = lanesTurnedToLeftHand(maps.front().map.net);
  left.map.build();
  maps.push_back(std::move(left));
  maps.push_back({"motorway", motorwayMap()});
  return maps;
}

}  // namespace tarvane
