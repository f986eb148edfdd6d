// The interface script player on the input: every number it hands to the
// interface is finite and in range, and a script runs to its end.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui_script.h"
#include "fuzz/fuzz_scratch.h"

using namespace tarvane;

namespace {

void checkNumber(float v) {
  if (!std::isfinite(v) || std::fabs(v) > 1e9f) std::abort();
}

class CheckedInput : public ScriptInput {
 public:
  void mousePos(float x, float y) override {
    checkNumber(x);
    checkNumber(y);
  }
  void mouseButton(int32_t, bool) override {}
  void mouseWheel(float dy) override { checkNumber(dy); }
  void key(int32_t, bool) override {}
  void text(const std::string&) override {}
  void quit() override {}
  void keyEvent(int32_t key, int32_t action) override {
    if (key < 0 || key > 348 || (action != 0 && action != 1)) std::abort();
  }
  void charEvent(uint32_t c) override {
    if (c < 0x20 || c > 0x10FFFF) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = writeScratch("fuzz_script", data, size);
  UiScript script;
  if (!script.load(path)) std::abort();
  CheckedInput input;
  // Every frame runs at least one line; each "key" line adds two.
  const size_t frames = 3 * script.lines.size() + 2;
  for (size_t i = 0; i < frames && script.next < script.lines.size(); ++i) {
    script.waitFrames = 0;  // waits would only idle here
    script.step(input);
    script.deliverEvents(input);
  }
  if (script.next < script.lines.size()) std::abort();
  return 0;
}
