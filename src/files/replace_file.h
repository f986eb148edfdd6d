#pragma once

#include <string>

namespace tarvane {

// Writes the text to a temporary file beside the target and renames it over
// the target, so a failure at any point leaves the old file whole and no
// temporary file behind. On failure the error gets "cannot open <path> for
// writing" or "cannot write <path>".
bool replaceFile(const std::string& path, const std::string& text, std::string* error = nullptr);

}  // namespace tarvane
