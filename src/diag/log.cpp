#include "diag/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tarvane {

namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

// The log file arrives with the diagnostics start-up; until then only
// standard error is written.
FILE* gLogFile = nullptr;

}  // namespace

void logMessage(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);

  std::lock_guard<std::mutex> lock(logMutex());
  std::fprintf(stderr, "%s\n", buf);
  if (gLogFile) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[16];
    std::strftime(when, sizeof when, "%H:%M:%S", &local);
    std::fprintf(gLogFile, "%s  %s\n", when, buf);
    std::fflush(gLogFile);
  }
}

}  // namespace tarvane
