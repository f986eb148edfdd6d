/*
 * Checks the small texts and measures the interface is built from: ages of times, shortcut labels,
 * overflow messages and the scaled sizes of the bars and panels. Most tests run a table of inputs
 * through one function and compare exact strings, with values on both sides of each limit. The
 * time zone and the layout are shared by the whole process, so the tests that change them put them
 * back or clear what they used.
 */
#include "editor/ui_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "editor/ui_layout.h"
#include "shell/settings.h"

using namespace tarvane;

namespace {

// Local dates in these tests are UTC dates.
struct UtcZone {
  std::string saved;
  // Tells an unset TZ from an empty one, which the C library may treat differently, so that the
  // destructor restores exactly what was there.
  bool had = false;
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) {
      had = true;
      saved = tz;
    }
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; changing the variable alone need not affect later local
    // times.
    tzset();
  }
  ~UtcZone() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

std::string readAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  // c is an int because EOF has to stay distinct from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  return text;
}

}  // namespace

TEST(RelativeTime, TextsByAge) {
  // Holds the zone until the end of the test; without a name it would be restored at once.
  const UtcZone utc;
  const double now = 1.8e9;  // 2027-01-15 08:00 UTC
  // Ages are rounded down: 119.9 s is still one minute and 172799 s still yesterday. From seven
  // days on a date is shown.
  const struct {
    double age;
    const char* text;
  } cases[] = {
      {0.0, "just now"},
      {59.9, "just now"},
      {-3600.0, "just now"},  // a time in the future
      {60.0, "1 minute ago"},
      {119.9, "1 minute ago"},
      {120.0, "2 minutes ago"},
      {3599.0, "59 minutes ago"},
      {3600.0, "1 hour ago"},
      {7200.0, "2 hours ago"},
      {86399.0, "23 hours ago"},
      {86400.0, "yesterday"},
      {172799.0, "yesterday"},
      {172800.0, "2 days ago"},
      {604799.0, "6 days ago"},
      {604800.0, "8 Jan 2027"},  // day of month without a leading blank
      {604800.0 + 86400.0 * 30, "9 Dec 2026"},
      {now - 1.0, "1 Jan 1970"},
  };
  for (const auto& c : cases) EXPECT_EQ(relativeTime(now - c.age, now), c.text) << c.age;
  EXPECT_EQ(relativeTime(now - 1e9, now), "9 May 1995");
}

TEST(RelativeTime, NeverSetIsEmpty) {
  EXPECT_EQ(relativeTime(0.0, 1.8e9), "");
  EXPECT_EQ(relativeTime(-5.0, 1.8e9), "");
  EXPECT_EQ(relativeTime(0.0), "");
  // Without a second argument the age is taken from the clock. 150 s lies midway between two and
  // three minutes, so a slow run does not change the text.
  EXPECT_EQ(relativeTime(nowSeconds() - 150.0), "2 minutes ago");
}

TEST(ShortcutLabel, CmdReadsCtrl) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Cmd+S", "Ctrl+S"},
      {"Cmd+Shift+S", "Ctrl+Shift+S"},
      {"Cmd+click: add or remove a point.", "Ctrl+click: add or remove a point."},
      {"Drag on empty ground: box select (Shift/Cmd: add); Cmd+A all.",
       "Drag on empty ground: box select (Shift/Ctrl: add); Ctrl+A all."},
      {"CmdCmd", "CtrlCtrl"},
      {"Del", "Del"},
      {"F1", "F1"},
      {"", ""},
      {"Cm", "Cm"},
  };
  for (const auto& c : cases) EXPECT_STREQ(shortcutLabel(c.text), c.shown) << c.text;
  EXPECT_STREQ(shortcutLabel(nullptr), "");
}

// The returned pointer stays valid and belongs to the text, not to the address passed in: b holds
// equal characters elsewhere and gets the same label. Changing a afterwards leaves the label
// alone, so it does not point into the caller's string.
TEST(ShortcutLabel, EqualTextsShareOneLabel) {
  std::string a = "Cmd+Z", b = "Cmd+Z";
  const char* first = shortcutLabel(a.c_str());
  // Many other labels later, the first is still where it was and unchanged.
  for (int i = 0; i < 500; ++i) shortcutLabel(("Cmd+" + std::to_string(i)).c_str());
  EXPECT_EQ(shortcutLabel(b.c_str()), first);
  a = "Cmd+Y";
  EXPECT_STREQ(first, "Ctrl+Z");
  EXPECT_NE(shortcutLabel(a.c_str()), first);
}

TEST(Overflow, MessageOnlyPastOnePixel) {
  EXPECT_EQ(overflowMessage("panel", "##tool panel", 12.4f),
            "overflow: panel (##tool panel) by 12 px");
  EXPECT_EQ(overflowMessage("toolbar", "Toolbar", 1.01f), "overflow: toolbar (Toolbar) by 1 px");
  // Exactly one pixel is still tolerated; 1.01 is reported and rounded to 1.
  EXPECT_EQ(overflowMessage("panel", "P", 1.0f), "");
  EXPECT_EQ(overflowMessage("panel", "P", -30.0f), "");
  // A window name with a format character is quoted, not interpreted.
  EXPECT_EQ(overflowMessage("%s", "100%s", 3.0f), "overflow: %s (100%s) by 3 px");
}

TEST(Overflow, EachDistinctMessagePrintedOnce) {
  // A message left by earlier code could equal the first one here and suppress it.
  uiLayout().lastOverflow.clear();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const std::string a = overflowMessage("panel", "P", 12.0f);
  const std::string b = overflowMessage("panel", "P", 13.0f);
  EXPECT_TRUE(reportOverflow(a, out));
  EXPECT_FALSE(reportOverflow(a, out));
  EXPECT_FALSE(reportOverflow("", out));
  EXPECT_TRUE(reportOverflow(b, out));
  // Only the last message is remembered, so a is printed again once b has come between.
  EXPECT_TRUE(reportOverflow(a, out));
  EXPECT_EQ(readAll(out), a + "\n" + b + "\n" + a + "\n");
  EXPECT_EQ(uiLayout().lastOverflow, a);
  std::fclose(out);
  uiLayout().lastOverflow.clear();
}

TEST(UiLayout, MetricsFollowTheScale) {
  // A copy of the shared layout, put back at the end. The checks are EXPECTs, which do not leave
  // the test early, so the last line is reached even when one fails.
  const UiLayout saved = uiLayout();
  setLayoutScale(1.5f);
  // At scale 1 the four sizes are 46, 28, 360 and 52; 46 x 1.5 = 69.
  EXPECT_FLOAT_EQ(toolbarHeight(), 69.0f);
  EXPECT_FLOAT_EQ(statusBarHeight(), 42.0f);
  EXPECT_FLOAT_EQ(sidePanelWidth(), 540.0f);
  EXPECT_FLOAT_EQ(toolRailWidth(), 78.0f);
  setInterfaceScale(2.0f);
  EXPECT_FLOAT_EQ(interfaceScale(), 2.0f);
  EXPECT_FLOAT_EQ(toolbarHeight(), 69.0f);  // the metrics follow setLayoutScale only
  uiLayout() = saved;
}
