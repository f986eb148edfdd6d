#include "files/map_file.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "files/input_file.h"
#include "files/json_internal.h"
#include "files/replace_file.h"
#include "model/refusal.h"

namespace tarvane {

bool loadMapFile(Network& target, const std::string& path, std::string* error) {
  // A pipe, folder or device is refused before a byte is read, and so is a
  // file larger than any map: its buffer alone could end the program.
  InputFile in;
  std::string reason;
  if (!in.open(path, kMapFileMaxBytes, &reason)) {
    setError(error, "cannot open " + reason);
    return false;
  }
  // Read whole: parsing from memory is faster than from the stream, and a
  // text that fails to read is parsed a second time (see mapFromJsonChars).
  // Not zero-filled first: on a large map that alone is a pass over memory.
  std::unique_ptr<char[]> text;
  try {
    text = std::make_unique_for_overwrite<char[]>(size_t(std::max<uint64_t>(in.size(), 1)));
  } catch (const std::bad_alloc&) {
    setError(error,
             "cannot open " + path + ": not enough memory to read " + byteSizeText(in.size()));
    return false;
  }
  uint64_t got = 0;
  if (!in.read(text.get(), got, &reason)) {
    setError(error, "cannot read " + reason);
    return false;
  }
  return mapFromJsonChars(target, text.get(), size_t(got), error);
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
