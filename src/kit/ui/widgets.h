#pragma once

#include <imgui.h>

#include <cstdint>

#include "editor/ui_layout.h"
#include "editor/ui_text.h"
#include "kit/ui/icons.h"

namespace tarvane {

class Editor;
struct Profile;

// The program's own widgets, drawn at the cursor of the current window once
// a frame; clicks come back as results. Texts from files must go in as
// arguments of a "%s" format, never as the format.

// The looks of iconButton.
enum IconButtonStyle : int32_t {
  ButtonPlain = 0,
  ButtonAccent = 1,    // filled with the accent colour
  ButtonOutlined = 2,  // a text-coloured outline, filled while hovered
};

// Begin with an opaque background and a 1 px outline in faint, whatever the
// theme; End it as after Begin.
bool beginWindow(const char* title, bool* open, ImGuiWindowFlags flags = 0);

// A frame fixed in place (the toolbar, the tool rail, the tool panel, the
// status bar): no moving, resizing, collapsing or saved settings, and no
// focus taken when it first shows, so a field being typed in or a modal
// opening in the same frame keeps it.
inline constexpr ImGuiWindowFlags kFixedFrameFlags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
// A fixed frame without title bar or scroll bar.
inline constexpr ImGuiWindowFlags kBareFrameFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar;

// Begin of a window at pos with size, in pixels, with kFixedFrameFlags and
// extraFlags; open as for Begin. End it as after Begin.
bool beginFixedFrame(const char* name, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extraFlags = 0,
                     bool* open = nullptr);

// An icon and an optional label centred on a button; a size axis of 0 or
// less is automatic. True on the frame it is clicked.
bool iconButton(const char* id, int icon, const char* label, ImVec2 size = ImVec2(0.0f, 0.0f),
                int style = ButtonPlain, const char* tooltip = nullptr);

// The toolbar's button: icon and optional label, height pixels high
// (unscaled), at least minWidth x the interface scale wide, square without a
// label. iconSize is scaled; a colour of 0 takes the theme's text colour.
// The tooltip shows also while disabled. True when clicked while enabled.
bool toolbarButton(const char* id, int icon, const char* label, bool selected, const char* tooltip,
                   bool enabled, float height, float minWidth = 0.0f, float iconSize = 17.0f,
                   ImU32 colour = 0);

// A full-width option row with a radio circle or a check box, a label and a
// wrapped, dimmed description (may be null or empty). True when the row was
// clicked; checkOption has then toggled the value.
bool radioOption(const char* id, const char* label, const char* description, bool selected);
bool checkOption(const char* id, const char* label, const char* description, bool* value);

// One line of formatted text in a face at a size (0 or less: 15) and colour;
// text past 1023 bytes is cut. A null font is the current one.
void styledText(ImFont* font, float size, const ImVec4& colour, const char* format, ...)
    IM_FMTARGS(4);
// A bullet with formatted text wrapped at the window's edge.
void bulletLine(const char* format, ...) IM_FMTARGS(1);
// An upper-case caption in the semi-bold face at 11.5 px with letter spacing.
void spacedCaption(const char* text, const ImVec4& colour);

// Continues the line when the next item (a button, or with boxed a check
// box or radio button, labelled label) still fits in the window.
void sameLineIfFits(const char* label, bool boxed);

// With TARVANE_OVERFLOW set, prints once per distinct message how far the
// current window's content runs past its right edge; where names the caller.
void checkOverflow(const char* where);

// A tile of the asset catalogue entry index with its picture; false and
// nothing drawn for an index outside the catalogue. True when clicked.
bool assetTile(Editor& editor, int index, float size, bool selected);

// A square button showing a sign from the sign atlas. True when clicked.
bool signButton(unsigned atlasTexture, int kind, float value, float size, bool selected,
                const char* tooltip);

// A miniature cross-section of the profile: its lanes in their type colours
// spread over width pixels, with the markings as lines.
void drawStrip(const Profile& profile, float width, float height);

}  // namespace tarvane
