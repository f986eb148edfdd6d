/*
 * Shows file dialogs by running zenity as a child process and taking the path it prints. The
 * dialog functions block until the user is done, so DialogTask runs one on a thread and lets its
 * owner poll for the result. The process ids of running dialogs sit in a set guarded by a mutex,
 * which lets endOpenDialogs() terminate them from another thread; a dialog ended that way yields
 * an empty path, just like a cancel.
 */
#include "shell/file_dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "shell/program_runs.h"

namespace tarvane {

namespace {

// The dialogs on screen, by process id, so that quitting can end them.
std::mutex dialogsMutex;
// Holds only children not yet reaped, so a signal sent under the mutex cannot reach an unrelated
// process.
std::set<pid_t> openDialogs;

bool envSet(const char* name) { return std::getenv(name) != nullptr; }

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // With PATH unset two standard folders are tried; an empty field between colons means the
  // current folder.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs the program with the arguments as they are (no shell) and returns
// what it printed; empty unless it exited with 0 (1 is a cancel).
std::string runDialog(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  SpawnOptions options;
  options.searchPath = true;
  options.output = fds[1];
  pid_t pid = 0;
  int spawned = 0;
  {
    // Registered before it can exit, so no pid is ever reused under us.
    std::lock_guard<std::mutex> lock(dialogsMutex);
    spawned = spawnProgram(args, options, pid);
    if (spawned == 0) openDialogs.insert(pid);
  }
  // Our copy of the write end must go, or the read below would never see the end of the pipe.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return {};
  }
  std::string out = readUntilEnd(fds[0]);
  close(fds[0]);
  // Wait without reaping, so the pid stays ours while it leaves the list.
  siginfo_t info{};
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(dialogsMutex);
    openDialogs.erase(pid);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A dialog ended by SIGTERM did not exit normally, so it lands here too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

bool DialogTask::start(int32_t dialogKind, std::function<std::string()> dialog) {
  // The future stays valid until poll() takes its result, so a finished but unpolled dialog still
  // blocks a new one.
  if (future.valid()) return false;
  future = std::async(std::launch::async, std::move(dialog));
  kind = dialogKind;
  return true;
}

bool DialogTask::poll(int32_t& outKind, std::string& path) {
  if (!future.valid() || future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  // get() also invalidates the future, which makes room for the next start().
  path = future.get();
  outKind = kind;
  return true;
}

std::string showFileDialog(bool save, bool pickFolder, const std::string& title,
                           const std::string& folder, const std::string& name, const std::string&) {
  // Title and file name are joined to their options, so one that begins with a dash is not taken
  // for an option. The extension is ignored here; saveFileDialog() applies it afterwards.
  std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + title};
  if (save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (pickFolder) args.push_back("--directory");
  // A folder alone ends in a separator, so the dialog starts inside it.
  if (!folder.empty() || !name.empty())
    args.push_back("--filename=" + (folder.empty() ? name : folder + "/" + name));
  return runDialog(args);
}

std::string openFileDialog(const std::string& title, const std::string& folder) {
  return showFileDialog(false, false, title, folder, "", "");
}

std::string pickFolderDialog(const std::string& title, const std::string& folder) {
  return showFileDialog(false, true, title, folder, "", "");
}

std::string saveFileDialog(const std::string& title, const std::string& folder,
                           const std::string& name, const std::string& extension) {
  const std::string chosen = showFileDialog(true, false, title, folder, name, extension);
  if (chosen.empty() || extension.empty()) return chosen;
  return withDefaultExtension(chosen, extension);
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
  // The comparison is exact and case-sensitive: with ".json", "map.json" stays, while "map.txt"
  // becomes "map.txt.json" and "map.JSON" becomes "map.JSON.json".
  if (std::filesystem::path(path).extension().string() == extension) return path;
  return path + extension;
}

bool nativeDialogsAvailable() {
  // An empty DISPLAY counts as none, but the TARVANE variables count as soon as they exist, even
  // when empty or "0".
  const char* display = std::getenv("DISPLAY");
  return display && *display && !envSet("TARVANE_NO_DIALOGS") && !envSet("TARVANE_HIDDEN") &&
         !envSet("TARVANE_SCRIPT") && onPath("zenity");
}

void endOpenDialogs() {
  std::lock_guard<std::mutex> lock(dialogsMutex);
  for (const pid_t pid : openDialogs) kill(pid, SIGTERM);
}

}  // namespace tarvane
