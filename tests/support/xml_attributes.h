#pragma once

#include <string>
#include <vector>

namespace tarvane {

// Every value of the attribute in the XML text, in order: enough for the
// flat files an outside tool writes or reads.
inline std::vector<std::string> attributeValues(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  const std::string key = " " + name + "=\"";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t from = at + key.size();
    out.push_back(text.substr(from, text.find('"', from) - from));
  }
  return out;
}

}  // namespace tarvane
