/*
 * Reads and writes settings files in temporary folders and checks what survives: values pulled
 * into their ranges, broken or special files, keys in an older form, the list of recent files and
 * a save that fails. Many tests compare toJsonText, so a difference in any written value shows.
 * read fills a Settings in place and returns whether it got through; write returns success and can
 * give a message.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/golden.h"
#include "support/special_inputs.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Puts the text into settings.json and reads it into a new Settings, so nothing carries over
// between calls that share a folder. The result of read is dropped unless ok is given.
Settings readFrom(const TempFolder& dir, const std::string& text, bool* ok = nullptr) {
  const std::string path = dir.file("settings.json", text);
  Settings s;
  const bool result = s.read(path);
  if (ok) *ok = result;
  return s;
}

}  // namespace

TEST(Settings, ValuesAreHeldInTheirRanges) {
  TempFolder dir;
  const Settings s = readFrom(dir,
                              R"({"uiScale": 5, "usageStats": 7, "crashReports": -3,
                                  "window": {"x": -5, "y": -7, "w": 300, "h": 200}})");
  // Values outside a range go to its nearer end: 5 becomes 2 and 0.1 becomes 0.75 for the scale, 7
  // becomes 1, -3 becomes -1, and a window of 300 by 200 grows to 640 by 480. The position is not
  // limited, since a screen left of or above the main one has negative coordinates.
  EXPECT_FLOAT_EQ(s.uiScale, 2.0f);
  EXPECT_EQ(s.usageStats, 1);
  EXPECT_EQ(s.crashReports, -1);
  EXPECT_EQ(s.w, 640);
  EXPECT_EQ(s.h, 480);
  EXPECT_EQ(s.x, -5);
  EXPECT_EQ(s.y, -7);
  EXPECT_FLOAT_EQ(readFrom(dir, R"({"uiScale": 0.1})").uiScale, 0.75f);
}

TEST(Settings, NumbersBeyondAFloatAreClampedAndWrittenFinite) {
  TempFolder dir;
  // A real file, because a recent entry whose path is not on disk is dropped in reading.
  const std::string map = dir.file("maps/a.json");
  // Beyond 3.4e38 a number turned into a float is infinite.
  const Settings s = readFrom(dir, R"({"fog": 1e39, "sunAzimuth": -1e300, "sunElevation": 1e300,
                                       "uiScale": 1e39, "recent": [{"path": ")" +
                                       map + R"(", "time": 1e300}]})");
  EXPECT_EQ(s.fog, 4.0f);
  EXPECT_EQ(s.sunAzimuth, 0.0f);
  EXPECT_EQ(s.sunElevation, 89.0f);
  EXPECT_EQ(s.uiScale, 2.0f);
  ASSERT_EQ(s.recent.size(), 1u);
  EXPECT_EQ(s.recent[0].time, 1e15);

  // Values no file gives, but memory may hold, are written as numbers too.
  Settings odd;
  // JSON has no form for NaN or infinity, and the library writes null for them, which would not
  // read back as a number. The search for "null" below looks for just that.
  odd.fog = std::nanf("");
  odd.sunElevation = -std::numeric_limits<float>::infinity();
  odd.uiScale = std::numeric_limits<float>::infinity();
  odd.recent.push_back({map, false, std::numeric_limits<double>::infinity()});
  // Both objects go to the same file in turn, so after the loop out.json holds the values of odd.
  for (const Settings* written : std::initializer_list<const Settings*>{&s, &odd}) {
    ASSERT_TRUE(written->write(dir / "out.json"));
    const std::string text = readBytes(dir / "out.json");
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    Settings back;
    EXPECT_TRUE(back.read(dir / "out.json")) << text;
    EXPECT_EQ(back.toJsonText(), text);
  }
  Settings back;
  ASSERT_TRUE(back.read(dir / "out.json"));
  // The value not finite in memory comes back as a usable one: NaN as 1, minus infinity as 3 and
  // plus infinity as the largest scale, 2.
  EXPECT_EQ(back.fog, 1.0f);
  EXPECT_EQ(back.sunElevation, 3.0f);
  EXPECT_EQ(back.uiScale, 2.0f);
}

TEST(Settings, OldLineworkPaletteFlagFollowsTheTheme) {
  struct Case {
    const char* text;
    bool blueprintDark;
  };
  // The old flag is relative to the theme: opposite of dark gives false, opposite of light gives
  // true, and dark without the opposite stays true. Without the flag blueprintDark is true even in
  // the light theme. When the file has both keys, the new one wins, as in the last row.
  const Case cases[] = {
      {R"({"darkMode": true, "blueprintOpposite": true})", false},
      {R"({"darkMode": false, "blueprintOpposite": true})", true},
      {R"({"darkMode": true, "blueprintOpposite": false})", true},
      {R"({"darkMode": false})", true},
      {R"({"darkMode": false, "blueprintOpposite": true, "blueprintDark": false})", false},
  };
  TempFolder dir;
  for (const Case& c : cases)
    EXPECT_EQ(readFrom(dir, c.text).blueprintDark, c.blueprintDark) << c.text;

  const Settings s = readFrom(dir, cases[0].text);
  ASSERT_TRUE(s.write(dir / "out.json"));
  const std::string written = readBytes(dir / "out.json");
  // Saving turns the old form into the new one: the resolved value is written and the relative
  // flag is gone.
  EXPECT_NE(written.find("\"blueprintDark\": false"), std::string::npos);
  EXPECT_EQ(written.find("blueprintOpposite"), std::string::npos);
}

TEST(Settings, FilesThatAreNotSettingsKeepTheDefaults) {
  TempFolder dir;
  const Settings defaults;
  // The first text is valid JSON but no object, the next two do not parse, and the last fails
  // because a comment is not accepted.
  for (const char* text : {"[1, 2, 3]", "{not json", "", "{\"a\": 1} // comment"}) {
    bool ok = true;
    const Settings s = readFrom(dir, text, &ok);
    EXPECT_FALSE(ok) << text;
    EXPECT_EQ(s.toJsonText(), defaults.toJsonText()) << text;
  }
  Settings missing;
  EXPECT_FALSE(missing.read(dir / "nothing-here.json"));
}

// Read at start, before the window: a settings file that is no readable
// file, or 64 GB of nothing, leaves the defaults at once.
TEST(Settings, SpecialFilesKeepTheDefaultsAtOnce) {
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".json");
  // The cast comes before the shift, as 64 << 30 does not fit an int. The file is sparse and takes
  // up hardly any disk space.
  inputs.push_back({"64 GB sparse", makeSparseFile(t, "big.json", off_t(64) << 30), ""});
  const std::string defaults = Settings().toJsonText();
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const auto started = std::chrono::steady_clock::now();
    // Permissions do not stop root, so the reading is done as another user. The result of read
    // travels in the same text: "read|" in front for success, a bare "|" for a refusal.
    const std::optional<std::string> text = asOtherUser([&] {
      Settings s;
      return (s.read(input.path) ? "read|" : "|") + s.toJsonText();
    });
    ASSERT_TRUE(text) << "cannot run as another user";
    EXPECT_EQ(*text, "|" + defaults);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);
  }
  // The size is unchanged, so the refusal did not cut the file short.
  EXPECT_EQ(std::filesystem::file_size(t / "big.json"), uint64_t(64) << 30);
}

TEST(Settings, AWrongTypeStopsTheReadingThere) {
  TempFolder dir;
  bool ok = true;
  // "shadows" comes before "uiScale" in the reading order, "grid" after it.
  const Settings s = readFrom(dir, R"({"shadows": false, "uiScale": "big", "grid": false})", &ok);
  EXPECT_FALSE(ok);
  // What was read before the wrong type is kept, not rolled back: shadows has the file's false,
  // while grid keeps its default although the file says false. A false from read thus does not
  // mean that the object holds defaults throughout.
  EXPECT_FALSE(s.shadows);
  EXPECT_FLOAT_EQ(s.uiScale, 1.0f);
  EXPECT_TRUE(s.grid);
}

TEST(Settings, RecentEntriesNeedSomethingOnDisk) {
  TempFolder dir;
  const std::string kept = dir.file("maps/a.json");
  const std::string moved = dir.file("home/Documents/Tarvane/b.json");
  // Nothing is created at this path. The file of that name lies in the Tarvane folder beside it,
  // and reading has to lead the entry there.
  const std::string oldPlace = dir / "home/Documents/Halvendor/b.json";
  const std::string gone = dir / "maps/gone.json";
  const std::string text = nlohmann::json{{"recent",
                                           {{{"path", kept}, {"project", true}, {"time", 12.5}},
                                            {{"path", gone}},
                                            {{"path", oldPlace}, {"time", 3}}}}}
                               .dump();
  const Settings s = readFrom(dir, text);
  // Two of three entries stay, in the file's order, and the one with no file at either place is
  // dropped. A missing "project" reads as false.
  ASSERT_EQ(s.recent.size(), 2u);
  EXPECT_EQ(s.recent[0].path, kept);
  EXPECT_TRUE(s.recent[0].project);
  EXPECT_DOUBLE_EQ(s.recent[0].time, 12.5);
  EXPECT_EQ(s.recent[1].path, moved);
  EXPECT_FALSE(s.recent[1].project);
}

TEST(Settings, RecentListKeepsOneEntryAPathNewestFirst) {
  Settings s;
  s.addRecent("/m/a.json", false);
  s.addRecent("/m/b.json", true);
  s.addRecent("/m/a.json", false);
  ASSERT_EQ(s.recent.size(), 2u);
  EXPECT_EQ(s.recent[0].path, "/m/a.json");
  // Not strictly greater: two calls in quick succession may get the same time.
  EXPECT_GE(s.recent[0].time, s.recent[1].time);
  // Thirty new paths push out the older ones from the back. With 29 in front and 6 at the end, 24
  // entries remain, and both "/m/a.json" and "/m/b.json" are gone.
  for (int i = 0; i < 30; ++i) s.addRecent("/m/" + std::to_string(i), false);
  ASSERT_EQ(s.recent.size(), kMaxRecent);
  EXPECT_EQ(s.recent.front().path, "/m/29");
  EXPECT_EQ(s.recent.back().path, "/m/6");
  s.removeRecent("/m/10");
  EXPECT_EQ(s.recent.size(), kMaxRecent - 1);
}

TEST(Settings, WrittenFileHasSortedKeysAndReadsBack) {
  TempFolder dir;
  Settings s;
  s.recent.push_back({dir.file("a.json"), false, 1.5});
  s.w = 1700;
  s.fog = 0.3f;
  s.installId = "abc";
  ASSERT_TRUE(s.write(dir / "settings.json"));
  const std::string text = readBytes(dir / "settings.json");
  // rfind at position 0 tests the start of the text: the first two keys in sorted order, indented
  // by two spaces.
  EXPECT_EQ(text.rfind("{\n  \"allowUnverifiedAssets\": false,\n  \"autosave\": true,", 0), 0u);
  // With no value set for them these keys are left out, while installId, which has one, is
  // written.
  EXPECT_EQ(text.find("esmini"), std::string::npos);
  EXPECT_EQ(text.find("country"), std::string::npos);
  EXPECT_NE(text.find("\"installId\": \"abc\""), std::string::npos);
  // A float is written as the double it holds.
  EXPECT_NE(text.find("\"fog\": 0.30000001192092896"), std::string::npos);

  Settings back;
  ASSERT_TRUE(back.read(dir / "settings.json"));
  // Comparing the whole text shows that reading and writing again changes nothing, the float
  // included.
  EXPECT_EQ(back.toJsonText(), text);
}

TEST(Settings, PathsThatAreNotUtf8AreSavedReplaced) {
  TempFolder dir;
  Settings s;
  // The byte e9 is not valid UTF-8 here, and the JSON library throws on such text by default,
  // which a save must not do. The byte becomes the replacement character, ef bf bd, so the saved
  // path no longer names the same file.
  s.recent.push_back({"/maps/caf\xe9.json", false, 0.0});
  s.esmini = "/opt/\xff\xfe/esmini";
  ASSERT_NO_THROW(EXPECT_TRUE(s.write(dir / "settings.json")));
  const std::string text = readBytes(dir / "settings.json");
  EXPECT_NE(text.find("caf\xef\xbf\xbd.json"), std::string::npos);
  EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(Settings, AFailedSaveKeepsTheOldFile) {
  TempFolder dir;
  // The folder is made read-only for everyone below, so no new file can be put beside the old one.
  // The outer folder is opened to others first, or the ordinary user could not get in.
  const std::string path = dir.file("ro/settings.json", "{\"uiScale\": 1.5}");
  ::chmod(dir.str().c_str(), 0755);
  ::chmod((dir / "ro").c_str(), 0555);
  // Permissions do not bind root: the save then runs as an ordinary user.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. Exit
    // code 2 says that the change of user failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Settings s;
    std::string error;
    const bool saved = s.write(path, &error);
    // 0 is the expected end, a save that failed with a message; 1 means it succeeded and 3 that it
    // failed without one. _exit skips the destructors and exit handlers, which belong to the
    // parent, so the child does not tear down the folder.
    _exit(saved ? 1 : error.empty() ? 3 : 0);
  }
  int status = 0;
  // The child must have ended before the folder is made writable again, or its save could succeed.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::chmod((dir / "ro").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readBytes(path), "{\"uiScale\": 1.5}");
  // One entry in the folder means that the failed save left no partial file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ro"),
                          std::filesystem::directory_iterator()),
            1);
}
