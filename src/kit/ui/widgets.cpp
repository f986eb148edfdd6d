/*
 * Draws Dear ImGui widgets, mostly by letting one plain item claim the space and the mouse, then
 * painting the look over it through the window's draw list. The screen position is read before
 * that item is submitted, because submitting it moves the cursor. Drawing alone claims no space,
 * so the purely painted widgets end with a Dummy of their size. Clicks travel back as return
 * values; what outlives a frame sits with the caller or, for asset pictures, in the Editor's
 * thumbnail cache.
 */
#include "kit/ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/text_format.h"
#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "model/profile.h"
#include "render/asset_catalog.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// Counts a closing zero byte, so widgetText keeps at most 1023 bytes.
constexpr int kTextBuffer = 1024;

// Callers measure with the returned face through its pointer, so a null face has to be replaced
// here. The current font exists only inside a frame.
ImFont* faceOrCurrent(ImFont* font) { return font ? font : ImGui::GetFont(); }

// Shared by radioOption and checkOption. One Selectable spans the whole row, so a click on the
// mark, the label or the description counts alike. With radio, selected sets the dot and value is
// ignored; otherwise value is toggled in place and selected is ignored.
bool optionRow(const char* id, const char* label, const char* description, bool radio,
               bool selected, bool* value) {
  ImGui::PushID(id);
  const float avail = ImGui::GetContentRegionAvail().x;
  // The text starts 22 px in, which leaves 4 px free at the right. Measuring and drawing must
  // share this width, or the description would wrap to more or fewer lines than the row has room
  // for.
  const float wrap = avail - 26.0f;
  const float f = ImGui::GetFontSize();
  const bool described = description && *description;
  const ImVec2 described_size =
      described ? ImGui::CalcTextSize(description, nullptr, false, wrap) : ImVec2(0.0f, 0.0f);
  // With a 15 px font and a description of two lines (30 px) the row is 15 + 8 + 30 + 2 = 55 px
  // high; without a description it is 23 px.
  const float rowHeight = f + 8.0f + (described_size.y > 0.0f ? described_size.y + 2.0f : 0.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Only a chosen radio row keeps the Selectable's highlight; a ticked box shows its state by the
  // tick alone.
  const bool clicked =
      ImGui::Selectable(radio ? "##opt" : "##tog", radio && selected, 0, ImVec2(avail, rowHeight));
  // Toggled before drawing so the row shows the new state this frame.
  if (!radio && clicked && value) *value = !*value;

  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  // Centres the mark on the label's line, which starts 4 px below the row's top: 11.5 px down with
  // a 15 px font.
  const ImVec2 c(p.x + 9.0f, p.y + 4.0f + f / 2.0f);
  if (radio) {
    list->AddCircle(c, 5.5f, text, 0, 1.5f);
    if (selected) list->AddCircleFilled(c, 3.0f, text);
  } else {
    list->AddRect(ImVec2(c.x - 5.5f, c.y - 5.5f), ImVec2(c.x + 5.5f, c.y + 5.5f), text, 0.0f, 0,
                  1.5f);
    if (value && *value) {
      const ImVec2 tick[3] = {ImVec2(c.x - 3.0f, c.y), ImVec2(c.x - 0.8f, c.y + 2.6f),
                              ImVec2(c.x + 3.4f, c.y - 2.8f)};
      list->AddPolyline(tick, 3, text, ImDrawFlags_None, 1.8f);
    }
  }
  if (label) list->AddText(ImVec2(p.x + 22.0f, p.y + 4.0f), text, label);
  if (described)
    list->AddText(ImGui::GetFont(), f, ImVec2(p.x + 22.0f, p.y + 5.0f + f),
                  ImGui::GetColorU32(ImGuiCol_TextDisabled), description, nullptr, wrap);
  ImGui::PopID();
  return clicked;
}

}  // namespace

// The style is pushed around Begin alone. Begin itself paints the background and border, so
// popping straight after it keeps child windows and popups from inheriting them.
bool beginWindow(const char* title, bool* open, ImGuiWindowFlags flags) {
  flags |= underModalFlags();
  const ThemeColours& t = themeColours();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, t.faint);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, withAlpha(t.background, 1.0f));
  const bool shown = ImGui::Begin(title, open, flags);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  return shown;
}

// Position and size are set on each call, so the frame follows the layout when the caller's
// numbers change.
bool beginFixedFrame(const char* name, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extraFlags,
                     bool* open) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  return ImGui::Begin(name, open, kFixedFrameFlags | extraFlags | underModalFlags());
}

// The InvisibleButton supplies the click, hover and held states; fill, outline, focus ring, icon
// and label are then painted from them in that order, later ones on top.
bool iconButton(const char* id, int icon, const char* label, ImVec2 size, int style,
                const char* tooltip) {
  // Set by the library when the window is collapsed or fully clipped; leaving here comes before
  // PushID, so the id stack stays balanced.
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  const ThemeColours& t = themeColours();
  const float f = ImGui::GetFontSize();
  const float i = std::round(1.05f * f);
  const bool labelled = label && *label;
  const ImVec2 labelSize = labelled ? ImGui::CalcTextSize(label) : ImVec2(0.0f, 0.0f);
  const float gap = labelSize.x > 0.0f ? 8.0f : 0.0f;
  // With a 15 px font the icon is round(15.75) = 16 px; a 40 px label then gives 16 + 24 + 8 + 40
  // = 88 px, and no label gives 40 px.
  const float w = size.x > 0.0f ? size.x : i + 24.0f + gap + labelSize.x;
  const float h = size.y > 0.0f ? size.y : f + 16.0f;

  ImGui::PushID(id);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##b", ImVec2(w, h));
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  // Taken while the button is still the last item; the focus test below compares it with the
  // library's focused id.
  const ImGuiID itemId = ImGui::GetItemID();
  ImGui::PopID();

  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + w, p.y + h);
  ImVec4 fill;
  // An accent button falls back to its resting colour while held, which shows the press. A plain
  // one tests held before hovered, since a pressed button is normally hovered too.
  if (style == ButtonAccent) {
    fill = hovered && !held ? t.accentHover : t.accent;
  } else if (style == ButtonOutlined) {
    fill = hovered || held ? t.text : ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    fill = held ? t.border : hovered ? t.frameHover : ImGui::GetStyleColorVec4(ImGuiCol_Button);
  }
  list->AddRectFilled(p, q, ImGui::GetColorU32(fill));
  if (style == ButtonOutlined)
    list->AddRect(p, q, ImGui::GetColorU32(t.text), 0.0f, 0, 1.0f);
  else if (style == ButtonPlain && !isDarkTheme())
    list->AddRect(p, q, ImGui::GetColorU32(t.border), 0.0f, 0, 1.0f);
  // InvisibleButton paints nothing, so the ring for keyboard focus is drawn here, and left out
  // while the library hides its own focus highlight.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavId == itemId && !g.NavDisableHighlight)
    list->AddRect(p, q, ImGui::GetColorU32(t.accent), 0.0f, 0, 2.0f);

  // An outlined button fills with the text colour when hovered or held; ink of that same colour
  // would vanish, so it switches to accentText.
  const bool onAccent = style == ButtonAccent || (style == ButtonOutlined && (hovered || held));
  const ImU32 ink = ImGui::GetColorU32(onAccent ? t.accentText : t.text);
  // Centres icon, gap and label as one group. In the 88 px example the group is 64 px, leaving 12
  // px on each side.
  const float left = p.x + (w - (gap + i + labelSize.x)) / 2.0f;
  drawIcon(list, icon, ImVec2(left + i / 2.0f, p.y + h / 2.0f), i, ink, std::max(f / 9.0f, 1.4f));
  if (labelled) list->AddText(ImVec2(left + i + gap, p.y + (h - labelSize.y) / 2.0f), ink, label);
  if (tooltip && *tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
  return clicked;
}

// The label is measured and drawn with the face passed directly, so the current font is neither
// used for its width nor changed.
bool toolbarButton(const char* id, int icon, const char* label, bool selected, const char* tooltip,
                   bool enabled, float height, float minWidth, float iconSize, ImU32 colour) {
  const ThemeColours& t = themeColours();
  const float s = interfaceScale();
  ImFont* font = faceOrCurrent(uiFonts().semiBold);
  const float fontSize = 13.5f * s;
  const bool labelled = label && *label;
  const float labelWidth = labelled ? font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, label).x : 0.0f;
  const float i = iconSize * s;
  // At scale 1 a 17 px icon and a 50 px label give 10 + 17 + 7 + 50 + 12 = 96 px. The minimum
  // below also widens a button without a label.
  float width = labelled ? 10.0f * s + i + 7.0f * s + labelWidth + 12.0f * s : height;
  width = std::max(width, minWidth * s);

  // Only the button sits in the disabled block. The painting comes after it and so escapes the
  // library's dimming; the faint ink shows the state instead.
  if (!enabled) ImGui::BeginDisabled();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
  // Without the flag a disabled item reports no hover, and the tooltip would be lost.
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  const bool held = ImGui::IsItemActive();
  if (!enabled) ImGui::EndDisabled();

  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + width, p.y + height);
  if (enabled) {
    // Selected outranks held, and held outranks hovered. The veil is white on a dark theme and
    // black on a light one.
    const float alpha = selected ? 0.11f : held ? 0.09f : hovered ? 0.05f : 0.0f;
    if (alpha > 0.0f) {
      const float v = isDarkTheme() ? 1.0f : 0.0f;
      list->AddRectFilled(p, q, ImGui::GetColorU32(ImVec4(v, v, v, alpha)));
    }
  }
  if (selected) list->AddRect(p, q, ImGui::GetColorU32(t.faint), 0.0f, 0, 1.0f);

  // A colour passed in is used as it is, even while disabled.
  const ImU32 ink = colour != 0 ? colour : ImGui::GetColorU32(enabled ? t.text : t.faint);
  // Rounded to whole pixels so that thin icon strokes are not smeared over two.
  const ImVec2 iconCentre =
      labelled ? ImVec2(std::round(p.x + 10.0f * s + i / 2.0f), std::round(p.y + height / 2.0f))
               : ImVec2(std::round(p.x + width / 2.0f), std::round(p.y + height / 2.0f));
  // Both sides carry the scale, so the stroke depends on iconSize alone: above 19 it is 1.8 px,
  // otherwise 1.6 px, times the scale.
  drawIcon(list, icon, iconCentre, i, ink, i > 19.0f * s ? 1.8f * s : 1.6f * s);
  if (labelled)
    list->AddText(font, fontSize,
                  ImVec2(std::round(p.x + 10.0f * s + i + 7.0f * s),
                         std::round(p.y + (height - fontSize) / 2.0f - 1.0f)),
                  ink, label);
  if (tooltip && *tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
  return clicked && enabled;
}

// Only reports the click; moving the selection is the caller's part.
bool radioOption(const char* id, const char* label, const char* description, bool selected) {
  return optionRow(id, label, description, true, selected, nullptr);
}

// A null value draws an empty box: the click is still reported but nothing is toggled.
bool checkOption(const char* id, const char* label, const char* description, bool* value) {
  return optionRow(id, label, description, false, false, value);
}

namespace {

// The formatted text of a widget, cut to kTextBuffer - 1 bytes.
std::string widgetText(const char* format, va_list args) {
  std::string text = formatTextList(format, args);
  if (text.size() >= size_t(kTextBuffer)) text.resize(size_t(kTextBuffer) - 1);
  return text;
}

}  // namespace

void styledText(ImFont* font, float size, const ImVec4& colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = widgetText(format, args);
  va_end(args);
  pushFont(font, size > 0.0f ? size : 15.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // The text is already formatted, so it goes in unformatted; a percent sign that came from an
  // argument must not be read as a format again.
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  popFont();
}

void bulletLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = widgetText(format, args);
  va_end(args);
  // Bullet keeps the cursor on its line, so the text follows beside it.
  ImGui::Bullet();
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
}

// Places the letters one by one, because the library draws a string without extra spacing. Each
// advances by its own width plus 1.3 px: three letters of 8 px take 27.9 px. Null text draws
// nothing but still claims the line's height.
void spacedCaption(const char* text, const ImVec4& colour) {
  constexpr float kSize = 11.5f;
  ImFont* font = faceOrCurrent(uiFonts().semiBold);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImU32 ink = ImGui::GetColorU32(colour);
  float advance = 0.0f;
  const char* end = text ? text + std::strlen(text) : nullptr;
  for (const char* c = text; c && c < end;) {
    // One character at a time, whole UTF-8 sequences; only ASCII is upper-cased.
    unsigned int codepoint = 0;
    // At least one byte is taken, so the loop moves on whatever the decoder returns.
    const int bytes = std::max(ImTextCharFromUtf8(&codepoint, c, end), 1);
    char glyph[8] = {};
    std::memcpy(glyph, c, std::size_t(std::min(bytes, 7)));
    if (bytes == 1 && glyph[0] >= 'a' && glyph[0] <= 'z') glyph[0] = char(glyph[0] - 'a' + 'A');
    const char* glyphEnd = glyph + std::min(bytes, 7);
    list->AddText(font, kSize, ImVec2(start.x + advance, start.y), ink, glyph, glyphEnd);
    advance += font->CalcTextSizeA(kSize, FLT_MAX, 0.0f, glyph, glyphEnd).x + 1.3f;
    c += bytes;
  }
  ImGui::Dummy(ImVec2(advance, 15.5f));
}

// Measures from the last item's right edge, so call it right after that item and before the next.
// With a 50 px label, frame padding 4 and item spacing 8, a button needs 8 + 50 + 8 = 66 px of
// room.
void sameLineIfFits(const char* label, bool boxed) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The part after ## is left out, as the item will not show it.
  const float w = label ? ImGui::CalcTextSize(label, nullptr, true).x : 0.0f;
  const float next =
      boxed ? ImGui::GetFrameHeight() + (w > 0.0f ? w + style.ItemInnerSpacing.x : 0.0f)
            : w + 2.0f * style.FramePadding.x;
  // The content region is relative to the window, while item rectangles are in screen pixels;
  // adding the window's position makes them comparable.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + next <= right) ImGui::SameLine();
}

// CursorMaxPos grows as items are submitted, so call this after the window's content and before
// its End. Content reaching x = 512 in a work area ending at 500 gives 12; content that fits gives
// zero or less.
void checkOverflow(const char* where) {
  if (!overflowReportsOn()) return;
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  if (!window) return;
  const float overflow = window->DC.CursorMaxPos.x - window->WorkRect.Max.x;
  reportOverflow(overflowMessage(where, window->Name, overflow));
}

// Looks for a picture in three steps: the entry's preview file, a thumbnail from the renderer,
// then a button with dots. The tooltip reads whichever item was submitted last, so no other item
// may come between.
bool assetTile(Editor& editor, int index, float size, bool selected) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (index < 0 || index >= int(entries.size())) return false;
  const AssetEntry& entry = entries[std::size_t(index)];
  ImGui::PushID(index);
  const ImGuiStyle& style = ImGui::GetStyle();
  // ImageButton adds the frame padding around its picture, so the other two forms take the same
  // total: a size of 64 with padding 4 and 3 makes 72 x 70.
  const ImVec2 tile(size + 2.0f * style.FramePadding.x, size + 2.0f * style.FramePadding.y);
  bool clicked = false;
  // A tile scrolled out of sight only holds its place, which keeps the scroll range steady without
  // loading or rendering its picture.
  if (!ImGui::IsRectVisible(tile)) {
    ImGui::Dummy(tile);
  } else {
    uint32_t texture = 0;
    bool picture = false;
    if (!entry.previewPath.empty()) {
      auto it = editor.assetThumbnails.find(index);
      // The result is stored even when it is 0, so a preview that fails to load is not read from
      // disk again each frame.
      if (it == editor.assetThumbnails.end()) {
        const float anisotropy = editor.renderer ? editor.renderer->anisotropy : driverAnisotropy();
        it = editor.assetThumbnails
                 .emplace(index, loadTexture(AssetCatalog::root() + "/" + entry.previewPath, false,
                                             anisotropy))
                 .first;
      }
      texture = it->second;
      picture = texture != 0;
    }
    // Also reached when the preview failed to load. While this returns 0 the tile shows dots and
    // asks again on the next frame it is visible.
    if (texture == 0 && editor.renderer)
      texture = editor.renderer->modelThumbnail(index, editor.thumbnailBudget);
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, themeColours().accent);
    if (texture != 0) {
      // The renderer's pictures come bottom row first.
      const ImVec2 uv0 = picture ? ImVec2(0.0f, 0.0f) : ImVec2(0.0f, 1.0f);
      const ImVec2 uv1 = picture ? ImVec2(1.0f, 1.0f) : ImVec2(1.0f, 0.0f);
      clicked = ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)),
                                   ImVec2(size, size), uv0, uv1, -1, ImVec4(0, 0, 0, 0),
                                   ImVec4(1, 1, 1, 1));
    } else {
      clicked = ImGui::Button("...", tile);
    }
    if (selected) ImGui::PopStyleColor();
  }
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(entry.name.c_str());
    ImGui::TextDisabled("%s", entry.packLabel.c_str());
    if (editor.renderer) {
      const auto& models = editor.renderer->models.gpuModels;
      // Uses find so that hovering adds no entry; the size line appears only once the model is
      // loaded.
      const auto it = models.find(index);
      if (it != models.end() && it->second.loaded) {
        const glm::vec3 extent = (it->second.boundsMax - it->second.boundsMin) * entry.scale;
        ImGui::Text("%.1f x %.1f x %.1f m, %zu triangles", double(extent.x), double(extent.y),
                    double(extent.z), std::size_t(it->second.triangleCount));
      }
    }
    ImGui::TextDisabled("%s", entry.filePath.c_str());
    ImGui::EndTooltip();
  }
  ImGui::PopID();
  return clicked;
}

// The id comes from kind alone, so two signs of one kind that differ in value need separate id
// scopes. Without an atlas the empty frame still takes clicks.
bool signButton(unsigned atlasTexture, int kind, float value, float size, bool selected,
                const char* tooltip) {
  const ThemeColours& t = themeColours();
  ImGui::PushID(kind);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##sign", ImVec2(size, size));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + size, p.y + size);
  if (selected || hovered)
    list->AddRectFilled(
        p, q, ImGui::GetColorU32(withAlpha(t.text, t.text.w * (selected ? 0.12f : 0.06f))));
  list->AddRect(p, q, ImGui::GetColorU32(selected ? t.faint : t.border), 0.0f, 0, 1.0f);
  if (atlasTexture != 0) {
    // The cell holds a corner and a size, so the far corner is their sum: (0.25, 0.5, 0.125,
    // 0.125) ends at (0.375, 0.625).
    const glm::vec4 cell = signAtlasRect(kind, value);
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(atlasTexture)),
                   ImVec2(p.x + 0.1f * size, p.y + 0.1f * size),
                   ImVec2(p.x + 0.9f * size, p.y + 0.9f * size), ImVec2(cell.x, cell.y),
                   ImVec2(cell.x + cell.z, cell.y + cell.w), IM_COL32_WHITE);
  }
  if (tooltip && *tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
  ImGui::PopID();
  return clicked;
}

// Lanes are scaled to fill the width: 3.5, 3.5 and 1 over 160 px become 70, 70 and 20 px, with
// edges at 0, 70, 140 and 160.
void drawStrip(const Profile& profile, float width, float height) {
  float total = 0.0f;
  for (const ProfileLane& lane : profile.lanes) total += lane.width;
  // A profile of zero-width lanes draws as nothing rather than as NaN.
  total = std::max(total, 0.1f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  std::vector<float> edges;
  edges.reserve(profile.lanes.size() + 1);
  float x = p.x;
  for (const ProfileLane& lane : profile.lanes) {
    edges.push_back(x);
    const float share = lane.width / total * width;
    const float* c = laneType(lane.type)->colour;
    list->AddRectFilled(ImVec2(x, p.y), ImVec2(x + share, p.y + height),
                        ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], 1.0f)));
    x += share;
  }
  // One more edge than lanes. The last is set from the width, not from the running sum, so
  // rounding cannot shift it.
  edges.push_back(p.x + width);
  // Mark k belongs to edge k, counted from the left. Both lengths are tested, so surplus marks are
  // ignored and edges without a mark stay bare.
  for (std::size_t k = 0; k < edges.size() && k < profile.marks.size(); ++k) {
    const int32_t mark = profile.marks[k];
    if (mark == MarkNone) continue;
    // Relies on the enum's order: each value from MarkSolidYellow up is drawn yellow, so a new
    // white mark has to come before it.
    const ImU32 ink =
        mark >= MarkSolidYellow ? IM_COL32(240, 190, 40, 255) : IM_COL32(240, 240, 240, 255);
    list->AddLine(ImVec2(edges[k], p.y), ImVec2(edges[k], p.y + height), ink, 1.0f);
  }
  ImGui::Dummy(ImVec2(width, height));
}

}  // namespace tarvane
