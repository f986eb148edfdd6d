#pragma once

// The Scenarios panel's "Export and run": the .xosc bundle written from the
// panel, and esmini, the outside OpenSCENARIO player, found and started on
// it, in a window of its own or as a headless check whose output the panel
// sums up.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/program_runs.h"

namespace tarvane {

class Editor;
struct Scenario;

inline constexpr const char* kEsminiNotStarted = "could not start esmini";
// The line a check adds when the player ended badly: then "with code N" or "on signal N".
inline constexpr const char* kEsminiEndedBadly = "esmini ended ";
inline constexpr const char* kEsminiNotFound =
    "esmini not found: set its folder (from esmini's releases on GitHub).";
inline constexpr float kScenarioExportSeconds = 6.0f;

// "<export folder>/<map stem>_<scenario name>.xosc": the stem "untitled"
// for a map without a path, every byte of the name other than an ASCII
// letter or digit as "_".
std::string scenarioExportPathFor(const std::string& exportFolder, const std::string& documentPath,
                                  const std::string& scenarioName);
// The folder the variants of the .xosc path go to: its folder, its stem + "_variants".
std::string scenarioVariantsFolder(const std::string& xoscPath);

// The folder's "bin" holds an entry "esmini" or "esmini.exe", of any kind;
// an error while looking counts as absent.
bool isEsminiFolder(const std::string& folder);
// The player in the folder: bin/esmini when that entry exists, else bin/esmini.exe.
std::string esminiProgram(const std::string& folder);
// Where a downloaded esmini is looked for: "tarvane-validate" in the
// system's temporary folder.
std::string esminiSearchFolder();
// True when every path from the search folder down to the program, both
// ends included, belongs to this user and none of them is writable by the
// group or others: anyone else could have planted what runs.
bool esminiCandidateTrusted(const std::string& searchFolder, const std::string& candidate);
// The settings' folder when it is an esmini folder; else the first entry of
// the search folder, in listing order, that is a folder named "esmini-..."
// whose "esmini" is an esmini folder and is trusted: that "esmini"; else "".
std::string locateEsminiIn(const std::string& settingsFolder, const std::string& searchFolder);
std::string locateEsmini(const Editor& editor);

// The two runs: the player started in the .xosc's folder with the .xosc's
// absolute path as its last argument; the check asks it to report collisions.
ProgramCommand esminiWindowCommand(const std::string& program, const std::string& xoscPath);
ProgramCommand esminiCheckCommand(const std::string& program, const std::string& xoscPath);
// The headless check's body: the output, or kEsminiNotStarted; a player
// that ended with a code other than 0 or on a signal adds a line saying so.
std::string runEsminiCheck(const ProgramCommand& command);

// What the panel shows of a check's output. The player tags its lines
// "[<time>] [<level>] ..." (the time may be empty): a tag of error or warn
// counts, whatever words the message holds, and a warning or error about a
// collision is a collision. A line without a tag counts by its words
// "error" and "warning" (any case) and is a collision when it names one.
// Kept, as written: the counted lines and those that say "quit". The
// player's warnings that it does not know the user data of our own
// markings count for nothing. A check
// that could not start, or whose player ended badly, is one error.
struct EsminiSummary {
  int32_t errors = 0;
  int32_t warnings = 0;
  int32_t collisions = 0;
  std::vector<std::string> lines;
};
EsminiSummary summariseEsminiOutput(const std::string& output);
// A run with errors or collisions did not pass.
inline bool esminiCheckFailed(const EsminiSummary& summary) {
  return summary.errors > 0 || summary.collisions > 0;
}
// "esmini: N errors, M warnings", then ", K collisions" when there were any.
std::string esminiSummaryText(const EsminiSummary& summary);

// ---- The panel's actions; each says on the status line how it went ----

// exportPath set afresh when it is empty or when asked (the panel shown anew).
void settleScenarioExportPath(Editor& editor, const Scenario& scenario, bool afresh);
// Validates a stale map, then writes the bundle to exportPath (its folder
// made first); the status line names the path, or the failure.
bool exportScenarioFromPanel(Editor& editor, const Scenario& scenario);
// Every variant as its own scenario in scenarioVariantsFolder(exportPath).
bool exportScenarioVariantsFromPanel(Editor& editor, const Scenario& scenario);
// Exports, then starts the player in a window and returns at once.
bool runScenarioInEsmini(Editor& editor, const Scenario& scenario, const std::string& esminiFolder);
// Exports, then starts the headless check on a thread of its own.
bool checkScenarioInEsmini(Editor& editor, const Scenario& scenario,
                           const std::string& esminiFolder);
// Takes a finished check's output without waiting; true while it still runs.
bool pollEsminiCheck(Editor& editor);
// Stores the folder in the settings and writes them at once.
void setEsminiFolder(Editor& editor, const std::string& folder);

}  // namespace tarvane
