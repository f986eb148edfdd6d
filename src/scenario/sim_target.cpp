/*
 * Lists the simulators an export can be aimed at and warns about map and scenario content that the
 * chosen one handles differently. A target is looked up by its id, and simTargetFindings branches
 * on that same id, so the strings in the table and in the branches must match. Findings are
 * appended to the caller's report, and those about a scenario also get a fix that opens it.
 */
#include "scenario/sim_target.h"

#include <initializer_list>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

const std::vector<SimTarget>& simTargets() {
  // Built on the first call and kept until the program ends, so the references handed out here and
  // by findSimTarget stay valid.
  static const std::vector<SimTarget> targets = {
      {"generic", "Any simulator",
       "Standard OpenDRIVE 1.6 and OpenSCENARIO 1.2; no simulator-specific checks.", 6, 2},
      {"esmini", "esmini",
       "OpenDRIVE 1.6, OpenSCENARIO 1.2; checks for what esmini runs differently.", 6, 2},
      {"carla", "CARLA",
       "OpenDRIVE 1.6 (CARLA's standalone map mode), OpenSCENARIO 1.2 for ScenarioRunner; "
       "checks for CARLA's map and traffic needs.",
       6, 2},
  };
  return targets;
}

const SimTarget& findSimTarget(const std::string& id) {
  const auto& targets = simTargets();
  for (const SimTarget& t : targets)
    if (t.id == id) return t;
  // Relies on the list not being empty and on "generic" standing first.
  return targets.front();
}

namespace {

// A finding about no map element.
Finding& mapFinding(ValidationReport& report, int32_t severity, const char* code,
                    std::string message) {
  // The new finding is returned by reference so that a caller can attach a fix; callers here do so
  // before adding another finding.
  return addFinding(report.findings, severity, code, std::move(message), 0, 0, vec3(0.0f));
}

void openScenarioFix(Finding& f, size_t scenario) {
  // The scenario's index travels as a float, which is exact up to 16777216.
  f.fixes.push_back(makeFix(19, "Open it in the Scenarios tool", 0, 0, -1, float(scenario)));
}

// Stops at the first lane whose type is in the list; a map without roads gives false.
bool anyLaneOf(const Network& network, std::initializer_list<int32_t> types) {
  for (const Road& r : network.roads)
    for (const ProfileLane& l : r.profile.lanes)
      for (int32_t t : types)
        if (l.type == t) return true;
  return false;
}

}  // namespace

void simTargetFindings(const Network& network, const GeoCache&, const std::string& id,
                       ValidationReport& report) {
  if (id == "esmini") {
    for (size_t i = 0; i < network.scenarios.size(); ++i) {
      const Scenario& sc = network.scenarios[i];
      for (const ScenarioActor& a : sc.actors) {
        if (a.control != 1) continue;
        Finding& f = mapFinding(
            report, 2, "sim-esmini-external",
            "esmini: in scenario \"" + sc.name + "\", " + a.name +
                " is driven from outside; esmini moves it only with an external controller (e.g. "
                "--ext_control or a driver model), otherwise it stands still.");
        openScenarioFix(f, i);
        // One finding per scenario is enough, so it names the first externally driven actor and
        // the search moves on to the next scenario.
        break;
      }
    }
    return;
  }
  // "generic" and unknown ids end here with the report unchanged.
  if (id != "carla") return;
  if (!network.geoOrigin.valid)
    mapFinding(report, 2, "sim-carla-geo",
               "CARLA: the map has no georeference, so CARLA's GNSS sensor reports positions "
               "around latitude / longitude 0, 0 (Map > Georeference).");
  bool pedestrians = false;
  for (const Scenario& sc : network.scenarios)
    for (const ScenarioActor& a : sc.actors)
      if (a.kind == kPedestrian) pedestrians = true;
  // Missing sidewalks matter only when some scenario has a pedestrian, so a map without people
  // gets no finding.
  if (pedestrians && !anyLaneOf(network, {LaneSidewalk}))
    mapFinding(report, 1, "sim-carla-sidewalks",
               "CARLA: pedestrians navigate on sidewalk lanes, and this map has none (add "
               "sidewalks to roads where people walk).");
  if (anyLaneOf(network, {LaneBus, LaneBike, LaneTram}))
    mapFinding(report, 2, "sim-carla-lanes",
               "CARLA: its traffic manager drives on driving lanes only; bus, bike and tram lanes "
               "are kept in the map but stay empty of background traffic.");
  for (size_t i = 0; i < network.scenarios.size(); ++i) {
    const Scenario& sc = network.scenarios[i];
    for (const ScenarioEvent& e : sc.events) {
      if (e.action != kActionArriveInSync) continue;
      Finding& f = mapFinding(report, 1, "sim-carla-sync",
                              "CARLA: scenario \"" + sc.name +
                                  "\" times an arrival (SynchronizeAction), which ScenarioRunner "
                                  "may not support: check its OpenSCENARIO support list.");
      openScenarioFix(f, i);
      // As with esmini, a scenario is reported once however many synchronised arrivals it has.
      break;
    }
  }
  if (network.terrain.heights)
    mapFinding(report, 2, "sim-carla-terrain",
               "CARLA: a map from OpenDRIVE alone has no terrain; export the scene as glTF as well "
               "and import both for the ground around the roads.");
}

}  // namespace tarvane
