// The Scenarios tool's overlay and the timeline drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "kit/ui/theme.h"
#include "model/country.h"
#include "model/lane_presets.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"
#include "support/draw_list_probe.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// A cut-in on the straight divided road seen from the top, 6 px a metre.
struct ScenarioOverlayTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  // SetUp rather than the constructor, so that ASSERT_TRUE can end the preparation when the
  // template can't be placed.
  void SetUp() override {
    setCurrentCountry("");  // km/h, whatever ran before
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    road = fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
    topView(vec3(60.0f, 0.0f, 0.0f));
    ASSERT_TRUE(addTemplateScenario(editor, "cut-in"));
    selectScenario(editor, 0);
    // The actors and the ring in the middle of the view.
    topView(editor.scenarioRun()->frames[0][0].position + vec3(15.0f, 0.0f, 0.0f));
  }
  void topView(vec3 target) {
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    editor.camera.target = target;
    // Half the view's height in metres: 120 m over 720 px gives the 6 px a metre that the pixel
    // distances in the tests rely on.
    editor.camera.orthoHalfHeight = 60.0f;
  }
  Scenario& scenario() { return editor.network.scenarios[0]; }
  // Draws one frame at the given time and returns ImGui's own background list. The next frame
  // refills that list, so the reference must be read before another overlayAt.
  const ImDrawList& overlayAt(float time) {
    editor.scenarioPanel.timelineTime = time;
    frame([&] { editor.drawScenarioOverlay(ImGui::GetBackgroundDrawList()); });
    return *ImGui::GetBackgroundDrawList();
  }
  // The run with a contact of actors 0 and 1 at 2 s.
  void addContact(vec3 at) {
    // Works on a copy, since the editor shares its run as const. The copy then takes the place of
    // the cached run, and the overlay draws the contact from there.
    ScenarioRun run = *editor.scenarioRun();
    SimContact c;
    c.time = 2.0f;
    c.actor = 0;
    c.other = 1;
    c.point = at;
    run.contacts = {c};
    editor.scenarioPanel.cachedRun = std::make_shared<ScenarioRun>(run);
  }
  DrawnColour inActorColour(const ImDrawList& list, int32_t actor, int alpha) {
    // The colour is packed with red in the lowest byte, then green, then blue; alpha is passed on
    // as asked for, so one actor can be looked up at several strengths.
    const uint32_t c = scenario().actors[size_t(actor)].colour(alpha);
    return drawnInColour(list, int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255), alpha);
  }
};

}  // namespace

TEST_F(ScenarioOverlayTest, GhostsAndTrafficShowOnlyWhilePlaying) {
  // Changed after the scenario was selected and run in SetUp, so scenarioRun must notice the
  // difference and simulate again; otherwise trafficFrames would be empty.
  scenario().traffic.vehicles = 6;
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  ASSERT_FALSE(run->trafficFrames.empty());
  struct Case {
    float time;
    bool ghosts;
  };
  for (const Case c : {Case{0.0f, false}, Case{3.0f, true}}) {
    SCOPED_TRACE(c.time);
    const ImDrawList& list = overlayAt(c.time);
    // Alpha 230 is expected for each actor at both times. Alpha 70 may appear only at 3 s, as may
    // the traffic's grey below.
    for (int32_t a = 0; a < int32_t(scenario().actors.size()); ++a) {
      EXPECT_TRUE(inActorColour(list, a, 230).any());
      EXPECT_EQ(inActorColour(list, a, 70).any(), c.ghosts);
    }
    EXPECT_EQ(drawnInColour(list, 190, 190, 200, 170).any(), c.ghosts);
  }
}

TEST_F(ScenarioOverlayTest, LabelsNameTheActorsAndTheRing) {
  scenario().actors[0].control = 1;
  struct Case {
    const char* country;
    float perMetreSecond;
    const char* unit;
  };
  // Metres per second to the country's unit: 10 m/s reads 36 km/h, or 22 mph, since 3.6 / 1.609344
  // is about 2.237.
  for (const Case c : {Case{"", 3.6f, "km/h"}, Case{"US", 3.6f / 1.609344f, "mph"}}) {
    SCOPED_TRACE(c.country);
    setCurrentCountry(c.country);
    const ImDrawList& list = overlayAt(0.0f);
    EXPECT_TRUE(drawnInColour(list, 12, 12, 14, 200).any());  // the labels' boxes
    const std::string text = drawn();
    char want[96];
    std::snprintf(want, sizeof want, "%s%.0f%s(drivenfromoutside)",
                  scenario().actors[0].name.c_str(),
                  double(scenario().actors[0].speed * c.perMetreSecond), c.unit);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    // The trigger's distance stays in metres for both countries; only the speed changes its unit.
    EXPECT_NE(text.find("Cutter:whenEgoiswithin30m:Changelane"), std::string::npos) << text;
  }
  // The country is a global setting that outlives the fixture, so it is put back for the tests
  // that follow.
  setCurrentCountry("");
}

TEST_F(ScenarioOverlayTest, TheHoveredRingIsDrawnBolder) {
  // The tool's frame finds the ring under the mouse.
  scenarioToolFrame(editor, ScenarioToolInput{}, 0.0f);
  int32_t ring = -1;
  for (size_t i = 0; i < editor.scenarioTool.handles.size(); ++i)
    if (editor.scenarioTool.handles[i].kind == kHandleRing) ring = int32_t(i);
  ASSERT_GE(ring, 0);
  const ScenarioHandle h = editor.scenarioTool.handles[size_t(ring)];
  vec2 dot;
  ASSERT_TRUE(editor.worldToScreen(h.position + vec3(0.0f, 0.2f, 0.0f), dot));
  // The ring has the colour of the actor that its event moves, so the search below needs that
  // actor's index.
  const int32_t actor = scenario().events[size_t(h.index)].actor;
  // The dot's filled vertices lie half a pixel inside its radius.
  auto dotRadius = [&] {
    // Takes the farthest vertex of that colour within 9 px of the dot's centre. The limit keeps
    // out the ring itself, which has the same colour but lies farther away.
    const DrawnColour c = inActorColour(*ImGui::GetBackgroundDrawList(), actor, 170);
    float r = 0.0f;
    for (const vec2 p : c.points)
      if (glm::length(p - dot) < 9.0f) r = std::max(r, glm::length(p - dot));
    return r;
  };
  overlayAt(0.0f);
  // A radius of 5 px less the half pixel. The hovered dot below has 7 px, so 6.5.
  EXPECT_NEAR(dotRadius(), 4.5f, 0.3f);
  // Set by hand instead of moving the mouse, so only the drawing is under test here.
  editor.scenarioTool.hoveredHandle = ring;
  overlayAt(0.0f);
  EXPECT_NEAR(dotRadius(), 6.5f, 0.3f);
}

TEST_F(ScenarioOverlayTest, AContactTurnsSolidAtItsTime) {
  // 3 m off the view's centre, which is 18 px at this scale and well inside the picture.
  const vec3 point = editor.camera.target + vec3(0.0f, 0.0f, 3.0f);
  addContact(point);
  vec2 at;
  ASSERT_TRUE(editor.worldToScreen(point + vec3(0.0f, 0.6f, 0.0f), at));
  struct Case {
    float time;
    bool faint, solid;
  };
  // A contact still to come is faint and one that has happened is solid. The second case sits
  // exactly on the contact's time, so the change must include that moment.
  for (const Case c : {Case{1.0f, true, false}, Case{2.0f, false, true}}) {
    SCOPED_TRACE(c.time);
    const ImDrawList& list = overlayAt(c.time);
    // The X's vertices sit at its four ends, 7 px along each axis.
    EXPECT_EQ(drawnInColour(list, 255, 70, 60, 120).near(at, 11.0f), c.faint);
    // An end 7 px along both axes is about 9.9 px from the centre, so a reach of 11 px takes in
    // the X's ends and little else.
    EXPECT_EQ(drawnInColour(list, 255, 70, 60, 255).near(at, 11.0f), c.solid);
  }
}

TEST_F(ScenarioOverlayTest, SignalLampsShowTheStepsColours) {
  // Two streets crossing at the origin under signals: west and east first.
  Profile street;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") street = p;
  Network& net = editor.network;
  // Starts from an empty network, which also drops the cut-in that SetUp placed.
  net = Network{};
  const uint32_t centre = net.addNode(vec3(0.0f));
  const uint32_t west = net.addRoad(net.addNode(vec3(-80.0f, 0.0f, 0.0f)), centre, street);
  const uint32_t east = net.addRoad(centre, net.addNode(vec3(80.0f, 0.0f, 0.0f)), street);
  const uint32_t north = net.addRoad(net.addNode(vec3(0.0f, 0.0f, -80.0f)), centre, street);
  const uint32_t south = net.addRoad(centre, net.addNode(vec3(0.0f, 0.0f, 80.0f)), street);
  // Looked up after the last node and road are in, so the reference isn't held while the network
  // grows.
  Node& node = *net.findNode(centre);
  node.control = ControlSignals;
  SignalPhase ew;
  ew.roads = {west, east};
  SignalPhase ns;
  ns.roads = {north, south};
  // The order matters: at time 0 the first phase runs, so west and east show green while north and
  // south show red.
  node.phases = {ew, ns};
  // The roads were added to the network directly, so the whole geometry is marked for rebuilding
  // before the overlay and the run use it.
  editor.geoCache.allDirty = true;
  editor.geoCache.update(net);
  topView(vec3(0.0f));
  // The least a run needs here: one ego, 20 m along the 80 m western road, and a duration.
  Scenario s;
  s.actors.resize(1);
  s.actors[0].ego = true;
  s.actors[0].road = west;
  s.actors[0].lane = 2;
  s.actors[0].s = 20.0f;
  s.duration = 4.0f;
  editor.network.scenarios = {s};
  selectScenario(editor, 0);
  const ImDrawList& list = overlayAt(0.0f);
  EXPECT_TRUE(drawnInColour(list, 90, 220, 110, 255).any());
  EXPECT_TRUE(drawnInColour(list, 235, 70, 60, 255).any());
  // No yellow lamp: at time 0 the first phase has only begun, so no signal is changing yet.
  EXPECT_FALSE(drawnInColour(list, 245, 195, 60, 255).any());
}

namespace {

// The timeline of the cut-in, with an ego event at 2 s added.
struct ScenarioTimelineUiTest : ScenarioOverlayTest {
  // The base must come first, because it places and selects the scenario this event is added to.
  void SetUp() override {
    ScenarioOverlayTest::SetUp();
    ScenarioEvent brake;
    brake.actor = scenarioEgo(scenario());
    ScenarioCondition at;
    at.kind = kTriggerAtTime;
    at.value = 2.0f;
    brake.when = {at};
    brake.action = kActionChangeSpeed;
    brake.target = 5.0f;
    // Appended, so the cut-in's own event keeps index 0 and lastEvent() gives this one.
    scenario().events.push_back(brake);
  }
  void drawFrame() override {
    editor.uiScenarioTimeline();
    // The History, open beside it, labels the newest step every frame.
    if (editor.undoStepCount() > 0) editor.undoEntryLabel(editor.undoStepCount() - 1);
  }
  int32_t lastEvent() { return int32_t(scenario().events.size()) - 1; }
  // Where the block of the event is; nothing when it is not drawn.
  std::optional<ImVec2> block(int32_t event) {
    // Draws a frame first, so the position belongs to the scenario as it is now and not to how it
    // was before the last drag.
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("##timeline");
    if (!window) return std::nullopt;
    // The timeline pushes the event's index plus 5000 before it draws the block, so event 0 is
    // "##blk" under 5000.
    const ImGuiID id = ImHashStr("##blk", 0, intId(window->ID, event + 5000));
    return find(window, id);
  }
  // Presses on the block, moves right by dx in two steps and lets go.
  void dragBlock(ImVec2 at, float dx) {
    // Four frames: press, half way, full distance and release. The release is at the last held
    // position, so letting go adds no movement of its own.
    frameAt(at, true);
    frameAt(ImVec2(at.x + dx * 0.5f, at.y), true);
    frameAt(ImVec2(at.x + dx, at.y), true);
    frameAt(ImVec2(at.x + dx, at.y), false);
  }
};

}  // namespace

TEST_F(ScenarioTimelineUiTest, ATimedBlockRetimesAsOneStepAndOthersOnlySelect) {
  const std::optional<ImVec2> timed = block(lastEvent());
  ASSERT_TRUE(timed);
  const ImGuiWindow* window = ImGui::FindWindowByName("##timeline");
  // The pixels that the duration is spread over: the window's inner width less 118 px. A 40 px
  // drag on a 400 px track of a 10 s scenario would thus be 1 s, from 2 to 3.
  const float track = window->WorkRect.GetWidth() - 118.0f;
  const size_t steps = editor.undoStepCount();
  dragBlock(*timed, 40.0f);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, lastEvent());
  EXPECT_NEAR(scenario().events[size_t(lastEvent())].when[0].value,
              2.0f + 40.0f / track * scenario().duration, 0.02f);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  // Steps count from zero, so the old count is the index of the step the drag just added.
  EXPECT_EQ(editor.undoEntryLabel(steps), "1 scenario changed");
  EXPECT_TRUE(editor.dirty);

  // The cut-in's lane change waits for a distance: its block only selects.
  ASSERT_EQ(scenario().events[0].when[0].kind, kTriggerCloserThan);
  // Kept for an exact comparison: 40 px on this block must not alter the distance or add a step.
  const float value = scenario().events[0].when[0].value;
  const std::optional<ImVec2> closer = block(0);
  ASSERT_TRUE(closer);
  dragBlock(*closer, 40.0f);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, 0);
  EXPECT_EQ(scenario().events[0].when[0].value, value);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(ScenarioTimelineUiTest, AnEventThatNeverStartsReadsNever) {
  // Besides its time it waits for a speed no one reaches.
  ScenarioCondition fast;
  fast.kind = kTriggerSpeed;
  fast.value = 100.0f;
  fast.greater = true;
  scenario().events[size_t(lastEvent())].when.push_back(fast);
  frame();
  frame();
  EXPECT_NE(drawn().find("never"), std::string::npos) << drawn();
}

TEST_F(ScenarioTimelineUiTest, ControlsStepStopAndShowTheSpeed) {
  editor.scenarioTool.timelineSpeed = 3.0f;  // not one of the combo's
  frame();
  EXPECT_NE(drawn().find("1x"), std::string::npos);
  // Starts at the very end while playing, so the step of 0.1 has nowhere to go: the time stays at
  // the duration and playing stops.
  editor.scenarioPanel.timelineTime = scenario().duration;
  editor.timelinePlaying = true;
  ASSERT_TRUE(clickItem("##timeline/+0.1"));
  EXPECT_FLOAT_EQ(editor.scenarioPanel.timelineTime, scenario().duration);
  EXPECT_FALSE(editor.timelinePlaying);
  ASSERT_TRUE(clickItem("##timeline/Play"));
  EXPECT_TRUE(editor.timelinePlaying);
  // Scrubbing on the ruler sets the time under the mouse and stops.
  const std::optional<ImVec2> ruler = find("##timeline/##ruler");
  ASSERT_TRUE(ruler);
  // Well to the right of the point found, so that the time set is clearly above zero.
  const ImVec2 inside(ruler->x + 100.0f, ruler->y);
  frameAt(inside, true);
  frameAt(inside, false);
  EXPECT_FALSE(editor.timelinePlaying);
  EXPECT_GT(editor.scenarioPanel.timelineTime, 0.0f);
}

TEST_F(ScenarioOverlayTest, CriterionPointsTakeTheirVerdictsColour) {
  // The ego never stops: a point it must stop before fails.
  const ActorPose ego = editor.scenarioRun()->frames[0][0];
  ScenarioCriterion stop;
  stop.kind = kCriterionStopsBefore;
  // On the ego's own lane, 30 m ahead of where it starts. The second point is a copy of the first,
  // 10 m ahead, which the ego passes on its way.
  stop.at = LanePos{ego.road, ego.lane, ego.s + 30.0f, 0.0f};
  ScenarioCriterion reach = stop;
  reach.kind = kCriterionReaches;
  reach.at.s = ego.s + 10.0f;
  scenario().criteria = {stop, reach};
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  // Results come in the order of the criteria, and the loop below uses one index for both.
  ASSERT_EQ(run->results.size(), 2u);
  ASSERT_FALSE(run->results[0].passed);
  const ImDrawList& list = overlayAt(0.0f);
  vec3 at;
  vec2 px;
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(lanePositionToWorld(editor.network, editor.geoCache,
                                    scenario().criteria[size_t(i)].at, at));
    ASSERT_TRUE(editor.worldToScreen(at + vec3(0.0f, 0.3f, 0.0f), px));
    // The square's corners lie 7 px along each axis.
    const bool passed = run->results[size_t(i)].passed;
    // The corners are about 9.9 px from the centre, inside the reach of 11. Testing both colours
    // at each point also makes sure that neither square has the other's verdict.
    EXPECT_EQ(drawnInColour(list, 255, 90, 75, 230).near(px, 11.0f), !passed);
    EXPECT_EQ(drawnInColour(list, 110, 220, 130, 230).near(px, 11.0f), passed);
  }
  EXPECT_NE(drawn().find("stopbefore"), std::string::npos);
  EXPECT_NE(drawn().find("reach"), std::string::npos);
}
