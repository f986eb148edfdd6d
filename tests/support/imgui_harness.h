#pragma once

// Dear ImGui without a window or back end: a context with a display size and
// a built font atlas, frames of a fixed time step, and keys and modifiers
// held by the test and written into the library's input every frame.

#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "kit/ui/interface_state.h"

namespace tarvane {

struct ImGuiHarness {
  InterfaceState state;  // the context's theme, fonts and latch
  ImGuiContext* context = nullptr;
  ImGuiContext* previous = nullptr;
  std::set<int> held;  // the window library's key codes
  bool ctrl = false, shift = false, alt = false, super = false;
  // Runs after the held keys are written, before the library's frame starts.
  std::function<void()> beforeNewFrame;

  // The new context is current until the harness ends.
  ImGuiHarness() {
    previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    attachInterfaceState(state);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
  }
  ~ImGuiHarness() {
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
  }
  ImGuiHarness(const ImGuiHarness&) = delete;
  ImGuiHarness& operator=(const ImGuiHarness&) = delete;

  // The atlas must be built before the first frame and after adding fonts.
  void buildFonts() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }

  void beginFrame() {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.Fonts->IsBuilt()) buildFonts();
    for (int k = 0; k < int(IM_ARRAYSIZE(io.KeysDown)); ++k) io.KeysDown[k] = held.count(k) > 0;
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
    io.KeySuper = super;
    if (beforeNewFrame) beforeNewFrame();
    if (plainLines()) ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    ImGui::NewFrame();
  }
  void endFrame() { ImGui::Render(); }

  // TARVANE_TEST_PLAIN_LINES=1 draws every line with geometry instead of the
  // font atlas's texture, the other way the library has: a probe of what was
  // drawn must hold for both (the test list runs the harness both ways).
  static bool plainLines() {
    static const bool plain = [] {
      const char* v = std::getenv("TARVANE_TEST_PLAIN_LINES");
      return v && std::string(v) == "1";
    }();
    return plain;
  }

  // A left click at a point: a frame to arrive, one pressed, one released;
  // frame draws one whole frame of the test.
  template <class Frame>
  static void clickAt(ImVec2 at, Frame&& frame) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // The printable characters the last rendered frame drew, window by window
  // in drawing order, without spaces: every quad that starts at a glyph's
  // corner of the font atlas is that glyph.
  static std::string drawnText(ImFont* font = nullptr) {
    if (!font) font = ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, unsigned> glyphs;
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible && g.Codepoint > 32 && g.Codepoint < 127) glyphs[{g.U0, g.V0}] = g.Codepoint;
    std::string out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        const auto it = glyphs.find({v.uv.x, v.uv.y});
        if (it != glyphs.end()) out += char(it->second);
      }
    return out;
  }
};

}  // namespace tarvane
