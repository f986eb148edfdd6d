// The reader turns the objects of "nodes" and "roads" into records while it
// parses, and reads a text that fails that way again as one whole document.
// Either way the map and the message must be those of a parse followed by
// mapFromJson.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/json_internal.h"
#include "files/map_file.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

struct ReadResult {
  bool ok = false;
  std::string error;
  std::string map;      // the saved text of what was read
  std::string records;  // every field of its nodes and roads, saved or not
};

// Fields the saved text leaves out under some conditions (bank without a
// bank mode, a node's lists without their switch) count too.
std::string recordsText(const Network& net) {
  std::ostringstream out;
  out << std::hexfloat;
  auto point = [&](vec3 p) { out << p.x << ',' << p.y << ',' << p.z << ' '; };
  for (const Node& n : net.nodes) {
    out << "node " << n.id << ' ';
    point(n.pos);
    out << n.cornerRadius << ' ' << n.control << ' ' << n.roundaboutRadius << ' ' << n.islandRadius
        << " [" << n.bindWorld << "] " << n.bindNode << ' ' << n.split << ' ' << n.trunk << ' '
        << n.banned.size() << ' ' << n.manualLinks << ' ' << n.links.size() << ' ' << n.rules.size()
        << ' ' << n.phases.size() << ' ' << n.signalOffset << ' ' << n.program.enabled << ' '
        << n.program.groups.size() << '\n';
  }
  for (const Road& r : net.roads) {
    out << "road " << r.id << ' ' << r.a << ' ' << r.b << ' ';
    for (vec3 p : r.ctrl) point(p);
    out << r.lightsLeft << r.lightsRight << ' ' << r.lightSpacing << ' ' << r.lightModel << ' '
        << r.treesLeft << r.treesRight << ' ' << r.treeSpacing << ' ' << r.treeModel << ' '
        << r.crosswalkA << r.crosswalkB << r.stopLineA << r.stopLineB << r.arrows << ' ' << r.offA
        << ' ' << r.offB << ' ' << r.bankMode << ' ' << r.bank << ' ' << r.bankMax << '\n';
    const Profile& p = r.profile;
    out << " profile [" << p.name << "] " << p.offset << ' ' << p.pin << " marks";
    for (int32_t m : p.marks) out << ' ' << m;
    for (const ProfileEase* e : {&p.easeA, &p.easeB}) {
      out << " ease " << e->a << ' ' << e->len << ' ' << e->gore;
      for (float d : e->d) out << ' ' << d;
    }
    for (const auto& list : p.shape) {
      out << " shape";
      for (const WidthPoint& w : list) out << ' ' << w.s << ',' << w.offset << ',' << int(w.shape);
    }
    for (const auto& list : p.spans) {
      out << " spans";
      for (const MarkSpan& m : list) out << ' ' << m.s0 << ',' << m.s1 << ',' << m.mark;
    }
    out << '\n';
    for (const ProfileLane& l : p.lanes)
      out << " lane " << l.type << ' ' << l.width << ' ' << l.dir << ' ' << l.height << ' '
          << l.arrows << l.stopLine << l.crosswalk << l.lightsLeft << l.lightsRight << l.treesLeft
          << l.treesRight << ' ' << int(l.turns) << ' ' << l.speed << '\n';
  }
  return out.str();
}

ReadResult readWhileParsing(const std::string& text) {
  ReadResult r;
  // A failed read leaves the open map as it was.
  static const Network open = gridMap(4);
  static const std::string openText = mapToJsonText(open, 1, true);
  Network net = open;
  r.ok = mapFromJsonText(net, text, &r.error);
  r.map = mapToJsonText(net, 1, true);
  if (!r.ok) {
    EXPECT_EQ(r.map, openText);
    r.map.clear();
  } else {
    r.records = recordsText(net);
  }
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
  if (r.ok) {
    r.map = mapToJsonText(net, 1, true);
    r.records = recordsText(net);
  }
  return r;
}

void expectSameRead(const std::string& text, const std::string& what) {
  const ReadResult fast = readWhileParsing(text);
  const ReadResult whole = readWholeDocument(text);
  EXPECT_EQ(fast.ok, whole.ok) << what;
  EXPECT_EQ(fast.error, whole.error) << what;
  EXPECT_EQ(fast.map, whole.map) << what;
  EXPECT_EQ(fast.records, whole.records) << what;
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
      // Piers: repeated, not objects, without an id, beside the roads.
      doc(R"({"nodes": [NODE], "roads": [ROAD], "piers": [{"id": 5, "road": 2}],
              "piers": [{"id": 6, "road": 2, "s": 1.5}]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "piers": [{"id": 5}, 7]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "piers": [{"road": 2}]})"),
      doc(R"({"nodes": [NODE], "piers": [{"id": 5, "s": null}], "roads": [ROAD]})"),
      doc(R"({"nodes": [NODE], "roads": [ROAD], "piers": {"a": {"id": 5}}})"),
      "",
  };
  for (const std::string& text : cases) expectSameRead(text, text);
}

// Nodes, roads and piers in the form the program writes are read straight
// into records; every other form of one of them is read through the library.
// Each key the reader knows, given a value of every kind, repeated, left
// out or beside an unknown key, must read as the whole document does, and
// so must every cut of the text.
TEST(MapRead, EveryValueOfEveryNodeRoadAndPierKeyReadsAsTheWholeDocument) {
  const std::string samples = std::string(TARVANE_TEST_DATA) + "/../../resources/samples";
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(samples))
    if (entry.path().extension() == ".json") texts.push_back(fileText(entry.path().string()));
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) expectSameRead(text, "sample");
  const std::string small = fileText(samples + "/t-junction.json");
  ASSERT_FALSE(small.empty());

  // Out of order, to be sorted; one with a shape beyond the last.
  const Json points = Json::array({Json::array({10, 1.5, 2}), Json::array({0, 0}),
                                   Json::array({5, -1, 9}), Json::array({5, 2})});
  const Json spans = Json::array({Json::array({20, 30, 99}), Json::array({0, 10, 3})});
  const Json values[] = {
      nullptr, "x", "Signals", "", true, false, 0, -1, 7, 2.5, -2.5, 1e39, -1e300, 4294967296LL,
      -4294967296LL, 18446744073709551615ULL, Json::array(), Json::object(), Json::array({1, 2, 3}),
      Json::array({1, 2, 3, 4}), Json::array({1, 2}), Json::array({Json::array({1, 2, 3})}),
      Json::array({nullptr, 1, 2}), Json::array({1e39, 1, 2}), Json::array({Json::object()}),
      Json::array({Json::object({{"type", "Bus"}, {"dir", 1}})}),
      Json::array({Json::array({1, 2}), Json::array({3, 4, 1})}),
      // Width points, spans and eases for the first road's five boundaries.
      Json::array({points, points, Json::array(), points, points}),
      Json::array({points, nullptr, points, points, points}),
      Json::array({points, points, points, points}),
      Json::array({spans, spans, spans, spans, spans}),
      Json::array({spans, spans, spans, spans, Json::array({Json::array({1, 2})})}),
      Json{{"a", 1}, {"len", 20}, {"d", {0, 0, 1, 1, 0.5}}, {"gore", 2}},
      Json{{"a", 1}, {"len", 20}, {"d", {0, 1}}, {"gore", 2}}, Json{{"len", 20}, {"d", nullptr}},
      Json{{"len", 20}, {"d", {0, 0, 1, nullptr, 0}}}};
  const std::vector<std::string> nodeKeys = {"id",           "pos",          "bindNode",
                                             "bindWorld",    "control",      "trafficLights",
                                             "cornerRadius", "islandRadius", "roundaboutRadius",
                                             "signalOffset", "split",        "trunk",
                                             "manualLinks",  "banned",       "phases",
                                             "links",        "rules",        "program",
                                             "unknown"};
  const std::vector<std::string> roadKeys = {
      "id",           "a",          "b",           "profile",    "ctrl",       "arrows",
      "bank",         "bankMax",    "bankMode",    "crosswalkA", "crosswalkB", "lightModel",
      "lightSpacing", "lightsLeft", "lightsRight", "offA",       "offB",       "stopLineA",
      "stopLineB",    "treeModel",  "treeSpacing", "treesLeft",  "treesRight", "pillars",
      "unknown"};
  const std::vector<std::string> profileKeys = {"name",  "lanes", "marks", "offset", "pin",
                                                "easeA", "easeB", "shape", "spans",  "unknown"};
  const std::vector<std::string> pierKeys = {"id", "lateral", "road", "s", "width", "unknown"};
  const std::vector<std::string> laneKeys = {
      "type",       "width",       "dir",       "height",     "arrows", "stopLine", "crosswalk",
      "lightsLeft", "lightsRight", "treesLeft", "treesRight", "turns",  "speed",    "unknown"};

  Json base = Json::parse(small);
  ASSERT_FALSE(base.at("roads").empty());
  base["piers"] = Json::array({Json{{"id", 90}, {"lateral", 0.5}, {"road", 3}, {"s", 12.5}},
                               Json{{"id", 91}, {"road", 3}, {"s", 30}, {"width", 2}}});
  ASSERT_EQ(base.at("roads")[0].at("profile").at("lanes").size(), 4u);
  struct Place {
    Json::json_pointer at;
    const std::vector<std::string>* keys;
  };
  const Place places[] = {{Json::json_pointer("/nodes/0"), &nodeKeys},
                          {Json::json_pointer("/roads/0"), &roadKeys},
                          {Json::json_pointer("/roads/0/profile"), &profileKeys},
                          {Json::json_pointer("/roads/0/profile/lanes/0"), &laneKeys},
                          {Json::json_pointer("/piers/0"), &pierKeys}};
  for (const Place& place : places) {
    for (const std::string& key : *place.keys) {
      // The old pillar switch counts only before version 2.
      for (const int version : {1, 2}) {
        if (version == 1 && key != "pillars") continue;
        const std::string what = place.at.to_string() + "/" + key;
        Json doc = base;
        doc["version"] = version;
        doc[place.at].erase(key);
        expectSameRead(doc.dump(), what + " left out");
        for (const Json& value : values) {
          doc[place.at][key] = value;
          const std::string text = doc.dump();
          expectSameRead(text, what + " = " + value.dump());
          // The same key once more, before the one the library keeps.
          const std::string object = doc[place.at].dump();
          const size_t at = text.find(object);
          ASSERT_NE(at, std::string::npos) << what;
          std::string repeated = text;
          repeated.insert(at + 1, Json(key).dump() + ":" + values[7].dump() + ",");
          expectSameRead(repeated, what + " repeated");
        }
      }
    }
  }

  for (size_t cut = 0; cut < small.size(); cut += 7)
    expectSameRead(small.substr(0, cut), "cut at " + std::to_string(cut));
}
