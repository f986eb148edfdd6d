// The Inspector's sections where two roads meet end to end and at a lane
// split: whether the lanes line up, and the fixes that make them, previewed
// on the map while the pointer rests on a fix button.
#include "editor/join_sections.h"

#include <imgui.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "diag/text_format.h"
#include "editor/editor.h"
#include "editor/inspector.h"
#include "kit/ui/icons.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "model/join_fit.h"

namespace tarvane {

// A check's verdict: a tick in the success colour or a warning triangle,
// then the wrapped text in the same colour.
void checkLine(bool ok, const char* format, ...) {
  // The text is formatted once, up front, and passed on below through "%s", so a percent sign that
  // came in with an argument is not read as a format again.
  va_list args;
  va_start(args, format);
  const std::string text = formatTextList(format, args);
  va_end(args);
  const ImVec4 colour = ok ? themeColours().success : themeColours().warning;
  const ImU32 packed = ImGui::GetColorU32(colour);
  const float size = ImGui::GetFontSize();
  // The icon is painted straight onto the draw list, which does not move the cursor. The place is
  // therefore read first, and the Dummy below reserves the same square so that SameLine can set
  // the text beside it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (ok) {
    drawIcon(list, IconTick, ImVec2(at.x + size * 0.5f, at.y + size * 0.5f), 0.8f * size, packed,
             1.8f);
  } else {
    // The corners keep a pixel clear of the square's sides: with a font size of 16 the tip is at
    // (8, 1) and the base runs from (1, 15) to (15, 15).
    list->AddTriangleFilled(ImVec2(at.x + size * 0.5f, at.y + 1.0f),
                            ImVec2(at.x + size - 1.0f, at.y + size - 1.0f),
                            ImVec2(at.x + 1.0f, at.y + size - 1.0f), packed);
  }
  ImGui::Dummy(ImVec2(size, size));
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Draws nothing unless joinRoads finds a pair of roads at the node. A pair in line gets a single
// tick; otherwise the step is reported and a fix is offered in each direction.
void Editor::uiJoinSection(uint32_t node) {
  uint32_t a = 0, b = 0;
  if (!joinRoads(network, node, a, b)) return;
  separatorText("Where the roads meet");
  // The step is measured once for each road and the larger one counts: 0.02 m one way and 0.30 m
  // the other is reported as 0.30 m.
  const float step = std::max(joinStep(network, node, b), joinStep(network, node, a));
  if (step <= kInLineStep) {
    checkLine(true, "In line: the lanes carry straight on.");
    return;
  }
  checkLine(false, "Out of line: the edges step by up to %.2f m.", double(step));
  ImGui::TextDisabled("Their lanes differ here (width, position, or a lane only one has).");
  ImGui::TextWrapped(
      "Ease one road into the other: its lanes start exactly where the other's are and blend back "
      "to their own layout; a lane only the other has (a sidewalk, say) carries on and narrows "
      "away.");
  // The same fix twice with the roads swapped, so the user chooses which of them gives way.
  const FixAction fixes[2] = {easeFix(node, b, a), easeFix(node, a, b)};
  for (int32_t i = 0; i < 2; ++i) {
    const std::string id = "bj" + std::to_string(i);
    // A true result ends the section at once: the other button would rest on the roads and steps
    // read before the press.
    if (fixButton(fixes[i], id.c_str(), false)) return;
  }
}

void Editor::uiLaneSplitSection(Node& split) {
  const uint32_t id = split.id;
  const uint32_t trunk = split.trunk;
  ImGui::Text("Lane split #%u", id);
  const std::vector<uint32_t> branches = splitBranches(network, split);
  if (branches.size() == 2) ImGui::TextDisabled("%s", splitFlowText(network, split).c_str());
  ImGui::TextDisabled("No junction surface: the roads carry on side by side.");
  // The field edits a local copy. The node's position changes only through the callback, which
  // hands the copy to setJunctionPosition.
  vec3 pos = split.pos;
  editField(*this, dragFloat3("Position", &pos.x, 0.1f, 0.0f, 0.0f, "%.3f"),
            [&] { setJunctionPosition(*this, id, pos, true); });
  // The checks below compare the roads on either side of a gore, so they need exactly two
  // branches.
  if (branches.size() != 2) return;

  separatorText("Lanes across the split");
  for (uint32_t c : branches) {
    const float step = joinStep(network, id, c);
    if (step <= kInLineStep) {
      checkLine(true, "Road %u carries road %u's lanes on in line.", c, trunk);
      continue;
    }
    checkLine(false, "Road %u's lanes start out of line with road %u's (a step of up to %.2f m).",
              c, trunk, double(step));
    // The road's number goes into the button's id, which keeps the buttons apart when both
    // branches are out of line.
    const std::string bid = "bj" + std::to_string(c);
    if (fixButton(easeFix(id, c, 0), bid.c_str(), false)) return;
  }

  separatorText("Gore");
  bool oneEdge = false, fittable = false;
  // goreGap also reports through its two flags: fittable chooses between a measured verdict and
  // the note that no edge faces the gore, and oneEdge allows the one-sided fix.
  const float gap = goreGap(network, id, &oneEdge, &fittable);
  if (fittable) {
    if (gap <= kInLineStep)
      checkLine(true, "Filled by the edges facing it.");
    else
      checkLine(false, "Open: the edges facing the gore leave up to %.2f m of gap or overlap.",
                double(gap));
  } else {
    ImGui::TextDisabled(
        "Neither road has an edge (sidewalk, shoulder, verge...) facing the other.");
  }
  ImGui::TextWrapped(
      "The edges between the roads (sidewalk, shoulder, verge) fill the space between their "
      "carriageways from the split, meeting halfway, until each is at its full width; then they "
      "part. Filling it eases both roads into line first.");
  if (oneEdge && fixButton(goreFix(id, true), "bgi", false)) return;
  // Tested against the same limit as the tick above, so a gore shown as filled gets no button
  // here.
  if (gap > kInLineStep) fixButton(goreFix(id, false), "bg", false);
}

}  // namespace tarvane
