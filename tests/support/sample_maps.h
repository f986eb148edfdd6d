#pragma once

// The maps the program ships as samples, read from the source tree by the
// windowless test programs (tests/<folder>/ is TARVANE_TEST_DATA).

#include <string>

#include "files/map_file.h"
#include "model/network.h"

namespace tarvane {

inline constexpr const char* kSampleMaps[] = {"t-junction", "town-and-motorway"};

// False with the reader's reason in error.
inline bool loadSampleMap(const std::string& name, Network& net, std::string* error) {
  return loadMapFile(
      net, std::string(TARVANE_TEST_DATA) + "/../../resources/samples/" + name + ".json", error);
}

}  // namespace tarvane
