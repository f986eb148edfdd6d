/*
 * Turns a dark or light choice for the interface, and a separate one for the Linework paper, into
 * the colours drawing code reads. applyTheme copies one table for each into the current context's
 * InterfaceState and carries the theme on into Dear ImGui's style. Severity, pass and fail colours
 * stand apart from both choices: they test the colour-safe switch at each call, so flipping it
 * needs no new applyTheme. Apart from withAlpha and isDarkTheme, the public functions need a
 * current context with a state attached.
 */
#include "kit/ui/theme.h"

#include <algorithm>

#include "editor/ui_layout.h"
#include "kit/ui/interface_state.h"

namespace tarvane {

namespace {

// Both theme tables are filled by position, in the member order of ThemeColours: a member added or
// moved there must be added or moved in both, or the later colours land on the wrong names.
const ThemeColours kDarkTheme = {
    {0.97f, 0.97f, 0.98f, 1.0f},   {0.8f, 0.81f, 0.83f, 1.0f},    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.93f, 0.94f, 0.96f, 1.0f},   {0.56f, 0.58f, 0.63f, 1.0f},   {0.36f, 0.38f, 0.42f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},      {0.035f, 0.035f, 0.04f, 1.0f}, {0.075f, 0.078f, 0.088f, 1.0f},
    {0.115f, 0.12f, 0.135f, 1.0f}, {0.17f, 0.175f, 0.195f, 1.0f}, {0.1f, 0.105f, 0.12f, 1.0f},
    {0.15f, 0.155f, 0.175f, 1.0f}, {1.0f, 0.66f, 0.32f, 1.0f},    {0.42f, 0.88f, 0.52f, 1.0f},
    {1.0f, 0.45f, 0.4f, 1.0f},
};

const ThemeColours kLightTheme = {
    {0.04f, 0.04f, 0.05f, 1.0f},   {0.25f, 0.26f, 0.28f, 1.0f},    {1.0f, 1.0f, 1.0f, 1.0f},
    {0.07f, 0.08f, 0.1f, 1.0f},    {0.4f, 0.43f, 0.48f, 1.0f},     {0.62f, 0.64f, 0.68f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},      {0.962f, 0.966f, 0.974f, 1.0f}, {0.962f, 0.966f, 0.974f, 1.0f},
    {0.93f, 0.938f, 0.952f, 1.0f}, {0.86f, 0.87f, 0.89f, 1.0f},    {0.935f, 0.94f, 0.95f, 1.0f},
    {0.9f, 0.908f, 0.925f, 1.0f},  {0.8f, 0.42f, 0.02f, 1.0f},     {0.1f, 0.55f, 0.22f, 1.0f},
    {0.8f, 0.2f, 0.14f, 1.0f},
};

// Also by position; the leading bool is what lineworkColour tests to decide whether to mirror.
const LineworkPalette kDarkPaper = {
    true,
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.1f, 0.13f, 0.18f, 1.0f},
    {0.17f, 0.22f, 0.3f, 1.0f},
    {0.74f, 0.83f, 1.0f, 1.0f},
    {0.55f, 0.65f, 0.8f, 1.0f},
    {0.05f, 0.06f, 0.08f, 0.9f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
};

const LineworkPalette kLightPaper = {
    false,
    {0.985f, 0.99f, 1.0f, 1.0f},
    {0.8f, 0.84f, 0.9f, 1.0f},
    {0.67f, 0.73f, 0.82f, 1.0f},
    {0.1f, 0.19f, 0.36f, 1.0f},
    {0.35f, 0.43f, 0.55f, 1.0f},
    {1.0f, 1.0f, 1.0f, 0.85f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
};

// Severity colours by severity (error, warning, note), normal and colour-safe
// (the Okabe-Ito vermillion, yellow and sky blue).
const ImVec4 kSeverity[3] = {
    {1.0f, 0.36f, 0.32f, 1.0f}, {1.0f, 0.74f, 0.25f, 1.0f}, {0.55f, 0.75f, 1.0f, 1.0f}};
const ImVec4 kSeveritySafe[3] = {
    {0.84f, 0.37f, 0.0f, 1.0f}, {0.94f, 0.89f, 0.26f, 1.0f}, {0.34f, 0.71f, 0.91f, 1.0f}};

// Windows and frames get a 1 px border in the light theme and none in the dark one; popups keep
// theirs in both.
void applyStyleSizes(ImGuiStyle& style, bool dark) {
  style.WindowPadding = ImVec2(10.0f, 10.0f);
  style.WindowRounding = 0.0f;
  style.WindowBorderSize = dark ? 0.0f : 1.0f;
  style.ChildRounding = 0.0f;
  style.PopupRounding = 0.0f;
  style.PopupBorderSize = 1.0f;
  style.FramePadding = ImVec2(7.0f, 4.0f);
  style.FrameRounding = 0.0f;
  style.FrameBorderSize = dark ? 0.0f : 1.0f;
  style.ItemSpacing = ImVec2(7.0f, 5.0f);
  style.ScrollbarSize = 12.0f;
  style.ScrollbarRounding = 0.0f;
  style.GrabMinSize = 10.0f;
  style.GrabRounding = 0.0f;
  style.TabRounding = 0.0f;
}

// Writes over the preset already in c: an entry not assigned here keeps the preset's colour, so
// the preset has to be loaded first.
void applyStyleColours(ImVec4* c, const ThemeColours& t, bool dark) {
  c[ImGuiCol_Text] = t.text;
  c[ImGuiCol_TextDisabled] = t.mutedText;
  c[ImGuiCol_WindowBg] = withAlpha(t.background, 0.97f);
  // Alpha 0 lets the parent window's background show through child windows.
  c[ImGuiCol_ChildBg] = withAlpha(t.background, 0.0f);
  c[ImGuiCol_PopupBg] =
      dark ? ImVec4(0.05f, 0.052f, 0.06f, 0.99f) : ImVec4(1.0f, 1.0f, 1.0f, 0.99f);
  c[ImGuiCol_Border] = t.border;
  c[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  c[ImGuiCol_FrameBg] = t.frame;
  c[ImGuiCol_FrameBgHovered] = t.frameHover;
  c[ImGuiCol_FrameBgActive] = withAlpha(t.accent, 0.16f);
  for (ImGuiCol i :
       {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed, ImGuiCol_MenuBarBg})
    c[i] = t.panel;
  c[ImGuiCol_ScrollbarBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  c[ImGuiCol_ScrollbarGrab] = t.border;
  c[ImGuiCol_ScrollbarGrabHovered] = t.faint;
  c[ImGuiCol_ScrollbarGrabActive] = t.mutedText;
  c[ImGuiCol_CheckMark] = t.accent;
  c[ImGuiCol_SliderGrab] = t.accent;
  c[ImGuiCol_SliderGrabActive] = t.accentHover;
  c[ImGuiCol_Button] = t.frame;
  c[ImGuiCol_ButtonHovered] = t.frameHover;
  c[ImGuiCol_ButtonActive] = t.accent;
  c[ImGuiCol_Header] = withAlpha(t.accent, 0.14f);
  c[ImGuiCol_HeaderHovered] = withAlpha(t.accent, 0.09f);
  c[ImGuiCol_HeaderActive] = withAlpha(t.accent, 0.22f);
  c[ImGuiCol_Separator] = t.border;
  c[ImGuiCol_SeparatorHovered] = t.accentHover;
  c[ImGuiCol_SeparatorActive] = t.accent;
  c[ImGuiCol_ResizeGrip] = withAlpha(t.accent, 0.2f);
  c[ImGuiCol_ResizeGripHovered] = withAlpha(t.accent, 0.6f);
  c[ImGuiCol_ResizeGripActive] = t.accent;
  c[ImGuiCol_TabHovered] = t.frameHover;
  c[ImGuiCol_Tab] = t.frame;
  // This Dear ImGui names the selected tab "active" and has no overline.
  c[ImGuiCol_TabActive] = withAlpha(t.accent, 0.16f);
  c[ImGuiCol_PlotHistogram] = t.accent;
  c[ImGuiCol_TableHeaderBg] = t.panel;
  c[ImGuiCol_TableBorderStrong] = t.border;
  c[ImGuiCol_TableBorderLight] = t.border;
  c[ImGuiCol_TableRowBgAlt] =
      dark ? ImVec4(1.0f, 1.0f, 1.0f, 0.025f) : ImVec4(0.0f, 0.0f, 0.0f, 0.025f);
  c[ImGuiCol_TextSelectedBg] = withAlpha(t.accent, 0.25f);
  c[ImGuiCol_DragDropTarget] = t.accent;
  // The keyboard-navigation cursor.
  c[ImGuiCol_NavHighlight] = t.accent;
  c[ImGuiCol_ModalWindowDimBg] =
      dark ? ImVec4(0.0f, 0.0f, 0.0f, 0.7f) : ImVec4(0.05f, 0.07f, 0.12f, 0.35f);
}

}  // namespace

ImVec4 withAlpha(ImVec4 c, float alpha) {
  c.w = alpha;
  return c;
}

void applyTheme(bool dark, bool lineworkDark) {
  InterfaceState& state = interfaceState();
  // The flag lives in the layout, not in the context's state; isDarkTheme reads it back from
  // there.
  uiLayout().dark = dark;
  state.theme = dark ? kDarkTheme : kLightTheme;
  state.paper = lineworkDark ? kDarkPaper : kLightPaper;
  ImGuiStyle& style = ImGui::GetStyle();
  // The preset rewrites the whole colour table, so it must come before applyStyleColours, whose
  // colours it would otherwise wipe out.
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  applyStyleSizes(style, dark);
  applyStyleColours(style.Colors, state.theme, dark);
}

const ThemeColours& themeColours() { return interfaceState().theme; }

bool isDarkTheme() { return uiLayout().dark; }

// Gives out the whole palette, not just its dark flag, and writable: changes go straight into the
// context's state until the next applyTheme replaces them.
LineworkPalette& lineworkDarkFlag() { return interfaceState().paper; }

bool* colourSafeFlag() { return &interfaceState().colourSafe; }

ImVec4 lineworkColour(const ImVec4& c) {
  if (!interfaceState().paper.dark) return c;
  // The weights add up to 1, so adding one shift to all three channels takes luma to 1 - luma
  // while keeping their differences. The light paper's line (0.1, 0.19, 0.36) has luma 0.18 and
  // shift 0.64, giving about (0.74, 0.83, 1.0). Strong colours hit the clamp: pure red becomes (1,
  // 0.4, 0.4).
  const float luma = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
  const float shift = 1.0f - 2.0f * luma;
  return ImVec4(std::clamp(c.x + shift, 0.0f, 1.0f), std::clamp(c.y + shift, 0.0f, 1.0f),
                std::clamp(c.z + shift, 0.0f, 1.0f), c.w);
}

ImVec4 severityColour(int severity) {
  // Keeps the index inside the three-entry tables: -1 or 7 reads entry 2, the note.
  const int i = severity == 0 || severity == 1 ? severity : 2;
  return interfaceState().colourSafe ? kSeveritySafe[i] : kSeverity[i];
}

ImU32 passColour(float alpha) {
  // GetColorU32 also multiplies in the style's global alpha, so the result fades with disabled or
  // faded items.
  return ImGui::GetColorU32(interfaceState().colourSafe ? ImVec4(0.0f, 0.62f, 0.95f, alpha)
                                                        : ImVec4(0.47f, 1.0f, 0.55f, alpha));
}

ImU32 failColour(float alpha) {
  return ImGui::GetColorU32(interfaceState().colourSafe ? ImVec4(0.9f, 0.4f, 0.0f, alpha)
                                                        : ImVec4(1.0f, 0.35f, 0.31f, alpha));
}

void drawSeverityMarker(ImDrawList* list, ImVec2 centre, float size, int severity, float alpha) {
  const float x = centre.x, y = centre.y, r = size;
  const ImU32 fill = ImGui::GetColorU32(withAlpha(severityColour(severity), alpha));
  const ImU32 glyph = IM_COL32(12, 12, 14, int(alpha * 255.0f));
  if (severity == 0) {
    list->AddCircleFilled(centre, r, fill);
  } else if (severity == 1) {
    // Screen y grows downwards, so the apex points up. With r = 10 it runs from 11.5 above the
    // centre to 8.5 below, 23 wide.
    list->AddTriangleFilled(ImVec2(x, y - 1.15f * r), ImVec2(x + 1.15f * r, y + 0.85f * r),
                            ImVec2(x - 1.15f * r, y + 0.85f * r), fill);
  } else {
    list->AddRectFilled(ImVec2(x - 0.85f * r, y - 0.85f * r), ImVec2(x + 0.85f * r, y + 0.85f * r),
                        fill, 1.5f);
  }
  if (r >= 4.5f) {
    // The minimums keep the mark visible on small markers: at r = 4.5 the stem would be 0.99 thick
    // and is drawn at 1.2, the dot's radius 0.59 becomes 0.8.
    list->AddLine(ImVec2(x, y - 0.5f * r), ImVec2(x, y + 0.15f * r), glyph,
                  std::max(0.22f * r, 1.2f));
    list->AddCircleFilled(ImVec2(x, y + 0.45f * r), std::max(0.13f * r, 0.8f), glyph);
  }
}

}  // namespace tarvane
