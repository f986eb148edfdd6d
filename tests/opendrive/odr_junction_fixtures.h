/*
 * Exports a network to OpenDRIVE text and parses that same text, so tests can compare the export's
 * statistics with the XML. Nodes handed out point into the document and are valid while the Doc
 * lives.
 */
#pragma once

// The written document of a map, read back, for the junction and roundabout tests.

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "odr_fixtures.h"

namespace tarvane {

struct Doc {
  OdrExportResult result;
  pugi::xml_document xml;

  explicit Doc(const Network& net) : result(exportToText(net)) {
    xml.load_string(result.text.c_str());
  }
  pugi::xml_node root() const { return xml.child("OpenDRIVE"); }
  std::vector<pugi::xml_node> all(const char* element) const {
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xml_node& n : root().children(element)) nodes.push_back(n);
    return nodes;
  }
  // Keeps document order. A road without a name attribute reads as an empty name.
  std::vector<pugi::xml_node> roadsNamed(const std::string& name) const {
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xml_node& n : root().children("road"))
      if (name == n.attribute("name").value()) nodes.push_back(n);
    return nodes;
  }
  // Gives the first match, or a null node when there is none.
  pugi::xml_node road(const std::string& name) const {
    return root().find_child_by_attribute("road", "name", name.c_str());
  }
};

inline int32_t count(const pugi::xml_node& n, const char* element) {
  int32_t k = 0;
  for (const pugi::xml_node& c : n.children(element)) {
    (void)c;
    ++k;
  }
  return k;
}

}  // namespace tarvane
