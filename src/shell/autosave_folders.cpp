#include "shell/autosave_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "instance-";
constexpr const char* kLockName = "instance.lock";

// Held open, and locked, until the process ends; the kernel lets go of the
// lock however it ends.
int instanceLockFd = -1;

bool isInstanceName(const std::string& name) {
  return name.rfind(kPrefix, 0) == 0 && name.size() > std::char_traits<char>::length(kPrefix);
}

// The process id at the start of an instance folder's name; 0 when none.
long instanceProcessId(const std::string& name) {
  const char* digits = name.c_str() + std::char_traits<char>::length(kPrefix);
  char* end = nullptr;
  const long id = std::strtol(digits, &end, 10);
  return end != digits && id > 0 ? id : 0;
}

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

bool takeInstanceFolder(UserPaths& paths, long processId) {
  const std::string base = paths.autosave + "/" + kPrefix + std::to_string(processId);
  paths.autosaveRoot = paths.autosave;
  // Without a folder of its own the run's autosaves fail, and never land on
  // the owner's.
  paths.autosave = base;
  std::error_code ec;
  fs::create_directories(paths.autosaveRoot, ec);
  for (int n = 1; n < 100; ++n) {
    const std::string folder = n == 1 ? base : base + "-" + std::to_string(n);
    // Made by this call, so no other run's: a closed run of the same id keeps its own.
    if (!fs::create_directory(folder, ec)) {
      if (ec) return false;
      continue;
    }
    const std::string lock = folder + "/" + kLockName;
    instanceLockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (instanceLockFd >= 0) ::flock(instanceLockFd, LOCK_EX | LOCK_NB);
    paths.autosave = folder;
    return true;
  }
  return false;
}

void releaseInstanceFolder(const UserPaths& paths) {
  // An autosave left for the next start keeps the lock file, whose free
  // lock then tells that this run has ended.
  if (paths.autosaveRoot.empty() || exists(paths.autosaveFile())) return;
  std::error_code ec;
  // Gone before the lock is let go: a start meanwhile sees a live process id.
  fs::remove(paths.autosave + "/" + kLockName, ec);
  if (instanceLockFd >= 0) ::close(instanceLockFd);
  instanceLockFd = -1;
  fs::remove(paths.autosave, ec);
}

bool instanceRunning(const std::string& folder) {
  const std::string lock = folder + "/" + kLockName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const long id = instanceProcessId(fs::path(folder).filename().string());
    return id > 0 && (::kill(pid_t(id), 0) == 0 || errno == EPERM);
  }
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::vector<std::string> closedInstanceFolders(const UserPaths& paths) {
  std::vector<std::string> folders;
  std::error_code ec;
  for (fs::directory_iterator it(paths.sharedAutosave(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string folder = paths.sharedAutosave() + "/" + name;
    std::error_code typeError;
    if (!isInstanceName(name) || !it->is_directory(typeError) || folder == paths.autosave) continue;
    if (!instanceRunning(folder)) folders.push_back(folder);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

void removeEmptyInstanceFolder(const std::string& folder) {
  if (exists(folder + "/recovered.json")) return;
  std::error_code ec;
  for (const char* leftover :
       {kLockName, "autosave.txt", "recovered.txt", ".autosave.json.tmp", ".autosave.txt.tmp"})
    fs::remove(folder + "/" + leftover, ec);
  fs::remove(folder, ec);  // only when empty
}

std::vector<RecoveryFiles> listRecoveries(const UserPaths& paths) {
  std::vector<RecoveryFiles> out;
  if (exists(paths.recoveredMapFile()))
    out.push_back({paths.recoveredMapFile(), paths.recoveredNoteFile()});
  for (const std::string& folder : closedInstanceFolders(paths))
    if (exists(folder + "/recovered.json"))
      out.push_back({folder + "/recovered.json", folder + "/recovered.txt"});
  return out;
}

}  // namespace tarvane
