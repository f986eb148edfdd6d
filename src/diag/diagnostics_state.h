#pragma once

// Process-wide diagnostics state shared by the log, the start-up and the crash
// handlers. Internal to diag/ (and diag/ui/).

#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "diag/system_info.h"

namespace tarvane {

struct DiagnosticsState {
  std::mutex logMutex;
  std::string root;
  std::string logPath;
  std::string lockPath;
  std::string crashFolder;
  GlInfo gl;
  FILE* logFile = nullptr;
  bool previousRunUnclean = false;
  // The lock file's descriptor, open and flock'ed for the whole run while
  // this run owns the session; -1 otherwise.
  int lockFd = -1;
  bool ownsSession = true;
  std::atomic<unsigned char> crashOnce{0};
  std::atomic<pid_t> crashWriter{0};  // thread writing the report, for a crash inside the writer
  // Prepared at start-up: the crash path neither reads the clock nor builds a path.
  char crashTextName[1024] = {};
  // The crash text's name with ".log": the tail of this run's log goes there.
  char crashLogName[1024] = {};
  // This run's own log, empty when it could not be opened.
  char logName[1024] = {};
  char crashHeader[2048] = {};
};

DiagnosticsState& diagnosticsState();

// Installs the crash handlers; called once by initDiagnostics.
void installCrashHandlers();

}  // namespace tarvane
