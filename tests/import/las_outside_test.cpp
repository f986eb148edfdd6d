// The LAS reader on public sample files against loaders.gl's LAS loader:
// every file reads as the loader reads it, or gets one of the reader's
// messages; none crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "import/las_reader.h"
#include "import/xodr_fixtures.h"
#include "support/run_tool.h"

using namespace tarvane;

namespace {

// Installs the npm readers once per run; a failure fails the test.
const ToolRun& lasToolsInstall() {
  static const ToolRun install = runTool(
      {"bash", std::string(TARVANE_SOURCE) + "/scripts/install-test-tools.sh", TARVANE_TOOLS_DIR});
  return install;
}

const std::string kLasMessages[] = {
    "not a LAS file",
    "LAZ (compressed) is not supported: decompress it to .las (laszip -i in.laz -o out.las)",
    "LAZ (compressed) is not supported: decompress it to .las",
    "the LAS file has no points",
};

}  // namespace

TEST(LasOutside, CorpusReadsAsLoadersGl) {
  const std::filesystem::path corpus = sharedCorpus("las");
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/las is not beside the checkout";
  ASSERT_EQ(lasToolsInstall().code, 0) << lasToolsInstall().err;
  // The files the reader reads, then all of them through the loader at once.
  std::map<std::string, PointCloud> clouds;
  std::vector<std::string> args = {
      "node", std::string(TARVANE_SOURCE) + "/tests/import/tools/read_las.mjs", TARVANE_TOOLS_DIR};
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".las" && ext != ".laz") continue;
    const std::string file = entry.path().string();
    PointCloud cloud;
    std::string error;
    if (!readLas(file, 0, cloud, &error)) {
      EXPECT_TRUE(std::find(std::begin(kLasMessages), std::end(kLasMessages), error) !=
                  std::end(kLasMessages))
          << entry.path().filename().string() << ": " << error;
      continue;
    }
    clouds[file] = std::move(cloud);
    args.push_back(file);
  }
  const ToolRun r = runTool(args);
  ASSERT_EQ(r.code, 0) << r.err;
  int compared = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    const std::string file = j["file"].get<std::string>();
    const std::string name = std::filesystem::path(file).filename().string();
    ASSERT_EQ(clouds.count(file), 1u) << file;
    const PointCloud& cloud = clouds[file];
    // The loader reads LAS up to 1.3 and stumbles on some damaged headers;
    // there the reader only has to read or refuse without a fault.
    if (j.contains("error")) continue;
    EXPECT_EQ(cloud.positions.size(), j["count"].get<size_t>()) << name;
    EXPECT_EQ(cloud.hasColours, j["colour"].get<bool>()) << name;
    const uint32_t format = j["format"].get<uint32_t>();
    const auto& points = j["points"];
    for (size_t i = 0; i < points.size() && i < cloud.positions.size(); ++i) {
      const auto& p = points[i];
      const double ours[3] = {cloud.positions[i].x, cloud.positions[i].y, cloud.positions[i].z};
      for (int k = 0; k < 3; ++k) {
        // The loader keeps single-precision positions.
        const double theirs = p[k].get<double>();
        ASSERT_NEAR(ours[k], theirs, std::max(1e-6, std::abs(theirs) * 1.2e-7)) << name << " " << i;
      }
      EXPECT_EQ(cloud.intensities[i], p[3].get<uint32_t>()) << name << " " << i;
      const uint32_t theirClass = p[4].get<uint32_t>();
      EXPECT_EQ(cloud.classes[i], format <= 5 ? theirClass & 0x1f : theirClass) << name << " " << i;
      if (!cloud.hasColours || cloud.colours.empty()) continue;
      // The loader scales a whole file by 1/256 once any colour passes 255;
      // the reader keeps each small value as it is.
      for (int c = 0; c < 3; ++c) {
        const uint32_t theirs = p[5 + c].get<uint32_t>();
        EXPECT_TRUE(cloud.colours[i * 3 + c] == theirs || theirs == 0) << name << " " << i;
      }
    }
    ++compared;
  }
  EXPECT_GE(compared, 40);
}
