#include "files/map_file.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "files/json_internal.h"
#include "files/replace_file.h"
#include "model/refusal.h"

namespace tarvane {

bool loadMapFile(Network& target, const std::string& path, std::string* error) {
  // A pipe or device would block the reader or never end, and a folder would
  // only give the stream library's puzzling text.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    setError(error, "not a regular file");
    return false;
  }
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

}  // namespace tarvane
