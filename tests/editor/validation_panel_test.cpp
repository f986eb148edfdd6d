/*
 * Tests the validation panel in two layers. The first group calls free functions with hand-made
 * reports, findings and states, and compares texts, marker looks and window places without any
 * map. The second drives an Editor on a small road: a run fills editor.validation and stamps it
 * with the edit counter and the time, a fix or a focus acts on one finding, and live validation
 * compares that stamp with the counter to decide on the next run. Edits and pending rebuilds move
 * the counter, so the order of edit, rebuild and run matters there.
 */
#include "editor/validation_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "shell/user_paths.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// A windowless Editor on one two-way road whose first lane is 2.4 m wide (a
// lane-width warning with its fix), ending in two dead ends (notes).
struct ValidationPanelTest : testing::Test {
  // The editor keeps a pointer to this, so it is declared first: members are destroyed in reverse
  // order, and the config outlives the editor.
  AppConfig config;
  Editor editor{nullptr};
  uint32_t west = 0, east = 0, road = 0;

  ValidationPanelTest() {
    editor.appConfig = &config;
    west = editor.network.addNode(vec3(-40.0f, 0.0f, 0.0f));
    east = editor.network.addNode(vec3(40.0f, 0.0f, 0.0f));
    Profile profile;
    profile.lanes = {laneOfType(LaneDriving, 2.4f, -1), laneOfType(LaneDriving, 3.5f, 1)};
    profile.fitToLanes();
    road = editor.network.addRoad(west, east, profile);
    // Builds the geometry once up front, so that a test which wants a pending rebuild has to cause
    // it itself.
    editor.geoCache.update(editor.network);
  }

  // Gives the first finding with this code, or null if there is none. The pointer leads into the
  // editor's current report, so it must not be used after another run or a reset has replaced the
  // findings.
  const Finding* findingOf(const std::string& code) const {
    for (const Finding& f : editor.validation.findings)
      if (f.code == code) return &f;
    return nullptr;
  }
  // Looks the road up by id on each call, so the width read after an undo is that of the restored
  // map.
  float laneWidth() const { return editor.network.findRoad(road)->profile.lanes[0].width; }
};

}  // namespace

TEST(ValidationPanelTexts, CountsLineWordsAndTones) {
  struct Case {
    int32_t errors, warnings, notes;
    // The line comes in four pieces so that each can have its own tone: errors, a separator,
    // warnings, and the notes with their separator in front. A count of zero is muted, and only a
    // count of one takes the singular.
    std::vector<CountPiece> expected;
  };
  const Case cases[] = {
      {1,
       0,
       0,
       {{"1 error", ToneError},
        {"\xC2\xB7", ToneDisabled},
        {"0 warnings", ToneMuted},
        {"\xC2\xB7  0 notes", ToneDisabled}}},
      {0,
       3,
       1,
       {{"0 errors", ToneMuted},
        {"\xC2\xB7", ToneDisabled},
        {"3 warnings", ToneWarning},
        {"\xC2\xB7  1 note", ToneDisabled}}},
  };
  for (const Case& c : cases) {
    ValidationReport report;
    report.errors = c.errors;
    report.warnings = c.warnings;
    report.notes = c.notes;
    const std::vector<CountPiece> pieces = validationCounts(report);
    // Stops the test on a wrong length, because the loop below indexes both lists with the same i.
    ASSERT_EQ(pieces.size(), c.expected.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].text, c.expected[i].text);
      EXPECT_EQ(pieces[i].tone, c.expected[i].tone) << pieces[i].text;
    }
  }
}

TEST(ValidationPanelTexts, RunLineHeadersAndMarkerNames) {
  ValidationReport report;
  report.milliseconds = 47.4;
  EXPECT_EQ(validationRunLine(report),
            "Model check, 47 ms. Build \xE2\x86\x92 Validate \xE2\x86\x92 Fix \xE2\x86\x92 Export "
            "\xE2\x86\x92 Simulate.");
  report.deep = true;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the line begins with this text.
  EXPECT_EQ(validationRunLine(report).rfind("Deep check, 47 ms.", 0), 0u);
  // The part from ### on depends on the severity alone, so it stays the same while the count in
  // front of it changes.
  EXPECT_EQ(severityHeader(0, 1), "Errors (1)###sev0");
  EXPECT_EQ(severityHeader(1, 12), "Warnings (12)###sev1");
  EXPECT_EQ(severityHeader(2, 3), "Notes (3)###sev2");
  // The name joins the finding's index and its code. The same string marks the open finding in
  // findingMarkerSpot and in pinnedMarker, so the two must agree in form.
  EXPECT_EQ(findingMarkerName(3, "lane-width"), "diag3lane-width");
}

// A run is due only if live is on, the counter differs from the validated edit, the interval has
// passed and the button is up. Validated at 10.0, the panel is not yet due at 10.6 but is at
// 10.61. With the counter still at 4, even ten seconds make no run due.
TEST(ValidationPanelTexts, LiveRunsAfterTheIntervalWithTheButtonUp) {
  ValidationPanelState s;
  s.validatedEdit = 4;
  s.validationTime = 10.0;
  struct Case {
    bool live;
    int32_t counter;
    double now;
    bool leftDown;
    bool due;
  };
  const Case cases[] = {
      {true, 5, 10.61, false, true}, {true, 5, 10.6, false, false},  {true, 4, 20.0, false, false},
      {true, 5, 20.0, true, false},  {false, 5, 20.0, false, false},
  };
  for (const Case& c : cases) {
    s.liveValidation = c.live;
    EXPECT_EQ(liveRunDue(s, c.counter, c.now, kPanelLiveInterval, c.leftDown), c.due)
        << c.live << " " << c.counter << " " << c.now << " " << c.leftDown;
  }
  EXPECT_FALSE(liveRunDue(s, 5, 11.5, kStatusLiveInterval, false));
  s.liveValidation = true;
  EXPECT_TRUE(liveRunDue(s, 5, 11.51, kStatusLiveInterval, false));
}

TEST(ValidationPanelTexts, MarkerEmphasisSizesAndSigns) {
  Finding warning;
  warning.severity = 1;
  warning.code = "lane-width";
  warning.fixes.push_back(makeFix(12, "Make it 3 m wide", 7, 0, 0, 3.0f));
  Finding note;
  note.severity = 2;
  note.code = "dead-end";
  const vec2 q(100.0f, 100.0f);
  // Being near the pointer, having its row hovered or being open each emphasise a marker and add 3
  // to its size: 6.5 becomes 9.5 for the warning, 4 becomes 7 for the note. An open marker shows
  // neither the fix sign nor the label, though it stays large. The fix sign needs a fix, so the
  // note has none.
  struct Case {
    const Finding* finding;
    std::string open;
    int32_t hovered;
    vec2 mouse;
    float size;
    bool emphasised, fixSign, label;
  };
  const Case cases[] = {
      {&warning, "", -1, vec2(500.0f), 6.5f, false, true, false},
      {&warning, "", -1, vec2(110.0f, 100.0f), 9.5f, true, true, true},  // 10 px
      {&warning, "", -1, vec2(111.0f, 100.0f), 6.5f, false, true, false},
      {&warning, "", 3, vec2(500.0f), 9.5f, true, true, true},  // its row is hovered
      {&warning, "diag3lane-width", -1, vec2(500.0f), 9.5f, true, false, false},
      {&warning, "diag4lane-width", -1, vec2(500.0f), 6.5f, false, true, false},
      {&note, "", -1, vec2(500.0f), 4.0f, false, false, false},
      {&note, "", -1, q, 7.0f, true, false, true},
  };
  for (const Case& c : cases) {
    // The index passed is 3, so only "diag3lane-width" counts as open and only row 3 as hovered.
    // The name with diag4 has the same code but belongs to another finding, and leaves the marker
    // plain.
    const FindingMarkerSpot spot = findingMarkerSpot(*c.finding, 3, q, c.open, c.hovered, c.mouse);
    const std::string where = c.finding->code + " " + c.open + " " + std::to_string(c.mouse.x);
    EXPECT_FLOAT_EQ(spot.size, c.size) << where;
    EXPECT_EQ(spot.emphasised, c.emphasised) << where;
    EXPECT_EQ(spot.fixSign, c.fixSign) << where;
    EXPECT_EQ(spot.label, c.label) << where;
    EXPECT_EQ(spot.open, !c.open.empty() && c.open == "diag3lane-width") << where;
  }
}

TEST(ValidationPanelTexts, OnlyOneMarkerLabelsItsMessage) {
  const auto spot = [](size_t index, vec2 at, bool label) {
    FindingMarkerSpot s;
    s.index = index;
    s.screen = at;
    s.label = label;
    return s;
  };
  const struct {
    const char* name;
    int32_t hovered;
    vec2 mouse;
    // With the pointer at x 104, spot 1 is 1 px away and spot 0 is 8 px, so 1 wins; at 97 it is
    // the reverse. A hovered row beats distance, as spot 2 shows from 196 px away, but only if it
    // has a label to keep.
    int32_t labelled;  // the index left with its label, -1 none
  } cases[] = {
      {"the nearest to the pointer", -1, vec2(104.0f, 100.0f), 1},
      {"the other side", -1, vec2(97.0f, 100.0f), 0},
      {"the hovered row first", 2, vec2(104.0f, 100.0f), 2},
      {"a hovered row without a label yields", 3, vec2(104.0f, 100.0f), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FindingMarkerSpot> spots = {
        spot(0, vec2(96.0f, 100.0f), true), spot(1, vec2(105.0f, 100.0f), true),
        spot(2, vec2(300.0f, 80.0f), true), spot(3, vec2(400.0f, 80.0f), false)};
    keepOneFindingLabel(spots, c.hovered, c.mouse);
    for (const FindingMarkerSpot& s : spots)
      EXPECT_EQ(s.label, int32_t(s.index) == c.labelled) << s.index;
  }
  // The function only takes labels away: a hovered row that had none does not gain one.
  std::vector<FindingMarkerSpot> none = {spot(0, vec2(0.0f), false)};
  keepOneFindingLabel(none, 0, vec2(0.0f));
  EXPECT_FALSE(none[0].label);
}

TEST(ValidationPanelTexts, AWindowStepsOffThePointItCovers) {
  // With a margin of 60, a point at x 640 sends the window right to 700, where it ends at 1160 and
  // still fits in 1280. For a point at 900 the right side would end at 1420, so the window goes
  // left to 900 - 60 - 460 = 380. In the last case the height is settled first: 400 + 520 passes
  // 720, so y becomes 200.
  const vec2 display(1280.0f, 720.0f), size(460.0f, 520.0f);
  const struct {
    const char* name;
    vec2 pos, point;
    vec2 expected;
  } cases[] = {
      {"clear already", vec2(800.0f, 100.0f), vec2(400.0f, 360.0f), vec2(800.0f, 100.0f)},
      {"within the margin", vec2(450.0f, 100.0f), vec2(400.0f, 360.0f), vec2(460.0f, 100.0f)},
      {"centred over it: to the right", vec2(410.0f, 100.0f), vec2(640.0f, 360.0f),
       vec2(700.0f, 100.0f)},
      {"no room right: to the left", vec2(600.0f, 100.0f), vec2(900.0f, 360.0f),
       vec2(380.0f, 100.0f)},
      {"held on the display first", vec2(700.0f, 400.0f), vec2(900.0f, 360.0f),
       vec2(380.0f, 200.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vec2 at = windowPosClearOf(c.pos, size, c.point, display, 60.0f);
    EXPECT_FLOAT_EQ(at.x, c.expected.x);
    EXPECT_FLOAT_EQ(at.y, c.expected.y);
    // Never over the point and its margin unless nothing fits.
    EXPECT_FALSE(c.point.x > at.x - 60.0f && c.point.x < at.x + size.x + 60.0f &&
                 c.point.y > at.y - 60.0f && c.point.y < at.y + size.y + 60.0f);
  }
  // A window wider than the room on either side keeps on the display.
  const vec2 wide = windowPosClearOf(vec2(100.0f, 0.0f), vec2(1200.0f, 700.0f),
                                     vec2(640.0f, 360.0f), display, 60.0f);
  // To the right the window would start at 700 and end at 1900, to the left it would start at
  // -620. As neither fits, only staying on the display is asked for, which allows x from 0 to 80.
  EXPECT_GE(wide.x, 0.0f);
  EXPECT_LE(wide.x + 1200.0f, display.x);
}

TEST_F(ValidationPanelTest, RunKeepsTheReportAndStampsIt) {
  config.settings.simulator = "generic";
  editor.editCounter = 7;
  editor.interfaceTime = 12.5;
  editor.network.findNode(east)->pos.z = 5.0f;  // a pending rebuild
  editor.markRoadDirty(road);
  // The run first finishes the pending rebuild, which raises the counter from 7 to 8, and only
  // then takes its stamp. A stamp of 7 would make the fresh report look out of date to live
  // validation.
  editor.runValidation(false);
  EXPECT_FALSE(editor.geoCache.needsRebuild());
  // The rebuild counts as an edit, as a frame's geometry step counts it.
  EXPECT_EQ(editor.editCounter, 8);
  EXPECT_TRUE(editor.flowStale);
  EXPECT_EQ(editor.validationPanel.validatedEdit, 8);
  EXPECT_DOUBLE_EQ(editor.validationPanel.validationTime, 12.5);
  EXPECT_FALSE(editor.validationStale);
  EXPECT_FALSE(editor.validation.deep);
  EXPECT_EQ(editor.validation.warnings, 1);
  EXPECT_EQ(editor.validation.notes, 2);
  ASSERT_NE(findingOf("lane-width"), nullptr);

  editor.appConfig = nullptr;  // no settings: no simulator, still a run
  editor.runValidation(false);
  // Nothing was waiting to be rebuilt this time, so the counter stays at 8.
  EXPECT_EQ(editor.editCounter, 8);
  EXPECT_EQ(editor.validation.warnings, 1);
}

TEST_F(ValidationPanelTest, LaneWidthFixIsOneStepAndSaysHowItWent) {
  editor.runValidation(false);
  ASSERT_NE(findingOf("lane-width"), nullptr);
  // A copy, because the same action is applied again further down in altered form, after the map
  // has changed.
  const FixAction fix = findingOf("lane-width")->fixes.at(0);
  EXPECT_EQ(fix.label, "Make it 3 m wide");
  // The pin and the flow flag are set to the opposite of what a successful fix leaves, so the
  // checks below see the fix change them.
  editor.markers.pinnedMarker = "diag0lane-width";
  editor.flowStale = false;
  const size_t steps = editor.undoStepCount();

  editor.applyFindingAction(fix);
  EXPECT_EQ(editor.statusText, "Make it 3 m wide: done (undo to take it back)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(laneWidth(), 3.0f);
  EXPECT_TRUE(editor.validationStale);
  EXPECT_TRUE(editor.flowStale);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.markers.pinnedMarker.empty());

  // A fix from an older report whose lane is gone finds nothing: still a step.
  FixAction stale = fix;
  // The road has only lanes 0 and 1, so lane 5 matches nothing. The step is still recorded, but
  // the pin and the report's state stay as they were.
  stale.lane = 5;
  editor.markers.pinnedMarker = "diag0lane-width";
  editor.validationStale = false;
  editor.applyFindingAction(stale);
  EXPECT_EQ(editor.statusText, "Make it 3 m wide: nothing to change");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  EXPECT_EQ(editor.undoStepCount(), steps + 2);
  EXPECT_EQ(editor.markers.pinnedMarker, "diag0lane-width");
  EXPECT_FALSE(editor.validationStale);

  // The first undo takes back the step that changed nothing, so the width stays 3 m; the second
  // reaches the real fix and returns to 2.4 m.
  editor.undo();
  EXPECT_FLOAT_EQ(laneWidth(), 3.0f);
  editor.undo();
  EXPECT_FLOAT_EQ(laneWidth(), 2.4f);
}

TEST_F(ValidationPanelTest, ToolActionsSwitchToolsAndRecordNoStep) {
  editor.mode = ModeView;
  // A road is selected beforehand to show that the action replaces the tool's selection with the
  // node instead of adding to it.
  editor.traffic.roads = {road};
  const size_t steps = editor.undoStepCount();

  editor.applyFindingAction(makeFix(18, "Open the Traffic tool", east));
  EXPECT_EQ(editor.tool, ToolTraffic);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.traffic.nodes, std::vector<uint32_t>{east});
  EXPECT_TRUE(editor.traffic.roads.empty());

  editor.mode = ModeProject;
  // The scenario index travels in the float value and is cut, not rounded: 2.9 gives 2.
  editor.applyFindingAction(makeFix(19, "Open the scenario", 0, 0, -1, 2.9f));
  EXPECT_EQ(editor.tool, ToolScenarios);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.scenarioIndex, 2);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 2);  // the panel opens on it

  editor.statusText.clear();
  // This action only sets the node of the junction editor. The tool chosen by the previous action
  // stays.
  editor.applyFindingAction(makeFix(0, "Open the Junction Editor", west));
  EXPECT_EQ(editor.junctionEditor.node, west);
  EXPECT_EQ(editor.tool, ToolScenarios);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_FALSE(editor.dirty);
}

TEST_F(ValidationPanelTest, AFixThatMakesANodeSelectsIt) {
  // The new road crosses the fixture's road at x 7.3 without sharing a node with it, which is what
  // the finding reports.
  const uint32_t north = editor.network.addNode(vec3(7.3f, 0.0f, -40.0f));
  const uint32_t south = editor.network.addNode(vec3(7.3f, 0.0f, 40.0f));
  editor.network.addRoad(north, south, driving(2));
  // The geometry was already built for the first road, so a full rebuild is requested to bring in
  // the second before the run.
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
  editor.runValidation(false);
  const Finding* crossing = findingOf("crossing-no-junction");
  ASSERT_NE(crossing, nullptr);
  ASSERT_FALSE(crossing->fixes.empty());
  editor.applyFindingAction(crossing->fixes[0]);
  ASSERT_EQ(editor.selected.kind, ItemNode);
  ASSERT_NE(editor.network.findNode(editor.selected.id), nullptr);
  // Four roads meet at the new node because each of the two crossing roads now ends there from
  // both sides.
  EXPECT_EQ(editor.network.roadsAtNode(editor.selected.id).size(), 4u);
}

TEST_F(ValidationPanelTest, FocusSelectsTheElementAndFramesIt) {
  Network& net = editor.network;
  // These elements go straight into their lists, so each takes its id from the map's own counter
  // to stay distinct from the nodes and the road.
  const uint32_t pier = net.nextId++, tunnel = net.nextId++, barrier = net.nextId++;
  net.piers.push_back(Pier{pier, road, 10.0f, 0.0f, 1.0f});
  Tunnel t;
  t.id = tunnel;
  t.road = road;
  t.s1 = 20.0f;
  net.tunnels.push_back(t);
  Barrier b;
  b.id = barrier;
  b.road = road;
  b.s1 = 20.0f;
  net.barriers.push_back(b);
  const uint32_t gone = 999;
  // Pairs the number in elementKind with the kind of item to select. The lane index is carried
  // over for a lane only; the others get -1. Without an element, or with an id that is gone, the
  // earlier selection must remain.
  struct Case {
    int32_t elementKind;
    uint32_t id;
    int32_t lane;
    ItemRef expected;
  };
  const ItemRef before{ItemNode, west, -1};
  const Case cases[] = {
      {1, road, -1, {ItemRoad, road, -1}},
      {2, east, -1, {ItemNode, east, -1}},
      {3, road, 0, {ItemLane, road, 0}},
      {4, tunnel, -1, {ItemTunnel, tunnel, -1}},
      {5, barrier, -1, {ItemBarrier, barrier, -1}},
      {6, pier, -1, {ItemPier, pier, -1}},
      {0, 0, -1, before},
      {1, gone, -1, before},
      {6, gone, -1, before},
  };
  for (const Case& c : cases) {
    editor.selected = before;
    // Something is put in the list for every case, so that finding it empty afterwards proves that
    // focus cleared it, even where the selected item stays.
    editor.selection = {ItemRef{ItemCurvePoint, road, 0}};
    editor.camera.target = vec3(0.0f);
    Finding f;
    f.elementKind = c.elementKind;
    f.elementId = int32_t(c.id);
    f.lane = c.lane;
    f.position = vec3(5.0f, 1.0f, 6.0f);
    editor.focusFinding(f);
    EXPECT_EQ(editor.selected, c.expected) << c.elementKind << " " << c.id;
    EXPECT_TRUE(editor.selection.empty());
    // A gone element keeps the selection, yet the camera goes there.
    EXPECT_EQ(editor.camera.target, f.position) << c.elementKind << " " << c.id;
  }
}

TEST_F(ValidationPanelTest, FocusClampsTheDistanceAndLeavesTheProjectView) {
  Finding f;
  f.elementKind = 2;
  f.elementId = int32_t(east);
  f.position = vec3(40.0f, 0.0f, 0.0f);
  struct Case {
    float from, to;
  };
  // The distance is held between 25 and 90: 120 comes in to 90, 10 goes out to 25, and 50 lies
  // within and is kept.
  for (const Case c : {Case{120.0f, 90.0f}, Case{10.0f, 25.0f}, Case{50.0f, 50.0f}}) {
    editor.camera.distance = c.from;
    editor.focusFinding(f);
    EXPECT_FLOAT_EQ(editor.camera.distance, c.to) << c.from;
  }
  editor.mode = ModeProject;
  // With the Traffic tool on, focusing a node must also hand that node to the tool, not just
  // select it.
  editor.tool = ToolTraffic;
  editor.focusFinding(f);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.traffic.nodes, std::vector<uint32_t>{east});

  // Nothing to point at: neither the camera nor the mode move.
  Finding nowhere;
  editor.mode = ModeProject;
  editor.camera.distance = 120.0f;
  editor.focusFinding(nowhere);
  EXPECT_EQ(editor.mode, ModeProject);
  EXPECT_FLOAT_EQ(editor.camera.distance, 120.0f);
  // The target is still the one set by the earlier focus, so the empty finding did not send the
  // camera to the origin.
  EXPECT_EQ(editor.camera.target, f.position);
}

TEST_F(ValidationPanelTest, LiveWaitsForTheButtonAndTheInterval) {
  editor.interfaceTime = 1.0;
  editor.runValidation(false);
  const int32_t runAt = editor.validationPanel.validatedEdit;
  // A drag of the east end: every frame an edit, the button held throughout.
  for (int frame = 1; frame <= 60; ++frame) {
    editor.interfaceTime = 1.0 + frame / 60.0;
    // Each frame finishes its own rebuild and counts the edit by hand. By the last frame a full
    // second has passed since the run at 1.0, well over the panel's interval, so only the held
    // button keeps validation back.
    editor.network.findNode(east)->pos.x += 0.1f;
    editor.markRoadDirty(road);
    editor.geoCache.update(editor.network);
    ++editor.editCounter;
    EXPECT_FALSE(runLiveValidation(editor, kPanelLiveInterval, true)) << frame;
  }
  EXPECT_EQ(editor.validationPanel.validatedEdit, runAt);
  // Released: one run, then none until the map changes again.
  editor.interfaceTime = 2.1;
  EXPECT_TRUE(runLiveValidation(editor, kPanelLiveInterval, false));
  EXPECT_EQ(editor.validationPanel.validatedEdit, editor.editCounter);
  // The run has just stamped the current counter, so there is no new edit to check.
  EXPECT_FALSE(runLiveValidation(editor, kPanelLiveInterval, false));
  ++editor.editCounter;
  editor.interfaceTime = 2.6;
  // The last run was at 2.1. Half a second is too early even with a new edit; at 2.71, after 0.61
  // s, the run comes.
  EXPECT_FALSE(runLiveValidation(editor, kPanelLiveInterval, false));
  editor.interfaceTime = 2.71;
  EXPECT_TRUE(runLiveValidation(editor, kPanelLiveInterval, false));

  // The status bar's rule: 1.5 s apart.
  ++editor.editCounter;
  editor.interfaceTime = 4.2;
  // Counted from the run at 2.71, this is 1.49 s and still too early, while 4.22 makes 1.51 s.
  EXPECT_FALSE(runLiveValidation(editor, kStatusLiveInterval, false));
  editor.interfaceTime = 4.22;
  EXPECT_TRUE(runLiveValidation(editor, kStatusLiveInterval, false));

  // Live off: edits leave the report as it was.
  editor.validationPanel.liveValidation = false;
  ++editor.editCounter;
  editor.interfaceTime = 10.0;
  EXPECT_FALSE(runLiveValidation(editor, kPanelLiveInterval, false));
  // The stamp stays behind the counter, which shows that no run took place although the interval
  // had long passed.
  EXPECT_NE(editor.validationPanel.validatedEdit, editor.editCounter);
}

TEST_F(ValidationPanelTest, ADeepCheckIsFollowedByAModelRunOfLive) {
  editor.interfaceTime = 1.0;
  editor.runValidation(true);
  EXPECT_TRUE(editor.validation.deep);
  EXPECT_EQ(validationRunLine(editor.validation).rfind("Deep check, ", 0), 0u);
  ++editor.editCounter;
  editor.interfaceTime = 2.0;
  // Live validation always makes a model run, so the new report replaces the deep one, and the
  // line on the panel changes with it.
  ASSERT_TRUE(runLiveValidation(editor, kPanelLiveInterval, false));
  EXPECT_FALSE(editor.validation.deep);
  EXPECT_EQ(validationRunLine(editor.validation).rfind("Model check, ", 0), 0u);
}

TEST_F(ValidationPanelTest, ANewDocumentDropsTheOldFindings) {
  editor.runValidation(false);
  // Makes sure that there is something to drop; otherwise the checks after the reset would hold
  // without it doing anything.
  ASSERT_FALSE(editor.validation.findings.empty());
  editor.markers.pinnedMarker = "diag0lane-width";
  editor.resetDocument();
  EXPECT_TRUE(editor.validation.findings.empty());
  EXPECT_EQ(editor.validation.warnings + editor.validation.notes, 0);
  // An empty report must not pass for a checked document, so the reset also marks it stale. The
  // pin goes too, since its finding no longer exists.
  EXPECT_TRUE(editor.validationStale);
  EXPECT_TRUE(editor.markers.pinnedMarker.empty());
}
