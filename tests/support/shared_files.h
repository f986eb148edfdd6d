#pragma once

// Where the files shared beside the checkout lie: samples, corpora and
// inputs that showed a fault.

#include <cstdlib>
#include <filesystem>

namespace tarvane {

// ../shared/<kind> beside the checkout, or the folder the environment
// variable names (a checkout elsewhere).
inline std::filesystem::path besideCheckout(const char* variable, const char* kind) {
  const char* named = std::getenv(variable);
  return named && *named ? std::filesystem::path(named)
                         : std::filesystem::path(TARVANE_SOURCE).parent_path() / "shared" / kind;
}

// A file of ../shared/faults beside the checkout (or of TARVANE_FAULTS);
// empty when it is not there.
inline std::filesystem::path sharedFault(const char* file) {
  const std::filesystem::path p = besideCheckout("TARVANE_FAULTS", "faults") / file;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path();
}

}  // namespace tarvane
