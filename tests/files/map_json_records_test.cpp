/*
 * Feeds small map documents through the reader and checks the network or the exact error text that
 * comes back. Together the cases pin down the reader's tolerance: out-of-range numbers are pulled
 * to the nearest limit, unusable records are dropped and missing keys take defaults, while certain
 * values of the wrong JSON kind stop the read with the library's own message. Each test builds its
 * text inline, so no case depends on another. One check also saves a network, to see what the
 * writer leaves out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/map_file.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "support/map_text.h"

using namespace tarvane;

// The records of a map document one kind at a time.

TEST(MapJson, EmptyAndUnknownDocumentsReadAsAnEmptyMap) {
  // Unknown keys are ignored, even beside a foreign format name. The default grid is centred on
  // zero: 513 samples make 512 cells of 2, so 1024 across, starting at -512.
  for (const char* text : {"{}", R"({"format": "other", "whatever": [1, 2]})"}) {
    const Network net = readMapText(text);
    EXPECT_TRUE(net.nodes.empty() && net.roads.empty() && net.scenarios.empty()) << text;
    EXPECT_EQ(net.nextId, 1u);
    EXPECT_EQ(net.terrain.resX, 513);
    EXPECT_EQ(net.terrain.cell, 2.0f);
    EXPECT_EQ(net.terrain.originZ, -512.0f);
    EXPECT_TRUE(net.terrain.heights.empty());
    EXPECT_FALSE(net.geoOrigin.valid);
  }
}

TEST(MapJson, IdCounterRepair) {
  const char* road = R"("nodes": [{"id": 1, "pos": [0, 0, 0]}],
      "roads": [{"id": 40, "a": 1, "b": 1, "profile": {}}])";
  // The stored counter is only a lower bound. Road 40 is the highest id here, so 5 becomes 41,
  // while 100 is already past it and stays.
  EXPECT_EQ(readMapText(std::string("{\"nextId\": 5, ") + road + "}").nextId, 41u);
  EXPECT_EQ(readMapText(std::string("{\"nextId\": 100, ") + road + "}").nextId, 100u);
  // Props count towards the highest id too, and the counter is repaired even when the key is
  // absent.
  EXPECT_EQ(readMapText(R"({"props": [{"id": 9, "pos": [0, 0, 0]}]})").nextId, 10u);
}

TEST(MapJson, SignsControlsAndStages) {
  // Sign 2 has no kind and is dropped, so the sign with id 3 lands at index 1. Its facing of 0
  // reads as 1.
  Network net = readMapText(R"({"signs": [{"id": 1, "kind": "Stop"}, {"id": 2},
                                       {"id": 3, "kind": "give_way", "facing": 0}]})");
  ASSERT_EQ(net.signs.size(), 2u);
  EXPECT_EQ(net.signs[0].kind, signKindIndex("stop"));
  EXPECT_EQ(net.signs[1].kind, signKindIndex("give_way"));
  EXPECT_EQ(net.signs[1].facing, 1);

  struct Case {
    const char* keys;
    int32_t control;
  };
  // Control names are matched with their case, unlike the sign kind above: "yield" falls back to
  // priority but "Yield" is known. A known name beats the old trafficLights switch, which decides
  // when the name is empty.
  const Case controls[] = {
      {R"("control": "yield")", ControlPriority},
      {R"("control": "", "trafficLights": true)", ControlSignals},
      {R"("control": "Yield", "trafficLights": true)", ControlYield},
      {R"("control": "All-way stop")", ControlAllWayStop},
      {R"("trafficLights": false)", ControlPriority},
  };
  for (const Case& c : controls) {
    const std::string text =
        std::string(R"({"nodes": [{"id": 1, "pos": [0, 0, 0], )") + c.keys + "}]}";
    EXPECT_EQ(readMapText(text).nodes[0].control, c.control) << c.keys;
  }

  // The number of groups fixes the length of each stage's state list. With three groups, [7, -1]
  // becomes 5, 0, 0: 7 is capped at 5, -1 is raised to 0 and the missing third is filled with 0.
  const char* stage = R"({"nodes": [{"id": 1, "pos": [0, 0, 0], "rules": [[3, 9]],
      "program": {"groups": [%s], "stages": [{"states": [7, -1]}]}}]})";
  char text[512];
  std::snprintf(text, sizeof text, stage, "{}, {}, {}");
  net = readMapText(text);
  EXPECT_EQ(net.nodes[0].program.stages[0].states, (std::vector<int32_t>{5, 0, 0}));
  // The rule keeps road 3 although the document has no such road; only the rule value is limited,
  // from 9 to 3.
  EXPECT_EQ(net.nodes[0].rules[0].road, 3u);
  EXPECT_EQ(net.nodes[0].rules[0].rule, 3);
  // With a single group the second state is cut off.
  std::snprintf(text, sizeof text, stage, "{}");
  EXPECT_EQ(readMapText(text).nodes[0].program.stages[0].states, (std::vector<int32_t>{5}));
}

TEST(MapJson, PillarsCountOnlyBeforeVersionTwo) {
  // The legacy switch is read only from old documents; its wrong kind fails there alone.
  const char* doc = R"({%s "nodes": [{"id": 1, "pos": [0, 0, 0]}],
      "roads": [{"id": 2, "a": 1, "b": 1, "profile": {}, "pillars": "yes"}]})";
  char text[512];
  std::snprintf(text, sizeof text, doc, R"("version": 2,)");
  readMapText(text);
  // Without a version key the document counts as old, so the switch is read and its string is
  // refused.
  std::snprintf(text, sizeof text, doc, "");
  EXPECT_EQ(readMapError(text),
            "[json.exception.type_error.302] type must be boolean, but is string");
}

TEST(MapJson, TerrainGridAndArrays) {
  struct Case {
    const char* terrain;
    int32_t resX, resZ;
  };
  // Each side is held to 2 through 8193. A lone "res" sets both sides, and "resX" or "resZ"
  // overrides it for its own side.
  const Case grids[] = {
      {R"({"resX": 1, "resZ": 9000})", 2, 8193},
      {R"({"res": 257})", 257, 257},
      {R"({"res": 257, "resZ": 3})", 257, 3},
      {R"({})", 513, 513},
  };
  for (const Case& c : grids) {
    const Network net = readMapText(std::string(R"({"terrain": )") + c.terrain + "}");
    EXPECT_EQ(net.terrain.resX, c.resX) << c.terrain;
    EXPECT_EQ(net.terrain.resZ, c.resZ) << c.terrain;
  }

  // A 2 x 2 grid needs four samples: heights -1, -2, -1, -2 fit, two water samples do not.
  Network net = readMapText(R"({"terrain": {"resX": 2, "resZ": 2,
      "heights": "AACAvwAAAMAAAIC/AAAAwA==", "water": "AACAvwAAAMA="}})");
  ASSERT_EQ(net.terrain.heights.size(), 4u);
  EXPECT_EQ(net.terrain.heights[1], -2.0f);
  EXPECT_EQ(net.terrain.minHeight, -2.0f);
  EXPECT_EQ(net.terrain.maxHeight, 0.0f);  // the range always holds 0
  EXPECT_TRUE(net.terrain.water.empty());  // one sample pair short
  // Three samples for a grid of four: the whole height list is discarded, not padded.
  net = readMapText(R"({"terrain": {"resX": 2, "resZ": 2, "heights": "AACAvwAAAMAAAIC/"}})");
  EXPECT_TRUE(net.terrain.heights.empty());
  EXPECT_EQ(readMapError(R"({"terrain": {"heights": 5}})"),
            "[json.exception.type_error.302] type must be string, but is number");
  // The origin needs a second element, so a short array is an error here and not a reason to use
  // the default.
  EXPECT_EQ(readMapError(R"({"terrain": {"origin": [1]}})"),
            "[json.exception.out_of_range.401] array index 1 is out of range");
}

TEST(MapJson, AreasAndGeoreference) {
  // Two points enclose no area, so the first record is dropped.
  Network net = readMapText(R"({"areas": [{"id": 1, "pts": [[0, 0], [1, 0]]},
                                       {"id": 2, "pts": [[0, 0], [1, 0], [1, 1]]}]})");
  ASSERT_EQ(net.areas.size(), 1u);
  EXPECT_EQ(net.areas[0].id, 2u);
  EXPECT_EQ(net.nextId, 3u);

  // The object's presence alone makes the origin valid, and a scale of 0 is raised to 1e-6.
  net = readMapText(R"({"geoOrigin": {"scale": 0}})");
  EXPECT_TRUE(net.geoOrigin.valid);
  EXPECT_EQ(net.geoOrigin.scale, 1e-6);
  EXPECT_EQ(mapToJsonText(readMapText("{}"), -1, false).find("geoOrigin"), std::string::npos);
  EXPECT_EQ(readMapError(R"({"geoOrigin": {"lat": true}})"),
            "[json.exception.type_error.302] type must be number, but is boolean");
  net = readMapText(R"({"geoOrigin": {"crs": 7, "utmZone": 61, "vdatum": -1}})");
  EXPECT_EQ(net.geoOrigin.crs, 2);
  EXPECT_EQ(net.geoOrigin.utmZone, 60);
  EXPECT_EQ(net.geoOrigin.vdatum, 0);
  // The sixth affine element is read, and as a double it refuses a boolean.
  EXPECT_EQ(readMapError(R"({"underlays": [{"affine": [1, 2, 3, 4, 5, true]}]})"),
            "[json.exception.type_error.302] type must be number, but is boolean");
  // Integer and single-precision fields take a boolean as 0 or 1.
  net = readMapText(
      R"({"geoOrigin": {"crs": true}, "underlays": [{"opacity": true, "kind": true}]})");
  EXPECT_EQ(net.geoOrigin.crs, 1);
  EXPECT_EQ(net.underlays[0].opacity, 1.0f);
  EXPECT_EQ(net.underlays[0].kind, 1);
}
