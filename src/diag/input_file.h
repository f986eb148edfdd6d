#pragma once

// Every reader opens its input here: a regular file whose size is known and
// within the reader's bound before a byte is read. A pipe would block the
// reader for good, a device or a huge sparse file would never end or ask for
// gigabytes, so they are refused with a text that names the cause.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvane {

// Bounds of the readers, in bytes. A map's largest terrain (8193 x 8193
// heights and water, as Base64) is some 720 MB of text; the other documents
// are read whole into memory like it.
inline constexpr uint64_t kMapFileMaxBytes = 1000000000;
inline constexpr uint64_t kDocumentMaxBytes = 1000000000;
// Small side files: projects, notes, world and projection files.
inline constexpr uint64_t kSideFileMaxBytes = 16u << 20;

// An open regular file; closes itself.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` for reading. False, with "<path>: <reason>", when it is no
  // regular file ("not a regular file"; a folder gives the system's "Is a
  // directory"), cannot be opened (the system's reason: "No such file or
  // directory", "Permission denied", ...) or is larger than `maxBytes`
  // ("too large (<size>; at most <bound>)"). Never blocks on a pipe.
  bool open(const std::string& path, uint64_t maxBytes, std::string* error);
  // open for a file the program wrote for itself (its logs, crash reports,
  // screenshots), which goes out in reports: a symbolic link put in its
  // place is refused, not followed to whatever it names.
  bool openOwn(const std::string& path, uint64_t maxBytes, std::string* error);
  // The size the file had when it was opened.
  uint64_t size() const { return size_; }
  // Hands the file over as a stream (the caller closes it); null when the
  // stream cannot be made.
  std::FILE* release(std::string* error);
  // Reads the whole file; a file that shrank gives what is left, one that
  // grew is cut at the size it was opened with. Lack of memory and read
  // errors come back as "<path>: <reason>".
  bool readAll(std::string& out, std::string* error);
  bool readAll(std::vector<uint8_t>& out, std::string* error);
  // Reads up to size() bytes into `data`, which holds that many; `got` is
  // what was read.
  bool read(char* data, uint64_t& got, std::string* error);
  // Reads up to `want` more bytes (no further than size()) into `data`.
  bool readSome(char* data, uint64_t want, uint64_t& got, std::string* error);
  // Reads from the start again.
  bool rewind(std::string* error);

 private:
  bool openWith(const std::string& path, uint64_t maxBytes, std::string* error, int flags);
  template <typename Bytes>
  bool readAllInto(Bytes& out, std::string* error);
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  std::string path_;
};

// Opens and reads the whole file in one step (see InputFile).
bool readInputFile(const std::string& path, uint64_t maxBytes, std::string& out,
                   std::string* error);
bool readInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out,
                   std::string* error);

// readInputFile for a file the program keeps for itself, which need not be
// there yet: false with an empty `error` when nothing is at the path.
bool readOptionalFile(const std::string& path, uint64_t maxBytes, std::string& out,
                      std::string* error);

// A byte count as people read it: "812 bytes", "3.4 MB", "64.0 GB".
std::string byteSizeText(uint64_t bytes);
// "too large (<size>; at most <bound>)": a reader's refusal of a file by
// its size, and a writer's of a text its reader would refuse.
std::string tooLargeText(uint64_t size, uint64_t maxBytes);

}  // namespace tarvane
