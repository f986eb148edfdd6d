/*
 * Resolves dotted binding paths to float fields of a Scenario and writes parameter values through
 * them. applyParameters walks the bindings in order and asks resolveField for a field; on null it
 * tries the derived endings ahead and decel, which are computed from other fields. Paths that
 * match neither, and parameter indices out of range, are skipped without an error.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "model/scenario.h"

namespace tarvane {

namespace {

// The index a path part names in a collection of `size`: a non-empty run of
// decimal digits below size; -1 otherwise. Long runs cannot overflow.
int32_t pathIndex(const std::string& part, size_t size) {
  if (part.empty()) return -1;
  uint64_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return -1;
    // Once past the size it can only grow, so stop counting there.
    if (n < size) n = n * 10 + uint64_t(c - '0');
  }
  // With size 3, the text 12 ends at 12 and gives -1; leading zeros are accepted, so 02 gives 2.
  return n < size ? int32_t(n) : -1;
}

float* lanePosField(LanePos& p, const std::string& name, bool lateralToo) {
  if (name == "s") return &p.s;
  if (lateralToo && name == "lateral") return &p.lateral;
  return nullptr;
}

}  // namespace

// The pointer goes into a vector element, so it must not be kept across a change to the size of
// actors, events or that event's conditions. The longest path accepted is event.N.when.K.value.
float* Scenario::resolveField(const ScenarioBinding& binding) {
  const std::vector<std::string> parts = splitPath(binding.field);
  if (parts.size() < 3) return nullptr;
  if (parts[0] == "actor") {
    const int32_t n = pathIndex(parts[1], actors.size());
    if (n < 0 || parts.size() != 3) return nullptr;
    ScenarioActor& a = actors[size_t(n)];
    if (parts[2] == "speed") return &a.speed;
    if (parts[2] == "s") return &a.s;
    if (parts[2] == "lateral") return &a.lateral;
    return nullptr;
  }
  if (parts[0] != "event") return nullptr;
  const int32_t n = pathIndex(parts[1], events.size());
  if (n < 0) return nullptr;
  ScenarioEvent& e = events[size_t(n)];
  if (parts.size() == 3) {
    const std::string& f = parts[2];
    if (f == "target") return &e.target;
    if (f == "duration") return &e.duration;
    if (f == "gap") return &e.gap;
    if (f == "offset") return &e.offset;
    if (f == "delay") return &e.delay;
    return nullptr;
  }
  if (parts.size() != 4 && parts.size() != 5) return nullptr;
  if (parts.size() == 5) {
    if (parts[2] != "when" || parts[4] != "value") return nullptr;
    const int32_t k = pathIndex(parts[3], e.when.size());
    return k < 0 ? nullptr : &e.when[size_t(k)].value;
  }
  if (parts[2] == "syncat") return lanePosField(e.syncAt, parts[3], true);
  if (parts[2] == "masterat") return lanePosField(e.masterAt, parts[3], false);
  return nullptr;
}

int32_t Scenario::boundParameter(const std::string& path) const {
  for (const ScenarioBinding& b : bindings)
    if (b.field == path) return b.param;
  return -1;
}

int32_t bindingUnit(const std::string& path) {
  const std::vector<std::string> parts = splitPath(path);
  if (parts.empty()) return 0;
  const std::string& last = parts.back();
  if (last == "speed" || last == "target") return 1;
  if (last == "s" || last == "lateral" || last == "ahead" || last == "offset" || last == "gap")
    return 2;
  if (last == "duration" || last == "delay") return 3;
  if (last == "decel") return 4;
  return 0;
}

void Scenario::applyParameters() {
  // Derived values read the fields as earlier bindings left them, so a binding of the ego's s has
  // to come before an ahead binding that should use it.
  for (const ScenarioBinding& b : bindings) {
    if (b.param < 0 || b.param >= int32_t(params.size())) continue;
    const float v = params[size_t(b.param)].value;
    if (float* field = resolveField(b)) {
      *field = v;
      continue;
    }
    const std::vector<std::string> parts = splitPath(b.field);
    if (parts.size() != 3) continue;
    if (parts[0] == "actor" && parts[2] == "ahead") {
      const int32_t n = pathIndex(parts[1], actors.size());
      if (n < 0) continue;
      // Stays 0 when no actor is the ego; with several, the first one is the reference.
      int32_t j = 0;
      for (size_t k = 0; k < actors.size(); ++k)
        if (actors[k].ego) {
          j = int32_t(k);
          break;
        }
      if (n == j) continue;
      // With the ego at 50 and v 15, an actor at 30 goes to 35 and one at 60 to 65; equal
      // positions count as in front.
      const float egoS = actors[size_t(j)].s;
      ScenarioActor& a = actors[size_t(n)];
      // The actor keeps its side of the ego.
      a.s = egoS <= a.s ? egoS + v : egoS - v;
    } else if (parts[0] == "event" && parts[2] == "decel") {
      const int32_t n = pathIndex(parts[1], events.size());
      if (n < 0 || v <= 0.05f) continue;
      ScenarioEvent& e = events[size_t(n)];
      if (e.actor < 0 || e.actor >= int32_t(actors.size())) continue;
      // Time to lose the actor's whole speed at v: 13.9 m/s at 4 m/s² takes 3.475 s. An actor at
      // speed 0 still gets 0.1 s.
      e.duration = std::max(actors[size_t(e.actor)].speed / v, 0.1f);
    }
  }
}

void Scenario::addParameter(const std::string& name, int32_t unit, float value, int32_t dist,
                            float lo, float hi, float step, std::vector<float> list,
                            const std::string& path) {
  ScenarioParameter p;
  p.name = name;
  p.unit = unit;
  p.value = value;
  p.dist = dist;
  p.lo = lo;
  p.hi = hi;
  p.step = step;
  p.list = std::move(list);
  params.push_back(std::move(p));
  // Read after the push, so size minus one is the index of the new parameter.
  bindings.push_back({path, int32_t(params.size()) - 1});
}

}  // namespace tarvane
