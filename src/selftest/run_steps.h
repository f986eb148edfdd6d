#pragma once

#include <filesystem>
#include <string>

#include "selftest/self_test_state.h"

namespace tarvane {

// The watchdog of an automatic run: the last step announced and when.
// Stamps come from the interface thread; the watchdog thread reads them.
void stampStep(const std::string& text);
std::string currentStep();
double lastStampSeconds();
// Seconds without a stamp after which the watchdog ends the process: 300,
// or the value of TARVANE_SELFTEST_STALL read as atof reads it.
double stallLimitSeconds();
// Checks every 5 s; once the limit passed without a stamp it logs
// "self-test STUCK for <limit> s at: <step>" and ends the process with
// exit code 4. Never returns.
[[noreturn]] void selfTestWatchdog();

// The run's working folder: a private folder (mode 0700) made afresh in
// the system's temporary folder, holding "Tarvane self-test Ünïcødé 地図
// HHMMSS" with its "shots". Another user cannot plant or link the names,
// and two runs in the same second keep apart. Empty, with the error, when
// the private folder cannot be made.
std::filesystem::path makeSelfTestFolder(std::string* error);
// Removes the working folder and its private parent, ignoring errors.
void removeSelfTestFolder(const std::filesystem::path& folder);

// The start of a run: the log line, in automatic mode the first stamp and
// the watchdog thread (detached), and the working folder in tempDir. False
// with the error when there is no working folder.
bool beginSelfTestRun(SelfTestState& state, std::string* error);

}  // namespace tarvane
