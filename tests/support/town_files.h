#pragma once

// The towns the scenario tests place templates on: the seeded towns in
// every form, and the shared town reproducers when ../shared lies beside
// the checkout.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "support/scenario_maps.h"
#include "support/shared_files.h"
#include "support/town_maps.h"

namespace tarvane {

struct NamedTown {
  std::string name;
  ScenarioMap map;
};

// The map of a file of ../shared/faults, its cache built; false when the
// file is not there. The read must succeed.
inline bool sharedFaultMap(const char* file, ScenarioMap& m) {
  const std::filesystem::path path = sharedFault(file);
  if (path.empty()) return false;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  EXPECT_TRUE(mapFromJsonText(m.net, text.str(), &error)) << path << ": " << error;
  m.build();
  return true;
}

// The seeded towns of the seeds in every form, then the reproducers found.
inline std::vector<NamedTown> townsToPlaceOn(std::initializer_list<uint32_t> seeds,
                                             std::initializer_list<const char*> faults) {
  std::vector<NamedTown> towns;
  for (const uint32_t seed : seeds)
    for (TownForm& form : townForms(seed)) {
      NamedTown& t = towns.emplace_back();
      t.name = form.name;
      t.map.net = std::move(form.net);
      t.map.build();
    }
  for (const char* file : faults) {
    NamedTown t;
    t.name = file;
    if (sharedFaultMap(file, t.map)) towns.push_back(std::move(t));
  }
  return towns;
}

}  // namespace tarvane
