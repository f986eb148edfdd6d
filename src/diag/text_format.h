#pragma once

#include <cstdarg>
#include <string>

namespace tarvane {

// printf into a string as long as the text needs; empty when the format
// cannot be printed (an encoding error).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same over an argument list, which it leaves unread (it works on copies).
std::string formatTextList(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace tarvane
