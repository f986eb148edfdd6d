/*
 * Builds a JSON text of a scenario's criteria, with its name and tags, and hands it to the bundle
 * writer. The text is finished in memory first, so one that cannot be encoded never reaches the
 * file.
 */
#include <nlohmann/json.hpp>

#include "geometry/lane_position.h"
#include "model/enums.h"
#include "openscenario/xosc_bundle.h"

namespace tarvane {

namespace {

// The name a criterion without a valid actor judges: the last ego's.
std::string criterionEntity(const Scenario& scenario, int32_t actor) {
  if (actor >= 0 && actor < int32_t(scenario.actors.size()))
    return scenario.actors[size_t(actor)].name;
  for (size_t i = scenario.actors.size(); i-- > 0;)
    if (scenario.actors[i].ego) return scenario.actors[i].name;
  // Without an ego the criterion is still listed, with an empty entity.
  return {};
}

}  // namespace

bool criteriaJsonText(const Network& network, const GeoCache& cache, const Scenario& scenario,
                      std::string& out, std::string* error) {
  nlohmann::json doc;
  doc["scenario"] = scenario.name;
  nlohmann::json criteria = nlohmann::json::array();
  for (const ScenarioCriterion& c : scenario.criteria) {
    nlohmann::json item;
    item["kind"] = criterionKindName(c.kind);
    item["value"] = double(c.value);
    item["entity"] = criterionEntity(scenario, c.actor);
    vec3 p;
    // A criterion on road 0, or whose place does not resolve, goes out without a position. Height
    // moves from y to z: (1, 2, 3) becomes x 1, y -3, z 2.
    if (c.at.road != 0 && lanePositionToWorld(network, cache, c.at, p))
      item["position"] = {{"x", double(p.x)}, {"y", -double(p.z)}, {"z", double(p.y)}};
    criteria.push_back(std::move(item));
  }
  doc["criteria"] = std::move(criteria);
  if (!scenario.tags.empty()) doc["tags"] = scenario.tags;
  // Strings are checked when dumped, not when assigned; on a throw, out keeps its old content.
  try {
    out = doc.dump(2) + "\n";
  } catch (const nlohmann::json::exception& e) {
    // A name or tag that is not UTF-8.
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool writeCriteriaJson(const Network& network, const GeoCache& cache, const Scenario& scenario,
                       const std::string& path, std::string* error) {
  std::string text;
  if (!criteriaJsonText(network, cache, scenario, text, error)) {
    if (error) *error = "cannot write " + path + ": " + *error;
    return false;
  }
  return writeBundleFile(path, text, error);
}

}  // namespace tarvane
