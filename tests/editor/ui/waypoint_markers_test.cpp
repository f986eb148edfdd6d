// The drive's waypoint pins drawn without a window.
#include <gtest/gtest.h>
#include <imgui.h>

#include "drive/drive_session.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "support/draw_list_probe.h"
#include "support/drive_maps.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// A two-way road along x seen from the top, a drive on it and a map route
// of three waypoints on its lane 1.
struct WaypointMarkersTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  void SetUp() override {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    road = addStraightRoad(editor.network, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
                           twoLaneRoad());
    // No GL context is needed: the geometry is built but not sent to the GPU.
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    // A view 72 m high on 720 pixels gives 10 pixels a metre.
    editor.camera.orthoHalfHeight = 36.0f;
    Route r;
    r.name = "Route";
    // The road starts at x = -150, so these stations lie at x = -20, 0 and 20. At 10 pixels a
    // metre the pins are 200 pixels apart and cannot be taken for one another.
    for (float s : {130.0f, 150.0f, 170.0f}) r.points.push_back(LanePos{road, 1, s, 0.0f});
    editor.network.routes = {r};
    editor.navRouteIndex = 0;
    editor.startDrive(vec3(-100.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
  }
  void TearDown() override { editor.endDrive(); }
  DrawnColour pins() {
    // The markers go into the background draw list during the frame; afterwards only vertices in
    // the pins' blue are picked out of it.
    frame([&] { editor.drawWaypointMarkers(ImGui::GetBackgroundDrawList()); });
    return drawnInColour(*ImGui::GetBackgroundDrawList(), 120, 190, 255, 255);
  }
  vec2 pixelOf(float s) {
    vec2 p;
    // Station s lies at x = s - 150, and 1.75 is the same offset across the road at which the
    // drive starts. Seen straight down without perspective, the height of 2.2 does not move the
    // pixel.
    editor.worldToScreen(vec3(s - 150.0f, 2.2f, 1.75f), p);
    return p;
  }
};

}  // namespace

TEST_F(WaypointMarkersTest, OnlyTheWaypointsStillToReachGetPins) {
  struct Case {
    int32_t next;
    bool arrived, navigate;
    bool shown[3];
  };
  // With next at 2 the first two pins are gone; having arrived removes the last as well, and
  // without navigation none is drawn even though all three are still ahead.
  const Case cases[] = {{0, false, true, {true, true, true}},
                        {2, false, true, {false, false, true}},
                        {2, true, true, {false, false, false}},
                        {0, false, false, {false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "next " << c.next << " arrived " << c.arrived);
    // The drive's state is set by hand, so no driving has to be simulated.
    editor.drive->nextWaypoint = c.next;
    editor.drive->arrived = c.arrived;
    editor.navigate = c.navigate;
    // The disc's filled vertices lie on its 10 px rim.
    const DrawnColour drawn = pins();
    const float stations[] = {130.0f, 150.0f, 170.0f};
    // 11 pixels leaves one pixel of slack around the rim.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(drawn.near(pixelOf(stations[i]), 11.0f), c.shown[i]);
  }
}
