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

}  // namespace tarvane
