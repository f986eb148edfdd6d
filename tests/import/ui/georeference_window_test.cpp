/*
 * Drives the georeferencing window through simulated mouse and keyboard input and checks what the
 * document, the undo list and the drawn text make of it. The fixture draws the interface one frame
 * at a time, so a change made directly to the network shows after the next frame, and input is
 * followed by a frame before its effect is read. Items are found by a path of window name, ID
 * scopes and label. Most tests compare the undo count from just before an action with the count
 * after it, since setup such as adding an underlay may take steps of its own.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "editor/document_fixture.h"
#include "import/underlay_fixtures.h"
#include "kit/ui/theme.h"
#include "render/rgba_image.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Georeference window of a windowless Editor, tall enough to show all
// of itself, one frame at a time.
struct GeoreferenceWindowTest : DocumentTest, UiFixture {
  // Held for the life of the fixture, so that asking for a file opens the path modal drawn by
  // ImGui, which a test can type into, and no native dialog waits for a user.
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", std::string("1")};

  // The fonts must be built before the first frame, which ImGui refuses to start without them.
  // Enter is mapped because typeInto ends an edit with it.
  GeoreferenceWindowTest() {
    ui.buildFonts();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.DisplaySize = ImVec2(1280.0f, 1500.0f);
    applyTheme(true, false);
    GeoOrigin& g = editor.network.geoOrigin;
    g.valid = true;
    g.lat = 48.2;
    g.lon = 16.37;
    editor.georeferenceOpen = true;
    // ImGui finds a window by name once it has been drawn, so this frame creates the window, and
    // the one after the move and resize lays it out at its new place. The calls reach the override
    // of drawFrame below because the object already has this type in its constructor's body.
    frame();
    ImGui::SetWindowPos("Georeference", ImVec2(0.0f, 0.0f));
    ImGui::SetWindowSize("Georeference", ImVec2(760.0f, 1480.0f));
    frame();
  }
  bool wholeInterface = false;  // the menus too
  void drawFrame() override {
    if (wholeInterface)
      editor.uiRoot();
    else
      editor.uiGeoreference();
  }
  // The first underlay's "m / px" field, whose label holds a '/': swept for by
  // its id, as find does.
  std::optional<ImVec2> findScaleField() {
    ImGuiWindow* window = ImGui::FindWindowByName("Georeference");
    if (!window) return std::nullopt;
    // ImGui seeds an item's ID with that of the enclosing scope: the window, then the scope "0" of
    // the first underlay, then the label.
    const ImGuiID id = ImHashStr("m / px", 0, ImHashStr("0", 0, window->ID));
    // The steps of 6 and 24 pixels have to stay smaller than the field, or the sweep could jump
    // over it.
    for (float y = window->Pos.y + 4.0f; y < window->Pos.y + window->Size.y; y += 6.0f)
      for (float x = window->Pos.x + 12.0f; x < window->Pos.x + window->Size.x; x += 24.0f) {
        frameAt(ImVec2(x, y));
        if (GImGui->HoveredId == id) return ImVec2(x, y);
      }
    return std::nullopt;
  }
  // drawn() gives the text without its spaces, so callers write "UTMzone33N" for "UTM zone 33N".
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Types into a field (a drag field takes typing after a ctrl-click) and
  // ends with Enter.
  void typeInto(const std::string& path, const char* text, bool drag = false) {
    const std::optional<ImVec2> at = find(path);
    // A failed ASSERT leaves this helper but not the test that called it, so the path is printed
    // to tell which field was missing.
    ASSERT_TRUE(at) << path;
    // Ctrl is held for the click alone: ImGui's text fields ignore typed characters while it is
    // down.
    ui.ctrl = drag;
    click(*at);
    ui.ctrl = false;
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
    key(GLFW_KEY_ENTER);
    frame();
  }
  // Writes a plain image of w x h pixels into the test's home directory and returns its path. It
  // uses EXPECT because ASSERT needs a function that returns void.
  std::string png(const std::string& name, int w, int h) {
    const std::string path = home / name;
    EXPECT_TRUE(RgbaImage::filled(w, h, 90, 120, 150).savePng(path));
    return path;
  }
};

}  // namespace

TEST_F(GeoreferenceWindowTest, TypedValuesAreClampedEachEditOneUndoStep) {
  // With crs 1 the window has the UTM zone field that the third case types into, and the frame
  // draws it before the first search.
  editor.network.geoOrigin.crs = 1;
  frame();
  const GeoOrigin& g = editor.network.geoOrigin;
  struct Case {
    const char* path;
    const char* text;
    bool drag;
    // The bound itself is expected, so an exact comparison holds: 88 becomes 84, -200 becomes
    // -180, zone 75 becomes 60, and a map scale of 0 becomes 1e-6, which keeps it positive.
    double expected;
    double (*read)(const GeoOrigin&);
  } cases[] = {
      {"Georeference/Latitude/", "88", false, 84.0, [](const GeoOrigin& o) { return o.lat; }},
      {"Georeference/Longitude/", "-200", false, -180.0, [](const GeoOrigin& o) { return o.lon; }},
      {"Georeference/Zone (0: automatic)/", "75", false, 60.0,
       [](const GeoOrigin& o) { return double(o.utmZone); }},
      {"Georeference/Map scale", "0", true, 1e-6, [](const GeoOrigin& o) { return o.scale; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t steps = editor.undoStepCount();
    // Cleared for each case, so that one edit's flag can't stand in for the next one's.
    editor.dirty = false;
    typeInto(c.path, c.text, c.drag);
    EXPECT_EQ(c.read(g), c.expected);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_TRUE(editor.dirty);
  }
}

TEST_F(GeoreferenceWindowTest, EveryFieldIsOneStepThatUndoes) {
  editor.network.geoOrigin.crs = 1;
  // An explicit starting zone gives the second case a value that 12 differs from and that undo
  // must bring back.
  editor.network.geoOrigin.utmZone = 33;
  editor.addUnderlay(png("site.png", 8, 6));
  frame();
  const Network& map = editor.network;
  struct Case {
    const char* path;
    const char* text;
    bool drag;
    // Reads afresh from the network each time instead of keeping a reference to an underlay, as
    // undo may replace the elements of that vector.
    double (*read)(const Network&);
  } cases[] = {
      {"Georeference/Latitude/", "47.5", false, [](const Network& m) { return m.geoOrigin.lat; }},
      {"Georeference/Zone (0: automatic)/", "12", false,
       [](const Network& m) { return double(m.geoOrigin.utmZone); }},
      {"Georeference/Map north", "12", true, [](const Network& m) { return m.geoOrigin.north; }},
      {"Georeference/Map scale", "2", true, [](const Network& m) { return m.geoOrigin.scale; }},
      {"Georeference/Height of map 0", "30", true,
       [](const Network& m) { return m.geoOrigin.height0; }},
      {"Georeference/0/rotation", "90", true,
       [](const Network& m) { return m.underlays[0].affine[1]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const double before = c.read(map);
    const size_t steps = editor.undoStepCount();
    typeInto(c.path, c.text, c.drag);
    // Asks merely for a change; the clamped values have their own test above.
    EXPECT_NE(c.read(map), before);
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    editor.undo();
    EXPECT_EQ(c.read(map), before);
    // Draws the restored value before the next case searches for its field.
    frame();
  }
}

TEST_F(GeoreferenceWindowTest, UntickingIsOneStepThatUndoTakesBack) {
  ASSERT_TRUE(clickItem("Georeference/This map is georeferenced"));
  EXPECT_FALSE(editor.network.geoOrigin.valid);
  // The fixture wrote the origin straight into the network, which takes no step, so the count
  // starts from 0.
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("Givethemapaplaceon")) << drawn();
  editor.undo();
  EXPECT_TRUE(editor.network.geoOrigin.valid);
}

TEST_F(GeoreferenceWindowTest, TheUtmZoneAndItsHemisphere) {
  editor.network.geoOrigin.crs = 1;
  frame();
  // Longitude 16.37 lies in zone floor((16.37 + 180) / 6) + 1 = 33. The EPSG code is 32600 plus
  // the zone in the north and 32700 plus the zone in the south, hence 32633 here and 32733 below.
  EXPECT_TRUE(shows("UTMzone33N(EPSG:32633)")) << drawn();
  EXPECT_FALSE(find("Georeference/South")) << "zone 0 follows the latitude";
  editor.network.geoOrigin.utmZone = 33;
  frame();
  ASSERT_TRUE(clickItem("Georeference/South"));
  EXPECT_TRUE(editor.network.geoOrigin.utmSouth);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  frame();
  EXPECT_TRUE(shows("UTMzone33S(EPSG:32733)")) << drawn();
}

TEST_F(GeoreferenceWindowTest, ConvertingTheOriginGivesMapZero) {
  // The same coordinates as the origin set by the fixture, so the offset on the map is zero on
  // both axes.
  editor.georeference.convLat = 48.2;
  editor.georeference.convLon = 16.37;
  frame();
  EXPECT_TRUE(shows("mapx0.00z0.00projected")) << drawn();
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(GeoreferenceWindowTest, AtTheSelectedPointNeedsANode) {
  const uint32_t node = editor.network.addNode(vec3(40.0f, 1.0f, -25.0f));
  // The greyed button is still found and clicked, so clickItem succeeds; the undo count shows that
  // the click did nothing.
  ASSERT_TRUE(clickItem("Georeference/At the selected point"));
  EXPECT_EQ(editor.undoStepCount(), 0u) << "greyed without a selected node";
  editor.selected = ItemRef{ItemNode, node};
  frame();
  ASSERT_TRUE(clickItem("Georeference/At the selected point"));
  // The node was at (40, 1, -25): the map moves by -40 in x and +25 in z, and the height stays.
  EXPECT_EQ(editor.network.findNode(node)->pos, vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(editor.statusText, "The simulation origin is now at the selected point");
}

TEST_F(GeoreferenceWindowTest, AnUnderlayAddedThroughThePathModal) {
  EXPECT_TRUE(shows("Addfromafile...")) << drawn();
  ASSERT_TRUE(clickItem("Georeference/addunder/##b"));
  frame();
  ASSERT_TRUE(windowOpen("Add an underlay"));
  // Typed without a click on the field, so this also relies on the modal giving its path field the
  // keyboard focus when it opens.
  ImGui::GetIO().AddInputCharactersUTF8(png("site.png", 8, 6).c_str());
  frame();
  ASSERT_TRUE(clickItem("Add an underlay/Open"));
  frame();
  ASSERT_EQ(editor.network.underlays.size(), 1u);
  EXPECT_TRUE(shows("site.pngimage")) << drawn();
  EXPECT_TRUE(shows("opacity0.70")) << drawn();
}

TEST_F(GeoreferenceWindowTest, ATypedRotationTurnsAboutTheMiddle) {
  editor.addUnderlay(png("site.png", 8, 6));
  frame();
  // A copy, as the edit overwrites the affine in place.
  const std::array<double, 6> before = editor.network.underlays[0].affine;
  const size_t steps = editor.undoStepCount();
  typeInto("Georeference/0/rotation", "90", true);
  const std::array<double, 6>& a = editor.network.underlays[0].affine;
  EXPECT_NEAR(a[1], 0.0, 1e-6);
  EXPECT_NEAR(a[4], 1.0, 1e-6) << "columns run along +z";
  EXPECT_NEAR(a[2], -1.0, 1e-6);
  // The affine maps column c and row r to x = m[0] + m[1] c + m[2] r and z = m[3] + m[4] c + m[5]
  // r; (4, 3) is the middle of 8 x 6 pixels. A quarter turn of {x0, 1, 0, z0, 0, 1} that keeps
  // this point has to move the corner to (x0 + 7, z0 - 1).
  auto middle = [](const std::array<double, 6>& m) {
    return std::pair(m[0] + m[1] * 4 + m[2] * 3, m[3] + m[4] * 4 + m[5] * 3);
  };
  EXPECT_NEAR(middle(a).first, middle(before).first, 1e-4);
  EXPECT_NEAR(middle(a).second, middle(before).second, 1e-4);
  EXPECT_TRUE(editor.network.underlays[0].note.empty());
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(GeoreferenceWindowTest, ADragOfTheScaleIsOneUndoStep) {
  editor.addUnderlay(png("site.png", 8, 6));
  frame();
  const std::optional<ImVec2> at = findScaleField();
  ASSERT_TRUE(at);
  const size_t steps = editor.undoStepCount();
  frameAt(*at, true);
  // Five moves with the button held each may change the scale, yet they have to share one step.
  // The last one ends at +100 pixels, where the button is then released without moving further.
  for (int i = 1; i <= 5; ++i) frameAt(ImVec2(at->x + 20.0f * float(i), at->y), true);
  frameAt(ImVec2(at->x + 100.0f, at->y), false);
  const std::array<double, 6>& a = editor.network.underlays[0].affine;
  // The length of the column vector is the scale in metres per pixel, whatever the rotation.
  EXPECT_GT(std::hypot(a[1], a[4]), 1.01);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(GeoreferenceWindowTest, ApplyingAModelOffTheGridSetsNothingButTakesAStep) {
  // 4 x 2 heights of 16 bits in EPSG:25832, 300 km away from the map.
  std::vector<uint8_t> samples;
  // Little-endian like the TiffBuild below, whose byte order doesn't reach into the samples.
  for (int i = 0; i < 8; ++i) tiffPutSample(samples, uint16_t(500 + i), false);
  TiffBuild tiff = tiffImage(4, 2, 16, 1, samples);
  // Pixel (0, 0) lies at easting 300000 and northing 5000000, with pixels of 10 m. The last field
  // holds the GeoTIFF keys: a head announcing two keys, then 1024 = 1 for a projected system and
  // 3072 = 25832 for which one.
  tiff.set(33922, 12, {0, 0, 0, 300000, 5000000, 0})
      .set(33550, 12, {10, 10, 0})
      .set(34735, 3, {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 25832});
  writeUnderlayBytes(home / "dem.tif", tiff.bytes());
  editor.addUnderlay(home / "dem.tif");
  ASSERT_EQ(editor.network.underlays.size(), 1u) << editor.statusText;
  ASSERT_EQ(editor.network.underlays[0].kind, 1);
  frame();
  const size_t steps = editor.undoStepCount();
  ASSERT_TRUE(clickItem("Georeference/0/Apply to the terrain"));
  EXPECT_EQ(editor.statusText,
            "0 terrain points set from dem.tif (roads keep their heights; undo to take it back)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  // The step is taken although no terrain point changed.
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(GeoreferenceWindowTest, RemoveAndVisibility) {
  editor.addUnderlay(png("a.png", 8, 6));
  editor.addUnderlay(png("b.png", 8, 6));
  frame();
  const size_t steps = editor.undoStepCount();
  ASSERT_TRUE(clickItem("Georeference/0/##vis"));
  EXPECT_FALSE(editor.network.underlays[0].visible);
  EXPECT_EQ(editor.undoStepCount(), steps) << "no undo step";
  ASSERT_TRUE(clickItem("Georeference/0/Remove"));
  ASSERT_EQ(editor.network.underlays.size(), 1u);
  // Removing the first underlay moves the second down to index 0.
  EXPECT_EQ(editor.network.underlays[0].name, "b.png");
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}

TEST_F(GeoreferenceWindowTest, TheMapMenuTogglesTheWindow) {
  wholeInterface = true;
  editor.georeferenceOpen = false;
  ImGui::SetWindowPos("Georeference", ImVec2(300.0f, 100.0f));  // clear of the menu bar
  frame();
  EXPECT_FALSE(windowOpen("Georeference"));
  // The same entry first opens the window and then closes it.
  for (const bool open : {true, false}) {
    ASSERT_TRUE(openMenu("Map"));
    ASSERT_TRUE(clickEntry("Georeference..."));
    frame();
    EXPECT_EQ(editor.georeferenceOpen, open);
    EXPECT_EQ(windowOpen("Georeference"), open);
  }
}

TEST_F(GeoreferenceWindowTest, NoArrowInTheProjectView) {
  editor.viewportSize = vec2(1280.0f, 1500.0f);
  for (const int32_t mode : {int32_t(ModeEdit), int32_t(ModeProject)}) {
    editor.mode = mode;
    int vertices = -1;
    // The vertices are counted inside the frame, because ImGui empties the background list when
    // the next one starts.
    frame([&] {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      editor.drawNorthArrow(list);
      vertices = list->VtxBuffer.Size;
    });
    EXPECT_EQ(vertices > 0, mode != ModeProject) << mode;
  }
}
