#pragma once

#include <string>

namespace tarvane {

// The writer's real numbers: "0" below 1e-12 in magnitude, else printf's
// "%.9g" in the C locale whatever the process locale is. The number style
// of every XmlOut the writer uses.
std::string odrNumber(double x);
void appendOdrNumber(std::string& out, double x);
// appendOdrNumber into a buffer with room for XmlOut::kNumberChars; returns
// the end of the text.
char* writeOdrNumber(char* out, double x);

}  // namespace tarvane
