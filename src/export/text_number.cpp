#include "export/text_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tarvane {

namespace {

// The longest text appendGeneral writes: a precision that would need more
// prints nothing.
constexpr int kGeneralLongest = 400;

// "00" to "99", so that digits go out two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits n has; 0 for 0.
int decimalDigits(uint64_t n) {
  static constexpr uint64_t kPowers[] = {1u,
                                         10u,
                                         100u,
                                         1000u,
                                         10000u,
                                         100000u,
                                         1000000u,
                                         10000000u,
                                         100000000u,
                                         1000000000u,
                                         10000000000u,
                                         100000000000u,
                                         1000000000000u,
                                         10000000000000u,
                                         100000000000000u,
                                         1000000000000000u,
                                         10000000000000000u,
                                         100000000000000000u,
                                         1000000000000000000u,
                                         10000000000000000000u};
  // 1233 / 4096 is just above log10(2): the count of n's bits gives its
  // digits or one more.
  const int guess = ((64 - __builtin_clzll(n | 1)) * 1233) >> 12;
  return guess + (n >= kPowers[guess] ? 1 : 0);
}

// The last `decimals` digits of n and the point before them, written
// backwards from p two digits at a time; n keeps the digits before the point.
inline char* writeFractionBackwards(char* p, uint64_t& n, int decimals) {
  int digits = decimals;
  for (; digits >= 2; digits -= 2, n /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
  }
  if (digits == 1) {
    *--p = char('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  return p;
}

// The whole number n with its last `decimals` digits after the point and
// at least one digit before it, written in place from its end, two digits
// at a time; returns the end.
char* writePointed(char* out, uint64_t n, int decimals) {
  const int wholeDigits = std::max(decimalDigits(n) - decimals, 1);
  char* const end = out + wholeDigits + (decimals > 0 ? decimals + 1 : 0);
  char* p = writeFractionBackwards(end, n, decimals);
  int digits = wholeDigits;
  for (; digits >= 2; digits -= 2, n /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
  }
  if (digits == 1) *--p = char('0' + n);
  return end;
}

// The whole number n with its last `decimals` digits after the point, as
// "%g" writes it: the fraction's trailing zeros, and a bare point, dropped.
char* writeGeneralDigits(char* out, uint64_t n, int decimals, bool negative) {
  for (; decimals > 0 && n % 10 == 0; --decimals) n /= 10;
  if (negative) *out++ = '-';
  return writePointed(out, n, decimals);
}

// The fixed style of "%.<p>g" (p at most 9) for any double of magnitude
// 1e-4 to 1e9, the road writers' common case: the value is scaled to p
// digits and rounded as writeFixed does; null where the scaled fraction lies
// too near one half to be sure of the rounding, or the style is exponential.
char* writeGeneralDouble(char* out, double value, int precision) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5,  1e6,
                                      1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
  const double a = std::fabs(value);
  // Exponent of the style-E form before rounding, from 10^e <= a.
  int exponent = 0;
  if (a >= 1.0)
    while (exponent < 8 && a >= kScale[exponent + 1]) ++exponent;
  else
    while (exponent > -4 && a * kScale[-exponent] < 1.0) --exponent;
  const uint64_t low = uint64_t(kScale[precision - 1]), high = uint64_t(kScale[precision]);
  uint64_t n = 0;
  int decimals = precision - 1 - exponent;
  for (int pass = 0;; ++pass) {
    if (pass == 2 || decimals < 0 || decimals > 13) return nullptr;
    const double scaled = a * kScale[decimals];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The product is off by at most half a unit in its last place.
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-300)) return nullptr;
    n = uint64_t(whole) + (fraction > 0.5 ? 1u : 0u);
    if (n < high) break;
    --decimals;  // rounded up to the next power of ten
    ++exponent;
  }
  if (n < low || exponent < -4 || exponent >= precision) return nullptr;
  return writeGeneralDigits(out, n, decimals, std::signbit(value));
}

}  // namespace

// Most values are scaled to a whole number and printed as digits; a value
// whose scaled fraction lies too near one half to be sure of the rounding,
// or that is large or not finite, takes the exact conversion.
char* writeFixed(char* out, double value, int decimals) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // Heights on a flat map, most of a third of the numbers a road writer
  // prints, are zeros. Wider ones go the exact way, which keeps to the buffer.
  if (value == 0.0 && decimals >= 0 && decimals <= 9) {
    if (std::signbit(value)) *out++ = '-';
    *out++ = '0';
    if (decimals > 0) {
      *out++ = '.';
      std::memset(out, '0', size_t(decimals));
      out += decimals;
    }
    return out;
  }
  if (decimals >= 0 && decimals <= 9 && std::isfinite(value)) {
    const double scaled = std::fabs(value) * kScale[decimals];
    if (scaled < 1e15) {
      const double whole = std::floor(scaled);
      const double fraction = scaled - whole;
      // The product is off by at most half a unit in its last place.
      if (std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-300) {
        const uint64_t n = uint64_t(whole) + (fraction > 0.5 ? 1u : 0u);
        if (std::signbit(value)) *out++ = '-';
        return writePointed(out, n, decimals);
      }
    }
  }
  return std::to_chars(out, out + kFixedChars, value, std::chars_format::fixed, decimals).ptr;
}

void appendFixed(std::string& out, double value, int decimals) {
  char buf[kFixedChars];
  out.append(buf, size_t(writeFixed(buf, value, decimals) - buf));
}

// The fixed style of "%.<p>g" for floats, the common case of the scene
// writers, takes the same short path; everything else the exact conversion.
char* writeGeneral(char* out, double value, int precision) {
  static const double kPow10[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // The fixed style of "%.<p>g" for floats, the common case of the scene
  // writers, rounded as printf does (see appendFixed): at most 8 decimals
  // keep the product of a float exact in a double.
  const double a = std::fabs(value);
  if (precision >= 1 && precision <= 5 && std::isfinite(value) && a >= 1e-4 && a < 1e5 &&
      double(float(value)) == value) {
    int32_t exponent = 0;  // of the style-E form after rounding
    if (a >= 1.0)
      while (exponent < 5 && a >= kPow10[exponent + 1]) ++exponent;
    else
      while (exponent > -4 && a < 1.0 / kPow10[-exponent]) --exponent;
    int32_t decimals = precision - 1 - exponent;
    const uint64_t low = uint64_t(kPow10[precision - 1]), high = uint64_t(kPow10[precision]);
    uint64_t n = 0;
    for (int pass = 0; pass < 3; ++pass) {
      if (decimals < 0 || decimals > 8) break;
      n = uint64_t(std::nearbyint(a * kPow10[decimals]));
      if (n >= high) {
        --decimals;
        ++exponent;
      } else if (n < low) {
        ++decimals;
        --exponent;
      } else {
        break;
      }
    }
    if (decimals >= 0 && decimals <= 8 && n >= low && n < high && exponent >= -4 &&
        exponent < precision) {
      return writeGeneralDigits(out, n, decimals, std::signbit(value));
    }
  }
  if (precision >= 1 && precision <= 9 && std::isfinite(value) && a >= 1e-4 && a < 1e9)
    if (char* end = writeGeneralDouble(out, value, precision)) return end;
  // Past kGeneralLongest the text is left out, however long the buffer.
  const int room = std::clamp(precision, 0, kGeneralLongest - 32) + 32;
  const auto r = std::to_chars(out, out + room, value, std::chars_format::general, precision);
  return r.ec == std::errc() ? r.ptr : out;
}

void appendGeneral(std::string& out, double value, int precision) {
  char buf[kGeneralLongest];
  out.append(buf, size_t(writeGeneral(buf, value, precision) - buf));
}

void appendShortest(std::string& out, double value) {
  char buf[32];  // "-2.2250738585072014e-308" and the like
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, size_t(r.ptr - buf));
}

void appendInteger(std::string& out, int64_t value) {
  char buf[24];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
}

std::string fixedText(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

std::string generalText(double value, int precision) {
  std::string out;
  appendGeneral(out, value, precision);
  return out;
}

std::string shortestText(double value) {
  std::string out;
  appendShortest(out, value);
  return out;
}

}  // namespace tarvane
