/*
 * Feeds made-up sample sequences to DriveJudge and checks the findings, score and texts of its
 * verdict. cruising() gives a plain sample, with() and braking() return changed copies, and feed()
 * plays phases of them through observe() before verdict() is asked. Mode 0 scores how well the
 * speed limits fit the road and mode 1 how much of the way was driven within the safety bounds, so
 * the same samples can give a finding in one mode and none in the other.
 */
#include "drive/drive_judge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvane;

namespace {

// A run of samples that share their fields apart from time.
struct JudgePhase {
  int32_t count;
  JudgeSample sample;
};

JudgeSample cruising(float speed, float limit = 0.0f) {
  JudgeSample s;
  s.speed = speed;
  s.limit = limit;
  s.onRoad = true;
  s.road = 7;
  s.lane = 1;
  s.s = 120.0f;
  s.laneHalfWidth = 1.75f;
  return s;
}

// Feeds the phases one sample every `step` seconds, the distance growing
// with the speed; the last time fed is returned through `end`.
void feed(DriveJudge& judge, const std::vector<JudgePhase>& phases, float step = 1.0f / 60.0f,
          int32_t* next = nullptr) {
  // next carries a sample index, not a time: after 59 + 1 + 121 samples it holds 181, and a second
  // call goes on from there so that time keeps rising for the same judge. The distance is local
  // and starts at 0 in each call.
  int32_t i = next ? *next : 0;
  float distance = 0.0f;
  for (const JudgePhase& ph : phases)
    for (int32_t k = 0; k < ph.count; ++k, ++i) {
      JudgeSample s = ph.sample;
      s.time = float(i) * step;
      distance += s.speed * step;
      s.distance = distance;
      judge.observe(s);
    }
  if (next) *next = i;
}

int32_t countKind(const DriveVerdict& v, int32_t kind) {
  int32_t n = 0;
  for (const DriveFinding& f : v.findings) n += f.kind == kind ? 1 : 0;
  return n;
}

JudgeSample with(JudgeSample s, float sideAccel, bool onRoad, bool inJunction, float laneOffset,
                 bool braking) {
  s.sideAccel = sideAccel;
  s.onRoad = onRoad;
  s.inJunction = inJunction;
  s.laneOffset = laneOffset;
  s.braking = braking;
  return s;
}

JudgeSample braking(JudgeSample s) {
  s.braking = true;
  return s;
}

struct JudgeCase {
  const char* name;
  int32_t mode;
  float step;
  std::vector<JudgePhase> phases;
  int32_t kind;
  int32_t findings;  // of that kind
  const char* text;  // of the first such finding; empty: not checked
};

TEST(DriveJudge, FindingsByKind) {
  const JudgeSample road = cruising(15.0f);
  // A 0.5 s mean passes 3 once 3 / 3.2 = 94 % of it is at 3.2, about 0.47 s in, and drops back
  // some 0.03 s after the last such sample. That is why 90 samples, 1.5 s, leave just over 1 s
  // above the bound.
  const JudgeSample sideways = with(road, 3.2f, true, false, 0.0f, false);
  const JudgeSample junction = with(road, 0.0f, false, true, 0.0f, false);
  // A wheel 0.3 m over the line: 1.1 + 0.95 - 1.75.
  const JudgeSample overLine = with(road, 0.0f, true, false, 1.1f, false);
  const JudgeSample offRoad = with(road, 0.0f, false, false, 0.0f, false);
  const JudgeSample fast = cruising(13.9f);
  const JudgeSample slowed = cruising(8.3f);
  const JudgeSample at40 = cruising(11.11f);
  const float step20 = 0.05f;
  // At 0.05 s a step, 6 samples off the road span 5 steps, 0.25 s, and 7 span 0.3 s, which is
  // enough for a finding. An impact needs a sharp loss of speed without the brake: 50 to 30 km/h
  // counts, 40 to 30 does not, and one braked sample just before the drop rules it out. The second
  // drop comes 20 samples, 1 s, after the first and must not be counted again.
  const std::vector<JudgeCase> cases = {
      // The judge reads the mean of the last 0.5 s: 1.5 s of it hold the mean above 3 for 1 s.
      {"3.2 m/s^2 sideways for 1 s, mode 1",
       1,
       1.0f / 60.0f,
       {{60, road}, {90, sideways}, {60, road}},
       FindingSideAccel,
       1,
       "Road 7 at 120 m: the bend at 54 km/h takes 3.2 m/s^2 sideways (comfortable up to 3). "
       "About 50 km/h would be comfortable."},
      {"3.2 m/s^2 sideways for 1 s, mode 0",
       0,
       1.0f / 60.0f,
       {{60, road}, {90, sideways}, {60, road}},
       FindingSideAccel,
       0,
       ""},
      {"over the line just after a junction, mode 0",
       0,
       1.0f / 60.0f,
       {{30, junction}, {60, overLine}, {60, road}},
       FindingOverLaneLine,
       0,
       ""},
      {"over the line just after a junction, mode 1",
       1,
       1.0f / 60.0f,
       {{30, junction}, {60, overLine}, {60, road}},
       FindingOverLaneLine,
       1,
       "Road 7 at 120 m: a wheel 0.30 m over the lane's line for 1.0 s at 54 km/h."},
      {"50 to 30 km/h within 0.3 s, no brake",
       0,
       step20,
       {{20, fast}, {3, slowed}, {20, slowed}},
       FindingImpact,
       1,
       "Hit something at 50 km/h (down to 30 within 0.3 s, no brake) on road 7."},
      {"a second drop 1 s later",
       0,
       step20,
       {{20, fast}, {10, slowed}, {10, fast}, {20, slowed}},
       FindingImpact,
       1,
       ""},
      {"40 to 30 km/h", 0, step20, {{20, at40}, {20, slowed}}, FindingImpact, 0, ""},
      {"50 to 30 km/h with the brake",
       0,
       step20,
       {{19, fast}, {1, braking(fast)}, {20, slowed}},
       FindingImpact,
       0,
       ""},
      {"0.25 s off the road",
       0,
       step20,
       {{10, road}, {6, offRoad}, {30, road}},
       FindingOffRoad,
       0,
       ""},
      {"0.3 s off the road",
       0,
       step20,
       {{10, road}, {7, offRoad}, {30, road}},
       FindingOffRoad,
       1,
       "Left the road at 54 km/h (0.3 s off it)."},
  };
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DriveJudge judge(c.mode);
    feed(judge, c.phases, c.step);
    const DriveVerdict v = judge.verdict();
    EXPECT_EQ(countKind(v, c.kind), c.findings);
    if (*c.text)
      for (const DriveFinding& f : v.findings)
        if (f.kind == c.kind) {
          EXPECT_EQ(f.text, c.text);
        }
  }
}

TEST(DriveJudge, SidewaysFindingSuggestsAComfortableSpeed) {
  // 22.2 m/s round a bend of radius 50 m: about 9.9 m/s^2.
  JudgeSample bend = with(cruising(22.2f, 80.0f), 9.9f, true, false, 0.0f, false);
  bend.road = 3;
  bend.s = 300.0f;
  DriveJudge judge(1);
  // The sideways pull grows with the square of the speed, so 3 m/s^2 is reached at 22.2 * sqrt(3 /
  // 9.9) = 12.2 m/s. That is 44 km/h, which the finding gives as 40.
  feed(judge, {{60, cruising(22.2f, 80.0f)}, {300, bend}, {60, cruising(22.2f, 80.0f)}});
  const DriveVerdict v = judge.verdict();
  ASSERT_EQ(countKind(v, FindingSideAccel), 1);
  const DriveFinding& f = v.findings[0];
  EXPECT_TRUE(f.serious);
  EXPECT_FLOAT_EQ(f.suggestion, 40.0f);
  EXPECT_EQ(f.text,
            "Road 3 at 300 m: the bend at 80 km/h takes 9.9 m/s^2 sideways (comfortable up to 3; "
            "above 4.5 drivers lose confidence). About 40 km/h would be comfortable.");
  EXPECT_EQ(countSeriousFindings(v), 1);
}

TEST(DriveJudge, NoLimitedStretchInModeZero) {
  DriveJudge judge(0);
  feed(judge, {{300, cruising(12.0f)}});
  const DriveVerdict v = judge.verdict();
  // A score of 100 here means that nothing was measured, so readers have to look at scored first.
  EXPECT_EQ(v.score, 100.0f);
  EXPECT_FALSE(v.scored);
  EXPECT_EQ(v.text, "No stretch with a speed limit set was driven.");
  EXPECT_TRUE(v.findings.empty());
  EXPECT_NEAR(v.duration, 299.0f / 60.0f, 1e-4f);
}

TEST(DriveJudge, ScoresOfBothModes) {
  JudgeSample bend = cruising(11.0f, 80.0f);  // slowing for a bend held to 40 km/h
  bend.reason = 1;
  bend.advisedSpeed = 11.0f;
  DriveJudge fit(0);
  // 121 samples near the limit and 119 in the bend make two halves of about 2 s. The one braked
  // sample keeps the sudden drop from 22 to 11 m/s from looking like an impact.
  feed(fit, {{120, cruising(22.0f, 80.0f)}, {1, braking(cruising(22.0f, 80.0f))}, {119, bend}});
  const DriveVerdict v0 = fit.verdict();
  EXPECT_TRUE(v0.scored);
  // Half the limited time at 1 - 11 / 22.2 below the limit.
  EXPECT_NEAR(v0.score, 100.0f - 50.0f * (1.0f - 11.0f / (80.0f / 3.6f)), 0.5f);
  EXPECT_EQ(v0.text.rfind("Bends hold it ", 0), 0u) << v0.text;

  DriveJudge even(0);
  feed(even, {{120, cruising(22.0f, 80.0f)}});
  EXPECT_EQ(even.verdict().text, "The limits can be driven everywhere: no bend asked for less.");

  // Mode 1: a quarter of the way over the line.
  const JudgeSample overLine = with(cruising(10.0f), 0.0f, true, false, 1.1f, false);
  DriveJudge safety(1);
  feed(safety, {{90, cruising(10.0f)}, {30, overLine}});
  const DriveVerdict v1 = safety.verdict();
  EXPECT_NEAR(v1.score, 75.0f, 1.5f);
  // The expected text is formatted from the score itself, which checks the rounding to whole per
  // cent while the score may lie 1.5 either side of 75.
  EXPECT_EQ(v1.text, formatText("%.0f %% of the way driven at the limits within 3 m/s^2 sideways, "
                                "in the lane and on the road.",
                                double(v1.score)));
}

TEST(DriveJudge, VerdictMidBendHoldsTheBendOnce) {
  JudgeSample bend = cruising(12.0f, 80.0f);
  bend.road = 3;
  bend.reason = 1;
  bend.advisedSpeed = 11.0f;
  DriveJudge judge(0);
  int32_t next = 0;
  feed(judge, {{59, cruising(22.0f, 80.0f)}, {1, braking(cruising(22.0f, 80.0f))}, {121, bend}},
       1.0f / 60.0f, &next);
  // The bend is still open here, and verdict() has to report it without closing or storing it in
  // the judge. Otherwise the second call, or the one after the bend has really ended, would hold
  // it twice. Its 121 samples span 120 steps, the 2.0 s in the text.
  const DriveVerdict mid = judge.verdict();
  const DriveVerdict again = judge.verdict();
  ASSERT_EQ(countKind(mid, FindingBendUnderLimit), 1);
  EXPECT_EQ(mid.findings[0].text,
            "Road 3 at 120 m: a bend comfortable at about 40 km/h under a 80 limit (2.0 s well "
            "below it). A limit of 30 (or an advisory speed) would fit it.");
  ASSERT_EQ(again.findings.size(), mid.findings.size());
  EXPECT_EQ(again.findings[0].text, mid.findings[0].text);
  EXPECT_EQ(again.score, mid.score);
  EXPECT_EQ(again.text, mid.text);

  feed(judge, {{120, bend}, {120, cruising(22.0f, 80.0f)}}, 1.0f / 60.0f, &next);
  const DriveVerdict after = judge.verdict();
  EXPECT_EQ(countKind(after, FindingBendUnderLimit), 1);
  EXPECT_EQ(judge.findings.size(), 1u);
}

TEST(DriveJudge, StretchGraceJoinsShortLapses) {
  JudgeStretch st;
  JudgeSample s;
  auto at = [&](float t) {
    s.time = t;
    return s;
  };
  // The grace runs from the first sample off, not from the last one on: off at 1.2 and still off
  // at 1.5 is 0.3 s, so 1.55 joins the same stretch although 1.0 is 0.55 s back. Later, off from
  // 1.7 is still open at 2.1 and closes at 2.2, 0.5 s on. The end stays at the last sample on,
  // 1.6, and value keeps the largest seen.
  DriveJudge::track(st, true, 2.0f, false, at(1.0f), 0.4f);
  DriveJudge::track(st, false, 0.0f, false, at(1.2f), 0.4f);
  DriveJudge::track(st, false, 0.0f, false, at(1.5f), 0.4f);
  DriveJudge::track(st, true, 1.0f, false, at(1.55f), 0.4f);  // back within the grace
  EXPECT_TRUE(st.open);
  EXPECT_EQ(st.start, 1.0f);
  EXPECT_EQ(st.value, 2.0f);
  EXPECT_EQ(st.end, 1.55f);
  DriveJudge::track(st, true, 3.0f, true, at(1.6f), 0.4f);
  EXPECT_EQ(st.value, 3.0f);
  DriveJudge::track(st, false, 0.0f, false, at(1.7f), 0.4f);
  DriveJudge::track(st, false, 0.0f, false, at(2.1f), 0.4f);
  EXPECT_TRUE(st.open);
  DriveJudge::track(st, false, 0.0f, false, at(2.2f), 0.4f);
  EXPECT_FALSE(st.open);
  EXPECT_EQ(st.end, 1.6f);
}

TEST(DriveJudge, FormatTextKeepsLongTexts) {
  const std::string longText(600, 'x');
  EXPECT_EQ(formatText("%s", longText.c_str()), longText);
  // 2.25 is exact in binary, so %.1f meets a true tie and rounds to the even digit, 2.2.
  EXPECT_EQ(formatText("%u and %.1f", 7u, 2.25), "7 and 2.2");
}

}  // namespace
