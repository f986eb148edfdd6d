#pragma once

// Inputs that no reader may take as a file, made in a test's folder: a
// pipe, a folder, a link that points at itself, a file only its owner may
// read, and a path with nothing there. Each comes with the reason a
// reader's message must give. Readers must refuse each at once, without
// blocking, crashing or touching the input.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tarvane {

// The longest a refusal may take in a test. A reader that blocks on a pipe
// waits for ever, so a generous bound still finds it; a tight one finds only
// a busy machine, where starting a process as another user can take seconds.
inline constexpr std::chrono::seconds kRefusalBound{60};

struct SpecialInput {
  std::string name;     // the case, for the test's trace
  std::string path;     // absolute
  std::string reason;   // what the message says after "<path>: "
  bool locked = false;  // readable by its owner only: read as another user
};

// Makes the inputs in `t`, named with `extension` (".osm", ".png", ...).
// The folder is opened to every user, so that a reader run as "nobody"
// meets the locked file's own refusal, not the folder's.
inline std::vector<SpecialInput> makeSpecialInputs(const TempFolder& t,
                                                   const std::string& extension) {
  ::chmod(t.str().c_str(), 0755);
  const std::string pipe = t / ("pipe" + extension);
  ::mkfifo(pipe.c_str(), 0666);
  const std::string folder = t.folder("folder" + extension);
  const std::string loop = t / ("loop" + extension);
  std::error_code ec;
  std::filesystem::create_symlink("loop" + extension, loop, ec);
  const std::string locked = t.file("locked" + extension, "private");
  ::chmod(locked.c_str(), 0600);
  return {
      {"pipe", pipe, "not a regular file"},
      {"folder", folder, "Is a directory"},
      {"link loop", loop, "Too many levels of symbolic links"},
      {"locked", locked, "Permission denied", true},
      {"missing", t / ("missing" + extension), "No such file or directory"},
  };
}

// A sparse file of `bytes` that takes no room on the disk.
inline std::string makeSparseFile(const TempFolder& t, const std::string& name, off_t bytes) {
  const std::string path = t / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] const int done = ::ftruncate(fd, bytes);
    ::close(fd);
  }
  return path;
}

// Runs `work` as a user who is not the files' owner: as "nobody" in a
// forked child when this process is root (who may read anything), else
// here. Its text comes back; none when the child cannot become "nobody".
inline std::optional<std::string> asOtherUser(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return std::nullopt;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const std::string text = work();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(4);
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

}  // namespace tarvane
