// The Validation window, the fix buttons and the finding markers on the map.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "editor/editor.h"
#include "editor/validation_panel.h"
#include "kit/ui/fonts.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

constexpr float kWindowWidth = 460.0f;
constexpr float kWindowHeight = 520.0f;
constexpr float kTitleSize = 16.0f;
constexpr float kRowIndent = 18.0f;
constexpr float kLabelWrap = 320.0f;
constexpr float kClearOfFinding = 60.0f;  // room left around a finding the view went to
const ImVec4 kNoProblemsColour(0.5f, 0.9f, 0.55f, 1.0f);
constexpr const char* kDeepTooltip =
    "Also exports the map to OpenDRIVE and reads it back the way a simulator would: gaps "
    "between linked roads, lane links, lane widths, reference-line fit.";

ImVec2 shifted(ImVec2 p, float dx, float dy) { return ImVec2(p.x + dx, p.y + dy); }

ImVec4 disabledColour() { return ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled); }

// Error and warning tones are handed on as severities, so those two enum values must equal the
// matching severity numbers.
ImVec4 toneColour(int32_t tone) {
  switch (tone) {
    case ToneError:
    case ToneWarning:
      return severityColour(tone);
    case ToneMuted:
      return themeColours().mutedText;
    default:
      return disabledColour();
  }
}

// Takes alpha as 0 to 255 and turns it into the 0 to 1 that ImVec4 holds; GetColorU32 then also
// applies the style's global alpha.
ImU32 severityColourU32(int32_t severity, int alpha) {
  ImVec4 c = severityColour(severity);
  c.w = float(alpha) / 255.0f;
  return ImGui::GetColorU32(c);
}

// Continues the line of the item drawn just before it, so it must follow one. A spacing of -1
// means the style's default, used before the first piece; the later pieces sit 4 pixels apart.
void countsLine(const ValidationReport& report) {
  bool first = true;
  for (const CountPiece& piece : validationCounts(report)) {
    ImGui::SameLine(0.0f, first ? -1.0f : 4.0f);
    first = false;
    ImGui::TextColored(toneColour(piece.tone), "%s", piece.text.c_str());
  }
}

// One finding as a row with its fixes; true when one of them was applied,
// after which the findings list must not be read until it is run again.
bool findingRow(Editor& e, size_t index) {
  // This refers into the live report, so it holds only until a fix or a new validation replaces
  // the findings.
  const Finding& f = e.validation.findings[index];
  ImGui::PushID(std::to_string(index).c_str());
  const float w = ImGui::GetContentRegionAvail().x - kRowIndent;
  // The height of the message once wrapped to the row's width. The 18 pixels added to it below
  // make room for the code line.
  const float h = ImGui::CalcTextSize(f.message.c_str(), nullptr, false, w).y;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // A row scrolled out of sight only takes its place: long lists stay cheap.
  if (!ImGui::IsRectVisible(
          ImVec2(w + kRowIndent, h + 18.0f + ImGui::GetFrameHeightWithSpacing()))) {
    // These placeholders match the height of the drawn row, with one button line if there are
    // fixes, so the scroll range does not jump as rows come into view.
    ImGui::Dummy(ImVec2(w + kRowIndent, h + 18.0f));
    if (!f.fixes.empty()) ImGui::Dummy(ImVec2(1.0f, ImGui::GetFrameHeight()));
    ImGui::PopID();
    return false;
  }
  // The Selectable covers the message and code but shows no text of its own; the marker and both
  // texts are painted over it from p, the position saved before it moved the cursor.
  if (ImGui::Selectable("##row", false, 0, ImVec2(0.0f, h + 18.0f))) {
    e.focusFinding(f);
    e.markers.pinnedMarker = findingMarkerName(index, f.code);
    // The window has already begun in this frame, so the request is left for uiValidation, which
    // moves the window before beginning it in the next one.
    e.validationPanel.stepAside = true;
    e.validationPanel.focusPoint = f.position;
  }
  if (ImGui::IsItemHovered()) {
    e.validationPanel.hoveredFinding = int32_t(index);
    ImGui::SetTooltip("Click to go there (%s)", f.code.c_str());
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  drawSeverityMarker(list, shifted(p, 7.0f, 9.0f), 4.5f, f.severity, 1.0f);
  list->AddText(font, size, shifted(p, kRowIndent, 2.0f), ImGui::GetColorU32(ImGuiCol_Text),
                f.message.c_str(), nullptr, w);
  list->AddText(font, 0.85f * size, shifted(p, kRowIndent, h + 3.0f),
                ImGui::GetColorU32(disabledColour()), f.code.c_str());
  bool applied = false;
  for (size_t k = 0; k < f.fixes.size(); ++k) {
    if (k == 0)
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kRowIndent);
    else
      ImGui::SameLine();
    const FixAction fix = f.fixes[k];
    const std::string id = "fx" + std::to_string(k);
    if (e.fixButton(fix, id.c_str(), false)) {
      applied = true;
      // Stops at once: the fix may have replaced the findings, and another turn of the loop would
      // read f again.
      break;
    }
  }
  ImGui::PopID();
  return applied;
}

// The notes of the import that made the document, above the findings.
void importNoteList(const Editor& e) {
  if (e.importNotes.empty()) return;
  const std::string header = "Import notes (" + std::to_string(e.importNotes.size()) + ")";
  if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  for (const std::string& note : e.importNotes) ImGui::TextWrapped("%s", note.c_str());
}

// Groups the findings by severity, 0 to 2, walking the whole list once for each open group. An
// applied fix ends its group early; the next group then works from the new report.
void findingList(Editor& e) {
  importNoteList(e);
  if (e.validation.findings.empty()) {
    ImGui::TextColored(kNoProblemsColour, "%s", "No problems found.");
    return;
  }
  for (int32_t severity = 0; severity <= 2; ++severity) {
    // Read afresh: an applied fix replaces the report between groups.
    const ValidationReport& report = e.validation;
    const int32_t count = severity == 0   ? report.errors
                          : severity == 1 ? report.warnings
                                          : report.notes;
    if (count <= 0) continue;
    ImGui::PushStyleColor(ImGuiCol_Text, severityColour(severity));
    // Errors and warnings start unfolded, notes folded.
    const ImGuiTreeNodeFlags flags = severity < 2 ? ImGuiTreeNodeFlags_DefaultOpen : 0;
    const bool open = ImGui::CollapsingHeader(severityHeader(severity, count).c_str(), flags);
    ImGui::PopStyleColor();
    if (!open) continue;
    for (size_t i = 0; i < e.validation.findings.size(); ++i) {
      if (e.validation.findings[i].severity != severity) continue;
      if (findingRow(e, i)) {
        // Must come before anything reads the findings again, as the indices and references from
        // before the fix no longer count. The loop is left for the same reason.
        e.runValidation(false);
        break;
      }
    }
  }
}

}  // namespace

// Brings the report up to date first, then places the window, then draws it. That order matters:
// the rows index into the current findings, and ImGui takes a window's position only before Begin.
void Editor::uiValidation() {
  if (!showValidation) return;
  runLiveValidation(*this, kPanelLiveInterval, ImGui::IsMouseDown(ImGuiMouseButton_Left));
  if (validationStale) runValidation(false);

  // Reset whether or not the list is drawn: a collapsed window hovers no row.
  validationPanel.hoveredFinding = -1;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(
      ImVec2(display.x * 0.5f - kWindowWidth * 0.5f, display.y * 0.5f - kWindowHeight * 0.5f),
      ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight), ImGuiCond_FirstUseEver);
  if (validationPanel.stepAside) {
    // The view went to a finding: the window must not hide it.
    validationPanel.stepAside = false;
    // The lookup gives null until the window has been created once. In that case, or when the
    // point does not project to the screen, the window stays where it is.
    const ImGuiWindow* window = ImGui::FindWindowByName("Validation");
    vec2 q;
    if (window && worldToScreen(validationPanel.focusPoint + vec3(0.0f, 0.5f, 0.0f), q)) {
      const vec2 at =
          windowPosClearOf(vec2(window->Pos.x, window->Pos.y), vec2(window->Size.x, window->Size.y),
                           q, vec2(display.x, display.y), kClearOfFinding);
      // Set only when the place really changes, so the user's own placement is otherwise kept.
      // ImGuiCond_Always is needed because the first-use condition above has no effect on a window
      // that already has a position.
      if (at.x != window->Pos.x || at.y != window->Pos.y)
        ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
    }
  }
  if (beginWindow("Validation", &showValidation)) {
    styledText(uiFonts().semiBold, kTitleSize, themeColours().text, "%s", "Network validation");
    countsLine(validation);

    // Both buttons run the check right here, so the list further down already shows the new report
    // in this frame, while the counts above were drawn from the old one.
    if (ImGui::Button("Check again")) runValidation(false);
    ImGui::SameLine();
    if (ImGui::Button("Deep check (OpenDRIVE)")) runValidation(true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kDeepTooltip);
    ImGui::SameLine();
    ImGui::Checkbox("Live", &validationPanel.liveValidation);
    ImGui::TextDisabled("%s", validationRunLine(validation).c_str());
    ImGui::Separator();

    if (ImGui::BeginChild("##findings", ImVec2(0.0f, 0.0f), false)) findingList(*this);
    ImGui::EndChild();
  }
  // Outside the if, because End must be called whatever beginWindow returned; EndChild above
  // follows the same rule.
  ImGui::End();
}

// The button of one fix under the identity id; performs it when clicked.
bool Editor::fixButton(const FixAction& fix, const char* id, bool compact) {
  // Draws a button without a visible label and paints icon and text over it. The result tells that
  // it was clicked, not whether the action changed the map; findingRow treats a click as a fix
  // applied.
  ImGui::PushID(id);
  const float h = ImGui::GetFrameHeight();
  const ImVec2 label = ImGui::CalcTextSize(fix.label.c_str());
  // The wide form holds the icon, the label and a margin: with h = 20 and a label 80 wide it is
  // 112 wide, the text runs from 26 to 106, and 6 pixels remain on the right.
  const ImVec2 size = compact ? ImVec2(h + 4.0f, h) : ImVec2(label.x + h + 12.0f, h);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Button("##fix", size);
  if (ImGui::IsItemHovered()) {
    if (compact) ImGui::SetTooltip("%s", fix.label.c_str());
    if (fixHasPreview(fix)) noteHoveredFix(fixPreview, fix, ImGui::GetFrameCount());
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec2 centre = shifted(p, h * 0.5f + 2.0f, h * 0.5f);
  switch (fix.kind) {
    case 0:
      drawIcon(list, IconSnapGrid, centre, 0.62f * h, text, 1.5f);
      break;
    case 4:
      drawIcon(list, IconSwap, centre, 0.62f * h, text, 1.5f);
      break;
    case 18:
      drawPictogram(list, PictogramTraffic, centre, 0.8f * h, themeColours().text);
      break;
    case 19:
      drawPictogram(list, PictogramScenarios, centre, 0.8f * h, themeColours().text);
      break;
    default:
      drawIcon(list, IconWrench, centre, 0.6f * h, text, 1.5f);
      break;
  }
  if (!compact) list->AddText(shifted(p, h + 6.0f, (h - label.y) * 0.5f), text, fix.label.c_str());
  ImGui::PopID();
  // The action runs after PopID and all drawing, so the ID stack is balanced and fix is not read
  // again once its list may be gone.
  if (clicked) {
    // A copy: the caller's fix may live in a list the action replaces.
    const FixAction action = fix;
    applyFindingAction(action);
  }
  return clicked;
}

// Paints the spots that placeFindingMarkers chose. They are placed afresh in each call, so
// spot.index fits the present findings; keeping spots across a validation would break that.
void Editor::drawFindingMarkers(ImDrawList* list) {
  const std::vector<FindingMarkerSpot> spots = placeFindingMarkers(*this);
  ImFont* font = ImGui::GetFont();
  const float fontSize = ImGui::GetFontSize();
  for (const FindingMarkerSpot& spot : spots) {
    const Finding& f = validation.findings[spot.index];
    const ImVec2 q(spot.screen.x, spot.screen.y);
    // The ring and the wrench sign are placed by the base size and only the marker itself by
    // spot.size, so they stay put when the two sizes differ.
    const float b = spot.baseSize;
    const ImU32 colour = severityColourU32(f.severity, 255);
    // A dark disc 1.5 pixels larger than the marker gives it an outline against the map.
    list->AddCircleFilled(q, spot.size + 1.5f, IM_COL32(12, 12, 14, 200));
    drawSeverityMarker(list, q, spot.size, f.severity, spot.emphasised ? 1.0f : 0.9f);
    if (spot.fixSign)
      drawIcon(list, IconWrench, shifted(q, b + 6.0f, -b - 4.0f), 9.0f, colour, 1.4f);
    if (spot.emphasised || spot.open) list->AddCircle(q, b + 14.0f, colour, 0, 2.5f);
    if (spot.label) {
      const ImVec2 text = font->CalcTextSizeA(fontSize, FLT_MAX, kLabelWrap, f.message.c_str());
      // The box leaves 6 pixels beside the text and 4 above and below: text 100 by 30 spans x 18
      // to 118 and y -10 to 20, the box x 12 to 124 and y -14 to 24.
      list->AddRectFilled(shifted(q, 12.0f, -14.0f), shifted(q, 24.0f + text.x, text.y - 6.0f),
                          IM_COL32(12, 12, 14, 220), 4.0f);
      list->AddText(font, fontSize, shifted(q, 18.0f, -10.0f), colour, f.message.c_str(), nullptr,
                    kLabelWrap);
    }
    if (spot.open) {
      MapMarker marker;
      // The same name that findingRow stores as the pinned marker, so a click in the list and the
      // marker on the map meet under one key.
      marker.key = findingMarkerName(spot.index, f.code);
      marker.screen = spot.screen;
      marker.severity = f.severity;
      marker.text = f.message;
      marker.actions = f.fixes;
      marker.pinned = true;
      addMapMarker(std::move(marker));
    }
  }
}

}  // namespace tarvane
