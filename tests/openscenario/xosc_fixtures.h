#pragma once

// Maps, scenarios and OpenDRIVE stats for the OpenSCENARIO writer's tests:
// the stats come from a real OpenDRIVE text of the map, so road, lane and
// signal ids are the ones the OpenDRIVE writer gives.

#include <functional>
#include <pugixml.hpp>
#include <string>

#include "export/xml_text.h"
#include "opendrive/odr_writer.h"
#include "openscenario/osc_options.h"
#include "openscenario/xosc_writer.h"
#include "scenario/scenario_templates.h"
#include "support/scenario_maps.h"

namespace tarvane {

// A map with its OpenDRIVE text and stats.
template <typename MapT>
struct XoscMap {
  MapT map;
  OdrStats stats;
  std::string odr;

  explicit XoscMap(MapT m) : map(std::move(m)) { odr = openDriveText(map.net, map.cache, stats); }
};

// A 2-lane street 0.8 m long.
inline ScenarioMap stubStreet() { return streetTo(vec3(0.8f, 0.0f, 0.0f)); }

inline uint32_t firstRoad(const ScenarioMap& m) { return m.net.roads.front().id; }

inline ScenarioActor actorAt(const std::string& name, uint32_t road, int32_t lane, float s,
                             int32_t kind = 0) {
  ScenarioActor a;
  a.name = name;
  a.kind = kind;
  a.road = road;
  a.lane = lane;
  a.s = s;
  return a;
}

// A parameter bound to one field path.
inline void bindParameter(Scenario& s, const std::string& name, float value,
                          const std::string& path) {
  s.addParameter(name, 0, value, kDistFixed, 0.0f, 0.0f, 1.0f, {}, path);
}

// What a piece of the writer writes, as text.
inline std::string xmlOf(const std::function<void(XmlOut&)>& write) {
  std::string out;
  {
    XmlOut xml(out, &appendNumberText);
    write(xml);
  }
  return out;
}

// Parses a fragment of several elements under one root.
inline bool parseFragment(pugi::xml_document& doc, const std::string& text) {
  return bool(doc.load_string(("<root>" + text + "</root>").c_str()));
}

// The value of the first attribute an XPath names, or "(none)".
inline std::string attrAt(const pugi::xml_document& doc, const std::string& xpath) {
  const pugi::xpath_node n = doc.select_node(xpath.c_str());
  return n ? std::string(n.attribute().value()) : std::string("(none)");
}

inline int countOf(const pugi::xml_document& doc, const std::string& xpath) {
  return int(doc.select_nodes(xpath.c_str()).size());
}

// The scenario's document; error gets the writer's message.
inline std::string documentOf(const ScenarioMap& m, const OdrStats& stats, const Scenario& s,
                              bool* ok = nullptr, std::string* error = nullptr) {
  XoscWriter writer(m.net, m.cache, s, stats);
  std::string out;
  const bool written = writer.writeDocument(out, "map.xodr", "map_catalogs");
  if (ok) *ok = written;
  if (error) *error = writer.error();
  return out;
}

}  // namespace tarvane
