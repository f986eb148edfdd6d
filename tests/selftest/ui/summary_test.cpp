/*
 * Draws the self-test's summary frame by frame and compares three things: the text on screen, the
 * state of the SelfTest and the report.txt inside the archive it writes. The fixture fills in two
 * finished rows and an output path; a test then opens the summary, draws a frame, and clicks or
 * types. Items can be found and clicked once a frame has drawn them, so a frame comes before the
 * first lookup.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/theme.h"
#include "selftest/ui/self_test.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"
#include "zip_reading.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// The summary of a finished run, drawn without a window, its archive in a
// temporary folder.
struct SelfTestSummary : testing::Test, UiFixture {
  TempFolder t;
  // Declared before test, which holds a pointer to it: members are destroyed in reverse order, so
  // the config outlives its user.
  AppConfig config;
  std::unique_ptr<SelfTest> test = std::make_unique<SelfTest>();
  bool done = false;

  SelfTestSummary() {
    ui.buildFonts();
    applyTheme(true, false);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 900.0f);
    test->config = &config;
    test->tempDir = fs::path(t.folder("Tarvane self-test Ünïcødé 地図 101500"));
    test->outPath = t / "c.zip";
    test->checks = {{"Graphics", "OpenGL 4.1 driver", "llvmpipe", CheckWarn, 0.0},
                    {"Files", "Write to the documents folder", "/tmp", CheckPass, 1.0}};
  }
  // One frame is the window with the summary as its content, followed by the step after the frame.
  // done takes the result of the latest frame, so a click that ends the summary shows up here once
  // the frame handling it has run.
  void drawFrame() override {
    test->drawWindow([this] { done = test->summaryContent(); });
    test->afterSummaryFrame();
  }
  std::string reportText() {
    const std::vector<ReadZipEntry> entries = readZip(fileBytes(test->outPath));
    const ReadZipEntry* text = zipEntry(entries, "report.txt");
    return text ? text->data : std::string();
  }
  // The path of an item inside the scrolling region.
  std::string inScroll(const char* item) {
    // The name of a child window carries a generated ending, so the window is found by the start
    // of its name; rfind with position 0 tests just that. An empty string comes back when no such
    // window has been drawn yet.
    for (const ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).rfind("##selftest/##scroll", 0) == 0)
        return std::string(w->Name) + "/" + item;
    return {};
  }
};

TEST_F(SelfTestSummary, TheVerdictFollowsTheWorstRow) {
  struct Case {
    std::vector<CheckStatus> statuses;
    const char* verdict;
    const char* counts;
  };
  const std::vector<Case> cases = {
      {{CheckPass, CheckPass}, "Everythingworks", "2passed,0notes,0failed."},
      {{CheckPass, CheckWarn}, "Everythingworks(withnotes)", "1passed,1notes,0failed."},
      {{CheckWarn, CheckFail, CheckPass}, "Somechecksfailed", "1passed,1notes,1failed."},
  };
  // The rows differ in status alone. In the last case the failure stands between a note and a
  // pass, so neither the first nor the last row can be what decides the verdict.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    test->checks.clear();
    for (CheckStatus s : c.statuses) test->checks.push_back({"G", "N", "d", s, 0.0});
    frame();
    const std::string text = drawn();
    // drawn() gives the text without spaces. Verdict and counts are searched as one string, so
    // "Everythingworks" followed at once by "2passed" cannot match the verdict that has
    // "(withnotes)" in between.
    EXPECT_NE(text.find(std::string(c.verdict) + c.counts), std::string::npos) << text;
  }
}

TEST_F(SelfTestSummary, TheReportIsThereWhenTheSummaryShows) {
  test->openSummary();
  frame();
  ASSERT_TRUE(fs::exists(test->outPath));
  EXPECT_EQ(test->reportPath, test->outPath);
  const std::string text = reportText();
  EXPECT_NE(text.find("Pictures look right: not answered\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File dialog: not tried\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Notes:"), std::string::npos);
  EXPECT_NE(drawn().find("Report:" + test->outPath), std::string::npos);
  EXPECT_FALSE(done);
}

TEST_F(SelfTestSummary, AnswersAreSavedOnceTheFieldIsLeft) {
  test->openSummary();
  frame();
  ASSERT_TRUE(clickItem(inScroll("no/##b")));
  EXPECT_EQ(test->looksRight, 0);
  EXPECT_NE(reportText().find("Pictures look right: no\n"), std::string::npos);

  ASSERT_TRUE(clickItem(inScroll("##notes")));
  // One character a frame keeps the field active for three frames. The text is not in the saved
  // report during any of them, though notes holds it by the end.
  for (const char* key : {"a", "b", "c"}) {
    ImGui::GetIO().AddInputCharactersUTF8(key);
    frame();
    EXPECT_EQ(reportText().find("Notes:"), std::string::npos);
  }
  EXPECT_STREQ(test->notes, "abc");
  // A click on empty space leaves the field.
  click(ImVec2(1200.0f, 60.0f));
  EXPECT_NE(reportText().find("Notes: abc\n"), std::string::npos) << reportText();
}

TEST_F(SelfTestSummary, DoneEndsItAndAFailedWriteShowsWhy) {
  // The folder "missing" is never made, so the archive cannot be created there.
  test->outPath = t / "missing/c.zip";
  test->openSummary();
  frame();
  EXPECT_FALSE(test->reportWritten);
  EXPECT_NE(drawn().find("Thereportcouldnotbesaved:cannotwrite" + test->outPath), std::string::npos)
      << drawn();
  const std::optional<ImVec2> at = find("##selftest/close/##b");
  ASSERT_TRUE(at.has_value());
  EXPECT_FALSE(done);
  click(*at);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tarvane
