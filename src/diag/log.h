#pragma once

#include <string>

namespace tarvane {

// The one log function of the program: printf-style, one line per message,
// written to standard error and, once diagnostics are initialised, with the
// time of day to the log file, flushed at once. A message is cut to 4095
// bytes. Safe from any thread.
void logMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The current local time in a strftime format, at most 63 characters.
std::string localTimeText(const char* format);

}  // namespace tarvane
