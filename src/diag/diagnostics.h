#pragma once

#include <string>

namespace tarvane {

// Start-up of diagnostics for a run with a window, once the user folders are
// known: below root (UTF-8) it keeps the previous log as
// "Logs/tarvane.prev.log", opens "Logs/tarvane.log", notes an unclean end of
// the previous run by the "session.lock" it left, writes a new lock file,
// prepares and installs the crash capture ("Crashes") and logs the start
// line. No file here is written through a symbolic link. A log or lock that
// cannot be used, or an old log that cannot move aside, is said on standard
// error; the run goes on.
// Call once, on the interface thread.
void initDiagnostics(const std::string& root);

// Logs "clean exit" and removes the lock file: the last call of a normal run.
void markCleanExit();

// Removes this run's lock file without claiming a clean exit: a start that
// fails before the window opens has nothing of the user's to lose, so the
// next start need not report an unclean end.
void removeSessionLock();

// Logs "FATAL: <title>: <text>" and, unless TARVANE_HIDDEN or
// TARVANE_NO_DIALOGS is set, shows a blocking error box (zenity, when it is
// on PATH and DISPLAY is set). Returns when the box is closed; the caller
// ends the process.
void showFatalError(const std::string& title, const std::string& text);

// Whether a lock file of an earlier run was found at start-up, left by a
// run that no longer holds it.
bool previousSessionUnclean();
// Whether this run owns the user's session: true unless another run of the
// program held the lock file when initDiagnostics ran (and before it).
bool ownsSession();
std::string logFilePath();
std::string diagnosticsRoot();

}  // namespace tarvane
