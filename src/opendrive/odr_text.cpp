#include "opendrive/odr_text.h"

#include <charconv>
#include <cmath>

namespace tarvane {

std::string odrNumber(double x) {
  if (std::fabs(x) < 1e-12) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 9);
  return std::string(buf, r.ptr);
}

void odrAttr(std::string& out, const char* name, double value) {
  odrAttrText(out, name, odrNumber(value));
}

void odrAttrInt(std::string& out, const char* name, int64_t value) {
  odrAttrText(out, name, std::to_string(value));
}

void odrAttrText(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace tarvane
