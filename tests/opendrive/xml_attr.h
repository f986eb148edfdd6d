#pragma once

#include <pugixml.hpp>
#include <string>

namespace tarvane {

// An attribute's text, empty when the node does not have it.
inline std::string attr(const pugi::xml_node& n, const char* name) {
  return n.attribute(name).value();
}

}  // namespace tarvane
