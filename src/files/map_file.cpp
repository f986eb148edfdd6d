#include "files/map_file.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/json_internal.h"

namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A name beside the target that no other save picks at the same time.
std::string temporaryPathFor(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string suffix;
  for (uint32_t v = rd(), i = 0; i < 8; ++i, v >>= 4) suffix.push_back(kHex[v & 15]);
  return path + "." + suffix + ".tmp";
}

// Writes the text to a temporary file and renames it over the target, so a
// failure at any point leaves the old file whole.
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

}  // namespace

bool loadMapFile(Network& target, const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    setError(error, "cannot open " + path);
    return false;
  }
  Json doc;
  try {
    doc = Json::parse(in);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  return mapFromJson(target, doc, error);
}

bool saveMapFile(const Network& net, const std::string& path, std::string* error) {
  // The whole text exists before the file is touched: a map that cannot be
  // written (a name that is not UTF-8) fails here with the old file intact.
  std::string text;
  try {
    text = dumpJson(mapToJson(net, true), 1, true);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  return replaceFile(path, text, error);
}

bool mapFromJsonText(Network& target, const std::string& text, std::string* error) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  return mapFromJson(target, doc, error);
}

std::string mapToJsonText(const Network& net, int indent, bool terrain) {
  return dumpJson(mapToJson(net, terrain), indent, false);
}
