#pragma once

// Small OpenSCENARIO documents for the reader's tests, placed by world
// positions on the maps of scenario_maps.h.

#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "openscenario/xosc_import.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

namespace tarvane {

// The OpenSCENARIO WorldPosition of a point t across the road's curve at s
// (t positive to the right), facing along the road or against it.
inline std::string worldAt(const ScenarioMap& m, uint32_t road, float s, float t,
                           bool against = false, float rise = 0.0f) {
  const RoadGeo* geo = m.cache.findRoad(road);
  const vec3 p = geo->curve.pointAt(s, t, rise);
  const CurveFrame f = geo->curve.frameAt(s);
  double h = std::atan2(-double(f.tangent.z), double(f.tangent.x));
  if (against) h += 3.14159265358979;
  return "<Position><WorldPosition x=\"" + std::to_string(p.x) + "\" y=\"" + std::to_string(-p.z) +
         "\" z=\"" + std::to_string(p.y) + "\" h=\"" + std::to_string(h) + "\"/></Position>";
}

// Offset of a lane's centre from the road's curve at s.
inline float laneCentre(const ScenarioMap& m, uint32_t road, int32_t lane, float s) {
  const Profile& p = m.net.findRoad(road)->profile;
  return (p.boundaryAt(lane, s) + p.boundaryAt(lane + 1, s)) / 2.0f;
}

// One entity: a car unless the body says otherwise.
inline std::string entity(const std::string& name,
                          const std::string& body = "<Vehicle vehicleCategory=\"car\"/>") {
  return "<ScenarioObject name=\"" + name + "\">" + body + "</ScenarioObject>";
}

inline std::string teleport(const std::string& name, const std::string& position,
                            const std::string& more = "") {
  return "<Private entityRef=\"" + name + "\"><PrivateAction><TeleportAction>" + position +
         "</TeleportAction></PrivateAction>" + more + "</Private>";
}

// A whole document from its parts.
inline std::string oscDocument(const std::string& entities, const std::string& init,
                               const std::string& story = "", const std::string& params = "",
                               const std::string& header = "description=\"test\"",
                               const std::string& stop = "") {
  return "<?xml version=\"1.0\"?><OpenSCENARIO><FileHeader " + header +
         "/><ParameterDeclarations>" + params + "</ParameterDeclarations><Entities>" + entities +
         "</Entities><Storyboard><Init><Actions>" + init + "</Actions></Init><Story name=\"s\">" +
         story + "</Story><StopTrigger>" + stop + "</StopTrigger></Storyboard></OpenSCENARIO>";
}

// A maneuver group of one actor with its events.
inline std::string group(const std::string& actor, const std::string& events) {
  return "<Act name=\"a\"><ManeuverGroup name=\"g\"><Actors><EntityRef entityRef=\"" + actor +
         "\"/></Actors><Maneuver name=\"m\">" + events + "</Maneuver></ManeuverGroup></Act>";
}

inline std::string atTime(const std::string& value, const std::string& delay = "0") {
  return "<Condition name=\"c\" delay=\"" + delay +
         "\"><ByValueCondition><SimulationTimeCondition value=\"" + value +
         "\" rule=\"greaterThan\"/></ByValueCondition></Condition>";
}

inline std::string event(const std::string& name, const std::string& actions,
                         const std::string& groups = "<ConditionGroup>" + atTime("1") +
                                                     "</ConditionGroup>") {
  return "<Event name=\"" + name + "\">" + actions + "<StartTrigger>" + groups +
         "</StartTrigger></Event>";
}

inline std::string speedTo(const std::string& value, const std::string& dynamics = "") {
  return "<Action name=\"v\"><PrivateAction><LongitudinalAction><SpeedAction>" + dynamics +
         "<SpeedActionTarget><AbsoluteTargetSpeed value=\"" + value +
         "\"/></SpeedActionTarget></SpeedAction></LongitudinalAction></PrivateAction></Action>";
}

struct ImportResult {
  bool ok = false;
  Scenario scenario;
  std::vector<std::string> notes;
  std::string error;
};

// Writes the text to a file (plus any files beside it) and imports it.
inline ImportResult importText(
    const ScenarioMap& m, const std::string& text,
    const std::vector<std::pair<std::string, std::string>>& beside = {}) {
  TempFolder t;
  for (const auto& [name, content] : beside) t.file(name, content);
  t.file("s.xosc", text);
  ImportResult r;
  r.ok = importOpenScenario(m.net, m.cache, t / "s.xosc", r.scenario, &r.notes, &r.error);
  return r;
}

// Imports a fixture file of the test data, by its path under fixtures/.
inline ImportResult importFixture(const ScenarioMap& m, const std::string& path) {
  ImportResult r;
  r.ok = importOpenScenario(m.net, m.cache,
                            std::string(TARVANE_TEST_DATA) + "/fixtures/" + path + ".xosc",
                            r.scenario, &r.notes, &r.error);
  return r;
}

}  // namespace tarvane
