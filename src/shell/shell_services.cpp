/*
 * Hands files, folders and web addresses to a Linux desktop by two routes. Deleting renames the
 * item into a trash folder on the caller's thread and reports the errno. Opening and revealing
 * start helper programs on a detached thread, so the caller learns nothing of how they ended. Both
 * routes make a path absolute first, so that the trash record and the programs do not depend on
 * the working directory.
 */
#include "shell/shell_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "shell/program_runs.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

// Works on bytes, so "é" in UTF-8 becomes "%C3%A9" and a space "%20". A '%' in the text becomes
// "%25", so encoding twice changes the result.
std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Tidies the text only: "/a/b/../c" becomes "/a/c", and symbolic links stay unresolved. When the
// path cannot be made absolute it is tidied as given.
std::string absolutePathText(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// Runs the program and waits for it; its exit code, or -1 when it could not run.
int runProgramAndWait(const std::vector<std::string>& args) {
  SpawnOptions options;
  options.searchPath = true;
  options.discardOutput = true;
  pid_t pid = 0;
  if (spawnProgram(args, options, pid) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Death by a signal also gives -1, so runDetached treats it as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool isUrl(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  // One letter before the colon is a drive, not a scheme.
  return colon > 1;
}

std::string refusal(int code) {
  return "the Recycle Bin refused it (error " + std::to_string(code) + ")";
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The mount point holding the path: the last parent on the same device.
std::string topDirectory(const std::string& path, dev_t device) {
  fs::path dir = fs::path(path).parent_path();
  for (;;) {
    // Climbs while the parent is on the same device. For "/media/usb/maps/a.json" on a disk
    // mounted at "/media/usb", the step to "/media" changes device, so "/media/usb" is returned.
    // At "/" the parent equals the folder itself, which ends the loop.
    const fs::path up = dir.parent_path();
    struct stat s {};
    if (up == dir || ::stat(up.c_str(), &s) != 0 || s.st_dev != device) return dir.string();
    dir = up;
  }
}

bool ensureFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
  return false;
}

// Moves the item into trash/files under a name free in both files/ and
// info/; the .trashinfo is created first, exclusively, so two deletes never
// take one name. The errno of the failure, 0 on success.
int moveIntoTrash(const std::string& item, const std::string& trash) {
  if (!ensureFolder(trash, 0700) || !ensureFolder(trash + "/files", 0700) ||
      !ensureFolder(trash + "/info", 0700))
    return errno;
  const fs::path name = fs::path(item).filename();
  // Split so that a number goes before the extension: "a.json" becomes "a 2.json", while ".config"
  // has no extension and becomes ".config 2".
  const std::string stem = name.has_extension() ? name.stem().string() : name.string();
  const std::string ext = name.has_extension() ? name.extension().string() : std::string();
  const std::string info =
      "[Trash Info]\nPath=" + percentEncoded(item) + "\nDeletionDate=" + deletionDate() + "\n";
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name.string() : stem + " " + std::to_string(n) + ext;
    const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const bool written = ::write(fd, info.data(), info.size()) == ssize_t(info.size());
    // Saved now, since close and unlink may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
      ::unlink(infoPath.c_str());
      // A short write need not set errno, and returning 0 would report success.
      return writeError ? writeError : EIO;
    }
    const std::string target = trash + "/files/" + candidate;
    struct stat s {};
    // rename would silently replace a file already there, so a name taken in files/ alone is given
    // up too. lstat also sees broken links.
    if (::lstat(target.c_str(), &s) == 0) {
      ::unlink(infoPath.c_str());
      continue;
    }
    // Between file systems rename fails with EXDEV, which moveToRecycleBin answers with a second
    // try on the item's own file system.
    if (::rename(item.c_str(), target.c_str()) == 0) return 0;
    const int renameError = errno;
    ::unlink(infoPath.c_str());
    return renameError;
  }
  return EEXIST;
}

std::string homeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/Trash";
}

// Reaps the program off the caller's thread.
void runDetached(std::vector<std::string> first, std::vector<std::string> fallback) {
  std::thread([first = std::move(first), fallback = std::move(fallback)] {
    if (runProgramAndWait(first) != 0 && !fallback.empty()) runProgramAndWait(fallback);
  }).detach();
}

}  // namespace

std::string fileUri(const std::string& path) {
  return "file://" + percentEncoded(absolutePathText(path));
}

bool moveToRecycleBin(const std::string& path, std::string* error) {
  const std::string item = absolutePathText(path);
  struct stat itemStat {};
  int code = 0;
  // lstat looks at a link itself, so a broken link can be deleted. An empty path skips the call,
  // which leaves no fresh errno, hence ENOENT.
  if (path.empty() || ::lstat(item.c_str(), &itemStat) != 0) {
    code = path.empty() ? ENOENT : errno;
  } else {
    const std::string home = homeTrashFolder();
    std::error_code ec;
    // ensureFolder makes one level only, so the levels above the trash must exist first; a failure
    // here shows up again there.
    fs::create_directories(fs::path(home).parent_path(), ec);
    code = moveIntoTrash(item, home);
    if (code == EXDEV) {
      // Another file system: its own trash at its top, never a copy home.
      const std::string top = topDirectory(item, itemStat.st_dev);
      code = moveIntoTrash(item, top + "/.Trash-" + std::to_string(::getuid()));
    }
  }
  if (code == 0) return true;
  if (error) *error = refusal(code);
  return false;
}

void openWithShell(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return;
  const std::string target = isUrl(pathOrUrl) ? pathOrUrl : absolutePathText(pathOrUrl);
  runDetached({"xdg-open", target}, {});
}

void revealInExplorer(const std::string& path) {
  if (path.empty()) return;
  const std::string absolute = absolutePathText(path);
  // The URI is percent-encoded, so it holds no quote that could end the
  // GVariant string.
  const std::string items = "['" + fileUri(absolute) + "']";
  std::string folder = fs::path(absolute).parent_path().string();
  if (folder.empty()) folder = "/";
  // gdbus exits with an error when no file manager answers, and runDetached then opens the folder
  // instead.
  runDetached({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
               "--object-path", "/org/freedesktop/FileManager1", "--method",
               "org.freedesktop.FileManager1.ShowItems", items, ""},
              {"xdg-open", folder});
}

}  // namespace tarvane
