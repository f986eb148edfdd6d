/*
 * Runs the project code against real files: a test fills a fresh temporary folder, drives a
 * Project through its calls and then compares fields, error texts or the exact bytes on disk. Map
 * files come from writeMap, and project.json is either written by save or put there by hand to
 * reach the reader's edge cases. A load has two levels of failure: a malformed document fails as a
 * whole and changes nothing, while a map that cannot be read only moves its entry to unloadedMaps
 * and leaves its reason in the error text. Saving writes both lists, so the round trips check that
 * no entry is lost.
 */
#include "files/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/map_file.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace fs = std::filesystem;

namespace {

// A small map file whose terrain origin is (ox, oz) and that holds one node.
void writeMap(const std::string& path, float ox = -512.0f, float oz = -512.0f) {
  Network net;
  net.terrain.resX = net.terrain.resZ = 3;
  net.terrain.originX = ox;
  net.terrain.originZ = oz;
  net.addNode({1, 2, 3});
  std::string error;
  // A fatal assertion in a helper returns from the helper only, so the calling test runs on after
  // a failed write and may fail again further down.
  ASSERT_TRUE(saveMapFile(net, path, &error)) << error;
}

// Counts direct entries, folders included, without going into subfolders. The iterator throws when
// the folder does not exist.
size_t entriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(ProjectFile, CreateWritesTheEmptyDocumentOnce) {
  TempFolder tmp;
  // Neither "a" nor "b" exists yet, so createProject has to make the whole chain of parents.
  const std::string folder = tmp / "a/b/Harbour";
  std::string error;
  ASSERT_TRUE(createProject(folder, "Harbour \xc3\xa9", &error)) << error;
  const std::string written = readBytes(folder + "/project.json");
  // Pins the exact format: keys in alphabetical order, two spaces of indent, no newline at the
  // end, and the accented letter as its two raw UTF-8 bytes instead of an escape.
  EXPECT_EQ(written,
            "{\n"
            "  \"format\": \"tarvane-project\",\n"
            "  \"maps\": [],\n"
            "  \"name\": \"Harbour \xc3\xa9\",\n"
            "  \"version\": 1\n"
            "}");

  EXPECT_FALSE(createProject(folder, "Other", &error));
  EXPECT_EQ(error, "a project already exists in " + folder);
  EXPECT_EQ(readBytes(folder + "/project.json"), written);
  EXPECT_EQ(entriesIn(folder), 1u);  // no temporary file left behind
}

TEST(ProjectFile, SaveWritesEveryMapInOrder) {
  TempFolder tmp;
  Project p;
  p.folder = tmp.str();
  p.name = "P";
  // Neither entry gets a network. Save works from the entry's own fields, so a map need not be
  // loaded to be listed.
  ProjectMap a;
  a.file = "a.json";
  a.name = "A";
  // 1.5 is exact in binary and prints short. -0.1f is not: widened to double it is
  // -0.10000000149011612, which is what the file must hold to give back the same float.
  a.offset = {1.5f, -0.1f};
  // Quarter turns in memory, degrees in the file: 3 * 90 = 270.
  a.rotation = 3;
  ProjectMap b;
  b.file = "b.json";
  b.name = "B";
  p.maps = {a, b};
  std::string error;
  ASSERT_TRUE(p.save(&error)) << error;
  EXPECT_EQ(readBytes(tmp / "project.json"),
            "{\n"
            "  \"format\": \"tarvane-project\",\n"
            "  \"maps\": [\n"
            "    {\n"
            "      \"file\": \"a.json\",\n"
            "      \"name\": \"A\",\n"
            "      \"offset\": [\n"
            "        1.5,\n"
            "        -0.10000000149011612\n"
            "      ],\n"
            "      \"rotation\": 270\n"
            "    },\n"
            "    {\n"
            "      \"file\": \"b.json\",\n"
            "      \"name\": \"B\",\n"
            "      \"offset\": [\n"
            "        0.0,\n"
            "        0.0\n"
            "      ],\n"
            "      \"rotation\": 0\n"
            "    }\n"
            "  ],\n"
            "  \"name\": \"P\",\n"
            "  \"version\": 1\n"
            "}");
}

TEST(ProjectFile, SaveReportsAFailedWriteAndKeepsTheOldFile) {
  TempFolder tmp;
  Project p;
  p.name = "P";
  std::string error;

  p.folder = tmp.file("plain.txt") + "/inside";  // below a file: no folder there
  EXPECT_FALSE(p.save(&error));
  EXPECT_EQ(error, "cannot write project.json in " + p.folder);

  p.folder = tmp.folder("blocked");
  tmp.file("blocked/project.json/keep.txt");  // a folder stands in the way of the rename
  error.clear();
  EXPECT_FALSE(p.save(&error));
  EXPECT_EQ(error, "cannot write project.json in " + p.folder);
  // The one entry is the folder named project.json itself, so the failed save took its temporary
  // file away again.
  EXPECT_EQ(entriesIn(p.folder), 1u);

  // A name that is not UTF-8 fails before the file is touched.
  p.folder = tmp.folder("good");
  ASSERT_TRUE(p.save(&error));
  const std::string before = readBytes(tmp / "good/project.json");
  // The byte 0xFF cannot occur in UTF-8, so the text cannot be put into JSON. A good save comes
  // first to give bytes to compare with.
  p.name = "bad \xff";
  EXPECT_FALSE(p.save(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readBytes(tmp / "good/project.json"), before);
}

// The loader takes project files up to its bound; the writer writes none
// past it, so every saved project opens again.
TEST(ProjectFile, WhatIsSavedOpensAgain) {
  TempFolder tmp;
  Project p;
  p.folder = tmp.str();
  p.name = "P";
  ProjectMap entry;
  // The long name makes the size easy to steer: 16 entries come to a little over 16.0 MB, under
  // the bound of 16.8 MB, and a 17th brings the text to 17.0 MB.
  entry.name = std::string(1000000, 'x');
  for (int i = 0; i < 16; ++i) {
    entry.file = "m" + std::to_string(i) + ".json";
    // Set-aside entries count towards the size like the others but need no map files. None of the
    // files exist, so loading sets all 16 aside again and still succeeds.
    p.unloadedMaps.push_back(entry);
  }
  std::string error;
  ASSERT_TRUE(p.save(&error)) << error;
  const std::string before = readBytes(tmp / "project.json");
  Project back;
  ASSERT_TRUE(back.load(tmp.str(), &error)) << error;
  EXPECT_EQ(back.unloadedMaps.size(), 16u);

  // One more: refused in the loader's words, the old file kept whole.
  entry.file = "m16.json";
  p.unloadedMaps.push_back(entry);
  EXPECT_FALSE(p.save(&error));
  EXPECT_EQ(error,
            "cannot write " + tmp / "project.json" + ": too large (17.0 MB; at most 16.8 MB)");
  EXPECT_EQ(readBytes(tmp / "project.json"), before);
  EXPECT_EQ(entriesIn(tmp.str()), 1u);
}

TEST(ProjectFile, LoadReadsMapsWorldsAndDefaults) {
  TempFolder tmp;
  writeMap(tmp / "harbour.old.json");
  writeMap(tmp / "b.json");
  struct Case {
    const char* doc;
    std::vector<std::string> files;
  };
  // "worlds" is read when "maps" is absent and ignored when both are there. An unknown format or
  // version does not stop the load, and a null list counts as an empty one.
  const Case cases[] = {
      {R"({"worlds":[{"file":"harbour.old.json"}]})", {"harbour.old.json"}},
      {R"({"maps":[{"file":"b.json"}],"worlds":[{"file":"harbour.old.json"}]})", {"b.json"}},
      {R"({"format":"something else","version":7})", {}},
      {R"({"maps":null})", {}},
  };
  for (const Case& c : cases) {
    tmp.file("project.json", c.doc);
    Project p;
    std::string error;
    ASSERT_TRUE(p.load(tmp.str(), &error)) << c.doc << ": " << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(p.folder, tmp.str());
    // None of the documents has a name, so the folder's own name stands in.
    EXPECT_EQ(p.name, tmp.path.filename().string()) << c.doc;
    ASSERT_EQ(p.maps.size(), c.files.size()) << c.doc;
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(p.maps[i].file, c.files[i]);
      // Fatal, because the next line dereferences the network.
      ASSERT_TRUE(p.maps[i].network);
      EXPECT_EQ(p.maps[i].network->nodes.size(), 1u);
      EXPECT_EQ(p.maps[i].offset, vec2(0.0f));
      EXPECT_EQ(p.maps[i].rotation, 0);
    }
  }
  tmp.file("project.json", R"({"maps":[{"file":"harbour.old.json"}]})");
  Project p;
  // With a slash at the end the last path component is empty, so taking the folder's name straight
  // from the path would give "".
  ASSERT_TRUE(p.load(tmp.str() + "/"));
  EXPECT_EQ(p.name, tmp.path.filename().string());
  // Only the last extension goes: "harbour.old.json" becomes "harbour.old", not "harbour".
  EXPECT_EQ(p.maps[0].name, "harbour.old");
}

// A file named by several entries is read once, and its entries keep their
// own places; a change of one entry's map (reload) leaves the others'.
TEST(ProjectFile, EntriesNamingOneFileShareItsMap) {
  TempFolder tmp;
  writeMap(tmp / "a.json");
  writeMap(tmp / "b.json");
  tmp.file("project.json", R"({"maps":[{"file":"a.json","offset":[0,0]},
    {"file":"b.json","offset":[500,0]},{"file":"a.json","offset":[1000,0]}]})");
  Project p;
  std::string error;
  ASSERT_TRUE(p.load(tmp.str(), &error)) << error;
  ASSERT_EQ(p.maps.size(), 3u);
  // Compares pointers, not contents: the two files hold equal maps, so only identity tells a
  // shared network from one read twice.
  EXPECT_EQ(p.maps[0].network, p.maps[2].network);
  EXPECT_NE(p.maps[0].network, p.maps[1].network);
  EXPECT_EQ(p.maps[2].offset, vec2(1000.0f, 0.0f));
  // Holding the old network keeps its address in use, so a newly read one cannot land there and
  // pass for it.
  const std::shared_ptr<Network> shared = p.maps[2].network;
  ASSERT_TRUE(p.reloadMap(0, &error)) << error;
  EXPECT_NE(p.maps[0].network, shared);
  EXPECT_EQ(p.maps[2].network, shared);
}

TEST(ProjectFile, RotationsReadAsQuarterTurnsAndWriteBackAsDegrees) {
  TempFolder tmp;
  writeMap(tmp / "m.json");
  const int degrees[] = {270, -90, 45, 135, 450, 0, -360, -450, 90};
  // Part turns are cut off, not rounded: 135 / 90 = 1.5 gives 1, and 45 gives 0. Whole turns drop
  // out: 450 is 5 quarters, which leaves 1, and -450 is -5 quarters, which wraps to 3.
  const int turns[] = {3, 3, 0, 1, 1, 0, 0, 3, 1};
  std::string doc = R"({"name":"R","maps":[)";
  for (int d : degrees)
    doc += R"({"file":"m.json","offset":[-3.25,8],"rotation":)" + std::to_string(d) + "},";
  // Overwrites the comma after the last entry, which JSON would not accept, with the bracket that
  // closes the list.
  doc.back() = ']';
  doc += "}";
  tmp.file("project.json", doc);

  Project p;
  ASSERT_TRUE(p.load(tmp.str()));
  ASSERT_EQ(p.maps.size(), std::size(degrees));
  for (size_t i = 0; i < p.maps.size(); ++i) {
    EXPECT_EQ(p.maps[i].rotation, turns[i]) << degrees[i];
    EXPECT_EQ(p.maps[i].offset, vec2(-3.25f, 8.0f));
  }
  ASSERT_TRUE(p.save());
  Project again;
  ASSERT_TRUE(again.load(tmp.str()));
  const std::string text = readBytes(tmp / "project.json");
  for (size_t i = 0; i < p.maps.size(); ++i) {
    EXPECT_EQ(again.maps[i].rotation, turns[i]);
    EXPECT_EQ(again.maps[i].offset, p.maps[i].offset);
    // The entries have no name in the first document, so this one was derived from "m.json".
    EXPECT_EQ(again.maps[i].name, "m");
  }
  EXPECT_EQ(again.name, "R");
  EXPECT_NE(text.find("\"rotation\": 270"), std::string::npos);
  EXPECT_EQ(text.find("\"rotation\": -90"), std::string::npos);
  // The pattern would match 450 as well as 45, so neither input survives: what is written comes
  // from the quarter turns, in the range 0 to 270.
  EXPECT_EQ(text.find("\"rotation\": 45"), std::string::npos);
}

TEST(ProjectFile, MalformedDocumentsFailAndLeaveTheProject) {
  TempFolder tmp;
  writeMap(tmp / "m.json");
  // Each document breaks at another depth, from the syntax through the top level and the lists
  // down to single fields. A fault of this kind fails the whole load, unlike a map file that
  // cannot be read.
  const char* docs[] = {
      "{",
      "[]",
      R"({"name":5})",
      R"({"maps":{}})",
      R"({"maps":[{"file":"m.json","offset":{"x":1}}]})",
      R"({"maps":[{"file":"m.json","offset":[1]}]})",
      R"({"maps":[{"file":"m.json","rotation":"90"}]})",
      R"({"maps":[5]})",
  };
  Project p;
  p.folder = "before";
  p.name = "kept";
  // Two blank entries are enough to notice a load that clears or refills the list before it knows
  // the document is good.
  p.maps.resize(2);
  for (const char* doc : docs) {
    tmp.file("project.json", doc);
    std::string error;
    EXPECT_FALSE(p.load(tmp.str(), &error)) << doc;
    EXPECT_FALSE(error.empty()) << doc;
    EXPECT_EQ(p.name, "kept");
    EXPECT_EQ(p.folder, "before");
    EXPECT_EQ(p.maps.size(), 2u);
  }
  std::string error;
  EXPECT_FALSE(p.load(tmp / "nowhere", &error));
  EXPECT_EQ(error, "no project.json in " + (tmp / "nowhere"));
}

// A map that does not load is set aside and written back as it was, so a
// file missing for a while costs the project nothing.
TEST(ProjectFile, MapsThatFailToLoadAreKeptForTheNextSave) {
  TempFolder tmp;
  writeMap(tmp / "good.json");
  tmp.file("broken.json", "{not json");
  tmp.file("project.json", R"({"name":"P","maps":[
      {"file":"missing.json","name":"Gone","offset":[10,20],"rotation":90},
      {"file":"good.json","name":"Good","offset":[1,2],"rotation":180},
      {"file":"broken.json","name":"Broken","offset":[-5,0],"rotation":270}]})");
  Project p;
  std::string error;
  // True although two of the three maps fail: the project itself was readable, so a caller has to
  // look at the error text or at unloadedMaps too.
  ASSERT_TRUE(p.load(tmp.str(), &error));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is the parser's.
  EXPECT_EQ(error.rfind("map broken.json: ", 0), 0u) << error;  // the last failure
  ASSERT_EQ(p.maps.size(), 1u);
  EXPECT_EQ(p.maps[0].name, "Good");
  ASSERT_EQ(p.unloadedMaps.size(), 2u);

  // The set-aside names are not handed out to new maps.
  EXPECT_EQ(p.uniqueMapFileName("missing"), "missing_2.json");

  ASSERT_TRUE(p.save(&error)) << error;
  writeMap(tmp / "missing.json");
  writeMap(tmp / "broken.json");
  Project back;
  error.clear();
  ASSERT_TRUE(back.load(tmp.str(), &error));
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_EQ(back.maps.size(), 3u);
  EXPECT_TRUE(back.unloadedMaps.empty());
  // Save writes the loaded maps first and the set-aside ones after them, so Good moves ahead of
  // Gone, which was first in the old file. Offsets and rotations travel with their entries.
  EXPECT_EQ(back.maps[0].name, "Good");
  EXPECT_EQ(back.maps[1].name, "Gone");
  EXPECT_EQ(back.maps[1].offset, vec2(10, 20));
  EXPECT_EQ(back.maps[1].rotation, 1);
  EXPECT_EQ(back.maps[2].file, "broken.json");
  EXPECT_EQ(back.maps[2].offset, vec2(-5, 0));
  EXPECT_EQ(back.maps[2].rotation, 3);
}

// "file" comes from the project file: nothing outside the folder is read,
// and the entries are kept as they were.
TEST(ProjectFile, MapFilesOutsideTheFolderAreNeverRead) {
  TempFolder tmp;
  const std::string folder = tmp.folder("project");
  writeMap(tmp / "outside.json");
  tmp.folder("project/sub");
  writeMap(tmp / "project/sub/inside.json");
  // The link's name lies inside the folder but its target does not, so a check of the text alone
  // would let it through.
  fs::create_symlink(tmp / "outside.json", tmp / "project/link.json");
  const std::string outside = tmp / "outside.json";
  const std::string doc = R"({"maps":[
      {"file":"../outside.json"},
      {"file":"sub/../../outside.json"},
      {"file":")" + outside +
                          R"("},
      {"file":"link.json"},
      {"file":""},
      {"file":"sub/inside.json"}]})";
  tmp.file("project/project.json", doc);

  Project p;
  std::string error;
  ASSERT_TRUE(p.load(folder, &error));
  // Nothing stands between "map " and the colon because the last refused entry has an empty file
  // name.
  EXPECT_EQ(error, "map : not a file in the project folder");
  ASSERT_EQ(p.maps.size(), 1u);
  // A path into a subfolder is accepted; what counts is where it ends up.
  EXPECT_EQ(p.maps[0].file, "sub/inside.json");
  // Two paths with "..", the absolute one, the link and the empty name.
  ASSERT_EQ(p.unloadedMaps.size(), 5u);
  EXPECT_EQ(p.unloadedMaps[0].file, "../outside.json");
  EXPECT_EQ(p.unloadedMaps[2].file, outside);

  // A file changed by hand after loading is not read either.
  p.maps[0].file = "../outside.json";
  EXPECT_FALSE(p.reloadMap(0, &error));
  EXPECT_EQ(error, "map ../outside.json: not a file in the project folder");
}

TEST(ProjectFile, UniqueMapFileNames) {
  TempFolder tmp;
  Project p;
  p.folder = tmp.str();
  // The project lists no maps here, so the numbers that follow come from the files on disk alone.
  EXPECT_EQ(p.uniqueMapFileName("Main Street"), "Main_Street.json");
  tmp.file("Main_Street.json");
  EXPECT_EQ(p.uniqueMapFileName("Main Street"), "Main_Street_2.json");
  tmp.file("Main_Street_2.json");
  EXPECT_EQ(p.uniqueMapFileName("Main Street"), "Main_Street_3.json");
  EXPECT_EQ(p.uniqueMapFileName(""), "map.json");
  // Replacement goes byte by byte: the accented letter is two bytes in UTF-8 and gives two
  // underscores.
  EXPECT_EQ(p.uniqueMapFileName("Caf\xc3\xa9"), "Caf__.json");
  // Dots and slashes become underscores too, four of them for "/../", so a name cannot lead into
  // another folder. Dashes and underscores stay.
  EXPECT_EQ(p.uniqueMapFileName("a-b_c.d/../e"), "a-b_c_d____e.json");
}

TEST(ProjectFile, AddExistingMapCopiesInOrRegistersInPlace) {
  TempFolder tmp;
  const std::string folder = tmp / "proj";
  ASSERT_TRUE(createProject(folder, "P"));
  Project p;
  ASSERT_TRUE(p.load(folder));

  // From elsewhere: copied under a free name, its terrain corner at the corner.
  writeMap(tmp / "Main Street.json", -100.0f, 40.0f);
  tmp.file("proj/Main_Street.json", "taken");
  std::string error;
  EXPECT_EQ(p.addExistingMap(tmp / "Main Street.json", vec2(10, 20), &error), 0) << error;
  EXPECT_EQ(p.maps[0].file, "Main_Street_2.json");
  EXPECT_EQ(p.maps[0].name, "Main Street");
  // The offset is the wanted corner less the terrain origin: 10 - (-100) = 110 and 20 - 40 = -20.
  EXPECT_EQ(p.maps[0].offset, vec2(110, -20));
  EXPECT_EQ(p.maps[0].rotation, 0);
  EXPECT_EQ(readBytes(folder + "/Main_Street_2.json"), readBytes(tmp / "Main Street.json"));

  // Already listed: found by text and by identity, nothing copied.
  const size_t files = entriesIn(folder);
  EXPECT_EQ(p.addExistingMap("Main_Street_2.json", vec2(0.0f)), -1);  // not there relative to cwd
  EXPECT_EQ(p.findMap("Main_Street_2.json"), 0);
  // The "/./" makes the text differ from the listed path while the file is the same. The index of
  // the existing entry comes back, and its offset stays as it was.
  EXPECT_EQ(p.addExistingMap(folder + "/./Main_Street_2.json", vec2(0.0f)), 0);
  EXPECT_EQ(entriesIn(folder), files);

  // In the folder already: registered under its own name.
  writeMap(folder + "/local.json");
  EXPECT_EQ(p.addExistingMap(folder + "/local.json", vec2(0.0f), &error), 1) << error;
  EXPECT_EQ(p.maps[1].file, "local.json");
  EXPECT_EQ(p.maps[1].offset, vec2(512, 512));
  // The one extra file is the one writeMap made above; registering added no copy.
  EXPECT_EQ(entriesIn(folder), files + 1);

  // Both additions were saved.
  Project back;
  // The test never calls save, so addExistingMap must have written project.json itself.
  ASSERT_TRUE(back.load(folder));
  ASSERT_EQ(back.maps.size(), 2u);
  EXPECT_EQ(back.maps[0].offset, vec2(110, -20));

  EXPECT_EQ(p.addExistingMap(tmp / "none.json", vec2(0.0f), &error), -1);
  EXPECT_EQ(error, (tmp / "none.json") + " does not exist");

  // The map is copied first and parsed after, so a bad one leaves its copy in the folder but no
  // entry in the list.
  tmp.file("bad.json", "[1, 2");
  EXPECT_EQ(p.addExistingMap(tmp / "bad.json", vec2(0.0f), &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::exists(folder + "/bad.json"));  // the copy stays
  EXPECT_EQ(p.maps.size(), 2u);
}

TEST(ProjectFile, ReloadSwapsOnlyOnSuccessAndRemoveIgnoresBadIndices) {
  TempFolder tmp;
  writeMap(tmp / "a.json");
  writeMap(tmp / "b.json");
  tmp.file("project.json", R"({"maps":[{"file":"a.json"},{"file":"b.json"}]})");
  Project p;
  ASSERT_TRUE(p.load(tmp.str()));
  // Kept alive for the pointer comparison below.
  const auto old = p.maps[0].network;

  Network changed;
  changed.addNode({0, 0, 0});
  changed.addNode({1, 0, 0});
  ASSERT_TRUE(saveMapFile(changed, tmp / "a.json"));
  ASSERT_TRUE(p.reloadMap(0));
  EXPECT_NE(p.maps[0].network, old);
  EXPECT_EQ(p.maps[0].network->nodes.size(), 2u);

  const auto kept = p.maps[0].network;
  tmp.file("a.json", "{broken");
  std::string error;
  EXPECT_FALSE(p.reloadMap(0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(p.maps[0].network, kept);
  // With two maps, index 2 is the first one past the end.
  EXPECT_FALSE(p.reloadMap(2));
  EXPECT_FALSE(p.reloadMap(-1));

  p.removeMap(5);
  p.removeMap(-1);
  EXPECT_EQ(p.maps.size(), 2u);
  p.removeMap(0);
  ASSERT_EQ(p.maps.size(), 1u);
  EXPECT_EQ(p.maps[0].file, "b.json");
  // Removing drops the entry from the list; the map file stays on disk.
  EXPECT_TRUE(fs::exists(tmp / "a.json"));
}

}  // namespace
