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

}  // namespace tarvane
