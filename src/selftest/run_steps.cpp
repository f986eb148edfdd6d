/*
 * Starts a self-test run, makes and removes its temporary folder, and ends an automatic run that
 * hangs. The run stamps each step with its name and time, and a detached thread compares the
 * latest stamp with the stall limit. The name is guarded by a mutex, the time is atomic.
 */
#include "selftest/run_steps.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "diag/log.h"
#include "editor/autosave.h"

namespace tarvane {

namespace {

std::mutex& stepMutex() {
  static std::mutex mutex;
  return mutex;
}

// Access needs stepMutex held.
std::string& stepText() {
  static std::string text = "starting";
  return text;
}

std::atomic<double>& lastStamp() {
  static std::atomic<double> seconds{0.0};
  return seconds;
}

}  // namespace

void stampStep(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(stepMutex());
    stepText() = text;
  }
  lastStamp().store(steadySeconds());
}

std::string currentStep() {
  std::lock_guard<std::mutex> lock(stepMutex());
  return stepText();
}

double lastStampSeconds() { return lastStamp().load(); }

double stallLimitSeconds() {
  const char* value = std::getenv("TARVANE_SELFTEST_STALL");
  // Text that is not a number reads as 0.
  return value ? std::atof(value) : 300.0;
}

void selfTestWatchdog() {
  const double limit = stallLimitSeconds();
  for (;;) {
    // Looking every 5 seconds means a 300 s stall is noticed up to about 5 s late.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (steadySeconds() - lastStamp().load() > limit) break;
  }
  // Held to the end, so that no stamp changes the step being reported.
  stepMutex().lock();
  // Reads the text directly: currentStep would lock the mutex this thread already holds.
  logMessage("self-test STUCK for %.0f s at: %s", limit, stepText().c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // Skips destructors and exit handlers, which could hang on the stuck thread; hence the flushes
  // above.
  std::_Exit(4);
}

std::filesystem::path makeSelfTestFolder(std::string* error) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    if (error) *error = "no temporary folder: " + ec.message();
    return {};
  }
  std::string pattern = (temp / "tarvane-self-test-XXXXXX").string();
  // mkdtemp puts the unique name into the pattern itself.
  if (!mkdtemp(pattern.data())) {
    if (error) *error = "cannot make a folder in " + temp.string() + ": " + std::strerror(errno);
    return {};
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H%M%S", &local);
  const std::filesystem::path folder =
      std::filesystem::path(pattern) /
      std::filesystem::path(std::string("Tarvane self-test Ünïcødé 地図 ") + stamp);
  std::filesystem::create_directories(folder / "shots", ec);
  return folder;
}

void removeSelfTestFolder(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.has_parent_path()) return;
  std::error_code ec;
  // Removes the parent, the unique folder mkdtemp made; pass only a path from makeSelfTestFolder,
  // or its siblings go too.
  std::filesystem::remove_all(folder.parent_path(), ec);
}

bool beginSelfTestRun(SelfTestState& state, std::string* error) {
  logMessage("self-test starting%s", state.automatic ? " (automatic)" : "");
  if (state.automatic) {
    // Stamped before the thread starts, so that idle time is not counted from 0.
    stampStep("starting");
    std::thread(selfTestWatchdog).detach();
  }
  state.tempDir = makeSelfTestFolder(error);
  return !state.tempDir.empty();
}

}  // namespace tarvane
