#pragma once

#include <string>

namespace tarvane {

// The application icon as a Windows icon file: the icon at 16, 24, 32, 48,
// 64, 128 and 256 pixels, each stored as PNG data, numbers little-endian.
// False with the reason in error when a picture cannot be encoded.
bool buildIconFile(const std::string& artFolder, std::string& bytes, std::string* error = nullptr);

}  // namespace tarvane
