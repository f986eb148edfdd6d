#include "diag/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "diag/diagnostics_state.h"

namespace tarvane {

DiagnosticsState& diagnosticsState() {
  // Constant-initialised, so it exists before any code runs and a crash
  // handler never meets a half-built record. Clang 14 (the fuzz build)
  // cannot evaluate libstdc++ 12's string constructor at compile time.
#if defined(__clang__) && __clang_major__ < 15
  static DiagnosticsState state;
#else
  static constinit DiagnosticsState state;
#endif
  return state;
}

std::string localTimeText(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  if (std::strftime(text, sizeof text, format, &local) == 0) text[0] = '\0';
  return text;
}

void logMessage(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);

  DiagnosticsState& state = diagnosticsState();
  std::lock_guard<std::mutex> lock(state.logMutex);
  std::fprintf(stderr, "%s\n", buf);
  if (state.logFile) {
    std::fprintf(state.logFile, "%s  %s\n", localTimeText("%H:%M:%S").c_str(), buf);
    std::fflush(state.logFile);
  }
}

}  // namespace tarvane
