#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "app/ui_script.h"

struct GLFWwindow;

namespace tarvane {

// The few places where the program meets the interface library's version
// (1.86: input through io fields indexed by the window library's key codes).

// The library's version and layout check.
void checkInterfaceVersion();
// Scales the text of the whole interface.
void setFontScale(float scale);
// A key of the window library went down this frame (no repeat).
bool keyPressedOnce(int32_t glfwKey);
// The same, and with repeat also every repeat interval while held.
bool keyPressed(int32_t glfwKey, bool repeat);
bool keyDown(int32_t glfwKey);
// The key's press this frame has done its work: later asks in the frame see
// it held, not pressed, so a dialog the press opened does not take it too.
void consumeKeyPress(int32_t glfwKey);
bool ctrlHeld();
bool shiftHeld();
// The program's "Cmd": Control or Super.
bool cmdHeld();
// A modal popup is open and drawn this frame.
bool modalPopupOpen();
// The flags of a window begun while a modal is open: it takes no focus when
// it appears. Focusing it would put it behind the modal, and the library
// asserts when that modal appeared earlier in the same frame (a window shown
// again after the start screen or a drive).
ImGuiWindowFlags underModalFlags();

// Gives the keyboard to the text field of that label, the next item of the
// current window, in this very frame: SetKeyboardFocusHere waits for the next
// one, and the field then skips that frame's characters as well. The field
// skips this frame's characters; the key latch hands them to it in the next.
void focusTextFieldNow(const char* label);

// Key taps between two frames. The 1.86 back end writes a key's state from
// its key callback, so a press released before the next frame would never
// be seen (the mouse buttons it latches itself). The latch keeps each press
// until a frame has read it. installKeyLatch chains the window's key
// callback, after the back end installed its own; noteKeyEvent is what the
// chained callback records (action: GLFW_PRESS, GLFW_REPEAT or
// GLFW_RELEASE); applyKeyLatch runs once a frame after the back end's frame
// start and before ImGui::NewFrame.
// A press of a mouse button is latched the same way, with the modifiers
// held and the pointer's place at that moment: at one frame a second the
// pointer may have moved on before the frame reads the press, and a Ctrl
// let go. The frame that sees the press sees it where it happened (and its
// release there too when that came before the frame), so a click lands on
// what the user pointed at. noteMouseEvent takes the window library's
// button, action, modifier bits (GLFW_MOD_*) and the pointer's place.
// The latch is the current context's (interface_state.h).
struct KeyLatch {
  static constexpr int kKeys = 512;  // io.KeysDown's size in 1.86
  bool pressed[kKeys] = {};          // went down since the last frame start
  bool physical[kKeys] = {};         // down at the keyboard now
  bool forced[kKeys] = {};           // shown down last frame, though already up
  int pressMods = 0;                 // modifiers held at a button press since the last frame start
  bool modsForced = false;           // the last frame showed modifiers no longer held
  void (*chained)(GLFWwindow*, int, int, int, int) = nullptr;  // the back end's key callback
  void (*chainedMouse)(GLFWwindow*, int, int, int) = nullptr;  // and its button callback
  std::vector<ImWchar> lastChars;  // the characters the last frame was given
  bool pressSeen = false;          // a button went down since the last frame start
  bool releaseSeen = false;        // and went up again before it
  bool holdPlace = false;          // the frame after shows the press's place too
  float pressX = 0.0f, pressY = 0.0f;
  // The order of the presses between two frames: a field a click opens takes
  // the keys pressed after the click once more in the frame after, as it
  // does the characters (it is blind to both in the frame that opens it).
  uint32_t sequence = 0;
  uint32_t keyPressOrder[kKeys] = {};
  uint32_t keyReleaseOrder[kKeys] = {};
  bool waited[kKeys] = {};              // held back a frame: pressed outside a modifier's tap
  uint32_t buttonPressOrder = 0;        // the first button press since the last frame start
  std::vector<int> lastKeysAfterClick;  // given to the last frame after its click
};
void installKeyLatch(GLFWwindow* window);
void noteKeyEvent(int32_t glfwKey, int32_t action);
void noteMouseEvent(int32_t button, int32_t action, int32_t mods, float x, float y);
void applyKeyLatch();

// A caption with a separator line running on to the right.
void separatorText(const char* label);
// Draws with a face at a size other than the one it was baked at, until
// popFont; pairs nest.
void pushFont(ImFont* font, float size);
void popFont();

// Script input for the interface: the back end rewrites the pointer and the
// buttons every frame (and reports no pointer for a window without focus, as
// under a virtual display), so the held state is applied again after each
// back-end frame start.
// Its key and character events go through the window's key and character
// callbacks, back end and latch, as the window library calls them.
class InterfaceScriptInput : public ScriptInput {
 public:
  explicit InterfaceScriptInput(GLFWwindow* window) : window_(window) {}
  void mousePos(float x, float y) override;
  void mouseButton(int32_t button, bool down) override;
  void mouseWheel(float dy) override;
  void key(int32_t code, bool down) override;
  void text(const std::string& typed) override;
  void quit() override { quitRequested = true; }
  void keyEvent(int32_t glfwKey, int32_t action) override;
  void charEvent(uint32_t codepoint) override;
  // Writes the held pointer, buttons and modifiers into the interface.
  void apply();

  bool quitRequested = false;

 private:
  GLFWwindow* window_;
  int eventMods_ = 0;  // the modifiers (GLFW_MOD_*) the events hold down
  float x_ = -1.0f, y_ = -1.0f;
  bool buttons_[5] = {};
  bool shift_ = false, ctrl_ = false, alt_ = false;
};

}  // namespace tarvane
