#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// The writer's real numbers: "0" below 1e-12 in magnitude, else printf's
// "%.9g" in the C locale whatever the process locale is.
std::string odrNumber(double x);
void appendOdrNumber(std::string& out, double x);

// Appends name="value" with a leading blank; numbers through odrNumber,
// integers in decimal. Text values are written as given (escape them first).
void odrAttr(std::string& out, const char* name, double value);
void odrAttrInt(std::string& out, const char* name, int64_t value);
void odrAttrText(std::string& out, const char* name, const std::string& value);

}  // namespace tarvane
