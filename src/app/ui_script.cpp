/*
 * Plays a text script of interface input into a ScriptInput. Loading splits the file into lines;
 * each step then runs lines from a shared cursor until a wait or a screenshot ends the frame or
 * the lines run out. Events lines only fill a queue, which a separate call empties into the input.
 * A line that does not parse is reported on stderr and skipped, so the script carries on.
 */
#include "app/ui_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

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

// The count must be 1 or 2, as anything other than 1 reads two numbers. Text after the numbers is
// ignored, and out may already be written when this returns false.
bool parseNumbers(const char* args, int count, float* out) {
  const int read =
      count == 1 ? std::sscanf(args, "%f", &out[0]) : std::sscanf(args, "%f %f", &out[0], &out[1]);
  if (read != count) return false;
  // Negated so that NaN fails too: every comparison with NaN is false.
  for (int i = 0; i < count; ++i)
    if (!(std::fabs(out[i]) <= kMaxScriptNumber)) return false;
  return true;
}

// Takes the first word only, at most 511 bytes, so a name or path ends at its first space. On
// failure word keeps its old value.
bool parseWord(const char* args, std::string& word) {
  char buf[512] = {};
  if (std::sscanf(args, "%511s", buf) != 1) return false;
  word = buf;
  return true;
}

// Truncated towards zero; NaN and values beyond the int range held in it.
int32_t truncated(float v) {
  // Must come before the clamp: fmin returns its other operand for NaN, which would turn NaN into
  // 1000000000.
  if (!(v == v)) return 0;
  return int32_t(std::trunc(std::fmax(-1e9f, std::fmin(v, 1e9f))));
}

// The characters of a token, UTF-8; false on a broken sequence or a
// character no keyboard types (controls, surrogates).
bool decodeTyped(const std::string& s, std::vector<uint32_t>& out) {
  // Smallest code point allowed for each count of continuation bytes. It rejects overlong forms:
  // C0 AF decodes to 0x2F, which is below 0x80.
  static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int more = c < 0x80             ? 0
                     : (c & 0xE0) == 0xC0 ? 1
                     : (c & 0xF0) == 0xE0 ? 2
                     : (c & 0xF8) == 0xF0 ? 3
                                          : -1;
    // A sequence takes more + 1 bytes; checking that here keeps the reads below inside the string.
    if (more < 0 || s.size() - i <= size_t(more)) return false;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one to three
    // continuation bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    uint32_t cp = more == 0 ? c : c & (0x3Fu >> more);
    for (int k = 1; k <= more; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3Fu);
    }
    if (cp < kLeast[more] || cp < 0x20 || cp == 0x7F || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    out.push_back(cp);
    i += size_t(more) + 1;
  }
  return true;
}

// An "events" line: +Name presses a key, -Name lets it go, 'text types its
// characters. The modifiers are their left keys. False on any bad token.
bool parseEvents(const char* args, std::vector<ScriptEvent>& out) {
  std::istringstream in(args);
  std::string token;
  // Collected apart from out, so a bad token late in the line queues nothing from it.
  std::vector<ScriptEvent> events;
  while (in >> token) {
    if (token[0] == '\'' && token.size() > 1) {
      std::vector<uint32_t> typed;
      if (!decodeTyped(token.substr(1), typed)) return false;
      for (const uint32_t c : typed) events.push_back({kKeyNone, 0, c});
      continue;
    }
    if (token[0] != '+' && token[0] != '-') return false;
    // The modifier codes are not key numbers, so they are swapped for the left keys' numbers:
    // +Shift queues the same event as +LeftShift.
    int32_t key = keyCodeForName(token.substr(1));
    if (key == kModShift) key = 340;
    if (key == kModCtrl) key = 341;
    if (key == kModAlt) key = 342;
    if (key == kKeyNone) return false;
    events.push_back({key, token[0] == '+' ? 1 : 0, 0});
  }
  if (events.empty()) return false;
  out.insert(out.end(), events.begin(), events.end());
  return true;
}

// A frame longer than this is no frame of an interface.
constexpr float kMaxFrameFloorMs = 10000.0f;

}  // namespace

// Matching is exact and case-sensitive: "A" gives 65, while "a" gives kKeyNone.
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
    // Both tests must precede stoi, which throws on text without digits and on numbers too large
    // for int.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 24) return 289 + n;  // F1 is 290
    }
  }
  // Only a single digit matches, so Keypad7 gives 327, while KeypadAdd goes on to the table.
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
    // This local next is a position in text and hides the script's line cursor. It always ends up
    // past at, so the loop finishes.
    size_t next = std::min(end == std::string::npos ? text.size() : end + 1, at + kPiece);
    size_t n = next - at;
    while (n > 0 && (text[at + n - 1] == '\n' || text[at + n - 1] == '\r')) --n;
    // Empty lines are dropped, and # marks a comment only in the first column.
    if (n > 0 && text[at] != '#') lines.push_back(text.substr(at, n));
    at = next;
  }
  return true;
}

std::string UiScript::step(ScriptInput& input) {
  // Sent again on each step, waiting ones included, so the pointer holds its place until another
  // move.
  if (mouseX >= 0.0f) input.mousePos(mouseX, mouseY);
  if (waitFrames > 0) {
    --waitFrames;
    return {};
  }
  while (next < lines.size()) {
    // A copy, because "key" inserts into lines and could move the string that args points into.
    // The cursor has already advanced, so inserted lines run next.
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
      // The press is spread over frames by queuing its own release. "wait 1" ends this step, the
      // next step counts it down, and the one after sends keyup.
      lines.insert(lines.begin() + int64_t(next), {"wait 1", "keyup " + name});
    } else if (cmd == "type" && *args == ' ' && args[1]) {
      // The rest of the line, as typed: "type junction editor".
      input.text(std::string(args + 1));
    } else if (cmd == "events" && parseEvents(args, events)) {
    } else if (cmd == "frametime" && parseNumbers(args, 1, v) && v[0] >= 0.0f &&
               v[0] <= kMaxFrameFloorMs) {
      frameFloorMs = truncated(v[0]);
    } else if (cmd == "quit") {
      input.quit();
    } else if (cmd == "wait" && parseNumbers(args, 1, v)) {
      // The wait ends this step as well: after "wait 3" the next three steps run no lines and the
      // fourth resumes.
      waitFrames = truncated(v[0]);
      return {};
    } else if (cmd == "shot" && parseWord(args, name)) {
      // Ends the frame here; the lines after the shot run from the next step.
      return name;
    } else {
      std::fprintf(stderr, "script: bad line '%s'\n", line.c_str());
    }
  }
  return {};
}

void UiScript::deliverEvents(ScriptInput& input) {
  for (const ScriptEvent& e : events) {
    // kKeyNone can mark characters because parseEvents rejects unknown key names before they are
    // queued.
    if (e.key == kKeyNone)
      input.charEvent(e.codepoint);
    else
      input.keyEvent(e.key, e.action);
  }
  events.clear();
}

}  // namespace tarvane
