// The automatic system self-test, run whole under the virtual display.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_tarvane.h"
#include "selftest/zip_reading.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// The check rows of a report: "[STATUS] group / name", without timing and detail.
std::vector<std::string> selfTestRowHeads(const std::string& report) {
  // Works line by line. A row such as "[PASS] Files / Blueprint preview (12 ms): detail" comes
  // back as "Files / Blueprint preview", so a list of heads compares equal whatever the status,
  // the speed of the machine or the detail.
  std::vector<std::string> heads;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    // Drops the title, its underline, blank lines and the closing "report:" line, none of which
    // start with a bracket.
    if (line.empty() || line[0] != '[') continue;
    // Without a colon, find gives npos and substr keeps the whole line, so a row with no detail
    // still yields its head.
    const size_t colon = line.find(": ");
    std::string head = line.substr(0, colon);
    const size_t timing = head.rfind(" (");
    // The " ms)" ending is required because names can hold parentheses themselves: "Save and open
    // a map (Unicode name)" must stay whole, and with a timing behind it only the last group is
    // cut.
    if (timing != std::string::npos && head.size() > 4 && head.substr(head.size() - 4) == " ms)")
      head.erase(timing);
    // Seven characters are the bracketed status of four letters and the space after it, as in
    // "[PASS] ".
    heads.push_back(head.substr(7));
  }
  return heads;
}

// The whole line of the first row whose name starts with `head`, status included, or an empty
// string when there is none.
std::string selfTestRow(const std::string& report, const std::string& head) {
  const size_t at = report.find("] " + head);
  if (at == std::string::npos) return {};
  // `at` is the closing bracket, so the row starts five characters earlier. With `at` at 100 and
  // the newline at 160, that is 65 characters from 95; a last line without a newline runs to the
  // end.
  return report.substr(at - 5, report.find('\n', at) - at + 5);
}

TEST(SelfTestRun, AutomaticRunChecksEverythingAndLeavesItsArchive) {
  TempFolder t;
  const std::string tmp = t.folder("tmp");
  const std::string archive = t / "c.zip";
  // The smallest window the program opens: the editor's frames are the
  // slowest part of the run under the software renderer.
  t.file("home/Support/settings.json", R"({"window": {"w": 900, "h": 600}})");
  // The run's temporary files go to a folder of this test, so that it can be checked for leftovers
  // afterwards.
  const ToolRun run =
      runWindowed(t / "home", {"--self-test", "--auto", "--out", archive}, {"TMPDIR=" + tmp});
  // Failures show at most the last 4000 characters of the error output.
  SCOPED_TRACE(run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0));
  ASSERT_EQ(run.code, 0) << run.out;

  const std::string tail = "\nreport: " + archive + "\n";
  // Keeps the subtraction below from wrapping around when the output is short.
  ASSERT_GT(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  EXPECT_EQ(run.out.rfind("Tarvane System Check\n" + std::string(22, '=') + "\n\n", 0), 0u);
  // The order counts: the vectors are compared element by element, here and again for the report
  // inside the archive.
  const std::vector<std::string> expected = {
      "Graphics / OpenGL 4.1 driver",
      "System / Computer",
      "System / Displays",
      "Files / Write to the documents folder",
      "Files / Write to the app data folder",
      "Files / Write to a folder with spaces and accents",
      "Rendering / Build the test town",
      "Rendering / Offscreen target",
      "Rendering / Rendered 3D",
      "Rendering / Linework 3D",
      "Rendering / Rendered 2D",
      "Rendering / Linework 2D",
      "Rendering / Semantic 3D",
      "Files / Save and open a map (Unicode name)",
      "Files / Blueprint preview",
      "Editor / Create a map",
      "Editor / Open a map",
      "Editor / Draw the editor and its panels",
      "Exports / glTF binary",
      "Exports / glTF",
      "Exports / Wavefront OBJ",
      "Exports / Heightmap",
      "Exports / OpenDRIVE",
      "Exports / OpenSCENARIO",
      "Exports / Perception ground truth",
      "Exports / Lanelet2",
      "Exports / CommonRoad",
      "Exports / SUMO",
      "Exports / USD",
      "Exports / OpenSCENARIO 2.0",
      "Exports / Import the OpenDRIVE again",
      "Assets / 3D models",
  };
  EXPECT_EQ(selfTestRowHeads(run.out), expected);
  // Only failures are ruled out; a warning is accepted, and the driver row below must even be one.
  EXPECT_EQ(run.out.find("[FAIL]"), std::string::npos);
  const std::string town = selfTestRow(run.out, "Rendering / Build the test town");
  EXPECT_EQ(town.rfind("[PASS]", 0), 0u) << town;
  EXPECT_NE(town.find(": 61 roads, 38 junctions, 0 props"), std::string::npos) << town;
  const std::string driver = selfTestRow(run.out, "Graphics / OpenGL 4.1 driver");
  EXPECT_EQ(driver.rfind("[WARN]", 0), 0u) << driver;
  EXPECT_NE(driver.find("llvmpipe"), std::string::npos) << driver;
  // 56 is the length of the expected ending and has to change with its text.
  EXPECT_EQ(driver.substr(driver.size() - 56),
            " (software rendering: slow; install the graphics driver)");
  // The working folder and its private parent are gone.
  EXPECT_TRUE(fs::is_empty(tmp));

  // Two independent zip readers test the archive before the test's own reader looks inside.
  const ToolRun unzip = runTool({"unzip", "-t", archive});
  EXPECT_EQ(unzip.code, 0) << unzip.out << unzip.err;
  const ToolRun python = runTool({"/usr/bin/python3", "-m", "zipfile", "-t", archive});
  EXPECT_EQ(python.code, 0) << python.out << python.err;

  const std::vector<ReadZipEntry> entries = readZip(fileBytes(archive));
  const std::vector<std::string> names = zipNames(entries);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "report.txt");
  EXPECT_EQ(names[1], "report.json");
  for (const char* name :
       {"screenshots/Rendered-3D.png", "screenshots/Linework-3D.png", "screenshots/Rendered-2D.png",
        "screenshots/Linework-2D.png", "screenshots/Semantic-3D.png", "screenshots/Editor.png",
        "screenshots/preview.png", "logs/tarvane.log", "exports/Test town.xodr"}) {
    SCOPED_TRACE(name);
    const ReadZipEntry* entry = zipEntry(entries, name);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->data.empty());
    // Picks the five rendered views by the end of their names; Editor.png and preview.png need
    // only be non-empty.
    if (std::string(name).find("3D.png") != std::string::npos ||
        std::string(name).find("2D.png") != std::string::npos) {
      int w = 0, h = 0, channels = 0;
      // Reads the size from the picture's header without decoding its pixels.
      ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(entry->data.data()),
                                        int(entry->data.size()), &w, &h, &channels));
      EXPECT_EQ(w, 1280);
      EXPECT_EQ(h, 800);
    }
  }
  const std::string text = zipEntry(entries, "report.txt")->data;
  // An automatic run has nobody to answer, so the text has no such section, and the JSON below
  // holds -1 for the answer.
  EXPECT_EQ(text.find("The tester's answers"), std::string::npos);
  EXPECT_EQ(selfTestRowHeads(text), expected);
  const nlohmann::json json = nlohmann::json::parse(zipEntry(entries, "report.json")->data);
  EXPECT_EQ(json["answers"]["looksRight"], -1);
  EXPECT_EQ(json["checks"].size(), expected.size());
}

}  // namespace
}  // namespace tarvane
