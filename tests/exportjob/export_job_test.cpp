/*
 * Runs whole export jobs and compares them with the writers they call. A job gets the network, its
 * cache, a format index, a path and a scenario choice, and returns success with a message for the
 * user. For most formats the test calls the writer itself on the same map and expects the same
 * file and the same message. The rest covers the choice of scenario, failures that must come back
 * as an outcome, two jobs at once, and cutting UTF-8 text.
 */
#include "exportjob/export_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "export/commonroad_writer.h"
#include "export/export_formats.h"
#include "export/export_report.h"
#include "export/heightmap.h"
#include "export/lanelet2_writer.h"
#include "export/semantics_file.h"
#include "export/sumo_writer.h"
#include "opendrive/odr_writer.h"
#include "openscenario/osc2_writer.h"
#include "openscenario/xosc_bundle.h"
#include "render/rgba_image.h"
#include "scenario/scenario_templates.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Binary mode keeps line endings as written. A file that cannot be opened reads as empty text, so
// tests check the job's success before they compare.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The format must take exactly two ints.
std::string countsText(const char* format, int a, int b) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The junction map with one scenario of its own, built from the first
// template.
JunctionMap junctionWithScenario() {
  JunctionMap m = fourArmJunction(ControlSignals);
  Scenario s;
  // EXPECT, since ASSERT cannot be used in a function that returns a value. The same arguments are
  // used further down to rebuild what template 0 gives.
  EXPECT_TRUE(buildScenario(0, m.net, m.cache, 0, -1, 0.0f, s));
  s.name = "Own";
  // Added at the end of the list, so choice -1 and scenarios.back() mean the same scenario.
  m.net.scenarios.push_back(s);
  return m;
}

ExportJobData jobOn(const ScenarioMap& m, int32_t format, const std::string& path) {
  ExportJobData data;
  data.network = m.net;
  data.cache = m.cache;
  data.formatIndex = format;
  data.path = path;
  return data;
}

// What the job must say for the writer's own run into the reference folder.
using DirectWrite = std::function<std::string(const ScenarioMap&, const std::string& path)>;

// The message carries the two lane counts and at most one note: "Exported p (4 lanes, 2 through
// junctions): note". Without notes it ends at the parenthesis.
std::string reportLine(const std::string& path, const ExportReport& r) {
  std::string line =
      "Exported " + path +
      countsText(" (%d lanes, %d through junctions)", r.laneCount, r.junctionLaneCount);
  if (!r.notes.empty()) line += ": " + r.notes.front();
  return line;
}

// A null direct marks a scene format, for which only the form of the message is checked and not
// the file's bytes.
struct FormatCase {
  int32_t format;
  const char* name;  // the output's file name
  int32_t scenarioChoice;
  DirectWrite direct;  // the writer called directly; returns the expected message
};

}  // namespace

TEST(ExportFormats, TablesCoverTwelveFormatsAndNothingBeyond) {
  for (int32_t f = 0; f < kExportFormatCount; ++f) {
    EXPECT_STRNE(exportFormatName(f), "") << f;
    EXPECT_STRNE(exportFormatTitle(f), "") << f;
    EXPECT_EQ(exportFormatExtension(f)[0], '.') << f;
  }
  // The indices just outside the table give empty strings, not null, so callers can print the
  // result unchecked.
  for (int32_t f : {-1, 12}) {
    EXPECT_STREQ(exportFormatName(f), "");
    EXPECT_STREQ(exportFormatTitle(f), "");
    EXPECT_STREQ(exportFormatExtension(f), "");
  }
  EXPECT_STREQ(exportFormatExtension(6), ".semantics.json");
  EXPECT_STREQ(exportFormatTitle(11), "OpenSCENARIO 2.0 (.osc + .xodr, draft)");
}

// Each format on the calling thread: the file is the one its writer makes
// when called directly, and the message carries the writer's counts.
TEST(ExportJob, EveryFormatWritesWhatItsWriterWrites) {
  const JunctionMap m = junctionWithScenario();
  const std::vector<FormatCase> cases = {
      {0, "t.glb", 0, nullptr},
      {1, "t.gltf", 0, nullptr},
      {2, "t.obj", 0, nullptr},
      {10, "t.usda", 0, nullptr},
      {3, "t.png", 0,
       [](const ScenarioMap& map, const std::string& path) {
         EXPECT_TRUE(exportHeightmap(map.net.terrain, path));
         return "Exported heightmap " + path;
       }},
      {4, "t.xodr", 0,
       [](const ScenarioMap& map, const std::string& path) {
         OdrStats stats;
         // The message's counts come from the stats the writer fills in, not from the network.
         EXPECT_TRUE(exportOpenDrive(map.net, map.cache, path, nullptr, &stats));
         char counts[200];
         std::snprintf(counts, sizeof counts, " (%d roads, %d junctions, %d signals)", stats.roads,
                       stats.junctions, stats.signals);
         return "Exported " + path + counts;
       }},
      {5, "t.xosc", -1,
       [](const ScenarioMap& map, const std::string& path) {
         // back() is the scenario that the job finds through choice -1.
         EXPECT_TRUE(
             exportOpenScenario(map.net, map.cache, map.net.scenarios.back(), path, nullptr));
         return "Exported " + path + " (+ .xodr)";
       }},
      {6, "t.semantics.json", 0,
       [](const ScenarioMap& map, const std::string& path) {
         EXPECT_TRUE(exportSemantics(map.net, map.cache, path));
         return "Exported " + path;
       }},
      {7, "t.osm", 0,
       [](const ScenarioMap& map, const std::string& path) {
         ExportReport r;
         EXPECT_TRUE(exportLanelet2(map.net, map.cache, path, nullptr, &r));
         return reportLine(path, r);
       }},
      {8, "t.cr.xml", -1,
       [](const ScenarioMap& map, const std::string& path) {
         ExportReport r;
         EXPECT_TRUE(
             exportCommonRoad(map.net, map.cache, &map.net.scenarios.back(), path, nullptr, &r));
         return reportLine(path, r);
       }},
      {9, "t.netccfg", 0,
       [](const ScenarioMap& map, const std::string& path) {
         ExportReport r;
         EXPECT_TRUE(exportSumo(map.net, map.cache, path, nullptr, &r));
         return reportLine(path, r);
       }},
      {11, "t.osc", -1,
       [](const ScenarioMap& map, const std::string& path) {
         ExportReport r;
         EXPECT_TRUE(
             exportOpenScenario2(map.net, map.cache, map.net.scenarios.back(), path, nullptr, &r));
         return reportLine(path, r);
       }},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runs use the same file name in different folders, so text that depends on the name
    // agrees and neither run overwrites the other.
    TempFolder jobFolder;
    TempFolder directFolder;
    // The job makes the missing folder itself.
    const std::string path = jobFolder / (std::string("out/") + c.name);
    ExportJobData data = jobOn(m, c.format, path);
    data.scenarioChoice = c.scenarioChoice;
    const ExportOutcome outcome = runExportJob(data);
    // ASSERT ends the whole test here, so formats after a failing one are not tried.
    ASSERT_TRUE(outcome.success) << outcome.message;
    ASSERT_TRUE(std::filesystem::exists(path));
    if (!c.direct) {
      // rfind with position 0 looks only at the start, so this is a test for a prefix.
      EXPECT_EQ(outcome.message.rfind("Exported " + path + " (", 0), 0u) << outcome.message;
      EXPECT_NE(outcome.message.find(" meshes, "), std::string::npos) << outcome.message;
      continue;
    }
    const std::string directPath = directFolder / (std::string("out/") + c.name);
    // Called directly, the writer gets a folder that exists already; making it is the job's part.
    std::filesystem::create_directories(directFolder / "out");
    std::string expected = c.direct(m, directPath);
    const size_t at = expected.find(directPath);
    // replace would throw on npos, so a message without the path has to stop the test here.
    ASSERT_NE(at, std::string::npos);
    // The two messages differ only in the folder, so the job's path is put in place of the direct
    // one before comparing.
    EXPECT_EQ(outcome.message, expected.replace(at, directPath.size(), path));
    // Only the main file is compared, not the files written beside it.
    EXPECT_EQ(fileText(path), fileText(directPath));
  }
}

TEST(ExportJob, GltfIndexWithObjPathWritesObj) {
  const ScenarioMap m = straightRoadMap();
  TempFolder folder;
  const std::string path = folder / "t.obj";
  // Index 0 is the binary glTF format, but the path ends in ".obj"; the extension decides.
  ExportJobData data = jobOn(m, 0, path);
  ASSERT_TRUE(runExportJob(data).success);
  EXPECT_EQ(fileText(path).find("glTF"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "t.mtl"));
}

// A negative choice names the map's scenarios from the end; 0..23 a template.
TEST(ExportJob, ScenarioChoiceNamesOwnScenarioOrTemplate) {
  JunctionMap m = junctionWithScenario();
  Scenario other = m.net.scenarios.back();
  other.name = "First";
  // The map now holds "First" and then "Own", so counting from the end gives -1 for "Own" and -2
  // for "First".
  m.net.scenarios.insert(m.net.scenarios.begin(), other);
  TempFolder folder;
  struct Case {
    int32_t choice;
    const char* expected;  // the scenario's name in the document
  };
  for (const Case& c : {Case{-1, "Own"}, Case{-2, "First"}}) {
    ExportJobData data = jobOn(m, 5, folder / "s.xosc");
    data.scenarioChoice = c.choice;
    ASSERT_TRUE(runExportJob(data).success);
    EXPECT_NE(fileText(folder / "s.xosc").find(c.expected), std::string::npos) << c.choice;
  }
  ExportJobData fromTemplate = jobOn(m, 5, folder / "t.xosc");
  // Zero is already a template and not the map's first scenario, which is why own scenarios need
  // negative numbers.
  fromTemplate.scenarioChoice = 0;
  ASSERT_TRUE(runExportJob(fromTemplate).success);
  Scenario built;
  ASSERT_TRUE(buildScenario(0, m.net, m.cache, 0, -1, 0.0f, built));
  TempFolder direct;
  ASSERT_TRUE(exportOpenScenario(m.net, m.cache, built, direct / "t.xosc", nullptr));
  // The job has to build the template with the same arguments as the call above, or the files
  // would differ.
  EXPECT_EQ(fileText(folder / "t.xosc"), fileText(direct / "t.xosc"));
}

TEST(ExportJob, TemplateThatFitsNowhereFailsWithItsReason) {
  // A lone short stub has no room for any template.
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(8.0f, 0.0f, 0.0f));
  // The road is only 8 units long, which leaves the placement of any template without a result.
  m.net.addRoad(a, b, scenarioPreset("2-lane street"));
  m.build();
  TempFolder folder;
  for (int32_t format : {5, 11}) {
    ExportJobData data = jobOn(m, format, folder / (format == 5 ? "t.xosc" : "t.osc"));
    data.scenarioChoice = 0;
    const ExportOutcome outcome = runExportJob(data);
    EXPECT_FALSE(outcome.success);
    // Only the start is fixed; the rest names what did not fit.
    EXPECT_EQ(outcome.message.rfind("Export failed: No place on this map fits: ", 0), 0u)
        << outcome.message;
  }
}

TEST(ExportJob, CommonRoadWithoutScenariosHasNoObstacles) {
  const JunctionMap m = fourArmJunction(ControlSignals);
  TempFolder folder;
  // Neither choice gives an obstacle: -1 finds no scenario in the map, and 3 would be a template
  // for the OpenSCENARIO formats but adds nothing here. Unlike those formats, CommonRoad still
  // succeeds, since the road network alone is a valid export.
  for (int32_t choice : {-1, 3}) {
    ExportJobData data = jobOn(m, 8, folder / "t.cr.xml");
    data.scenarioChoice = choice;
    ASSERT_TRUE(runExportJob(data).success) << choice;
    EXPECT_EQ(fileText(folder / "t.cr.xml").find("<dynamicObstacle"), std::string::npos) << choice;
  }
}

TEST(ExportJob, OpenScenarioWithoutScenarioSaysSo) {
  const ScenarioMap m = straightRoadMap();
  TempFolder folder;
  for (int32_t format : {5, 11}) {
    ExportJobData data = jobOn(m, format, folder / (format == 5 ? "t.xosc" : "t.osc"));
    // -1 asks for the last own scenario of a map that has none. The job must say so and not fall
    // back to a template.
    data.scenarioChoice = -1;
    const ExportOutcome outcome = runExportJob(data);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.message, "Export failed: the map has no scenario");
  }
}

TEST(ExportJob, OpenScenario2ReportsZeroCountsAndItsFirstNote) {
  const JunctionMap m = junctionWithScenario();
  TempFolder folder;
  ExportJobData data = jobOn(m, 11, folder / "t.osc");
  data.scenarioChoice = -1;
  const ExportOutcome outcome = runExportJob(data);
  ASSERT_TRUE(outcome.success) << outcome.message;
  // The colon at the end matters: it is written only when the report has a note to follow it.
  EXPECT_EQ(outcome.message.rfind("Exported " + data.path + " (0 lanes, 0 through junctions): ", 0),
            0u)
      << outcome.message;
}

// A scene whose texture folder cannot be made fails as an outcome.
TEST(ExportJob, UncreatableTextureFolderFails) {
  const ScenarioMap m = straightRoadMap();
  TempFolder folder;
  // The asphalt texture makes the scene write a texture folder.
  const std::string texture =
      folder / "assets/City Street Kit/Textures/T_Concrete_Asphalt_BaseColor.png";
  std::filesystem::create_directories(std::filesystem::path(texture).parent_path());
  ASSERT_TRUE(RgbaImage::filled(4, 4, 200, 100, 50, 255).savePng(texture));
  // The folder's name comes from the output "t.gltf", so this plain file blocks exactly the one
  // the export needs.
  folder.file("t_textures", "a file where the folder goes");
  ExportJobData data = jobOn(m, 1, folder / "t.gltf");
  data.assetFolder = folder / "assets";
  const ExportOutcome outcome = runExportJob(data);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.message.rfind("Export failed: ", 0), 0u) << outcome.message;
  // The message must be longer than the prefix, so that the user gets a reason.
  EXPECT_GT(outcome.message.size(), std::string("Export failed: ").size());
}

// Two jobs at once keep their own OpenSCENARIO minor.
TEST(ExportJob, ConcurrentJobsWriteTheirOwnMinor) {
  const JunctionMap m = junctionWithScenario();
  TempFolder folder;
  // Declared after the folder and therefore destroyed first. A future from std::async waits for
  // its task when destroyed, so even an early return leaves no job writing into a removed folder.
  std::vector<std::future<ExportOutcome>> jobs;
  for (int32_t minor : {2, 3}) {
    // The lambda holds a share of the data, which keeps it alive after this loop step ends.
    auto data = std::make_shared<ExportJobData>(
        jobOn(m, 5, folder / ("m" + std::to_string(minor) + ".xosc")));
    data->scenarioChoice = -1;
    data->oscMinor = minor;
    // launch::async gives each job its own thread. With the default policy a job could be put off
    // until get(), and the two would run one after the other.
    jobs.push_back(std::async(std::launch::async, [data] { return runExportJob(*data); }));
  }
  // Both jobs must have finished before the files are read.
  for (std::future<ExportOutcome>& job : jobs) ASSERT_TRUE(job.get().success);
  for (int32_t minor : {2, 3}) {
    const std::string text = fileText(folder / ("m" + std::to_string(minor) + ".xosc"));
    EXPECT_NE(text.find("revMinor=\"" + std::to_string(minor) + "\""), std::string::npos) << minor;
  }
}

TEST(ExportJob, CutKeepsWholeCharacters) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  };
  const std::string e = "\xc3\xa9";  // é, two bytes
  // The limit counts bytes, and a character that would be cut goes entirely: "aé" has three bytes,
  // so a limit of 2 leaves "a" and 3 keeps it whole. With "éé" and a limit of 1 nothing fits and
  // the result is empty.
  for (const Case& c : {Case{"abc", 5, "abc"}, Case{"abc", 2, "ab"}, Case{"a" + e, 2, "a"},
                        Case{"a" + e, 3, "a" + e}, Case{e + e, 1, ""}, Case{"", 0, ""}}) {
    EXPECT_EQ(utf8Prefix(c.text, c.max), c.expected) << c.text << " " << c.max;
  }
}
