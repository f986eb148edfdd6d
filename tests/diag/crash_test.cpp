/*
 * Crashes child processes on purpose and reads what they leave on disk: a crash text, the end of
 * the log and the session lock. Each death test forks, calls initDiagnostics on a temporary home
 * in the child and triggers a fault there; the parent checks exit code 3 and then the files. The
 * report listing is tested the same way through runInChild, with its results passed back in a
 * file. Diagnostics are started only in children here, so the test process itself keeps none of
 * their hooks.
 */
#include "diag/crash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "diag/diagnostics.h"
#include "diag/diagnostics_state.h"
#include "diag/log.h"
#include "support/temp_folder.h"
#include "support/text_lines.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// Faults made on purpose; the sanitizers must not catch them first.
#define REAL_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

// Both the pointer and what it points to are volatile, so the compiler can neither see that the
// address is null nor drop the store.
REAL_FAULT void writeThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

// Being volatile, it has to be read on every call, so the compiler cannot conclude that the
// recursion never ends.
volatile bool gNeverTrue = false;

// Each frame holds at least 4096 bytes, so an 8 MiB stack is gone in under 2048 calls. Using pad
// after the call keeps it from becoming a tail call, which would loop without using any stack.
REAL_FAULT int recurseForever(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (gNeverTrue) return 0;
  return recurseForever(depth + 1) + pad[0];
}

#if defined(__x86_64__)
// Integer division by zero traps on x86-64 but gives 0 on some other processors, hence the
// condition around it. The volatile operands keep the division from being worked out at compile
// time.
REAL_FAULT void divideByZero() {
  volatile int zero = 0;
  volatile int numerator = 1000;
  volatile int result = numerator / zero;
  (void)result;
}
#endif

// An exception that leaves a thread's function ends in std::terminate, so join() never returns and
// nothing could catch it here.
void throwOnAThread() {
  std::thread([] { throw std::runtime_error("boom"); }).join();
}

void crashOnTwoThreads() {
  std::atomic<int> ready{0};
  auto crash = [&ready] {
    ++ready;
    // Each thread spins until both have arrived, so that the two faults come as close together as
    // possible. The report must still be a single one.
    while (ready < 2) {
    }
    writeThroughNull();
  };
  std::thread a(crash), b(crash);
  a.join();
  b.join();
}

// The pattern is a regular expression searched for in the child's standard error; an empty one
// accepts whatever was written.
struct CrashCase {
  const char* name;
  void (*trigger)();
  const char* logPattern;     // in standard error
  std::string crashLine;      // third line of the report
  const char* exceptionCode;  // fourth line's code, or none for no exception line
};

const CrashCase kCrashCases[] = {
    {"terminate", [] { std::terminate(); }, "fatal: std::terminate", "crash: std::terminate",
     nullptr},
    {"uncaught exception", throwOnAThread, "fatal: uncaught exception: boom",
     "crash: uncaught exception: boom", nullptr},
    {"abort", [] { std::abort(); }, "", "crash: abort", nullptr},
    {"null write", writeThroughNull, "", "crash: unhandled exception", "0xc0000005"},
    {"stack overflow", [] { recurseForever(0); }, "", "crash: unhandled exception", "0xc0000005"},
    {"two threads", crashOnTwoThreads, "", "crash: unhandled exception", "0xc0000005"},
#if defined(__x86_64__)
    {"division by zero", divideByZero, "", "crash: unhandled exception", "0xc0000094"},
    {"illegal instruction", [] { __builtin_trap(); }, "", "crash: unhandled exception",
     "0xc000001d"},
#endif
};

// Directory order is unspecified, so the names are sorted. For one crash the ".log" then comes
// before the ".txt", which the tests rely on as index 0 and 1.
std::vector<std::string> entryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(CrashCapture, EveryCauseLeavesOneReportAndExitCode3) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the parent's folder
  for (const CrashCase& c : kCrashCases) {
    SCOPED_TRACE(c.name);
    // A new home for each case means that the two files found belong to this crash alone.
    TempFolder home;
    EXPECT_EXIT(
        {
          initDiagnostics(home.str());
          c.trigger();
        },
        testing::ExitedWithCode(3), c.logPattern);

    // The crash text, and the tail of the run's log beside it.
    const std::vector<std::string> names = entryNames(home / "Crashes");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(crash-\d{8}-\d{6}\.txt)"))) << names[1];
    // Dropping the four characters of ".txt" leaves the stem that both files must share.
    EXPECT_EQ(names[0], names[1].substr(0, names[1].size() - 4) + ".log");
    // This run logs so little that the tail is the whole log.
    EXPECT_EQ(readText(home / ("Crashes/" + names[0])), readText(home / "Logs/tarvane.log"));
    const std::vector<std::string> report = lines(readText(home / ("Crashes/" + names[1])));
    ASSERT_GE(report.size(), 5u);
    EXPECT_EQ(report[0], "Tarvane 0.9.0 (2026-10-30)");
    EXPECT_TRUE(
        std::regex_match(report[1], std::regex(R"(started: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << report[1];
    EXPECT_EQ(report[2], c.crashLine);
    // The line with the exception is optional: "stack:" is at index 4 when there is a code and at
    // index 3 when there is none.
    size_t next = 3;
    if (c.exceptionCode) {
      EXPECT_TRUE(
          std::regex_match(report[3], std::regex(std::string("exception ") + c.exceptionCode +
                                                 R"( at tarvane_diag_tests\+0x[0-9a-f]+)")))
          << report[3];
      ++next;
    }
    EXPECT_EQ(report[next], "stack:");
    // The next check joins the first two frames, so both must exist.
    ASSERT_GT(report.size(), next + 2);
    // The writer's own frame leads (a sanitizer's interceptor may come first).
    EXPECT_TRUE(std::regex_match(report[next + 1] + report[next + 2],
                                 std::regex(R"(.*#0[01] tarvane_diag_tests\+0x[0-9a-f]+.*)")))
        << report[next + 1];
    for (size_t i = next + 1; i < report.size(); ++i)
      EXPECT_TRUE(std::regex_match(report[i], std::regex(R"(  #\d\d (\S+\+)?0x[0-9a-f]+)")))
          << report[i];
    // Every line after the heading is a frame, and the stack is cut at 64 of them. Without that
    // limit the endless recursion would fill the report.
    EXPECT_LE(report.size() - next - 1, 64u);
    // The run never ended cleanly: the next start must know.
    EXPECT_TRUE(fs::exists(home / "session.lock"));
  }
}

// A link planted at one of this run's report names leads nowhere: the file
// it names keeps what it held.
TEST(CrashCapture, AReportNeverWritesThroughALink) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool textLinked : {true, false}) {
    SCOPED_TRACE(textLinked ? "crash text" : "log tail");
    TempFolder home;
    TempFolder elsewhere;
    const std::string kept = elsewhere.file("kept", "mine\n");
    // The report names are known only after start-up, so the child plants the link itself, between
    // initDiagnostics and the crash.
    EXPECT_EXIT(
        {
          initDiagnostics(home.str());
          const DiagnosticsState& state = diagnosticsState();
          fs::create_symlink(kept, textLinked ? state.crashTextName : state.crashLogName);
          std::abort();
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(readText(kept), "mine\n");
    // The other name is written when the crash text is.
    size_t files = 0;
    // Links are not counted. With the text linked nothing is written, not even the log, so 0; with
    // only the log linked the text is still written, so 1.
    for (const std::string& name : entryNames(home / "Crashes"))
      files += fs::is_symlink(home / ("Crashes/" + name)) ? 0 : 1;
    EXPECT_EQ(files, textLinked ? 0u : 1u);
  }
}

TEST(CrashCapture, AddressesNameTheirModule) {
  char text[300];
  describeAddress(reinterpret_cast<const void*>(&writeThroughNull), text, sizeof text);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(tarvane_diag_tests\+0x[0-9a-f]+)"))) << text;
  describeAddress(reinterpret_cast<const void*>(&std::abort), text, sizeof text);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(libc\.so\.6\+0x[0-9a-f]+)"))) << text;
  // No module holds this address, so it is written as a bare number.
  describeAddress(reinterpret_cast<const void*>(0x10), text, sizeof text);
  EXPECT_STREQ(text, "0x10");
  // A buffer of 8 holds seven characters and the terminator, so the module's name is cut to
  // "tarvane".
  describeAddress(reinterpret_cast<const void*>(&writeThroughNull), text, 8);
  EXPECT_STREQ(text, "tarvane");
}

TEST(CrashReports, NothingBeforeStartUp) {
  EXPECT_TRUE(listCrashReports().empty());
  markCrashHandled("/tmp/whatever.txt");  // no crash folder yet: nothing moves
}

TEST(CrashReports, ListedNewestFirstAndMovedAsideWhenHandled) {
  using namespace std::chrono_literals;
  TempFolder home;
  const std::string older = home.file("Crashes/crash-20260101-100000.txt");
  const std::string newer = home.file("Crashes/crash-20260102-100000.txt");
  const std::string newest = home.file("Crashes/crash-20260103-100000.txt");
  // The next three have no listing of their own. Two share a stem with a report and must move with
  // it; the dump from 2025 has no text beside it, so it is neither listed nor moved.
  home.file("Crashes/crash-20260102-100000.dmp");
  home.file("Crashes/crash-20260101-100000.log");
  home.file("Crashes/crash-20251231-100000.dmp");
  home.file("Crashes/handled/crash-20251230-100000.txt");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(older, now - 3h);
  fs::last_write_time(newer, now - 2h);
  fs::last_write_time(newest, now - 1h);
  const std::string listed = home / "listed";

  const ChildRun run = runInChild([&] {
    initDiagnostics(home.str());
    // A report under the current run's own name must not be listed, since it is not left over from
    // an earlier run.
    std::ofstream(diagnosticsState().crashTextName) << "this run's own";
    std::ofstream out(listed);
    for (const std::string& path : listCrashReports()) out << path << "\n";
    // Handled in another order than listed, so moving a report cannot depend on its place in the
    // list.
    markCrashHandled(newer);
    markCrashHandled(older);
    markCrashHandled(older);  // already gone: silently nothing
    out << "--\n";
    for (const std::string& path : listCrashReports()) out << path << "\n";
    return 0;
  });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readText(listed), newest + "\n" + newer + "\n" + older + "\n--\n" + newest + "\n");
  // The two handled reports arrive with their companion files, and the one that was there before
  // stays.
  EXPECT_EQ(entryNames(home / "Crashes/handled"),
            (std::vector<std::string>{"crash-20251230-100000.txt", "crash-20260101-100000.log",
                                      "crash-20260101-100000.txt", "crash-20260102-100000.dmp",
                                      "crash-20260102-100000.txt"}));
  EXPECT_TRUE(fs::exists(home / "Crashes/crash-20251231-100000.dmp"));
}

// A run beside the session's owner logs to a file of its own: its crash
// carries that log, not the owner's, and only the log's end.
TEST(CrashCapture, ARunBesideTheOwnerKeepsItsOwnLogWithItsReport) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempFolder home;
  home.file("Logs/tarvane.log", "the owner's line\n");
  // This process holds the session: the crashing run is the one beside it.
  const int lock = ::open((home / "session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  // The lock belongs to this open file, not to the process, so a separate open of session.lock in
  // the forked child still finds it taken.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  // 200 lines of 1000 characters make at least 200000 bytes.
  const std::string filler(1000, 'f');
  EXPECT_EXIT(
      {
        initDiagnostics(home.str());
        for (int i = 0; i < 200; ++i) logMessage("%s", filler.c_str());  // past the tail's size
        logMessage("the run beside");
        std::abort();
      },
      testing::ExitedWithCode(3), "");
  ::close(lock);

  // The other run's log name is not known beforehand, so it is whichever log is not the owner's.
  std::string logName;
  for (const std::string& name : entryNames(home / "Logs"))
    if (name != "tarvane.log") logName = name;
  ASSERT_FALSE(logName.empty());
  const std::string ownLog = readText(home / ("Logs/" + logName));
  // The log must be longer than the tail, or the subtraction below would wrap around and the test
  // would show no cutting.
  ASSERT_GT(ownLog.size(), kCrashLogTailBytes);
  const std::vector<std::string> names = entryNames(home / "Crashes");
  ASSERT_EQ(names.size(), 2u);
  const std::string tail = readText(home / ("Crashes/" + names[0]));
  EXPECT_EQ(tail, ownLog.substr(ownLog.size() - kCrashLogTailBytes));
  // crashLogPath must lead from the crash text to the log beside it.
  EXPECT_EQ(readText(crashLogPath(home / ("Crashes/" + names[1]))), tail);
}
