/*
 * Makes the texts for a road's marking and lane sensor tables and tracks which road has them open.
 * The state's openRoad is set by the toggle and reset once the road or its geometry is gone.
 * Marking entities are gathered from the road's built mesh, then turned into table cells one by
 * one; lane rows come from the profile and the sensor tables.
 */
#include "editor/markings_sensors.h"

#include <cstdio>

#include "geometry/geo_cache.h"
#include "model/enums.h"
#include "model/network.h"
#include "model/profile.h"

namespace tarvane {

namespace {

constexpr int32_t kArrowKind = 6;
constexpr int32_t kPaintMaterial = 4;  // road_paint_white

std::string twoDecimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

void toggleMarkingTables(MarkingsSensorsState& state, uint32_t road) {
  // With road 7 open, 7 closes the tables and 9 switches to road 9.
  state.openRoad = state.openRoad == road ? 0 : road;
}

bool keepMarkingTables(MarkingsSensorsState& state, const Network& network, const GeoCache& cache) {
  if (state.openRoad != 0 && cache.findRoad(state.openRoad) && network.findRoad(state.openRoad))
    return true;
  state.openRoad = 0;
  return false;
}

bool roadMarkingEntities(const Network& network, const GeoCache& cache, uint32_t road,
                         std::vector<MarkingEntity>& out) {
  // Cleared first, so a false result leaves an empty list and not the markings of another road.
  out.clear();
  const RoadGeo* geo = cache.findRoad(road);
  if (!geo || !network.findRoad(road)) return false;
  appendMarkingEntities(network, cache, geo->mesh, out);
  return true;
}

std::string markingLaneText(const MarkingEntity& entity) {
  if (entity.lane < 0) return {};
  // An entity with a line text is placed at a lane's edge, one without it in the lane.
  return (entity.line.empty() ? "lane " : "edge ") + std::to_string(entity.lane);
}

std::string markingSpanText(const MarkingEntity& entity) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f-%.1f", entity.s0, entity.s1);
  return text;
}

std::string markingLookText(const MarkingEntity& entity) {
  std::string look = entity.yellow ? "yellow" : "white";
  // A pattern name takes the place of "dashed", even when a dash length is set.
  if (entity.pattern != 0)
    look += std::string(", ") + markingName(entity.pattern);
  else if (entity.dash > 0.0f)
    look += ", dashed";
  // An arrow's turn bits add up: a white one for left and straight reads "white, LS" after the
  // commas.
  if (entity.kind == kArrowKind) {
    look += ", ";
    if (entity.turns & TurnLeft) look += "L";
    if (entity.turns & TurnStraight) look += "S";
    if (entity.turns & TurnRight) look += "R";
  }
  return look;
}

std::vector<LaneSensorRow> laneSensorRows(const Profile& profile) {
  std::vector<LaneSensorRow> rows;
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const int32_t type = profile.lanes[i].type;
    const LaneType* info = laneType(type);
    LaneSensorRow row;
    row.lane = std::to_string(i + 1) + " " + (info ? info->name : "");
    row.semanticClass = laneSemanticClass(type);
    const SemanticClass& cls = semanticClass(row.semanticClass);
    row.className = std::string(cls.name) + " (" + std::to_string(cls.id) + ")";
    const SensorMaterial& material = sensorMaterial(laneSensorMaterial(type));
    row.material = material.name;
    row.nir = twoDecimals(material.nir905);
    // A friction of 0 means the material has none, so the cell stays empty and does not show
    // "0.00".
    if (material.friction != 0.0f) row.friction = twoDecimals(material.friction);
    rows.push_back(row);
  }
  return rows;
}

std::string paintSensorLine() {
  const SensorMaterial& paint = sensorMaterial(kPaintMaterial);
  char text[200];
  std::snprintf(text, sizeof text, "Paint: class road_line (24), %s, NIR %.2f, %s %.0f", paint.name,
                paint.nir905, paint.retroUnit, paint.retroreflectivity);
  return text;
}

}  // namespace tarvane
