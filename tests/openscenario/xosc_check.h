/*
 * Parses a scenario and its road network with pugixml and returns one line of text per broken
 * reference, so an empty result means that none was found. It first collects the declared names
 * and the roads with their lanes, then queries the attributes that refer to them. Problems add up
 * in one list; only a text that does not parse ends the check early, with that as its sole entry.
 */
#pragma once

// The structural check of an OpenSCENARIO document: every name it refers to
// (entities, events, controllers, signals, parameters) is declared in it or
// in the OpenDRIVE text beside it, and every lane position lies on a road
// and lane of that text.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tarvane {

struct GoldenDoc {
  std::string xosc;
  std::string xodr;
};

// strtod leaves end at the first character it could not use, so the text is a number only if that
// is the terminator: 12.5 passes, $s and 12m fail. value is written even on failure.
inline bool plainNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

// What a player resolves by name, checked against the document's own
// declarations and the OpenDRIVE file.
inline std::vector<std::string> referenceProblems(const GoldenDoc& g) {
  std::vector<std::string> problems;
  pugi::xml_document doc, odr;
  if (!doc.load_string(g.xosc.c_str())) return {"the document does not parse"};
  if (!odr.load_string(g.xodr.c_str())) return {"the OpenDRIVE text does not parse"};
  auto names = [&](const char* xpath) {
    std::set<std::string> set;
    for (const pugi::xpath_node& n : doc.select_nodes(xpath)) set.insert(n.attribute().value());
    return set;
  };
  const std::set<std::string> objects = names("//ScenarioObject/@name");
  const std::set<std::string> events = names("//Event/@name");
  const std::set<std::string> controllers = names("//TrafficSignalController/@name");
  const std::set<std::string> parameters = names("//ParameterDeclaration/@name");
  std::set<std::string> signals;
  for (const pugi::xpath_node& n : odr.select_nodes("//road/signals/signal/@id"))
    signals.insert(n.attribute().value());
  struct OdrRoad {
    double length = 0.0;
    std::set<std::string> lanes;
  };
  std::map<std::string, OdrRoad> roads;
  for (const pugi::xpath_node& n : odr.select_nodes("/OpenDRIVE/road")) {
    OdrRoad& r = roads[n.node().attribute("id").value()];
    r.length = n.node().attribute("length").as_double();
    // The leading dot keeps the search below this road; without it each road would get the lanes
    // of all.
    for (const pugi::xpath_node& l : n.node().select_nodes(".//lane/@id"))
      r.lanes.insert(l.attribute().value());
  }

  auto expectIn = [&](const char* xpath, const std::set<std::string>& set, const char* what) {
    for (const pugi::xpath_node& n : doc.select_nodes(xpath))
      if (!set.count(n.attribute().value()))
        problems.push_back(std::string(n.attribute().name()) + " \"" + n.attribute().value() +
                           "\" names no " + what);
  };
  expectIn("//@entityRef", objects, "ScenarioObject");
  expectIn("//@masterEntityRef", objects, "ScenarioObject");
  // Types other than action are looked up among the events. An element without the type matches
  // neither query, since an XPath comparison with an empty node set is false.
  expectIn("//*[@storyboardElementType!='action']/@storyboardElementRef", events, "Event");
  expectIn("//*[@storyboardElementType='action']/@storyboardElementRef", names("//Action/@name"),
           "Action");
  expectIn("//@trafficSignalControllerRef", controllers, "controller");
  expectIn("//@trafficSignalId", signals, "signal of the OpenDRIVE file");
  expectIn("//TrafficSignalStateAction/@name", signals, "signal of the OpenDRIVE file");
  expectIn("//TrafficSignalCondition/@name", signals, "signal of the OpenDRIVE file");

  for (const pugi::xpath_node& n : doc.select_nodes("//LanePosition")) {
    const pugi::xml_node p = n.node();
    const auto road = roads.find(p.attribute("roadId").value());
    if (road == roads.end()) {
      problems.push_back(std::string("no road ") + p.attribute("roadId").value());
      continue;
    }
    if (!road->second.lanes.count(p.attribute("laneId").value()))
      problems.push_back(std::string("road ") + road->first + " has no lane " +
                         p.attribute("laneId").value());
    double s = 0.0;
    // An s written as a parameter is no plain number and skips the range. Otherwise it keeps half
    // a metre from both ends: 0.5 to 99.5 on a road of 100 m. The inner max holds the upper bound
    // at 0.5 on roads shorter than 1 m.
    if (plainNumber(p.attribute("s").value(), s) &&
        (s < 0.5 - 1e-6 || s > std::max(road->second.length - 0.5, 0.5) + 1e-3))
      problems.push_back("s " + std::to_string(s) + " lies outside road " + road->first);
  }

  // Matches inside expressions too: ${13.9 / $dec} yields dec alone, because a brace cannot begin
  // a name.
  const std::regex reference(R"(\$([A-Za-z_][A-Za-z0-9_]*))");
  for (const pugi::xpath_node& n : doc.select_nodes("//@*")) {
    const std::string value = n.attribute().value();
    for (std::sregex_iterator it(value.begin(), value.end(), reference), end; it != end; ++it)
      if (!parameters.count((*it)[1].str()))
        problems.push_back("$" + (*it)[1].str() + " is not declared");
  }
  return problems;
}

}  // namespace tarvane
