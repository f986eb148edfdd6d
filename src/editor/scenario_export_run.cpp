/*
 * Carries a scenario from the panel to .xosc files and on to esmini. An export works on the
 * panel's settled exportPath and leaves its result on the status line; both ways of running the
 * player begin with that export and stop if it fails. The windowed run is started and let go,
 * while the headless check runs as a task whose future lies in the panel state. The flag
 * esminiRunning goes up with that task and comes down in the poll, which has to be called until
 * the output has moved to esminiOutput. The summary functions reduce such output to counts and
 * kept lines.
 */
#include "editor/scenario_export_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "online/usage.h"
#include "openscenario/xosc_bundle.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

// lstat does not follow a symbolic link, so a link counts as an entry even when its target is
// gone.
bool entryExists(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0;
}

// The path and what it names both belong to this user, and what it names
// is writable by nobody else.
bool ownedByUserAlone(const fs::path& path) {
  struct stat link {
  }, target{};
  // lstat describes the link itself and stat what it leads to; for a plain file or folder the two
  // agree. The mode is tested on the target alone, since a symbolic link's own mode bits usually
  // read as open to all.
  if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &target) != 0) return false;
  const uid_t me = ::geteuid();
  return link.st_uid == me && target.st_uid == me && (target.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Expects text already in lower case and a lower-case word, and matches inside longer words:
// "errors" holds "error".
bool containsWord(const std::string& lower, const char* word) {
  return lower.find(word) != std::string::npos;
}

std::string lowerAscii(std::string text) {
  // tolower is undefined for negative values other than EOF, which the bytes of UTF-8 text are
  // where char is signed; hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The level of a player's log line "[<time>] [<level>] <message>", the time
// possibly empty: "" when the line has no such tags.
std::string playerLevel(const std::string& line) {
  if (line.empty() || line[0] != '[') return "";
  const size_t time = line.find(']');
  // For "[1.250] [warn] Low" the first "]" is at 6, the level starts at 6 + 3 = 9 and ends before
  // 13: "warn". A line that stops right after the first tag compares an empty rest and is refused.
  if (time == std::string::npos || line.compare(time + 1, 2, " [") != 0) return "";
  const size_t from = time + 3;
  const size_t end = line.find(']', from);
  if (end == std::string::npos || end == from) return "";
  const std::string level = line.substr(from, end - from);
  // A second tag with anything but lower-case letters is no level, so "[1.0] [Error] x" is judged
  // by its words like an untagged line.
  for (const char c : level)
    if (c < 'a' || c > 'z') return "";
  return level;
}

// Shared by the single export and the variants, so that both are written with the same options.
OscOptions panelOscOptions() {
  OscOptions options;
  options.oscMinor = 2;
  options.odrMinor = 6;
  options.simulator.clear();
  return options;
}

// The folder the player starts in and the .xosc as it names it: absolute,
// so that a relative path still names the same file from there.
ProgramCommand esminiCommand(const std::string& program, const std::string& xoscPath,
                             std::vector<std::string> options) {
  // Resolved here, against the editor's own working folder, because the player is started in
  // another one. With the error code a failure does not throw, and the path stays as given.
  std::error_code ec;
  fs::path xosc = fs::absolute(fs::path(xoscPath), ec);
  if (ec) xosc = fs::path(xoscPath);
  ProgramCommand command;
  command.folder = xosc.parent_path().string();
  command.args.push_back(program);
  // The options go between the program and --osc, which keeps the .xosc last.
  for (std::string& o : options) command.args.push_back(std::move(o));
  command.args.push_back("--osc");
  command.args.push_back(xosc.string());
  return command;
}

}  // namespace

std::string scenarioExportPathFor(const std::string& exportFolder, const std::string& documentPath,
                                  const std::string& scenarioName) {
  // "/maps/town.v2.json" with the scenario "Cut in" and the folder "/out" gives
  // "/out/town.v2_Cut_in.xosc": only the last extension is dropped.
  const std::string stem =
      documentPath.empty() ? "untitled" : fs::path(documentPath).stem().string();
  return exportFolder + "/" + stem + "_" + variantBaseName(scenarioName) + ".xosc";
}

std::string scenarioVariantsFolder(const std::string& xoscPath) {
  const fs::path p(xoscPath);
  return (p.parent_path() / (p.stem().string() + "_variants")).string();
}

bool isEsminiFolder(const std::string& folder) {
  // An empty folder would otherwise turn into "/bin/" at the root of the file system.
  if (folder.empty()) return false;
  const std::string bin = folder + "/bin/";
  return entryExists(bin + "esmini") || entryExists(bin + "esmini.exe");
}

std::string esminiProgram(const std::string& folder) {
  const std::string bin = folder + "/bin/";
  // The .exe name comes back even when neither entry exists, so call isEsminiFolder first to know
  // that there is a program.
  return entryExists(bin + "esmini") ? bin + "esmini" : bin + "esmini.exe";
}

std::string esminiSearchFolder() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return ((ec ? fs::path("/tmp") : temp) / "tarvane-validate").string();
}

bool esminiCandidateTrusted(const std::string& searchFolder, const std::string& candidate) {
  const fs::path top(searchFolder);
  // The candidate is the "esmini-..." folder itself; its inner "esmini" is added here, so pass the
  // outer folder and not the inner one.
  const fs::path program(esminiProgram((fs::path(candidate) / "esmini").string()));
  // Compares names only, without touching the disk. A program outside the search folder gives an
  // empty path or one that starts with "..", and the walk below would then not run from top to
  // program.
  const fs::path below = program.lexically_relative(top);
  if (below.empty() || *below.begin() == "..") return false;
  fs::path at = top;
  if (!ownedByUserAlone(at)) return false;
  // Each level is tested, since whoever can write to a folder can swap what lies in it. For
  // "esmini-2/esmini/bin/esmini" that makes four paths below the search folder, after the folder
  // itself.
  for (const fs::path& part : below) {
    at /= part;
    if (!ownedByUserAlone(at)) return false;
  }
  return true;
}

std::string locateEsminiIn(const std::string& settingsFolder, const std::string& searchFolder) {
  if (isEsminiFolder(settingsFolder)) return settingsFolder;
  std::error_code ec;
  // A search folder that does not exist sets ec, so the loop is skipped and the result is "".
  fs::directory_iterator it(searchFolder, ec);
  // A listing that fails part way ends the search.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    // rfind from position 0 is a test for the start of the name. An entry whose kind cannot be
    // read is passed over, with an error code of its own so that the listing goes on.
    if (name.rfind("esmini-", 0) != 0 || !it->is_directory(kindError)) continue;
    const std::string inner = (it->path() / "esmini").string();
    if (isEsminiFolder(inner) && esminiCandidateTrusted(searchFolder, it->path().string()))
      return inner;
  }
  return "";
}

std::string locateEsmini(const Editor& editor) {
  const std::string settings = editor.appConfig ? editor.appConfig->settings.esmini : "";
  return locateEsminiIn(settings, esminiSearchFolder());
}

ProgramCommand esminiWindowCommand(const std::string& program, const std::string& xoscPath) {
  return esminiCommand(program, xoscPath, {"--window", "60", "60", "1280", "720"});
}

ProgramCommand esminiCheckCommand(const std::string& program, const std::string& xoscPath) {
  // The fixed step of 0.05 s frees the run from the wall clock, so the check need not last as long
  // as the scenario.
  return esminiCommand(program, xoscPath,
                       {"--headless", "--fixed_timestep", "0.05", "--collision"});
}

std::string runEsminiCheck(const ProgramCommand& command) {
  std::string output;
  int status = 0;
  if (!runProgramForOutput(command, output, &status)) return kEsminiNotStarted;
  std::string ended;
  // The status is a wait status, not an exit code, so it has to go through these macros. A normal
  // end with code 0 leaves "ended" empty and the output goes back unchanged.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    ended = std::string(kEsminiEndedBadly) + "with code " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    ended = std::string(kEsminiEndedBadly) + "on signal " + std::to_string(WTERMSIG(status));
  if (ended.empty()) return output;
  // The summary recognises the added line only at the start of a line, so an unfinished last line
  // is closed first: "quit" and code 1 give "quit", then "esmini ended with code 1".
  if (!output.empty() && output.back() != '\n') output += '\n';
  return output + ended + "\n";
}

constexpr const char* kForeignUserData = "Unknown userData key: tarvane:";

EsminiSummary summariseEsminiOutput(const std::string& output) {
  EsminiSummary summary;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a line break still counts; a closing line break adds no empty line.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    // These lines are written by runEsminiCheck, not by the player. They have no tag and need not
    // hold the word "error", so they must be caught before the ordinary rules.
    if (line == kEsminiNotStarted || line.rfind(kEsminiEndedBadly, 0) == 0) {
      ++summary.errors;
      summary.lines.push_back(line);
      continue;
    }
    const std::string level = playerLevel(line);
    // The player warns of every user data code it does not know on an
    // object, our own crosswalks' among them: that says nothing of the file.
    if (level == "warn" && line.find(kForeignUserData) != std::string::npos) continue;
    const std::string lower = lowerAscii(line);
    // The player's own tag says what a line is: "[info] Loaded errors.xodr"
    // is no error, "[warn] Collision between Ego and Pedestrian" a warning.
    const bool error = level.empty() ? containsWord(lower, "error") : level == "error";
    const bool warning =
        level.empty() ? containsWord(lower, "warning") : level == "warn" || level == "warning";
    // The player reports a collision twice, when it starts and as
    // "Collision between A and B dissolved" when it ends: one collision.
    const bool collision = containsWord(lower, "collision") && !containsWord(lower, "dissolved") &&
                           (level.empty() || error || warning);
    // One line can raise several counts: "[2.0] [warn] Collision between A and B" is one warning
    // and one collision, whereas the same words tagged "info" count for nothing.
    summary.errors += error ? 1 : 0;
    summary.warnings += warning ? 1 : 0;
    summary.collisions += collision ? 1 : 0;
    if (error || warning || collision || containsWord(lower, "quit")) summary.lines.push_back(line);
  }
  return summary;
}

std::string esminiSummaryText(const EsminiSummary& summary) {
  std::string text = "esmini: " + std::to_string(summary.errors) + " errors, " +
                     std::to_string(summary.warnings) + " warnings";
  if (summary.collisions > 0) text += ", " + std::to_string(summary.collisions) + " collisions";
  return text;
}

void settleScenarioExportPath(Editor& editor, const Scenario& scenario, bool afresh) {
  char* path = editor.scenarioPanel.exportPath;
  // A path already in the field, perhaps typed by the user, survives unless a fresh one is asked
  // for.
  if (path[0] != '\0' && !afresh) return;
  // The size is taken from the array member; sizeof path would give the size of a pointer.
  copyToField(scenarioExportPathFor(editor.exportFolder, editor.documentPath, scenario.name), path,
              sizeof editor.scenarioPanel.exportPath);
}

bool exportScenarioFromPanel(Editor& editor, const Scenario& scenario) {
  countUsage("export.xosc-scenarios-panel", 1);
  // Runs before the export so that the error count added to the status text below belongs to the
  // network as it is now.
  if (editor.editCounter != editor.validationPanel.validatedEdit || editor.validationStale)
    editor.runValidation(false);
  const std::string path = editor.scenarioPanel.exportPath;
  const fs::path folder = fs::path(path).parent_path();
  std::error_code ec;
  // A folder that cannot be made fails the export below, which says so.
  if (!folder.empty()) fs::create_directories(folder, ec);
  std::string error, note;
  if (!exportOpenScenario(editor.network, editor.geoCache, scenario, path, &error,
                          panelOscOptions(), &note)) {
    setStatus(editor, "Export failed: " + error, kScenarioExportSeconds);
    return false;
  }
  std::string text = "Exported " + path;
  // Validation errors do not stop the export; they are only mentioned after the path.
  if (editor.validation.errors > 0)
    text +=
        "  (the network has " + std::to_string(editor.validation.errors) + " validation errors)";
  if (!note.empty()) text += "  " + note;
  setStatus(editor, text, kScenarioExportSeconds);
  return true;
}

bool exportScenarioVariantsFromPanel(Editor& editor, const Scenario& scenario) {
  const ScenarioPanelState& p = editor.scenarioPanel;
  // The folder follows from exportPath, so that path has to be settled before this call.
  const std::string folder = scenarioVariantsFolder(p.exportPath);
  int32_t count = 0;
  std::string error, note;
  if (!exportScenarioVariants(editor.network, editor.geoCache, scenario, folder, p.variantSamples,
                              p.variantSeed, &count, &error, panelOscOptions(), &note)) {
    setStatus(editor, "Export failed: " + error, kScenarioExportSeconds);
    return false;
  }
  setStatus(editor,
            "Exported " + std::to_string(count) + " variants to " + folder +
                (note.empty() ? "" : "  " + note),
            kScenarioExportSeconds);
  return true;
}

bool runScenarioInEsmini(Editor& editor, const Scenario& scenario,
                         const std::string& esminiFolder) {
  // The failed export has already put its reason on the status line, and going on could open an
  // older file at the same path.
  if (!exportScenarioFromPanel(editor, scenario)) return false;
  const ProgramCommand command =
      esminiWindowCommand(esminiProgram(esminiFolder), editor.scenarioPanel.exportPath);
  if (startProgramDetached(command)) return true;
  // Replaces the "Exported" text, although the file has been written and stays.
  setStatus(editor, kEsminiNotStarted, kScenarioExportSeconds);
  return false;
}

bool checkScenarioInEsmini(Editor& editor, const Scenario& scenario,
                           const std::string& esminiFolder) {
  ScenarioPanelState& p = editor.scenarioPanel;
  // The flag is tested first, so a second request neither rewrites the .xosc under a running
  // player nor replaces its future.
  if (p.esminiRunning || !exportScenarioFromPanel(editor, scenario)) return false;
  const ProgramCommand command = esminiCheckCommand(esminiProgram(esminiFolder), p.exportPath);
  // std::async copies the command, so the task touches no editor state. Letting go of the last
  // future of an unfinished async task waits for it to end, so keep it until the poll has taken
  // the result.
  p.esminiTask = std::async(std::launch::async, runEsminiCheck, command).share();
  p.esminiRunning = true;
  return true;
}

bool pollEsminiCheck(Editor& editor) {
  ScenarioPanelState& p = editor.scenarioPanel;
  if (!p.esminiRunning) return false;
  // wait_for needs a valid future; a flag without one is simply taken down.
  if (!p.esminiTask.valid()) {
    p.esminiRunning = false;
    return false;
  }
  // A wait of zero seconds only asks, so the caller is not held up.
  if (p.esminiTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
  // get() of a shared future returns a reference into the shared state, so the text is copied out
  // before the future is let go.
  p.esminiOutput = p.esminiTask.get();
  p.esminiTask = {};
  p.esminiRunning = false;
  return false;
}

void setEsminiFolder(Editor& editor, const std::string& folder) {
  // Without an app config there is nowhere to keep the folder, and the call does nothing.
  if (!editor.appConfig) return;
  editor.appConfig->settings.esmini = folder;
  editor.appConfig->saveSettings();
}

}  // namespace tarvane
