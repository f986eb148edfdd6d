/*
 * Tests the list of a scenario's events: the summary lines, the details opened below a line, and
 * the fields, combos and buttons in them. The fixture draws the section alone in a window named
 * "Events", and the tests reach its items by ImGui ids computed the way the section nests them.
 * Most tests change the scenario directly or by a click, draw a frame, and then compare the drawn
 * text, the scenario and the undo count. Expected texts have no blanks, since drawn() returns
 * none.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/scenario_events.h"
#include "editor/ui/scenario_sections.h"
#include "kit/ui/theme.h"
#include "model/country.h"
#include "support/draw_list_probe.h"
#include "support/traffic_editor.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Both actors get lane 4; road, position and speed are the values the tests depend on.
ScenarioActor sectionActor(const char* name, bool ego, uint32_t road, float s, float speed) {
  ScenarioActor a;
  a.name = name;
  a.ego = ego;
  a.road = road;
  a.lane = 4;
  a.s = s;
  a.speed = speed;
  return a;
}

// The "What happens" section in a window of its own, for a scenario on a
// straight divided road of 500 m: Lead 40 m ahead of the ego slows at 2 s;
// the ego stops at 100 s, after the scenario's end.
struct EventsSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  // The network and its geometry come first, then the scenario that refers to the road, and last
  // selectScenario, which needs the scenario at index 0.
  EventsSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1200.0f);
    setCurrentCountry("");  // speeds in km/h, whatever an earlier test chose
    Network& net = editor.network;
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(500.0f, 0.0f, 0.0f)),
                       trafficPreset("Avenue 4-lane divided"));
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    editor.geoCache.update(net);
    Scenario s;
    s.actors = {sectionActor("Ego", true, road, 100.0f, 13.9f),
                sectionActor("Lead", false, road, 140.0f, 10.0f)};
    ScenarioEvent slow;
    slow.actor = 1;
    slow.target = 5.0f;
    // A default condition reads "at 2.0 s" in the list, which is where Lead's start time comes
    // from.
    slow.when = {ScenarioCondition{}};
    ScenarioEvent late;
    late.actor = 0;
    late.action = kActionStop;
    late.when = {ScenarioCondition{}};
    // Only the value changes, so this is still a time condition, now at 100 s.
    late.when[0].value = 100.0f;
    s.events = {slow, late};
    net.scenarios.push_back(s);
    selectScenario(editor, 0);
  }
  bool listHistory = false;  // the History's labels asked for before and after the section

  void drawFrame() override {
    // Asking before the section labels the steps left by earlier frames; asking again after it
    // also reaches a step that the section has recorded within this frame.
    labelHistory();
    inFixedWindow("Events", ImVec2(640.0f, 1200.0f), [&] {
      // Without this check, a frame drawn while the network has no scenario would index an empty
      // vector.
      if (!editor.network.scenarios.empty()) uiScenarioEvents(editor, editor.network.scenarios[0]);
    });
    labelHistory();
  }
  void labelHistory() {
    if (!listHistory) return;
    for (size_t i = 0; i < editor.undoStepCount(); ++i) editor.undoEntryLabel(i);
  }
  Scenario& scenario() { return editor.network.scenarios[0]; }
  static ImGuiWindow* window() { return ImGui::FindWindowByName("Events"); }
  // An item of event j's line (under its PushID) or of its details.
  static ImGuiID lineId(int j, const std::string& label) {
    // An ImGui id is a hash seeded with the id of the enclosing scope. Here the window's id seeds
    // event j's scope, j + 1000, and that seeds the label. For event 1 the chain is window, 1001,
    // label. If the section's PushID numbers change, these helpers must change too, or the items
    // are no longer found.
    return ImHashStr(label.c_str(), 0, intId(window()->ID, j + 1000));
  }
  static ImGuiID detailId(int j, const std::string& label) {
    // The details sit one scope deeper, at j + 2000 inside j + 1000, so equal labels in the line
    // and in the details get different ids.
    return ImHashStr(label.c_str(), 0, intId(intId(window()->ID, j + 1000), j + 2000));
  }
  static ImGuiID conditionId(int j, int c, const std::string& label) {
    // Conditions add their index as a third scope, which tells the "x" or "##node" of one
    // condition from that of the next.
    return ImHashStr(label.c_str(), 0, intId(intId(intId(window()->ID, j + 1000), j + 2000), c));
  }
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Opens event j's details.
  void select(int j) {
    // Set directly instead of by a click, because a click on a line that is already open would
    // close it. The frame then draws the details, so that their items can be found.
    editor.scenarioPanel.selectedEvent = j;
    frame();
  }
  // Picks an entry of the combo with that id.
  bool pick(ImGuiID combo, const char* entry) {
    if (!clickItem(window(), combo)) return false;
    // The first click only opens the popup; its entries can be clicked after this frame has drawn
    // them.
    frame();
    return clickItem(std::string("##Combo_00/") + entry);
  }
  // Whether the line's text is drawn in the disabled colour.
  bool lineDisabled(int j) {
    // The summary is the line's label and so part of its id. It is computed from the current
    // scenario, so the last frame must have been drawn after the last change to the event.
    const std::optional<ImVec2> at = find(window(), lineId(j, eventSummary(scenario(), j)));
    if (!at) return false;
    // GetColorU32 packs the colour with the style's alpha applied, as the draw list stores it; the
    // shifts below take the four channels apart again.
    const ImU32 c = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const DrawnColour grey =
        drawnInColour(*window()->DrawList, int((c >> IM_COL32_R_SHIFT) & 0xFF),
                      int((c >> IM_COL32_G_SHIFT) & 0xFF), int((c >> IM_COL32_B_SHIFT) & 0xFF),
                      int((c >> IM_COL32_A_SHIFT) & 0xFF));
    // Other lines may be grey as well, so only points less than 8 px above or below this line's
    // position count.
    for (const vec2 p : grey.points)
      if (p.y > at->y - 8.0f && p.y < at->y + 8.0f) return true;
    return false;
  }
};

TEST_F(EventsSectionUiTest, LinesShowWhenThePreviewStartsThem) {
  frame();
  // The target of 5 m/s is shown as 5 x 3.6 = 18 km/h.
  EXPECT_TRUE(shows("Lead:Changespeedto18km/h(at2.0s)")) << drawn();
  EXPECT_FALSE(lineDisabled(0));
  // The tooltip belongs to the line that lineDisabled has just looked up, so the lookup, the extra
  // frame and the text check must stay in this order.
  frame();  // a tooltip shows from its second frame
  EXPECT_TRUE(shows("Startsat2.0sinthepreview")) << drawn();
  // Event 1 waits for 100 s, which the preview never reaches.
  EXPECT_TRUE(lineDisabled(1));
  frame();
  EXPECT_TRUE(shows("Neverhappensinthepreview")) << drawn();

  // Without a preview run every line is disabled.
  editor.scenarioPanel.selectedScenario = -1;
  frame();
  EXPECT_TRUE(lineDisabled(0));
  frame();
  EXPECT_TRUE(shows("Neverhappensinthepreview")) << drawn();
}

TEST_F(EventsSectionUiTest, ClickingALineOpensAndClosesIt) {
  frame();
  ASSERT_TRUE(clickItem(window(), lineId(1, eventSummary(scenario(), 1))));
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, 1);
  frame();
  EXPECT_TRUE(shows("Deletethisevent"));
  EXPECT_TRUE(shows("within2.0s")) << drawn();
  // The same line again: a second click sets the selection back to -1. Opening and closing are
  // view state and leave the undo history empty.
  ASSERT_TRUE(clickItem(window(), lineId(1, eventSummary(scenario(), 1))));
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, -1);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(EventsSectionUiTest, AddAndDeleteAreOneStepEach) {
  frame();
  ASSERT_TRUE(clickItem("Events/Add an event"));
  ASSERT_EQ(scenario().events.size(), 3u);
  // The new event goes to the end, index 2, and is opened at once.
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, 2);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("Lead:Changespeedto18km/h(at3.0s)")) << drawn();

  // Pretends that a path is being drawn for the event about to go, so that the -1 below can only
  // come from the delete.
  editor.scenarioPanel.pathDrawEvent = 2;
  // The button is looked up with lineId, not detailId: it lies in the event's outer scope.
  ASSERT_TRUE(clickItem(window(), lineId(2, "Delete this event")));
  EXPECT_EQ(scenario().events.size(), 2u);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, -1);
  EXPECT_EQ(editor.scenarioPanel.pathDrawEvent, -1);  // no drawing onto another event
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

// A duration typed into its field is one step, and the History, listing
// the steps in every frame, names it by its scenario though no rebuild
// pass follows a scenario's edit.
TEST_F(EventsSectionUiTest, ATypedDurationIsOneStepNamedInTheHistory) {
  listHistory = true;
  select(0);
  const float before = scenario().events[0].duration;
  const std::optional<ImVec2> field = find(window(), detailId(0, "##td"));
  ASSERT_TRUE(field.has_value());
  // Ties ImGui's Enter to the key code that key() sends; without it the text field would not take
  // the key as Enter.
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  ui.ctrl = true;  // Ctrl+click types into the field
  click(*field);
  ui.ctrl = false;
  // The characters wait in ImGui's input queue until the next frame hands them to the field, so a
  // frame must come before Enter.
  ImGui::GetIO().AddInputCharactersUTF8("4.25");
  frame();
  key(GLFW_KEY_ENTER);
  frame();
  EXPECT_FLOAT_EQ(scenario().events[0].duration, 4.25f);
  ASSERT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.undoEntryLabel(0), "1 scenario changed");
  editor.undo();
  // Undo restores the exact old duration, and the step keeps its label on the redo side.
  EXPECT_EQ(scenario().events[0].duration, before);
  EXPECT_EQ(redoEntryLabel(editor, 0), "1 scenario changed");
}

TEST_F(EventsSectionUiTest, FollowAPathStartsDrawingOnlyWithoutPoints) {
  select(0);
  ASSERT_TRUE(pick(detailId(0, "##act"), "Follow a path"));
  EXPECT_EQ(scenario().events[0].action, kActionFollowPath);
  // Event 0 has no path yet, so choosing the action goes straight into drawing on the map.
  EXPECT_EQ(editor.scenarioPanel.pathDrawEvent, 0);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("drawing:clickthemap(Enterends)")) << drawn();
  EXPECT_TRUE(shows("0points"));

  // Ends the drawing begun above; otherwise the later check for -1 would say nothing about event
  // 1.
  editor.scenarioPanel.pathDrawEvent = -1;
  // Two points given before the action is chosen: the combo must keep them and not begin a new
  // drawing.
  scenario().events[1].path = {vec3(120.0f, 0.0f, 2.0f), vec3(150.0f, 0.0f, 2.0f)};
  select(1);
  ASSERT_TRUE(pick(detailId(1, "##act"), "Follow a path"));
  EXPECT_EQ(editor.scenarioPanel.pathDrawEvent, -1);
  frame();
  EXPECT_TRUE(shows("2points"));
  EXPECT_TRUE(shows("drawonthemap"));
  ASSERT_TRUE(clickItem(window(), detailId(1, "clear")));
  EXPECT_TRUE(scenario().events[1].path.empty());
}

TEST_F(EventsSectionUiTest, TakeRoadOfMinusFiveIsNoRoad) {
  scenario().events[0].action = kActionTakeRoad;
  // Starts from a road that exists, so the 0 at the end must come from the typed number.
  scenario().events[0].road = road;
  select(0);
  EXPECT_TRUE(shows("roadtotakeatthenextjunction")) << drawn();
  const std::optional<ImVec2> at = find(window(), detailId(0, "##road"));
  ASSERT_TRUE(at.has_value());
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  click(*at);  // the number field selects its whole text
  ImGui::GetIO().AddInputCharactersUTF8("-5");
  frame();
  EXPECT_EQ(scenario().events[0].road, road);  // typed, not left yet
  key(GLFW_KEY_ENTER);
  frame();
  // Road ids are unsigned: -5 stored as it is would wrap round to 4294967291. It becomes 0
  // instead, which the panel reports as no such road.
  EXPECT_EQ(scenario().events[0].road, 0u);
  EXPECT_TRUE(shows("nosuchroad")) << drawn();
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(EventsSectionUiTest, NameFieldKeepsWholeCharactersAndUnderscores) {
  // 46 bytes and a two-byte character do not fit the 48-byte field.
  scenario().events[0].name = std::string(46, 'a') + "\xC3\xA9";
  select(0);
  EXPECT_TRUE(shows(std::string(46, 'a'))) << drawn();
  ASSERT_TRUE(clickItem(window(), detailId(0, "##evname")));
  ImGui::GetIO().AddInputCharactersUTF8(" ");
  frame();
  frame();
  // Typed where the click put the cursor: the cut character is gone, the
  // space became "_".
  const std::string& name = scenario().events[0].name;
  // 46 letters and one underscore make 47 bytes, which with the terminating zero fill the field
  // exactly.
  EXPECT_EQ(name.size(), 47u) << name;
  EXPECT_EQ(std::count(name.begin(), name.end(), 'a'), 46);
  EXPECT_EQ(std::count(name.begin(), name.end(), '_'), 1);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(EventsSectionUiTest, RemovingAConditionTakesItsBindingAlong) {
  ScenarioEvent& e = scenario().events[0];
  e.when.resize(3);
  e.when[1].kind = kTriggerCloserThan;
  e.when[1].value = 30.0f;
  e.when[2].kind = kTriggerAfterTravelling;
  e.when[2].value = 80.0f;
  // Two parameters, so that the indices 0 and 1 used by the bindings both exist.
  scenario().params.resize(2);
  // Bindings name a condition by its position in the list. Removing condition 0 must drop the
  // first binding and move the second from when.2 to when.1; left alone, it would point past the
  // two conditions that remain.
  scenario().bindings = {{"event.0.when.0.value", 0}, {"event.0.when.2.value", 1}};
  select(0);
  EXPECT_TRUE(shows("within30m")) << drawn();
  ASSERT_TRUE(clickItem(window(), conditionId(0, 0, "x")));
  ASSERT_EQ(scenario().events[0].when.size(), 2u);
  EXPECT_EQ(scenario().events[0].when[0].kind, kTriggerCloserThan);
  ASSERT_EQ(scenario().bindings.size(), 1u);
  EXPECT_EQ(scenario().bindings[0].field, "event.0.when.1.value");
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("and")) << drawn();
}

TEST_F(EventsSectionUiTest, SignalCombosListJunctionsAndApproaches) {
  CrossroadsMap m = plainCrossroads();
  const uint32_t west = m.net.roads[0].id, north = m.net.roads[2].id, south = m.net.roads[3].id;
  m.net.findNode(m.node)->control = ControlSignals;
  // Copied before the network is replaced, since the assignment below overwrites the old scenarios
  // too.
  Scenario s = scenario();
  editor.network = m.net;
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
  // The fixture's road went with the old network, so the ego moves to the south road of the
  // crossroads. Lead keeps its old road id, which does not matter here because event 0 is handed
  // to the ego.
  s.actors[0].road = south;
  s.actors[0].lane = 1;
  s.events[0].actor = 0;
  s.events[0].when[0].kind = kTriggerSignalStep;
  editor.network.scenarios = {s};
  selectScenario(editor, 0);
  select(0);
  ASSERT_TRUE(pick(conditionId(0, 0, "##node"), ("junction " + std::to_string(m.node)).c_str()));
  EXPECT_EQ(scenario().events[0].when[0].node, m.node);
  // Only the junction was picked; the approach is filled in with the road that the event's actor
  // is on.
  EXPECT_EQ(scenario().events[0].when[0].road, south);
  frame();
  ASSERT_TRUE(clickItem(window(), conditionId(0, 0, "##road")));
  frame();
  EXPECT_TRUE(shows("road" + std::to_string(north) + "(North)")) << drawn();
  EXPECT_TRUE(shows("road" + std::to_string(west) + "(West)"));
}

TEST_F(EventsSectionUiTest, EachActionShowsItsValues) {
  struct Case {
    int32_t action;
    std::vector<std::string> texts;
  };
  // Only the action changes between cases, so the other values carry over: target 5 m/s reads 18
  // km/h, and stopping from Lead's 10 m/s within 2 s gives 10 / 2 = 5.0 m/s2.
  const Case cases[] = {
      {kActionChangeSpeed, {"to18km/h", "over2.0s"}},
      {kActionChangeLane, {"tolane?", "over2.0s"}},
      {kActionStop, {"within2.0s", "about5.0m/s2fromitsstartspeed"}},
      {kActionWalkAcross, {"at18.0km/h"}},
      {kActionTakeRoad, {"nosuchroad"}},
      {kActionKeepGap, {"behindEgometres20.0m"}},
      {kActionMoveSideways, {"+0.00m(+right)", "over2.0s"}},
      {kActionArriveInSync, {"withEgo", "itspoint:notset", "theother'spoint:notset", "then18km/h"}},
      {kActionFollowPath, {"at18km/h", "0points", "drawonthemap"}},
      {kActionSetSignal, {"junction?to step?"}},
      {kActionDisappear, {"Itleavesthescene"}},
      {kActionAppear, {"Itappears(startithiddenunderActors)."}},
  };
  select(0);
  for (const Case& c : cases) {
    scenario().events[0].action = c.action;
    frame();
    for (const std::string& text : c.texts) {
      // The table keeps some blanks for reading; they are removed here because drawn() has none.
      std::string packed;
      for (const char ch : text)
        if (ch != ' ') packed += ch;
      EXPECT_TRUE(shows(packed)) << c.action << ": " << packed << "\n" << drawn();
    }
  }
}

TEST_F(EventsSectionUiTest, EachConditionKindShowsItsValue) {
  struct Case {
    int32_t kind;
    const char* text;
  };
  // The 90 px subject picker clips "itself (Lead)".
  const Case cases[] = {
      {kTriggerAtTime, "at2.0s$+condition"},
      {kTriggerCloserThan, "ofitself(LtoEgowithin2m"},
      {kTriggerAfterTravelling, "ofitself(Lafter2m"},
      {kTriggerTimeToCollision, "ofitself(LtoEgobelow2.00s"},
      {kTriggerRelativeSpeed, "toEgobelow7km/h"},
      {kTriggerSpeed, "ofitself(Lbelow7km/h"},
      {kTriggerReachesPoint, "within2.0m$pickonthemappoint:notset"},
      {kTriggerCollides, "ofitself(LwithEgo+condition"},
      {kTriggerStandsStill, "for2.0s"},
      {kTriggerSignalStep, "junction?approach?turnsgreen(nojunctiononthismaphassignals)"},
      {kTriggerAfterEvent, "event?starts"},
  };
  select(0);
  for (const Case& c : cases) {
    ScenarioCondition& when = scenario().events[0].when[0];
    // Back to the defaults first, so that nothing from one kind reaches the next. The default
    // value of 2 then reads as 2 s, 2 m or, for speeds, 2 x 3.6 = 7.2, shown as 7 km/h.
    when = ScenarioCondition{};
    when.kind = c.kind;
    frame();
    EXPECT_TRUE(shows(c.text)) << c.kind << ": " << c.text << "\n" << drawn();
  }
}

}  // namespace
