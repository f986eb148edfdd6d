// The driving menu of a paused drive, drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <string>

#include "drive/autopilot_run.h"
#include "drive/drive_session.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "kit/ui/theme.h"
#include "support/drive_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Given in full because it also starts the paths passed to clickItem, as in "Driving
// (paused)###drivemenu/cruise/##tog".
constexpr const char* kDriveMenuWindow = "Driving (paused)###drivemenu";

// A 300 m road along +x with a raised footway (lane 0) and a lane each way;
// a paused drive on lane 2 at s 100.
struct DriveMenuTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    ui.buildFonts();
    applyTheme(true, true);
    // Tall enough for the whole menu with a full log.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1400.0f);
    // The order of the profile gives the lane numbers: 0 is the footway, 1 the lane against the
    // road's direction, 2 the one along it.
    road = addStraightRoad(editor.network, vec3(0.0f), vec3(300.0f, 0.0f, 0.0f),
                           driveProfile({driveLane(LaneSidewalk, 2.0f, 0, 0.15f),
                                         driveLane(LaneDriving, 3.5f, -1, 0.0f),
                                         driveLane(LaneDriving, 3.5f, 1, 0.0f)}));
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    // lanePoint reads the built geometry, so updateGeometry has to come first.
    editor.startDrive(lanePoint(2, 100.0f), float(M_PI) / 2.0f, 0.0f);
    // The menu belongs to a paused drive; the first test shows it closing when the pause ends.
    editor.setDrivePaused(true);
  }
  void TearDown() override { editor.endDrive(); }
  void drawFrame() override { editor.uiDriveMenu(); }
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // The world position of the middle of a lane. A place the geometry does not have fails the test
  // here, rather than later through a wrong position.
  vec3 lanePoint(int32_t lane, float s) {
    vec3 p(0.0f);
    EXPECT_TRUE(
        lanePositionToWorld(editor.network, editor.geoCache, LanePos{road, lane, s, 0.0f}, p));
    return p;
  }
  // The menu's log region, when it was drawn in the last frame.
  static ImGuiWindow* logRegion() {
    // ImGui builds a child window's name from its parent's name, its own label and its ID, so the
    // label is searched for within the name.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string(w->Name).find("##drivelog") != std::string::npos) return w;
    return nullptr;
  }
  // Clicks the item found on a walk down the middle of the window.
  bool clickDown(ImGuiWindow* window, ImGuiID id) {
    const float x = window->Pos.x + window->Size.x * 0.5f;
    // Each step draws a frame with the mouse there, since ImGui works out the hovered item while
    // drawing. False means that no step of 4 px met the item.
    for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 4.0f) {
      frameAt(ImVec2(x, y));
      if (GImGui->HoveredId == id) {
        click(ImVec2(x, y));
        return true;
      }
    }
    return false;
  }
  // Replaces the routes by one along lane 2, the car's own direction. Only the first waypoint
  // varies, which decides whether the car at s 100 counts as having reached it.
  void addRoute(float firstS) {
    Route r;
    r.name = "R";
    for (float s : {firstS, 200.0f, 260.0f}) r.points.push_back(LanePos{road, 2, s, 0.0f});
    editor.network.routes = {r};
  }
};

}  // namespace

TEST_F(DriveMenuTest, PausedDriveShowsItsMenuWithoutALog) {
  frame();
  frame();
  EXPECT_TRUE(windowOpen(kDriveMenuWindow));
  for (const char* text :
       {"Driving(paused)", "Goondriving(Esc)", "Leavethecar(E)", "Guidance", "Assist", "Navigation",
        "Car", "Thisdrive", "0.00kmin0:00", "0againstthelane", "Noroutesonthismapyet"})
    EXPECT_TRUE(shows(text)) << text << "\n" << drawn();
  // With nothing logged yet, both the region and its Clear button are left out.
  EXPECT_EQ(logRegion(), nullptr);
  EXPECT_FALSE(shows("Clear"));

  editor.setDrivePaused(false);
  frame();
  EXPECT_FALSE(windowOpen(kDriveMenuWindow));
}

TEST_F(DriveMenuTest, AHundredLogEntriesScrollWithin220) {
  // The same text a hundred times: the entries must stay separate lines, or the region would have
  // nothing to scroll.
  for (int32_t i = 0; i < 100; ++i) appendDriveLog(*editor.drive, "Crossed a solid line");
  frame();
  frame();
  const ImGuiWindow* region = logRegion();
  ASSERT_NE(region, nullptr);
  EXPECT_FLOAT_EQ(region->Size.y, 220.0f);
  EXPECT_GT(region->ScrollMax.y, 0.0f);
  EXPECT_TRUE(shows("Clear"));
}

TEST_F(DriveMenuTest, CruiseOffTakesTheAutopilotAlong) {
  editor.drive->cruise = true;
  editor.drive->autopilot = true;
  frame();
  // The autopilot cannot run without the cruise control: switching cruise off stops both, and
  // switching the autopilot on below starts both again.
  ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/cruise/##tog"));
  EXPECT_FALSE(editor.drive->cruise);
  EXPECT_FALSE(editor.drive->autopilot);
  ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/auto/##tog"));
  EXPECT_TRUE(editor.drive->cruise);
  EXPECT_TRUE(editor.drive->autopilot);
}

TEST_F(DriveMenuTest, ARouteNearItsFirstWaypointShowsTheSecondNext) {
  struct Case {
    float firstS;  // the car stands at s 100
    const char* line;
  };
  // The first waypoint lies 10 m ahead in one case and 20 m in the other. At 10 m it counts as
  // reached and the second is next; at 20 m it is still to come.
  const Case cases[] = {{110.0f, "Next:waypoint2of3"}, {120.0f, "Next:waypoint1of3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstS);
    addRoute(c.firstS);
    // The first case leaves route 0 chosen, so the choice is taken back for the second pick to
    // change something.
    editor.navRouteIndex = -1;
    frame();
    ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/##route"));
    // The name ImGui gives the popup of a combo that is not nested in another one.
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    // The popup's record outlives its closing, so in the second case finding it does not yet prove
    // that it is open.
    ASSERT_TRUE(windowOpen("##Combo_00")) << drawn();
    // The entry is the label "R" under the route's index 0, inside the popup, and its ID is hashed
    // in that order.
    ASSERT_TRUE(clickDown(popup, ImHashStr("R", 0, intId(popup->ID, 0))));
    EXPECT_EQ(editor.navRouteIndex, 0);
    EXPECT_TRUE(editor.drive->autopilot);
    frame();
    EXPECT_TRUE(shows(c.line)) << drawn();
  }
}

// Back along the other lane, round the road's end 3.5 m across: picked in
// the menu, the route is navigated but the autopilot stays off, and the menu
// says why in the words of the route's headless run.
TEST_F(DriveMenuTest, ARouteTheAutopilotCannotDriveIsRefusedInItsWords) {
  Route r;
  r.name = "R";
  r.points = {LanePos{road, 2, 250.0f, 0.0f}, LanePos{road, 1, 250.0f, 0.0f}};
  editor.network.routes = {r};
  AutopilotRequest request;
  request.waypoints = r.points;
  // The same waypoints are run without the menu first, and the refusal's text is compared with the
  // menu's, so the wording itself is not fixed here.
  const AutopilotRun headless = runAutopilot(editor.network, editor.geoCache, request);
  ASSERT_FALSE(headless.ok);
  editor.navRouteIndex = -1;
  // Off beforehand, so the check below can tell that a refused route does not switch it on.
  editor.drive->cruise = false;
  frame();
  ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/##route"));
  ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(clickDown(popup, ImHashStr("R", 0, intId(popup->ID, 0))));
  EXPECT_EQ(editor.navRouteIndex, 0);
  EXPECT_TRUE(editor.navigate);
  EXPECT_FALSE(editor.drive->autopilot);
  EXPECT_FALSE(editor.drive->cruise);
  EXPECT_EQ(editor.drive->message, headless.text);
  frame();
  std::string words = headless.text;
  // drawn() has no spaces, so they are taken out of the expected sentence too.
  std::erase(words, ' ');
  EXPECT_TRUE(shows(words)) << drawn();
  // The first waypoint is 150 m ahead at s 250, so it is not skipped as reached.
  EXPECT_TRUE(shows("Next:waypoint1of2")) << drawn();
}

TEST_F(DriveMenuTest, NoRouteKeepsTheAssistance) {
  addRoute(110.0f);
  chooseDriveMenuRoute(editor, 0);
  // Choosing a route switches the assistance on. The autopilot is then set off by hand and the
  // waypoint moved to 2, so that the checks can tell what the choice of no route (-1) keeps and
  // what it resets.
  editor.drive->autopilot = false;
  editor.drive->nextWaypoint = 2;
  chooseDriveMenuRoute(editor, -1);
  EXPECT_EQ(editor.navRouteIndex, -1);
  EXPECT_TRUE(editor.drive->cruise);
  EXPECT_FALSE(editor.drive->autopilot);
  EXPECT_EQ(editor.drive->nextWaypoint, 0);
  frame();
  EXPECT_TRUE(shows("Noroute")) << drawn();
  EXPECT_FALSE(shows("Next:"));
}

TEST_F(DriveMenuTest, BackOntoTheLaneOnAFootwayGoesToItsCentre) {
  // A reference into the drive: the changes below move the recorded place, not the car, and the
  // button works from that record.
  LaneLocation& where = editor.drive->lane;
  where.road = road;
  where.lane = 0;
  where.s = 150.0f;
  where.t = -4.0f;
  where.travel = 1;
  frame();
  ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/Back onto the lane"));
  // The offset of -4 is not kept: the car goes to the middle of lane 0 at the same station, though
  // that lane is a footway.
  const vec3 centre = lanePoint(0, 150.0f);
  EXPECT_NEAR(editor.drive->car.position.x, centre.x, 1e-3f);
  EXPECT_NEAR(editor.drive->car.position.z, centre.z, 1e-3f);
  // The button also ends the pause.
  EXPECT_FALSE(editor.drive->paused);
}

TEST_F(DriveMenuTest, LeavingEndsTheDriveAfterTheMenu) {
  struct Case {
    const char* item;
    bool routes;  // ends in the Traffic tool's Routes
  };
  const Case cases[] = {{"leave/##b", false}, {"Leave and make a route", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // The first case ended the drive, so the second needs a new one, paused again for the menu to
    // show.
    if (!editor.drive) {
      editor.startDrive(lanePoint(2, 100.0f), float(M_PI) / 2.0f, 0.0f);
      editor.setDrivePaused(true);
    }
    // Set back for each case, so that a change to the Traffic tool can only come from the click.
    editor.tool = ToolSelect;
    frame();
    ASSERT_TRUE(clickItem(std::string(kDriveMenuWindow) + "/" + c.item));
    // The button sits in a menu that reads the drive it ends, so the drive has to last until the
    // menu is drawn, yet be gone when the click returns.
    EXPECT_EQ(editor.drive, nullptr);
    EXPECT_EQ(editor.mode, ModeEdit);
    EXPECT_EQ(editor.tool == ToolTraffic && editor.infrastructure.routesMode, c.routes);
  }
}

TEST_F(DriveMenuTest, TheJudgeShowsItsScoreAndFindings) {
  // Without a judge the menu has no score section.
  frame();
  EXPECT_FALSE(shows("Limitfit"));
  editor.drive->judge = std::make_unique<DriveJudge>(0);
  DriveFinding finding;
  finding.serious = true;
  finding.text = "Too fast for the bend";
  editor.drive->judge->findings.push_back(finding);
  finding.serious = false;
  finding.text = "Braked late";
  editor.drive->judge->findings.push_back(finding);
  frame();
  // The findings were added by hand and nothing was driven under this judge, so they are listed
  // although there is no score yet.
  EXPECT_TRUE(shows("Limitfit:notscoredyet")) << drawn();
  // A serious finding is marked with "!", a lesser one with "i".
  EXPECT_TRUE(shows("!Toofastforthebend"));
  EXPECT_TRUE(shows("iBrakedlate"));
}
