/*
 * Sends the autopilot along routes and scenarios in a windowless Editor and checks what each run
 * leaves in editor.runWindow and in the status text. The fixture supplies one straight road, and
 * its helpers add routes and scenarios to the editor's network and return the index the run calls
 * take. Refusals are checked as closely as successes, since some replace the shown result and
 * others must leave it alone. The text tests need no editor and fill runs, verdicts and findings
 * by hand. The last test counts how often the position lines export the map.
 */
#include "editor/autopilot_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "drive/drive_session.h"
#include "drive/drive_world.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "opendrive/odr_writer.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

// A windowless Editor over one straight two-way road of 300 m along x; its
// lane 1 runs along +x.
struct AutopilotRunTest : testing::Test {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    road = addStraightRoad(editor.network, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
                           twoLaneRoad());
    // Both flags have to be set before updateGeometry: uploads off because there is no window to
    // draw in, and everything dirty so that the new road's geometry is built.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
  }
  // Ends a drive that a test leaves running, as the lane position test does; after the other tests
  // it is called with no drive open.
  void TearDown() override { editor.endDrive(); }
  // Adds a route along the middle of lane 1 with one waypoint per station and returns its index. A
  // single station gives a route that is refused when run.
  int32_t addRoute(const std::string& name, std::vector<float> stations) {
    Route r;
    r.name = name;
    for (float s : stations) r.points.push_back(LanePos{road, 1, s, 0.0f});
    editor.network.routes.push_back(r);
    return int32_t(editor.network.routes.size()) - 1;
  }
  // Adds a 4 s scenario with one actor and returns its index. The actor is named "Ego" either way,
  // so with ego false the refusal must come from the flag and not from the name.
  int32_t addScenario(const std::string& name, bool ego) {
    Scenario sc;
    sc.name = name;
    sc.duration = 4.0f;
    ScenarioActor a;
    a.name = "Ego";
    a.ego = ego;
    a.road = road;
    a.lane = 1;
    a.s = 20.0f;
    a.speed = 5.0f;
    sc.actors.push_back(a);
    editor.network.scenarios.push_back(sc);
    return int32_t(editor.network.scenarios.size()) - 1;
  }
};

TEST_F(AutopilotRunTest, RouteRunOpensTheWindowWithItsResult) {
  const int32_t route = addRoute("R", {10.0f, 200.0f});
  editor.runRouteAutopilot(route);
  ASSERT_NE(editor.runWindow.autopilotRun, nullptr);
  const AutopilotRun& run = *editor.runWindow.autopilotRun;
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_EQ(run.text, "Arrived at the route's end.");
  EXPECT_FALSE(run.samples.empty());
  EXPECT_TRUE(editor.runWindow.showAutopilotRun);
  EXPECT_EQ(editor.runWindow.autopilotRunTitle, "Route \"R\"");
  // A route run leaves no scenario behind; only scenario runs fill this.
  EXPECT_EQ(editor.runWindow.autopilotRunScenario, nullptr);
  EXPECT_EQ(editor.statusText, routeRunStatus("R", run));
  EXPECT_EQ(editor.statusSeconds, 5.0f);
  // The hooks are emptied and the world cleared again.
  EXPECT_EQ(driveWorld().network, nullptr);
}

TEST_F(AutopilotRunTest, RefusedRouteRunStillOpensTheWindow) {
  const int32_t route = addRoute("R", {10.0f});
  editor.runRouteAutopilot(route);
  ASSERT_NE(editor.runWindow.autopilotRun, nullptr);
  EXPECT_FALSE(editor.runWindow.autopilotRun->ok);
  EXPECT_EQ(editor.runWindow.autopilotRun->text, "A route needs at least two waypoints.");
  // The refusal stands alone in the status, without the route's name, unlike a refused scenario's.
  EXPECT_EQ(editor.statusText, "A route needs at least two waypoints.");
  EXPECT_TRUE(editor.runWindow.showAutopilotRun);
  EXPECT_EQ(editor.runWindow.autopilotRunTitle, "Route \"R\"");
}

TEST_F(AutopilotRunTest, NothingHappensOutOfRangeOrWhileDriving) {
  const int32_t one = addRoute("One", {10.0f});
  const int32_t two = addRoute("Two", {10.0f, 200.0f});
  editor.runRouteAutopilot(one);
  // Holding the pointer keeps the first run alive, so no later run can reuse its address and an
  // equal pointer proves that the result was not replaced.
  const std::shared_ptr<AutopilotRun> kept = editor.runWindow.autopilotRun;
  // The network has routes 0 and 1, so these are the first indices past either end.
  for (int32_t index : {-1, 2}) {
    editor.runRouteAutopilot(index);
    EXPECT_EQ(editor.runWindow.autopilotRun, kept) << index;
  }
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  // This route has two waypoints and a valid index, which leaves the open drive as the reason that
  // nothing runs.
  editor.runRouteAutopilot(two);
  EXPECT_EQ(editor.runWindow.autopilotRun, kept);
  editor.scenarioPanel.selectedScenario = addScenario("S", true);
  editor.runScenarioAutopilot();
  EXPECT_EQ(editor.runWindow.autopilotRun, kept);
  editor.endDrive();
  // With the drive over, the missing selection alone has to hold the run back.
  editor.scenarioPanel.selectedScenario = -1;
  editor.runScenarioAutopilot();
  EXPECT_EQ(editor.runWindow.autopilotRun, kept);
}

TEST_F(AutopilotRunTest, ScenarioRunDrivesACopyWithItsParametersApplied) {
  const int32_t index = addScenario("S", true);
  // This reference lasts only until the next addScenario, whose push_back may move the scenarios;
  // the later check indexes the vector again.
  Scenario& sc = editor.network.scenarios[size_t(index)];
  // The parameter sets the actor's speed to 8 while the actor itself holds 5, so the speed found
  // in a scenario tells whether the parameters were applied to it.
  sc.addParameter("v", 1, 8.0f, 0, 0.0f, 0.0f, 0.0f, {}, "actor.0.speed");
  sc.actors[0].speed = 5.0f;
  editor.scenarioPanel.selectedScenario = index;
  editor.runScenarioAutopilot();
  ASSERT_NE(editor.runWindow.autopilotRun, nullptr);
  ASSERT_TRUE(editor.runWindow.autopilotRun->ok) << editor.runWindow.autopilotRun->text;
  ASSERT_NE(editor.runWindow.autopilotRun->scenarioRun, nullptr);
  EXPECT_EQ(editor.runWindow.autopilotRunTitle, "Scenario \"S\"");
  ASSERT_NE(editor.runWindow.autopilotRunScenario, nullptr);
  EXPECT_EQ(editor.runWindow.autopilotRunScenario->actors[0].speed, 8.0f);
  EXPECT_EQ(editor.network.scenarios[size_t(index)].actors[0].speed, 5.0f);
  EXPECT_EQ(editor.statusText, "S: " + editor.runWindow.autopilotRun->text);

  // A refused run replaces the result and says why, with the name.
  editor.scenarioPanel.selectedScenario = addScenario("No ego", false);
  editor.runScenarioAutopilot();
  EXPECT_FALSE(editor.runWindow.autopilotRun->ok);
  EXPECT_EQ(editor.statusText, "No ego: The scenario has no ego.");
  ASSERT_NE(editor.runWindow.autopilotRunScenario, nullptr);
  EXPECT_EQ(editor.runWindow.autopilotRunScenario->name, "No ego");
}

TEST(AutopilotRunTexts, StatusCountsTheSeriousFindings) {
  AutopilotRun run;
  run.ok = true;
  run.text = "Arrived at the route's end.";
  // Findings 0 and 2 are made serious and 1 is not, so the status counts 2 of 3. Once ok is false
  // the findings are still there, but the reason is shown without a name or a count.
  run.verdict.findings.resize(3);
  run.verdict.findings[0].serious = true;
  run.verdict.findings[2].serious = true;
  EXPECT_EQ(routeRunStatus("R", run), "R: Arrived at the route's end. 2 warning(s)");
  run.ok = false;
  run.text = "The route has no legal way: no lane.";
  EXPECT_EQ(routeRunStatus("R", run), "The route has no legal way: no lane.");
}

TEST(AutopilotRunTexts, WatchItStartsAFewSecondsBeforeTheFinding) {
  // The replay starts 4 s ahead and never before 0: 2.5 would give -1.5 and becomes 0, 4 gives
  // exactly 0, and 30 gives 26.
  const std::pair<float, float> cases[] = {{2.5f, 0.0f}, {4.0f, 0.0f}, {30.0f, 26.0f}};
  for (const auto& [start, expected] : cases) {
    DriveFinding f;
    f.start = start;
    EXPECT_EQ(findingReplayStart(f), expected) << start;
  }
}

TEST(AutopilotRunTexts, VerdictHeadlines) {
  struct Case {
    int32_t mode;
    float score;
    bool scored, completed;
    const char* text;
    int32_t tone;
  };
  // The number is printed rounded, so 79.6 reads 80 and still gets the fail tone. A way not driven
  // to its end, or a verdict not scored, is muted whatever its score, even 100.
  const Case cases[] = {
      {0, 97.0f, true, true, "Limit fit 97", VerdictPass},
      {0, 95.0f, true, true, "Limit fit 95", VerdictPass},
      {1, 80.0f, true, true, "Safety at the limit 80", VerdictAmber},
      {0, 79.6f, true, true, "Limit fit 80", VerdictFail},
      {1, 71.0f, true, false, "Safety at the limit 71 (of the way it drove)", VerdictMuted},
      {0, 100.0f, false, true, "Limit fit: not scored", VerdictMuted},
  };
  for (const Case& c : cases) {
    DriveVerdict v;
    v.mode = c.mode;
    v.score = c.score;
    v.scored = c.scored;
    const VerdictLine line = verdictHeadline(v, c.completed);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.tone, c.tone) << c.text;
  }
}

TEST(AutopilotRunTexts, RunLineNamesTheOutcomeOnlyWhenCompleted) {
  AutopilotRun run;
  run.ok = true;
  run.text = "Arrived at the route's end.";
  run.completed = true;
  run.verdict.mode = 1;
  run.verdict.distance = 1234.0f;
  // Seconds are cut, not rounded: 65.9 s reads 1:05. The 1234 m above read 1.23 km.
  run.verdict.duration = 65.9f;
  EXPECT_EQ(verdictRunLine(run),
            "Arrived at the route's end. Exactly at the limit  1.23 km in 1:05");
  run.completed = false;
  run.text = "Left the road and did not come back.";
  EXPECT_EQ(verdictRunLine(run), "Exactly at the limit  1.23 km in 1:05");
  DriveFinding note;
  note.text = "A bend holds it below the limit.";
  EXPECT_EQ(findingLine(note), "(note) A bend holds it below the limit.");
  note.serious = true;
  EXPECT_EQ(findingLine(note), "A bend holds it below the limit.");
}

TEST_F(AutopilotRunTest, LanePositionExportsOncePerEditOfTheMap) {
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  DriveSession& s = *editor.drive;
  // The location is written by hand and no frame is run, so the expected line follows from these
  // values alone.
  s.lane.road = road;
  s.lane.lane = 1;
  s.lane.s = 150.0f;
  s.lane.t = 1.5f;
  s.lane.travel = 1;
  OdrStats expected;
  // This direct export is not counted in drivePositionExports, which is still expected to be 1
  // after the first call of drivePositionLines.
  openDriveText(editor.network, editor.geoCache, expected);
  const OdrRoadRef& ref = expected.roadMap.at(road);
  const std::vector<std::string> lines = drivePositionLines(editor);
  ASSERT_EQ(lines.size(), 2u);
  char first[128];
  // The line is in the exported file's terms: the lane index goes through laneIds, s is taken less
  // the road's sOffset, and t changes sign, from 1.5 to -1.5.
  std::snprintf(first, sizeof first, "OpenDRIVE   road %d   lane %d   s %.2f m   t %.2f m",
                ref.road, ref.laneIds[1], 150.0 - ref.sOffset, -1.5);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(editor.driveHud.drivePositionExports, 1);
  drivePositionLines(editor);
  EXPECT_EQ(editor.driveHud.drivePositionExports, 1);
  // An edit of the map: one export more, then none again.
  editor.markRoadDirty(road);
  updateGeometry(editor, false);
  drivePositionLines(editor);
  drivePositionLines(editor);
  EXPECT_EQ(editor.driveHud.drivePositionExports, 2);
  // A default location has no road, which gives a single line in place of two.
  s.lane = LaneLocation{};
  EXPECT_EQ(drivePositionLines(editor), std::vector<std::string>{"Not on a road"});
}

}  // namespace
