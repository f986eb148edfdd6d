// Drawing roads in a whole windowed run of the program.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <map>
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

// The camera of TARVANE_CAM below.
constexpr const char* kCam = "0,0,-30,0,60,200";

// Repeats kCam by hand: target x, y, z, then yaw and pitch in degrees, then distance. Change both
// together, or the clicks land beside their world points.
Camera scriptCamera() {
  Camera c;
  c.target = vec3(0.0f, 0.0f, -30.0f);
  c.yaw = glm::radians(0.0f);
  c.pitch = glm::radians(60.0f);
  c.distance = 200.0f;
  return c;
}

// A script's click on a world point.
std::string clickAt(vec3 p) {
  vec2 px(0.0f);
  EXPECT_TRUE(worldToScreen(scriptCamera(), kFirstWindow, p, px));
  char line[96];
  // Keeps fractions of a pixel, since the test compares the saved nodes with the clicked points to
  // 0.001.
  std::snprintf(line, sizeof line, "move %.3f %.3f\n", double(px.x), double(px.y));
  // The wait between down and up keeps the press and the release in separate frames.
  return std::string(line) + "down 0\nwait 1\nup 0\nwait 1\n";
}

vec3 nodePos(const nlohmann::json& node) {
  return vec3(node["pos"][0].get<float>(), node["pos"][1].get<float>(),
              node["pos"][2].get<float>());
}

}  // namespace

TEST(RoadDrawRun, ClicksDrawAChainAndTheSaveKeepsIt) {
  TempFolder home;
  const std::string map = home / "t.json";
  fs::copy_file(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json", map);
  const std::string shot = home / "drawn.png";
  // Four points 40 apart on one line, clear of the sample's own roads, make a chain of three
  // roads.
  const std::vector<vec3> points = {vec3(-60.0f, 0.0f, -60.0f), vec3(-20.0f, 0.0f, -60.0f),
                                    vec3(20.0f, 0.0f, -60.0f), vec3(60.0f, 0.0f, -60.0f)};
  std::string script = "wait 3\nkey G\nkey 2\n";
  for (const vec3& p : points) script += clickAt(p);
  // Enter ends the chain before the tool changes. The next click falls on road 5, which Delete
  // then removes, so one save holds both the drawing and the deletion.
  script += "key Enter\nkey 1\n" + clickAt(vec3(-40.0f, 0.0f, 0.0f)) +
            "key Delete\nkeydown Cmd\nkey S\nkeyup Cmd\nwait 2\nshot " + shot + "\nquit\n";
  const std::string scriptPath = home.file("script.txt", script);
  const ToolRun run = runWindowed(
      home.str(), {map},
      {"TARVANE_HIDDEN=1", std::string("TARVANE_CAM=") + kCam, "TARVANE_SCRIPT=" + scriptPath});
  ASSERT_EQ(run.code, 0) << run.err;

  const nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  std::map<uint32_t, vec3> nodes;
  for (const nlohmann::json& n : saved["nodes"]) nodes[n["id"].get<uint32_t>()] = nodePos(n);
  // Counts how many road ends meet at each node.
  std::map<uint32_t, int> ends;
  std::vector<nlohmann::json> drawn;
  bool has6 = false, has7 = false, has5 = false;
  for (const nlohmann::json& r : saved["roads"]) {
    const uint32_t id = r["id"].get<uint32_t>();
    has5 |= id == 5;
    has6 |= id == 6;
    has7 |= id == 7;
    ++ends[r["a"].get<uint32_t>()];
    ++ends[r["b"].get<uint32_t>()];
    // The sample's roads are 5, 6 and 7, so a higher id marks a road drawn in this run.
    if (id > 7) drawn.push_back(r);
  }
  EXPECT_TRUE(has6 && has7);
  EXPECT_FALSE(has5);
  // Node 1 had only road 5, so it has to go with it.
  EXPECT_EQ(nodes.count(1), 0u);
  // A node missing from ends is inserted with 0 and fails here, so a node left without a road is
  // caught.
  for (const auto& [id, pos] : nodes) EXPECT_GT(ends[id], 0) << "node " << id << " has no road";

  // Three new roads, in drawing order, chaining nodes at the clicked points.
  ASSERT_EQ(drawn.size(), 3u);
  // Road i runs from point i to point i + 1: road 1 goes from (-20, 0, -60) to (20, 0, -60). This
  // also checks that the roads are saved in drawing order and each points the way it was drawn.
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& r = drawn[i];
    const vec3 a = nodes.at(r["a"].get<uint32_t>()), b = nodes.at(r["b"].get<uint32_t>());
    EXPECT_LT(glm::distance(a, points[i]), 1e-3f);
    EXPECT_LT(glm::distance(b, points[i + 1]), 1e-3f);
    // Equal ids, not just equal places: neighbouring roads must share one node, or the chain would
    // only look joined.
    if (i > 0) {
      EXPECT_EQ(r["a"], drawn[i - 1]["b"]);
    }
    EXPECT_EQ(r["profile"]["name"], "2-lane street");
    EXPECT_EQ(r["lightsRight"], true);
    // No control points, so the road is straight.
    EXPECT_TRUE(r["ctrl"].empty());
  }

  // Reads only the picture's size, without decoding it. The shot must match the window size that
  // clickAt projects with.
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info(shot.c_str(), &w, &h, &n));
  EXPECT_EQ(w, int(kFirstWindow.x));
  EXPECT_EQ(h, int(kFirstWindow.y));
}
