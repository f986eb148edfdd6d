#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace tarvane {

// Writes the text to a temporary file beside the target and renames it over
// the target, so a failure at any point leaves the old file whole.
// - A symbolic link is followed: the file it points to is replaced, the link stays.
// - The new file keeps the old one's permission bits (and owner, where the
//   process may set it); a new file gets the usual 0666 less the umask.
// - A file the process may not write to is refused untouched, even though
//   its folder would allow the rename.
// - The data reaches the disk before the rename, the rename before returning.
// - The temporary file has one hidden name per target (".<name>.tmp"), so a
//   save killed midway leaves at most that one, which the next save removes.
// Errors: "cannot open <path> for writing" when the file or its temporary
// file cannot be opened; "cannot write <path>: <the system's reason>" when
// writing or syncing fails (a full disk, "File too large" past a file-size
// limit); "cannot write <path>" when renaming fails, or when the path names
// a folder or other non-file. A failure removes the temporary file.
bool replaceFile(const std::string& path, const std::string& text, std::string* error = nullptr);

struct FileText {
  std::string path;
  std::string text;
};

// replaceFile for files that belong together: every text is written and
// synced to its temporary file first, and the targets are replaced only when
// all of them were, so a failure leaves every old file whole. A later text
// for the same file (by any of its names) wins. Errors: "cannot write <path>"
// of the file that failed, with the system's reason as replaceFile gives it.
bool replaceFiles(const std::vector<FileText>& files, std::string* error = nullptr);

// replaceFile for a text written in pieces, so that no whole copy of it
// need be held: the writer appends to text() and calls flush() between
// pieces, which passes the text on to the temporary file once it has
// grown past a buffer's worth; commit() writes the rest, syncs and renames,
// with replaceFile's guarantees and errors. Until then the old file stays
// whole; one that is abandoned or destroyed uncommitted leaves no temporary
// file. A file that cannot be opened still takes text (and drops it), so
// the writer's own errors come first; commit() then reports the failure.
// A file the same thread holds open already, by any of its names, cannot
// be opened again (it would wait for its own lock); another thread waits.
class ReplacingFile {
 public:
  static constexpr size_t kBufferBytes = size_t(1) << 20;

  explicit ReplacingFile(const std::string& path);
  // A scratch file: the caller's own temporary file, made beforehand, read
  // back and removed by it. The text goes straight into it, with none of
  // the sync, the temporary file and the rename that keep a user's file
  // whole; a failure leaves it part-written for the caller to remove.
  // Finished by commit() alone, never commitFiles().
  struct Scratch {};
  ReplacingFile(const std::string& path, Scratch);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::string& text() { return text_; }
  void flush() {
    if (text_.size() >= bufferBytes_) pass();
  }
  // Room for a buffer's worth and the piece that takes it past, so that
  // the text never grows by copying while it streams. A writer that
  // gathers its pieces itself can ask for a smaller buffer: fewer fresh
  // pages to touch on every write.
  void reserveBuffer(size_t bytes = kBufferBytes) {
    bufferBytes_ = bytes;
    text_.reserve(bytes + (64 << 10));
  }
  // Appends bytes of any length a buffer's worth at a time, passing each
  // on: a mesh's arrays need no second copy.
  void appendStreamed(const void* bytes, size_t length);
  // Passes the text on, then copies up to `bytes` from the descriptor's
  // position straight into the file, within the kernel; returns how many
  // it copied, fewer (to be written the ordinary way) where the system
  // cannot copy between the two or the copy failed.
  size_t copyFrom(int fd, size_t bytes);
  bool commit(std::string* error = nullptr);
  // Removes the temporary file; the old file stays.
  void abandon();

 private:
  struct State;
  void pass();
  friend bool commitFiles(const std::vector<ReplacingFile*>& files, std::string* error);

  std::string text_;
  size_t bufferBytes_ = kBufferBytes;
  State* state_;
};

// Commits the files together: each is written and synced, and the targets
// are replaced only when all of them were, so a failure leaves every old
// file whole. Errors as replaceFiles gives them.
bool commitFiles(const std::vector<ReplacingFile*>& files, std::string* error = nullptr);

// The error of a writer whose file is the path: "cannot write <path>", with
// the system's reason when replaceFile's error `why` has one.
std::string writeFailure(const std::string& path, const std::string& why);

// Makes the folder and every missing one above it, appending each folder it
// made to `made`, the deepest first, so that a failed write can take them
// away again; false with the reason in ec.
bool makeFolders(const std::string& folder, std::vector<std::string>& made, std::error_code& ec);
// Removes the folders in `made`, in order, each only while it is empty.
void removeMadeFolders(const std::vector<std::string>& made);

}  // namespace tarvane
