#include "files/map_file.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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
  // Read whole: parsing from memory is faster than from the stream, and a
  // text that fails to read is parsed a second time (see mapFromJsonChars).
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    // Not zero-filled first: on a large map that alone is a pass over memory.
    const std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(size_t(size));
    in.read(text.get(), size);
    return mapFromJsonChars(target, text.get(), size_t(in.gcount()), error);
  }
  // Files that tell no size (some system files) are read to their end.
  in.clear();
  in.seekg(0, std::ios::beg);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return mapFromJsonChars(target, text.data(), text.size(), error);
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
  return mapFromJsonChars(target, text.data(), text.size(), error);
}

std::string mapToJsonText(const Network& net, int indent, bool terrain) {
  return dumpJson(mapToJson(net, terrain), indent, false);
}

}  // namespace tarvane
