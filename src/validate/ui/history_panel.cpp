// The "History and snapshots" panel: named snapshots of the map, and every
// undo step with its change label, one click away.
#include <imgui.h>

#include <cmath>
#include <string>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/snapshots.h"
#include "editor/ui_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"
#include "validate/ui/compare_ui.h"

namespace tarvane {

namespace {

// Added to the index to form the ImGui ID of an undone row: step 3 has ID 3 while it is done and
// 100003 once undone, so the two states keep separate widget state as long as there are fewer than
// 100000 steps.
constexpr int kUndoneRowBase = 100000;

}  // namespace

// Draws one step over a Selectable with no visible label that fills the row. The cursor position
// is taken first because the Selectable moves it on; the dot, label and clock are then painted at
// offsets from it. *clicked is written only on a click, so the caller sets it to -1 beforehand and
// one variable serves the whole list.
void historyRow(int* clicked, int index, const std::string& label, double time, bool current,
                bool undone) {
  const ThemeColours& theme = themeColours();
  ImGui::PushID(std::to_string(undone ? kUndoneRowBase + index : index).c_str());
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = ImGui::GetFontSize() + 8.0f;
  // A click on the current row is dropped, since the map is already at that step.
  if (ImGui::Selectable("##h", current, 0, ImVec2(width, height)) && !current) *clicked = index;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 dot(top.x + 9.0f, top.y + height * 0.5f);
  if (undone)
    list->AddCircle(dot, 4.0f, ImGui::GetColorU32(theme.faint), 12, 1.5f);
  else if (current)
    list->AddCircleFilled(dot, 5.5f, ImGui::GetColorU32(theme.text));
  else
    list->AddCircleFilled(dot, 4.0f, ImGui::GetColorU32(theme.mutedText));
  list->AddText(ImVec2(top.x + 22.0f, top.y + 4.0f),
                ImGui::GetColorU32(undone ? theme.faint : theme.text), label.c_str());
  // A time of 0 means none is known and draws no clock. Otherwise the text ends 4 pixels short of
  // the row's right edge: in a row 400 wide, a clock 40 wide starts at 356.
  if (time > 0.0) {
    const std::string clock = clockText(time);
    const float textWidth = ImGui::CalcTextSize(clock.c_str()).x;
    list->AddText(ImVec2(top.x + width - textWidth - 4.0f, top.y + 4.0f),
                  ImGui::GetColorU32(theme.faint), clock.c_str());
  }
  ImGui::PopID();
}

// A row's index is the undo depth it stands for: 0 is the map as opened, 1 to n are the done
// steps, and n + 1 onwards the undone ones. A click is only noted while drawing and acted on once
// the window has ended.
void Editor::uiHistory() {
  if (!historyOpen) return;
  if (documentPath != snapshotListPath) refreshSnapshots();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(440.0f, 520.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(display.x - 420.0f - sidePanelWidth(), 120.0f),
                          ImGuiCond_FirstUseEver);
  // ImGui wants End for a window whose Begin returned false as well, so the early return still
  // calls it.
  if (!beginWindow("History and snapshots", &historyOpen)) {
    ImGui::End();
    return;
  }

  separatorText("Snapshots");
  // The button's width is worked out before it is drawn, so that the name field can take the rest
  // of the line.
  const float buttonWidth =
      std::round(1.05f * ImGui::GetFontSize()) + ImGui::CalcTextSize("Take snapshot").x + 32.0f;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttonWidth -
                          ImGui::GetStyle().ItemSpacing.x);
  bool take =
      ImGui::InputTextWithHint("##snapname", "Name (e.g. before the roundabout)", snapshotName,
                               sizeof snapshotName, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  if (iconButton("snap", 0, "Take snapshot")) take = true;
  // Enter in the field and the button both end up here. The name is cleared only on success, so a
  // failed attempt leaves the typed text in place.
  if (take && takeSnapshot(snapshotName)) snapshotName[0] = '\0';
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  if (documentPath.empty())
    ImGui::TextWrapped(
        "Save the map to keep its snapshots next to it; until then they last this session.");
  if (snapshots.empty())
    ImGui::TextWrapped(
        "None yet: a snapshot is a named copy of the map to go back to or compare with.");
  ImGui::PopStyleColor();

  // Clicks are noted by index and carried out after the loop, so nothing can alter the snapshot
  // list while it is being walked.
  int restore = -1, compare = -1, remove = -1;
  const float buttonH = ImGui::GetFrameHeight();
  const float buttonW = buttonH + 8.0f;
  for (size_t i = 0; i < snapshots.size(); ++i) {
    ImGui::PushID(std::to_string(i).c_str());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(snapshots[i].name.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("%s", clockText(snapshots[i].time).c_str());
    // Right-aligns three buttons with two gaps of 4 pixels: at a button width of 30 they start 98
    // pixels before the content edge.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 3.0f * buttonW - 8.0f);
    if (iconButton("restore", 26, nullptr, ImVec2(buttonW, buttonH), ButtonPlain,
                   "Go back to this snapshot (Undo brings the map back)"))
      restore = int(i);
    ImGui::SameLine(0.0f, 4.0f);
    if (iconButton("cmp", 38, nullptr, ImVec2(buttonW, buttonH), ButtonPlain,
                   "Compare the map with this snapshot"))
      compare = int(i);
    ImGui::SameLine(0.0f, 4.0f);
    if (iconButton("del", 9, nullptr, ImVec2(buttonW, buttonH), ButtonPlain,
                   "Delete this snapshot"))
      remove = int(i);
    ImGui::PopID();
  }
  if (restore >= 0) restoreSnapshot(*this, size_t(restore));
  // The comparison starts only if the snapshot could be read; the network is then moved into it,
  // not copied.
  if (compare >= 0) {
    Network base;
    if (readSnapshot(snapshots[size_t(compare)], base))
      startCompare(std::move(base), "snapshot \"" + snapshots[size_t(compare)].name + "\"");
  }
  if (remove >= 0) deleteSnapshot(*this, size_t(remove));

  separatorText("History");
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped(
      "Click a step to go back to it; the later ones stay until you change something.");
  ImGui::PopStyleColor();
  int clicked = -1;
  const int n = int(undoSnapshots.size());
  const int r = int(redoSnapshots.size());
  if (ImGui::BeginChild("##hist", ImVec2(0.0f, 0.0f), true)) {
    historyRow(&clicked, 0, "Opened", 0.0, n == 0, false);
    for (int i = 1; i <= n; ++i) {
      // Row 0 has no undo entry, so row i reads entry i - 1. A step without an entry gets time 0
      // and so no clock.
      const size_t entry = size_t(i - 1);
      const double time = entry < undoEntries.size() ? undoEntries[entry]->time : 0.0;
      historyRow(&clicked, i, undoEntryLabel(entry), time, i == n, false);
    }
    for (int j = 0; j < r; ++j) {
      // The redo list is read from its end, where the next step to redo sits: with 3 entries, the
      // first undone row shows entry 2 and the third entry 0. If there are more redo snapshots
      // than entries, e turns negative and the row falls back to a plain label without a time.
      const int e = int(redoEntries.size()) - 1 - j;
      const UndoEntry* entry = e >= 0 ? redoEntries[size_t(e)].get() : nullptr;
      std::string label = e >= 0 ? redoEntryLabel(*this, size_t(e)) : std::string();
      if (label.empty()) label = "undone step";
      historyRow(&clicked, n + 1 + j, label, entry ? entry->time : 0.0, false, true);
    }
  }
  ImGui::EndChild();
  ImGui::End();

  // Undoes or redoes one step at a time until the undo depth equals the clicked index. From depth
  // 5, row 2 takes three undos and row 7 two redos; at most one of the two loops has work to do.
  // Each also stops when its stack runs out.
  if (clicked < 0) return;
  while (size_t(clicked) < undoSnapshots.size() && !undoSnapshots.empty()) undo();
  while (undoSnapshots.size() < size_t(clicked) && !redoSnapshots.empty()) redo();
}

}  // namespace tarvane
