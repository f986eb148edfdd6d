/*
 * Checks the text shown for the point under the mouse, the choice of decal kinds and lane presets,
 * and the state collected for the hints. The readout tests share an Editor without a window, set a
 * hover, a mouse position or a map origin by hand, and ask cursorReadout() again after each change
 * with no frame run between. The FrameChoices tests build their own Editor, call one function and
 * compare the fields it leaves behind.
 */
#include "editor/frame_chrome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/country.h"
#include "model/lane_presets.h"

using namespace tarvane;

namespace {

struct ReadoutTest : testing::Test {
  Editor editor{nullptr};

  // The mouse sits at the centre of the 800 x 600 view and the camera looks steeply down at the
  // origin, so the ray through the mouse meets the ground even when a test sets no hover.
  void SetUp() override {
    editor.viewportSize = vec2(800.0f, 600.0f);
    editor.mousePos = vec2(400.0f, 300.0f);
    editor.camera.target = vec3(0.0f);
    editor.camera.pitch = 1.2f;
    editor.camera.distance = 50.0f;
  }
  void hoverAt(vec3 p) {
    editor.hover.kind = ItemRoad;
    editor.hover.id = 1;
    editor.hover.point = p;
  }
};

}  // namespace

TEST_F(ReadoutTest, PlainMapShowsXZAndHeightOfTheHoveredPoint) {
  hoverAt(vec3(12.5f, 0.0f, -3.25f));
  EXPECT_EQ(editor.cursorReadout(), "x 12.50  z -3.25  height 0.00 m");
}

TEST_F(ReadoutTest, WithoutAHoverTheGroundUnderTheMouseIsRead) {
  const std::string text = editor.cursorReadout();
  // rfind with position 0 matches only at the start of the text, so this is a prefix test; the
  // coordinates themselves are left open.
  EXPECT_EQ(text.rfind("x ", 0), 0u) << text;
  EXPECT_NE(text.find("height 0.00 m"), std::string::npos) << text;
  // Looking up at the sky there is no ground.
  editor.camera.pitch = 0.05f;
  // At pitch 0.05 the view is under 3 degrees from level, so a ray through the top row passes over
  // the horizon.
  editor.mousePos = vec2(400.0f, 0.0f);
  EXPECT_EQ(editor.cursorReadout(), "");
}

TEST_F(ReadoutTest, EmptyOverTheInterfaceAndInTheProjectView) {
  hoverAt(vec3(1.0f, 0.0f, 1.0f));
  editor.uiHasMouse = true;
  EXPECT_EQ(editor.cursorReadout(), "");
  editor.uiHasMouse = false;
  editor.mode = ModeProject;
  EXPECT_EQ(editor.cursorReadout(), "");
}

TEST_F(ReadoutTest, GeoreferencedMapsAddTheEarthPosition) {
  GeoOrigin& geo = editor.network.geoOrigin;
  geo.valid = true;
  geo.lat = 48.1;
  geo.lon = -3.5;
  geo.crs = 1;  // UTM
  geo.vdatum = 1;
  geo.height0 = 100.0;
  hoverAt(vec3(0.0f, 2.0f, 0.0f));
  const std::string utm = editor.cursorReadout();
  // The bytes C2 B0 are the degree sign in UTF-8. The hovered point lies on the origin in x and z,
  // so latitude and longitude are the origin's own, and -3.5 prints as 3.5 W.
  EXPECT_EQ(utm.rfind("48.100000\xC2\xB0 N  3.500000\xC2\xB0 W   ", 0), 0u) << utm;
  EXPECT_NE(utm.find(" E  "), std::string::npos) << utm;
  // The height is the origin's 100 m plus the point's 2 m.
  EXPECT_NE(utm.find(" N   102.00 m ellipsoid"), std::string::npos) << utm;

  geo.crs = 0;
  geo.vdatum = 2;
  hoverAt(vec3(10.0f, 0.0f, -4.0f));
  const std::string local = editor.cursorReadout();
  EXPECT_NE(local.find("   x 10.00  z -4.00   100.00 m local"), std::string::npos) << local;
  geo.vdatum = 0;
  EXPECT_NE(editor.cursorReadout().find(" m MSL"), std::string::npos);
}

TEST(FrameChoices, PickingBikeTakesItsShortLength) {
  Editor editor(nullptr);
  chooseDecalKind(editor, 8);
  EXPECT_EQ(editor.decalKind, 8);
  EXPECT_FLOAT_EQ(editor.decalLength, 1.6f);
  // The count is one past the last kind.
  chooseDecalKind(editor, kDecalKindCount);  // no such kind: nothing changes
  EXPECT_EQ(editor.decalKind, 8);
  EXPECT_FLOAT_EQ(editor.decalLength, 1.6f);
}

TEST(FrameChoices, PresetUnderLeftHandTrafficIsTurnedRound) {
  const std::vector<Profile> presets = builtinLanePresets();
  const auto it = std::find_if(presets.begin(), presets.end(),
                               [](const Profile& p) { return p.name == "Residential + parking"; });
  ASSERT_NE(it, presets.end());
  std::vector<int32_t> dirs;
  for (const ProfileLane& lane : it->lanes) dirs.push_back(lane.dir);

  Editor editor(nullptr);
  chooseLanePreset(editor, *it);
  std::vector<int32_t> kept;
  for (const ProfileLane& lane : editor.drawProfile().lanes) kept.push_back(lane.dir);
  EXPECT_EQ(kept, dirs);
  EXPECT_EQ(editor.drawProfile().name, it->name);

  editor.network.country = "GB";
  ASSERT_TRUE(findCountry("GB").drivesLeft);
  chooseLanePreset(editor, *it);
  std::vector<int32_t> turned;
  for (const ProfileLane& lane : editor.drawProfile().lanes) turned.push_back(lane.dir);
  EXPECT_EQ(turned, std::vector<int32_t>(dirs.rbegin(), dirs.rend()));
  // A preset that reads the same from both ends would meet the check above without being turned,
  // so the two orders must differ.
  EXPECT_NE(turned, dirs);
  EXPECT_TRUE(editor.drawProfile().sameLanes(adaptProfileToCountry(*it, findCountry("GB"))));
}

TEST(FrameChoices, HintStateReadsTheEditor) {
  Editor editor(nullptr);
  editor.tool = ToolBarriers;
  editor.pendingSpan.active = true;
  editor.waterTool.fillActive = true;
  editor.roadDraw.drawing = true;
  editor.mode = ModeView;
  const HintState s = hintState(editor);
  EXPECT_EQ(s.mode, ModeView);
  EXPECT_EQ(s.tool, ToolBarriers);
  EXPECT_TRUE(s.spanPending);
  EXPECT_TRUE(s.fillPreview);
  EXPECT_TRUE(s.drawing);
}
