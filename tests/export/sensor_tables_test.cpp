/*
 * Checks the tables that give lanes, barriers, surfaces and catalogue models their semantic class
 * and sensor material. The tests start with the rows and with numbers outside them, go on to the
 * lane mapping and the JSON form, and end with classes found from model names. The last test
 * depends on shared state: it scans a temporary folder into the static asset catalogue, and only
 * then can find() give the index that the prop functions take.
 */
#include "export/sensor_tables.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/enums.h"
#include "render/asset_catalog.h"
#include "support/temp_folder.h"

using namespace tarvane;

// A number outside a table gets the nearest row instead of failing: -3 reads row 0 and 40 reads
// the last one. The loop at the end checks that row and id agree, so one number serves as both.
TEST(SensorTables, RowsAreClamped) {
  EXPECT_STREQ(semanticClass(-3).name, "unlabeled");
  EXPECT_STREQ(semanticClass(40).name, "guard_rail");
  EXPECT_EQ(semanticClass(24).id, 24u);
  EXPECT_STREQ(sensorMaterial(99).name, "generic");
  EXPECT_STREQ(sensorMaterial(-1).name, "asphalt");
  EXPECT_STREQ(markingKindName(200), "symbol");
  EXPECT_STREQ(markingKindName(3), "stop_line");
  for (int32_t i = 0; i < kSemanticClassCount; ++i) EXPECT_EQ(semanticClass(i).id, uint32_t(i));
}

TEST(SensorTables, LaneClassesAndMaterials) {
  const struct {
    int32_t type;
    int32_t classId;
    const char* material;
  } cases[] = {
      {LaneDriving, 1, "asphalt"},   {LaneParking, 1, "asphalt"},    {LaneBus, 1, "asphalt"},
      {LaneBike, 1, "asphalt"},      {LaneShoulder, 1, "asphalt"},   {LaneHatched, 1, "asphalt"},
      {LaneMedian, 10, "grass"},     {LaneSidewalk, 2, "concrete"},  {LaneVerge, 10, "grass"},
      {LaneBarrier, 28, "concrete"}, {LaneCentreTurn, 1, "asphalt"}, {LaneTram, 27, "asphalt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(laneSemanticClass(c.type), c.classId) << c.type;
    EXPECT_STREQ(sensorMaterial(laneSensorMaterial(c.type)).name, c.material) << c.type;
  }
  EXPECT_EQ(barrierSemanticClass(2), 28);
  EXPECT_EQ(barrierSemanticClass(6), 5);
  EXPECT_EQ(barrierSemanticClass(7), 20);
  EXPECT_EQ(barrierSemanticClass(3), 4);
  EXPECT_EQ(barrierSemanticClass(99), 4);
  EXPECT_EQ(surfaceSemanticClass(1), 2);
  EXPECT_EQ(surfaceSensorMaterial(5), 2);
}

TEST(SensorTables, MaterialJsonHasOnlyWhatApplies) {
  // The exact text pins the key order and the float digits, such as 0.8 printed as
  // 0.800000011920929. It also shows that asphalt has no retroreflectivity or luminous intensity.
  EXPECT_EQ(sensorMaterialJson(0).dump(),
            "{\"albedo\":[0.09000000357627869,0.09000000357627869,0.09000000357627869],"
            "\"friction\":0.800000011920929,\"metallic\":0.0,\"name\":\"asphalt\","
            "\"nir905\":0.10000000149011612,\"radarClass\":\"low\",\"radarSigma0_dB\":-22.0,"
            "\"roughness\":0.8999999761581421}");
  const nlohmann::json paint = sensorMaterialJson(4);
  EXPECT_EQ(paint["retroreflectivity"]["unit"], "RL mcd/m2/lx");
  EXPECT_EQ(paint["retroreflectivity"]["value"], 300.0);
  const nlohmann::json lamp = sensorMaterialJson(10);
  EXPECT_EQ(lamp["luminousIntensity_cd"], 400.0);
  EXPECT_FALSE(lamp.contains("friction"));
  EXPECT_EQ(semanticJson(7).dump(), "{\"class\":\"traffic_light\",\"tag\":7}");
}

TEST(SensorTables, CatalogueModelsByKeyword) {
  TempFolder t;
  for (const char* name :
       {"Bus stop sign.glb", "guardrail_long.obj", "busy_shrub.glb", "Crate.obj", "city_bus.glb",
        "Street lamp.glb", "Street bench.obj", "Street tree.glb"})
    t.file(std::string("assets/") + name);
  // Loose models belong to no pack with a verified licence.
  AssetCatalog::setAllowUnverified(true);
  AssetCatalog::scan(t / "assets");
  AssetCatalog::setAllowUnverified(false);
  // Some names hold a keyword without meaning it, or hold two. "busy_shrub" contains "bus" but is
  // class 9, and "Bus stop sign" is a sign, class 8, while "city_bus" is class 16. "Crate" matches
  // nothing and gets 20.
  const struct {
    const char* id;
    int32_t classId;
    int32_t material;
  } cases[] = {
      {"misc/Bus stop sign", 8, 6},
      {"misc/guardrail_long", 28, 7},
      {"misc/busy_shrub", 9, 11},
      {"misc/Crate", 20, 16},
      {"misc/city_bus", 16, 15},
      // "street" holds "tree" without being one.
      {"misc/Street lamp", 6, 7},
      {"misc/Street bench", 20, 16},
      {"misc/Street tree", 9, 11},
  };
  for (const auto& c : cases) {
    const int32_t index = AssetCatalog::find(c.id);
    ASSERT_GE(index, 0) << c.id;
    EXPECT_EQ(propSemanticClass(index), c.classId) << c.id;
    EXPECT_EQ(propSensorMaterial(index), c.material) << c.id;
  }
  EXPECT_EQ(propSemanticClass(-1), 20);
  // The size is the first index past the end. It gets the same class 20 as -1, the result of a
  // failed search.
  EXPECT_EQ(propSemanticClass(int32_t(AssetCatalog::entries().size())), 20);
}
