#pragma once

namespace tarvane {

// The product's name, version and build date as the log, the crash texts and
// the web API's user agent show them.
inline constexpr const char* kProductName = "Tarvane";
inline constexpr const char* kVersionText = "0.9.0";
inline constexpr const char* kBuildDate = "2026-10-30";

}  // namespace tarvane
