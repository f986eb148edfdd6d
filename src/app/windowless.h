#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// The windowless map commands ("--export", "--validate", "--fix",
// "--run-scenario", "--variants", "--critical", "--info", "--presets",
// "--help-cli") and the option grammar every windowless command shares.
// Results go to standard output; errors, usage lines and the help to
// standard error. Exit codes: 0 success, 1 failure, 2 usage error.

// Readies the heap of a process that runs one windowless command and ends:
// it grows in large steps advised to come in huge pages and keeps what is
// freed. A large map's tables filled fresh memory a 4 KiB page fault at a
// time, which cost about a third of a large export. Call before the first
// large allocation; glibc only, a no-op elsewhere.
void prepareWindowlessHeap();

// True for exactly the commands that runWindowlessCommand runs.
bool isWindowlessCommand(const std::string& command);
// Runs the command of argv[1] against the resource root; returns the exit code.
int runWindowlessCommand(int argc, const char* const* argv, const std::string& root);
// Writes the help text to standard error; returns 2.
int printCliHelp();

// The argument after the first argv[i] (first <= i < argc - 1) equal to the
// name, verbatim; the fallback when the option is absent or stands last.
std::string cliOption(int argc, const char* const* argv, int first, const char* name,
                      const char* fallback);
// True when some argv[i] (first <= i < argc) equals the name.
bool cliFlag(int argc, const char* const* argv, int first, const char* name);
// The minor number of "major.minor" (1.7 -> 7, 1.8.1 -> 8); the fallback for
// an empty text or one without a point.
int32_t parseMinorVersion(const std::string& version, int32_t fallback);
// Byte comparison; callers lower-case the text for a case-blind test.
bool endsWith(const std::string& text, const std::string& suffix);
// "error" for 0, "warning" for 1, "note" for anything else.
const char* severityName(int32_t severity);

// Lets the geometry cache find street lights, trees and signals in the
// scanned asset catalogue.
void installAssetLookup();

}  // namespace tarvane
