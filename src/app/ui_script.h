#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// Where a script's input goes: the interface library in a windowed run, a
// recorder in tests.
class ScriptInput {
 public:
  virtual ~ScriptInput() = default;
  virtual void mousePos(float x, float y) = 0;
  virtual void mouseButton(int32_t button, bool down) = 0;
  virtual void mouseWheel(float dy) = 0;
  // A code of keyCodeForName.
  virtual void key(int32_t code, bool down) = 0;
  // Characters typed into the focused text field (UTF-8).
  virtual void text(const std::string& typed) = 0;
  virtual void quit() = 0;
};

// Key codes are the window library's (GLFW) key numbers; the modifiers get
// codes of their own, and a name that matches nothing gives kKeyNone.
inline constexpr int32_t kKeyNone = -1;
inline constexpr int32_t kModShift = 0x10001;
inline constexpr int32_t kModCtrl = 0x10002;
inline constexpr int32_t kModAlt = 0x10004;

// "Shift", "Alt" and "Cmd" (Ctrl) are the modifiers; other names are the
// interface library's key names ("A", "Enter", "Escape", "F1", "LeftArrow").
int32_t keyCodeForName(const std::string& name);

// Plays a plain-text script of interface input, a few lines a frame.
struct UiScript {
  std::vector<std::string> lines;
  uint64_t next = 0;
  int32_t waitFrames = 0;
  float mouseX = -1.0f;  // negative: no pointer position yet
  float mouseY = -1.0f;

  // Appends the file's command lines; false when it cannot be opened.
  bool load(const std::string& path);
  // Runs the lines of one frame; returns a screenshot path or "".
  std::string step(ScriptInput& input);
};

}  // namespace tarvane
