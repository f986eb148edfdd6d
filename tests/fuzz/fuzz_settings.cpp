// The settings reader on the input: whatever it accepts, the file it then
// writes must read back to the same settings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/settings.h"

using namespace tarvane;

namespace {

const std::string& scratchPath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_settings_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

void writeText(const std::string& path, const char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  writeText(path, reinterpret_cast<const char*>(data), size);
  Settings s;
  if (!s.read(path)) return 0;
  const std::string text = s.toJsonText();
  if (!s.write(path)) std::abort();
  Settings back;
  if (!back.read(path)) std::abort();
  if (back.toJsonText() != text) std::abort();
  return 0;
}
