/*
 * Tests the helpers behind the windowless command line: looking up options and flags, reading a
 * minor version, matching file endings, naming severities and recognising commands. They are plain
 * functions of their arguments, so tables of inputs and expected results suffice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windowless.h"

using namespace tarvane;

namespace {

// Holds bare pointers, so the strings must outlive it; the literals used here do.
struct Args {
  std::vector<const char*> v;
  Args(std::initializer_list<const char*> list) : v(list) {}
  int argc() const { return static_cast<int>(v.size()); }
  const char* const* argv() const { return v.data(); }
};

}  // namespace

TEST(CliOptions, OptionsAreFoundByScanning) {
  const Args a{"tarvane",       "--export", "map.json",   "out.xodr", "--no-props",
               "--odr-version", "1.7",      "--scenario", "--cut-in", "--simulator"};
  struct Case {
    int first;
    const char* name;
    const char* want;
  };
  // The first number is the index where the scan begins. The option --odr-version sits at 5, so a
  // scan from 4 finds it and one from 6 gives the fallback "fb". The name need not look like an
  // option: out.xodr at 3 yields the argument after it.
  const Case cases[] = {
      {4, "--odr-version", "1.7"},
      {4, "--scenario", "--cut-in"},  // a value is taken verbatim, hyphens and all
      {4, "--simulator", "fb"},       // last argument: no value, counts as absent
      {4, "--osc-version", "fb"},
      {4, "--ODR-VERSION", "fb"},  // names are case-sensitive
      {4, "--odr", "fb"},          // and compared whole
      {3, "out.xodr", "--no-props"},
      {6, "--odr-version", "fb"},  // before the first index
      {2, "map.json", "out.xodr"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cliOption(a.argc(), a.argv(), c.first, c.name, "fb"), c.want) << c.name;

  EXPECT_TRUE(cliFlag(a.argc(), a.argv(), 4, "--no-props"));
  EXPECT_TRUE(cliFlag(a.argc(), a.argv(), 4, "--simulator"));  // the last argument counts
  EXPECT_FALSE(cliFlag(a.argc(), a.argv(), 5, "--no-props"));
  EXPECT_FALSE(cliFlag(a.argc(), a.argv(), 4, "--no-terrain"));
  EXPECT_FALSE(cliFlag(a.argc(), a.argv(), 4, "--no"));
}

TEST(CliOptions, MinorVersions) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // Without a dot the fallback 6 is returned. With one, the digits after it are read up to the
  // first other character, so "1.8.1" gives 8, and no digits give 0.
  const Case cases[] = {
      {"1.7", 7}, {"1.8.1", 8}, {"1.6", 6}, {"7", 6},     {"", 6},
      {"1.", 0},  {"1.x", 0},   {".3", 3},  {"2.12", 12}, {"1.9", 9},  // no range check here
  };
  for (const Case& c : cases) EXPECT_EQ(parseMinorVersion(c.text, 6), c.want) << c.text;
}

TEST(CliOptions, EndsWithAndSeverityNames) {
  EXPECT_TRUE(endsWith("map.cr.xml", ".cr.xml"));
  EXPECT_TRUE(endsWith("map.xml", ".xml"));
  EXPECT_FALSE(endsWith("map.xml", ".cr.xml"));
  EXPECT_FALSE(endsWith("MAP.XODR", ".xodr"));  // byte for byte
  EXPECT_FALSE(endsWith("ml", ".xml"));
  EXPECT_TRUE(endsWith("anything", ""));

  EXPECT_STREQ(severityName(0), "error");
  EXPECT_STREQ(severityName(1), "warning");
  EXPECT_STREQ(severityName(2), "note");
  // Numbers outside the known severities are named as notes too.
  EXPECT_STREQ(severityName(-1), "note");
  EXPECT_STREQ(severityName(7), "note");
}

TEST(CliOptions, WindowlessCommandSet) {
  for (const char* c : {"--export", "--validate", "--fix", "--run-scenario", "--variants",
                        "--critical", "--info", "--presets", "--help-cli"})
    EXPECT_TRUE(isWindowlessCommand(c)) << c;
  // A name must match exactly: capitals, missing hyphens or a trailing space rule it out.
  for (const char* c : {"--INFO", "info", "--info ", "--list-assets", "--preview", "--import-osm",
                        "--self-test", "", "map.json"})
    EXPECT_FALSE(isWindowlessCommand(c)) << c;
}
