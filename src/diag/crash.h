#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// A fault caught by the crash capture: the exception code the reports have
// always used (0xc0000005 access violation, 0xc0000094 integer division by
// zero, 0xc0000090 floating-point fault, 0xc000001d illegal instruction) and
// the address of the faulting instruction.
struct CrashException {
  uint32_t code = 0;
  const void* address = nullptr;
};

// How much of the end of a run's log goes with its crash report.
constexpr size_t kCrashLogTailBytes = 131072;

// Writes this run's crash text ("Crashes/crash-<start stamp>.txt"): header,
// "crash: <cause>", the exception line when there is one, and the stack.
// The last kCrashLogTailBytes of this run's own log go beside it, with
// ".log": a run beside the session's owner writes a log of its own, and the
// owner's log is renamed by its next start.
// Once per process: a second crash on another thread waits for the first
// report to be finished; a crash inside the writer writes nothing. Only
// writes buffers prepared by initDiagnostics.
void writeCrashReport(const char* cause, const CrashException* exception);

// "<module file name>+0x<offset>", or "0x<address>" outside every module,
// cut to size. Usable in a signal handler.
void describeAddress(const void* address, char* out, size_t size);

// The crash texts waiting in the crash folder, newest first; never this run's
// own, never those under "handled". Empty before initDiagnostics.
std::vector<std::string> listCrashReports();

// Moves a crash text (and the ".dmp" and ".log" beside it, when there are
// any) into the crash folder's "handled"; failures are silent.
void markCrashHandled(const std::string& path);

// The log tail written beside a crash text: its path with ".log".
std::string crashLogPath(const std::string& reportPath);

}  // namespace tarvane
