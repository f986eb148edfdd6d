// The driving HUD drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>

#include "drive/drive_session.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "model/country.h"
#include "support/draw_list_probe.h"
#include "support/drive_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// A drive on lane 1 of a straight two-way road of 300 m along x.
struct DriveHudTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  DriveHudTest() {
    ui.buildFonts();
    setCurrentCountry("");
    road = addStraightRoad(editor.network, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
                           twoLaneRoad());
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
    // The lane and the limit are written by hand, because drawFrame draws the HUD and advances no
    // drive. Station 150 is the middle of the road, where x is 0 and the car starts.
    DriveSession& s = *editor.drive;
    s.lane.road = road;
    s.lane.lane = 1;
    s.lane.s = 150.0f;
    s.lane.t = 1.75f;
    s.lane.travel = 1;
    s.lane.drivable = 1;
    s.speedLimit = 50.0f;
  }
  ~DriveHudTest() override {
    editor.endDrive();
    // The country is set outside the Editor, so without this the "US" of the miles test would
    // carry over into later tests.
    setCurrentCountry("");
  }
  void drawFrame() override { editor.uiDriveHud(); }
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Velocity is in metres per second: 55 km/h becomes 55 / 3.6 = 15.3.
  void driveAt(float kmh) { editor.drive->car.velocity = vec3(kmh / 3.6f, 0.0f, 0.0f); }
};

TEST_F(DriveHudTest, SpeedTurnsRedOnlyWellAboveTheLimit) {
  // With the limit at 50 the colour changes somewhere above 52 and at 55 at the latest.
  const std::pair<float, bool> cases[] = {{52.0f, false}, {55.0f, true}};
  for (const auto& [kmh, red] : cases) {
    driveAt(kmh);
    frame();
    // The speed, the limit's sign and the unit.
    EXPECT_TRUE(shows(std::to_string(int(kmh)) + "50km/h")) << drawn();
    const bool drawnRed = drawnInColour(*ImGui::GetBackgroundDrawList(), 255, 95, 80, 255).any();
    EXPECT_EQ(drawnRed, red) << kmh;
  }
  // The car still does 55 here, so the red goes because the limits are switched off, not because
  // it slowed down.
  editor.driveHud.showSpeedLimits = false;
  frame();
  EXPECT_FALSE(drawnInColour(*ImGui::GetBackgroundDrawList(), 255, 95, 80, 255).any());
}

TEST_F(DriveHudTest, MilesCountryShowsMphEverywhere) {
  setCurrentCountry("US");
  driveAt(80.0f);
  DriveSession& s = *editor.drive;
  s.autopilot = true;
  s.cruise = true;
  // 80 km/h is 49.7 mph, shown rounded as 50. The speed is stored in metres per second, while the
  // next limit is stored in km/h: 30 mph is 48.3.
  s.assistSpeed = 80.0f / 3.6f;
  s.assistNextLimit = 30.0f * 1.609344f;
  s.assistNextLimitIn = 240.0f;
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find("AUTOPILOT50mph"), std::string::npos) << text;
  // The distance to the next limit stays in metres even where speeds are in miles.
  EXPECT_NE(text.find("in240m"), std::string::npos);
  EXPECT_EQ(text.find("km/h"), std::string::npos);
  EXPECT_NE(text.find("mph"), std::string::npos);
}

TEST_F(DriveHudTest, LanePositionPanelOnlyWhenSwitchedOn) {
  frame();
  EXPECT_FALSE(shows("OpenDRIVE"));
  // The counter shows that the export behind the panel is not made while the panel is off.
  EXPECT_EQ(editor.driveHud.drivePositionExports, 0);
  editor.driveHud.showLanePosition = true;
  frame();
  frame();
  EXPECT_TRUE(shows("OpenDRIVEroad")) << drawn();
  // Lanes are counted from 0 in the map and from 1 on screen, so lane 1 reads as "lane 2 of 2".
  EXPECT_TRUE(shows("maproad" + std::to_string(road) + ",lane2of2"));
  // Two frames were drawn with the panel on but just one export was made: the second frame reused
  // it.
  EXPECT_EQ(editor.driveHud.drivePositionExports, 1);
}

TEST_F(DriveHudTest, KeyHelpGivesWayToTheReplaysState) {
  frame();
  EXPECT_TRUE(shows("W/SdriveA/DsteerSpacehandbrake"));
  DriveSession& s = *editor.drive;
  auto run = std::make_shared<AutopilotRun>();
  run->ok = true;
  run->samples.resize(2);
  // The last sample's time gives the replay's length, the 20.0 s in the line checked below.
  run->samples[1].time = 20.0f;
  DriveFinding f;
  f.serious = true;
  f.start = 5.0f;
  f.end = 6.0f;
  f.text = "Off the road at the bend.";
  run->verdict.findings = {f};
  s.replay = run;
  // One second before the finding starts at 5.0, its text is already on screen. At 9.0, three
  // seconds after its end, it is gone.
  s.replayTime = 4.0;
  s.replaySpeed = 0.25f;
  frame();
  EXPECT_FALSE(shows("W/Sdrive"));
  EXPECT_TRUE(shows("HIGHLIGHTSx0.254.0/20.0s")) << drawn();
  EXPECT_TRUE(shows("Offtheroadatthebend."));
  EXPECT_TRUE(shows("Spacepauseleft/right:findings"));
  s.replayTime = 9.0;
  frame();
  EXPECT_FALSE(shows("Offtheroadatthebend."));
}

}  // namespace
