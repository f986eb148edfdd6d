// A session under a virtual display: a map with a route, an underlay and a
// country of its own is open, File > New map (Cmd+N) creates the map the New
// map modal offers, and the new file holds nothing of the first map's.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/sample_run.h"
#include "files/map_file.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
namespace fs = std::filesystem;

TEST(NewMapRun, TheNewMapHoldsNoRouteUnderlayOrCountryOfTheOpenOne) {
  TempFolder home;
  Network first;
  std::string error;
  ASSERT_TRUE(loadMapFile(first, std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json",
                          &error))
      << error;
  ASSERT_FALSE(first.roads.empty());
  const uint32_t road = first.roads.front().id;
  first.routes.push_back(Route{"Harbour loop", {LanePos{road, 1, 5.0f, 0.0f}}});
  first.underlays.push_back(Underlay{.name = "Harbour photo", .path = "harbour.png"});
  first.country = "US";
  const std::string map = home / "harbour.json";
  ASSERT_TRUE(saveMapFile(first, map, &error)) << error;
  // New maps follow the user's country.
  home.file("Support/settings.json", R"({"country": "GB"})");

  const std::string script = home.file(
      "script.txt", "wait 10\nkeydown Cmd\nkey N\nkeyup Cmd\nwait 10\nkey Enter\nwait 10\nquit\n");
  const ToolRun run =
      runInWindow(home.str(), {map}, {"TARVANE_HIDDEN=1", "TARVANE_SCRIPT=" + script});
  ASSERT_EQ(run.code, 0) << run.err;

  const std::string created = home / "Documents/Maps/Untitled map.json";
  ASSERT_TRUE(fs::exists(created)) << run.err;
  const nlohmann::json saved = nlohmann::json::parse(readBytes(created));
  EXPECT_TRUE(saved.value("routes", nlohmann::json::array()).empty()) << saved["routes"];
  EXPECT_TRUE(saved.value("underlays", nlohmann::json::array()).empty()) << saved["underlays"];
  EXPECT_EQ(saved.value("country", ""), "GB");
  EXPECT_TRUE(saved.value("roads", nlohmann::json::array()).empty());
  // The first map is as it was written.
  const nlohmann::json kept = nlohmann::json::parse(readBytes(map));
  EXPECT_EQ(kept["routes"].size(), 1u);
  EXPECT_EQ(kept["country"], "US");
}
