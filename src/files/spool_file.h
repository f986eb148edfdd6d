#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvane {

// A buffer of text to be played back later, in order, that past
// kBufferBytes moves its text into a temporary file, so that a writer can
// set aside a large part of a file while it writes the parts that go
// before it. The temporary file is made in the given folder but never
// linked into it, so nothing is left behind however the program ends.
// Without a folder, or where no such file can be made, the text is kept in
// memory.
class SpoolFile {
 public:
  static constexpr size_t kBufferBytes = size_t(1) << 20;
  // Pieces handed back by playBack, at most this long.
  static constexpr size_t kPieceBytes = size_t(64) << 10;

  SpoolFile() = default;
  explicit SpoolFile(const std::string& folder);
  ~SpoolFile();
  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&&) = delete;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Takes a piece of text, moving what it holds into the temporary file
  // once that is past kBufferBytes.
  void append(std::string_view piece) {
    text_ += piece;
    flush();
  }
  // For a writer that appends its pieces in place, with no copy of its
  // own: it calls flush() after each.
  std::string& text() { return text_; }
  void flush() {
    if (fd_ >= 0 && text_.size() >= kBufferBytes) pass();
  }
  // Bytes taken so far.
  size_t size() const { return passed_ + text_.size(); }
  bool inMemory() const { return fd_ < 0; }

  // Hands every byte taken to sink, in pieces of at most kPieceBytes, in
  // order, and empties the spool. False when the temporary file failed,
  // with the system's reason ("No space left on device") in error; the
  // sink may then have had a part of the text, never a wrong byte.
  // Where copy is given, it is first offered the temporary file's
  // descriptor, at the start of the text, and the count of bytes there; it
  // returns how many it took straight from the descriptor, and sink has the
  // rest from there on.
  bool playBack(const std::function<void(std::string_view)>& sink, std::string* error = nullptr,
                const std::function<size_t(int fd, size_t bytes)>& copy = {});

 private:
  void pass();

  std::string text_;
  int fd_ = -1;
  size_t passed_ = 0;  // bytes in the temporary file
  std::string failure_;
};

}  // namespace tarvane
