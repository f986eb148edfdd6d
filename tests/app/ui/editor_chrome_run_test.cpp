// The editor's fixed frames in whole windowed runs under a virtual display.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glm/trigonometric.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "render/camera.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "tools/picking.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

const std::string kSample = TARVANE_SOURCE "/resources/samples/t-junction.json";
// The shots are the window's 1680 x 1020 at scale 1: menu bar 23 px,
// toolbar 46, rail 52, panel 360, status bar 28.
constexpr int kMenu = 23, kToolbar = 46, kRail = 52, kPanel = 360, kStatus = 28;

struct Picture {
  int w = 0, h = 0;
  unsigned char* rgba = nullptr;
  explicit Picture(const std::string& path) {
    int n = 0;
    rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
  }
  ~Picture() { stbi_image_free(rgba); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  const unsigned char* at(int x, int y) const { return rgba + (size_t(y) * w + x) * 4; }
  bool near(int x, int y, int r, int g, int b, int tolerance) const {
    const unsigned char* p = at(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
  }
  // The frames are nearly opaque: the view behind shows through by a few levels.
  bool same(int x0, int y0, int x1, int y1, int tolerance = 4) const {
    const unsigned char* b = at(x1, y1);
    return near(x0, y0, b[0], b[1], b[2], tolerance);
  }
};

struct MapRun {
  TempFolder home;
  std::string map;
  MapRun() {
    map = home / "m.json";
    fs::copy_file(kSample, map);
  }
  ToolRun play(const std::string& script, std::vector<std::string> env = {}) {
    env.push_back("TARVANE_SCRIPT=" + home.file("script.txt", script));
    return runWindowed(home.str(), {map}, env);
  }
};

// A click at a pixel: move, press, release, a frame each.
std::string click(float x, float y) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "move %.0f %.0f\nwait 1\ndown 0\nwait 1\nup 0\nwait 1\n", x, y);
  return buf;
}

// The centre of rail button i: 8 px under the rail's top, 44 px apart, 4 px
// more before Piers, Scenarios and Prop each and 8 before Delete.
std::string clickRail(int i) {
  float y = float(kMenu + kToolbar + 8 + 44 * i + 20);
  if (i >= 3) y += 4.0f;
  if (i >= 7) y += 4.0f;
  if (i >= 8) y += 4.0f;
  if (i >= 12) y += 8.0f;
  return click(26.0f, y);
}

}  // namespace

TEST(EditorChrome, FramesStandWhereTheMetricsSay) {
  MapRun run;
  const std::string shot = run.home / "frames.png";
  const ToolRun r = run.play("wait 4\nshot " + shot + "\nquit\n");
  ASSERT_EQ(r.code, 0) << r.err;
  Picture p(shot);
  ASSERT_NE(p.rgba, nullptr);
  ASSERT_EQ(p.w, 1680);
  ASSERT_EQ(p.h, 1020);
  const int right = 1300;  // clear of the menus' titles and the texts
  // The menu bar: one colour over its 23 rows, another below.
  for (int y = 0; y < kMenu; ++y) EXPECT_TRUE(p.same(right, y, right, 0)) << "menu row " << y;
  EXPECT_FALSE(p.same(right, kMenu, right, 0));
  // The toolbar's bottom line in the dark theme's border colour, only there.
  for (int x : {700, 1000, 1600}) {
    EXPECT_TRUE(p.near(x, kMenu + kToolbar - 1, 43, 45, 50, 2)) << x;
    EXPECT_FALSE(p.near(x, kMenu + kToolbar - 2, 43, 45, 50, 2)) << x;
  }
  // The rail's right edge line, then the tool panel up to 52 + 360.
  const int y = 900;
  EXPECT_TRUE(p.near(kRail - 1, y, 43, 45, 50, 2));
  EXPECT_FALSE(p.same(kRail - 2, y, kRail - 1, y));
  EXPECT_TRUE(p.same(kRail + 10, y, kRail + kPanel - 2, y));
  EXPECT_FALSE(p.same(kRail + kPanel - 2, y, kRail + kPanel + 1, y));
  // The status bar: its 28 rows alike, the view above it not.
  for (int row = p.h - kStatus; row < p.h; ++row)
    EXPECT_TRUE(p.same(right, row, right, p.h - 1)) << "status row " << row;
  EXPECT_FALSE(p.same(right, p.h - kStatus - 1, right, p.h - 1));
}

TEST(EditorChrome, DrawARoadDeleteAnotherAndSaveFromTheModal) {
  MapRun run;
  const char* cam = "0,0,-30,0,62,200";
  Camera camera;
  float v[6];
  ASSERT_EQ(std::sscanf(cam, "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6);
  camera.target = vec3(v[0], v[1], v[2]);
  camera.yaw = glm::radians(v[3]);
  camera.pitch = glm::radians(v[4]);
  camera.distance = v[5];
  const vec2 viewport(1680.0f, 1020.0f);
  auto pixel = [&](vec3 point) {
    vec2 out(0.0f);
    EXPECT_TRUE(worldToScreen(camera, viewport, point, out));
    // Clear of the panel and the bars.
    EXPECT_GT(out.x, float(kRail + kPanel + 10));
    EXPECT_GT(out.y, float(kMenu + kToolbar + 10));
    EXPECT_LT(out.y, viewport.y - float(kStatus + 10));
    return out;
  };
  // Three points well north of the sample's roads (they run along z = 0 and
  // south to z = 70).
  const vec2 a = pixel(vec3(-50.0f, 0.0f, -60.0f));
  const vec2 b = pixel(vec3(0.0f, 0.0f, -75.0f));
  const vec2 c = pixel(vec3(50.0f, 0.0f, -60.0f));
  const vec2 firstRoad = pixel(vec3(-25.0f, 0.0f, -67.5f));

  const std::string shot = run.home / "saved.png";
  std::string script = "wait 3\nkey Tab\nwait 1\n";  // View
  script += clickRail(1);                            // Roads, and Edit again
  script += click(a.x, a.y) + click(b.x, b.y) + click(c.x, c.y);
  script += "key Enter\nwait 2\n";
  script += clickRail(12);  // Delete
  script += click(firstRoad.x, firstRoad.y);
  script += "keydown Cmd\nkeydown Shift\nkey S\nkeyup Shift\nkeyup Cmd\nwait 2\n";
  script += "key Enter\nwait 2\nshot " + shot + "\nquit\n";
  const ToolRun r = run.play(script, {std::string("TARVANE_CAM=") + cam});
  ASSERT_EQ(r.code, 0) << r.err;

  const nlohmann::json sample = nlohmann::json::parse(readBytes(kSample));
  const nlohmann::json saved = nlohmann::json::parse(readBytes(run.map));
  EXPECT_EQ(saved["roads"].size(), sample["roads"].size() + 1) << r.err;
  int w = 0, h = 0, n = 0;
  EXPECT_TRUE(stbi_info(shot.c_str(), &w, &h, &n));
}
