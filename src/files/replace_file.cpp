#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "model/refusal.h"

namespace tarvane {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at, which need not exist yet;
// the path itself when it is no link. False for a loop.
bool followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || size_t(n) >= link.size()) return false;
    link.resize(size_t(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
  }
  return false;
}

bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= size_t(n);
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates the temporary file afresh and locks it. Saves of the same target
// share the name, so one waits for the other (the lock) and a file left by a
// killed save (no lock holder) is removed first. The lock is only trusted
// while the name still leads to the locked file.
int openTemporary(const std::string& tmp, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const bool fresh = fd >= 0;
    if (!fresh) {
      if (errno != EEXIST) return -1;
      fd = open(tmp.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // gone meanwhile
        return -1;
      }
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd);
        return -1;
      }
    }
    struct stat mine {
    }, named{};
    if (fstat(fd, &mine) != 0 || lstat(tmp.c_str(), &named) != 0 || !sameFile(mine, named)) {
      close(fd);
      continue;
    }
    if (fresh) return fd;
    // A leftover: only a regular file is ever ours to remove.
    if (!S_ISREG(named.st_mode) || unlink(tmp.c_str()) != 0) {
      close(fd);
      return -1;
    }
    close(fd);
  }
  errno = EBUSY;
  return -1;
}

}  // namespace

// A new file content synced to its locked temporary file, waiting for the
// rename over its target. Outside the anonymous namespace: a streaming
// writer's state holds one.
struct PreparedFile {
  std::string path;  // as given, for messages
  std::string target;
  std::string folder;
  std::string tmp;
  std::string held;  // tmp's key among this thread's open temporary files
  int fd = -1;
};

namespace {

// The temporary files the process holds open, each with the thread that
// opened it. That thread opening one again would wait for its lock for ever
// (two streamed files that are one file by a link), so that open fails
// instead; another thread waits for the lock as another process would.
std::mutex gHeldMutex;
std::map<std::string, std::thread::id> gHeld;

bool heldByThisThread(const std::string& key) {
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  const auto it = gHeld.find(key);
  return it != gHeld.end() && it->second == std::this_thread::get_id();
}

void hold(PreparedFile& f, std::string key) {
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  f.held = std::move(key);
  gHeld[f.held] = std::this_thread::get_id();
}

// Before the file is closed: the next holder enters only once it is.
void release(PreparedFile& f) {
  if (f.held.empty()) return;
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  gHeld.erase(f.held);
  f.held.clear();
}

void abandon(PreparedFile& f) {
  if (f.fd < 0) return;
  if (!f.tmp.empty()) unlink(f.tmp.c_str());  // a scratch file has none
  release(f);
  close(f.fd);
  f.fd = -1;
}

// Everything of a replace but writing the text and the rename.
bool openFile(const std::string& path, PreparedFile& f, std::string* error) {
  const std::string cannotOpen = "cannot open " + path + " for writing";
  const std::string cannotWrite = "cannot write " + path;
  f.path = path;
  if (!followLinks(path, f.target)) {
    setError(error, cannotOpen);
    return false;
  }

  struct stat old {};
  const bool existed = stat(f.target.c_str(), &old) == 0;
  if (existed) {
    if (!S_ISREG(old.st_mode)) {
      setError(error, cannotWrite);
      return false;
    }
    // A file its owner protected stays as it is, although the folder would
    // let a rename replace it.
    if (faccessat(AT_FDCWD, f.target.c_str(), W_OK, AT_EACCESS) != 0) {
      setError(error, cannotOpen);
      return false;
    }
  }

  if (nameOf(f.target).empty()) {  // a folder's path that does not exist yet
    setError(error, cannotOpen);
    return false;
  }

  f.folder = folderOf(f.target);
  f.tmp = f.folder + "/." + nameOf(f.target) + ".tmp";
  // Private until it has the old file's mode: nobody else may open it early
  // and read the new content later.
  std::error_code ec;
  std::string held = std::filesystem::weakly_canonical(f.tmp, ec).string();
  if (ec) held = f.tmp;
  if (heldByThisThread(held)) {
    setError(error, cannotOpen);
    return false;
  }
  f.fd = openTemporary(f.tmp, existed ? 0600 : 0666);
  if (f.fd < 0) {
    setError(error, cannotOpen);
    return false;
  }
  hold(f, std::move(held));
  if (existed) {
    // Owner first: changing it may clear the set-id bits that the mode restores.
    if (old.st_uid != geteuid() || old.st_gid != getegid())
      (void)!fchown(f.fd, old.st_uid, old.st_gid);  // allowed only to some; the mode still holds
    if (fchmod(f.fd, old.st_mode & 07777) != 0) {
      abandon(f);
      setError(error, cannotWrite);
      return false;
    }
  }
  return true;
}

// The system's reason tells a full disk or a file-size limit apart.
std::string writeError(const PreparedFile& f) {
  return "cannot write " + f.path + ": " + std::strerror(errno);
}

// Everything of a replace but the rename.
bool prepareFile(const std::string& path, const std::string& text, PreparedFile& f,
                 std::string* error) {
  if (!openFile(path, f, error)) return false;
  if (!writeAll(f.fd, text) || fsync(f.fd) != 0) {
    setError(error, writeError(f));
    abandon(f);
    return false;
  }
  return true;
}

bool commitFile(PreparedFile& f, std::string* error) {
  if (rename(f.tmp.c_str(), f.target.c_str()) != 0) {
    abandon(f);
    setError(error, "cannot write " + f.path);
    return false;
  }
  release(f);
  close(f.fd);  // releases the lock only now: the name is free again
  f.fd = -1;

  // The rename itself survives a power cut only once the folder is synced;
  // some file systems cannot sync a folder, and the new file is in place.
  const int dir = open(f.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& text, std::string* error) {
  PreparedFile f;
  return prepareFile(path, text, f, error) && commitFile(f, error);
}

bool replaceFiles(const std::vector<FileText>& files, std::string* error) {
  std::vector<PreparedFile> prepared;
  prepared.reserve(files.size());
  auto fail = [&](const std::string& path, const std::string& why) {
    for (PreparedFile& f : prepared) abandon(f);
    setError(error, writeFailure(path, why));
    return false;
  };
  // Two names of one file would wait for each other's temporary file lock;
  // the later text is the one that would have stayed anyway.
  std::vector<std::string> same(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::string target;
    if (!followLinks(files[i].path, target)) target = files[i].path;
    std::error_code ec;
    same[i] = std::filesystem::weakly_canonical(target, ec).string();
    if (ec) same[i] = target;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < files.size() && !later; ++j) later = same[j] == same[i];
    if (later) continue;
    prepared.emplace_back();
    std::string why;
    if (!prepareFile(files[i].path, files[i].text, prepared.back(), &why))
      return fail(files[i].path, why);
  }
  for (PreparedFile& f : prepared)
    if (!commitFile(f, nullptr)) return fail(f.path, "");
  return true;
}

struct ReplacingFile::State {
  PreparedFile file;
  std::string error;  // of the first failure; empty while all is well
  bool scratch = false;
};

ReplacingFile::ReplacingFile(const std::string& path) : state_(new State) {
  if (!openFile(path, state_->file, &state_->error) && state_->error.empty())
    state_->error = "cannot open " + path + " for writing";
}

ReplacingFile::ReplacingFile(const std::string& path, Scratch) : state_(new State) {
  state_->scratch = true;
  PreparedFile& f = state_->file;
  f.path = f.target = path;
  f.fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (f.fd < 0) state_->error = "cannot open " + path + " for writing";
}

ReplacingFile::~ReplacingFile() {
  abandon();
  delete state_;
}

void ReplacingFile::pass() {
  if (state_->error.empty() && !writeAll(state_->file.fd, text_)) {
    state_->error = writeError(state_->file);
    tarvane::abandon(state_->file);
  }
  text_.clear();
}

size_t ReplacingFile::copyFrom(int fd, size_t bytes) {
  pass();
  if (!state_->error.empty()) return 0;
  size_t copied = 0;
  while (copied < bytes) {
    const ssize_t n = copy_file_range(fd, nullptr, state_->file.fd, nullptr, bytes - copied, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the ordinary writes report any failure
    copied += size_t(n);
  }
  return copied;
}

void ReplacingFile::abandon() {
  tarvane::abandon(state_->file);
  text_.clear();
  text_.shrink_to_fit();
}

namespace {

// Writes the rest and syncs; false with the error kept.
bool finishWriting(std::string& text, PreparedFile& f, std::string& failure) {
  if (failure.empty() && (!writeAll(f.fd, text) || fsync(f.fd) != 0)) {
    failure = writeError(f);
    abandon(f);
  }
  text.clear();
  return failure.empty();
}

}  // namespace

bool ReplacingFile::commit(std::string* error) {
  State& st = *state_;
  if (st.scratch) {
    if (st.error.empty() && !writeAll(st.file.fd, text_)) st.error = writeError(st.file);
    abandon();  // closes it; the file stays, as far as it was written
    if (!st.error.empty()) setError(error, st.error);
    return st.error.empty();
  }
  if (!finishWriting(text_, st.file, st.error) || !commitFile(st.file, &st.error)) {
    abandon();
    setError(error, st.error);
    return false;
  }
  return true;
}

bool commitFiles(const std::vector<ReplacingFile*>& files, std::string* error) {
  auto fail = [&](const std::string& path, const std::string& why) {
    for (ReplacingFile* f : files) f->abandon();
    setError(error, writeFailure(path, why));
    return false;
  };
  for (ReplacingFile* f : files)
    if (!finishWriting(f->text_, f->state_->file, f->state_->error))
      return fail(f->state_->file.path, f->state_->error);
  for (ReplacingFile* f : files)
    if (!commitFile(f->state_->file, nullptr)) return fail(f->state_->file.path, "");
  return true;
}

std::string writeFailure(const std::string& path, const std::string& why) {
  const std::string cannotWrite = "cannot write " + path;
  return why.rfind(cannotWrite + ": ", 0) == 0 ? why : cannotWrite;
}

bool makeFolders(const std::string& folder, std::vector<std::string>& made, std::error_code& ec) {
  namespace fs = std::filesystem;
  ec.clear();
  std::vector<std::string> missing;  // the deepest first
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && p != p.root_path();
       p = p.parent_path()) {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(p, ignored))) break;
    if (p.filename().empty()) continue;  // a trailing slash
    missing.push_back(p.string());
  }
  fs::create_directories(folder, ec);
  for (const std::string& m : missing) {
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(m, ignored))) made.push_back(m);
  }
  return !ec;
}

void removeMadeFolders(const std::vector<std::string>& made) {
  for (const std::string& folder : made) {
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);  // refuses a folder that is not empty
  }
}

void ReplacingFile::appendStreamed(const void* bytes, size_t length) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const size_t n = std::min(length, kBufferBytes);
    text_.append(p, n);
    flush();
    p += n;
    length -= n;
  }
}

}  // namespace tarvane
