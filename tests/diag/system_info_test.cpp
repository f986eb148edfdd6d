/*
 * Checks the text helpers behind the system summary on fixed input, then querySystemInfo and
 * systemSummary on the computer running the tests, where only the shape of the answer can be
 * known. Display lines come from a hook that is shared by the whole process, so the test that sets
 * it must also clear it. The GL message log and the UTF-8 conversion are tested here too.
 */
#include "diag/system_info.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "child_process.h"

using namespace tarvane;

// A machine name without a short form comes back unchanged, as riscv64 and the empty string do.
TEST(SystemInfo, ArchitectureNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"x86_64", "x64"}, {"aarch64", "arm64"},   {"i686", "x86"},
      {"i386", "x86"},   {"riscv64", "riscv64"}, {"", ""},
  };
  for (const auto& [machine, name] : cases) EXPECT_EQ(architectureName(machine), name) << machine;
}

TEST(SystemInfo, OsReleaseValuesAreUnquoted) {
  // Each line sets a trap: NAME= also occurs inside a comment and at the end of PRETTY_NAME, one
  // line ends in CRLF, and VERSION is only the beginning of a key. A key must therefore match from
  // the line's start up to its equals sign.
  const std::string text =
      "# comment NAME=\"no\"\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME=\"Debian GNU/Linux\"\r\n"
      "VERSION_ID='12'\n"
      "ID=debian\n"
      "VARIANT=\"say \\\"hi\\\" \\$HOME\"\n";
  EXPECT_EQ(osReleaseValue(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(osReleaseValue(text, "VERSION_ID"), "12");
  EXPECT_EQ(osReleaseValue(text, "ID"), "debian");
  // Backslash escapes are resolved, but $HOME stays as text and isn't expanded.
  EXPECT_EQ(osReleaseValue(text, "VARIANT"), "say \"hi\" $HOME");
  EXPECT_EQ(osReleaseValue(text, "VERSION"), "");
  EXPECT_EQ(osReleaseValue("", "NAME"), "");
}

TEST(SystemInfo, ProcessorNameIsTheFirstModelName) {
  // The first of two processors wins, and the trailing spaces are kept.
  EXPECT_EQ(cpuModelName("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                         "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz  \n"
                         "processor\t: 1\nmodel name\t: other\n"),
            "Intel(R) Xeon(R) CPU @ 2.20GHz  ");
  EXPECT_EQ(cpuModelName("processor\t: 0\nBogoMIPS\t: 50.00\n"), "");
}

TEST(SystemInfo, SummaryOfThisComputer) {
  const SystemInfo info = querySystemInfo();
  EXPECT_FALSE(info.osName.empty());
  EXPECT_GT(info.hardwareThreads, 0);
  EXPECT_GT(info.memoryGb, 0.1);
  EXPECT_TRUE(info.displayLines.empty());  // no window library here
  // The dot doesn't match a newline, so a display line after the first line would fail the match.
  EXPECT_TRUE(std::regex_match(systemSummary(),
                               std::regex(R"(.+ .* \(.+\), .*, \d+ threads, \d+\.\d GB RAM)")))
      << systemSummary();
}

// Serves both as the expected lines and as the hook itself, so the two can't differ.
std::vector<std::string> twoMonitors() {
  return {formatDisplayLine(1920, 1080, 60, 1.5f, true),
          formatDisplayLine(1280, 1024, 0, 1.0f, false)};
}

TEST(SystemInfo, SummaryListsEveryDisplay) {
  SystemInfo info;
  info.osName = "Debian GNU/Linux";
  info.version = "12";
  info.architecture = "x64";
  info.processorName = "Some CPU";
  info.hardwareThreads = 8;
  info.memoryGb = 15.62;
  EXPECT_EQ(formatSystemSummary(info),
            "Debian GNU/Linux 12 (x64), Some CPU, 8 threads, 15.6 GB RAM");
  info.displayLines = twoMonitors();
  EXPECT_EQ(formatSystemSummary(info),
            "Debian GNU/Linux 12 (x64), Some CPU, 8 threads, 15.6 GB RAM\n"
            "display: 1920x1080 @ 60 Hz, scale 1.50 (primary)\n"
            "display: 1280x1024 @ 0 Hz, scale 1.00");

  // The window library hands its monitors in through the hook.
  setDisplayLinesQuery(twoMonitors);
  EXPECT_EQ(querySystemInfo().displayLines, twoMonitors());
  // Without this the hook would stay set, and SummaryOfThisComputer would fail if it ran later in
  // the same process.
  setDisplayLinesQuery(nullptr);
}

TEST(SystemInfo, GlDebugMessagesSkipNotificationsAndStopAfter300) {
  const ChildRun run = runInChild([] {
    logGlDebugMessage(0x826B, 0x824C, 1, "notification");
    logGlDebugMessage(0x9146, 0x824C, 7, "first");
    logGlDebugMessage(0x9147, 0x8250, 8, "second");
    logGlDebugMessage(0x9148, 0x8251, 9, "third");
    // Starts at 4 because three messages were printed before, so each id equals its place in the
    // count. Had the skipped notification counted, id 300 would be message 301 and be missing
    // below.
    for (int i = 4; i <= 305; ++i) logGlDebugMessage(0x9148, 0x8251, i, "more");
    return 0;
  });
  EXPECT_EQ(run.err.find("notification"), std::string::npos);
  // Found at position 0, so nothing was printed before it.
  EXPECT_EQ(run.err.find("GL debug [high, type 0x824c, id 7]: first\n"), 0u)
      << run.err.substr(0, 200);
  EXPECT_NE(run.err.find("GL debug [medium, type 0x8250, id 8]: second\n"), std::string::npos);
  EXPECT_NE(run.err.find("GL debug [low, type 0x8251, id 9]: third\n"), std::string::npos);
  EXPECT_NE(run.err.find("id 300]: more\n"), std::string::npos);
  EXPECT_EQ(run.err.find("id 301]: more\n"), std::string::npos);
}

TEST(SystemInfo, Utf8ToWide) {
  // Bytes that can't belong together get one U+FFFD each: after \xED the next byte may be at most
  // \x9F, so \xA0 starts afresh. A valid beginning that breaks off, like \xE2\x82, gets a single
  // one. For the pair, U+1F697 less 0x10000 is 0xF697, which splits into 0xD83D and 0xDE97.
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"Stra\xC3\x9F"
       "e \xE2\x82\xAC",
       u"Stra\u00DFe \u20AC"},
      {"\xF0\x9F\x9A\x97", u"\U0001F697"},  // outside the basic plane: a surrogate pair
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                            // never a UTF-8 byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD"},                  // cut short: one replacement
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_TRUE(utf8ToWide(in) == out) << in;
}
