#include "diag/diagnostics.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "diag/diagnostics_state.h"
#include "diag/log.h"
#include "diag/version.h"

extern char** environ;

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr size_t kInstanceLogsKept = 8;

bool envSet(const char* name) { return std::getenv(name) != nullptr; }

// Runs "zenity --error" with an argument vector and waits until the user
// closes it. Markup is off: the text may hold paths with "<" or "&".
void showErrorBox(const std::string& title, const std::string& text) {
  const std::string titleArg = "--title=" + title;
  const std::string textArg = "--text=" + text;
  std::vector<char*> argv = {
      const_cast<char*>("zenity"),        const_cast<char*>("--error"),
      const_cast<char*>("--no-markup"),   const_cast<char*>(titleArg.c_str()),
      const_cast<char*>(textArg.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "zenity", nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Says on standard error that a name among the logs is not a log: the log
// file is not open yet, and a pipe or device there must not stop the start.
void skipNotALog(const std::string& path) {
  std::fprintf(stderr, "skipped %s: not a regular file\n", path.c_str());
}

// The same for a symbolic link, which is never written through: the file it
// names may be anyone's.
void skipLink(const std::string& path) {
  std::fprintf(stderr, "skipped %s: a symbolic link\n", path.c_str());
}

// The lock file is held with flock for the whole run, and the kernel lets
// go of it however the process ends. Held by another process: a second
// window of the program runs, which leaves the file, and the first one's
// autosave, alone. A file left behind that nobody holds is an unclean end.
// Where locks cannot be taken at all the run counts as the owner.
void takeSessionLock(DiagnosticsState& state) {
  std::error_code ec;
  const bool existed = fs::exists(state.lockPath, ec);
  if (state.lockFd >= 0) ::close(state.lockFd);
  // A link there is not followed: the time would go into the file it names.
  state.lockFd = ::open(state.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (state.lockFd < 0 && errno == ELOOP) skipLink(state.lockPath);
  state.ownsSession = true;
  if (state.lockFd >= 0 && ::flock(state.lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(state.lockFd);
    state.lockFd = -1;
    state.ownsSession = false;
    state.previousRunUnclean = false;
    return;
  }
  state.previousRunUnclean = existed;
  if (state.lockFd < 0) return;
  const std::string line = localTimeText("%Y-%m-%d %H:%M:%S") + "\n";
  // The start time is only a note: a failed write changes nothing.
  if (::ftruncate(state.lockFd, 0) == 0) {
    const ssize_t written = ::pwrite(state.lockFd, line.data(), line.size(), 0);
    (void)written;
  }
}

// A log name of this run beside the owner: "tarvane-" and the process id,
// with "-2", "-3", ... when a closed run of the same id left its log.
std::string freshInstanceLog(const std::string& logs, long processId) {
  const std::string base = logs + "/tarvane-" + std::to_string(processId);
  std::error_code ec;
  std::string path = base + ".log";
  // A link is a name taken too, even when it names nothing.
  for (int n = 2; fs::exists(fs::symlink_status(path, ec)) && n < 100; ++n)
    path = base + "-" + std::to_string(n) + ".log";
  return path;
}

// Opens a log without waiting: a FIFO's open would block until its other
// end opens. Returns -1, and says so, when the path names no regular file
// or is a symbolic link.
int openLog(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // A FIFO without a reader refuses a non-blocking open for writing.
    if (errno == ENXIO) skipNotALog(path);
    if (errno == ELOOP) skipLink(path);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    skipNotALog(path);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Whether another process holds the lock of a log: its run still writes it.
bool logInUse(const std::string& path) {
  const int fd = openLog(path, O_RDONLY);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// The logs of runs beside the owner that have ended: the newest few stay
// for a look after a crash; those of running runs are never touched.
void pruneInstanceLogs(const std::string& logs) {
  std::vector<std::pair<fs::file_time_type, std::string>> ended;
  std::error_code ec;
  for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("tarvane-", 0) != 0 || it->path().extension() != ".log") continue;
    const std::string path = it->path().string();
    std::error_code kindError;
    const fs::file_status kind = it->symlink_status(kindError);
    if (fs::is_symlink(kind)) {
      skipLink(path);
      continue;
    }
    if (!fs::is_regular_file(kind)) {
      skipNotALog(path);
      continue;
    }
    if (logInUse(path)) continue;
    std::error_code timeError;
    ended.emplace_back(fs::last_write_time(path, timeError), path);
  }
  if (ended.size() <= kInstanceLogsKept) return;
  std::sort(ended.begin(), ended.end(), std::greater<>());
  for (size_t i = kInstanceLogsKept; i < ended.size(); ++i) fs::remove(ended[i].second, ec);
}

}  // namespace

void initDiagnostics(const std::string& root) {
  DiagnosticsState& state = diagnosticsState();
  state.root = root;
  while (state.root.size() > 1 && state.root.back() == '/') state.root.pop_back();

  std::error_code ec;
  fs::create_directories(state.root + "/Logs", ec);
  fs::create_directories(state.root + "/Crashes", ec);

  state.crashFolder = state.root + "/Crashes";
  state.lockPath = state.root + "/session.lock";
  takeSessionLock(state);

  // The session's owner keeps "tarvane.log", and its previous one, whose run
  // has ended since the owner holds the lock. A run beside it writes a log
  // of its own and holds a lock on it, so that no start takes it while it
  // runs.
  const std::string logs = state.root + "/Logs";
  if (state.ownsSession) {
    state.logPath = logs + "/tarvane.log";
    const std::string previous = logs + "/tarvane.prev.log";
    // Whatever stands there moves aside by its name; a link is not followed.
    if (fs::exists(fs::symlink_status(state.logPath, ec))) {
      fs::rename(state.logPath, previous, ec);
      if (ec)
        std::fprintf(stderr, "could not move %s to %s: %s\n", state.logPath.c_str(),
                     previous.c_str(), ec.message().c_str());
    }
  } else {
    state.logPath = freshInstanceLog(logs, long(::getpid()));
  }
  pruneInstanceLogs(logs);

  {
    std::lock_guard<std::mutex> lock(state.logMutex);
    if (state.logFile) std::fclose(state.logFile);
    // Close-on-exec: a dialog or checker started later must not hold the log.
    const int fd = openLog(state.logPath, O_WRONLY | O_CREAT | O_TRUNC);
    state.logFile = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (fd >= 0 && !state.logFile) ::close(fd);
    if (state.logFile && !state.ownsSession) ::flock(::fileno(state.logFile), LOCK_EX | LOCK_NB);
  }

  const std::string stamp = localTimeText("%Y%m%d-%H%M%S");
  const std::string base = state.crashFolder + "/crash-" + stamp;
  std::snprintf(state.crashTextName, sizeof state.crashTextName, "%s.txt", base.c_str());
  std::snprintf(state.crashLogName, sizeof state.crashLogName, "%s.log", base.c_str());
  std::snprintf(state.logName, sizeof state.logName, "%s",
                state.logFile ? state.logPath.c_str() : "");

  const std::string header = std::string(kProductName) + " " + kVersionText + " (" + kBuildDate +
                             ")\nstarted: " + localTimeText("%Y-%m-%d %H:%M:%S") + "\n";
  std::snprintf(state.crashHeader, sizeof state.crashHeader, "%s", header.c_str());

  installCrashHandlers();

  logMessage("%s %s (%s) starting%s", kProductName, kVersionText, kBuildDate,
             state.previousRunUnclean ? "; the previous session did not exit cleanly" : "");
}

void markCleanExit() {
  logMessage("clean exit");
  removeSessionLock();
}

void removeSessionLock() {
  DiagnosticsState& state = diagnosticsState();
  // Another run's lock is not ours to remove.
  if (!state.ownsSession) return;
  std::error_code ec;
  if (!state.lockPath.empty()) fs::remove(state.lockPath, ec);
}

bool ownsSession() { return diagnosticsState().ownsSession; }

void showFatalError(const std::string& title, const std::string& text) {
  logMessage("FATAL: %s: %s", title.c_str(), text.c_str());
  if (envSet("TARVANE_HIDDEN") || envSet("TARVANE_NO_DIALOGS")) return;
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) return;
  showErrorBox(title, text + "\n\nDetails are in the log:\n" + diagnosticsState().logPath);
}

bool previousSessionUnclean() { return diagnosticsState().previousRunUnclean; }

std::string logFilePath() { return diagnosticsState().logPath; }

std::string diagnosticsRoot() { return diagnosticsState().root; }

}  // namespace tarvane
