// A session under a virtual display: a road is copied and pasted under the
// pointer, a barrier's end is dragged to the road's end, the ruler measures
// and a junction shows its badge; the saved map holds exactly those edits.
#include <gtest/gtest.h>

#include <cstdio>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "render/camera.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "tools/picking.h"

using namespace tarvane;

// Drives the program through a script and checks the saved map as JSON. The test adds a barrier to
// a sample map, then loads that map in its own process to work out the 3D points to aim at.
// kSampleFirstView turns these into pixels, and the same view is handed to the run, so the
// script's clicks land on what was computed. Afterwards the pasted items are split off and checked
// by shape, and everything left must equal the input with one changed number.
TEST(ClipboardMeasureRun, PastesDragsASpanEndMeasuresAndSaves) {
  TempFolder home;
  nlohmann::json original = nlohmann::json::parse(
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
  // The barrier takes the next free id and the counter moves up by one, so any node or road saved
  // with a higher id was made during the run.
  const int barrierId = original["nextId"].get<int>();
  original["barriers"].push_back({{"id", barrierId},
                                  {"kind", 0},
                                  {"line", 1},
                                  {"road", 6},
                                  {"s0", 10.0},
                                  {"s1", 40.0},
                                  {"shift", 0.0}});
  original["nextId"] = barrierId + 1;
  const std::string map = home.file("t-junction.json", original.dump(1));

  // Where the program draws what the script points at.
  Network net;
  std::string error;
  ASSERT_TRUE(loadMapFile(net, map, &error)) << error;
  GeoCache cache;
  cache.gpuUpload = false;
  cache.threads = 1;
  cache.update(net);
  const vec3 onRoad7 = cache.findRoad(7)->curve.frameAt(20.0f).pos;
  const Barrier& barrier = *net.findBarrier(uint32_t(barrierId));
  // Station 25 is halfway between the barrier's s0 of 10 and s1 of 40, which keeps the click well
  // away from both ends.
  const CurveFrame at25 = cache.findRoad(6)->curve.frameAt(25.0f);
  const float t = barrier.lateralAt(net.findRoad(6)->profile, 25.0f);
  const vec3 onBarrier = at25.pos + at25.lateral * t + vec3(0.0f, 0.4f, 0.0f);
  vec3 endHandle;
  ASSERT_TRUE(spanEndHandle(net, cache, ItemBarrier, uint32_t(barrierId), true, endHandle));
  // The drop is aimed at x = 79, yet the saved s1 must be exactly 80.0, so the dragged end has to
  // settle on the road's end and not merely follow the pointer.
  const vec3 handleTarget(79.0f, endHandle.y, endHandle.z);

  const std::string ruler = home / "ruler.png";
  const std::string badge = home / "badge.png";
  std::string script = "wait 2\nkey 1\nwait 1\n" + clickOnMap(onRoad7, kSampleFirstView) +
                       cmdKey("C") + "move " + kSampleFirstView.pixel(vec3(-60.0f, 0.0f, 60.0f)) +
                       "\nwait 1\n" + cmdKey("V");
  script += clickOnMap(onBarrier, kSampleFirstView) + "move " + kSampleFirstView.pixel(endHandle) +
            "\nwait 1\ndown 0\nwait 1\n";
  // The button stays down over three moves, at 1/3, 2/3 and the whole of the way, with a wait
  // after each so that the drag is seen in steps.
  for (int i = 1; i <= 3; ++i)
    script += "move " +
              kSampleFirstView.pixel(endHandle + (handleTarget - endHandle) * (float(i) / 3.0f)) +
              "\nwait 1\n";
  script += "up 0\nwait 1\nkey M\nwait 1\n" +
            clickOnMap(vec3(-40.0f, 0.0f, -40.0f), kSampleFirstView) +
            clickOnMap(vec3(40.0f, 0.0f, -40.0f), kSampleFirstView) + "wait 1\nshot " + ruler +
            "\nkey Escape\nwait 1\n" + clickOnMap(vec3(0.0f), kSampleFirstView) + "wait 2\nshot " +
            badge + "\n" + cmdKey("S") + "wait 2\nquit\n";
  const std::string scriptPath = home.file("script.txt", script);
  const ToolRun run =
      runInWindow(home.str(), {map},
                  {"TARVANE_HIDDEN=1", kSampleFirstView.camEnv(), "TARVANE_SCRIPT=" + scriptPath},
                  kFirstWindow);
  ASSERT_EQ(run.code, 0) << run.err;

  for (const char* name : {"ruler", "badge"}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(home / (std::string(name) + ".png"))) << name;
    writeTestOutput(picture, std::string("clipboard_measure_run_") + name);
  }

  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  // The pasted road and its nodes, taken out to compare the rest.
  nlohmann::json newNodes = nlohmann::json::array(), newRoads = nlohmann::json::array();
  // Both tables keep only the items the input could already hold; the newer ones move to newNodes
  // or newRoads, told apart by the table's first letter.
  for (const char* table : {"nodes", "roads"}) {
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& item : saved[table])
      (item["id"].get<int>() > barrierId ? (table[0] == 'n' ? newNodes : newRoads) : kept)
          .push_back(item);
    saved[table] = kept;
  }
  ASSERT_EQ(newRoads.size(), 1u);
  ASSERT_EQ(newNodes.size(), 2u);
  const nlohmann::json* road7 = nullptr;
  for (const nlohmann::json& road : original["roads"])
    if (road["id"] == 7) road7 = &road;
  ASSERT_NE(road7, nullptr);
  EXPECT_EQ(newRoads[0]["profile"], (*road7)["profile"]);
  // The pointer stands on whole pixels, a tenth of a metre or so on the
  // ground here: the group lands that near the aimed place, its shape kept.
  const auto posOf = [&](const nlohmann::json& id) {
    for (const nlohmann::json& node : newNodes)
      if (node["id"] == id) return vec3(node["pos"][0], node["pos"][1], node["pos"][2]);
    // An unknown id gives a point so far off that the distance checks below fail.
    return vec3(1e9f);
  };
  const vec3 a = posOf(newRoads[0]["a"]);
  const vec3 b = posOf(newRoads[0]["b"]);
  const nlohmann::json& c = newRoads[0]["ctrl"];
  ASSERT_EQ(c.size(), 1u);
  const vec3 ctrl(c[0][0], c[0][1], c[0][2]);
  // The paste was aimed at z = 60 and the road is 70 long in z, so with its nodes centred there
  // the first lies at 60 - 35 = 25. Only this check needs the loose 0.3; the next two are relative
  // to a, so the pointer's rounding drops out.
  EXPECT_LT(glm::distance(a, vec3(-60.0f, 0.0f, 25.0f)), 0.3f);
  EXPECT_LT(glm::distance(b - a, vec3(0.0f, 0.0f, 70.0f)), 1e-3f);
  EXPECT_LT(glm::distance(ctrl - a, vec3(6.0f, 0.0f, 35.0f)), 1e-3f);

  nlohmann::json expected = original;
  expected["barriers"][0]["s1"] = 80.0;
  // The paste uses up new ids, so the counter can't be expected to match the input's.
  saved.erase("nextId");
  expected.erase("nextId");
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
