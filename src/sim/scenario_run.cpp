/*
 * Plays a scenario in fixed time steps, records the poses after each step, and turns the recording
 * into metrics, sight flags and verdicts. runScenario fills the frames and contacts, then hands
 * the run to judgeScenario, which measures everything before it judges, because the criteria read
 * the finished metrics, series and sight table. Frame j stands for the time j * dt throughout,
 * while sight is sampled at a coarser stride. Distances and footprints are worked out in plan, on
 * x and z, with y as the height. Sight occluders come from a per-thread pointer that has to be set
 * beforehand on the thread that judges.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diag/text_format.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "sim/sim_impl.h"

namespace tarvane {

namespace {

// Borrowed, not owned: the list must stay alive while this thread judges runs, or be reset with
// null. A list set on one thread is not seen by another.
thread_local const std::vector<SightOccluder>* tOccluders = nullptr;

// Halves in plan, because footprints are built around the centre, but the full height. The
// defaults equal the fixed size used for background traffic.
struct Sizes {
  float halfLength = 2.3f;
  float halfWidth = 0.95f;
  float height = 1.5f;
};

// A kind without a height counts as 1.5 high, so it can still hide others and has a middle to look
// at.
Sizes actorSizes(const ScenarioActor& a) {
  const ActorKind& k = a.kindInfo();
  return {k.length / 2, k.width / 2, k.height > 0 ? k.height : 1.5f};
}

// The result's y holds the world's z. A zero or vertical direction has no heading in plan, so a
// fixed one is returned instead of dividing by almost nothing.
vec2 planDir(vec3 d) {
  const float h = planLength(d);
  return h <= 1e-5f ? vec2(0.0f, -1.0f) : vec2(d.x / h, d.z / h);
}

// For every sampled frame, tests sight lines from the ego's eye to three points of each other
// actor against range, view angle, ground, actors, traffic and occluders; one clear line is
// enough. Row k of run.sight belongs to frame k * sightStride. Without an ego, firstSeen is all -1
// and sight stays empty, which judgeSeenInTime checks for.
void computeVisibility(const Network& network, const Scenario& scenario, ScenarioRun& run,
                       int32_t ego) {
  const size_t actors = scenario.actors.size();
  run.firstSeen.assign(actors, -1.0f);
  run.sight.clear();
  if (ego < 0 || run.frames.empty()) return;
  // Samples about every 0.1 s: dt 0.02 gives a stride of 5, and dt 0.25 rounds to 0 and is raised
  // to 1. A stride of 0 would keep the frame loop from advancing and break the division in
  // judgeSeenInTime.
  run.sightStride = std::max(1, int32_t(std::lround(0.1f / run.dt)));
  const float range = scenario.environment.enabled && scenario.environment.fog > 0
                          ? scenario.environment.fog
                          : 1e9f;
  const Terrain& terrain = network.terrain;
  const bool heights = !terrain.heights.empty();
  std::vector<Sizes> sizes;
  for (const ScenarioActor& a : scenario.actors) sizes.push_back(actorSizes(a));
  const float eyeLift = scenario.actors[size_t(ego)].kind == kPedestrian ? 1.6f : 1.2f;
  for (size_t f = 0; f < run.frames.size(); f += size_t(run.sightStride)) {
    const std::vector<ActorPose>& frame = run.frames[f];
    std::vector<uint8_t> seen(actors, 0);
    // The ego's own column is set, since the loop below skips it.
    seen[size_t(ego)] = 1;
    const ActorPose& me = frame[size_t(ego)];
    const vec3 eye = me.position + vec3(0.0f, eyeLift, 0.0f);
    const vec2 view = planDir(me.direction);
    const std::vector<ActorPose>* traffic =
        f < run.trafficFrames.size() ? &run.trafficFrames[f] : nullptr;
    for (size_t t = 0; t < actors; ++t) {
      if (int32_t(t) == ego) continue;
      const ActorPose& target = frame[t];
      if (!target.active || !target.visible) continue;
      // The end points sit a little inside the body: for a half length of 2.3 they lie 1.84 from
      // the centre.
      const vec2 along = planDir(target.direction) * (0.8f * sizes[t].halfLength);
      const vec3 base = target.position + vec3(0.0f, sizes[t].height / 2, 0.0f);
      const vec3 points[3] = {base, base + vec3(along.x, 0.0f, along.y),
                              base - vec3(along.x, 0.0f, along.y)};
      bool visible = false;
      for (const vec3& p : points) {
        const float d = planDistance(eye, p);
        if (d > range) continue;
        // At very short range the bearing means little and d may be near zero, so the view angle
        // is not tested.
        if (d > 1.0f) {
          const vec2 to((p.x - eye.x) / d, (p.z - eye.z) / d);
          // Rounding can push the product just past 1, where acos gives NaN.
          const float c = std::clamp(view.x * to.x + view.y * to.y, -1.0f, 1.0f);
          // The view reaches 110 degrees to either side of the heading, 220 in all.
          if (std::acos(c) > 110.0f * 3.14159265f / 180.0f) continue;
        }
        const vec2 a(eye.x, eye.z), b(p.x, p.z);
        // Height of the sight line at the fraction u, from 0 at the eye to 1 at the point. An eye
        // at 1.2 and a point at 0.8 give 1.0 halfway.
        auto heightAt = [&](float u) { return eye.y + (p.y - eye.y) * u; };
        bool blocked = false;
        if (heights) {
          // Steps of about 2 m along the line: d = 50 gives q = 0.04. Up to 2 m, q is 1 and the
          // ground is not sampled at all.
          const float q = 2.0f / std::max(d, 2.0f);
          for (float u = q; u < 1.0f && !blocked; u += q) {
            const vec2 w = a + (b - a) * u;
            // The ground must rise more than 0.3 above the line to block it, and places outside
            // the terrain never block.
            if (terrain.contains(w.x, w.y, 0.0f) && terrain.heightAt(w.x, w.y) - 0.3f > heightAt(u))
              blocked = true;
          }
        }
        // The ego and the target are left out, since the line starts in one and ends in the other.
        for (size_t o = 0; o < actors && !blocked; ++o) {
          if (int32_t(o) == ego || o == t || !frame[o].active || !frame[o].visible) continue;
          const Footprint fp = poseFootprint(frame[o], sizes[o].halfLength, sizes[o].halfWidth);
          const float u = segmentBoxEntry(a, b, fp.centre, fp.forward, fp.halfLength, fp.halfWidth);
          // An entry at 0 means the eye is inside the box and counts as a hit. From 0.98 on, the
          // box begins practically at the target and is ignored. Height is compared at the entry
          // only, so a line that comes in above the roof is not blocked.
          if (u >= 0 && u < 0.98f && heightAt(u) < frame[o].position.y + sizes[o].height)
            blocked = true;
        }
        if (traffic)
          for (const ActorPose& o : *traffic) {
            if (blocked) break;
            if (!o.active) continue;
            // Background traffic is given one fixed size here, 4.6 by 1.9 and 1.5 high, since this
            // code looks up kinds only for the scenario's actors.
            const Footprint fp = poseFootprint(o, 2.3f, 0.95f);
            const float u =
                segmentBoxEntry(a, b, fp.centre, fp.forward, fp.halfLength, fp.halfWidth);
            if (u >= 0 && u < 0.98f && heightAt(u) < o.position.y + 1.5f) blocked = true;
          }
        if (tOccluders)
          for (const SightOccluder& o : *tOccluders) {
            if (blocked) break;
            const float u = segmentBoxEntry(a, b, o.centre, o.axis, o.halfLength, o.halfWidth);
            // An occluder has a bottom as well as a top, so a line may pass beneath a raised one.
            if (u >= 0 && u < 0.98f && heightAt(u) >= o.bottom && heightAt(u) < o.top)
              blocked = true;
          }
        if (!blocked) {
          visible = true;
          break;
        }
      }
      if (visible) {
        seen[t] = 1;
        // Written once, at the first sample with a clear line; later losses of sight do not reset
        // it.
        if (run.firstSeen[t] < 0) run.firstSeen[t] = float(f) * run.dt;
      }
    }
    run.sight.push_back(std::move(seen));
  }
}

}  // namespace

// When several actors carry the flag the last one wins; -1 when none does.
int32_t scenarioEgo(const Scenario& scenario) {
  int32_t ego = -1;
  for (size_t i = 0; i < scenario.actors.size(); ++i)
    if (scenario.actors[i].ego) ego = int32_t(i);
  return ego;
}

void setSightOccluders(const std::vector<SightOccluder>* occluders) { tOccluders = occluders; }

// Turns the segment into the box's own axes and narrows the stretch t0..t1 that lies within both
// pairs of sides. Returns the fraction of the way from a to b where the box is entered, 0 when a
// is inside, -1 on a miss; axis must have unit length. From (0,0) to (10,0) with a box at (5,0),
// axis (1,0) and half length 2, the start is -5 and the extent 10, so the stretch is 0.3..0.7 and
// the result 0.3.
float segmentBoxEntry(vec2 a, vec2 b, vec2 centre, vec2 axis, float halfLength, float halfWidth) {
  const vec2 side(-axis.y, axis.x);
  const vec2 ra = a - centre, rb = b - centre;
  const float start[2] = {ra.x * axis.x + ra.y * axis.y, ra.x * side.x + ra.y * side.y};
  const float end[2] = {rb.x * axis.x + rb.y * axis.y, rb.x * side.x + rb.y * side.y};
  const float half[2] = {halfLength, halfWidth};
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 2; ++k) {
    const float ext = end[k] - start[k];
    // A segment parallel to these sides would divide by zero. It either lies outside them, a miss,
    // or between them, where they set no limit.
    if (std::fabs(ext) < 1e-6f) {
      if (std::fabs(start[k]) > half[k]) return -1.0f;
      continue;
    }
    float e0 = (-half[k] - start[k]) / ext, e1 = (half[k] - start[k]) / ext;
    // A segment running against the axis meets the far side first; the swap keeps e0 as the entry.
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

// ---- Runs ----

int32_t ScenarioRun::frameAt(float t) const {
  if (frames.empty()) return 0;
  // Clamped as a float before the cast, so a time far outside the run gives the first or last
  // frame instead of overflowing the integer. With dt 0.5, t = 1.3 gives frame 2.
  const float f = std::floor(t / dt);
  const float last = float(frames.size() - 1);
  return int32_t(std::clamp(f, 0.0f, last));
}

// Blends the two recorded frames around t. Times before the start give the first pose, times past
// the end hold the last, and an unknown actor gives a default pose.
ActorPose ScenarioRun::poseAt(int32_t actor, float t) const {
  if (frames.empty() || actor < 0 || size_t(actor) >= frames[0].size()) return ActorPose{};
  const float f = t / dt;
  const int32_t c = int32_t(std::clamp(std::floor(f), 0.0f, float(frames.size() - 1)));
  if (size_t(c) + 1 >= frames.size()) return frames[size_t(c)][size_t(actor)];
  const ActorPose& A = frames[size_t(c)][size_t(actor)];
  const ActorPose& B = frames[size_t(c) + 1][size_t(actor)];
  const float g = std::clamp(f - float(c), 0.0f, 1.0f);
  // What is not blended below, such as the active and visible flags, comes from the earlier frame.
  ActorPose p = A;
  // A jump of 20 or more between two frames is not blended, so the actor stays at the earlier
  // place until the next frame rather than gliding across the map.
  if (length3(B.position - A.position) < 20.0f) p.position = A.position * (1 - g) + B.position * g;
  const vec3 d = A.direction * (1 - g) + B.direction * g;
  const float dl = length3(d);
  // Opposite directions cancel out halfway and leave nothing to normalise, so the earlier one is
  // kept.
  p.direction = dl > 1e-5f ? d / dl : A.direction;
  p.speed = A.speed + (B.speed - A.speed) * g;
  return p;
}

// A run without criteria passes.
bool ScenarioRun::passed() const {
  for (const CriterionResult& r : results)
    if (!r.passed) return false;
  return true;
}

ScenarioRun runScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                        float dt) {
  ScenarioRun run;
  run.dt = dt;
  ScenarioSim::Impl sim(network, cache, scenario);
  std::vector<const SignalController*> controllers;
  for (const Node& n : network.nodes)
    if (const SignalController* c = sim.controllerOf(n.id)) {
      // Both lists grow together, so entry i of each signalSteps row belongs to signalNodes[i].
      run.signalNodes.push_back(n.id);
      controllers.push_back(c);
    }
  // Adds one entry to each of the three lists, which is what lets one frame index serve them all.
  auto record = [&]() {
    run.frames.push_back(sim.actorPoses);
    run.trafficFrames.push_back(sim.trafficPoses);
    std::vector<int32_t> steps;
    steps.reserve(controllers.size());
    for (const SignalController* c : controllers) steps.push_back(sim.controllerStep(*c));
    run.signalSteps.push_back(std::move(steps));
  };
  // Frame 0 is the state before the first step, so n steps leave n + 1 frames.
  record();
  // A duration read from a file may be huge: the run stops at the cap.
  const float seconds =
      std::isfinite(scenario.duration) ? std::min(scenario.duration, kMaxRunSeconds) : 0.0f;
  // Rounded up so that the end is covered: 1.2 s at dt 0.5 takes 3 steps, and run.duration still
  // says 1.2. dt must be above zero.
  const float steps = std::ceil(seconds / dt);
  const int32_t cap = int32_t(std::ceil(kMaxRunSeconds / dt));
  // Compared as floats first, so that the cast happens only on a step count within the cap.
  const int32_t n = std::max(1, steps > float(cap) ? cap : int32_t(steps));
  // The time simulated: the scenario's own duration unless the cap cut it
  // (or it is no number), and at least the one step taken.
  run.duration = std::min(float(n) * dt, std::max(seconds, dt));
  run.frames.reserve(size_t(n) + 1);
  run.trafficFrames.reserve(size_t(n) + 1);
  for (int32_t i = 0; i < n; ++i) {
    sim.step(dt, {});
    record();
  }
  run.eventStart = sim.eventStart;
  run.eventEnd = sim.eventEnd;
  // The contacts must be in the run before judging, since judgeNoCollision reads them there.
  run.contacts = sim.contacts;
  judgeScenario(network, cache, scenario, run);
  return run;
}

// ---- Judging ----

namespace {

// Per actor and frame: the time to collision and the distance to anyone,
// 1e9 while nobody is near.
struct ActorSeries {
  // Both tables are indexed by actor first, then by frame.
  std::vector<std::vector<float>> ttc;
  std::vector<std::vector<float>> distance;
};

// Frame j's poses: top speed, braking and stopping of every active actor,
// and against every other visible road user its closest distance and time
// to collision.
void measureFrame(ScenarioRun& run, size_t j, const std::vector<Sizes>& sizes, int32_t lookback,
                  ActorSeries& series) {
  const size_t actors = sizes.size();
  const std::vector<ActorPose>& frame = run.frames[j];
  const std::vector<ActorPose>* traffic =
      j < run.trafficFrames.size() ? &run.trafficFrames[j] : nullptr;
  for (size_t u = 0; u < actors && u < frame.size(); ++u) {
    const ActorPose& P = frame[u];
    if (!P.active) continue;
    ActorMetrics& M = run.metrics[u];
    M.maxSpeed = std::max(M.maxSpeed, P.speed);
    if (j > 0) {
      // Braking is the mean over the lookback, not over one step, which would pick up every jitter
      // in speed. From 10 to 8 m/s over 0.25 s is 8 m/s^2. Early frames use as many steps as there
      // are, and j > 0 keeps n from being zero.
      const int32_t n = std::min(lookback, int32_t(j));
      const float braking = (run.frames[j - size_t(n)][u].speed - P.speed) / (float(n) * run.dt);
      M.maxBraking = std::max(M.maxBraking, braking);
      // Only an actor already moving in frame 0 can count as stopped, and only its first stop is
      // kept, even if it drives on later.
      if (!M.stopped && P.speed < 0.1f && run.frames[0][u].speed > 0.5f) {
        M.stopped = true;
        M.stopPosition = P.position;
      }
    }
    if (P.visible) {
      const Footprint fu = poseFootprint(P, sizes[u].halfLength, sizes[u].halfWidth);
      const vec2 vu = planDir(P.direction) * P.speed;
      auto measure = [&](const ActorPose& o, float hl, float hw) {
        // Measured between the footprints, so touching or overlapping bodies give zero or less.
        const float distance = fu.distanceTo(poseFootprint(o, hl, hw));
        float& de = series.distance[u][j];
        float& te = series.ttc[u][j];
        de = std::min(de, distance);
        const vec2 d(o.position.x - P.position.x, o.position.z - P.position.z);
        const float h = std::sqrt(d.x * d.x + d.y * d.y);
        if (h > 1e-4f) {
          const vec2 vo = planDir(o.direction) * o.speed;
          const vec2 rel = vo - vu;
          // The speed at which the gap shrinks, taken along the line between the centres. An actor
          // at 15 m/s behind one at 5 m/s closes at 10, so a gap of 20 m gives 2 s.
          const float closing = -(rel.x * d.x + rel.y * d.y) / h;
          // Pairs that part or keep their distance have no time to collision, and the threshold
          // avoids dividing by almost zero.
          if (closing > 0.01f) te = std::min(te, distance / closing);
        }
        // Overlap counts as a collision now, even when the two are moving apart or their centres
        // coincide.
        if (distance <= 0) te = 0.0f;
      };
      for (size_t o = 0; o < actors && o < frame.size(); ++o) {
        if (o == u || !frame[o].active || !frame[o].visible) continue;
        // Pairs further apart than this leave the series untouched, so its 1e9 means no one within
        // 150 m.
        if (planDistance(P.position, frame[o].position) > 150.0f) continue;
        measure(frame[o], sizes[o].halfLength, sizes[o].halfWidth);
      }
      if (traffic)
        for (const ActorPose& o : *traffic) {
          if (!o.active || !o.visible) continue;
          if (planDistance(P.position, o.position) > 150.0f) continue;
          measure(o, 2.3f, 0.95f);
        }
    }
    // A hidden actor skipped the measuring, so its 1e9 entries change nothing here.
    M.minTimeToCollision = std::min(M.minTimeToCollision, series.ttc[u][j]);
    M.minDistance = std::min(M.minDistance, series.distance[u][j]);
  }
}

// What the ego sees, then every actor measured over the whole run.
ActorSeries measureActors(const Network& network, const Scenario& scenario, ScenarioRun& run,
                          int32_t egoFlag, const std::vector<Sizes>& sizes) {
  const size_t actors = sizes.size();
  const size_t frames = run.frames.size();
  ActorSeries series;
  series.ttc.assign(actors, std::vector<float>(frames, 1e9f));
  series.distance.assign(actors, std::vector<float>(frames, 1e9f));
  if (frames == 0) {
    run.firstSeen.assign(actors, -1.0f);
    run.sight.clear();
    return series;
  }
  computeVisibility(network, scenario, run, egoFlag);
  // About a quarter of a second in frames, at least one: dt 0.05 gives 5.
  const int32_t lookback = std::max(1, int32_t(std::lround(0.25f / run.dt)));
  for (size_t j = 0; j < frames; ++j) measureFrame(run, j, sizes, lookback, series);
  return series;
}

// What the criteria are judged on.
struct Judging {
  // Holds references only, so it must not outlive the judgeScenario call that builds it.
  const Network& network;
  const GeoCache& cache;
  const Scenario& scenario;
  const ScenarioRun& run;
  const std::vector<Sizes>& sizes;
  const ActorSeries& series;
  int32_t egoFlag;
};

// The first frame time at which the subject's series falls below value; -1 when never.
float firstBelow(const Judging& judging, const std::vector<std::vector<float>>& series,
                 int32_t subject, float value) {
  // A negative subject turns into a huge index here and is turned away too.
  if (size_t(subject) >= series.size()) return -1.0f;
  for (size_t j = 0; j < judging.run.frames.size(); ++j)
    if (series[size_t(subject)][j] < value) return float(j) * judging.run.dt;
  return -1.0f;
}

// No collision: the contacts the subject is part of.
void judgeNoCollision(const Judging& judging, int32_t subject, const char* name,
                      CriterionResult& r) {
  const size_t actors = judging.scenario.actors.size();
  int32_t count = 0;
  const SimContact* first = nullptr;
  for (const SimContact& k : judging.run.contacts)
    if (k.actor == subject || k.other == subject) {
      if (!first) first = &k;
      ++count;
    }
  r.passed = count == 0;
  r.value = float(count);
  if (first) {
    r.time = first->time;
    // The subject may stand on either side of a contact; the name wanted is the other one's. An
    // index outside the actor list is reported as background traffic.
    const int32_t other = first->actor == subject ? first->other : first->actor;
    const std::string otherName = other >= 0 && size_t(other) < actors
                                      ? judging.scenario.actors[size_t(other)].name
                                      : std::string("background traffic");
    r.text = formatText("%s collides with %s at %.1f s", name, otherName.c_str(), first->time);
  } else {
    r.text = formatText("%s touches nobody", name);
  }
}

// Reaches and Stops before: the subject's closest approach to the
// criterion's point and when its front first passes it.
void judgeAtPoint(const Judging& judging, const ScenarioCriterion& c, int32_t subject,
                  const ActorMetrics& M, const char* name, CriterionResult& r) {
  const ScenarioRun& run = judging.run;
  vec3 point;
  if (!lanePositionToWorld(judging.network, judging.cache, c.at, point)) {
    r.passed = false;
    r.text = formatText("%s: the point is not on the map", name);
    return;
  }
  float closest = 1e30f, passing = -1.0f;
  const float hl =
      size_t(subject) < judging.sizes.size() ? judging.sizes[size_t(subject)].halfLength : 0.0f;
  for (size_t j = 0; j < run.frames.size(); ++j) {
    if (size_t(subject) >= run.frames[j].size()) break;
    const ActorPose& P = run.frames[j][size_t(subject)];
    const float d = planDistance(P.position, point);
    closest = std::min(closest, d);
    const vec3 rel = P.position - point;
    // How far the subject's front has gone past the point along its heading. With a half length of
    // 2.3, a centre 3 m short gives -0.7, and one 2 m short gives 0.3, already past.
    const float front = rel.x * P.direction.x + rel.y * P.direction.y + rel.z * P.direction.z + hl;
    // Only the first passing is kept. The 8 m limit leaves out moments when the point merely lies
    // behind on some distant stretch, and the speed test leaves out an actor that stands still.
    if (passing < 0 && d < 8.0f && front > 0 && P.speed > 0.1f) passing = float(j) * run.dt;
  }
  if (c.kind == kCriterionReaches) {
    r.value = closest;
    // Measured from the actor's centre, not its front.
    r.passed = closest <= 5.0f;
    r.text = r.passed ? formatText("%s reaches the point", name)
                      : formatText("%s does not reach the point (closest %.0f m)", name, closest);
  } else {
    // Passing is looked for over the whole run, so stopping and then driving over the point fails
    // as well.
    r.passed = M.stopped && passing < 0;
    r.value = M.stopped ? planDistance(M.stopPosition, point) : -1.0f;
    r.time = passing;
    r.text = r.passed ? formatText("%s stops %.1f m before the point", name, r.value)
                      : formatText(
                            "%s %s", name,
                            M.stopped ? "stops past the point" : "does not stop before the point");
  }
}

// Seen in time: the unbroken stretch of the ego's sight of the actor that
// ends when the two are closest.
void judgeSeenInTime(const Judging& judging, const ScenarioCriterion& c, CriterionResult& r) {
  const ScenarioRun& run = judging.run;
  const int32_t egoFlag = judging.egoFlag;
  const int32_t seen = c.actor;
  // Needs an actor other than the ego, an ego, and a sight table; otherwise the verdict asks for a
  // choice.
  if (seen < 0 || size_t(seen) >= judging.scenario.actors.size() || seen == egoFlag ||
      egoFlag < 0 || run.sight.empty()) {
    r.passed = false;
    r.text = "Seen in time: pick who the ego should see";
    return;
  }
  float closest = 1e30f;
  size_t l = 0;
  for (size_t j = 0; j < run.frames.size(); ++j) {
    const ActorPose& P = run.frames[j][size_t(seen)];
    if (!P.active) continue;
    const float d = planDistance(P.position, run.frames[j][size_t(egoFlag)].position);
    // The strict comparison keeps the earliest of equally close frames.
    if (d < closest) {
      closest = d;
      l = j;
    }
  }
  // The sight row at or just before the closest frame: frame 203 with stride 5 gives row 40.
  const int32_t W = std::min(int32_t(run.sight.size()) - 1, int32_t(l) / run.sightStride);
  int32_t n = -1;
  // Walks back from there to the last row without sight; n stays -1 when the actor was seen from
  // the start.
  for (int32_t k = W; k >= 0; --k)
    if (!run.sight[size_t(k)][size_t(seen)]) {
      n = k;
      break;
    }
  // Counts the gaps between the seen rows, not the rows. With stride 5, dt 0.02, W = 40 and n =
  // 19, rows 20 to 40 are seen and span 20 gaps, or 2.0 s. If row W itself is unseen the sum is
  // negative and becomes 0.
  r.value = std::max(float(run.sightStride * (W - n - 1)) * run.dt, 0.0f);
  r.passed = r.value >= c.value;
  r.time = float(l) * run.dt;
  const char* egoName = judging.scenario.actors[size_t(egoFlag)].name.c_str();
  const char* seenName = judging.scenario.actors[size_t(seen)].name.c_str();
  r.text = run.firstSeen[size_t(seen)] < 0
               ? formatText("%s never sees %s", egoName, seenName)
               : formatText("%s sees %s %.1f s before they are closest (needs %.1f)", egoName,
                            seenName, r.value, c.value);
}

// One criterion's verdict, value, time and sentence.
CriterionResult judgeCriterion(const Judging& judging, const ScenarioCriterion& c) {
  const ScenarioRun& run = judging.run;
  const size_t actors = judging.scenario.actors.size();
  const int32_t ego = judging.egoFlag >= 0 ? judging.egoFlag : 0;
  // A criterion without a valid actor applies to the ego, or to the first actor when there is no
  // ego.
  const int32_t subject = c.actor >= 0 && size_t(c.actor) < actors ? c.actor : ego;
  const ActorMetrics M =
      size_t(subject) < run.metrics.size() ? run.metrics[size_t(subject)] : ActorMetrics{};
  const std::string nameStr = actors ? judging.scenario.actors[size_t(subject)].name : "?";
  const char* name = nameStr.c_str();
  CriterionResult r;
  switch (c.kind) {
    case kCriterionNoCollision:
      judgeNoCollision(judging, subject, name, r);
      break;
    case kCriterionTimeToCollision:
      r.passed = M.minTimeToCollision >= c.value;
      r.value = M.minTimeToCollision;
      // Uses the same strict limit as the verdict, so a value equal to the limit passes and is not
      // reported as a breach.
      if (!r.passed) r.time = firstBelow(judging, judging.series.ttc, subject, c.value);
      r.text = M.minTimeToCollision > 1e8f
                   ? formatText("%s: never on a collision course", name)
                   : formatText("%s: time to collision at least %.2f s (needs %.2f)", name,
                                M.minTimeToCollision, c.value);
      break;
    case kCriterionDistance:
      r.passed = M.minDistance >= c.value;
      r.value = M.minDistance;
      if (!r.passed) r.time = firstBelow(judging, judging.series.distance, subject, c.value);
      // The 1e9 that stands for nobody near is shown as 999.
      r.text = formatText("%s: closest %.2f m to anyone (needs %.2f)", name,
                          M.minDistance > 1e8f ? 999.0f : M.minDistance, c.value);
      break;
    case kCriterionBraking:
      // The small margin keeps rounding from failing a value that sits exactly on the limit.
      r.passed = M.maxBraking <= c.value + 0.001f;
      r.value = M.maxBraking;
      r.text =
          formatText("%s: brakes at most %.1f m/s^2 (limit %.1f)", name, M.maxBraking, c.value);
      break;
    case kCriterionStopsBefore:
    case kCriterionReaches:
      judgeAtPoint(judging, c, subject, M, name, r);
      break;
    case kCriterionSpeed:
      r.passed = M.maxSpeed <= c.value + 0.001f;
      r.value = M.maxSpeed;
      r.text =
          formatText("%s: at most %.0f km/h (limit %.0f)", name, M.maxSpeed * 3.6f, c.value * 3.6f);
      break;
    case kCriterionSeenInTime:
      judgeSeenInTime(judging, c, r);
      break;
    default:
      r.text = "?";
      break;
  }
  return r;
}

}  // namespace

void judgeScenario(const Network& network, const GeoCache& cache, const Scenario& scenario,
                   ScenarioRun& run) {
  // Sized before measuring, because measureFrame writes into it by actor index. Clearing the old
  // results lets the same run be judged again.
  run.metrics.assign(scenario.actors.size(), ActorMetrics{});
  run.results.clear();
  const int32_t egoFlag = scenarioEgo(scenario);
  std::vector<Sizes> sizes;
  for (const ScenarioActor& a : scenario.actors) sizes.push_back(actorSizes(a));
  const ActorSeries series = measureActors(network, scenario, run, egoFlag, sizes);
  // Built only after measureActors has filled the run. The loop below appends to run.results,
  // which no criterion reads.
  const Judging judging{network, cache, scenario, run, sizes, series, egoFlag};
  for (const ScenarioCriterion& c : scenario.criteria)
    run.results.push_back(judgeCriterion(judging, c));
}

}  // namespace tarvane
