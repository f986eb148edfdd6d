/*
 * Draws the Junction Editor on a T junction and works its plan and controls pane with simulated
 * input. The tests find plan targets by running the same layout functions as the plan with the
 * canvas rectangle of the current frame, and reach buttons through the name of the child window
 * that holds them. Most tests set up the node's signal program first, then open the window and let
 * two frames pass before they click. One fixture adds the Select tool's input, so that opening by
 * double click is covered too.
 */
#include "tools/junction_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/enums.h"
#include "scenario/signal_program.h"
#include "support/pick_map_editor.h"

using namespace tarvane;

namespace {

// The Junction Editor alone, drawn every frame on the pick map's T junction.
struct JunctionWindowTest : PickMapEditorTest {
  void SetUp() override {
    PickMapEditorTest::SetUp();
    editor->geoCache.gpuUpload = false;
  }
  void drawFrame() override { editor->uiJunctionEditor(); }

  // ImGui takes the id only from the part after "###", so the window is found whichever junction
  // number its title shows.
  static ImGuiWindow* junctionWindow() { return ImGui::FindWindowByName("###junctioned"); }
  // A child window of the Junction Editor whose name holds the id.
  static ImGuiWindow* child(const char* id) {
    // ImGui builds a child's full name from the parent's name, the given id and a hash, so the id
    // is searched for inside the name.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->ParentWindow == junctionWindow() && std::strstr(w->Name, id)) return w;
    return nullptr;
  }
  std::string controlsPath(const char* label) const {
    const ImGuiWindow* pane = child("##controls");
    // The path starts with the pane's generated name; without a pane it is empty and leads to no
    // item.
    return pane ? std::string(pane->Name) + "/" + label : std::string();
  }
  // The node must exist: nothing checks for null here, so this cannot be used once the junction is
  // deleted.
  Node& centre() { return *editor->network.findNode(map.centre); }
  // The plan's lane markers as this frame's canvas places them.
  std::vector<LaneMarker> markers() const {
    // Positions depend on the pane's size and on the zoom, so markers taken before a change of
    // either are out of date.
    const ImGuiWindow* plan = child("##plan");
    EXPECT_NE(plan, nullptr);
    const ImRect r = plan->ContentRegionRect;
    const std::vector<JunctionArm> arms =
        junctionArms(editor->network, editor->geoCache, map.centre);
    const JunctionPlan p =
        junctionPlan(editor->network.findNode(map.centre)->pos, arms, vec2(r.Min.x, r.Min.y),
                     vec2(r.GetWidth(), r.GetHeight()), editor->junctionEditor.zoom);
    return junctionLaneMarkers(editor->network, editor->geoCache, arms,
                               [p](vec3 q) { return p.toScreen(q); });
  }
  vec2 planCentre() const {
    const ImRect r = child("##plan")->ContentRegionRect;
    return vec2(r.GetCenter().x, r.GetCenter().y);
  }
  // Two frames, so that the child windows and their sizes are in place before a test reads them.
  void openOnCentre() {
    editor->openJunctionEditor(map.centre);
    frame();
    frame();
  }
};

// Whole Select tool frames, as a double click reaches the window.
struct JunctionOpenTest : JunctionWindowTest {
  void drawFrame() override {
    // The old position has to be saved before the new one overwrites it, and both must be set
    // before the Select tool reads them.
    editor->prevMousePos = editor->mousePos;
    editor->mousePos = vec2(pointer.x, pointer.y);
    editor->hover = PickHit{};
    editor->selectToolInput();
    editor->uiJunctionEditor();
  }
};

}  // namespace

TEST_F(JunctionOpenTest, DoubleClickOnTheJunctionOpensIt) {
  vec2 centrePx(0.0f);
  ASSERT_TRUE(editor->worldToScreen(editor->network.findNode(map.centre)->pos, centrePx));
  // On the junction's surface, clear of the selected node's move handle.
  vec2 at(-1.0f);
  // Searches rings around the centre, from 15 to 57 px in steps of 3, with a point every 0.5 rad.
  // A negative at.x means nothing found yet, and the first pixel that picks the junction ends both
  // loops.
  for (float r = 15.0f; r < 60.0f && at.x < 0.0f; r += 3.0f)
    for (float a = 0.0f; a < 6.28f && at.x < 0.0f; a += 0.5f) {
      const vec2 p = centrePx + vec2(std::cos(a), std::sin(a)) * r;
      const PickHit hit = editor->pickAt(p);
      if (hit.kind == ItemNode && hit.id == map.centre) at = p;
    }
  ASSERT_GE(at.x, 0.0f);
  click(at);
  // Two clicks in a row on the same pixel make the double click.
  click(at);
  EXPECT_EQ(editor->junctionEditor.node, map.centre);
  frame();
  ImGuiWindow* w = junctionWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(w->Name), "Junction " + std::to_string(map.centre) + "###junctioned");
  EXPECT_EQ(w->Size.x, 940.0f);
  EXPECT_EQ(w->Size.y, 620.0f);
}

TEST_F(JunctionWindowTest, ADeletedNodeClosesTheWindow) {
  openOnCentre();
  EXPECT_TRUE(windowOpen("###junctioned"));
  editor->deleteItem(ItemRef{ItemNode, map.centre, 0});
  // The first frame notices that the node is gone and resets the edited node to 0; after the
  // second the window no longer counts as open.
  frame();
  EXPECT_EQ(editor->junctionEditor.node, 0u);
  frame();
  EXPECT_FALSE(windowOpen("###junctioned"));
}

TEST_F(JunctionWindowTest, PaneWidthAndSignalSections) {
  struct Case {
    const char* name;
    int32_t control;
    bool program;
    float pane;
    bool simplePlan;
    bool programPanel;
  };
  // The priority case has its program enabled as well: a program matters only under signal
  // control, so the pane stays 400 px wide and shows neither signal section.
  const Case cases[] = {
      {"priority", ControlPriority, true, 400.0f, false, false},
      {"signals, no program", ControlSignals, false, 400.0f, true, true},
      {"signals with a program", ControlSignals, true, 520.0f, false, true},
  };
  openOnCentre();
  for (const Case& c : cases) {
    centre().control = c.control;
    centre().program.enabled = c.program;
    frame();
    // The second frame lets the pane take the width that belongs to the new state.
    frame();
    const ImGuiWindow* pane = child("##controls");
    ASSERT_NE(pane, nullptr) << c.name;
    EXPECT_NEAR(pane->Size.x, c.pane, 1.0f) << c.name;
    const std::string text = drawn();
    // The collected text has no spaces, so the headings are searched for without them.
    EXPECT_EQ(text.find("Simplesignalplan") != std::string::npos, c.simplePlan) << c.name;
    EXPECT_EQ(text.find("Signalprogram") != std::string::npos, c.programPanel) << c.name;
  }
}

TEST_F(JunctionWindowTest, MovementTableOnlyForAutomaticConnections) {
  openOnCentre();
  EXPECT_NE(drawn().find("Allowedmovements"), std::string::npos);
  centre().manualLinks = true;
  frame();
  // With manual links the lanes are joined one by one, and the table of movements must go.
  EXPECT_EQ(drawn().find("Allowedmovements"), std::string::npos);
}

TEST_F(JunctionWindowTest, WheelZoomsThePlan) {
  openOnCentre();
  const vec2 c = planCentre() + vec2(0.0f, 150.0f);
  for (int i = 0; i < 3; ++i) frameAt(c, false, false, 1.0f);
  frameAt(c);
  // Three wheel steps of factor 1.15 from a zoom of 1 give 1.15 * 1.15 * 1.15 = 1.521.
  EXPECT_NEAR(editor->junctionEditor.zoom, 1.52f, 0.01f);
}

TEST_F(JunctionWindowTest, ArrivingThenLeavingMarkerTogglesALink) {
  openOnCentre();
  const std::vector<LaneMarker> all = markers();
  // These point into all, which is not changed afterwards, so they stay valid while the clicks
  // redraw the window.
  const LaneMarker* from = nullptr;
  const LaneMarker* to = nullptr;
  for (const LaneMarker& m : all) {
    if (m.arriving && m.road == map.roadW && !from) from = &m;
    if (!m.arriving && m.road == map.roadS && !to) to = &m;
  }
  ASSERT_TRUE(from && to);
  const LaneLink link{from->road, to->road, from->lane, to->lane};
  click(from->at);
  EXPECT_EQ(editor->junctionEditor.pickRoad, map.roadW);
  click(to->at);
  EXPECT_TRUE(centre().manualLinks);
  // Zero means that no arriving lane is waiting for its partner.
  EXPECT_EQ(editor->junctionEditor.pickRoad, 0u);
  const auto holds = [&] {
    for (const LaneLink& l : centre().links)
      if (l.fromRoad == link.fromRoad && l.toRoad == link.toRoad && l.fromLane == link.fromLane &&
          l.toLane == link.toLane)
        return true;
    return false;
  };
  // Whether the first pair of clicks adds or removes the link depends on the links the junction
  // had before. The result is therefore only remembered, and the same two clicks must turn it
  // around.
  const bool after = holds();
  EXPECT_TRUE(editor->dirty);
  click(from->at);
  click(to->at);
  EXPECT_NE(holds(), after);
}

TEST_F(JunctionWindowTest, ProgramSignalsThenRemoveIt) {
  centre().control = ControlSignals;
  openOnCentre();
  ASSERT_TRUE(clickItem(controlsPath("Program signals")));
  EXPECT_TRUE(centre().program.enabled);
  EXPECT_FALSE(centre().program.groups.empty());
  const size_t groups = centre().program.groups.size();
  frame();
  ASSERT_TRUE(clickItem(controlsPath("Remove program")));
  EXPECT_FALSE(centre().program.enabled);
  // Removing only switches the program off; its groups are kept.
  EXPECT_EQ(centre().program.groups.size(), groups);
  EXPECT_FALSE(editor->signalPreviewPlaying);
}

TEST_F(JunctionWindowTest, DetectorClickStartsThePreview) {
  Node& n = centre();
  n.control = ControlSignals;
  n.program = SignalProgram{};
  n.program.enabled = true;
  n.program.addGroup("All", 0, {map.roadW, map.roadE, map.roadS}, 0);
  n.program.addStage("Go", 30.0f, {0}, SignalGreen);
  SignalDetector d;
  d.name = "West loop";
  d.road = map.roadW;
  // With a length of 6 the box covers 14 to 20 m before the junction, which puts its middle at 17
  // m.
  d.distance = 20.0f;
  d.length = 6.0f;
  n.program.detectors.push_back(d);
  openOnCentre();
  // The box's middle: 17 m back from the west arm's arriving lanes.
  const std::vector<JunctionArm> arms = junctionArms(editor->network, editor->geoCache, map.centre);
  const ImRect r = child("##plan")->ContentRegionRect;
  // The zoom is given as 1 because nothing has turned the wheel over this plan.
  const JunctionPlan p =
      junctionPlan(n.pos, arms, vec2(r.Min.x, r.Min.y), vec2(r.GetWidth(), r.GetHeight()), 1.0f);
  std::vector<DetectorBox> boxes = detectorBoxes(editor->network, editor->geoCache, arms, n.program,
                                                 [p](vec3 q) { return p.toScreen(q); });
  ASSERT_FALSE(boxes.empty());
  // Corners 0 and 2 lie opposite each other, so their mean is the centre of the box.
  const vec2 mid = (boxes[0].corners[0] + boxes[0].corners[2]) * 0.5f;
  EXPECT_FALSE(editor->signalPreviewPlaying);
  click(mid);
  EXPECT_TRUE(editor->signalPreviewPlaying);
  ASSERT_EQ(editor->junctionEditor.detectorCalls.size(), 1u);
  EXPECT_GT(editor->junctionEditor.detectorCalls[0], 0.5f);
  // One second of preview time later it is free again.
  moveTo(planCentre() + vec2(0.0f, 200.0f));
  // At 60 frames a second 70 frames last about 1.17 s, enough for the call to run out.
  for (int i = 0; i < 70; ++i) frame();
  EXPECT_EQ(editor->junctionEditor.detectorCalls[0], 0.0f);
}

TEST_F(JunctionWindowTest, ReplacingTheProgramKeepsItsOffset) {
  Node& n = centre();
  n.control = ControlSignals;
  n.program = SignalProgram{};
  n.program.enabled = true;
  // The one value of the old program that the template must not overwrite.
  n.program.offset = 7.0f;
  n.program.addGroup("G", 0, {map.roadW}, 0);
  n.program.addStage("Alone", 10.0f, {0}, SignalGreen);
  openOnCentre();
  editor->junctionEditor.selectedStage = 0;
  ASSERT_TRUE(clickItem(controlsPath("Replace with template")));
  EXPECT_EQ(centre().program.offset, 7.0f);
  EXPECT_GT(centre().program.stages.size(), 1u);
  // The old index would refer to a stage of the replaced program, so the selection is dropped.
  EXPECT_EQ(editor->junctionEditor.selectedStage, -1);
  EXPECT_EQ(editor->undoStepCount(), 1u);
}

TEST_F(JunctionWindowTest, AProgramWithFewerStagesRestartsThePreview) {
  Node& n = centre();
  n.control = ControlSignals;
  n.program = SignalProgram{};
  n.program.enabled = true;
  n.program.addGroup("G", 0, {map.roadW}, 0);
  for (int k = 0; k < 3; ++k) n.program.addStage("S", 10.0f, {0}, SignalGreen);
  openOnCentre();
  editor->signalPreviewPlaying = true;
  // Lets the preview clock run well past zero, so that a restart can be told from a preview that
  // never moved.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_GT(editor->junctionEditor.preview.clock, 0.3);
  // As an undo of an added stage leaves it.
  centre().program.stages.pop_back();
  frame();
  EXPECT_TRUE(editor->junctionEditor.previewReady);
  // One frame after the change the clock may have advanced by that frame only, hence a small bound
  // and not zero.
  EXPECT_LT(editor->junctionEditor.preview.clock, 0.05);
}

TEST_F(JunctionWindowTest, DiagramTooltipAndClickSelectAStage) {
  Node& n = centre();
  n.control = ControlSignals;
  n.manualLinks = true;  // a short pane: the diagram in view
  n.program = SignalProgram{};
  n.program.enabled = true;
  n.program.addGroup("G", 0, {map.roadW}, 0);
  n.program.addStage("Go", 25.0f, {0}, SignalGreen);
  SignalStage& wait = n.program.addStage("Wait", 35.0f, {}, SignalRed);
  // Set before any other stage is added, as a reference to a stage may not outlast the growth of
  // the list.
  wait.actuated = true;
  openOnCentre();
  const std::optional<ImVec2> at = find(controlsPath("##timing"));
  ASSERT_TRUE(at.has_value());
  // Near the diagram's right end: the second stage.
  const ImGuiWindow* pane = child("##controls");
  // The cycle lasts 25 + 35 = 60 s and the second stage fills 25 to 60, so a point 8 px from the
  // right edge falls into it.
  const float right = pane->InnerRect.Max.x - 8.0f;
  frameAt(ImVec2(right, at->y));
  // The tooltip is read after a second frame with the pointer at rest.
  frame();
  EXPECT_NE(drawn().find("Wait:35s,actuated(t25-60softhecycle)Clicktoselect"), std::string::npos)
      << drawn();
  click(ImVec2(right, at->y));
  EXPECT_EQ(editor->junctionEditor.selectedStage, 1);
}

TEST_F(JunctionWindowTest, AProblemLineSelectsItsStage) {
  Node& n = centre();
  n.control = ControlSignals;
  n.manualLinks = true;
  n.program = SignalProgram{};
  n.program.enabled = true;
  n.program.addGroup("G", 0, {map.roadW}, 0);
  n.program.addGroup("H", 0, {}, 0);  // controls nothing: a problem of no stage
  n.program.addStage("A", 20.0f, {0}, SignalGreen);
  n.program.addStage("B", 0.0f, {}, SignalRed);  // lasts no time
  // The same check run here gives the order of the problem lines, so an index in this list is also
  // the number in the "##problem" id.
  const std::vector<SignalProblem> problems =
      checkSignalProgram(editor->network, editor->geoCache, map.centre);
  // Looks for the first problem tied to stage 1 and the first tied to no stage; -1 means none was
  // found.
  int32_t staged = -1, unstaged = -1;
  for (size_t i = 0; i < problems.size(); ++i) {
    if (problems[i].stage == 1 && staged < 0) staged = int32_t(i);
    if (problems[i].stage < 0 && unstaged < 0) unstaged = int32_t(i);
  }
  ASSERT_GE(staged, 0);
  ASSERT_GE(unstaged, 0);
  openOnCentre();
  // ImGui keeps a window for as long as its context lives, so the pointer holds across frames.
  ImGuiWindow* pane = child("##controls");
  ASSERT_NE(pane, nullptr);
  // The pane scrolled to its end, where the problems are; wrapping settles
  // over a few frames.
  const auto toBottom = [&] {
    for (int i = 0; i < 4; ++i) {
      // ScrollMax is read anew in each round because the height of the content can still change.
      ImGui::SetScrollY(pane, pane->ScrollMax.y);
      frame();
    }
  };
  toBottom();
  // Stage 0 is selected beforehand, so the first click shows that a problem without a stage leaves
  // the selection as it is.
  editor->junctionEditor.selectedStage = 0;
  ASSERT_TRUE(clickItem(controlsPath(("##problem" + std::to_string(unstaged)).c_str())));
  EXPECT_EQ(editor->junctionEditor.selectedStage, 0);
  toBottom();
  ASSERT_TRUE(clickItem(controlsPath(("##problem" + std::to_string(staged)).c_str())));
  EXPECT_EQ(editor->junctionEditor.selectedStage, 1);
}
