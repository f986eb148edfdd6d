// The interface layer over Dear ImGui 1.86, run without a back end.
#include "kit/ui/imgui_layer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/imgui_harness.h"

using namespace tarvane;

TEST(InterfaceLayer, KeysByWindowLibraryCodeWithAndWithoutRepeat) {
  ImGuiHarness ui;
  // Set directly, not through deliver(), and no latch is hooked in: this is the plain path of a
  // held key.
  ui.held = {GLFW_KEY_PAGE_UP};
  int once = 0, repeated = 0;
  for (int frame = 0; frame < 60; ++frame) {
    ui.beginFrame();
    EXPECT_TRUE(keyDown(GLFW_KEY_PAGE_UP));
    EXPECT_FALSE(keyDown(GLFW_KEY_PAGE_DOWN));
    once += keyPressed(GLFW_KEY_PAGE_UP, false) ? 1 : 0;
    repeated += keyPressed(GLFW_KEY_PAGE_UP, true) ? 1 : 0;
    ui.endFrame();
  }
  EXPECT_EQ(once, 1);
  // The exact number depends on the repeat delay and rate, so only a lower bound is asked for.
  EXPECT_GT(repeated, 5);
}

namespace {

// Key events between two frames, as the window library's key callback
// delivers them: the back end's part (the held keys) and the latch's.
struct KeyEvent {
  int key;
  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT.
  int action;
};

// Plays the events in order into both the held keys and the latch. After a press and release in
// one call the key is no longer held, so only noteKeyEvent() has seen the tap. A repeat takes the
// insert branch as well, since the key is still down.
void deliver(ImGuiHarness& ui, const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    if (e.action == GLFW_RELEASE)
      ui.held.erase(e.key);
    else
      ui.held.insert(e.key);
    noteKeyEvent(e.key, e.action);
  }
}

}  // namespace

TEST(InterfaceLayer, KeyTapsBetweenFramesAreSeenOnceEach) {
  const int B = GLFW_KEY_B;
  const KeyEvent press{B, GLFW_PRESS}, release{B, GLFW_RELEASE};
  struct Case {
    const char* name;
    std::vector<std::vector<KeyEvent>> gaps;  // the events before each frame
    std::string pressed;                      // per frame: 1 when pressed (no repeat)
    std::string down;                         // per frame: 1 when down
  };
  // Taps within one gap merge into one press. A press that follows a tap in the very next gap is
  // shown a frame late, because the key must be seen up in between to count as pressed again. In
  // the tap and held press case, frame 0 shows the tap, frame 1 shows the key up although it is
  // held, frames 2 and 3 show it down with one press, and the release ends it in frame 4.
  const Case cases[] = {
      {"a tap", {{press, release}, {}, {}}, "100", "100"},
      {"two taps in one gap", {{press, release, press, release}, {}, {}}, "100", "100"},
      {"taps in two gaps in a row", {{press, release}, {press, release}, {}, {}}, "1010", "1010"},
      {"a tap, then a press held",
       {{press, release}, {press}, {}, {}, {release}, {}},
       "101000",
       "101100"},
      {"a press held over frames", {{press}, {}, {}, {release}, {}}, "10000", "11100"},
      {"nothing", {{}, {}}, "00", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiHarness ui;
    // Runs the latch ahead of each new frame, once the gap's events are in. Without it a tap that
    // ends within its gap would leave no held key for the frame to see.
    ui.beforeNewFrame = applyKeyLatch;
    std::string pressed, down;
    for (const auto& gap : c.gaps) {
      deliver(ui, gap);
      ui.beginFrame();
      pressed += keyPressedOnce(B) ? '1' : '0';
      down += keyDown(B) ? '1' : '0';
      ui.endFrame();
    }
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(down, c.down);
  }
}

TEST(InterfaceLayer, AChordTappedBetweenFramesKeepsItsModifier) {
  ImGuiHarness ui;
  ui.beforeNewFrame = applyKeyLatch;
  deliver(ui, {{GLFW_KEY_LEFT_CONTROL, GLFW_PRESS},
               {GLFW_KEY_Q, GLFW_PRESS},
               {GLFW_KEY_Q, GLFW_RELEASE},
               {GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE}});
  // All four events fall in one gap, so nothing is held by now. Control and Q must still show in
  // the same frame, or the shortcut would read as a plain Q; the next frame must show both up
  // again.
  ui.beginFrame();
  EXPECT_TRUE(ctrlHeld());
  EXPECT_TRUE(keyPressedOnce(GLFW_KEY_Q));
  ui.endFrame();
  ui.beginFrame();
  EXPECT_FALSE(ctrlHeld());
  EXPECT_FALSE(keyDown(GLFW_KEY_Q));
  ui.endFrame();
}

TEST(InterfaceLayer, AKeyTappedBesideAChordWaitsAFrameWithoutItsModifier) {
  const int ctrl = GLFW_KEY_LEFT_CONTROL, K = GLFW_KEY_K, N = GLFW_KEY_N;
  struct Case {
    const char* name;
    std::vector<KeyEvent> gap;  // the events before the first of three frames
    std::string k, n, ctrl;     // per frame: K pressed, N pressed, Ctrl shown held
  };
  // Shown in one frame, K and N would both seem to be pressed with Ctrl. So the chord comes in
  // frame 0 and N in frame 1 with Ctrl up, even where N was typed first. N tapped while Ctrl was
  // down belongs to the chord and does not wait.
  const Case cases[] = {
      {"typed after the chord",
       {{ctrl, GLFW_PRESS},
        {K, GLFW_PRESS},
        {K, GLFW_RELEASE},
        {ctrl, GLFW_RELEASE},
        {N, GLFW_PRESS},
        {N, GLFW_RELEASE}},
       "100",
       "010",
       "100"},
      {"typed before the chord",
       {{N, GLFW_PRESS},
        {N, GLFW_RELEASE},
        {ctrl, GLFW_PRESS},
        {K, GLFW_PRESS},
        {K, GLFW_RELEASE},
        {ctrl, GLFW_RELEASE}},
       "100",
       "010",
       "100"},
      {"still held after the chord",
       {{ctrl, GLFW_PRESS},
        {K, GLFW_PRESS},
        {K, GLFW_RELEASE},
        {ctrl, GLFW_RELEASE},
        {N, GLFW_PRESS}},
       "100",
       "010",
       "100"},
      {"inside the chord",
       {{ctrl, GLFW_PRESS}, {N, GLFW_PRESS}, {N, GLFW_RELEASE}, {ctrl, GLFW_RELEASE}},
       "000",
       "100",
       "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiHarness ui;
    ui.beforeNewFrame = applyKeyLatch;
    std::string k, n, held;
    for (int frame = 0; frame < 3; ++frame) {
      // Only the first frame gets events; what the later two show comes from what the latch kept
      // back or from a key still held.
      if (frame == 0) deliver(ui, c.gap);
      ui.beginFrame();
      k += keyPressedOnce(K) ? '1' : '0';
      n += keyPressedOnce(N) ? '1' : '0';
      held += ctrlHeld() ? '1' : '0';
      ui.endFrame();
    }
    EXPECT_EQ(k, c.k);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(held, c.ctrl);
    // One case leaves N held. Its release, and a further frame to take it in, end the case with
    // the key up; in the others N is up already.
    deliver(ui, {{N, GLFW_RELEASE}});
    ui.beginFrame();
    ui.endFrame();
  }
}

TEST(InterfaceLayer, AKeyHeldThroughTheLatchStillRepeats) {
  ImGuiHarness ui;
  ui.beforeNewFrame = applyKeyLatch;
  deliver(ui, {{GLFW_KEY_PAGE_UP, GLFW_PRESS}});
  int once = 0, repeated = 0;
  for (int frame = 0; frame < 60; ++frame) {
    // Repeat events arrive before frames 3, 6 and so on up to 57. They must neither count as new
    // presses, so once stays 1, nor make the key look up for a frame.
    if (frame > 0 && frame % 3 == 0) deliver(ui, {{GLFW_KEY_PAGE_UP, GLFW_REPEAT}});
    ui.beginFrame();
    EXPECT_TRUE(keyDown(GLFW_KEY_PAGE_UP));
    once += keyPressed(GLFW_KEY_PAGE_UP, false) ? 1 : 0;
    repeated += keyPressed(GLFW_KEY_PAGE_UP, true) ? 1 : 0;
    ui.endFrame();
  }
  EXPECT_EQ(once, 1);
  EXPECT_GT(repeated, 5);
  deliver(ui, {{GLFW_KEY_PAGE_UP, GLFW_RELEASE}});
}

TEST(InterfaceLayer, CmdIsControlOrSuper) {
  ImGuiHarness ui;
  struct Case {
    bool ctrl, super, cmd;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                       Case{true, true, true}}) {
    // The modifiers are set before the frame begins, so that the new frame picks them up.
    ui.ctrl = c.ctrl;
    ui.super = c.super;
    ui.beginFrame();
    EXPECT_EQ(cmdHeld(), c.cmd) << c.ctrl << c.super;
    // Super alone counts for cmdHeld() but must not pass for Ctrl.
    EXPECT_EQ(ctrlHeld(), c.ctrl);
    ui.endFrame();
  }
}

TEST(InterfaceLayer, ModalPopupsButNotOtherPopupsCount) {
  ImGuiHarness ui;
  ui.beginFrame();
  EXPECT_FALSE(modalPopupOpen());
  ImGui::OpenPopup("menu");
  // ImGui wants EndPopup only when BeginPopup returned true.
  if (ImGui::BeginPopup("menu")) ImGui::EndPopup();
  EXPECT_FALSE(modalPopupOpen());
  ui.endFrame();
  for (int frame = 0; frame < 2; ++frame) {
    ui.beginFrame();
    // Opened in the first frame only: the modal must count at once and still count in the next
    // frame without being opened again. A popup opened at the same level replaces a menu still
    // open there.
    if (frame == 0) ImGui::OpenPopup("Driving side");
    if (ImGui::BeginPopupModal("Driving side")) ImGui::EndPopup();
    EXPECT_TRUE(modalPopupOpen());
    ui.endFrame();
  }
}

TEST(InterfaceLayer, FontsPushedAtASizeAndRestored) {
  ImGuiHarness ui;
  ui.buildFonts();
  ui.beginFrame();
  ImGui::Begin("w");
  ImFont* font = ImGui::GetFont();
  const float base = ImGui::GetFontSize();
  pushFont(font, 2.0f * base);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 2.0f * base);
  // Sizes are absolute and do not multiply: this gives half the base size, not half of the doubled
  // one. Each pop must then bring back the size of the push before it.
  pushFont(font, 0.5f * base);
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 0.5f * base);
  popFont();
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 2.0f * base);
  popFont();
  EXPECT_FLOAT_EQ(ImGui::GetFontSize(), base);
  // The font object is shared by everything drawn with it, so a scale left on it would resize
  // later text.
  EXPECT_EQ(font->Scale, 1.0f);
  ImGui::End();
  ui.endFrame();
}

TEST(InterfaceLayer, SeparatorTextIsACaptionAndALine) {
  ImGuiHarness ui;
  ui.buildFonts();
  ui.beginFrame();
  ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
  ImGui::Begin("w");
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The window's own background and title are in the list already, so only growth from here on
  // counts.
  const int before = list->VtxBuffer.Size;
  const float y = ImGui::GetCursorPosY();
  separatorText("Placement");
  EXPECT_GT(list->VtxBuffer.Size, before);
  // The caption must also take up room in the layout, more than one line of text, or the next item
  // would overlap it.
  EXPECT_GT(ImGui::GetCursorPosY(), y + ImGui::GetFontSize());
  ImGui::End();
  ui.endFrame();
}
