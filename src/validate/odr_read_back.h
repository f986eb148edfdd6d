#pragma once

#include <string>
#include <vector>

#include "model/finding.h"

namespace tarvane {

struct XodrMap;
struct OdrStats;
class Network;
struct GeoCache;

// Reads the exported OpenDRIVE file at path, removes it whatever happens, and
// judges what was read (checkReadBackOpenDrive); a file that cannot be read
// gives one "odr-read" finding instead.
void readBackOpenDrive(const std::string& path, std::vector<Finding>& findings);
// The same, keeping what was read in map; false when it could not be read.
bool readBackOpenDrive(const std::string& path, std::vector<Finding>& findings, XodrMap& map);

// What a simulator would trip over in a read OpenDRIVE map: linked roads that
// do not meet, lanes whose width goes negative, junction connections and lane
// links to roads or lanes that are not there. Ids in messages are the file's.
void checkReadBackOpenDrive(const XodrMap& map, std::vector<Finding>& findings);

// The node's lane connections in force that the file written from the map
// (stats from its writer) no longer carries: following the file's road
// links, junction connections and lane links, traffic on the arriving lane
// does not reach the leaving lane (on a roundabout: the leaving road). One
// "odr-lost-connection" finding per junction that loses any.
void checkOdrMovements(const Network& network, const GeoCache& cache, const OdrStats& stats,
                       const XodrMap& map, std::vector<Finding>& findings);

// Map lanes that the file read back (written at OpenDRIVE 1.revMinor) runs
// the other way: by its side and its road's rule, and from 1.8 on the lane's
// own direction. One "odr-lane-way" warning per road.
void checkOdrLaneWays(const Network& network, const OdrStats& stats, const XodrMap& map,
                      int32_t revMinor, std::vector<Finding>& findings);

}  // namespace tarvane
