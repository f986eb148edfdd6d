// The scenario timeline's geometry and retiming without the interface.
#include "editor/scenario_timeline.h"

#include <gtest/gtest.h>

using namespace tarvane;

// Rows are the actors, up to three junctions and one criteria row, each 22 high, plus 64: (9 + 2 +
// 1) x 22 + 64 = 328. Thirty actors would need 33 x 22 + 64 = 790, so the limit of 0.4 x 1000
// applies.
TEST(ScenarioTimeline, HeightGrowsByRowsUpToFortyPercent) {
  struct Case {
    int32_t actors, nodes;
    float display, want;
  };
  const Case cases[] = {{9, 2, 1000.0f, 328.0f},   // 22 x 12 + 64
                        {30, 2, 1000.0f, 400.0f},  // stops at 40 %
                        {2, 7, 1000.0f, 196.0f},   // three junction rows at most
                        {0, 0, 1000.0f, 86.0f}};   // the criteria row stays
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.actors << " actors, " << c.nodes << " nodes");
    EXPECT_FLOAT_EQ(timelineHeight(c.actors, c.nodes, c.display), c.want);
  }
}

// The scale is the duration but at least 1 s, as the 0.5 s case shows. The tick step is asked for
// with the scale, not the duration, and widens as it grows: 12 s still has 1 s ticks, 12.5 s has 2
// s ticks.
TEST(ScenarioTimeline, ScaleAndTicksFollowTheDuration) {
  struct Case {
    float duration, scale, tick;
  };
  const Case cases[] = {{8.0f, 8.0f, 1.0f},   {0.5f, 1.0f, 1.0f},   {12.0f, 12.0f, 1.0f},
                        {12.5f, 12.5f, 2.0f}, {60.0f, 60.0f, 5.0f}, {121.0f, 121.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_FLOAT_EQ(timelineScale(c.duration), c.scale);
    EXPECT_FLOAT_EQ(timelineTickStep(c.scale), c.tick);
  }
}

// The track starts at pixel 100 and is 400 wide for 8 s, so 2 s lies at 100 + 2 / 8 x 400 = 200.
// Both directions clamp to the track's ends.
TEST(ScenarioTimeline, TimesMapOntoTheTrackAndBack) {
  const TimelineTrack track{100.0f, 400.0f, 8.0f};
  EXPECT_FLOAT_EQ(track.x(2.0f), 200.0f);
  EXPECT_FLOAT_EQ(track.x(-1.0f), 100.0f);
  EXPECT_FLOAT_EQ(track.x(20.0f), 500.0f);
  EXPECT_FLOAT_EQ(track.timeAt(300.0f), 4.0f);
  EXPECT_FLOAT_EQ(track.timeAt(40.0f), 0.0f);
  EXPECT_FLOAT_EQ(track.timeAt(900.0f), 8.0f);
}

// At 10 px per second, a start of -1 means the event never began and an end of -1 that it is still
// running. A block that never began is 60 px wide and may reach past the track, as from 100 to
// 160.
TEST(ScenarioTimeline, BlocksSpanTheirRunTimesOrSitAtTheirTimeAsNever) {
  const TimelineTrack track{0.0f, 100.0f, 10.0f};
  ScenarioEvent timed;
  ScenarioCondition at;
  at.kind = kTriggerAtTime;
  at.value = 3.0f;
  ScenarioCondition later = at;
  later.value = 6.0f;
  ScenarioCondition near;
  near.kind = kTriggerCloserThan;
  // The two At time conditions stand around another kind: the later one, 6 s, places the block,
  // not the first.
  timed.when = {at, near, later};
  ScenarioEvent untimed;
  untimed.when = {near};
  struct Case {
    const char* what;
    const ScenarioEvent* event;
    float start, end, left, right;
    bool never;
  };
  const Case cases[] = {
      {"started and ended", &timed, 2.0f, 5.0f, 20.0f, 50.0f, false},
      {"still running", &timed, 2.0f, -1.0f, 20.0f, 100.0f, false},
      {"at least 8 px", &timed, 2.0f, 2.1f, 20.0f, 28.0f, false},
      {"never: at its last At time", &timed, -1.0f, -1.0f, 60.0f, 120.0f, true},
      {"never, untimed: at the end", &untimed, -1.0f, -1.0f, 100.0f, 160.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TimelineBlockSpan span = eventBlockSpan(track, *c.event, c.start, c.end);
    EXPECT_FLOAT_EQ(span.left, c.left);
    EXPECT_FLOAT_EQ(span.right, c.right);
    EXPECT_EQ(span.never, c.never);
  }
}

TEST(ScenarioTimeline, SignalStepsBecomeSegmentsToTheEnd) {
  ScenarioRun run;
  run.dt = 0.5f;
  run.signalNodes = {4, 9};
  // Each frame gets one entry per node: the first node's step varies and the second stays at 2.
  // Step 1 covers frames 2 to 4, so its segment runs from 2 x 0.5 = 1.0 s to 5 x 0.5 = 2.5 s.
  for (const int32_t step : {0, 0, 1, 1, 1, 0}) run.signalSteps.push_back({step, 2});
  const std::vector<SignalSegment> first = signalSegments(run, 0, 10.0f);
  ASSERT_EQ(first.size(), 3u);
  const float want[3][3] = {{0, 0.0f, 1.0f}, {1, 1.0f, 2.5f}, {0, 2.5f, 10.0f}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first[i].step, int32_t(want[i][0]));
    EXPECT_FLOAT_EQ(first[i].begin, want[i][1]);
    EXPECT_FLOAT_EQ(first[i].end, want[i][2]);
  }
  ASSERT_EQ(signalSegments(run, 1, 10.0f).size(), 1u);
  EXPECT_EQ(signalSegments(run, 5, 10.0f)[0].step, -1);  // a node the frames lack
}

TEST(ScenarioTimeline, OnlyAtTimeFirstAndUnboundEventsRetime) {
  Scenario s;
  ScenarioEvent timed;
  ScenarioCondition at;
  at.kind = kTriggerAtTime;
  at.value = 3.0f;
  timed.when = {at};
  ScenarioEvent closer = timed;
  closer.when[0].kind = kTriggerCloserThan;
  ScenarioEvent second = closer;
  second.when.push_back(at);  // At time, but not first
  s.events = {timed, closer, second, timed};
  // The binding covers the time of event 3 alone, which is otherwise identical to event 0. Its
  // parameter owns that time, so a drag must not change it.
  s.addParameter("t", 3, 3.0f, kDistFixed, 0.0f, 0.0f, 1.0f, {}, "event.3.when.0.value");
  const TimelineTrack track{0.0f, 200.0f, 10.0f};

  EXPECT_TRUE(retimeEvent(s, 0, 40.0f, track));  // 40 / 200 x 10 s
  EXPECT_FLOAT_EQ(s.events[0].when[0].value, 5.0f);
  // Each drag starts from the time the last one left: 5 s plus 20 s stops at the track's 10 s.
  EXPECT_TRUE(retimeEvent(s, 0, 400.0f, track));
  EXPECT_FLOAT_EQ(s.events[0].when[0].value, 10.0f);
  EXPECT_TRUE(retimeEvent(s, 0, -1000.0f, track));
  EXPECT_FLOAT_EQ(s.events[0].when[0].value, 0.0f);
  // In order: another trigger kind, At time in second place, a bound time, and two indices outside
  // the list.
  for (const int32_t e : {1, 2, 3, 4, -1}) {
    SCOPED_TRACE(e);
    EXPECT_FALSE(retimableEvent(s, e));
    EXPECT_FALSE(retimeEvent(s, e, 40.0f, track));
  }
  EXPECT_FLOAT_EQ(s.events[1].when[0].value, 3.0f);
  EXPECT_FLOAT_EQ(s.events[3].when[0].value, 3.0f);
}

TEST(ScenarioTimeline, StepsStayWithinTheDurationAndUnlistedSpeedsShowOneX) {
  EXPECT_FLOAT_EQ(steppedTime(30.0f, 0.1f, 30.0f), 30.0f);
  EXPECT_FLOAT_EQ(steppedTime(0.05f, -0.1f, 30.0f), 0.0f);
  EXPECT_NEAR(steppedTime(2.0f, 0.1f, 30.0f), 2.1f, 1e-6f);
  struct Case {
    float speed;
    int32_t entry;
  };
  // A speed matches a listed one within a small tolerance, so 2.0005 finds entry 3. Unlisted
  // speeds such as 3 fall back to entry 2, labelled "1x".
  const Case cases[] = {{0.25f, 0}, {4.0f, 4}, {2.0005f, 3}, {3.0f, 2}, {0.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(timelineSpeedEntry(c.speed), c.entry) << c.speed;
  EXPECT_STREQ(kTimelineSpeedLabels[timelineSpeedEntry(3.0f)], "1x");
}
