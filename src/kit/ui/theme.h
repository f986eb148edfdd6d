#pragma once

#include <imgui.h>

namespace tarvane {

// The interface colours of the active theme; all zero until the first applyTheme.
struct ThemeColours {
  ImVec4 accent;
  ImVec4 accentHover;
  ImVec4 accentText;
  ImVec4 text;
  ImVec4 mutedText;
  ImVec4 faint;
  ImVec4 background;
  ImVec4 panel;
  ImVec4 surface;
  ImVec4 surfaceStrong;
  ImVec4 border;
  ImVec4 frame;
  ImVec4 frameHover;
  ImVec4 warning;
  ImVec4 success;
  ImVec4 danger;
};

// The colours the interface's own Linework drawings use (project view, map
// previews, start-screen tiles); all zero until the first applyTheme.
struct LineworkPalette {
  bool dark = false;
  ImVec4 background;
  ImVec4 gridMinor;
  ImVec4 gridMajor;
  ImVec4 line;
  ImVec4 mutedText;
  ImVec4 labelBg;
  ImVec4 highlight;
  ImVec4 highlightText;
};

// Switches the interface theme and the Linework paper: the colour tables,
// then Dear ImGui's dark or light preset with our sizes and colours over it.
void applyTheme(bool dark, bool lineworkDark);
const ThemeColours& themeColours();
bool isDarkTheme();
LineworkPalette& lineworkDarkFlag();
// The colour-safe palette switch; the shell's interface refresh writes it.
bool* colourSafeFlag();

// The colour as drawn on the active Linework paper: on dark paper its
// lightness is mirrored (black turns white, mid-grey stays); alpha is kept.
ImVec4 lineworkColour(const ImVec4& c);
// The colour with its alpha replaced.
ImVec4 withAlpha(ImVec4 c, float alpha);
// 0 error, 1 warning, anything else a note; alpha 1.
ImVec4 severityColour(int severity);
ImU32 passColour(float alpha);
ImU32 failColour(float alpha);
// Circle, triangle or square of radius size around the centre, with an
// exclamation mark from a radius of 4.5 px up.
void drawSeverityMarker(ImDrawList* list, ImVec2 centre, float size, int severity, float alpha);

}  // namespace tarvane
