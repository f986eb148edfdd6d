#pragma once

#include <string>
#include <vector>

#include "model/finding.h"

namespace tarvane {

struct XodrMap;

// Reads the exported OpenDRIVE file at path, removes it whatever happens, and
// judges what was read (checkReadBackOpenDrive); a file that cannot be read
// gives one "odr-read" finding instead.
void readBackOpenDrive(const std::string& path, std::vector<Finding>& findings);

// What a simulator would trip over in a read OpenDRIVE map: linked roads that
// do not meet, lanes whose width goes negative, junction connections and lane
// links to roads or lanes that are not there. Ids in messages are the file's.
void checkReadBackOpenDrive(const XodrMap& map, std::vector<Finding>& findings);

}  // namespace tarvane
