#include "opendrive/odr_text.h"

#include <cmath>

#include "export/text_number.h"

namespace tarvane {

void appendOdrNumber(std::string& out, double x) {
  if (std::fabs(x) < 1e-12)
    out += '0';
  else
    appendGeneral(out, x, 9);
}

std::string odrNumber(double x) {
  std::string out;
  appendOdrNumber(out, x);
  return out;
}

// Appends in place: a road has hundreds of numbers, and a temporary string
// for each made large exports spend their time in the allocator.
void odrAttr(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendOdrNumber(out, value);
  out += '"';
}

void odrAttrInt(std::string& out, const char* name, int64_t value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendInteger(out, value);
  out += '"';
}

void odrAttrText(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace tarvane
