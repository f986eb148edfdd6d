#pragma once

namespace tarvane {

// The one log function of the program: printf-style, one line per message,
// written to standard error and, once diagnostics are initialised, to the log
// file. Safe from any thread.
void logMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvane
