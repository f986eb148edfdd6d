#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace tarvane {

// printf's "%.*f" appended in place, in the C locale whatever the process
// locale is: the lanelet and scene writers print millions of numbers. Most values are
// scaled to a whole number and printed as digits; a value whose scaled
// fraction lies too near one half to be sure of the rounding, or that is
// large or not finite, takes the exact conversion.
inline void appendFixed(std::string& out, double value, int decimals) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals >= 0 && decimals <= 9 && std::isfinite(value)) {
    const double scaled = std::fabs(value) * kScale[decimals];
    if (scaled < 1e15) {
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;
      // The product is off by at most half a unit in its last place.
      if (std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-300) {
        const uint64_t n = uint64_t(whole) + (fraction > 0.5 ? 1u : 0u);
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        const int count = int(end - digits);
        if (std::signbit(value)) out += '-';
        // At least one digit before the point.
        if (count <= decimals) {
          out += '0';
          if (decimals > 0) {
            out += '.';
            out.append(size_t(decimals - count), '0');
            out.append(digits, end);
          }
          return;
        }
        out.append(digits, size_t(count - decimals));
        if (decimals > 0) {
          out += '.';
          out.append(digits + (count - decimals), size_t(decimals));
        }
        return;
      }
    }
  }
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
