#pragma once

// Drawing pieces the start screen's files share.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvane {

// The start screen's own colour roles, by theme.
struct FrameColours {
  ImVec4 strong, text, muted, faint, base, sidebar, hover, raised, border, linkHover;
};
FrameColours frameColours();

ImFont* faceOr(ImFont* face);
ImU32 u32(const ImVec4& c);
ImVec2 textSize(ImFont* face, float size, const char* text, float wrap = 0.0f);
// One line cut with an ellipsis at max.x.
void clippedText(ImDrawList* list, ImFont* face, float size, ImVec2 min, ImVec2 max, ImU32 colour,
                 const std::string& text);
// The texture fitted whole into the box, centred, over the background.
void drawThumbnail(ImDrawList* list, uint32_t texture, int32_t w, int32_t h, ImVec2 min, ImVec2 max,
                   ImU32 background);
// The text cut to the buffer's capacity, always terminated.
void copyText(char* buffer, size_t capacity, const std::string& text);

// The New map, New project and Add map modals: centred, at most maxWidth
// wide, as high as their content, without title bar. After a true result
// endStartModal closes it.
bool beginStartModal(const char* name, float maxWidth);
void endStartModal();

}  // namespace tarvane
