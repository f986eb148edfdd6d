/*
 * Reads numbers out of OpenSCENARIO attribute text, which may be a literal, a parameter as $name,
 * or arithmetic within ${ }. evaluate picks the form and hands operands to readOperand, which
 * looks names up in paramValues, so parameters must be stored there before any text that uses them
 * is read. evaluateFloat and toInt32 then guard the step to narrower types.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

// The number that starts at pos, as strtod would read it in the C locale;
// false, with pos unmoved, when none does.
bool leadingNumber(const std::string& text, size_t& pos, double& value) {
  size_t at = pos;
  if (at < text.size() && text[at] == '+') ++at;
  if (at < text.size() && text[at] == '+') return false;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(first, last, v);
  if (r.ec == std::errc::invalid_argument || r.ptr == first) return false;
  // Out of range still consumed its bytes; the caller sees a huge value.
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched when out of range, so strtod supplies the value: infinity for
    // 1e400, zero or nearly so for 1e-400. It needs a terminated string, hence the copy.
    v = std::strtod(std::string(first, r.ptr).c_str(), nullptr);
  }
  pos = size_t(r.ptr - text.data());
  value = v;
  return true;
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void skipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

}  // namespace

// Reads one operand and the blanks around it, leaving pos on the next operator or at the end. An
// unknown parameter counts as the fallback for this operand alone: with a fallback of 10, ${$x +
// 1} gives 11.
double OscImport::readOperand(const std::string& text, size_t& pos, double fallback) const {
  skipBlanks(text, pos);
  bool negate = false;
  if (pos < text.size() && text[pos] == '-') {
    negate = true;
    ++pos;
  }
  double v = 0.0;
  if (pos < text.size() && text[pos] == '$') {
    size_t end = pos + 1;
    while (end < text.size() && isNameByte(text[end])) ++end;
    const auto it = paramValues.find(text.substr(pos + 1, end - pos - 1));
    v = it != paramValues.end() ? it->second : fallback;
    pos = end;
  } else if (!leadingNumber(text, pos, v)) {
    v = 0.0;
  }
  skipBlanks(text, pos);
  return negate ? -v : v;
}

double OscImport::evaluate(const char* raw, double fallback, std::string* name) const {
  if (!raw || !*raw) return fallback;
  const std::string text(raw);
  double result = fallback;
  if (text.size() >= 2 && text[0] == '$' && text[1] != '{') {
    const std::string ref = text.substr(1);
    // The name is reported even if the parameter is unknown, and only for a bare $name: an
    // expression has no single parameter to bind.
    if (name) *name = ref;
    const auto it = paramValues.find(ref);
    result = it != paramValues.end() ? it->second : fallback;
  } else if (text.size() >= 2 && text.compare(0, 2, "${") == 0 && text.back() == '}') {
    const std::string inner = text.substr(2, text.size() - 3);
    size_t pos = 0;
    double f = readOperand(inner, pos, fallback);
    if (pos >= inner.size()) {
      result = f;
    } else {
      // sum holds the finished terms, op the sign waiting for the current term, and f that term,
      // so products bind tighter than sums. In 2 + 3 * 4 - 5, f grows from 3 to 12, the minus
      // moves it into sum as 14, and the last line takes off 5 to give 9.
      double sum = 0.0;
      char op = '+';
      while (pos < inner.size()) {
        const char c = inner[pos++];
        double b = readOperand(inner, pos, fallback);
        if (c == '*') {
          b = f * b;
        } else if (c == '/') {
          // A zero divisor leaves the dividend as it is: 6 / 0 gives 6.
          b = b == 0.0 ? f : f / b;
        } else {
          sum = op == '+' ? sum + f : sum - f;
          op = c;
        }
        f = b;
      }
      result = op == '+' ? sum + f : sum - f;
    }
  } else {
    size_t pos = 0;
    double v = 0.0;
    // Text after the number is ignored, and text that starts with no number keeps the fallback.
    if (leadingNumber(text, pos, v)) result = v;
  }
  // "inf", "nan" and overflowing expressions are no value at all.
  return std::isfinite(result) ? result : fallback;
}

double OscImport::evaluate(const pugi::xml_attribute& attr, double fallback,
                           std::string* name) const {
  return evaluate(attr ? attr.value() : nullptr, fallback, name);
}

double OscImport::evaluateFloat(const pugi::xml_attribute& attr, double fallback,
                                std::string* name) {
  const double value = evaluate(attr, fallback, name);
  if (std::fabs(value) <= double(std::numeric_limits<float>::max())) return value;
  // As a float it would be infinite: a stop time of 1e39 would end the run at once.
  note(kOversizedNumberNote);
  return fallback;
}

std::optional<int32_t> toInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Cutting toward zero comes before the range test, so 2147483647.9 still fits while 2147483648
  // does not. The test must precede the cast, which is undefined for values out of range.
  const double cut = std::trunc(value);
  if (cut < -2147483648.0 || cut > 2147483647.0) return std::nullopt;
  return int32_t(cut);
}

}  // namespace tarvane
