/*
 * Loads one saved random map twice through loadMapForCommand, without and then with its geometry,
 * and checks that runInfoCommand prints the same text for both.
 */
#include "app/map_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "support/temp_folder.h"

using namespace tarvane;

// "--info" leaves the geometry unbuilt; it must print what it printed with
// the whole geometry built.
TEST(InfoCommand, PrintsTheSameWithoutTheBuiltGeometry) {
  TempFolder dir;
  Network net = randomMap(60, 3);
  net.nodes[5].control = 2;
  ASSERT_TRUE(saveMapFile(net, dir / "map.json"));
  std::string printed[2];
  for (int built = 0; built < 2; ++built) {
    Network loaded;
    GeoCache cache;
    ASSERT_TRUE(loadMapForCommand(dir / "map.json", loaded, cache, built == 1));
    EXPECT_EQ(cache.roads.empty(), built == 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runInfoCommand(loaded, cache), 0);
    printed[built] = testing::internal::GetCapturedStdout();
  }
  // Two empty outputs would also be equal, so the text must first be shown to have real content.
  EXPECT_GT(printed[0].size(), 1000u);
  EXPECT_EQ(printed[0], printed[1]);
}
