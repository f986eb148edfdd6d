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

// m/s^2 a driver slows at in comfort for a bend ahead of where it starts.
inline constexpr float kStartBraking = 3.0f;
// s, the step of a recorded run, whose first the start speed lasts.
inline constexpr float kStartStep = 0.05f;

struct PlaceSearchMemo;
// The fastest the actor may start at where it stands and, once a first
// step is driven, still slow, no harder than kStartBraking, to the speed
// the simulator takes each bend ahead of it at: its lane's, the way
// through the junction ahead and the road beyond. Infinite where none
// holds it back, and for walkers, obstacles and vehicles driven from
// outside. The builder starts every vehicle no faster: where a place
// allows less than the template's speed, at what it allows; and a search
// prefers places that allow the template's speed.
float startSpeedAllowed(const Network& network, const GeoCache& cache, const Scenario& sc,
                        int32_t actor, PlaceSearchMemo* memo = nullptr);

}  // namespace tarvane
