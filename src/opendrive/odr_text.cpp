/*
 * Formats real numbers as text, with both string forms going through writeOdrNumber.
 */
#include "opendrive/odr_text.h"

#include <cmath>

#include "export/text_number.h"
#include "export/xml_text.h"

namespace tarvane {

char* writeOdrNumber(char* out, double x) {
  // Negative zero also becomes "0"; NaN fails the comparison and reaches writeGeneral.
  if (!(std::fabs(x) < 1e-12)) return writeGeneral(out, x, 9);
  *out = '0';
  return out + 1;
}

void appendOdrNumber(std::string& out, double x) {
  char buf[XmlOut::kNumberChars];
  out.append(buf, size_t(writeOdrNumber(buf, x) - buf));
}

std::string odrNumber(double x) {
  std::string out;
  appendOdrNumber(out, x);
  return out;
}

}  // namespace tarvane
