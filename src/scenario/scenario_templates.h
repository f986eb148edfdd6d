#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/scenario.h"

namespace tarvane {

// A situation the builder can lay out on the map's own lanes.
struct ScenarioTemplate {
  std::string id;     // stored in Scenario::kind and named on the command line
  std::string title;  // becomes the scenario's name
  std::string description;
  std::string requirement;  // what the map must offer
  bool ncap = false;        // a Euro NCAP test case
};

inline constexpr int32_t kScenarioTemplateCount = 24;
// Failed places after which the search gives each further lane one try.
inline constexpr int32_t kPlaceSearchPatience = 600;

// The row at index, clamped to the first and last.
const ScenarioTemplate& scenarioTemplate(int32_t index);
// The index of the row whose id equals the text exactly; false when none does.
bool findScenarioTemplate(const std::string& id, int32_t& index);

// Replaces the scenario's content with the template laid out with the ego at
// (road, lane, s). Road 0 searches the map's drivable lanes, longest road
// first, for the first place that fits. False with the reason in error
// (when given); the scenario's content is then not meaningful.
bool buildScenario(int32_t index, const Network& network, const GeoCache& cache, uint32_t road,
                   int32_t lane, float s, Scenario& out, std::string* error = nullptr);
// The per-template builder at a given place.
bool buildFromTemplate(int32_t index, const Network& network, const GeoCache& cache, uint32_t road,
                       int32_t lane, float s, Scenario& out, std::string* error = nullptr);

}  // namespace tarvane
