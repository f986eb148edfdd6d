// The Scenarios tool without the interface: its handles, their drags, the
// wheel on start speeds, placing, picking and drawing paths.
#include "editor/scenario_tool.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/history.h"
#include "scenario/scenario_templates.h"
#include "scenario_editor_map.h"

using namespace tarvane;

namespace {

// A ray straight down onto a plan point.
Ray downAt(float x, float z) { return Ray{vec3(x, 50.0f, z), vec3(0.0f, -1.0f, 0.0f)}; }

// A lane hit of the straight road at s, t metres off the lane's centre.
PickHit laneHit(const Network& net, uint32_t road, int32_t lane, float s, float off) {
  PickHit h;
  h.kind = ItemLane;
  h.id = road;
  h.index = lane;
  h.s = s;
  // t is measured across the whole road, so the lane centre's offset at s is added to the wanted
  // distance from that centre. The road must exist in net.
  h.t = net.findRoad(road)->profile.laneCenterOffset(lane, s) + off;
  return h;
}

// Sets up the scenario tool with a fixed viewport and a top view camera, because picking handles
// compares pixels and needs a working projection. The helpers build one frame's input each, and
// the tests string those frames together into clicks and drags.
struct ScenarioToolTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    road = fillScenarioStraightRoad(editor);
    editor.tool = ToolScenarios;
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    editor.camera.target = vec3(100.0f, 0.0f, 0.0f);
    editor.camera.orthoHalfHeight = 60.0f;
  }
  // A cut-in placed at the start of the eastbound lane, selected.
  void addCutIn() {
    int32_t cutIn = 0;
    ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
    Scenario s;
    ASSERT_TRUE(buildScenario(cutIn, editor.network, editor.geoCache, 0, -1, 0.0f, s));
    // Pushed straight into the network instead of being placed through the tool, so no undo step
    // is recorded and tests can count theirs from zero.
    editor.network.scenarios.push_back(s);
    selectScenario(editor, int32_t(editor.network.scenarios.size()) - 1);
  }
  // Looks the scenario up at every call, so no reference is held across frames or an undo. A
  // scenario must be selected.
  Scenario& scenario() { return *editor.selectedScenario(); }
  // One tool frame; the mouse sits where the ray starts, seen from the camera.
  void step(ScenarioToolInput in) {
    vec2 px;
    // Projects the ground point below the ray's origin. If it cannot be projected, the mouse keeps
    // the value it came with.
    if (editor.worldToScreen(in.ray.origin - vec3(0.0f, in.ray.origin.y, 0.0f), px)) in.mouse = px;
    scenarioToolFrame(editor, in, 0.0f);
  }
  ScenarioToolInput over(vec3 p) {
    ScenarioToolInput in;
    in.ray = downAt(p.x, p.z);
    return in;
  }
  // The index of the first handle of that kind after a frame over nothing.
  int32_t handleOf(int32_t kind) {
    // The frame has to come first, because the tool fills its handle list while it runs. The point
    // lies far from the road, so nothing is picked or hovered on the way.
    step(over(vec3(-400.0f, 0.0f, -400.0f)));
    const std::vector<ScenarioHandle>& h = editor.scenarioTool.handles;
    for (size_t i = 0; i < h.size(); ++i)
      if (h[i].kind == kind) return int32_t(i);
    return -1;
  }
  // The handle's point 0.3 m up, seen from the camera.
  ScenarioToolInput onHandle(int32_t index) {
    const vec3 p = editor.scenarioTool.handles[size_t(index)].position;
    ScenarioToolInput in = over(p);
    // Sets the mouse itself, so this input goes through frameAt; step would overwrite it with the
    // ground point's pixel.
    editor.worldToScreen(p + vec3(0.0f, 0.3f, 0.0f), in.mouse);
    return in;
  }
  void frameAt(const ScenarioToolInput& in) { scenarioToolFrame(editor, in, 0.0f); }
};

// Builds a run with a single frame holding one pose per start point, which is all that
// scenarioHandles needs to place the actors.
ScenarioRun runWithStarts(std::vector<vec3> starts) {
  ScenarioRun run;
  run.frames.emplace_back();
  for (vec3 p : starts) {
    ActorPose pose;
    pose.position = p;
    run.frames[0].push_back(pose);
  }
  return run;
}

}  // namespace

TEST_F(ScenarioToolTest, HandlesFollowTheOverlayOrderAndSkipWhatIsOffTheMap) {
  Scenario s;
  s.actors.resize(2);
  s.actors[1].kind = 5;
  ScenarioEvent sync;
  sync.actor = 1;
  ScenarioCondition ring;
  ring.kind = kTriggerCloserThan;
  ring.value = 30.0f;
  ScenarioCondition point;
  point.kind = kTriggerReachesPoint;
  point.at = LanePos{road, 4, 80.0f, 0.0f};
  ScenarioCondition nowhere = point;
  // Road 0 marks a place that is not on the map, so this condition gets no handle. It sits between
  // two valid ones to show that the others keep their own indices.
  nowhere.at.road = 0;
  sync.when = {ring, nowhere, point};
  sync.action = kActionArriveInSync;
  sync.syncAt = LanePos{road, 4, 120.0f, 0.0f};  // masterAt stays unset
  ScenarioEvent path;
  path.action = kActionFollowPath;
  path.path = {vec3(10.0f, 0.0f, 5.0f), vec3(20.0f, 0.0f, 5.0f)};
  s.events = {sync, path};
  ScenarioCriterion none;
  ScenarioCriterion stop;
  stop.kind = kCriterionStopsBefore;
  stop.at = LanePos{road, 4, 200.0f, 0.0f};
  s.criteria = {none, stop};
  // The second actor has no pose: no handle, and its ring goes too.
  const ScenarioRun oneActor = runWithStarts({vec3(5.0f, 0.0f, 1.0f)});
  const ScenarioRun both = runWithStarts({vec3(5.0f, 0.0f, 1.0f), vec3(7.0f, 0.0f, 9.0f)});

  struct Want {
    int32_t kind, actor, index, sub;
  };
  // Actors come first, then each event's handles in event order, then the criteria. The last field
  // is the index of the condition or path point inside its event, which is why the valid point has
  // 2 after the skipped condition 1. The criterion without a place is left out as well.
  const std::vector<Want> want = {{0, 0, -1, -1}, {0, 1, -1, -1}, {1, 1, 0, 0},  {2, -1, 0, 2},
                                  {3, -1, 0, -1}, {6, -1, 1, 0},  {6, -1, 1, 1}, {5, -1, 1, -1}};
  const std::vector<ScenarioHandle> h = scenarioHandles(editor.network, editor.geoCache, s, both);
  ASSERT_EQ(h.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h[i].kind, want[i].kind);
    EXPECT_EQ(h[i].actor, want[i].actor);
    EXPECT_EQ(h[i].index, want[i].index);
    EXPECT_EQ(h[i].sub, want[i].sub);
  }
  EXPECT_EQ(h[2].position, vec3(37.0f, 0.0f, 9.0f));  // the subject's start + (value, 0, 0)
  EXPECT_EQ(h[6].position, vec3(20.0f, 0.0f, 5.0f));
  // The missing pose costs two handles: the second actor's own and the ring centred on it.
  EXPECT_EQ(scenarioHandles(editor.network, editor.geoCache, s, oneActor).size(), want.size() - 2);
}

// The reach is 14 px, and an actor's distance is reduced by 3 before it is compared. An actor 12
// px away counts as 9 and so beats a ring at 10 px, which lets actors win where handles crowd
// together.
TEST(ScenarioHandles, NearestWithinFourteenPixelsActorsThreeNearer) {
  // Handles project to their x as pixels; 1000 and beyond cannot be shown.
  const ProjectPoint project = [](vec3 w, vec2& px) {
    px = vec2(w.x, w.z);
    // Returning false means the point is not on screen. The handle at 1005 is then skipped
    // although it is just 5 px from the mouse.
    return w.x < 1000.0f;
  };
  auto at = [](int32_t kind, float x) {
    ScenarioHandle h;
    h.kind = kind;
    h.position = vec3(x, 0.0f, 0.0f);
    return h;
  };
  struct Case {
    std::vector<ScenarioHandle> handles;
    float mouse;
    int32_t want;
  };
  const Case cases[] = {
      {{at(kHandleActor, 115.0f)}, 100.0f, 0},                           // 15 px, counted as 12
      {{at(kHandleRing, 115.0f)}, 100.0f, -1},                           // 15 px
      {{at(kHandleRing, 113.0f)}, 100.0f, 0},                            // 13 px
      {{at(kHandleRing, 110.0f), at(kHandleActor, 112.0f)}, 100.0f, 1},  // 10 against 9
      {{at(kHandleRing, 1005.0f)}, 1000.0f, -1},                         // not on screen
      {{}, 100.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mouse " << c.mouse << " handles " << c.handles.size());
    EXPECT_EQ(nearestHandle(c.handles, project, vec2(c.mouse, 0.0f)), c.want);
  }
}

TEST(ScenarioHandles, RingDistanceStaysBetweenTwoAndFiveHundredMetres) {
  const vec3 centre(10.0f, 4.0f, 0.0f);
  struct Case {
    float x, z;
    bool hits;
    float want;
  };
  // The distance is measured in the horizontal plane at the centre's height. (13, 4) is 3 and 4 m
  // away, giving 5; 0.5 m is raised to 2 and 700 m is cut to 500.
  const Case cases[] = {{40.0f, 0.0f, true, 30.0f},
                        {10.0f, 700.0f, true, 500.0f},
                        {10.5f, 0.0f, true, 2.0f},
                        {13.0f, 4.0f, true, 5.0f}};
  for (const Case& c : cases) {
    float d = -1.0f;
    EXPECT_EQ(ringDistance(centre, Ray{vec3(c.x, 50.0f, c.z), vec3(0, -1, 0)}, d), c.hits);
    EXPECT_NEAR(d, c.want, 1e-4f);
  }
  float d = -1.0f;
  // This ray runs level and has no single crossing with the plane, so the call fails and leaves d
  // as it was.
  EXPECT_FALSE(ringDistance(centre, Ray{vec3(0.0f, 4.0f, 0.0f), vec3(1, 0, 0)}, d));
  EXPECT_EQ(d, -1.0f);
}

// Kind decides both where an actor may go and what happens to its lateral offset. The car is
// refused on the sidewalk and the median and keeps its own 0.5 m offset on a new lane. Walkers and
// cones take the offset of the hit, but 0.2 m is close enough to snap to the centre.
TEST_F(ScenarioToolTest, ActorsDropOnlyWhereTheyMayGo) {
  const Network& net = editor.network;
  ScenarioActor car;  // on the eastbound lane 4, 0.5 m off its centre
  car.road = road;
  car.lane = 4;
  car.s = 10.0f;
  car.lateral = 0.5f;
  ScenarioActor walker = car;
  walker.kind = 5;
  ScenarioActor cone = car;
  cone.kind = 7;
  struct Case {
    const char* what;
    ScenarioActor actor;
    PickHit hit;
    bool moved;
    int32_t lane;
    float lateral;
  };
  const Case cases[] = {
      {"car onto the sidewalk", car, laneHit(net, road, 6, 40.0f, 0.0f), false, 4, 0.5f},
      {"car onto the median", car, laneHit(net, road, 3, 40.0f, 0.0f), false, 4, 0.5f},
      {"car onto lane 5", car, laneHit(net, road, 5, 40.0f, 1.0f), true, 5, 0.5f},
      {"walker onto the sidewalk", walker, laneHit(net, road, 6, 40.0f, 0.8f), true, 6, 0.8f},
      {"walker near the centre", walker, laneHit(net, road, 0, 40.0f, -0.2f), true, 0, 0.0f},
      {"cone onto lane 1", cone, laneHit(net, road, 1, 40.0f, -0.6f), true, 1, -0.6f},
      {"walker onto no lane", walker, PickHit{}, false, 4, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioActor a = c.actor;
    EXPECT_EQ(moveActorToLane(net, c.hit, a), c.moved);
    EXPECT_EQ(a.lane, c.lane);
    EXPECT_NEAR(a.lateral, c.lateral, 1e-4f);
    // A refused drop changes nothing: s stays at 10 along with the lane and the offset.
    EXPECT_FLOAT_EQ(a.s, c.moved ? 40.0f : 10.0f);
  }
}

TEST(ScenarioStartSpeed, WheelNotchesStepByKindAndStopAtTheLimits) {
  struct Case {
    int32_t kind;
    float speed, notches, want;
  };
  // One notch is 1.388889 m/s (5 km/h) for kind 0 and 0.5 m/s for kind 5, so two notches take a
  // walker from 1 to 2. Results are held between 0 and 70: 69 plus two notches would be about
  // 71.8.
  const Case cases[] = {{0, 13.9f, 1.0f, 13.9f + 1.388889f},
                        {5, 1.0f, 2.0f, 2.0f},
                        {1, 5.0f, -10.0f, 0.0f},
                        {0, 69.0f, 2.0f, 70.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.speed);
    Scenario s;
    s.actors.resize(1);
    s.actors[0].kind = c.kind;
    s.actors[0].speed = c.speed;
    EXPECT_TRUE(wheelStartSpeed(s, 0, c.notches));
    EXPECT_NEAR(s.actors[0].speed, c.want, 1e-5f);
  }
  Scenario bound;
  bound.actors.resize(2);
  bound.addParameter("v", 1, 10.0f, kDistFixed, 0.0f, 0.0f, 1.0f, {}, "actor.1.speed");
  bound.actors[1].speed = 10.0f;
  // The parameter owns a bound speed, so the wheel reports that it did nothing and leaves the
  // value alone.
  EXPECT_FALSE(wheelStartSpeed(bound, 1, 1.0f));
  EXPECT_EQ(bound.actors[1].speed, 10.0f);
  EXPECT_TRUE(wheelStartSpeed(bound, 0, 1.0f));  // only that actor's speed is bound
}

// Escape and the click arrive in separate frames, so the click meets a tool that is already
// disarmed and must leave both the network and the undo history untouched.
TEST_F(ScenarioToolTest, EscapeDisarmsPlacementAndTheNextClickDoesNothing) {
  int32_t cutIn = 0;
  ASSERT_TRUE(findScenarioTemplate("cut-in", cutIn));
  editor.scenarioPanel.templateIndex = cutIn;
  editor.scenarioPanel.placeTemplate = true;
  // Near the road's start: the cut-in's run takes the rest of the road.
  const vec3 lane4(20.0f, 0.0f, editor.network.roads[0].profile.laneCenterOffset(4, 20.0f));
  ScenarioToolInput escape = over(lane4);
  escape.escape = true;
  step(escape);
  EXPECT_FALSE(editor.scenarioPanel.placeTemplate);
  ScenarioToolInput click = over(lane4);
  click.leftClicked = true;
  step(click);
  EXPECT_TRUE(editor.network.scenarios.empty());
  EXPECT_EQ(editor.undoStepCount(), 0u);

  // Armed again, the click places it there as one undo step.
  editor.scenarioPanel.placeTemplate = true;
  step(over(lane4));
  EXPECT_EQ(editor.hover.kind, ItemLane);
  // The same click input as before now places the scenario, which shows that the armed flag alone
  // made the difference. Placing also selects the scenario and disarms again.
  step(click);
  ASSERT_EQ(editor.network.scenarios.size(), 1u);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, 0);
  EXPECT_FALSE(editor.scenarioPanel.placeTemplate);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.statusText, "Cut-in placed: drag its actors and rings to shape it");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
}

TEST_F(ScenarioToolTest, ARingDragSelectsItsEventStopsAtItsLimitsAndIsOneStep) {
  addCutIn();
  const int32_t ring = handleOf(kHandleRing);
  ASSERT_GE(ring, 0);
  // A copy, because the tool rebuilds its handle list in later frames while h is still needed.
  const ScenarioHandle h = editor.scenarioTool.handles[size_t(ring)];
  // The ring handle sits at the subject's start plus the trigger distance along x, so taking that
  // distance off gives the centre the drag is measured from.
  const vec3 centre =
      h.position - vec3(scenario().events[size_t(h.index)].when[size_t(h.sub)].value, 0.0f, 0.0f);
  ScenarioToolInput press = onHandle(ring);
  press.leftClicked = press.leftDown = true;
  frameAt(press);
  ASSERT_TRUE(editor.scenarioTool.dragging);
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, h.index);
  // Counted after the press, which has already opened the undo step. The frames of the drag must
  // not add another, and the step's label changes once there is a difference to describe.
  const size_t steps = editor.undoStepCount();
  EXPECT_EQ(editor.undoEntryLabel(steps - 1), "no change") << "labelled as the drag starts";
  struct Case {
    float dx;
    float want;
    const char* status;
  };
  // 700 m and 1 m run into the ring's limits of 500 and 2. The last case, 44.6, is the value left
  // when the button is released, so that is the one the undo below has to remove.
  const Case cases[] = {{700.0f, 500.0f, "Trigger distance 500 m"},
                        {1.0f, 2.0f, "Trigger distance 2 m"},
                        {44.6f, 44.6f, "Trigger distance 45 m"}};
  for (const Case& c : cases) {
    // The mouse is left unset here, since a drag under way follows the ray.
    ScenarioToolInput held = over(centre + vec3(c.dx, 0.0f, 0.0f));
    held.leftDown = true;
    frameAt(held);
    EXPECT_NEAR(scenario().events[size_t(h.index)].when[size_t(h.sub)].value, c.want, 1e-3f);
    EXPECT_EQ(editor.statusText, c.status);
  }
  frameAt(over(centre));  // released
  EXPECT_FALSE(editor.scenarioTool.dragging);
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(editor.undoEntryLabel(steps - 1), "1 scenario changed");
  editor.undo();
  EXPECT_NE(editor.network.scenarios[0].events[size_t(h.index)].when[size_t(h.sub)].value, 44.6f);
  EXPECT_EQ(redoEntryLabel(editor, 0), "1 scenario changed");
}

TEST_F(ScenarioToolTest, AnActorClickKeepsTheSelectedEventAndShiftWheelSetsItsSpeed) {
  addCutIn();
  editor.scenarioPanel.selectedEvent = 0;
  const int32_t actor = handleOf(kHandleActor);
  ASSERT_GE(actor, 0);
  const int32_t index = editor.scenarioTool.handles[size_t(actor)].actor;
  // A known speed makes the result of one notch exact: 13.9 + 1.388889.
  scenario().actors[size_t(index)].speed = 13.9f;
  ScenarioToolInput wheel = onHandle(actor);
  wheel.shift = true;
  wheel.wheel = 1.0f;
  frameAt(wheel);
  EXPECT_EQ(editor.scenarioTool.hoveredHandle, actor);
  // The wheel counts as taken when shift is held over an actor. Without shift it is not, and the
  // speed and the undo count stay as they are.
  EXPECT_TRUE(scenarioWheelTaken(editor, true));
  EXPECT_FALSE(scenarioWheelTaken(editor, false));
  EXPECT_NEAR(scenario().actors[size_t(index)].speed, 13.9f + 1.388889f, 1e-5f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  wheel.shift = false;  // the wheel alone is the camera's
  frameAt(wheel);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  ScenarioToolInput press = onHandle(actor);
  press.leftClicked = press.leftDown = true;
  frameAt(press);
  EXPECT_TRUE(editor.scenarioTool.dragging);
  // An actor belongs to no single event, so unlike the ring drag above, pressing it leaves the
  // event selection alone.
  EXPECT_EQ(editor.scenarioPanel.selectedEvent, 0);
}

TEST_F(ScenarioToolTest, PathDrawingAddsPointsAndEndsOnlyOutsideTextFields) {
  addCutIn();
  editor.scenarioPanel.pathDrawEvent = 0;
  ScenarioToolInput click = over(vec3(30.0f, 0.0f, 2.0f));
  click.leftClicked = true;
  step(click);
  // Changing the ray is enough, as step works out the mouse again from it. Each click adds one
  // point and one undo step.
  click.ray = downAt(40.0f, 2.0f);
  step(click);
  ASSERT_EQ(scenario().events[0].path.size(), 2u);
  EXPECT_NEAR(scenario().events[0].path[1].x, 40.0f, 1e-3f);
  EXPECT_EQ(editor.undoStepCount(), 2u);

  ScenarioToolInput enter = over(vec3(-400.0f, 0.0f, -400.0f));
  enter.enter = true;
  // While a text field has the keyboard, Enter belongs to that field, so drawing has to go on. The
  // same input with typing off ends it.
  enter.typing = true;
  step(enter);
  EXPECT_EQ(editor.scenarioPanel.pathDrawEvent, 0);
  enter.typing = false;
  step(enter);
  EXPECT_EQ(editor.scenarioPanel.pathDrawEvent, -1);
  EXPECT_EQ(editor.statusText, "Path done");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 2.0f);
}

TEST_F(ScenarioToolTest, ARightClickRemovesAPathPoint) {
  addCutIn();
  scenario().events[0].action = kActionFollowPath;
  scenario().events[0].path = {vec3(30.0f, 0.05f, 2.0f), vec3(60.0f, 0.05f, 2.0f)};
  const int32_t first = handleOf(kHandlePathPoint);
  ASSERT_GE(first, 0);
  // Path points are listed in path order, so first + 1 is the second point, at x = 60. The one
  // that must remain is at x = 30.
  ScenarioToolInput right = onHandle(first + 1);
  right.rightClicked = true;
  frameAt(right);
  ASSERT_EQ(scenario().events[0].path.size(), 1u);
  EXPECT_EQ(scenario().events[0].path[0].x, 30.0f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(ScenarioToolTest, APickedLaneSetsTheArmedPointAndDisarms) {
  addCutIn();
  ScenarioCriterion reach;
  reach.kind = kCriterionReaches;
  scenario().criteria.push_back(reach);
  const int32_t index = int32_t(scenario().criteria.size()) - 1;
  editor.scenarioPanel.pickArmed = true;
  // Names the new criterion by its index as the place that the next picked lane point is written
  // to.
  editor.scenarioPanel.pickTarget = PickTarget{5, index, -1};
  const float centre = editor.network.roads[0].profile.laneCenterOffset(5, 90.0f);
  // 0.2 m off the centre reads as the centre.
  ScenarioToolInput click = over(vec3(90.0f, 0.0f, centre + 0.2f));
  click.leftClicked = true;
  // The one click does it all: it fills the criterion's place, drops the small sideways offset,
  // disarms picking and records a single undo step.
  step(click);
  EXPECT_FALSE(editor.scenarioPanel.pickArmed);
  const LanePos at = scenario().criteria[size_t(index)].at;
  EXPECT_EQ(at.road, road);
  EXPECT_EQ(at.lane, 5);
  EXPECT_NEAR(at.s, 90.0f, 0.05f);
  EXPECT_EQ(at.lateral, 0.0f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(ScenarioToolTest, PlaybackLoopsAndStopsWithoutAScenario) {
  addCutIn();
  editor.timelinePlaying = true;
  editor.scenarioTool.timelineSpeed = 2.0f;
  // The time advances by the frame's length times the playback speed: 0.5 s x 2 = 1 s.
  scenarioToolFrame(editor, ScenarioToolInput{}, 0.5f);
  EXPECT_FLOAT_EQ(editor.scenarioPanel.timelineTime, 1.0f);
  // Half a second before the end, a step of 1 s would overshoot. Playback restarts at exactly 0
  // and does not carry the extra half second over.
  editor.scenarioPanel.timelineTime = scenario().duration - 0.5f;
  scenarioToolFrame(editor, ScenarioToolInput{}, 0.5f);
  EXPECT_EQ(editor.scenarioPanel.timelineTime, 0.0f);
  // An index past the list is treated as no selection: the frame resets it to -1 and stops
  // playback.
  editor.scenarioPanel.selectedScenario = 7;  // past the list
  scenarioToolFrame(editor, ScenarioToolInput{}, 0.5f);
  EXPECT_EQ(editor.scenarioPanel.selectedScenario, -1);
  EXPECT_FALSE(editor.timelinePlaying);
}
