/*
 * Turns a stream of drive samples into findings and a score. observe() feeds each condition to
 * track(), which keeps one stretch per kind open across short gaps; once a stretch closes,
 * closeStretch() decides whether it was long or strong enough to report. Impacts bypass the
 * stretches and are found from the recent speeds. Samples must come in time order, since time
 * steps, gaps and the recent window are differences from earlier samples.
 */
#include "drive/drive_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvane {

namespace {

// Sideways acceleration judged comfortable, m/s².
constexpr float kComfortSide = 3.0f;
// The car's side lies this far from its centre.
constexpr float kCarSideReach = 0.95f;
constexpr float kRecentSpan = 0.5f;
constexpr float kImpactSpan = 0.3f;

// The grace times, in seconds, say how long a condition may lapse before its stretch closes; a
// shorter lapse leaves one finding instead of two.
constexpr float kBendGrace = 0.6f;
constexpr float kSideGrace = 0.4f;
constexpr float kLaneGrace = 0.3f;
constexpr float kOffRoadGrace = 0.5f;

// Makes this sample the one whose place, speed and limit the finding will quote. It also extends
// the end and clears a running lapse, as the condition holds at a peak.
void recordPeak(JudgeStretch& stretch, float value, const JudgeSample& sample) {
  stretch.value = value;
  stretch.peak = sample;
  stretch.limit = sample.limit;
  stretch.end = sample.time;
  stretch.lapseStart = -1.0f;
}

// Rounds down to a ten, but not below 10. The 0.01 lifts values a hair under a ten: 49.95 gives
// 50, while 49.8 gives 40.
float roundedDownTen(float x) { return std::max(10.0f, std::floor(x / 10.0f + 0.01f) * 10.0f); }

}  // namespace

int32_t countSeriousFindings(const DriveVerdict& verdict) {
  return int32_t(std::count_if(verdict.findings.begin(), verdict.findings.end(),
                               [](const DriveFinding& f) { return f.serious; }));
}

DriveJudge::DriveJudge(int32_t mode) : mode(mode) {}

void DriveJudge::track(JudgeStretch& stretch, bool active, float value, bool newPeak,
                       const JudgeSample& sample, float grace) {
  if (active) {
    if (!stretch.open) {
      // A closed stretch keeps its figures until it reopens here, so closeStretch() can still read
      // them after track() has closed it.
      stretch = JudgeStretch{};
      stretch.open = true;
      stretch.start = sample.time;
      recordPeak(stretch, value, sample);
    } else if (newPeak) {
      recordPeak(stretch, value, sample);
    } else {
      stretch.end = sample.time;
      stretch.lapseStart = -1.0f;
    }
    return;
  }
  if (!stretch.open) return;
  // The end stays at the last sample where the condition held, so the lapse does not lengthen the
  // stretch. With a grace of 0.3 and a lapse from 10.0 s, the first sample later than 10.3 s
  // closes it.
  if (stretch.lapseStart == -1.0f) stretch.lapseStart = sample.time;
  if (sample.time - stretch.lapseStart > grace) stretch.open = false;
}

void DriveJudge::closeStretch(const JudgeStretch& stretch, int32_t kind,
                              std::vector<DriveFinding>& out) const {
  const float d = stretch.end - stretch.start;
  const float v = stretch.value;
  const float l = stretch.limit;
  const JudgeSample& peak = stretch.peak;
  const float k = peak.speed * 3.6f;
  DriveFinding f;
  f.kind = kind;
  f.start = stretch.start;
  f.end = stretch.end;
  f.position = peak.position;
  f.road = peak.road;
  f.s = peak.s;
  f.limit = l;
  f.value = v;
  switch (kind) {
    case FindingBendUnderLimit: {
      // The stretch's value is the gap between limit and bend speed, so this recovers the bend
      // speed: a gap of 28 under a limit of 80 gives 52 km/h and a suggestion of 50.
      const float c = l - v;
      f.value = c;
      f.suggestion = roundedDownTen(c);
      if (v >= 15.0f && stretch.timeWellBelow >= 1.5f) {
        f.serious = true;
        f.text = formatText(
            "Road %u at %.0f m: a bend comfortable at about %.0f km/h under a %.0f limit (%.1f s "
            "well below it). A limit of %.0f (or an advisory speed) would fit it.",
            peak.road, double(peak.s), double(c), double(l), double(stretch.timeWellBelow),
            double(f.suggestion));
      } else if (v >= 8.0f && stretch.timeBelow >= 1.0f) {
        f.text = formatText(
            "Road %u at %.0f m: slows to about %.0f km/h for a bend under a %.0f limit (%.1f s).",
            peak.road, double(peak.s), double(c), double(l), double(stretch.timeBelow));
      } else {
        return;
      }
      break;
    }
    case FindingSideAccel: {
      // Sideways acceleration in a given bend grows with the square of the speed, hence the root.
      // A peak of 4.5 m/s² at 60 km/h gives sqrt(3 / 4.5) * 60 = 49, rounded down to 40.
      f.suggestion = roundedDownTen(std::sqrt(kComfortSide / v) * k);
      if (v >= 4.5f || (v >= 3.5f && d >= 2.0f))
        f.serious = true;
      else if (!(mode == 1 && v > 3.0f && d >= 0.8f))
        return;
      f.text = formatText(
          "Road %u at %.0f m: the bend at %.0f km/h takes %.1f m/s^2 sideways (comfortable up "
          "to %.0f%s). About %.0f km/h would be comfortable.",
          peak.road, double(peak.s), double(k), double(v), double(kComfortSide),
          f.serious ? "; above 4.5 drivers lose confidence" : "", double(f.suggestion));
      break;
    }
    case FindingOverLaneLine:
      if (d >= 0.5f || v >= 0.4f)
        f.serious = true;
      else if (!(d >= 0.2f))
        return;
      f.text = formatText(
          "Road %u at %.0f m: a wheel %.2f m over the lane's line for %.1f s at "
          "%.0f km/h.",
          peak.road, double(peak.s), double(v), double(d), double(k));
      break;
    case FindingOffRoad:
      if (!(d >= 0.3f)) return;
      f.serious = true;
      f.value = 0.0f;
      f.text = formatText("Left the road at %.0f km/h (%.1f s off it).", double(k), double(d));
      break;
    default:
      return;
  }
  out.push_back(std::move(f));
}

void DriveJudge::observe(const JudgeSample& sample) {
  const float dt = hasPrevious ? std::max(0.0f, sample.time - previous.time) : 0.0f;
  const float dd = hasPrevious ? std::max(0.0f, sample.distance - previous.distance) : 0.0f;
  duration = sample.time;
  distance = sample.distance;
  const float speedKmh = sample.speed * 3.6f;
  const bool limited = sample.limit > 0.0f;

  // A bend that the autopilot slows for below the limit.
  {
    JudgeStretch& st = stretches[FindingBendUnderLimit];
    const bool active = mode == 0 && sample.onRoad && limited && sample.reason == 1 &&
                        sample.advisedSpeed > 0.0f && sample.speed < 0.97f * sample.limit / 3.6f;
    const float value = sample.limit - sample.advisedSpeed * 3.6f;
    // Read before track(), because only the change from open to closed may report; a stretch
    // already closed would otherwise be reported again at later samples.
    const bool wasOpen = st.open;
    track(st, active, value, st.open && value > st.value, sample, kBendGrace);
    if (active && st.open) {
      // Added after track(), since opening resets these sums. Under a limit of 50 the first grows
      // at 35 km/h or less, the second at 42 or less.
      if (sample.limit - 15.0f >= speedKmh) st.timeWellBelow += dt;
      if (sample.limit - 8.0f >= speedKmh) st.timeBelow += dt;
    }
    if (wasOpen && !st.open) closeStretch(st, FindingBendUnderLimit, findings);
  }

  if (mode == 0 && sample.onRoad && limited && sample.speed > 1.0f &&
      !(sample.reason >= 2 && sample.reason <= 5)) {
    // Time is weighted by the share of the limit lost: 10 s at 40 km/h under a limit of 50 add 10
    // here and, when the reason is 1, 2 to belowLimitTime.
    limitedTime += dt;
    if (sample.reason == 1)
      belowLimitTime += std::max(0.0f, 1.0f - sample.speed / (sample.limit / 3.6f)) * dt;
  }

  recent.push_back({sample.time, sample.speed, sample.braking, std::fabs(sample.sideAccel)});
  size_t drop = 0;
  while (drop < recent.size() && sample.time - recent[drop].time > kRecentSpan) ++drop;
  recent.erase(recent.begin(), recent.begin() + std::ptrdiff_t(drop));
  float meanSide = 0.0f;
  for (const JudgeRecent& r : recent) meanSide += r.sideAccel;
  // The current sample was just added with age 0, so the list is not empty here.
  meanSide /= float(recent.size());

  {
    JudgeStretch& st = stretches[FindingSideAccel];
    const bool wasOpen = st.open;
    track(st, meanSide > kComfortSide && sample.speed > 3.0f, meanSide,
          st.open && meanSide > st.value, sample, kSideGrace);
    if (wasOpen && !st.open) closeStretch(st, FindingSideAccel, findings);
  }

  if (sample.inJunction) lastJunctionTime = sample.time;
  // With a half width of 1.75 m, an offset of 1.0 gives 1.0 + 0.95 - 1.75 = 0.20 m, more than the
  // 0.15 m allowed. In mode 0 the check rests inside a junction and for 1.5 s after it.
  const float overshoot = sample.laneOffset + kCarSideReach - sample.laneHalfWidth;
  const bool overLine =
      sample.onRoad && overshoot > 0.15f && !(mode == 0 && sample.time - lastJunctionTime < 1.5f);
  {
    JudgeStretch& st = stretches[FindingOverLaneLine];
    const bool wasOpen = st.open;
    track(st, overLine, overshoot, st.open && overshoot > st.value, sample, kLaneGrace);
    if (wasOpen && !st.open) closeStretch(st, FindingOverLaneLine, findings);
  }

  {
    JudgeStretch& st = stretches[FindingOffRoad];
    const bool wasOpen = st.open;
    // No new peak is passed, so the stretch keeps its first sample: the finding gives the place
    // and speed at which the car left the road.
    track(st, !sample.onRoad && !sample.inJunction && sample.speed > 0.5f, 0.0f, false, sample,
          kOffRoadGrace);
    if (wasOpen && !st.open) closeStretch(st, FindingOffRoad, findings);
  }

  // A sudden drop of speed without the brake: the car hit something.
  bool braked = false;
  float peak = 0.0f;
  for (const JudgeRecent& r : recent) {
    if (sample.time - r.time > kImpactSpan) continue;
    braked = braked || r.braking;
    peak = std::max(peak, r.speed);
  }
  if (sample.time > impactQuietUntil && !braked && peak - sample.speed > 4.0f && peak > 3.0f) {
    DriveFinding f;
    f.kind = FindingImpact;
    f.serious = true;
    f.start = f.end = sample.time;
    f.position = sample.position;
    f.road = sample.road;
    f.s = sample.s;
    f.limit = sample.limit;
    f.value = peak * 3.6f;
    const std::string where = sample.road != 0 ? " on road " + std::to_string(sample.road) : "";
    f.text = formatText("Hit something at %.0f km/h (down to %.0f within 0.3 s, no brake)%s.",
                        double(peak * 3.6f), double(speedKmh), where.c_str());
    findings.push_back(std::move(f));
    // The speed from before the impact stays in the window for 0.3 s and could report the same hit
    // again at the next steps.
    impactQuietUntil = sample.time + 2.0f;
  }

  if (mode == 1 && std::fabs(sample.sideAccel) <= kComfortSide && !overLine &&
      (sample.onRoad || sample.inJunction))
    safeDistance += dd;

  previous = sample;
  hasPrevious = true;
}

DriveVerdict DriveJudge::verdict() const {
  DriveVerdict v;
  v.mode = mode;
  v.findings = findings;
  // Stretches still open are judged up to their last active sample, but only into the copy, so the
  // judge can go on extending them.
  for (int32_t kind = 0; kind < 4; ++kind)
    if (stretches[kind].open) closeStretch(stretches[kind], kind, v.findings);
  // Stretches are stored when they close, so an impact during an open one comes before it in the
  // list despite starting later.
  std::stable_sort(v.findings.begin(), v.findings.end(),
                   [](const DriveFinding& a, const DriveFinding& b) { return a.start < b.start; });
  v.duration = duration;
  v.distance = distance;
  if (mode == 1) {
    v.score =
        distance > 0.001f ? std::clamp(100.0f * safeDistance / distance, 0.0f, 100.0f) : 100.0f;
    v.text = formatText(
        "%.0f %% of the way driven at the limits within %.0f m/s^2 sideways, in the lane and on "
        "the road.",
        double(v.score), double(kComfortSide));
    return v;
  }
  // With 2 s lost out of 40 s limited, this is 0.05 and the score is 95.
  const float below = limitedTime > 0.001f ? belowLimitTime / limitedTime : 0.0f;
  v.score = std::clamp((1.0f - below) * 100.0f, 0.0f, 100.0f);
  v.scored = limitedTime >= 0.001f;
  if (limitedTime < 0.001f)
    v.text = "No stretch with a speed limit set was driven.";
  else if (below < 0.005f)
    v.text = "The limits can be driven everywhere: no bend asked for less.";
  else
    v.text = formatText("Bends hold it %.1f %% below the limits on average, where they apply.",
                        double(below * 100.0f));
  return v;
}

}  // namespace tarvane
