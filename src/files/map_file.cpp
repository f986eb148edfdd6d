#include "files/map_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "diag/huge_buffer.h"
#include "diag/input_file.h"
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
  std::optional<HugeBuffer> text;
  try {
    text.emplace(size_t(in.size()));
  } catch (const std::bad_alloc&) {
    setError(error,
             "cannot open " + path + ": not enough memory to read " + byteSizeText(in.size()));
    return false;
  }
  uint64_t got = 0;
  if (!in.read(text->data(), got, &reason)) {
    setError(error, "cannot read " + reason);
    return false;
  }
  return mapFromJsonChars(target, text->data(), size_t(got), error);
}

bool saveMapFile(const Network& net, const std::string& path, std::string* error) {
  // The whole text exists before the file is touched: a map that cannot be
  // written (a name that is not UTF-8) fails here with the old file intact.
  std::string text;
  try {
    text = mapToJsonDump(net, true, 1, true);
  } catch (const std::exception& e) {
    setError(error, e.what());
    return false;
  }
  // What is saved must open again: a text past the reader's bound is
  // refused with the reader's words, and the old file stays.
  if (text.size() > kMapFileMaxBytes) {
    setError(error, "cannot write " + path + ": " + tooLargeText(text.size(), kMapFileMaxBytes));
    return false;
  }
  return replaceFile(path, text, error);
}

bool mapFromJsonText(Network& target, const std::string& text, std::string* error) {
  return mapFromJsonChars(target, text.data(), text.size(), error);
}

std::string mapToJsonText(const Network& net, int indent, bool terrain) {
  return mapToJsonDump(net, terrain, indent, false);
}

}  // namespace tarvane
