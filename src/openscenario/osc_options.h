#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// The options of an OpenSCENARIO 1.x export.
struct OscOptions {
  int32_t oscMinor =
      2;  // revMinor of every FileHeader; 3 or more names the sun's light illuminance
  int32_t odrMinor = 6;   // handed to the OpenDRIVE writer
  std::string simulator;  // simulator target id, handed to the OpenDRIVE writer
};

// The options of the export running on this thread: each export entry copies
// its own in first, and the writers read them from here. Never reset, so the
// next export on the thread overwrites them; other threads keep their own.
OscOptions& currentOscOptions();

// The minor an export writes for the one asked for: 2 or 3, the versions
// whose schemas the documents follow.
int32_t writtenOscMinor(int32_t minor);

}  // namespace tarvane
