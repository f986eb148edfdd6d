#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// Appends 16 and 32-bit numbers least significant byte first, as the binary
// containers we write (zip, .ico) store them.
inline void putLe16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

inline void putLe32(std::string& out, uint32_t v) {
  putLe16(out, v & 0xFFFF);
  putLe16(out, v >> 16);
}

}  // namespace tarvane
