// The "Interface and accessibility" window, the tour's offer and its cards.
#include <imgui.h>

#include <cmath>

#include "editor/editor.h"
#include "kit/ui/fonts.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// AlwaysAutoResize fits the cards to their text, and NoSavedSettings keeps their positions out of
// ImGui's settings, as they are placed anew each frame.
constexpr ImGuiWindowFlags kCardFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_AlwaysAutoResize;

// The severity shapes and the pass and fail lines, as the overlays draw them.
void colourLegend() {
  const ThemeColours& theme = themeColours();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float fs = ImGui::GetFontSize();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Centre line of the row; markers and lines are drawn on it, and labels start half a font size
  // above it.
  const float y = at.y + fs * 0.5f + 2.0f;
  const ImU32 muted = ImGui::GetColorU32(theme.mutedText);
  float x = at.x + 0.6f * fs;
  const char* severities[] = {"error", "warning", "note"};
  for (int s = 0; s < 3; ++s) {
    drawSeverityMarker(list, ImVec2(x, y), 0.45f * fs, s, 1.0f);
    list->AddText(ImVec2(x + 0.8f * fs, y - fs * 0.5f), muted, severities[s]);
    // Advances past the label's offset and its measured width, then adds a gap of one and a half
    // font sizes, so the entries never overlap whatever the font size.
    x += 0.8f * fs + ImGui::CalcTextSize(severities[s]).x + 1.5f * fs;
  }
  const struct {
    ImU32 colour;
    const char* label;
  } lines[] = {{passColour(1.0f), "ok"}, {failColour(1.0f), "conflict"}};
  for (const auto& line : lines) {
    list->AddLine(ImVec2(x, y), ImVec2(x + 1.5f * fs, y), line.colour, 3.0f);
    list->AddText(ImVec2(x + 1.9f * fs, y - fs * 0.5f), muted, line.label);
    x += 1.9f * fs + ImGui::CalcTextSize(line.label).x + 1.5f * fs;
  }
  // Draw list calls take no room in the layout. This reserves the strip just drawn, so the next
  // text starts below it.
  ImGui::Dummy(ImVec2(x - at.x + 8.0f, fs + 6.0f));
}

TourFrame tourFrameOf(const Editor& e) {
  TourFrame frame;
  const ImGuiIO& io = ImGui::GetIO();
  frame.display = vec2(io.DisplaySize.x, io.DisplaySize.y);
  frame.frameHeight = ImGui::GetFrameHeight();
  frame.validateAnchor = e.validateAnchor;
  frame.paletteAnchor = e.paletteAnchor;
  return frame;
}

// Only draws and leaves the cursor where it was, so the caller has to reserve the space. Dots
// stand 14 pixels apart: the third is centred 34 pixels from the left.
void tourDots(int32_t step) {
  const ThemeColours& theme = themeColours();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  for (int32_t i = 0; i < kTourStepCount; ++i) {
    const ImVec2 c(at.x + 6.0f + 14.0f * float(i), at.y + 10.0f);
    if (i == step)
      list->AddCircleFilled(c, 4.0f, ImGui::GetColorU32(theme.accent));
    else
      list->AddCircle(c, 3.5f, ImGui::GetColorU32(theme.mutedText), 12, 1.2f);
  }
}

}  // namespace

void Editor::uiAccessibility() {
  if (!showAccessibility || !appConfig) return;
  Settings& s = appConfig->settings;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.3f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(460.0f, 0.0f), ImGuiCond_Appearing);
  // The button only sets this flag. The tour starts after End, once this window is complete and
  // can be hidden.
  bool startTourNow = false;
  if (beginWindow("Interface and accessibility", &showAccessibility,
                  ImGuiWindowFlags_AlwaysAutoResize)) {
    separatorText("Interface size");
    // The slider works in whole percent on a local copy. Rounding matters because a scale such as
    // 1.15 has no exact float and could truncate to one percent less.
    int percent = int(std::lround(s.uiScale * 100.0f));
    ImGui::SetNextItemWidth(220.0f);
    // The scale changes while the slider is dragged, so the effect shows at once. AlwaysClamp
    // holds typed values to 75 to 200 as well.
    if (sliderInt("##scale", &percent, 75, 200, "%d%%", ImGuiSliderFlags_AlwaysClamp))
      s.uiScale = float(percent) / 100.0f;
    // Written once, when the drag ends.
    if (ImGui::IsItemDeactivatedAfterEdit()) appConfig->saveSettings();
    const struct {
      const char* label;
      float scale;
    } sizes[] = {{"100%", 1.0f}, {"125%", 1.25f}, {"150%", 1.5f}};
    for (const auto& size : sizes) {
      ImGui::SameLine();
      // A click on a preset is a finished change, so it is saved immediately.
      if (ImGui::SmallButton(size.label)) {
        s.uiScale = size.scale;
        appConfig->saveSettings();
      }
    }
    ImGui::TextDisabled("%s", "Text, buttons and panels grow together (applied right away).");

    separatorText("Colours");
    if (ImGui::Checkbox("Colour-blind-safe overlays", &s.colourSafe)) appConfig->saveSettings();
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "Problems, traffic directions, comparisons and checks use colours that "
                        "stay apart with any colour vision.");
    colourLegend();
    ImGui::TextDisabled("%s",
                        "Severity is always shown by shape as well: circle, triangle, square.");

    separatorText("Keyboard");
    if (ImGui::Checkbox("Move through panels with the keyboard", &s.keyboardNav))
      appConfig->saveSettings();
    ImGui::TextDisabled(
        "%s", "Arrows move between controls, Space or Enter presses, Esc leaves a panel.");
    ImGui::BulletText("%s", shortcutLabel("Cmd+K: every command, by name"));
    ImGui::BulletText(
        "%s", "Arrows (on the map): move the selected point or prop 1 grid step; Shift: 10");
    ImGui::BulletText("%s", "1-0: tools, Tab: view / edit, F: frame, M: measure, F1: all keys");

    separatorText("Tour");
    if (ImGui::Button("Take the tour")) startTourNow = true;
  }
  // Called whether or not beginWindow returned true, as ImGui requires for its windows.
  ImGui::End();
  if (startTourNow) {
    showAccessibility = false;
    startTour();
  }
}

void Editor::uiTour() {
  // Anchors are read afresh each frame, so the card and the highlight follow a resized window or a
  // moved button.
  const TourFrame frame = tourFrameOf(*this);
  if (!tour.active) {
    // The offer needs settings to look up whether it was made before, and an open document outside
    // the project screen.
    if (!appConfig || appConfig->settings.tourOffered || !hasDocument || mode == ModeProject)
      return;
    const TourPlace place = tourOfferPlace(frame, showInspector);
    ImGui::SetNextWindowPos(ImVec2(place.at.x, place.at.y), ImGuiCond_Always,
                            ImVec2(place.pivot.x, place.pivot.y));
    bool start = false;
    // NoFocusOnAppearing keeps the offer from taking the keyboard away from what the user is
    // doing.
    if (ImGui::Begin("##touroffer", nullptr, kCardFlags | ImGuiWindowFlags_NoFocusOnAppearing)) {
      ImGui::TextUnformatted("New here? A one-minute tour shows the essentials.");
      start = iconButton("tourgo", 6, "Show me", ImVec2(0.0f, 0.0f), ButtonAccent);
      ImGui::SameLine();
      if (iconButton("tourno", 11, "No thanks", ImVec2(0.0f, 0.0f), ButtonPlain))
        declineTour(*this);
    }
    ImGui::End();
    if (start) startTour();
    return;
  }

  followTour(*this);
  // Checked again because followTour can end the tour, and no card should then be drawn for a
  // finished step.
  if (!tour.active) return;
  const TourStep& step = tourStep(tour.step);
  const TourRect anchor = tourAnchorRect(step.anchor, frame);
  // Without an anchor there is nothing to outline, but the card is still shown.
  if (!anchor.empty) {
    const ThemeColours& theme = themeColours();
    // Swings between 0.2 and 1.0, so the outline dims without vanishing. One pulse takes 2 pi / 4,
    // about 1.6 seconds.
    const float pulse = 0.6f + 0.4f * std::sin(4.0f * float(ImGui::GetTime()));
    // The foreground list is drawn over all windows, so no panel covers the outline.
    ImGui::GetForegroundDrawList()->AddRect(
        ImVec2(anchor.min.x, anchor.min.y), ImVec2(anchor.max.x, anchor.max.y),
        ImGui::GetColorU32(withAlpha(theme.accent, theme.accent.w * pulse)), 6.0f, 0, 3.0f);
  }
  const TourPlace place = tourCardPlace(step.anchor, frame);
  ImGui::SetNextWindowPos(ImVec2(place.at.x, place.at.y), ImGuiCond_Always,
                          ImVec2(place.pivot.x, place.pivot.y));
  // Equal minimum and maximum fix the width at 360 while the height follows the text. The body
  // wraps at 340 to stay inside.
  ImGui::SetNextWindowSizeConstraints(ImVec2(360.0f, 0.0f), ImVec2(360.0f, 1e9f));
  bool next = false, skip = false;
  if (beginWindow("##tour", nullptr, kCardFlags)) {
    const ThemeColours& theme = themeColours();
    styledText(uiFonts().semiBold, 0.0f, theme.text, "%s", step.title);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 340.0f);
    ImGui::TextUnformatted(shortcutLabel(step.body));
    ImGui::PopTextWrapPos();
    tourDots(tour.step);
    // Holds the place of the dots, which take none themselves, and puts the buttons to their
    // right. Six dots reach 80 pixels and fit in these 90; a seventh would run over the edge.
    ImGui::Dummy(ImVec2(90.0f, 20.0f));
    ImGui::SameLine(0.0f, 16.0f);
    // Steps count from 0, so with five steps the last is number 4.
    const bool last = tour.step + 1 == kTourStepCount;
    next = iconButton("tournext", last ? 16 : 29, last ? "Done" : "Next", ImVec2(0.0f, 0.0f),
                      ButtonAccent);
    ImGui::SameLine();
    skip = iconButton("tourskip", 11, "Skip the tour", ImVec2(0.0f, 0.0f), ButtonPlain);
  }
  ImGui::End();
  // Applied after End, so the whole card is drawn from one step. Skipping is tested first and
  // leaves the step number alone.
  if (skip)
    tour.active = false;
  else if (next)
    nextTourStep(*this);
}

}  // namespace tarvane
