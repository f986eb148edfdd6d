/*
 * Plays short input scripts frame by frame and compares what reaches the program's input side with
 * the expected texts. A recorder stands in for that side and turns each call into one string, so a
 * whole frame compares as a list. Most tests fill a script directly, play it for a set number of
 * frames and index the result by frame, which pins down timing as well as content. The script
 * keeps its position between plays, so a second play goes on where the first stopped. Refused
 * lines show up on stderr, which the tests capture around the play.
 */
#include "app/ui_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Records every event as a short text, frame by frame.
class Recorder : public ScriptInput {
 public:
  void mousePos(float x, float y) override { add("pos " + num(x) + " " + num(y)); }
  void mouseButton(int32_t b, bool down) override {
    add(std::string(down ? "down " : "up ") + std::to_string(b));
  }
  void mouseWheel(float dy) override { add("wheel " + num(dy)); }
  void key(int32_t code, bool down) override {
    add(std::string(down ? "keydown " : "keyup ") + std::to_string(code));
  }
  void text(const std::string& typed) override { add("text " + typed); }
  void quit() override { add("quit"); }
  // Worded differently from key() on purpose: "press" and "release" come from queued events,
  // "keydown" and "keyup" from key lines, so a test sees which path a key took. Any nonzero action
  // reads as a press.
  void keyEvent(int32_t key, int32_t action) override {
    add((action ? "press " : "release ") + std::to_string(key));
  }
  void charEvent(uint32_t c) override { add("char " + std::to_string(c)); }

  std::vector<std::string> events;

 private:
  // Cuts the fraction off towards zero, so a wheel step of -3.5 is recorded as -3. The value must
  // fit an int; 1e9, the largest used here, does.
  static std::string num(float v) { return std::to_string(int(v)); }
  void add(const std::string& e) { events.push_back(e); }
};

// What one frame produced: the path step() returned for a shot, and the recorded calls in order.
struct Frame {
  std::string shot;
  std::vector<std::string> events;
};

// Runs the script for that many frames: the queued events first, as the
// program delivers them before the frame, then the frame's lines.
std::vector<Frame> play(UiScript& script, int frames) {
  std::vector<Frame> out;
  for (int i = 0; i < frames; ++i) {
    // A fresh recorder for each frame keeps the frames apart; sharing it between deliverEvents and
    // step shows their order within the frame.
    Recorder r;
    Frame f;
    script.deliverEvents(r);
    f.shot = script.step(r);
    f.events = r.events;
    out.push_back(f);
  }
  return out;
}

// Bypasses load(), so its skipping of comments and cutting of long lines play no part in tests
// built on this.
UiScript scriptOf(std::vector<std::string> lines) {
  UiScript s;
  s.lines = std::move(lines);
  return s;
}

using Events = std::vector<std::string>;

}  // namespace

TEST(UiScript, LoadSkipsBlankAndCommentLines) {
  TempFolder dir;
  // Only a truly empty line counts as blank: the one with three spaces is kept. The shot line has
  // 5 + 1500 = 1505 characters and so fills two entries, of 1023 and 482, which makes five lines
  // in all.
  const std::string path = dir.file(
      "a.txt", "# setup\r\nmove 10 20\r\n\n   \nwait 2\n#quit\nshot " + std::string(1500, 'x'));
  UiScript s;
  ASSERT_TRUE(s.load(path));
  ASSERT_EQ(s.lines.size(), 5u);
  EXPECT_EQ(s.lines[0], "move 10 20");
  EXPECT_EQ(s.lines[1], "   ");
  EXPECT_EQ(s.lines[2], "wait 2");
  // A long line arrives in 1023-byte pieces.
  EXPECT_EQ(s.lines[3].size(), 1023u);
  EXPECT_FALSE(UiScript().load(dir / "missing.txt"));

  UiScript comments;
  ASSERT_TRUE(comments.load(dir.file("c.txt", "# one\n# two\n")));
  EXPECT_TRUE(comments.lines.empty());
  EXPECT_EQ(play(comments, 2)[1].events, Events{});
}

TEST(UiScript, WaitThenQuitEndsFourFramesLater) {
  UiScript s = scriptOf({"wait 3", "quit"});
  const std::vector<Frame> f = play(s, 6);
  // "wait 3" ends frame 0 and leaves frames 1 to 3 idle, so quit runs in frame 4.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(f[i].events.empty()) << i;
  EXPECT_EQ(f[4].events, Events{"quit"});
  EXPECT_TRUE(f[5].events.empty());
}

TEST(UiScript, ShotsAndWaitZeroEndTheFrame) {
  UiScript s = scriptOf({"wait 2", "shot /tmp/a.png", "shot /tmp/b.png", "wait 0", "quit"});
  const std::vector<Frame> f = play(s, 6);
  EXPECT_EQ(f[3].shot, "/tmp/a.png");
  EXPECT_EQ(f[4].shot, "/tmp/b.png");
  EXPECT_TRUE(f[5].events.empty());  // "wait 0" ends the frame it runs in
  // The copy carries the script's position along, so its first frame is the seventh of the run.
  UiScript rest = s;
  EXPECT_EQ(play(rest, 1)[0].events, Events{"quit"});
}

TEST(UiScript, PointerStaysWhereTheScriptPutIt) {
  UiScript s = scriptOf({"move 10 20", "down 1.9", "wheel -2", "wait 1", "up 1", "move 5"});
  const std::vector<Frame> f = play(s, 3);
  // The button number arrives as an integer: 1.9 becomes 1. The position is sent again in frame 1,
  // though that frame only waits.
  EXPECT_EQ(f[0].events, (Events{"pos 10 20", "down 1", "wheel -2"}));
  EXPECT_EQ(f[1].events, (Events{"pos 10 20"}));
  // "move 5" is a bad line: the pointer keeps its place.
  EXPECT_EQ(f[2].events, (Events{"pos 10 20", "up 1"}));
  EXPECT_FLOAT_EQ(s.mouseX, 10.0f);
}

TEST(UiScript, BadLinesAreReportedAndSkipped) {
  UiScript s = scriptOf({"move 10", "jump", "wait x", "keydown", "quit"});
  testing::internal::CaptureStderr();
  const std::vector<Frame> f = play(s, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f[0].events, Events{"quit"});
  for (const char* line : {"move 10", "jump", "wait x", "keydown"})
    EXPECT_NE(err.find("script: bad line '" + std::string(line) + "'\n"), std::string::npos)
        << line;
}

TEST(UiScript, NumbersThatAreNoneOrHugeMakeABadLine) {
  // Covers values that are not numbers, infinities, 1e39, which is beyond a float, and 1e30, which
  // a float holds but an int32_t does not. None of these lines ends the frame, "wait inf"
  // included, so one frame reaches the two good lines at the end.
  const std::vector<std::string> bad = {"move 1e30 -1e30", "move nan 5", "move 5 inf",
                                        "wheel nan",       "wheel -inf", "wheel 1e39",
                                        "down 1e30",       "up nan",     "wait inf"};
  std::vector<std::string> lines = bad;
  lines.push_back("move 1e9 -1e9");
  lines.push_back("wheel -3.5");
  UiScript s = scriptOf(lines);
  testing::internal::CaptureStderr();
  const std::vector<Frame> f = play(s, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f[0].events, (Events{"pos 1000000000 -1000000000", "wheel -3"}));
  for (const std::string& line : bad)
    EXPECT_NE(err.find("script: bad line '" + line + "'\n"), std::string::npos) << line;
}

TEST(UiScript, TypeSendsTheRestOfTheLineAsText) {
  UiScript s = scriptOf({"type junction editor", "type", "type ", "quit"});
  testing::internal::CaptureStderr();
  const std::vector<Frame> f = play(s, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Neither form without text types anything, and quit still runs in the same frame.
  EXPECT_EQ(f[0].events, (Events{"text junction editor", "quit"}));
  EXPECT_NE(err.find("script: bad line 'type'\n"), std::string::npos);
}

TEST(UiScript, KeyIsReleasedTwoFramesLater) {
  UiScript s = scriptOf({"key Escape", "keydown Cmd", "quit"});
  const std::vector<Frame> f = play(s, 4);
  EXPECT_EQ(f[0].events, Events{"keydown 256"});
  EXPECT_TRUE(f[1].events.empty());
  // The script goes on in the very frame that releases the key, after the release.
  EXPECT_EQ(f[2].events, (Events{"keyup 256", "keydown " + std::to_string(kModCtrl), "quit"}));
}

TEST(UiScript, KeyNames) {
  struct Case {
    const char* name;
    int32_t code;
  };
  // Names are case-sensitive, and function keys count from F1 = 290, so F12 is 290 + 11 = 301. The
  // Ctrl modifier is reached as "Cmd"; "Ctrl" itself is no name.
  const Case cases[] = {{"A", 65},        {"Z", 90},          {"7", 55},
                        {"Enter", 257},   {"Escape", 256},    {"F1", 290},
                        {"F12", 301},     {"LeftArrow", 263}, {"Delete", 261},
                        {"Space", 32},    {"Keypad3", 323},   {"Shift", kModShift},
                        {"Alt", kModAlt}, {"Cmd", kModCtrl},  {"a", kKeyNone},
                        {"F0", kKeyNone}, {"Ctrl", kKeyNone}, {"", kKeyNone}};
  for (const Case& c : cases) EXPECT_EQ(keyCodeForName(c.name), c.code) << c.name;
}

TEST(UiScript, EventsComeBeforeTheNextFrameInTheirOrder) {
  // Ctrl+K and "un" typed in one slow frame, then Enter.
  UiScript s = scriptOf({"events +Cmd +K -K -Cmd +U 'u -U", "events +N 'n -N", "wait 1",
                         "events +Enter", "keydown Escape", "events -Enter"});
  // Both first lines run in frame 0 before "wait 1" ends it, so their ten events arrive together
  // in frame 1. Those queued in frame 2 arrive in frame 3, after the keydown that stood between
  // them.
  const std::vector<Frame> f = play(s, 4);
  EXPECT_TRUE(f[0].events.empty());
  EXPECT_EQ(f[1].events, (Events{"press 341", "press 75", "release 75", "release 341", "press 85",
                                 "char 117", "release 85", "press 78", "char 110", "release 78"}));
  // The events of a frame come before what the frame's lines hold.
  EXPECT_EQ(f[2].events, (Events{"keydown 256"}));
  EXPECT_EQ(f[3].events, (Events{"press 257", "release 257"}));
}

TEST(UiScript, EventTokensOfEveryKindAndBadLines) {
  struct Case {
    const char* line;
    Events delivered;  // empty: a bad line, nothing queued
  };
  // After the quote, everything up to the next space is text, further quotes and signs included.
  // It is decoded as UTF-8: E2 82 AC gives 8192 + 128 + 44 = 8364. One bad token drops the whole
  // line, so "+K '" queues no K either. Refused bytes include a cut-off sequence, an overlong
  // form, a surrogate and the delete character.
  const Case cases[] = {
      {"events +Shift +Alt -Alt -Shift", {"press 340", "press 342", "release 342", "release 340"}},
      {"events +F1 -Keypad3 +Minus", {"press 290", "release 323", "press 45"}},
      {"events 'undo", {"char 117", "char 110", "char 100", "char 111"}},
      {"events '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", {"char 233", "char 8364", "char 128663"}},
      {"events '-'+", {"char 45", "char 39", "char 43"}},
      {"events", {}},
      {"events +Ctrl", {}},
      {"events K", {}},
      {"events +K '", {}},
      {"events +", {}},
      {"events +K 'a\xC3", {}},
      {"events '\xC0\x80", {}},
      {"events '\xED\xA0\x80", {}},
      {"events '\x7F", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    UiScript s = scriptOf({c.line});
    // Started and ended within each case, since GoogleTest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    // Two frames are needed: the line runs in the first, its events arrive in the second.
    const std::vector<Frame> f = play(s, 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f[1].events, c.delivered);
    EXPECT_EQ(err.empty(), !c.delivered.empty()) << err;
  }
}

TEST(UiScript, FrameTimeHoldsUntilChanged) {
  UiScript s = scriptOf({"frametime 250", "wait 1", "frametime 0.5", "frametime -1",
                         "frametime 20000", "frametime nan", "frametime"});
  testing::internal::CaptureStderr();
  play(s, 1);
  EXPECT_EQ(s.frameFloorMs, 250);
  // Frame 1 is the wait; in frame 2, 0.5 becomes 0 whole milliseconds and the four bad lines after
  // it leave that value alone.
  play(s, 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.frameFloorMs, 0);
  for (const char* line : {"frametime -1", "frametime 20000", "frametime nan", "frametime"})
    EXPECT_NE(err.find("script: bad line '" + std::string(line) + "'\n"), std::string::npos)
        << line;
}
