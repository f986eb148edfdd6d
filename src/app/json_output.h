#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarvane {

// Prints one JSON document to standard output (indent 1, keys in byte order,
// one line feed); 0, or 1 when the output could not be written.
int printJson(const nlohmann::json& doc);

}  // namespace tarvane
