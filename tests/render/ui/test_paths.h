#pragma once

#include <string>

namespace tarvane {

// Committed reference pictures, and the assets the build lays out.
inline const std::string kReferences = std::string(TARVANE_TEST_DATA) + "/references/";
inline const std::string kAssets = std::string(TARVANE_BIN_DIR) + "/assets";

}  // namespace tarvane
