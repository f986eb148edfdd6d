#pragma once

#include <charconv>
#include <string>

namespace tarvane {

// printf's "%.*f" appended in place, in the C locale whatever the process
// locale is: the lanelet writers print hundreds of thousands of numbers.
inline void appendFixed(std::string& out, double value, int decimals) {
  char buf[400];  // the widest double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

inline std::string fixedText(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

}  // namespace tarvane
