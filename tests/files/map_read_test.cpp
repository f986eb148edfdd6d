// The reader turns the objects of "nodes" and "roads" into records while it
// parses, and reads a text that fails that way again as one whole document.
// Either way the map and the message must be those of a parse followed by
// mapFromJson.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files/json_internal.h"
#include "files/map_file.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

struct ReadResult {
  bool ok = false;
  std::string error;
  std::string map;  // the saved text of what was read
};

ReadResult readWhileParsing(const std::string& text) {
  ReadResult r;
  Network net;
  r.ok = mapFromJsonText(net, text, &r.error);
  if (r.ok) r.map = mapToJsonText(net, 1, true);
  return r;
}

ReadResult readWholeDocument(const std::string& text) {
  ReadResult r;
  Network net;
  try {
    r.ok = mapFromJson(net, Json::parse(text), &r.error, text.size());
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  if (r.ok) r.map = mapToJsonText(net, 1, true);
  return r;
}

void expectSameRead(const std::string& text, const std::string& what) {
  const ReadResult fast = readWhileParsing(text);
  const ReadResult whole = readWholeDocument(text);
  EXPECT_EQ(fast.ok, whole.ok) << what;
  EXPECT_EQ(fast.error, whole.error) << what;
  EXPECT_EQ(fast.map, whole.map) << what;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(MapRead, FixtureAndGeneratedMapsReadAsWholeDocuments) {
  const std::string fixtures = std::string(TARVANE_TEST_DATA) + "/fixtures/";
  for (const char* name : {"full_v2.golden.json", "legacy_v1.json", "ids_at_top_v1.json",
                           "lane_dir_beyond_int.json"}) {
    const std::string text = fileText(fixtures + name);
    ASSERT_FALSE(text.empty()) << name;
    expectSameRead(text, name);
  }
  const std::string grid = mapToJsonText(gridMap(300), 1, true);
  expectSameRead(grid, "grid");
  expectSameRead(mapToJsonText(randomMap(200, 5), -1, false), "random network, compact");
  EXPECT_TRUE(readWhileParsing(grid).ok);
}

TEST(MapRead, OddListsGiveTheWholeDocumentsMapOrMessage) {
  const char* node = R"({"id": 1, "pos": [0, 0, 0]})";
  const char* road = R"({"id": 2, "a": 1, "b": 1, "profile": {}})";
  auto doc = [&](const std::string& body) {
    std::string text = body;
    for (const auto& [mark, value] : {std::pair{"NODE", node}, std::pair{"ROAD", road}})
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, 4, value);
    return text;
  };
  const std::string cases[] = {
      // A repeated key: the last value holds.
      doc(R"({"nodes": [NODE], "roads": [ROAD, ROAD], "roads": [ROAD]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "roads": null})"),
      doc(R"({"nodes": null, "nodes": [NODE], "roads": [ROAD]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "nodes": []})"),
      // Lists that are not lists of objects.
      doc(R"({"nodes": [NODE], "roads": [ROAD, 5]})"),
      doc(R"({"nodes": [NODE], "roads": [5, ROAD]})"),
      doc(R"({"nodes": [[NODE]], "roads": []})"),
      doc(R"({"nodes": {"a": NODE}})"),
      doc(R"({"roads": {"a": ROAD}})"),
      doc(R"([NODE, ROAD])"),
      doc(R"({"x": {"nodes": [{"id": "one"}], "roads": [{}]}, "nodes": [NODE]})"),
      // The first fault in reading order is named, not the first in the text.
      doc(R"({"roads": [{"id": 2}], "nodes": [{"id": 1}]})"),
      doc(R"({"roads": [ROAD], "nodes": [NODE], "nextId": "x"})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "signs": [{"id": 3, "road": true}], "x": })"),
      // The old pillar switch counts only before version 2.
      doc(R"({"nodes": [NODE], "roads": [{"id": 2, "a": 1, "b": 1, "profile": {},
              "pillars": false}, {"id": 3, "a": 1, "b": 1, "profile": {}}]})"),
      doc(R"({"version": 1, "nodes": [NODE], "roads": [{"id": 2, "a": 1, "b": 1, "profile": {},
              "pillars": 1}]})"),
      doc(R"({"version": 2, "nodes": [NODE], "roads": [{"id": 2, "a": 1, "b": 1, "profile": {},
              "pillars": 1}]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD]} x)"),
      "",
  };
  for (const std::string& text : cases) expectSameRead(text, text);
}
