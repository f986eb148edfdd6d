#include "files/replace_file.h"
#include "model/refusal.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace tarvane {

namespace {

// A name beside the target that no other save picks at the same time.
std::string temporaryPathFor(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string suffix;
  for (uint32_t v = rd(), i = 0; i < 8; ++i, v >>= 4) suffix.push_back(kHex[v & 15]);
  return path + "." + suffix + ".tmp";
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& text, std::string* error) {
  namespace fs = std::filesystem;
  const std::string tmp = temporaryPathFor(path);
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) {
    setError(error, "cannot open " + path + " for writing");
    return false;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  std::error_code ec;
  if (out.fail()) {
    fs::remove(tmp, ec);
    setError(error, "cannot write " + path);
    return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    setError(error, "cannot write " + path);
    return false;
  }
  return true;
}

bool replaceFiles(const std::vector<FileText>& files, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<const FileText*> kept;
  for (size_t i = 0; i < files.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < files.size() && !later; ++j) later = files[j].path == files[i].path;
    if (!later) kept.push_back(&files[i]);
  }
  std::vector<std::string> temporaries;
  auto fail = [&](const std::string& path) {
    std::error_code ec;
    for (const std::string& tmp : temporaries) fs::remove(tmp, ec);
    setError(error, "cannot write " + path);
    return false;
  };
  for (const FileText* f : kept) {
    const std::string tmp = temporaryPathFor(f->path);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(f->path);
    temporaries.push_back(tmp);
    out.write(f->text.data(), static_cast<std::streamsize>(f->text.size()));
    out.close();
    if (out.fail()) return fail(f->path);
  }
  // The temporaries lie beside their targets, so only a folder in the way
  // can still stop a rename: find it before the first target changes.
  for (const FileText* f : kept) {
    std::error_code ec;
    if (fs::is_directory(f->path, ec)) return fail(f->path);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    std::error_code ec;
    fs::rename(temporaries[i], kept[i]->path, ec);
    if (ec) {
      temporaries.erase(temporaries.begin(), temporaries.begin() + std::ptrdiff_t(i));
      return fail(kept[i]->path);
    }
  }
  return true;
}

}  // namespace tarvane
