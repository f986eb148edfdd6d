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
  // A key event (a window-library key number; action 1 press, 0 release) or
  // a typed character, through the window's own callbacks, as the window
  // library delivers them while it polls (UiScript::deliverEvents).
  virtual void keyEvent(int32_t glfwKey, int32_t action) = 0;
  virtual void charEvent(uint32_t codepoint) = 0;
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

// One event of an "events" line: a key's press or release, or a character
// (key kKeyNone).
struct ScriptEvent {
  int32_t key = kKeyNone;
  int32_t action = 0;  // 1 press, 0 release
  uint32_t codepoint = 0;
};

// Plays a plain-text script of interface input, a few lines a frame.
// The commands that hold state ("keydown", "type", ...) write it after the
// frame's key latch has run; "events" queues key and character events that
// come in before the next frame, as a user's come while a slow frame draws,
// and so pass the latch.
struct UiScript {
  std::vector<std::string> lines;
  uint64_t next = 0;
  int32_t waitFrames = 0;
  float mouseX = -1.0f;  // negative: no pointer position yet
  float mouseY = -1.0f;
  std::vector<ScriptEvent> events;  // queued for the next frame, in order
  // "frametime": each frame lasts at least this long, so that a slow frame
  // of a session can be staged; 0 draws them back to back.
  int32_t frameFloorMs = 0;

  // Appends the file's command lines; false when it cannot be opened.
  bool load(const std::string& path);
  // Runs the lines of one frame; returns a screenshot path or "".
  std::string step(ScriptInput& input);
  // Hands the queued events to the input in order, before a frame reads
  // its input, and forgets them.
  void deliverEvents(ScriptInput& input);
};

}  // namespace tarvane
