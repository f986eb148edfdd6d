#include "app/ui_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "diag/input_file.h"

namespace tarvane {

namespace {

struct KeyName {
  const char* name;
  int32_t code;
};

// The window library's key numbers, under the interface library's names.
constexpr KeyName kKeyNames[] = {
    {"Tab", 258},           {"LeftArrow", 263},    {"RightArrow", 262},     {"UpArrow", 265},
    {"DownArrow", 264},     {"PageUp", 266},       {"PageDown", 267},       {"Home", 268},
    {"End", 269},           {"Insert", 260},       {"Delete", 261},         {"Backspace", 259},
    {"Space", 32},          {"Enter", 257},        {"Escape", 256},         {"LeftCtrl", 341},
    {"LeftShift", 340},     {"LeftAlt", 342},      {"LeftSuper", 343},      {"RightCtrl", 345},
    {"RightShift", 344},    {"RightAlt", 346},     {"RightSuper", 347},     {"Menu", 348},
    {"Apostrophe", 39},     {"Comma", 44},         {"Minus", 45},           {"Period", 46},
    {"Slash", 47},          {"Semicolon", 59},     {"Equal", 61},           {"LeftBracket", 91},
    {"Backslash", 92},      {"RightBracket", 93},  {"GraveAccent", 96},     {"CapsLock", 280},
    {"ScrollLock", 281},    {"NumLock", 282},      {"PrintScreen", 283},    {"Pause", 284},
    {"KeypadDecimal", 330}, {"KeypadDivide", 331}, {"KeypadMultiply", 332}, {"KeypadSubtract", 333},
    {"KeypadAdd", 334},     {"KeypadEnter", 335},  {"KeypadEqual", 336},
};

// Pointer positions, wheel steps, buttons and frame counts all lie far
// inside this; a number beyond it, infinite or NaN makes a bad line.
constexpr float kMaxScriptNumber = 1e9f;

bool parseNumbers(const char* args, int count, float* out) {
  const int read =
      count == 1 ? std::sscanf(args, "%f", &out[0]) : std::sscanf(args, "%f %f", &out[0], &out[1]);
  if (read != count) return false;
  for (int i = 0; i < count; ++i)
    if (!(std::fabs(out[i]) <= kMaxScriptNumber)) return false;
  return true;
}

bool parseWord(const char* args, std::string& word) {
  char buf[512] = {};
  if (std::sscanf(args, "%511s", buf) != 1) return false;
  word = buf;
  return true;
}

// Truncated towards zero; NaN and values beyond the int range held in it.
int32_t truncated(float v) {
  if (!(v == v)) return 0;
  return int32_t(std::trunc(std::fmax(-1e9f, std::fmin(v, 1e9f))));
}

}  // namespace

int32_t keyCodeForName(const std::string& name) {
  if (name == "Shift") return kModShift;
  if (name == "Alt") return kModAlt;
  if (name == "Cmd") return kModCtrl;
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  if (name.size() >= 2 && name[0] == 'F') {
    const std::string digits = name.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 24) return 289 + n;  // F1 is 290
    }
  }
  if (name.size() == 7 && name.compare(0, 6, "Keypad") == 0 && name[6] >= '0' && name[6] <= '9')
    return 320 + (name[6] - '0');
  for (const KeyName& k : kKeyNames)
    if (name == k.name) return k.code;
  return kKeyNone;
}

bool UiScript::load(const std::string& path) {
  std::string text;
  if (!readInputFile(path, kSideFileMaxBytes, text, nullptr)) return false;
  // A line longer than 1023 bytes arrives in pieces, each taken as a line
  // of its own.
  constexpr size_t kPiece = 1023;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    size_t next = std::min(end == std::string::npos ? text.size() : end + 1, at + kPiece);
    size_t n = next - at;
    while (n > 0 && (text[at + n - 1] == '\n' || text[at + n - 1] == '\r')) --n;
    if (n > 0 && text[at] != '#') lines.push_back(text.substr(at, n));
    at = next;
  }
  return true;
}

std::string UiScript::step(ScriptInput& input) {
  if (mouseX >= 0.0f) input.mousePos(mouseX, mouseY);
  if (waitFrames > 0) {
    --waitFrames;
    return {};
  }
  while (next < lines.size()) {
    const std::string line = lines[next++];
    char word[64] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%63s%n", word, &used) != 1) {
      std::fprintf(stderr, "script: bad line '%s'\n", line.c_str());
      continue;
    }
    const char* args = line.c_str() + used;
    const std::string cmd = word;
    float v[2] = {0.0f, 0.0f};
    std::string name;
    if (cmd == "move" && parseNumbers(args, 2, v)) {
      mouseX = v[0];
      mouseY = v[1];
      input.mousePos(mouseX, mouseY);
    } else if ((cmd == "down" || cmd == "up") && parseNumbers(args, 1, v)) {
      input.mouseButton(truncated(v[0]), cmd == "down");
    } else if (cmd == "wheel" && parseNumbers(args, 1, v)) {
      input.mouseWheel(v[0]);
    } else if ((cmd == "keydown" || cmd == "keyup") && parseWord(args, name)) {
      input.key(keyCodeForName(name), cmd == "keydown");
    } else if (cmd == "key" && parseWord(args, name)) {
      input.key(keyCodeForName(name), true);
      lines.insert(lines.begin() + int64_t(next), {"wait 1", "keyup " + name});
    } else if (cmd == "type" && *args == ' ' && args[1]) {
      // The rest of the line, as typed: "type junction editor".
      input.text(std::string(args + 1));
    } else if (cmd == "quit") {
      input.quit();
    } else if (cmd == "wait" && parseNumbers(args, 1, v)) {
      waitFrames = truncated(v[0]);
      return {};
    } else if (cmd == "shot" && parseWord(args, name)) {
      return name;
    } else {
      std::fprintf(stderr, "script: bad line '%s'\n", line.c_str());
    }
  }
  return {};
}

}  // namespace tarvane
