/*
 * Builds a signal program's groups and stages and plays the stages in time. A stage holds its
 * states by group index, so adding a group also lengthens the lists of the stages already there.
 * Playback turns detector hits into calls, works out where the current stage ends and lets the
 * calls decide which stage follows. Entering an actuated stage uses up its call, so the last green
 * entered is remembered for the amber and all-red behind it.
 */
#include <algorithm>
#include <cmath>

#include "model/enums.h"
#include "model/network.h"
#include "model/signal_preview.h"

// The signal program's edits and its preview controller.

namespace tarvane {

namespace {

// A stage's share of the cycle: negative and NaN durations count nothing.
double cycleShare(float duration) { return duration > 0.0f ? double(duration) : 0.0; }

bool inList(int32_t index, size_t size) { return index >= 0 && size_t(index) < size; }

}  // namespace

bool SignalGroup::crossesRoad(uint32_t road) const {
  return kind != 0 && std::find(roads.begin(), roads.end(), road) != roads.end();
}

int32_t SignalProgram::addGroup(std::string name, int32_t kind, std::vector<uint32_t> roads,
                                uint8_t turns) {
  const size_t before = groups.size();
  for (SignalStage& stage : stages) {
    // A list of another length would give the new group someone else's state.
    stage.states.resize(before, SignalRed);
    stage.states.push_back(SignalRed);
  }
  SignalGroup g;
  g.name = std::move(name);
  g.kind = kind;
  g.roads = std::move(roads);
  g.turns = turns;
  groups.push_back(std::move(g));
  return int32_t(before);
}

// Group indices outside the list are ignored. The returned reference points into the stage vector,
// so adding another stage may invalidate it.
SignalStage& SignalProgram::addStage(std::string name, float duration,
                                     const std::vector<int32_t>& groupList, int32_t state) {
  SignalStage stage;
  stage.name = std::move(name);
  stage.duration = duration;
  stage.states.assign(groups.size(), SignalRed);
  for (int32_t g : groupList)
    if (inList(g, stage.states.size())) stage.states[size_t(g)] = state;
  stages.push_back(std::move(stage));
  return stages.back();
}

SignalStage& SignalProgram::addGreenSequence(const std::string& name, float green,
                                             const std::vector<int32_t>& groupList, float amber,
                                             float allRed) {
  // Kept as an index because the amber and all-red added next may reallocate the stages.
  const size_t first = stages.size();
  addStage(name + " green", green, groupList, SignalGreen);
  if (amber > 0.0f) addStage(name + " amber", amber, groupList, SignalAmber);
  if (allRed > 0.0f) addStage("All red", allRed, {}, SignalRed);
  return stages[first];
}

// Seconds into the cycle: with stages of 20, 3 and 2 s, 1 s into stage 1 gives 21. Elapsed time is
// capped at the stage's share, so a resting green holds at its end.
double SignalProgram::cyclePosition(const SignalPreview& preview) const {
  const size_t before = size_t(std::clamp<int64_t>(preview.stage, 0, int64_t(stages.size())));
  double t = 0.0;
  for (size_t i = 0; i < before; ++i) t += cycleShare(stages[i].duration);
  if (inList(preview.stage, stages.size()))
    t += std::min(preview.elapsed, cycleShare(stages[size_t(preview.stage)].duration));
  return t;
}

int32_t stageState(const SignalStage& stage, int32_t group) {
  return inList(group, stage.states.size()) ? stage.states[size_t(group)] : SignalRed;
}

bool showsGreen(const SignalStage& stage) {
  for (int32_t s : stage.states)
    if (s == SignalGreen || s == SignalFlashingAmber) return true;
  return false;
}

// ---- Preview --------------------------------------------------------------

namespace {

bool called(const std::vector<bool>& calls, int32_t k) {
  return inList(k, calls.size()) && calls[size_t(k)];
}

// Where the current stage ends, in seconds since it began.
double stageEnd(const SignalPreview& p, const SignalStage& stage) {
  if (!stage.actuated) return cycleShare(stage.duration);
  // With gap 3, 1 s since a detection and 10 s elapsed, the green is extended to 12 s. Once the
  // gap has run out this equals elapsed, so the stage ends as soon as its minimum is met.
  const double extended = std::max(double(stage.gap) - p.sinceDetection, 0.0) + p.elapsed;
  return std::min(std::max(double(stage.minGreen), extended), double(stage.maxGreen));
}

}  // namespace

void SignalPreview::reset(const SignalProgram& program) {
  stage = 0;
  elapsed = 0.0;
  sinceDetection = 1e9;
  clock = 0.0;
  lastGreen = -1;
  calls.assign(program.stages.size(), false);
  if (program.stages.empty()) return;
  enterStage(program, 0);
  const double cycle = program.cycleLength();
  const double offset = program.offset;
  if (cycle > 0.0 && offset != 0.0) {  // NaN is not 0 either
    // fmod keeps the sign: offset -10 in a 60 s cycle gives -10, then 50.
    double run = std::fmod(offset, cycle);
    if (run < 0.0) run += cycle;
    advance(program, run, {});
  }
  // Drops the run-in that advance added, including a NaN from an offset that is no number.
  clock = 0.0;
}

void SignalPreview::enterStage(const SignalProgram& program, int32_t k) {
  stage = k;
  elapsed = 0.0;
  sinceDetection = 1e9;
  if (!inList(k, program.stages.size())) return;
  const SignalStage& s = program.stages[size_t(k)];
  if (s.actuated && inList(k, calls.size())) calls[size_t(k)] = false;
  if (showsGreen(s)) lastGreen = k;
}

bool SignalPreview::skips(const SignalProgram& program, int32_t k) const {
  const int32_t n = program.stageCount();
  if (!inList(k, size_t(n))) return false;
  const SignalStage& s = program.stages[size_t(k)];
  if (s.actuated) return !called(calls, k);
  if (showsGreen(s)) return false;
  // An amber or all-red stage follows the fate of the green it belongs to.
  for (int32_t back = 1; back < n; ++back) {
    const int32_t j = ((k - back) % n + n) % n;
    const SignalStage& owner = program.stages[size_t(j)];
    if (!showsGreen(owner) && !owner.actuated) continue;
    // Entering the owner cleared its call, so without the lastGreen test a green just shown would
    // lose its own amber.
    return owner.actuated && !called(calls, j) && j != lastGreen;
  }
  return false;
}

void SignalPreview::advance(const SignalProgram& program, double dt,
                            const std::vector<bool>& occupied) {
  const int32_t n = program.stageCount();
  if (n == 0) return;
  if (calls.size() != size_t(n)) calls.assign(size_t(n), false);
  // The program may have shrunk under the preview: start again from the top.
  if (!inList(stage, size_t(n))) enterStage(program, 0);
  clock += dt;
  bool detected = false;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t d : program.stages[size_t(i)].detectors) {
      if (!inList(d, occupied.size()) || !occupied[size_t(d)]) continue;
      // A hit on the running stage extends it; on another stage it is stored as a call until that
      // stage is entered.
      if (i == stage)
        detected = true;
      else
        calls[size_t(i)] = true;
    }
  }
  if (detected) sinceDetection = 0.0;
  // Stages of zero length use up no time, so the step count is what ends a program made of them.
  for (int32_t step = 0; step < 4 * n + 4 && dt > 0.0; ++step) {
    const SignalStage& current = program.stages[size_t(stage)];
    const double end = stageEnd(*this, current);
    if (end > elapsed + dt) {
      elapsed += dt;
      sinceDetection += dt;
      return;
    }
    // A green that has rested is past its end: at end 20 and elapsed 25 this gives 0, where -5
    // would add time to dt.
    const double used = std::max(end - elapsed, 0.0);
    elapsed = end;
    sinceDetection += used;
    dt -= used;
    // When every stage skips, n moves bring k back to the stage after this one.
    int32_t k = (stage + 1) % n;
    for (int32_t tries = 0; tries < n && skips(program, k); ++tries) k = (k + 1) % n;
    if (showsGreen(current) && !current.actuated) {
      int32_t nextGreen = -1;
      // Starting at k, the scan reaches the current stage last, so finding it means no other green
      // wants to run. The green then takes all the time left instead of moving to its amber.
      for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (k + i) % n;
        if (showsGreen(program.stages[size_t(j)]) && !skips(program, j)) {
          nextGreen = j;
          break;
        }
      }
      if (nextGreen == stage) {
        elapsed += dt;
        sinceDetection += dt;
        return;
      }
    }
    enterStage(program, k);
  }
}

double SignalPreview::remaining(const SignalProgram& program) const {
  if (!inList(stage, program.stages.size())) return 0.0;
  return std::max(stageEnd(*this, program.stages[size_t(stage)]) - elapsed, 0.0);
}

int32_t SignalPreview::groupState(const SignalProgram& program, int32_t group) const {
  if (!inList(stage, program.stages.size())) return SignalOff;
  return stageState(program.stages[size_t(stage)], group);
}

}  // namespace tarvane
