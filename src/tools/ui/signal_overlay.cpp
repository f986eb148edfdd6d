// The signal program at work on the Junction Editor's plan: heads, crossing
// bars and detector boxes in the preview's states.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "model/enums.h"
#include "scenario/signal_program.h"
#include "tools/ui/junction_ui.h"

namespace tarvane {

namespace {

ImU32 soColour(const SignalColour& c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 soIm(vec2 p) { return ImVec2(p.x, p.y); }

}  // namespace

// Draws nothing unless the node is controlled by signals and its program is enabled. Drawing and
// input share one pass: a click on a detector box records a call and starts the preview, which
// uiSignalProgram steps.
void drawSignalOverlay(Editor& e, ImDrawList* dl, uint32_t node,
                       const std::vector<JunctionArm>& arms, const PlanTransform& plan,
                       bool clicksAllowed) {
  const Node* n = e.network.findNode(node);
  if (!n || n->control != ControlSignals || !n->program.enabled) return;
  const SignalProgram& program = n->program;
  JunctionEditorState& st = e.junctionEditor;
  // The preview's stage is an index, so it starts over when the number of stages has changed.
  // Edits that keep the number are covered by the panel, which clears previewReady itself.
  if (st.previewStages != program.stageCount()) st.previewReady = false;
  if (!st.previewReady) {
    st.preview.reset(program);
    st.previewReady = true;
    st.previewStages = program.stageCount();
  }
  // One entry per detector, new ones at 0, so that the boxes below can index it by detector
  // number.
  st.detectorCalls.resize(program.detectors.size(), 0.0f);
  // True in the first half of each second: at 3.2 s a blinking signal is lit, at 3.7 s it is dark.
  const bool blinkOn = std::fmod(ImGui::GetTime(), 1.0) < 0.5;
  const auto colour = [&](int32_t g) {
    return soColour(signalStateColour(st.preview.groupState(program, g), blinkOn));
  };
  const std::vector<LaneConnection> connections =
      laneConnections(e.network, e.geoCache, node, false, false);

  for (const SignalHead& h : signalHeads(e.network, e.geoCache, arms, program, connections, plan)) {
    // A head with a negative group has no state to look up, so it gets an open red ring instead of
    // a filled disc.
    if (h.group < 0) {
      dl->AddCircle(soIm(h.at), 4.2f, IM_COL32(255, 90, 80, 255), 0, 1.5f);
      continue;
    }
    dl->AddCircleFilled(soIm(h.at), 4.2f, colour(h.group));
    dl->AddCircle(soIm(h.at), 4.2f, IM_COL32(10, 10, 12, 255), 0, 1.0f);
  }
  for (const CrossingBar& b : crossingBars(e.network, arms, program, plan))
    dl->AddLine(soIm(b.a), soIm(b.b), colour(b.group), 4.0f);

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (const DetectorBox& box : detectorBoxes(e.network, e.geoCache, arms, program, plan)) {
    const int32_t j = box.detector;
    const ImVec2 a = soIm(box.corners[0]), b = soIm(box.corners[1]), c = soIm(box.corners[2]),
                 d = soIm(box.corners[3]);
    if (st.detectorCalls[size_t(j)] > 0.0f)
      dl->AddQuadFilled(a, b, c, d, IM_COL32(120, 200, 255, 120));
    // The mouse is tested against the upright rectangle round the four corners, widened by 3 px.
    // For a slanted box this also takes in the space beside its edges.
    float minX = a.x, maxX = a.x, minY = a.y, maxY = a.y;
    for (const ImVec2& p : {b, c, d}) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    const bool hovered = clicksAllowed && mouse.x >= minX - 3.0f && mouse.x <= maxX + 3.0f &&
                         mouse.y >= minY - 3.0f && mouse.y <= maxY + 3.0f;
    if (!hovered) {
      dl->AddQuad(a, b, c, d, IM_COL32(120, 200, 255, 230), 1.2f);
      continue;
    }
    dl->AddQuad(a, b, c, d, IM_COL32(255, 210, 90, 255), 2.0f);
    const SignalDetector& det = program.detectors[size_t(j)];
    ImGui::SetTooltip("Detector \"%s\"%s\nClick: a vehicle arrives (calls its stage)",
                      det.name.c_str(), det.button ? " (push button)" : "");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      // The call has an effect only when the preview is stepped, and the panel steps it only while
      // playing, so playing starts too.
      st.detectorCalls[size_t(j)] = 1.0f;
      e.signalPreviewPlaying = true;
    }
  }
}

}  // namespace tarvane
