/*
 * Gathers text in a string and, each time that reaches kBufferBytes, moves it to the end of an
 * unlinked temporary file. Playing back reads the file first and the string after it, which keeps
 * the order, since the string holds what came last. The first failure stays in failure_: it stops
 * further file work and makes later play-backs return false too.
 */
#include "files/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

// An unnamed file in the folder; where the file system cannot make one,
// a named one that is unlinked at once. -1 when neither can be made.
int openUnnamed(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = dir + "/.tarvane-spool-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  // The open descriptor keeps the file's bytes reachable until it is closed.
  unlink(name.c_str());
  return named;
}

}  // namespace

SpoolFile::SpoolFile(const std::string& folder) : fd_(openUnnamed(folder)) {
  if (fd_ >= 0) text_.reserve(kBufferBytes + kPieceBytes);
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) close(fd_);
}

// The source gives up its descriptor, or both destructors would close it.
SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : text_(std::move(other.text_)),
      fd_(std::exchange(other.fd_, -1)),
      passed_(std::exchange(other.passed_, 0)),
      failure_(std::move(other.failure_)) {}

void SpoolFile::pass() {
  const char* p = text_.data();
  size_t left = text_.size();
  // write may take less than it was offered, so the loop goes on from where it stopped.
  while (failure_.empty() && left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = n < 0 ? std::strerror(errno) : "nothing written";
      break;
    }
    p += n;
    left -= size_t(n);
    passed_ += size_t(n);
  }
  // The text is dropped after a failure too, so memory stays bounded.
  text_.clear();
}

bool SpoolFile::playBack(const std::function<void(std::string_view)>& sink, std::string* error,
                         const std::function<size_t(int fd, size_t bytes)>& copy) {
  auto empty = [this]() {
    text_.clear();
    passed_ = 0;
    // ftruncate leaves the offset where it was; without the seek the next write would start behind
    // a gap of zeros.
    if (fd_ >= 0 && (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) && failure_.empty())
      failure_ = std::strerror(errno);
  };
  if (failure_.empty() && passed_ > 0 && lseek(fd_, 0, SEEK_SET) != 0)
    failure_ = std::strerror(errno);
  size_t copied = 0;
  // Reading goes on from the descriptor's offset, so copy must leave it just past the bytes it
  // reports.
  if (failure_.empty() && passed_ > 0 && copy) copied = std::min(copy(fd_, passed_), passed_);
  std::vector<char> piece(passed_ > copied ? kPieceBytes : 0);
  for (size_t left = passed_ - copied; failure_.empty() && left > 0;) {
    const ssize_t n = read(fd_, piece.data(), std::min(left, piece.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = n < 0 ? std::strerror(errno) : "the temporary file ended early";
      break;
    }
    sink(std::string_view(piece.data(), size_t(n)));
    left -= size_t(n);
  }
  if (!failure_.empty()) {
    if (error) *error = failure_;
    empty();
    return false;
  }
  for (size_t at = 0; at < text_.size(); at += kPieceBytes)
    sink(std::string_view(text_).substr(at, kPieceBytes));
  empty();  // a failure here shows at the next play-back
  return true;
}

}  // namespace tarvane
