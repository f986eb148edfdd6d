// A session under a virtual display: the command palette picks the Roads
// tool, the Map menu switches the country to one that drives on the left
// and swaps the lanes, a road is drawn, and the Controls window opens; the
// saved map holds exactly those edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/ui/sample_run.h"
#include "render/rgba_image.h"
#include "support/gl_test_window.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

constexpr RunView kCountryView{{0.0f, 0.0f, 0.0f, 0.0f, 60.0f, 230.0f}};

std::string pixelText(ImVec2 at) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f", at.x, at.y);
  return text;
}

std::string clickAt(const std::string& pixel) {
  return "move " + pixel + "\nwait 2\ndown 0\nwait 1\nup 0\nwait 2\n";
}

}  // namespace

TEST(PaletteCountryRun, PicksTheToolSwapsTheSideDrawsAndSaves) {
  TempFolder home;
  const std::string source = std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json";
  const std::string map = home / "t-junction.json";
  fs::copy_file(source, map);
  const nlohmann::json original = nlohmann::json::parse(readBytes(map));

  std::string mapTitle, countryEntry, kingdomEntry, swapButton;
  {
    // Where the program draws the menu entries and the popup's button.
    ProgramProbe places;
    places.editor.hasDocument = true;
    bool probePopup = false;
    places.draw = [&places, &probePopup] {
      places.editor.uiMenuBar();
      if (probePopup) places.editor.uiDrivingSidePopup();
    };
    places.frame();
    const std::optional<ImVec2> title = places.find("##MainMenuBar/##menubar/Map");
    ASSERT_TRUE(title);
    places.click(*title);
    const std::optional<ImVec2> country = places.find("##Menu_00/Country");
    ASSERT_TRUE(country);
    for (int i = 0; i < 4; ++i) places.frameAt(*country);
    const std::optional<ImVec2> kingdom = places.find("##Menu_01/GB/United Kingdom");
    ASSERT_TRUE(kingdom);
    places.click(*kingdom);
    // The question as it opens over a map with roads.
    Network& net = places.editor.network;
    net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(20.0f, 0.0f, 0.0f)), Profile{});
    places.editor.network.country.clear();
    places.editor.setCountry("GB");
    probePopup = true;
    places.frame();
    places.frame();
    const std::optional<ImVec2> swap = places.find("Driving side/swap/##b");
    ASSERT_TRUE(swap);
    mapTitle = pixelText(*title);
    countryEntry = pixelText(*country);
    kingdomEntry = pixelText(*kingdom);
    swapButton = pixelText(*swap);
  }

  const std::string palette = home / "palette.png";
  const std::string question = home / "question.png";
  const std::string controls = home / "controls.png";
  std::string script = "wait 3\nkeydown Cmd\nkey K\nkeyup Cmd\nwait 3\nshot " + palette + "\n";
  // Down for one frame only: under the software renderer a frame lasts
  // longer than the key repeat's delay, so a key held over two frames would
  // step twice.
  script += "keydown DownArrow\nwait 0\nkeyup DownArrow\nwait 2\nkey Enter\nwait 2\n";
  script += clickAt(mapTitle) + "move " + countryEntry + "\nwait 4\n" + clickAt(kingdomEntry) +
            "wait 2\nshot " + question + "\n" + clickAt(swapButton);
  script += clickAt(kCountryView.pixel(vec3(-60.0f, 0.0f, -60.0f))) +
            clickAt(kCountryView.pixel(vec3(60.0f, 0.0f, -60.0f))) + "key Enter\nwait 2\n";
  script += "key F1\nwait 3\nshot " + controls + "\nkeydown Cmd\nkey S\nkeyup Cmd\nwait 2\nquit\n";
  const std::string scriptPath = home.file("script.txt", script);
  const ToolRun run =
      runInWindow(home.str(), {map},
                  {"TARVANE_HIDDEN=1", kCountryView.camEnv(), "TARVANE_SCRIPT=" + scriptPath});
  ASSERT_EQ(run.code, 0) << run.err;

  for (const char* name : {"palette", "question", "controls"}) {
    RgbaImage picture;
    ASSERT_TRUE(picture.load(home / (std::string(name) + ".png"))) << name;
    writeTestOutput(picture, std::string("palette_country_run_") + name);
  }

  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(saved["country"], "GB");
  const int firstNew = original["nextId"].get<int>();
  nlohmann::json newNodes = nlohmann::json::array(), newRoads = nlohmann::json::array();
  for (const char* table : {"nodes", "roads"}) {
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& item : saved[table])
      (item["id"].get<int>() >= firstNew ? (table[0] == 'n' ? newNodes : newRoads) : kept)
          .push_back(item);
    saved[table] = kept;
  }
  ASSERT_EQ(newRoads.size(), 1u);
  ASSERT_EQ(newNodes.size(), 2u);
  for (const nlohmann::json& node : newNodes) {
    EXPECT_NEAR(std::abs(node["pos"][0].get<float>()), 60.0f, 0.5f);
    EXPECT_NEAR(node["pos"][2].get<float>(), -60.0f, 0.5f);
  }
  int driving = 0;
  for (const nlohmann::json& lane : newRoads[0]["profile"]["lanes"])
    if (lane["type"] == "Driving") {
      ++driving;
      EXPECT_NEAR(lane["width"].get<float>(), 3.65f, 1e-4f);
    }
  EXPECT_GT(driving, 0);

  // Roads 5, 6 and 7 swapped: lanes across with their directions kept, lights across.
  nlohmann::json expected = original;
  for (nlohmann::json& road : expected["roads"]) {
    road["lightsLeft"] = true;
    road["lightsRight"] = false;
  }
  for (const nlohmann::json& road : saved["roads"]) {
    std::string sides;
    for (const nlohmann::json& lane : road["profile"]["lanes"])
      sides += lane["type"].get<std::string>() + " " + std::to_string(lane["dir"].get<int>()) + ",";
    EXPECT_EQ(sides, "Sidewalk 0,Driving 1,Driving -1,Sidewalk 0,") << road["id"];
    EXPECT_EQ(road["lightsLeft"], true);
    EXPECT_EQ(road["lightsRight"], false);
  }
  // Nothing else changed: the rest of the map as it was.
  for (nlohmann::json* m : {&saved, &expected}) {
    m->erase("nextId");
    m->erase("country");
    for (nlohmann::json& road : (*m)["roads"]) road.erase("profile");
  }
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
