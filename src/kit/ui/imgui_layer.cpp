#include "kit/ui/imgui_layer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <utility>
#include <vector>

#include "kit/ui/interface_state.h"

namespace tarvane {

// The script's key table holds the window library's numbers.
static_assert(GLFW_KEY_ESCAPE == 256 && GLFW_KEY_ENTER == 257 && GLFW_KEY_F1 == 290 &&
              GLFW_KEY_LEFT == 263 && GLFW_KEY_KP_0 == 320 && GLFW_KEY_A == 'A');

void checkInterfaceVersion() { IMGUI_CHECKVERSION(); }

void setFontScale(float scale) { ImGui::GetIO().FontGlobalScale = scale; }

bool keyPressedOnce(int32_t glfwKey) { return ImGui::IsKeyPressed(glfwKey, false); }

bool keyPressed(int32_t glfwKey, bool repeat) { return ImGui::IsKeyPressed(glfwKey, repeat); }

bool keyDown(int32_t glfwKey) { return ImGui::IsKeyDown(glfwKey); }

void consumeKeyPress(int32_t glfwKey) {
  ImGuiIO& io = ImGui::GetIO();
  if (glfwKey < 0 || glfwKey >= int32_t(IM_ARRAYSIZE(io.KeysDownDuration))) return;
  // A press is a duration of exactly 0; the next frame adds its time as usual.
  float& held = io.KeysDownDuration[glfwKey];
  if (held == 0.0f) held = FLT_MIN;
}

bool ctrlHeld() { return ImGui::GetIO().KeyCtrl; }

bool shiftHeld() { return ImGui::GetIO().KeyShift; }

bool cmdHeld() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeySuper;
}

bool modalPopupOpen() {
  // Also a modal drawn later in the frame than the question: it was drawn
  // in the previous one.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiPopupData& popup : g.OpenPopupStack)
    if (popup.Window && (popup.Window->Flags & ImGuiWindowFlags_Modal) &&
        (popup.Window->Active || popup.Window->WasActive))
      return true;
  return false;
}

ImGuiWindowFlags underModalFlags() {
  return ImGui::GetTopMostPopupModal() ? ImGuiWindowFlags_NoFocusOnAppearing : 0;
}

void focusTextFieldNow(const char* label) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The request the library's own tabbing makes, met in this frame.
  g.NavActivateInputId = ImGui::GetID(label);
  g.NavActivateFlags = ImGuiActivateFlags_PreferInput | ImGuiActivateFlags_TryToPreserveState;
}

namespace {

constexpr int kLatchKeys = KeyLatch::kKeys;

KeyLatch& keyLatch() { return interfaceState().keyLatch; }

constexpr int kModifierKeys[] = {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_LEFT_SHIFT,
                                 GLFW_KEY_RIGHT_SHIFT,  GLFW_KEY_LEFT_ALT,      GLFW_KEY_RIGHT_ALT,
                                 GLFW_KEY_LEFT_SUPER,   GLFW_KEY_RIGHT_SUPER};

bool isModifierKey(int key) {
  return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
         key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT || key == GLFW_KEY_LEFT_ALT ||
         key == GLFW_KEY_RIGHT_ALT || key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
}

void latchingKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  if (keyLatch().chained) keyLatch().chained(window, key, scancode, action, mods);
  noteKeyEvent(key, action);
}

void latchingMouseCallback(GLFWwindow* window, int button, int action, int mods) {
  if (keyLatch().chainedMouse) keyLatch().chainedMouse(window, button, action, mods);
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  noteMouseEvent(button, action, mods, float(x), float(y));
}

}  // namespace

void installKeyLatch(GLFWwindow* window) {
  keyLatch().chained = glfwSetKeyCallback(window, latchingKeyCallback);
  keyLatch().chainedMouse = glfwSetMouseButtonCallback(window, latchingMouseCallback);
}

void noteMouseEvent(int32_t button, int32_t action, int32_t mods, float x, float y) {
  (void)button;
  KeyLatch& latch = keyLatch();
  if (action == GLFW_PRESS) {
    latch.pressMods |= mods;
    if (!latch.pressSeen) {
      latch.pressX = x;
      latch.pressY = y;
      latch.buttonPressOrder = ++latch.sequence;
    }
    latch.pressSeen = true;
  } else if (action == GLFW_RELEASE && latch.pressSeen) {
    latch.releaseSeen = true;
  }
}

void noteKeyEvent(int32_t glfwKey, int32_t action) {
  if (glfwKey < 0 || glfwKey >= kLatchKeys) return;
  KeyLatch& latch = keyLatch();
  if (action == GLFW_PRESS) {
    latch.pressed[glfwKey] = true;
    latch.keyPressOrder[glfwKey] = ++latch.sequence;
  } else if (action == GLFW_RELEASE) {
    latch.keyReleaseOrder[glfwKey] = ++latch.sequence;
  }
  latch.physical[glfwKey] = action != GLFW_RELEASE;
}

void applyKeyLatch() {
  static_assert(IM_ARRAYSIZE(ImGuiIO::KeysDown) == kLatchKeys);
  ImGuiIO& io = ImGui::GetIO();
  KeyLatch& latch = keyLatch();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // A text field made active during the last frame (a Ctrl+click into a drag
  // field) saw none of what was typed after the click in that frame.
  const bool fieldOpened = g.WantTextInputNextFrame == 1 && !io.WantTextInput;
  // The keys pressed after this frame's click, in the order they came.
  std::vector<int> afterClick;
  if (latch.pressSeen)
    for (int k = 0; k < kLatchKeys; ++k)
      if (latch.pressed[k] && latch.keyPressOrder[k] > latch.buttonPressOrder && !isModifierKey(k))
        afterClick.push_back(k);
  // A modifier tapped since the last frame shows down for the whole frame: a
  // key pressed before its press or after its release was not pressed with
  // it (Ctrl+K, then "n" typed in the same slow frame, is no Ctrl+N). Such a
  // key waits for the next frame, once.
  bool waits[kLatchKeys] = {};
  for (const int m : kModifierKeys) {
    if (!latch.pressed[m] || io.KeysDown[m]) continue;
    for (int k = 0; k < kLatchKeys; ++k)
      if (latch.pressed[k] && !isModifierKey(k) && !latch.waited[k] &&
          (latch.keyPressOrder[k] < latch.keyPressOrder[m] ||
           latch.keyPressOrder[k] > latch.keyReleaseOrder[m]))
        waits[k] = true;
  }
  bool changed[kLatchKeys] = {};
  for (int k = 0; k < kLatchKeys; ++k) {
    if (waits[k]) {
      io.KeysDown[k] = false;
      latch.waited[k] = true;
      changed[k] = true;
      continue;
    }
    latch.waited[k] = false;
    if (latch.forced[k]) {
      // Its frame has read it. A press since then waits one frame with the
      // key up, so that it reads as a press of its own.
      latch.forced[k] = false;
      io.KeysDown[k] = latch.pressed[k] ? false : latch.physical[k];
      changed[k] = true;
    } else if (latch.pressed[k]) {
      latch.pressed[k] = false;
      if (!io.KeysDown[k]) {
        io.KeysDown[k] = true;
        latch.forced[k] = true;
        changed[k] = true;
      }
    }
  }
  // The modifiers as the back end derives them, where their keys changed
  // here; the back end writes them only from key events, so the ones shown
  // for a press go back to the keys' state in the frame after.
  const auto derive = [&](bool& flag, int left, int right) {
    if (latch.modsForced || changed[left] || changed[right])
      flag = io.KeysDown[left] || io.KeysDown[right];
  };
  derive(io.KeyCtrl, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  derive(io.KeyShift, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  derive(io.KeyAlt, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  derive(io.KeySuper, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
  latch.modsForced = latch.pressMods != 0;
  if (latch.pressMods & GLFW_MOD_CONTROL) io.KeyCtrl = true;
  if (latch.pressMods & GLFW_MOD_SHIFT) io.KeyShift = true;
  if (latch.pressMods & GLFW_MOD_ALT) io.KeyAlt = true;
  if (latch.pressMods & GLFW_MOD_SUPER) io.KeySuper = true;
  latch.pressMods = 0;
  // Its keys go down again as presses of this frame: the duration before
  // the frame starts says the key was up.
  if (fieldOpened)
    for (const int k : latch.lastKeysAfterClick) {
      io.KeysDown[k] = true;
      io.KeysDownDuration[k] = -1.0f;
      latch.forced[k] = true;
    }
  latch.lastKeysAfterClick = std::move(afterClick);
  // And the characters typed in that frame are its first.
  if (fieldOpened && !latch.lastChars.empty()) {
    ImVector<ImWchar> queued;
    for (const ImWchar c : latch.lastChars) queued.push_back(c);
    for (const ImWchar c : io.InputQueueCharacters) queued.push_back(c);
    io.InputQueueCharacters.swap(queued);
  }
  latch.lastChars.assign(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
  // The pointer where the press and its quick release happened.
  if (latch.pressSeen || latch.holdPlace) io.MousePos = ImVec2(latch.pressX, latch.pressY);
  latch.holdPlace = latch.pressSeen && latch.releaseSeen;
  latch.pressSeen = latch.releaseSeen = false;
}

void separatorText(const char* label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  ImGui::TextUnformatted(label);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float x = max.x + style.ItemSpacing.x;
  const float y = (min.y + max.y) * 0.5f;
  if (x < right)
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(right, y),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 3.0f);
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
}

namespace {

std::vector<float>& pushedScales() { return interfaceState().pushedScales; }

}  // namespace

void pushFont(ImFont* font, float size) {
  if (!font) font = ImGui::GetFont();
  pushedScales().push_back(font->Scale);
  // The window's text size follows the face's scale when it becomes current.
  font->Scale = size / font->FontSize;
  ImGui::PushFont(font);
}

void popFont() {
  // The scale goes back first: the face below may be this same face.
  if (!pushedScales().empty()) {
    ImGui::GetFont()->Scale = pushedScales().back();
    pushedScales().pop_back();
  }
  ImGui::PopFont();
}

void InterfaceScriptInput::mousePos(float x, float y) {
  x_ = x;
  y_ = y;
  ImGui::GetIO().MousePos = ImVec2(x, y);
}

void InterfaceScriptInput::mouseButton(int32_t button, bool down) {
  if (button < 0 || button >= 5) return;
  buttons_[button] = down;
  ImGui::GetIO().MouseDown[button] = down;
}

void InterfaceScriptInput::mouseWheel(float dy) { ImGui::GetIO().MouseWheel += dy; }

void InterfaceScriptInput::key(int32_t code, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  switch (code) {
    case kModShift:
      shift_ = down;
      break;
    case kModCtrl:
      ctrl_ = down;
      break;
    case kModAlt:
      alt_ = down;
      break;
    default:
      if (code >= 0 && code < int32_t(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[code] = down;
      break;
  }
}

void InterfaceScriptInput::text(const std::string& typed) {
  ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
}

void InterfaceScriptInput::keyEvent(int32_t glfwKey, int32_t action) {
  // The window library offers no getter: the callback is read by setting it back.
  const GLFWkeyfun callback = glfwSetKeyCallback(window_, nullptr);
  glfwSetKeyCallback(window_, callback);
  int bit = 0;
  if (glfwKey == GLFW_KEY_LEFT_SHIFT || glfwKey == GLFW_KEY_RIGHT_SHIFT) bit = GLFW_MOD_SHIFT;
  if (glfwKey == GLFW_KEY_LEFT_CONTROL || glfwKey == GLFW_KEY_RIGHT_CONTROL) bit = GLFW_MOD_CONTROL;
  if (glfwKey == GLFW_KEY_LEFT_ALT || glfwKey == GLFW_KEY_RIGHT_ALT) bit = GLFW_MOD_ALT;
  if (glfwKey == GLFW_KEY_LEFT_SUPER || glfwKey == GLFW_KEY_RIGHT_SUPER) bit = GLFW_MOD_SUPER;
  // As X reports them: the modifiers held before this event.
  const int mods = eventMods_;
  eventMods_ = action == GLFW_RELEASE ? eventMods_ & ~bit : eventMods_ | bit;
  if (callback) callback(window_, glfwKey, glfwGetKeyScancode(glfwKey), action, mods);
}

void InterfaceScriptInput::charEvent(uint32_t codepoint) {
  const GLFWcharfun callback = glfwSetCharCallback(window_, nullptr);
  glfwSetCharCallback(window_, callback);
  if (callback) callback(window_, codepoint);
}

void InterfaceScriptInput::apply() {
  ImGuiIO& io = ImGui::GetIO();
  if (x_ >= 0.0f) io.MousePos = ImVec2(x_, y_);
  for (int i = 0; i < 5; ++i) io.MouseDown[i] = io.MouseDown[i] || buttons_[i];
  // As the back end derives them, plus what the script holds.
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT] || shift_;
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL] || ctrl_;
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT] || alt_;
}

}  // namespace tarvane
