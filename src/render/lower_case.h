#pragma once

#include <string>

namespace tarvane {

// Lower-cases the ASCII letters in place; asset file names and extensions
// are always compared this way.
inline std::string& lowerCase(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline std::string lowerCased(std::string text) { return lowerCase(text); }

}  // namespace tarvane
