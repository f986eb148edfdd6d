#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// Where the frame's usage keys go: the run's usage counter; tests record them.
extern void (*frameUsageCounter)(const std::string& key, int32_t count);

}  // namespace tarvane
