#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/network.h"
#include "model/types.h"

namespace tarvane {

// One difference between two maps.
struct MapChange {
  int32_t kind = 2;  // 0 added (current only), 1 removed (base only), 2 changed
  std::string what;  // "junction", "point", "road", "sign", ... or "scenario"
  uint32_t id = 0;   // 0 for a scenario
  // Changed item: its labels joined with ", "; scenario: its name.
  std::string detail;
  vec3 position{0.0f};     // (0, 0, 0): no point to show
  std::vector<vec3> path;  // roads: points along the reference line
};

// What differs between a base map and a current map; owns its records.
struct MapDiff {
  std::vector<MapChange> changes;
  bool terrainDiffers = false;
  bool waterDiffers = false;
  bool settingsDiffer = false;  // georeference, lane library or attribution

  // One line: "no change", or up to three groups like "2 roads changed".
  std::string summary() const;
};

// Compares the two maps through their map documents; neither is modified.
MapDiff compareMaps(const Network& base, const Network& current);

// The labels of what changed between two JSON objects of one item, sorted
// and joined with ", ". Both texts are compact JSON objects.
std::string describeItemChange(const std::string& what, const std::string& baseJson,
                               const std::string& currentJson);

// Where an item of the table (document member, e.g. "signs") lies; the
// item is given as compact JSON text.
vec3 itemPosition(const Network& net, const std::string& table, uint32_t id,
                  const std::string& itemJson);

// Points every 4 m along the road's reference line, its end always last;
// empty when the map has no such road.
std::vector<vec3> roadPath(const Network& net, uint32_t roadId);

// The "pos" member of a JSON object when it is three numbers, else zero.
vec3 jsonPos(const std::string& objectJson);

}  // namespace tarvane
