/*
 * Leaves a text report, with a stack and the end of the log, when the process dies, and lets a
 * later run list such reports and file them away. installCrashHandlers routes uncaught exceptions,
 * aborts and fault signals to handlers that call writeCrashReport and then end the process. File
 * names and the header are read from the shared diagnostics state, so they must be filled in
 * before a crash. The signal path builds its lines in fixed stack buffers and writes them with raw
 * system calls, because the heap or a lock may be broken at that point. Listing and filing are
 * ordinary code and must stay off that path.
 */
#include "diag/crash.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "diag/diagnostics_state.h"
#include "diag/log.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr int kCrashExitCode = 3;
// Frame numbers are printed by twoDigits, which keeps the last two decimal digits, so a limit
// above 100 would make them repeat.
constexpr int kMaxFrames = 64;

// Text built on the crash path without allocation, locale or stdio.
class LineBuffer {
 public:
  // The terminator is written at once, so size must be at least 1.
  LineBuffer(char* data, size_t size) : data_(data), size_(size) { data_[0] = '\0'; }
  // Text that does not fit is cut silently and the result stays terminated: a buffer of 4 given
  // "abcdef" holds "abc". A null pointer adds nothing.
  LineBuffer& text(const char* s) {
    while (s && *s && length_ + 1 < size_) data_[length_++] = *s++;
    data_[length_] = '\0';
    return *this;
  }
  // Digits are collected lowest first and then reversed: 0x1f with minDigits 4 collects f, 1, 0, 0
  // and gives "001f". The loop body runs at least once, so zero gives "0". minDigits must not
  // exceed 16, or the 17-byte arrays overflow.
  LineBuffer& hex(uint64_t value, int minDigits) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n < minDigits) digits[n++] = '0';
    char reversed[17];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    return text(reversed);
  }
  LineBuffer& twoDigits(unsigned value) {
    const char digits[3] = {static_cast<char>('0' + value / 10 % 10),
                            static_cast<char>('0' + value % 10), '\0'};
    return text(digits);
  }
  const char* str() const { return data_; }
  size_t length() const { return length_; }

 private:
  char* data_;
  size_t size_;
  size_t length_ = 0;
};

// One write may take only part of the data, so the loop continues from where it stopped. An
// interrupted call is retried; another failure drops the rest without telling the caller.
void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void writeLine(int fd, const LineBuffer& line) { writeAll(fd, line.str(), line.length()); }

// Gives the thread that won the crash-once flag time to finish its report
// before this one returns and ends the process.
void waitForOtherWriter() {
  const timespec step{0, 10 * 1000 * 1000};
  // 500 steps of 10 ms give about five seconds, so a stuck writer cannot hold the process for
  // ever.
  for (int i = 0; i < 500; ++i) nanosleep(&step, nullptr);
}

// _exit skips atexit handlers, static destructors and stdio flushing, which could hang or crash
// again in a damaged process.
[[noreturn]] void endProcess() { _exit(kCrashExitCode); }

void onTerminate() {
  char cause[512] = "std::terminate";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is the way to reach what() from an exception_ptr. The message is copied into
      // cause, cut to fit, because the report is written after the catch block ends.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      std::snprintf(cause, sizeof cause, "uncaught exception: %s", e.what());
    } catch (...) {
      std::snprintf(cause, sizeof cause, "uncaught exception");
    }
  }
  // Logged before the report, since writeCrashReport copies the end of the log.
  logMessage("fatal: %s", cause);
  writeCrashReport(cause, nullptr);
  endProcess();
}

void onAbortSignal(int signal) {
  writeCrashReport(signal == SIGABRT ? "abort" : "signal", nullptr);
  endProcess();
}

// SIGFPE is split by si_code into integer division by zero and everything else, while SIGSEGV and
// SIGBUS share one code.
uint32_t exceptionCode(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGFPE:
      return info && info->si_code == FPE_INTDIV ? 0xc0000094u : 0xc0000090u;
    case SIGILL:
      return 0xc000001du;
    default:  // SIGSEGV, SIGBUS
      return 0xc0000005u;
  }
}

// Takes the program counter saved at the signal, which names the code that faulted. The fallback
// si_addr is, for SIGSEGV, the memory address that was touched instead.
const void* faultingInstruction(const siginfo_t* info, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  if (uc) return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  if (uc) return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  return info ? info->si_addr : nullptr;
}

void onUnhandledException(int signal, siginfo_t* info, void* context) {
  const CrashException exception{exceptionCode(signal, info), faultingInstruction(info, context)};
  writeCrashReport("unhandled exception", &exception);
  endProcess();
}

// Handlers run here, so that a stack overflow still leaves a report.
alignas(16) char gAlternateStack[128 * 1024];

// Copies the end of the run's log beside the crash text, with plain reads
// and writes only.
void copyLogTail(const char* logName, const char* tailName) {
  if (!logName[0] || !tailName[0]) return;
  // O_NONBLOCK keeps the open from hanging if the name turns out to be a pipe.
  const int in = ::open(logName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return;
  const off_t size = ::lseek(in, 0, SEEK_END);
  // If the limit were 100 bytes, a log of 250 would be copied from 150 and one of 80 from the
  // start.
  const off_t start = size > off_t(kCrashLogTailBytes) ? size - off_t(kCrashLogTailBytes) : 0;
  // The target is opened, and so truncated, only once the log has proved seekable.
  const int out =
      size >= 0 && ::lseek(in, start, SEEK_SET) == start
          ? ::open(tailName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)
          : -1;
  char chunk[4096];
  for (ssize_t got = 0; out >= 0 && (got = ::read(in, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    writeAll(out, chunk, size_t(got));
  }
  if (out >= 0) ::close(out);
  ::close(in);
}

}  // namespace

// Gives module name plus offset from its load base, which stays the same between runs although the
// base moves: base 0x7f0000000000 and address 0x7f0000001a2c give "name+0x1a2c". An address in no
// known module is printed raw, and null as "0x0".
void describeAddress(const void* address, char* out, size_t size) {
  if (!out || size == 0) return;
  LineBuffer text(out, size);
  Dl_info module{};
  if (address && dladdr(address, &module) != 0 && module.dli_fname && module.dli_fname[0]) {
    const char* name = module.dli_fname;
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    const auto offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module.dli_fbase);
    text.text(name).text("+0x").hex(offset, 1);
  } else {
    text.text("0x").hex(reinterpret_cast<uintptr_t>(address), 1);
  }
}

void writeCrashReport(const char* cause, const CrashException* exception) {
  DiagnosticsState& state = diagnosticsState();
  const pid_t self = gettid();
  // The first caller gets 0 and writes the report. Another thread waits, so that its handler does
  // not end the process too early; the writing thread itself, crashing again, returns at once
  // rather than wait for itself.
  if (state.crashOnce.exchange(1) != 0) {
    if (state.crashWriter.load() != self) waitForOtherWriter();
    return;
  }
  state.crashWriter = self;

  // Like the log, a report never goes through a link into another file.
  const int fd =
      ::open(state.crashTextName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  writeAll(fd, state.crashHeader, std::strlen(state.crashHeader));

  char lineData[1024];
  // Cutting the cause to 511 characters leaves room in the line for its prefix and newline, so the
  // line break is not lost.
  char causeData[512];
  LineBuffer causeText(causeData, sizeof causeData);
  causeText.text(cause);
  writeLine(fd,
            LineBuffer(lineData, sizeof lineData).text("crash: ").text(causeText.str()).text("\n"));

  char where[300];
  if (exception) {
    describeAddress(exception->address, where, sizeof where);
    writeLine(fd, LineBuffer(lineData, sizeof lineData)
                      .text("exception 0x")
                      .hex(exception->code, 8)
                      .text(" at ")
                      .text(where)
                      .text("\n"));
  }

  void* frames[kMaxFrames];
  // The trace starts in this function, so the first entries are the reporting code and the crash
  // site comes further down.
  const int count = backtrace(frames, kMaxFrames);
  writeAll(fd, "stack:\n", 7);
  for (int i = 0; i < count; ++i) {
    describeAddress(frames[i], where, sizeof where);
    writeLine(fd, LineBuffer(lineData, sizeof lineData)
                      .text("  #")
                      .twoDigits(static_cast<unsigned>(i))
                      .text(" ")
                      .text(where)
                      .text("\n"));
  }
  ::close(fd);
  // The report is already complete and closed, so trouble while copying the log cannot damage it.
  copyLogTail(state.logName, state.crashLogName);
}

void installCrashHandlers() {
  // The first backtrace loads the unwinder, which allocates: do it now, not
  // in a signal handler.
  void* warmUp[1];
  backtrace(warmUp, 1);

  stack_t alternate{};
  alternate.ss_sp = gAlternateStack;
  alternate.ss_size = sizeof gAlternateStack;
  // An alternate stack belongs to the calling thread alone; handlers on a thread without one run
  // on its normal stack.
  sigaltstack(&alternate, nullptr);

  std::set_terminate(onTerminate);

  struct sigaction fault {};
  fault.sa_sigaction = onUnhandledException;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Nothing extra is blocked, so a different fault during reporting enters a handler again on the
  // same thread.
  sigemptyset(&fault.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &fault, nullptr);

  struct sigaction abortAction {};
  abortAction.sa_handler = onAbortSignal;
  abortAction.sa_flags = SA_ONSTACK;
  sigemptyset(&abortAction.sa_mask);
  sigaction(SIGABRT, &abortAction, nullptr);
}

std::vector<std::string> listCrashReports() {
  const DiagnosticsState& state = diagnosticsState();
  if (state.crashFolder.empty()) return {};
  std::vector<std::pair<fs::file_time_type, std::string>> reports;
  std::error_code ec;
  fs::directory_iterator it(state.crashFolder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    // Only the top level is read, so reports moved to "handled" no longer appear.
    if (entry.extension() != ".txt") continue;
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    const std::string path = state.crashFolder + "/" + entry.filename().string();
    // This run's own report is left out. The comparison is on text, so the path must be joined
    // just as crashTextName was.
    if (path == state.crashTextName) continue;
    std::error_code timeError;
    fs::file_time_type written = fs::last_write_time(entry, timeError);
    // A report whose time cannot be read is kept and sorts last.
    if (timeError) written = fs::file_time_type::min();
    reports.emplace_back(written, path);
  }
  // Newest first; equal times fall back to the name, whose stamp sorts by time.
  std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<std::string> paths;
  for (auto& report : reports) paths.push_back(std::move(report.second));
  return paths;
}

void markCrashHandled(const std::string& path) {
  const DiagnosticsState& state = diagnosticsState();
  if (state.crashFolder.empty() || path.empty()) return;
  const fs::path handled = fs::path(state.crashFolder) / "handled";
  std::error_code ec;
  fs::create_directories(handled, ec);
  const fs::path text(path);
  // Failures are ignored; a report that could not be moved stays in the folder and is listed
  // again.
  fs::rename(text, handled / text.filename(), ec);
  fs::path dump = text;
  dump.replace_extension(".dmp");
  std::error_code dumpError;
  if (fs::exists(dump, dumpError)) fs::rename(dump, handled / dump.filename(), dumpError);
  // Works from the path's text alone, so it still holds after the report has moved: "run1.txt"
  // gives "run1.log".
  const fs::path log = crashLogPath(path);
  std::error_code logError;
  if (fs::exists(log, logError)) fs::rename(log, handled / log.filename(), logError);
}

std::string crashLogPath(const std::string& reportPath) {
  return fs::path(reportPath).replace_extension(".log").string();
}

}  // namespace tarvane
