#pragma once

#include <cstddef>
#include <string>

namespace tarvane {

// The first bytes of a UTF-8 text, at most `bytes`, never ending inside a
// character: a text cut mid-character is no longer UTF-8, and map files
// refuse such text.
inline std::string utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t cut = bytes;
  // Back over continuation bytes (10xxxxxx) to the lead byte of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace tarvane
