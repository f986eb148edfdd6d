/*
 * Opens regular files through a descriptor, checks their kind and size before reading, and reads
 * them in bounded pieces. Both ways of opening go through openWith, which records the size and
 * resets the read count; readSome then moves that count along with the descriptor's offset. The
 * whole-file readers size their buffer from the recorded size and trim it to what arrived. Reading
 * needs a successful open first, and release ends it by handing the descriptor to a stream.
 */
#include "diag/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace tarvane {

namespace {

std::string reasonText(const std::string& path, const std::string& reason) {
  return path + ": " + reason;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The buffer for the whole file; lack of memory is the reader's error.
template <typename Bytes>
bool sized(Bytes& out, uint64_t size, const std::string& path, std::string* error) {
  // resize throws length_error beyond the container's limit and bad_alloc when allocation fails;
  // both end in the same message and false.
  try {
    out.resize(size_t(size));
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  setError(error, reasonText(path, "not enough memory to read " + byteSizeText(size)));
  return false;
}

}  // namespace

// The source is left with -1, so its destructor does not close the descriptor that moved here.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      read_(other.read_),
      path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    read_ = other.read_;
    path_ = std::move(other.path_);
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& path, uint64_t maxBytes, std::string* error) {
  return openWith(path, maxBytes, error, 0);
}

bool InputFile::openOwn(const std::string& path, uint64_t maxBytes, std::string* error) {
  return openWith(path, maxBytes, error, O_NOFOLLOW);
}

bool InputFile::openWith(const std::string& path, uint64_t maxBytes, std::string* error,
                         int flags) {
  // An object can be opened again: the earlier file goes first, so a failed open leaves the object
  // closed with size 0.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  read_ = 0;
  path_ = path;
  // Without O_NONBLOCK the open itself waits for a pipe's writer.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    setError(error, reasonText(path, std::strerror(errno)));
    return false;
  }
  // The descriptor is examined, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // info starts zeroed, so when fstat itself fails this is false and the plain text is used.
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    setError(error, reasonText(path, folder ? std::strerror(EISDIR) : "not a regular file"));
    return false;
  }
  if (uint64_t(info.st_size) > maxBytes) {
    ::close(fd);
    setError(error, reasonText(path, tooLargeText(uint64_t(info.st_size), maxBytes)));
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  size_ = uint64_t(info.st_size);
  return true;
}

std::FILE* InputFile::release(std::string* error) {
  std::FILE* f = fd_ >= 0 ? ::fdopen(fd_, "rb") : nullptr;
  if (!f) {
    setError(error, reasonText(path_, std::strerror(fd_ >= 0 ? errno : EBADF)));
    return nullptr;
  }
  // From here the stream owns the descriptor. When fdopen fails, fd_ stays set and the destructor
  // still closes it.
  fd_ = -1;
  return f;
}

bool InputFile::read(char* data, uint64_t& got, std::string* error) {
  return readSome(data, size_, got, error);
}

bool InputFile::readSome(char* data, uint64_t want, uint64_t& got, std::string* error) {
  got = 0;
  // With size_ 100, read_ 70 and want 50, want becomes 30. The inner min keeps the unsigned
  // subtraction from wrapping.
  want = std::min(want, size_ - std::min(size_, read_));
  while (got < want) {
    const size_t piece = size_t(std::min<uint64_t>(want - got, uint64_t(1) << 30));
    const ssize_t n = ::read(fd_, data + got, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      setError(error, reasonText(path_, std::strerror(errno)));
      return false;
    }
    // The file ended before its recorded size: this is success, with got telling how much came.
    if (n == 0) break;
    got += uint64_t(n);
    read_ += uint64_t(n);
  }
  return true;
}

bool InputFile::rewind(std::string* error) {
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    setError(error, reasonText(path_, std::strerror(errno)));
    return false;
  }
  // Reset only after the seek has succeeded, so the count still matches the offset on failure.
  read_ = 0;
  return true;
}

template <typename Bytes>
bool InputFile::readAllInto(Bytes& out, std::string* error) {
  uint64_t got = 0;
  // The buffer holds size_ bytes, the most that read can deliver; on failure it is emptied, so no
  // partial content is left.
  if (!sized(out, size_, path_, error) || !read(reinterpret_cast<char*>(out.data()), got, error)) {
    out.clear();
    return false;
  }
  out.resize(size_t(got));
  return true;
}

bool InputFile::readAll(std::string& out, std::string* error) { return readAllInto(out, error); }

bool InputFile::readAll(std::vector<uint8_t>& out, std::string* error) {
  return readAllInto(out, error);
}

bool readInputFile(const std::string& path, uint64_t maxBytes, std::string& out,
                   std::string* error) {
  InputFile file;
  return file.open(path, maxBytes, error) && file.readAll(out, error);
}

bool readInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out,
                   std::string* error) {
  InputFile file;
  return file.open(path, maxBytes, error) && file.readAll(out, error);
}

bool readOptionalFile(const std::string& path, uint64_t maxBytes, std::string& out,
                      std::string* error) {
  if (readInputFile(path, maxBytes, out, error)) return true;
  struct stat info {};
  // lstat does not follow links, so a link that names nothing still counts as present and keeps
  // its error.
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) setError(error, {});
  return false;
}

std::string byteSizeText(uint64_t bytes) {
  // Units are decimal: 999999 stays "999999 bytes", while 16777216 becomes "16.8 MB".
  if (bytes < 1000000) return std::to_string(bytes) + " bytes";
  char text[32];
  if (bytes < 1000000000)
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
  return text;
}

std::string tooLargeText(uint64_t size, uint64_t maxBytes) {
  return "too large (" + byteSizeText(size) + "; at most " + byteSizeText(maxBytes) + ")";
}

}  // namespace tarvane
