/*
 * Checks the editor's own state without a window or renderer: start-up folders, camera framing,
 * the 2D view, highlights, frame settings, the wait between frames and rebuild marking. Tests set
 * public fields or add items to the network, call one function and read what it leaves in the
 * editor or returns. Where a road is needed, a helper builds it along x from the origin and brings
 * the geometry cache up to date, so expected camera targets can be read straight from its length.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <glm/trigonometric.hpp>

#include "editor/status_selection_modes.h"
#include "model/lane_presets.h"
#include "shell/user_paths.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A windowless Editor: no renderer, nothing uploaded.
struct EditorTest : testing::Test {
  Editor editor{nullptr};

  // Adds two new nodes on each call. The update at the end empties the rebuild queue, which the
  // dirty-marking test relies on.
  uint32_t straightRoad(float length) {
    const uint32_t a = editor.network.addNode(vec3(0.0f));
    const uint32_t b = editor.network.addNode(vec3(length, 0.0f, 0.0f));
    const uint32_t road = editor.network.addRoad(a, b, Profile{});
    editor.geoCache.update(editor.network);
    return road;
  }
};

}  // namespace

TEST_F(EditorTest, FreshEditorHasNoDocumentAndNoRequest) {
  EXPECT_FALSE(editor.hasDocument);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.request, RequestNone);
  EXPECT_FALSE(editor.geoCache.gpuUpload);
  EXPECT_EQ(editor.snapshotListPath, "\x01");
  EXPECT_EQ(editor.selected, ItemRef{});
  // No hit yet is kept as a huge distance, not as zero.
  EXPECT_FLOAT_EQ(editor.hover.dist, 1e30f);
}

TEST_F(EditorTest, InitWithoutSettingsUsesTheResourceRoot) {
  TempFolder root;
  // A camera variable left in the caller's environment must not disturb the default distance
  // checked at the end.
  unsetenv("TARVANE_CAM");
  editor.init(root.str());
  EXPECT_EQ(editor.mapsFolder, root / "scenes");
  EXPECT_EQ(editor.exportFolder, root / "export");
  // The folder must exist on disk once init returns, not merely be named.
  EXPECT_TRUE(std::filesystem::is_directory(editor.mapsFolder));
  EXPECT_EQ(std::string(editor.pathBuffer), root / "scenes/Untitled map.json");
  EXPECT_EQ(editor.roadDraw.drawTemplate.profile.name, builtinLanePresets().front().name);
  EXPECT_FLOAT_EQ(editor.camera.distance, 90.0f);
}

TEST_F(EditorTest, InitWithSettingsUsesTheUserFolders) {
  TempFolder home;
  AppConfig config;
  config.paths.maps = home / "Documents/Maps";
  config.paths.documents = home / "Documents";
  config.settings.linework = true;
  config.settings.sunAzimuth = 120.0f;
  // Has to be set before init, which takes folders and settings through this pointer. The root
  // passed to init then no longer decides where maps and exports go.
  editor.appConfig = &config;
  editor.init(home / "root");
  EXPECT_EQ(editor.mapsFolder, config.paths.maps);
  // No export folder is configured, so it is derived as Exports inside the documents folder.
  EXPECT_EQ(editor.exportFolder, home / "Documents/Exports");
  EXPECT_TRUE(editor.linework);
  EXPECT_FLOAT_EQ(editor.renderSettings.sunAzimuth, 120.0f);
}

TEST_F(EditorTest, CameraFromEnvironmentNeedsSixNumbers) {
  // Three numbers are too few, so the whole value is ignored and the camera keeps 90 m and 35
  // degrees.
  setenv("TARVANE_CAM", "1,2,3", 1);
  editor.cameraFromEnv();
  EXPECT_FLOAT_EQ(editor.camera.distance, 90.0f);
  EXPECT_FLOAT_EQ(editor.camera.yaw, glm::radians(35.0f));

  // The last three numbers are yaw, pitch and distance. Angles are given in degrees and stored in
  // radians, so 90 becomes pi / 2 and 45 becomes pi / 4.
  setenv("TARVANE_CAM", "0,0,0,90,45,100", 1);
  editor.cameraFromEnv();
  // The environment belongs to the whole process, so the variable would otherwise reach later
  // tests.
  unsetenv("TARVANE_CAM");
  EXPECT_NEAR(editor.camera.yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(editor.camera.pitch, M_PI / 4, 1e-6);
  EXPECT_FLOAT_EQ(editor.camera.distance, 100.0f);
}

TEST_F(EditorTest, FramingDistanceFollowsTheSelection) {
  const uint32_t longRoad = straightRoad(100.0f);
  struct Case {
    ItemRef selected;
    float distance;
    float targetX;
  };
  // The pointer stays valid through the loop because framing adds no roads.
  const Road* road = editor.network.findRoad(longRoad);
  // The road runs from x = 0 to 100, so its end node is framed at 100 and the road at its middle,
  // 50. A curve point is framed like its whole road.
  const Case cases[] = {
      {{ItemNode, road->b, -1}, 64.0f, 100.0f},
      {{ItemRoad, longRoad, -1}, 112.0f, 50.0f},
      {{ItemCurvePoint, longRoad, 0}, 112.0f, 50.0f},
      // A missing item frames the origin at its kind's distance.
      {{ItemNode, 999, -1}, 64.0f, 0.0f},
      {{ItemProp, 999, -1}, 40.0f, 0.0f},
      // Nothing selected: every node, at least 60 m away.
      {{}, 96.0f, 50.0f},
  };
  for (const Case& c : cases) {
    editor.selected = c.selected;
    editor.frameSelection();
    EXPECT_NEAR(editor.camera.distance, c.distance, 0.01f) << c.selected.kind;
    EXPECT_NEAR(editor.camera.target.x, c.targetX, 0.01f) << c.selected.kind;
  }
}

TEST_F(EditorTest, FramingAShortRoadKeepsAMinimumDistance) {
  editor.selected = {ItemRoad, straightRoad(10.0f), -1};
  editor.frameSelection();
  // A 100 m road is framed from 112 m. The same proportion would put the camera 11.2 m from this
  // one, so the lower limit of 48 m applies.
  EXPECT_NEAR(editor.camera.distance, 48.0f, 0.01f);
}

TEST_F(EditorTest, FramingNothingOnAnEmptyMapLeavesTheCamera) {
  editor.camera.target = vec3(5.0f, 6.0f, 7.0f);
  editor.camera.distance = 33.0f;
  // With no selection and no nodes there is nothing to frame, so target and distance must both
  // survive.
  editor.frameSelection();
  EXPECT_EQ(editor.camera.target, vec3(5.0f, 6.0f, 7.0f));
  EXPECT_FLOAT_EQ(editor.camera.distance, 33.0f);
}

TEST_F(EditorTest, FramingInThe2DViewZoomsThePlanAndNothingSelectedShowsTheWholeMap) {
  const uint32_t longRoad = straightRoad(100.0f);
  const struct {
    const char* name;
    vec2 viewport;
    ItemRef selected;
  } cases[] = {
      {"wide window, nothing", vec2(1600.0f, 800.0f), {}},
      {"tall window, nothing", vec2(600.0f, 1000.0f), {}},
      {"a road", vec2(1600.0f, 800.0f), {ItemRoad, longRoad, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A map area of 1024 x 512 m whose corner is away from the origin.
    Terrain& t = editor.network.terrain;
    t.resize(1024.0f, 512.0f);
    t.originX = 300.0f;
    t.originZ = -900.0f;
    editor.viewportSize = c.viewport;
    editor.setTopView(true);
    // Starts each case from a wrong zoom and target, so a result left by the case before cannot
    // pass.
    editor.camera.orthoHalfHeight = 5.0f;
    editor.camera.target = vec3(0.0f);
    editor.selected = c.selected;
    editor.frameSelection();
    const float half = editor.camera.orthoHalfHeight;
    const float aspect = c.viewport.x / c.viewport.y;
    if (c.selected.kind == ItemNone) {
      EXPECT_NEAR(editor.camera.target.x, 300.0f + 512.0f, 0.5f);
      EXPECT_NEAR(editor.camera.target.z, -900.0f + 256.0f, 0.5f);
      // All of it in view, and not lost in a larger one.
      EXPECT_GE(half, 256.0f);
      // Half the visible width is the half height times the aspect. The 600 x 1000 window has an
      // aspect of 0.6, so showing 512 m to each side takes a half height of at least 853 m, far
      // more than the 256 m the depth needs.
      EXPECT_GE(half * aspect, 512.0f);
      // The smaller ratio belongs to the side that limits the zoom, and only that side has to fit
      // closely. The other may have plenty of room.
      EXPECT_LT(std::min(half / 256.0f, half * aspect / 512.0f), 1.2f);
    } else {
      EXPECT_NEAR(editor.camera.target.x, 50.0f, 0.01f);
      // A selected road must appear as large as in the 3D view: this is the half height a
      // perspective camera sees at the framing distance.
      EXPECT_NEAR(half, std::tan(editor.camera.fov * 0.5f) * editor.camera.distance, 0.01f);
    }
    // Switching on a view that is already on does nothing, so it is switched off for the next case
    // to enter it anew.
    editor.setTopView(false);
  }
}

TEST_F(EditorTest, TopLevelRoundsUpAboveTheHighestItem) {
  EXPECT_FLOAT_EQ(editor.topLevel(), 5.0f);
  editor.network.addNode(vec3(0.0f, 12.3f, 0.0f));
  EXPECT_FLOAT_EQ(editor.topLevel(), 20.0f);
  // A separate editor keeps the node above out of the result. At the same height of 12.3 m a node
  // gives 20 and a prop 30, so props get more room above their position.
  Editor withProp(nullptr);
  Prop prop;
  prop.pos = vec3(0.0f, 12.3f, 0.0f);
  withProp.network.props.push_back(prop);
  EXPECT_FLOAT_EQ(withProp.topLevel(), 30.0f);
}

TEST_F(EditorTest, LeavingThe2DViewRestoresTheAngles) {
  const Camera before = editor.camera;
  editor.setTopView(true);
  EXPECT_TRUE(editor.camera.topView);
  EXPECT_FLOAT_EQ(editor.camera.yaw, 0.0f);
  EXPECT_FLOAT_EQ(editor.planLevel, 5.0f);
  EXPECT_EQ(editor.statusText,
            "2D view: WASD pans, Up/Down arrows change the level (5 m), B returns to 3D");
  editor.setTopView(true);  // already on: nothing changes
  // A second entry that saved again would store the 2D yaw of 0 over the angle to restore.
  EXPECT_FLOAT_EQ(editor.savedYaw, before.yaw);

  editor.setTopView(false);
  EXPECT_FALSE(editor.camera.topView);
  EXPECT_FLOAT_EQ(editor.camera.yaw, before.yaw);
  EXPECT_FLOAT_EQ(editor.camera.pitch, before.pitch);
  EXPECT_FLOAT_EQ(editor.camera.fov, before.fov);
  // The distance is worked out again from the 2D zoom and not simply restored, hence the
  // tolerance.
  EXPECT_NEAR(editor.camera.distance, before.distance, 1e-3f);
  EXPECT_EQ(editor.statusText, "3D view");

  editor.setTopView(true);
  // Converted back, so small a half height would put the camera very close, so leaving the view
  // stops at 10 m.
  editor.camera.orthoHalfHeight = 1.0f;  // zoomed far in
  editor.setTopView(false);
  EXPECT_FLOAT_EQ(editor.camera.distance, 10.0f);
}

TEST_F(EditorTest, HighlightFollowsSelectionAndHover) {
  const uint32_t road = straightRoad(50.0f);
  Pier pier;
  pier.id = 77;
  pier.road = road;
  editor.network.piers.push_back(pier);

  // Selecting a pier highlights the road that carries it. Id 78 matches no pier, so the result is
  // 0, meaning no road.
  editor.selected = {ItemPier, 77, -1};
  EXPECT_EQ(frameHighlight(editor).selectedRoad, road);
  editor.selected = {ItemPier, 78, -1};
  EXPECT_EQ(frameHighlight(editor).selectedRoad, 0u);

  editor.hover.kind = ItemNode;
  editor.hover.id = 1;
  EXPECT_EQ(frameHighlight(editor).hoveredNode, 1u);
  // The hover itself stays set throughout. Only the tool and mode decide whether it shows: hidden
  // while drawing roads and in view mode, shown while placing signs.
  editor.tool = ToolRoads;
  editor.roadsMode = RoadsDraw;
  EXPECT_EQ(frameHighlight(editor).hoveredNode, 0u);
  editor.roadsMode = RoadsSigns;
  EXPECT_EQ(frameHighlight(editor).hoveredNode, 1u);
  editor.mode = ModeView;
  EXPECT_EQ(frameHighlight(editor).hoveredNode, 0u);
}

TEST_F(EditorTest, FrameSettingsCarryTheViewState) {
  editor.gridSize = 5.0f;
  editor.setTopView(true);
  editor.linework = true;
  RenderSettings frame = frameSettings(editor, 12.0);
  // The grid size is also written back into the editor's own render settings, so the call changes
  // more than the copy it returns.
  EXPECT_FLOAT_EQ(editor.renderSettings.gridSize, 5.0f);
  EXPECT_FLOAT_EQ(frame.time, 12.0f);
  EXPECT_TRUE(frame.clipOn);
  EXPECT_FLOAT_EQ(frame.clipY, editor.planLevel);
  EXPECT_TRUE(frame.linework);
  EXPECT_TRUE(frame.grid);
  EXPECT_FALSE(frame.blueprintDark);
  editor.mode = ModeView;
  EXPECT_FALSE(frameSettings(editor, 0.0).grid);
}

TEST_F(EditorTest, WaitTimeoutFollowsWhatIsMoving) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and get their editor
    // as an argument.
    void (*setup)(Editor&);
    double seconds;
  };
  const Case cases[] = {
      {"a scenario plays", [](Editor& e) { e.timelinePlaying = true; }, 0.0},
      {"the drop-car click is armed, Linework on",
       [](Editor& e) {
         // Linework alone gives 0.25 s. Both flags together must give 0, so the armed click wins.
         e.dropCarArmed = true;
         e.linework = true;
       },
       0.0},
      {"a signal preview plays",
       [](Editor& e) {
         e.signalPreviewPlaying = true;
         // The preview counts only while the Junction Editor has a node. The next case leaves it
         // at 0 and falls back to the idle wait.
         e.junctionEditor.node = 1;
       },
       1.0 / 30.0},
      {"a signal preview flag with the Junction Editor closed",
       [](Editor& e) { e.signalPreviewPlaying = true; }, 0.25},
      {"Linework", [](Editor& e) { e.linework = true; }, 0.25},
      {"Semantic over built terrain",
       [](Editor& e) {
         // Built terrain alone asks for 30 frames a second, and the Semantic look cancels that.
         e.semanticLook = true;
         e.geoCache.waterTiles.resize(4);
       },
       0.25},
      {"built terrain tiles", [](Editor& e) { e.geoCache.waterTiles.resize(4); }, 1.0 / 30.0},
      {"idle", [](Editor&) {}, 0.25},
  };
  for (const Case& c : cases) {
    // A new editor for each case keeps flags from adding up across the table.
    Editor e(nullptr);
    c.setup(e);
    EXPECT_EQ(e.waitTimeout(), c.seconds) << c.name;
    e.geoCache.waterTiles.clear();
  }
}

TEST_F(EditorTest, MarkRoadDirtyQueuesTheRoadAndItsEnds) {
  const uint32_t road = straightRoad(40.0f);
  // Makes sure the queue is empty first, so the entries found below come from markRoadDirty alone.
  ASSERT_FALSE(editor.geoCache.needsRebuild());
  editor.markRoadDirty(road);
  const Road* r = editor.network.findRoad(road);
  EXPECT_TRUE(editor.geoCache.dirtyRoads.count(road));
  EXPECT_TRUE(editor.geoCache.dirtyNodes.count(r->a));
  EXPECT_TRUE(editor.geoCache.dirtyNodes.count(r->b));
  EXPECT_TRUE(editor.geoCache.decalsDirty);
}
