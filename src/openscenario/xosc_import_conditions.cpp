/*
 * Turns one scenario start condition into a ScenarioCondition appended to its event. readCondition
 * picks the branch by the XML element, handles time, traffic light and storyboard conditions
 * itself, and hands entity conditions to readEntityCondition. Either can refuse a condition, and
 * then the event stays as it was. Traffic lights are matched by signal number against a table that
 * buildSignals fills on first use by exporting the map in memory. A parameter name met while
 * evaluating travels back in param and is bound only once the condition is accepted.
 */
#include <algorithm>
#include <charconv>

#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

constexpr int32_t kStateGreen = 0;
constexpr int32_t kStateAmber = 1;
constexpr int32_t kStateRed = 2;

std::string lowerText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The light state of a TrafficSignalCondition: lamp texts red first, or a word.
int32_t lightStateOf(const std::string& written) {
  const std::string state = lowerText(written);
  // Without a semicolon the text is a word: anything that names neither green nor amber counts as
  // red.
  if (state.find(';') == std::string::npos) {
    if (state.find("green") != std::string::npos) return kStateGreen;
    if (state.find("yellow") != std::string::npos || state.find("amber") != std::string::npos)
      return kStateAmber;
    return kStateRed;
  }
  std::vector<std::string> lamps;
  size_t from = 0;
  for (;;) {
    const size_t at = state.find(';', from);
    // On the last lamp at is npos, and substr cuts the huge count at the end of the text, so the
    // tail is still taken.
    lamps.push_back(state.substr(from, at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  const bool green = lamps.size() >= 2 && lamps.back() != "off";
  const bool amber = lamps.size() == 3 && lamps[1] != "off";
  const bool red = lamps.front() != "off";
  // Green wins over the others, and amber counts only with red dark: "off;on;off" is amber,
  // "on;on;off" is red, and in a head of two "off;on" is green. All lamps off reads as red.
  return green ? kStateGreen : amber && !red ? kStateAmber : kStateRed;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool beginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void OscImport::buildSignals() {
  if (signalsBuilt) return;
  // Set before the export runs, so a failed export is not repeated for each condition; the table
  // then stays empty and signalByName finds nothing.
  signalsBuilt = true;
  // Made in memory: the map as our OpenDRIVE export numbers its signals.
  OdrStats stats;
  OdrOptions options;
  options.revMinor = 6;
  try {
    openDriveText(network, cache, stats, options);
  } catch (const std::exception&) {
    return;
  }
  for (const OdrController& c : stats.controllers) {
    controllers.emplace("junction_" + std::to_string(c.junction), c.node);
    // Turns the approach list round, from road to signal into signal to node and road. A signal
    // number met twice keeps the last entry, whereas emplace above keeps the first controller of a
    // name.
    for (const auto& [road, signal] : c.approaches) signals[signal] = {c.node, road};
  }
}

// Writes node and road only when the number is found.
bool OscImport::signalByName(int32_t id, uint32_t& node, uint32_t& road) {
  buildSignals();
  const auto it = signals.find(id);
  if (it == signals.end()) return false;
  node = it->second.first;
  road = it->second.second;
  return true;
}

// Fills c from the first entity condition child and returns false when the condition has to be
// dropped. Fields that a kind does not set keep the defaults they came with.
bool OscImport::readEntityCondition(const pugi::xml_node& byEntity, const ScenarioEvent& event,
                                    ScenarioCondition& c, std::string& param) {
  const int32_t subject = entityOf(
      byEntity.child("TriggeringEntities").child("EntityRef").attribute("entityRef").value());
  if (subject >= 0) c.subject = subject;
  const pugi::xml_node e = byEntity.child("EntityCondition").first_child();
  const std::string kind = e.name();
  // Read before the kind is known because several kinds share the "value" attribute; kinds that
  // use another attribute overwrite it below.
  c.value = float(evaluateFloat(e.attribute("value"), 0.0, &param));
  // Another actor to measure to; false when the file declares none by that name.
  auto otherOf = [&](const pugi::xml_node& node, const char* what) {
    c.other = otherEntity(
        node.attribute("entityRef").value(),
        std::string("A ") + what + " condition" + (event.name.empty() ? "" : " in " + event.name));
    return c.other >= 0;
  };
  if (kind == "RelativeDistanceCondition") {
    c.kind = kTriggerCloserThan;
    if (!otherOf(e, "distance")) return false;
  } else if (kind == "TraveledDistanceCondition") {
    c.kind = kTriggerAfterTravelling;
  } else if (kind == "TimeToCollisionCondition") {
    c.kind = kTriggerTimeToCollision;
    // A position as the target keeps other 0.
    const pugi::xml_node target = e.child("TimeToCollisionConditionTarget").child("EntityRef");
    if (target && !otherOf(target, "time-to-collision")) return false;
  } else if (kind == "TimeHeadwayCondition") {
    c.kind = kTriggerTimeGap;
    if (!otherOf(e, "time gap")) return false;
  } else if (kind == "RelativeSpeedCondition") {
    c.kind = kTriggerRelativeSpeed;
    if (!otherOf(e, "relative speed")) return false;
    // Both "greaterThan" and "greaterOrEqual" pass; any other rule, or none, means not greater.
    c.greater = beginsWith(e.attribute("rule").value(), "greater");
  } else if (kind == "SpeedCondition") {
    c.kind = kTriggerSpeed;
    c.greater = beginsWith(e.attribute("rule").value(), "greater");
  } else if (kind == "CollisionCondition") {
    c.kind = kTriggerCollides;
    // Naming no entity (a type, say), it waits on a collision with anyone.
    c.other = -1;
    if (const pugi::xml_node ref = e.child("EntityRef"); ref && !otherOf(ref, "collision"))
      return false;
  } else if (kind == "StandStillCondition" || kind == "OffroadCondition") {
    c.kind = kind == "StandStillCondition" ? kTriggerStandsStill : kTriggerOffRoad;
    // Drops a parameter name picked up from "value" above, which would otherwise be bound although
    // the number now comes from "duration".
    param.clear();
    c.value = float(evaluateFloat(e.attribute("duration"), 0.0, &param));
  } else if (kind == "DistanceCondition" || kind == "ReachPositionCondition") {
    c.kind = kTriggerReachesPoint;
    if (kind == "ReachPositionCondition") {
      param.clear();
      // A reach condition without a tolerance gets 2 metres; a DistanceCondition keeps the "value"
      // read above.
      c.value = float(evaluateFloat(e.attribute("tolerance"), 2.0, &param));
    }
    vec3 point(0.0f);
    float heading = 0.0f;
    bool against = false;
    // The last argument accepts lanes of any type, not just those for driving or bikes. Heading
    // serves only to work out against, which is not used here.
    if (!positionToWorld(e.child("Position"), point, heading) ||
        !snapToLane(point, heading, c.at, against, true)) {
      note("A condition's position is not on this map: left out.");
      return false;
    }
  } else {
    note("A " + kind + " was left out.");
    return false;
  }
  return true;
}

// The condition's place is the size of event.when beforehand. Each refusal returns before the
// append, so places stay consecutive and the paths built from them stay right.
bool OscImport::readCondition(const pugi::xml_node& condition, ScenarioEvent& event,
                              int32_t index) {
  ScenarioCondition c;
  const int32_t before = int32_t(event.when.size());
  std::string param;

  if (const pugi::xml_node byValue = condition.child("ByValueCondition")) {
    if (const pugi::xml_node t = byValue.child("SimulationTimeCondition")) {
      c.kind = kTriggerAtTime;
      c.value = float(evaluateFloat(t.attribute("value"), 0.0, &param));
    } else if (const pugi::xml_node light = byValue.child("TrafficSignalCondition")) {
      c.kind = kTriggerSignalStep;
      c.state = lightStateOf(light.attribute("state").value());
      const std::string name = light.attribute("name").value();
      int32_t id = 0;
      // Only the leading digits count: "12_main" gives 12. The empty name is caught by the first
      // test below, before name[0] is looked at, and the minus sign needs its own test because
      // from_chars accepts it.
      const auto r = std::from_chars(name.data(), name.data() + name.size(), id);
      // Leading digits beyond 32 bits name no signal of ours.
      if (r.ptr == name.data() || r.ec != std::errc() || name[0] == '-' ||
          !signalByName(id, c.node, c.road)) {
        note("A condition on a traffic light this map does not have was left out.");
        return false;
      }
    } else if (const pugi::xml_node state = byValue.child("StoryboardElementStateCondition")) {
      c.kind = kTriggerAfterEvent;
      const std::string s = state.attribute("state").value();
      // "endTransition" and "completeState" wait for the end of the element; states such as
      // "startTransition" leave end false.
      c.end = s.find("end") != std::string::npos || s == "completeState";
      // Stored with the place this condition is about to take. Nothing after this in the branch
      // can refuse it, so the place is sure to be filled.
      pendingEventRefs.push_back(
          {index, before, repairUtf8(state.attribute("storyboardElementRef").value())});
    } else {
      note(std::string("A ") + byValue.first_child().name() + " was left out.");
      return false;
    }
  } else if (const pugi::xml_node byEntity = condition.child("ByEntityCondition")) {
    if (!readEntityCondition(byEntity, event, c, param)) return false;
  } else {
    return false;
  }

  // A negative value becomes 0.
  c.value = std::max(c.value, 0.0f);
  // The first condition of event 2 binds to "event.2.when.0.value".
  if (!param.empty())
    bindParameter(param,
                  "event." + std::to_string(index) + ".when." + std::to_string(before) + ".value");
  // The delay belongs to the event, so the longest one wins: conditions with 0.5 and 2 seconds
  // give 2.
  event.delay = std::max(event.delay, float(evaluateFloat(condition.attribute("delay"), 0.0)));
  event.when.push_back(c);
  return true;
}

}  // namespace tarvane
