#pragma once

#include <string>

namespace tarvane {

// A wall-clock time (seconds since 1970) as the local time of day, "HH:MM:SS".
std::string clockText(double seconds);
// The typed name as a file stem: every byte other than an ASCII letter,
// digit, blank, "-" or "_" becomes "_".
std::string snapshotFileStem(const std::string& typedName);

}  // namespace tarvane
