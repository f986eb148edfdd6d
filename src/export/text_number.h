#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvane {

// Numbers as the files the program writes print them: in the C locale
// whatever the process locale is, appended in place (a large export prints
// millions of them), each way defined once.

// printf's "%.<decimals>f". Negative values that round to zero keep their
// sign ("-0.00"), as printf does.
void appendFixed(std::string& out, double value, int decimals);
// appendFixed into a buffer with room for kFixedChars, for writers that
// gather a few numbers before one append; returns the end of the text.
// At most 80 decimals.
inline constexpr size_t kFixedChars = 400;  // the widest double with them
char* writeFixed(char* out, double value, int decimals);

// printf's "%.<precision>g".
void appendGeneral(std::string& out, double value, int precision);
// appendGeneral into a buffer with room for precision + 32 characters (and
// at least 32); returns the end of the text.
char* writeGeneral(char* out, double value, int precision);

// The shortest text that reads back as the same double.
void appendShortest(std::string& out, double value);

// An integer in decimal.
void appendInteger(std::string& out, int64_t value);

std::string fixedText(double value, int decimals);
std::string generalText(double value, int precision);
std::string shortestText(double value);

}  // namespace tarvane
