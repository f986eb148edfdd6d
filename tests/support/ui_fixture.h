#pragma once

// The driver of the interface tests without a window: whole frames of what
// the test draws, the pointer and its buttons, keys, and items found by the
// path of their Dear ImGui id. A test derives from it beside its gtest base
// and overrides drawFrame.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/ui/imgui_layer.h"
#include "model/types.h"
#include "support/imgui_harness.h"

namespace tarvane {

struct UiFixture {
  ImGuiHarness ui;
  float frameSeconds = 1.0f / 60.0f;  // the library's time step of every frame
  // Where the test put the pointer: the library floors its own copy each frame.
  ImVec2 pointer{-FLT_MAX, -FLT_MAX};

  // A key (a window-library code) with the modifiers held while it goes down.
  struct Key {
    int code = -1;
    bool ctrl = false;
    bool shift = false;
    bool super = false;
    bool alt = false;
  };

  // Every frame passes the key latch, as the program's frames do.
  UiFixture() {
    ui.beforeNewFrame = [] { applyKeyLatch(); };
  }
  UiFixture(const UiFixture&) = delete;
  UiFixture& operator=(const UiFixture&) = delete;
  virtual ~UiFixture() = default;

  // What every frame draws between the library's NewFrame and Render.
  virtual void drawFrame() {}

  void frame() {
    frame([this] { drawFrame(); });
  }
  // One frame drawing draw instead.
  void frame(const std::function<void()>& draw) {
    ImGui::GetIO().DeltaTime = frameSeconds;
    ui.beginFrame();
    draw();
    ui.endFrame();
  }
  // One frame of the given length.
  void frame(float seconds) {
    const float saved = frameSeconds;
    frameSeconds = seconds;
    frame();
    frameSeconds = saved;
  }

  // Puts the pointer at `at` for the next frame.
  void moveTo(ImVec2 at) {
    pointer = at;
    ImGui::GetIO().MousePos = at;
  }
  void moveTo(vec2 at) { moveTo(ImVec2(at.x, at.y)); }
  // One frame with the pointer at `at`, the buttons held as given and the
  // wheel turned by notches.
  void frameAt(ImVec2 at, bool left = false, bool right = false, float wheel = 0.0f) {
    moveTo(at);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    io.MouseWheel = wheel;
    frame();
  }
  void frameAt(vec2 at, bool left = false, bool right = false, float wheel = 0.0f) {
    frameAt(ImVec2(at.x, at.y), left, right, wheel);
  }
  // A click of the button (0 left, 1 right): a frame to arrive, one pressed,
  // one released.
  void click(ImVec2 at, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    moveTo(at);
    io.MouseDown[button] = false;
    frame();
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
  }
  void click(vec2 at, int button = 0) { click(ImVec2(at.x, at.y), button); }
  // A left-button drag from `at`, `by` pixels to the right over four frames,
  // let go there, then one frame more.
  void dragRight(ImVec2 at, float by) {
    frameAt(at, true);
    for (int32_t i = 1; i <= 4; ++i) frameAt(ImVec2(at.x + by * 0.25f * float(i), at.y), true);
    frameAt(ImVec2(at.x + by, at.y), false);
    frame();
  }
  // The key goes down with its modifiers for one frame, then everything is let go.
  void key(const Key& k) {
    ui.held = {k.code};
    ui.ctrl = k.ctrl;
    ui.shift = k.shift;
    ui.super = k.super;
    ui.alt = k.alt;
    frame();
    ui.held.clear();
    ui.ctrl = ui.shift = ui.super = ui.alt = false;
    frame();
  }
  void key(int code) { key(Key{code}); }
  // A tap faster than a frame: the key goes down and up between two frames,
  // as the window library's key callback reports it, then one frame.
  void tap(int code) {
    noteKeyEvent(code, GLFW_PRESS);
    noteKeyEvent(code, GLFW_RELEASE);
    frame();
  }

  // The printable characters the last frame drew, without spaces.
  static std::string drawn() { return ImGuiHarness::drawnText(); }
  // Draws body in a window of that name at the top left, at that size.
  static void inFixedWindow(const char* name, ImVec2 size, const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin(name);
    body();
    ImGui::End();
  }
  // Whether the window (or popup) of that name was drawn in the last frame.
  static bool windowOpen(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active;
  }

  // An item's id from its path: the name of its window, then the labels and
  // ids pushed inside it, as in "##MainMenuBar/##menubar/File". The window
  // is the longest leading part that names one, so that child windows
  // ("Parent/child_1A2B") work; labels must not hold a '/'. The id is the
  // window's id stack hashed as ImGuiWindow::GetID hashes it.
  static ImGuiID idOf(std::string_view path, ImGuiWindow** window = nullptr) {
    for (std::size_t cut = path.size(); cut != std::string_view::npos && cut > 0;
         cut = path.rfind('/', cut - 1)) {
      ImGuiWindow* w = ImGui::FindWindowByName(std::string(path.substr(0, cut)).c_str());
      if (!w) continue;
      if (window) *window = w;
      ImGuiID id = w->ID;
      for (std::size_t from = cut + 1; from <= path.size();) {
        std::size_t to = path.find('/', from);
        if (to == std::string_view::npos) to = path.size();
        const std::string label(path.substr(from, to - from));
        id = ImHashStr(label.c_str(), 0, id);
        from = to + 1;
      }
      return id;
    }
    if (window) *window = nullptr;
    return 0;
  }

  // A point over the item, found as a user would: the pointer sweeps the
  // item's window row by row, every probe a frame, until the library reports
  // the item hovered. The first sweep is coarse, each next one probes between
  // the earlier points, so wide items are found in few frames. Nothing when
  // the window is not drawn or the item is not in it.
  std::optional<ImVec2> find(std::string_view path) {
    ImGuiWindow* window = nullptr;
    const ImGuiID id = idOf(path, &window);
    return find(window, id);
  }
  // The same for an item whose id the test computed, inside the window.
  std::optional<ImVec2> find(ImGuiWindow* window, ImGuiID id) {
    if (!window || !window->Active) return std::nullopt;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImRect area(
        ImMax(window->Pos, ImVec2(0.0f, 0.0f)),
        ImMin(ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y), display));
    const float row = ImMax(2.0f, ImGui::GetFontSize() * 0.5f);
    for (const float step : {24.0f, 12.0f, 6.0f}) {
      // Odd multiples of half the step: no point is probed twice.
      for (float y = area.Min.y + row * 0.5f; y < area.Max.y; y += row)
        for (float x = area.Min.x + step * 0.5f; x < area.Max.x; x += step) {
          frameAt(ImVec2(x, y));
          if (!window->Active) return std::nullopt;
          if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
  }
  // Clicks the item where find found it; false when it was not found.
  bool clickItem(std::string_view path) {
    const std::optional<ImVec2> at = find(path);
    if (!at) return false;
    click(*at);
    return true;
  }
  bool clickItem(ImGuiWindow* window, ImGuiID id) {
    const std::optional<ImVec2> at = find(window, id);
    if (!at) return false;
    click(*at);
    return true;
  }
  // The id of an item pushed under an integer (ImGui::PushID(int)) below seed.
  static ImGuiID intId(ImGuiID seed, int value) { return ImHashData(&value, sizeof value, seed); }

  // Opens a menu of the main menu bar by a click on its title.
  bool openMenu(const char* title) {
    return clickItem(std::string("##MainMenuBar/##menubar/") + title) && windowOpen("##Menu_00");
  }
  // Clicks an entry of the open menu.
  bool clickEntry(const char* label) { return clickItem(std::string("##Menu_00/") + label); }
};

}  // namespace tarvane
