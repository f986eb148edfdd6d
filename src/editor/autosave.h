#pragma once

#include <memory>
#include <string>

#include "model/network.h"

namespace tarvane {

// Seconds of a steady clock: the autosave period's time base.
double steadySeconds();

// The autosave task: writes the map over mapFile (through a temporary file,
// so the old autosave stays whole until the new one is complete), then the
// note: the document path and a line feed. Silent; false when a write failed.
bool writeAutosave(std::shared_ptr<const Network> map, const std::string& mapFile,
                   const std::string& noteFile, const std::string& documentPath);

inline constexpr double kAutosavePeriod = 60.0;  // seconds

}  // namespace tarvane
