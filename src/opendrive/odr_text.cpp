#include "opendrive/odr_text.h"

#include <charconv>
#include <cmath>

namespace tarvane {

namespace {

// odrNumber's text in buf; returns its end.
char* formatNumber(char* buf, size_t size, double x) {
  if (std::fabs(x) < 1e-12) {
    *buf = '0';
    return buf + 1;
  }
  return std::to_chars(buf, buf + size, x, std::chars_format::general, 9).ptr;
}

}  // namespace

std::string odrNumber(double x) {
  char buf[64];
  return std::string(buf, formatNumber(buf, sizeof buf, x));
}

// Appends in place: a road has hundreds of numbers, and a temporary string
// for each made large exports spend their time in the allocator.
void odrAttr(std::string& out, const char* name, double value) {
  char buf[64];
  char* end = formatNumber(buf, sizeof buf, value);
  out += ' ';
  out += name;
  out += "=\"";
  out.append(buf, end);
  out += '"';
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
