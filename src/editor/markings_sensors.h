#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/marking_entities.h"
#include "export/sensor_tables.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Profile;

// The Markings & sensors window: the road whose tables are open and the
// marking under the pointer, which the viewport highlights. Per document.
struct MarkingsSensorsState {
  uint32_t openRoad = 0;        // 0: the window is closed
  uint32_t hoveredRoad = 0;     // 0: no marking hovered
  int32_t hoveredMarking = -1;  // position in that road's entity list
};

// The section's button: opens the tables for the road, or closes them when
// they are open for it (one road at a time).
void toggleMarkingTables(MarkingsSensorsState& state, uint32_t road);
// Closes the tables when their road left the map or its geometry; true
// while they stay open.
bool keepMarkingTables(MarkingsSensorsState& state, const Network& network, const GeoCache& cache);

// The road's paint as entities, ids from 1; false when the road is not in
// the map or has no geometry.
bool roadMarkingEntities(const Network& network, const GeoCache& cache, uint32_t road,
                         std::vector<MarkingEntity>& out);

// The marking table's columns for one entity.
std::string markingLaneText(const MarkingEntity& entity);
std::string markingSpanText(const MarkingEntity& entity);
std::string markingLookText(const MarkingEntity& entity);

// One row of the lanes-to-sensors table.
struct LaneSensorRow {
  std::string lane;  // "2 driving"
  int32_t semanticClass = 0;
  std::string className;  // "road (1)"
  std::string material;
  std::string nir;       // "%.2f"
  std::string friction;  // "%.2f"; empty where the material has none
};
std::vector<LaneSensorRow> laneSensorRows(const Profile& profile);

// The line under the tables on how paint looks to the sensors.
std::string paintSensorLine();

}  // namespace tarvane
