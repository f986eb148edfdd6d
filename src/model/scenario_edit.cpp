/*
 * Deletes actors, events and parameters from a Scenario and rewrites the indices and dotted
 * binding paths that refer to them by position. An index outside the vector changes nothing;
 * otherwise the element is erased first and references to later ones then move down by one.
 * removeActor calls removeEvent for the removed actor's events, so their After-event conditions
 * and bindings go the same way.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/scenario.h"

namespace tarvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// References to a removed element: equal ones become `replacement`, later
// ones move down by one.
int32_t renumbered(int32_t index, int32_t removed, int32_t replacement) {
  if (index == removed) return replacement;
  // Negative markers stay as they are, because removed is never negative here: with 2 removed, 3
  // becomes 2 and -1 stays -1.
  return index > removed ? index - 1 : index;
}

}  // namespace

const ActorKind& ScenarioActor::kindInfo() const {
  if (!catalog.empty()) {
    const ActorKind* row = findActorKind(catalog);
    // A row of another base kind is passed over, so the actor's kind wins over its catalog name.
    if (row && row->kind == kind) return *row;
  }
  // Every base kind's default row exists in the table.
  return *findActorKind(baseKindName(kind));
}

uint32_t ScenarioActor::colour(int32_t alpha) const {
  uint32_t rgb = 0x46afffu;  // (255, 175, 70)
  if (ego)
    rgb = 0x82e66eu;  // (110, 230, 130)
  else if (kind == kPedestrian)
    rgb = 0xffbe78u;  // (120, 190, 255)
  else if (kind == kEmergency)
    rgb = 0x505affu;  // (255, 90, 80)
  else if (kind == kObstacle)
    rgb = 0x78e6e6u;  // (230, 230, 120)
  // Without the clamp an alpha of 300 would lose its high bit in the shift and come out as 44.
  return rgb | (uint32_t(std::clamp(alpha, 0, 255)) << 24);
}

// With actor 1 removed, actor.3.speed becomes actor.2.speed, actor.1.speed returns false and
// event.1.gap is left alone.
bool renameIndexedPath(std::string& path, const std::string& prefix, int32_t removed) {
  const std::string head = prefix + ".";
  if (path.compare(0, head.size(), head) != 0) return true;
  size_t pos = head.size();
  int64_t n = 0;
  while (pos < path.size() && isDigit(path[pos])) {
    // An index past any collection's size keeps its text: it names nothing.
    if (n > INT32_MAX) return true;
    // n is at most INT32_MAX here, so ten times it plus a digit fits in 64 bits.
    n = n * 10 + (path[pos] - '0');
    ++pos;
  }
  if (n > INT32_MAX) return true;
  const size_t dot = path.find('.', pos);
  const std::string rest = dot == std::string::npos ? std::string() : path.substr(dot);
  if (n == removed) return false;
  if (n > removed) --n;
  if (n < 0) return false;
  path = head + std::to_string(n) + rest;
  return true;
}

std::vector<std::string> splitPath(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from < text.size()) {
    const size_t dot = text.find('.', from);
    if (dot == std::string::npos) {
      parts.push_back(text.substr(from));
      break;
    }
    parts.push_back(text.substr(from, dot - from));
    from = dot + 1;
  }
  return parts;
}

void Scenario::removeActor(int32_t i) {
  const int32_t count = int32_t(actors.size());
  if (i < 0 || i >= count || count <= 1) return;
  const bool wasEgo = actors[size_t(i)].ego;
  actors.erase(actors.begin() + i);

  // Must run before the renumbering below, which turns references to the removed actor into 0 and
  // would hide which events were its own. Going from the end keeps the indices still to be visited
  // valid.
  for (int32_t e = int32_t(events.size()) - 1; e >= 0; --e)
    if (events[size_t(e)].actor == i) removeEvent(e);

  for (ScenarioEvent& e : events) {
    e.actor = renumbered(e.actor, i, 0);
    e.other = renumbered(e.other, i, 0);
    for (ScenarioCondition& c : e.when) {
      c.subject = renumbered(c.subject, i, -1);
      c.other = renumbered(c.other, i, 0);
    }
  }
  for (ScenarioCriterion& c : criteria) c.actor = renumbered(c.actor, i, -1);

  std::vector<int32_t> keptHidden;
  for (int32_t h : hidden)
    if (h != i) keptHidden.push_back(h > i ? h - 1 : h);
  hidden = std::move(keptHidden);

  std::vector<ScenarioBinding> keptBindings;
  for (ScenarioBinding& b : bindings)
    if (renameIndexedPath(b.field, "actor", i)) keptBindings.push_back(std::move(b));
  bindings = std::move(keptBindings);

  const bool anyEgo =
      std::any_of(actors.begin(), actors.end(), [](const ScenarioActor& a) { return a.ego; });
  if (wasEgo || !anyEgo) actors[0].ego = true;
}

void Scenario::removeEvent(int32_t i) {
  if (i < 0 || i >= int32_t(events.size())) return;
  events.erase(events.begin() + i);
  for (ScenarioEvent& e : events) {
    std::vector<ScenarioCondition> kept;
    for (ScenarioCondition& c : e.when) {
      if (c.kind == kTriggerAfterEvent) {
        // With event 1 removed, a condition waiting on 2 now waits on 1, and one waiting on 1 is
        // dropped while its event stays.
        if (c.event == i) continue;
        if (c.event > i) --c.event;
      }
      kept.push_back(std::move(c));
    }
    e.when = std::move(kept);
  }
  std::vector<ScenarioBinding> keptBindings;
  for (ScenarioBinding& b : bindings)
    if (renameIndexedPath(b.field, "event", i)) keptBindings.push_back(std::move(b));
  bindings = std::move(keptBindings);
}

void Scenario::removeParameter(int32_t i) {
  if (i < 0 || i >= int32_t(params.size())) return;
  params.erase(params.begin() + i);
  std::vector<ScenarioBinding> kept;
  for (ScenarioBinding& b : bindings) {
    if (b.param == i) continue;
    if (b.param > i) --b.param;
    kept.push_back(std::move(b));
  }
  bindings = std::move(kept);
}

std::string Scenario::eventName(int32_t i) const {
  if (i < 0 || i >= int32_t(events.size())) return "event";
  const ScenarioEvent& e = events[size_t(i)];
  if (!e.name.empty()) return e.name;
  const bool known = e.actor >= 0 && e.actor < int32_t(actors.size());
  // An unnamed event 2 of actor NPC gives NPC_e2, so this name changes when an earlier event is
  // removed.
  return (known ? actors[size_t(e.actor)].name : std::string("actor")) + "_e" + std::to_string(i);
}

}  // namespace tarvane
