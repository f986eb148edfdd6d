// A session under a virtual display: Check > Validation opens the window on
// a map with one error and one warning, a click on the warning's fix button
// mends the lane, and the saved map holds the mended lane and nothing else.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "render/rgba_image.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "validate/validator.h"

using namespace tarvane;

namespace {

// The sample T junction with its second lane of road 6 at 2.4 m (a warning
// with a fix) and a street across road 7 without a junction (an error).
nlohmann::json twoFindingsMap() {
  nlohmann::json map = nlohmann::json::parse(
      readBytes(std::string(TARVANE_SOURCE) + "/resources/samples/t-junction.json"));
  for (nlohmann::json& road : map["roads"])
    if (road["id"] == 6) road["profile"]["lanes"][1]["width"] = 2.4;
  const int id = map["nextId"].get<int>();
  nlohmann::json west = map["nodes"][0], east = map["nodes"][0], street = map["roads"][0];
  west["id"] = id;
  west["pos"] = {-25.0, 0.0, 40.0};
  east["id"] = id + 1;
  east["pos"] = {25.0, 0.0, 40.0};
  street["id"] = id + 2;
  street["a"] = id;
  street["b"] = id + 1;
  map["nodes"].push_back(west);
  map["nodes"].push_back(east);
  map["roads"].push_back(street);
  map["nextId"] = id + 3;
  return map;
}

ValidationReport validateFile(const std::string& path) {
  Network net;
  std::string error;
  EXPECT_TRUE(loadMapFile(net, path, &error)) << error;
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  return validateMap(net, cache, false, "");
}

std::string clickAt(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) +
         "\nwait 1\ndown 0\nwait 1\nup 0\nwait 3\n";
}

}  // namespace

TEST(ValidationRun, TheWarningsFixButtonMendsTheMap) {
  TempFolder home;
  const nlohmann::json original = twoFindingsMap();
  const std::string map = home.file("two-findings.json", original.dump(1));
  const ValidationReport before = validateFile(map);
  ASSERT_EQ(before.errors, 1);
  ASSERT_EQ(before.warnings, 1);

  // Pixels of the 1680 x 1020 window: the Check menu's title, its first
  // entry, and the warning's fix button in the window centred on the display.
  const std::string shot = home / "validation.png";
  const std::string script = "wait 4\n" + clickAt(169, 11) + clickAt(225, 35) + "wait 3\n" +
                             clickAt(700, 544) + "wait 3\nshot " + shot +
                             "\nkeydown Cmd\nkey S\nkeyup Cmd\nwait 3\nquit\n";
  const ToolRun run = runWindowed(home.str(), {map},
                                  {"TARVANE_HIDDEN=1", "TARVANE_CAM=-70,0,25,0,62,230",
                                   "TARVANE_SCRIPT=" + home.file("script.txt", script)});
  ASSERT_EQ(run.code, 0) << run.err;
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  writeTestOutput(picture, "validation_run");

  const ValidationReport after = validateFile(map);
  EXPECT_EQ(after.errors, 1);
  EXPECT_EQ(after.warnings, 0);
  EXPECT_EQ(after.notes, before.notes);
  nlohmann::json expected = original;
  for (nlohmann::json& road : expected["roads"])
    if (road["id"] == 6) road["profile"]["lanes"][1]["width"] = 3.0;
  nlohmann::json saved = nlohmann::json::parse(readBytes(map));
  saved.erase("nextId");
  expected.erase("nextId");
  EXPECT_EQ(saved, expected) << nlohmann::json::diff(expected, saved).dump(1);
}
