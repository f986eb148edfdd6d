#pragma once

// Outside data for the import tests: West Oakland's OpenStreetMap extract
// from Debian's python-osmnx-doc, and its drivable ways filtered with osmium
// and turned into OpenDRIVE by SUMO's netconvert.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {

// osmium's tags-filter expression of the drivable highway classes the
// OpenStreetMap import takes.
inline constexpr const char* kDrivableHighwaysFilter =
    "w/highway=motorway,motorway_link,trunk,trunk_link,primary,primary_link,secondary,"
    "secondary_link,tertiary,tertiary_link,unclassified,residential,living_street,service,road,"
    "track";

// The West Oakland extract unpacked as wo.osm in the folder; empty (with the
// reason in why) when bzip2 or the data is missing.
inline std::string westOaklandOsm(const TempFolder& t, std::string& why) {
  const char* const source =
      "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/West-Oakland.osm.bz2";
  if (findTool("bzip2").empty()) {
    why = "bzip2 is not installed";
    return "";
  }
  if (!std::filesystem::exists(source)) {
    why = "python-osmnx-doc is not installed";
    return "";
  }
  const std::string packed = t / "wo.osm.bz2";
  std::filesystem::copy_file(source, packed);
  EXPECT_EQ(runTool({"bzip2", "-d", packed}).code, 0);
  return t / "wo.osm";
}

// wo.xodr in the folder; empty (with the reason in why) when a tool or the
// data is missing.
inline std::string westOaklandXodr(const TempFolder& t, std::string& why) {
  const char* const highways = kDrivableHighwaysFilter;
  for (const char* tool : {"osmium", "netconvert"})
    if (findTool(tool).empty()) {
      why = std::string(tool) + " is not installed";
      return "";
    }
  if (westOaklandOsm(t, why).empty()) return "";
  const std::string filtered = t / "f.osm";
  EXPECT_EQ(runTool({"osmium", "tags-filter", t / "wo.osm", highways, "-o", filtered}).code, 0);
  const std::string xodr = t / "wo.xodr";
  const ToolRun run = runTool({"netconvert", "--osm-files", filtered, "--opendrive-output", xodr},
                              {"SUMO_HOME=/usr/share/sumo"});
  EXPECT_EQ(run.code, 0) << run.err;
  return xodr;
}

}  // namespace tarvane
