#pragma once

// A structural check of a written OpenDRIVE document with pugixml: what the
// schema would say about child order and required attributes, plus what it
// cannot: unique ids, geometry s sums and a reference line without gaps.

#include <cmath>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace tarvane {

inline std::vector<std::string> childNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (const pugi::xml_node& c : node.children())
    if (c.type() == pugi::node_element) names.push_back(c.name());
  return names;
}

// True when the names follow the order (each name of order at most once,
// unless repeatable), nothing else appears, and the required ones are there.
struct ChildRule {
  const char* name;
  bool required;
  bool repeatable;
};
inline bool childrenFollow(const std::vector<std::string>& names,
                           const std::vector<ChildRule>& order, std::string& why) {
  size_t at = 0;
  for (const ChildRule& rule : order) {
    int count = 0;
    while (at < names.size() && names[at] == rule.name) {
      ++count;
      ++at;
    }
    if (rule.required && count == 0) {
      why = std::string("missing ") + rule.name;
      return false;
    }
    if (!rule.repeatable && count > 1) {
      why = std::string("repeated ") + rule.name;
      return false;
    }
  }
  if (at != names.size()) {
    why = "unexpected or misplaced " + names[at];
    return false;
  }
  return true;
}

inline bool hasAttributes(const pugi::xml_node& node, std::initializer_list<const char*> names,
                          std::string& why) {
  for (const char* n : names) {
    if (!node.attribute(n)) {
      why = std::string(node.name()) + " lacks " + n;
      return false;
    }
  }
  return true;
}

// Empty when the document passes; else the first problem found.
inline std::string odrStructureProblem(const std::string& text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_string(text.c_str());
  if (!parsed) return std::string("not well-formed: ") + parsed.description();
  const pugi::xml_node root = doc.child("OpenDRIVE");
  if (!root) return "no OpenDRIVE root";
  std::string why;
  if (!childrenFollow(childNames(root),
                      {{"header", true, false},
                       {"road", false, true},
                       {"controller", false, true},
                       {"junction", false, true}},
                      why))
    return "OpenDRIVE: " + why;
  const pugi::xml_node header = root.child("header");
  if (!hasAttributes(header, {"revMajor", "revMinor", "north", "south", "east", "west"}, why))
    return why;
  if (!childrenFollow(childNames(header),
                      {{"geoReference", false, false}, {"offset", false, false}}, why))
    return "header: " + why;

  std::set<std::string> roadIds;
  for (const pugi::xml_node& road : root.children("road")) {
    const std::string id = road.attribute("id").value();
    if (!hasAttributes(road, {"length", "id", "junction"}, why)) return why;
    if (!roadIds.insert(id).second) return "duplicate road id " + id;
    const std::string where = "road " + id + ": ";
    if (!childrenFollow(childNames(road),
                        {{"link", false, false},
                         {"type", false, true},
                         {"planView", true, false},
                         {"elevationProfile", false, false},
                         {"lateralProfile", false, false},
                         {"lanes", true, false},
                         {"objects", false, false},
                         {"signals", false, false}},
                        why))
      return where + why;

    // Geometry s values add up, and each piece ends where the next begins.
    double s = 0.0;
    double endX = 0.0, endY = 0.0;
    bool first = true;
    for (const pugi::xml_node& g : road.child("planView").children("geometry")) {
      if (!hasAttributes(g, {"s", "x", "y", "hdg", "length"}, why)) return where + why;
      if (std::fabs(g.attribute("s").as_double() - s) > 1e-6 * std::max(1.0, s))
        return where + "geometry s " + g.attribute("s").value() + " is not the sum before it";
      const double x = g.attribute("x").as_double(), y = g.attribute("y").as_double();
      if (!first && std::hypot(x - endX, y - endY) > 0.001)
        return where + "gap before geometry at s " + g.attribute("s").value();
      first = false;
      s += g.attribute("length").as_double();
      const pugi::xml_node p = g.child("paramPoly3");
      if (!p) continue;
      const double hdg = g.attribute("hdg").as_double();
      const double u = p.attribute("aU").as_double() + p.attribute("bU").as_double() +
                       p.attribute("cU").as_double() + p.attribute("dU").as_double();
      const double v = p.attribute("aV").as_double() + p.attribute("bV").as_double() +
                       p.attribute("cV").as_double() + p.attribute("dV").as_double();
      endX = x + u * std::cos(hdg) - v * std::sin(hdg);
      endY = y + u * std::sin(hdg) + v * std::cos(hdg);
    }
    if (std::fabs(road.attribute("length").as_double() - s) > 1e-6 * std::max(1.0, s))
      return where + "length is not the sum of its geometries";

    const pugi::xml_node lanes = road.child("lanes");
    if (!childrenFollow(childNames(lanes),
                        {{"laneOffset", false, true}, {"laneSection", true, true}}, why))
      return where + "lanes: " + why;
    for (const pugi::xml_node& section : lanes.children("laneSection")) {
      if (!childrenFollow(
              childNames(section),
              {{"left", false, false}, {"center", true, false}, {"right", false, false}}, why))
        return where + "laneSection: " + why;
      std::set<int> laneIds;
      for (const pugi::xml_node& side : section.children()) {
        for (const pugi::xml_node& lane : side.children("lane")) {
          if (!hasAttributes(lane, {"id", "type"}, why)) return where + why;
          if (!laneIds.insert(lane.attribute("id").as_int()).second)
            return where + "duplicate lane id " + lane.attribute("id").value();
          const bool centre = std::string(side.name()) == "center";
          std::vector<ChildRule> order = {{"link", false, false},    {"width", !centre, true},
                                          {"roadMark", false, true}, {"material", false, true},
                                          {"speed", false, true},    {"access", false, true},
                                          {"height", false, true}};
          if (!childrenFollow(childNames(lane), order, why))
            return where + "lane " + lane.attribute("id").value() + ": " + why;
        }
      }
    }
  }
  return {};
}

}  // namespace tarvane
