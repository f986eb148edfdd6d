// The Compare window: the open map against a base of the user's choice, as
// a list of differences and as colours on the map.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/documents.h"
#include "editor/editor.h"
#include "editor/snapshots.h"
#include "editor/status_selection_modes.h"
#include "editor/ui_layout.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "validate/ui/compare_ui.h"
#include "validate/ui/path_prompt.h"

namespace tarvane {

namespace {

constexpr const char* kComparePrompt = "Compare with a map";
constexpr ImU32 kOverlayOutline = IM_COL32(12, 12, 14, 150);

const char* kindWord(int32_t kind) {
  return kind == 0 ? "added" : kind == 1 ? "removed" : "changed";
}

// Gives a text such as "road 12: changed (detail)". An id of 0 means there is none to show, and
// empty details leave out the brackets.
std::string changeRowText(const MapChange& c) {
  std::string text = c.what;
  if (c.id != 0) text += " " + std::to_string(c.id);
  text += ": ";
  text += kindWord(c.kind);
  if (!c.detail.empty()) text += " (" + c.detail + ")";
  return text;
}

// A position of exactly zero stands for "no place"; a change with a path counts as placed even
// then.
bool canTakeCamera(const MapChange& c) { return c.position != vec3(0.0f) || !c.path.empty(); }

// Draws the sample straight into the window's draw list, which does not move the cursor, so the
// Dummy afterwards reserves its room. Removed is dashed, 4 pixels drawn and 3 left out, and the
// other two differ in thickness, so the kinds can be told apart without colour.
void legendEntry(const char* word, int32_t kind) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float y = at.y + ImGui::GetFontSize() * 0.5f;
  const ImU32 colour = changeColour(kind, 1.0f);
  if (kind == 1) {
    for (float x : {0.0f, 7.0f, 14.0f, 21.0f})
      list->AddLine(ImVec2(at.x + x, y), ImVec2(at.x + x + 4.0f, y), colour, 3.0f);
  } else {
    list->AddLine(ImVec2(at.x, y), ImVec2(at.x + 22.0f, y), colour, kind == 0 ? 3.5f : 2.0f);
  }
  ImGui::Dummy(ImVec2(24.0f, ImGui::GetFontSize()));
  ImGui::SameLine(0.0f, 4.0f);
  ImGui::TextUnformatted(word);
}

}  // namespace

// Reads the palette flag on every call, so a switch shows the next time something is drawn.
ImU32 changeColour(int32_t kind, float alpha) {
  const bool safe = *colourSafeFlag();
  ImVec4 c = kind == 0   ? (safe ? ImVec4(0.35f, 0.6f, 1.0f, 1) : ImVec4(0.4f, 0.9f, 0.5f, 1))
             : kind == 1 ? (safe ? ImVec4(0.95f, 0.5f, 0.1f, 1) : ImVec4(1.0f, 0.4f, 0.35f, 1))
                         : (safe ? ImVec4(0.95f, 0.9f, 0.35f, 1) : ImVec4(1.0f, 0.75f, 0.3f, 1));
  c.w = alpha;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// Call it every frame; the popup appears after OpenPopup with the same title. It returns true only
// in the frame a path is accepted, and chosen is left untouched otherwise.
bool pathPromptModal(const char* title, char (&buffer)[512], std::string& chosen,
                     const char* action) {
  ImGui::SetNextWindowSize(ImVec2(560.0f, 0.0f), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(title)) return false;
  bool done = false, close = false;
  // Only in the first frame, or the keyboard focus would be pulled back to the field each frame
  // and away from the buttons.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::InputText("##path", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue))
    done = true;
  if (ImGui::Button(action, ImVec2(100.0f, 0.0f))) done = true;
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f, 0.0f))) close = true;
  // An empty path cancels the acceptance but sets no close, so the prompt stays open. This must
  // come before chosen is written.
  done = done && buffer[0] != '\0';
  if (done) chosen = buffer;
  if (done || close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return done;
}

void Editor::uiCompare() {
  // Opened here because ImGui derives popup ids from the ID stack, which has to be the same for
  // OpenPopup and for the modal begun below.
  if (compareMapRequested) {
    compareMapRequested = false;
    comparePathBuffer[0] = '\0';
    ImGui::OpenPopup(kComparePrompt);
  }
  std::string chosen;
  // Comes before the compareOpen test so that the prompt also works while the Compare window is
  // closed.
  if (pathPromptModal(kComparePrompt, comparePathBuffer, chosen)) compareWithFile(*this, chosen);

  if (!compareOpen) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(420.0f, 480.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(display.x - 440.0f - sidePanelWidth(), 160.0f),
                          ImGuiCond_FirstUseEver);
  // End is needed even when the window is collapsed or hidden, and each early return further down
  // has to call it as well.
  if (!beginWindow("Compare", &compareOpen)) {
    ImGui::End();
    return;
  }
  ImGui::TextUnformatted("Compare the map with:");
  if (ImGui::Button("The saved file")) compareWithSavedFile(*this);
  if (documentPath.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("Not saved yet");
  ImGui::SameLine();
  if (ImGui::Button("Where this session began")) compareWithSessionStart(*this);
  ImGui::SameLine();
  if (ImGui::Button("Another map...")) compareMapDialog(*this);

  // The list is hidden only when it is known to be empty for this document. A list read for
  // another path is refreshed first, so its entries are not offered for the wrong map.
  if (!(snapshots.empty() && snapshotListPath == documentPath)) {
    if (snapshotListPath != documentPath) refreshSnapshots();
    if (ImGui::BeginCombo("##snap", "A snapshot...")) {
      int chosenSnapshot = -1;
      for (size_t i = 0; i < snapshots.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::Selectable(snapshots[i].name.c_str())) chosenSnapshot = int(i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
      Network base;
      // Reading waits until the combo is closed, and a snapshot that cannot be read leaves the
      // present comparison as it was.
      if (chosenSnapshot >= 0 && readSnapshot(snapshots[size_t(chosenSnapshot)], base))
        startCompare(std::move(base),
                     "snapshot \"" + snapshots[size_t(chosenSnapshot)].name + "\"");
    }
  }
  ImGui::Separator();

  if (!compareBase) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped(
        "Pick what to compare with. Added things show in green, removed ones in red, changed "
        "ones in amber.");
    ImGui::PopStyleColor();
    ImGui::End();
    return;
  }
  // Must run before compareDiff is read below.
  updateCompare(*this);
  ImGui::Text("Since %s:", compareLabel.c_str());
  ImGui::TextWrapped("%s", compareDiff.summary().c_str());
  ImGui::Checkbox("Show on the map", &compareShowOnMap);
  ImGui::SameLine();
  if (ImGui::Button("Stop comparing")) {
    // Leaves at once, so nothing below is drawn from a comparison that has just ended.
    stopCompare(*this);
    ImGui::End();
    return;
  }
  legendEntry("added", 0);
  ImGui::SameLine(0.0f, 14.0f);
  legendEntry("removed", 1);
  ImGui::SameLine(0.0f, 14.0f);
  legendEntry("changed", 2);

  const ThemeColours& theme = themeColours();
  int clicked = -1;
  if (ImGui::BeginChild("##changes", ImVec2(0.0f, 0.0f), true)) {
    const float font = ImGui::GetFontSize();
    for (size_t i = 0; i < compareDiff.changes.size(); ++i) {
      const MapChange& c = compareDiff.changes[i];
      // Every row uses the label "##c", so the index is what keeps their ids distinct.
      ImGui::PushID(std::to_string(i).c_str());
      const ImVec2 top = ImGui::GetCursorScreenPos();
      // The selectable has no visible label and spans the row; the dot and text are painted over
      // it from the saved corner.
      if (ImGui::Selectable("##c", false, 0, ImVec2(ImGui::GetContentRegionAvail().x, font + 4.0f)))
        clicked = int(i);
      // Passed on to drawCompareOverlay, which highlights this change on the map.
      if (ImGui::IsItemHovered()) compareHover = int(i);
      ImDrawList* list = ImGui::GetWindowDrawList();
      list->AddCircleFilled(ImVec2(top.x + 6.0f, top.y + font * 0.5f + 2.0f), 4.0f,
                            changeColour(c.kind, 1.0f));
      const std::string text = changeRowText(c);
      list->AddText(ImVec2(top.x + 16.0f, top.y + 2.0f),
                    ImGui::GetColorU32(canTakeCamera(c) ? theme.text : theme.mutedText),
                    text.c_str());
      ImGui::PopID();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    if (compareDiff.terrainDiffers) ImGui::TextUnformatted("The terrain differs.");
    if (compareDiff.waterDiffers) ImGui::TextUnformatted("The water differs.");
    if (compareDiff.settingsDiffer)
      ImGui::TextUnformatted("Map settings differ (georeference, lane library, attribution).");
    ImGui::PopStyleColor();
  }
  // ImGui requires EndChild whatever BeginChild returned.
  ImGui::EndChild();
  ImGui::End();

  if (clicked < 0) return;
  const MapChange& c = compareDiff.changes[size_t(clicked)];
  if (!canTakeCamera(c)) return;
  camera.target = c.position;
  // Keeps a fitting zoom and limits the rest: 300 becomes 120, 10 becomes 25, and 60 stays.
  camera.distance = std::clamp(camera.distance, 25.0f, 120.0f);
  // A removed road belongs to the base, not the open map, so it cannot be selected. The lookup
  // also covers a road deleted since.
  if (c.kind != 1 && c.what == "road" && network.findRoad(c.id)) {
    clearSelection(*this);
    selected = ItemRef{ItemRoad, c.id, -1};
    selection = {selected};
  }
}

void Editor::drawCompareOverlay(ImDrawList* list) {
  const int hovered = compareHover;
  // Cleared before any return, so a highlight lasts only as long as the list keeps reporting the
  // hover.
  compareHover = -1;
  if (!compareBase || !compareShowOnMap || !compareOpen) return;
  std::vector<ImVec2> points;
  for (size_t i = 0; i < compareDiff.changes.size(); ++i) {
    const MapChange& c = compareDiff.changes[i];
    const bool hot = int(i) == hovered;
    const ImU32 colour = changeColour(c.kind, hot ? 1.0f : 0.85f);
    // Changes without a path become a dot, or a ring if removed. Those with no position or off the
    // screen are skipped.
    if (c.path.empty()) {
      vec2 px;
      if (c.position == vec3(0.0f) || !worldToScreen(c.position + vec3(0.0f, 0.4f, 0.0f), px))
        continue;
      const ImVec2 at(px.x, px.y);
      const float r = hot ? 9.0f : 6.0f;
      if (c.kind == 1)
        list->AddCircle(at, r, colour, 16, 2.5f);
      else
        list->AddCircleFilled(at, r, colour, 16);
      list->AddCircle(at, r + 1.0f, kOverlayOutline, 16, 1.5f);
      continue;
    }
    points.clear();
    for (const vec3& p : c.path) {
      vec2 px;
      // Points are raised by 0.4 above the surface. Those that do not project are dropped, so the
      // line joins the remaining neighbours directly.
      if (worldToScreen(p + vec3(0.0f, 0.4f, 0.0f), px)) points.push_back(ImVec2(px.x, px.y));
    }
    if (points.size() < 2) continue;
    const float w = hot ? 6.0f : c.kind == 2 ? 3.0f : 4.5f;
    if (c.kind == 1) {
      // Drawing every second segment gives a dashed line: six points yield 0-1, 2-3 and 4-5. A
      // path of two points comes out solid.
      for (size_t k = 0; k + 1 < points.size(); k += 2) {
        list->AddLine(points[k], points[k + 1], kOverlayOutline, w + 2.0f);
        list->AddLine(points[k], points[k + 1], colour, w);
      }
    } else {
      // The outline goes first and is 2 pixels wider, leaving a dark edge of one pixel on each
      // side of the colour.
      list->AddPolyline(points.data(), int(points.size()), kOverlayOutline, ImDrawFlags_None,
                        w + 2.0f);
      list->AddPolyline(points.data(), int(points.size()), colour, ImDrawFlags_None, w);
    }
  }
}

}  // namespace tarvane
