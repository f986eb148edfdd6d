// The import commands and the map reader over inputs that are no readable
// file, and imports asked to write over their own input: each ends at once
// with exit 1 and one line that names the cause, and writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/run_tarvane.h"
#include "export/heightmap.h"
#include "files/map_file.h"
#include "import/osm_fixtures.h"
#include "import/xodr_fixtures.h"
#include "model/network.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Holds one good input of each kind, so that a test can swap in a single bad file and know that
// the refusal comes from that file alone. Each test gets a fresh set, because gtest builds the
// fixture anew for it.
struct ImportInputs : IsolatedFolders {
  std::string map, heightmap, osm, xodr;

  ImportInputs() {
    // The runs as another user read the good inputs here too.
    std::filesystem::permissions(t.path, std::filesystem::perms(0755));
    map = t / "map.json";
    // A network without roads is enough: the last run of this file puts the heightmap on this map
    // and expects exit 0.
    EXPECT_TRUE(saveMapFile(Network{}, map));
    std::string png;
    EXPECT_TRUE(encodePng16(2, 2, {0, 65535, 65535, 0}, png));
    heightmap = t.file("hm.png", png);
    // One 100 m street, from x = -50 to x = 50, well inside a box that ends at 100 on each side.
    osm = t.file("y.osm", OsmFixture()
                              .box(-100, -100, 100, 100)
                              .node(1, -50, 0)
                              .node(2, 50, 0)
                              .way(10, {1, 2}, {{"highway", "residential"}})
                              .text());
    xodr = t.file("x.xodr", xodrDocument(xodrRoad("1", 30.0, xodrLine(0, 0, 0, 0, 30))));
  }
};

// One command with the input in one of its places, and the words its
// message puts before "<input>: <reason>".
struct CommandCase {
  const char* name;
  const char* extension;
  // A plain function pointer, so the lambdas in the table can capture nothing. That is why the
  // fixture is passed in as the first argument.
  std::vector<std::string> (*args)(const ImportInputs&, const std::string& input,
                                   const std::string& out);
  // Left empty for the map reader, whose opening words contain the input's own path and have to be
  // put together for each input.
  std::string before;
};

}  // namespace

TEST_F(ImportInputs, SpecialFilesAreRefusedAtOnceWithTheirCause) {
  const CommandCase commands[] = {
      {"xodr", ".xodr",
       [](const ImportInputs&, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"--import-xodr", in, out};
       },
       "import failed: could not read the OpenDRIVE file: cannot open "},
      {"osm", ".osm",
       [](const ImportInputs&, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"--import-osm", in, out};
       },
       "import failed: cannot open "},
      {"heightmap", ".png",
       [](const ImportInputs& f, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"--import-heightmap", f.map, in, out};
       },
       "heightmap import failed: cannot read "},
      {"heightmap's map", ".json",
       [](const ImportInputs& f, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"--import-heightmap", in, f.heightmap, out};
       },
       "heightmap import failed: cannot open "},
      {"map reader", ".json",
       [](const ImportInputs&, const std::string& in, const std::string&) {
         // This command writes no file, so it drops the output path.
         return std::vector<std::string>{"--info", in};
       },
       ""},
  };
  for (const CommandCase& command : commands) {
    TempFolder inputs;
    std::vector<SpecialInput> cases = makeSpecialInputs(inputs, command.extension);
    // Larger than any of these readers takes: refused by its size, unread.
    const std::string big =
        makeSparseFile(inputs, std::string("big") + command.extension, off_t(1) << 30);
    // 1 << 30 bytes are 1,073,741,824, which is printed as 1.1 GB. The text stops before the
    // limit, because only the start of the message is compared and the limit itself stays open
    // here.
    cases.push_back({"1 GB sparse", big, "too large (1.1 GB; at most "});
    const std::string out = inputs / "out.json";
    for (const SpecialInput& input : cases) {
      SCOPED_TRACE(std::string(command.name) + ", " + input.name);
      const auto started = std::chrono::steady_clock::now();
      // The run comes back from the other user as one string of exit code, standard output and
      // standard error, joined by "|". An empty optional means that the run could not be made as
      // that user.
      const std::optional<std::string> ran = asOtherUser([&] {
        const ToolRun r = runTarvane(command.args(*this, input.path, out));
        return std::to_string(r.code) + "|" + r.out + "|" + r.err;
      });
      ASSERT_TRUE(ran) << "cannot run as another user";
      // For the map reader and an input /d/a.json this gives "cannot load /d/a.json: cannot open
      // ", after which the path follows a second time.
      const std::string reader =
          command.before.empty() ? "cannot load " + input.path + ": cannot open " : command.before;
      // "1||" stands for exit code 1 and an empty standard output; what follows is the start of
      // standard error.
      const std::string expected = "1||" + reader + input.path + ": " + input.reason;
      EXPECT_EQ(ran->rfind(expected, 0), 0u) << *ran;
      // Standard output is already known to be empty, so the one line break belongs to the error
      // message.
      EXPECT_EQ(std::count(ran->begin(), ran->end(), '\n'), 1) << *ran;
      EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
      EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The runs must leave the big input at its full length, not cut it short.
    EXPECT_EQ(std::filesystem::file_size(big), uint64_t(1) << 30);
  }
}

TEST_F(ImportInputs, ImportsNeverWriteOverTheFileTheyRead) {
  // A second name for the same file: comparing the two paths as text would not notice that the
  // output is the input.
  std::filesystem::create_symlink(osm, t / "link.json");
  // `source` is the file whose bytes must survive. It is kept apart from the arguments because in
  // the link case the output path is not the source's own path. The preview case holds an export
  // to the same rule, with its own wording.
  const struct {
    std::vector<std::string> args;
    std::string source;
    std::string message;
  } cases[] = {
      {{"--import-osm", osm, osm},
       osm,
       "import failed: cannot write " + osm + ": it is the file being imported\n"},
      {{"--import-osm", osm, t / "link.json"},
       osm,
       "import failed: cannot write " + t / "link.json" + ": it is the file being imported\n"},
      {{"--import-xodr", xodr, xodr},
       xodr,
       "import failed: cannot write " + xodr + ": it is the file being imported\n"},
      {{"--import-heightmap", map, heightmap, heightmap},
       heightmap,
       "heightmap import failed: cannot write " + heightmap + ": it is the file being imported\n"},
      {{"--preview", map, map}, map, "cannot write " + map + ": it is the map being exported\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string before = readBytes(c.source);
    const ToolRun r = runTarvane(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(readBytes(c.source), before);
  }
  // The map a heightmap is put on may be updated in place.
  const ToolRun r = runTarvane({"--import-heightmap", map, heightmap, map});
  EXPECT_EQ(r.code, 0) << r.err;
}
