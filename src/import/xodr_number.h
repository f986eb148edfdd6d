#pragma once

// Numbers as OpenDRIVE files write them, read from an attribute's text.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarvane::xodrread {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Powers of ten a short decimal's digits are divided by: exact doubles.
inline constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common short decimal ("-12.345678", digits on both sides of any
// point, up to 15 of them) at p, read up to end or, when end is null, up to
// the first other character; where the reading stopped, with the number in
// v when the digits make one. Its digits and the power of ten dividing them
// are both exact doubles, so the one division rounds as from_chars does:
// the writers' millions of numbers take this way.
[[gnu::always_inline]] inline const char* readShortDecimal(const char* p, const char* end,
                                                           double& v, bool& formed) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0;
  const char* point = nullptr;
  for (; p != end; ++p) {
    const unsigned digit = unsigned(uint8_t(*p)) - unsigned('0');
    if (digit < 10) {
      digits = digits * 10 + digit;
      ++count;
    } else if (*p == '.' && !point && count > 0) {
      point = p;
    } else {
      break;
    }
  }
  formed = count > 0 && count <= 15 && point != p - 1;
  if (formed) {
    const double whole = double(digits);
    v = point ? whole / kPow10[p - point - 1] : whole;
    if (negative) v = -v;
  }
  return p;
}

// The text from p to end as a short decimal and nothing else.
inline bool shortDecimal(const char* p, const char* end, double& v) {
  bool formed = false;
  return readShortDecimal(p, end, v, formed) == end && formed;
}

// A number attribute's text: empty gives the fallback, anything that is not
// a whole decimal number NaN.
inline double numberText(const char* p, double fallback) {
  double v = 0.0;
  bool formed = false;
  // As writers write them, in one pass, without measuring the text first.
  if (*readShortDecimal(p, nullptr, v, formed) == '\0' && formed) return v;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (!*p) return fallback;
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
    --end;
  if (shortDecimal(p, end, v)) return v;
  const auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc() || r.ptr != end) return kNaN;
  return v;
}

}  // namespace tarvane::xodrread
