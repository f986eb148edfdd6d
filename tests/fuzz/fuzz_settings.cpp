// The settings reader on the input: whatever it accepts, the file it then
// writes must read back to the same settings.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "shell/settings.h"

using namespace tarvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = writeScratch("fuzz_settings", data, size);
  Settings s;
  if (!s.read(path)) return 0;
  const std::string text = s.toJsonText();
  if (!s.write(path)) std::abort();
  Settings back;
  if (!back.read(path)) std::abort();
  if (back.toJsonText() != text) std::abort();
  return 0;
}
