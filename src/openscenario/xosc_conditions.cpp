/*
 * Writes one condition of a scenario event as an OpenSCENARIO Condition element.
 * XoscWriter::writeCondition settles who is judged, against whom and with which value, then has
 * conditionTargets look up what the condition points at before it opens an element, so a refusal
 * leaves no half-written XML. Conditions on time, lights and other events then go to
 * writeValueCondition, the rest to writeEntityCondition. A new kind needs a case in one of these
 * two, and a value kind also one in the switch of writeCondition; without it the Condition element
 * stays empty.
 */
#include <algorithm>

#include "export/xml_text.h"
#include "model/enums.h"
#include "openscenario/xosc_signals.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

constexpr float kNearestReach = 0.5f;  // metres: a reach closer than this never triggers

// The by-entity frame around an entity condition; the caller writes it and
// closes the two elements left open.
void openEntityCondition(XmlOut& xml, const std::string& subject) {
  // ByEntityCondition and EntityCondition stay open for the caller's element, so each call needs a
  // closeEntityCondition after it. With a single entity listed, the rule "any" means the same as
  // "all".
  xml.open("ByEntityCondition");
  xml.open("TriggeringEntities").attr("triggeringEntitiesRule", "any").oneLine();
  xml.open("EntityRef").attr("entityRef", subject).close();
  xml.close();
  xml.open("EntityCondition");
}

void closeEntityCondition(XmlOut& xml) { xml.close().close(); }

// What the exported map or the scenario must offer before anything is
// written: the lane place of a point reached, the light of a signal step.
bool conditionTargets(XoscWriter& w, const ScenarioCondition& c, const std::string& eventName,
                      int32_t events, XoscLanePlace& point, int32_t& signal) {
  // Fills point or signal for the kinds that need them and leaves both alone for the others, which
  // pass through the default case.
  switch (c.kind) {
    case kTriggerReachesPoint:
      if (!w.lanePlaceOf(c.at, "", point))
        return w.fail(eventName + ": its point is not on an exported lane");
      break;
    case kTriggerSignalStep:
      signal = w.signalIdFor(c.node, c.road);
      // An id of 0 stands for no light, so it must not reach the document.
      if (signal == 0) return w.fail(eventName + ": that approach has no exported traffic light");
      break;
    case kTriggerAfterEvent:
      // Valid indices run from 0 to events - 1. writeCondition later looks the event up by this
      // index without a test of its own.
      if (c.event < 0 || c.event >= events)
        return w.fail(eventName + ": waits for an event that does not exist");
      break;
    default:
      break;
  }
  return true;
}

// The conditions on the simulation's own values: time, a light, another event.
void writeValueCondition(XmlOut& xml, const ScenarioCondition& c, const std::string& v,
                         int32_t signal, const std::string& eventRef) {
  switch (c.kind) {
    case kTriggerAtTime:
      xml.open("ByValueCondition").oneLine();
      // The rule is not equality because a player moves in steps: with a time of 5 and steps at
      // 4.98 and 5.03, the condition first holds at 5.03.
      xml.open("SimulationTimeCondition").attr("value", v).attr("rule", "greaterOrEqual").close();
      xml.close();
      break;
    case kTriggerSignalStep: {
      static const char* const kStateNames[] = {"green", "yellow", "red"};
      xml.open("ByValueCondition").oneLine();
      // The clamp keeps the index inside the table: a state of -1 is written as green and one of 7
      // as red.
      xml.open("TrafficSignalCondition")
          .attr("name", signal)
          .attr("state", lampStates(kStateNames[std::clamp(c.state, 0, 2)], 3))
          .close();
      xml.close();
      break;
    }
    case kTriggerAfterEvent:
      xml.open("ByValueCondition").oneLine();
      // The end flag chooses between waiting for the other event to finish and waiting for it to
      // begin.
      xml.open("StoryboardElementStateCondition")
          .attr("storyboardElementType", "event")
          .attr("storyboardElementRef", eventRef)
          .attr("state", c.end ? "endTransition" : "startTransition")
          .close();
      xml.close();
      break;
    default:
      break;
  }
}

// The conditions on an entity; a kind outside them writes nothing.
void writeEntityCondition(XmlOut& xml, const XoscWriter& w, const ScenarioCondition& c,
                          const std::string& subject, const std::string& other,
                          const std::string& v, const std::string& valuePath,
                          const XoscLanePlace& point, int32_t actors) {
  // Used by the two speed conditions alone; the distance and time conditions below have "lessThan"
  // fixed and ignore the flag.
  const char* rule = c.greater ? "greaterThan" : "lessThan";
  switch (c.kind) {
    case kTriggerCloserThan:
      openEntityCondition(xml, subject);
      // Without freespace the distance runs between the reference points, which the catalogues put
      // at the middle of the bodies, so it does not shrink with an actor's length.
      xml.open("RelativeDistanceCondition")
          .attr("entityRef", other)
          .attr("relativeDistanceType", "euclidianDistance")
          .attr("value", v)
          .attr("freespace", "false")
          .attr("rule", "lessThan")
          .attr("coordinateSystem", "entity")
          .close();
      closeEntityCondition(xml);
      break;
    case kTriggerAfterTravelling:
      openEntityCondition(xml, subject);
      xml.open("TraveledDistanceCondition").attr("value", v).close();
      closeEntityCondition(xml);
      break;
    case kTriggerTimeToCollision:
      openEntityCondition(xml, subject);
      // With freespace the gap is taken between the bounding boxes, so the time runs out when the
      // bodies touch and not when their middles meet.
      xml.open("TimeToCollisionCondition")
          .attr("value", v)
          .attr("freespace", "true")
          .attr("rule", "lessThan")
          .attr("relativeDistanceType", "euclidianDistance")
          .attr("coordinateSystem", "entity");
      // The other actor goes in a nested target element here, not in an attribute, so two closes
      // follow before the shared frame is closed.
      xml.open("TimeToCollisionConditionTarget").oneLine();
      xml.open("EntityRef").attr("entityRef", other).close();
      xml.close().close();
      closeEntityCondition(xml);
      break;
    case kTriggerTimeGap:
      openEntityCondition(xml, subject);
      // Measured along the entity's own direction and between the bounding boxes, so a sideways
      // offset does not add to the gap.
      xml.open("TimeHeadwayCondition")
          .attr("entityRef", other)
          .attr("value", v)
          .attr("freespace", "true")
          .attr("rule", "lessThan")
          .attr("coordinateSystem", "entity")
          .attr("relativeDistanceType", "longitudinal")
          .close();
      closeEntityCondition(xml);
      break;
    case kTriggerRelativeSpeed:
      openEntityCondition(xml, subject);
      xml.open("RelativeSpeedCondition")
          .attr("entityRef", other)
          .attr("value", v)
          .attr("rule", rule)
          .close();
      closeEntityCondition(xml);
      break;
    case kTriggerSpeed:
      openEntityCondition(xml, subject);
      xml.open("SpeedCondition").attr("value", v).attr("rule", rule).close();
      closeEntityCondition(xml);
      break;
    case kTriggerReachesPoint:
      openEntityCondition(xml, subject);
      // The value's text is made anew here because the lower bound must act on the number first: a
      // reach of 0.2 is written from 0.5.
      xml.open("DistanceCondition")
          .attr("value", w.valueText(valuePath, std::max(c.value, kNearestReach), 1.0, 0.0))
          .attr("freespace", "false")
          .attr("rule", "lessThan")
          .attr("relativeDistanceType", "euclidianDistance")
          .attr("coordinateSystem", "entity");
      xml.open("Position").oneLine();
      writeLanePlace(xml, point);
      xml.close().close();
      closeEntityCondition(xml);
      break;
    case kTriggerCollides:
      openEntityCondition(xml, subject);
      xml.open("CollisionCondition").oneLine();
      // The index is tested again because the name in other falls back to the subject; without the
      // test an actor with no partner would wait to collide with itself. Out of range means a
      // collision with any vehicle.
      if (c.other >= 0 && c.other < actors)
        xml.open("EntityRef").attr("entityRef", other).close();
      else
        xml.open("ByType").attr("type", "vehicle").close();
      xml.close();
      closeEntityCondition(xml);
      break;
    case kTriggerStandsStill:
      openEntityCondition(xml, subject);
      xml.open("StandStillCondition").attr("duration", v).close();
      closeEntityCondition(xml);
      break;
    case kTriggerOffRoad:
      openEntityCondition(xml, subject);
      xml.open("OffroadCondition").attr("duration", v).close();
      closeEntityCondition(xml);
      break;
    default:
      break;
  }
}

}  // namespace

// Both indices are used unchecked, so i must be a valid event and k one of its conditions. False
// means the message was set through fail and nothing was added to xml.
bool XoscWriter::writeCondition(XmlOut& xml, int32_t i, int32_t k) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ScenarioCondition& c = event.when[size_t(k)];
  const int32_t actors = int32_t(scenario_.actors.size());
  const std::string eventName = scenario_.eventName(i);
  const std::string prefix = "event." + std::to_string(i);
  // The path names the value inside the scenario, such as "event.2.when.0.value" for the first
  // condition of the third event.
  const std::string valuePath = prefix + ".when." + std::to_string(k) + ".value";
  const std::string v = valueText(valuePath, c.value, 1.0, 0.0);
  // A condition without a valid subject of its own judges the event's actor.
  const int32_t subjectIndex = c.subject >= 0 && c.subject < actors ? c.subject : event.actor;
  const std::string& subject = actorName(subjectIndex);
  // Falling back to the subject keeps this a usable name for conditions that have no second actor.
  const std::string& other = c.other >= 0 && c.other < actors ? actorName(c.other) : subject;

  XoscLanePlace point;
  int32_t signal = 0;
  // Must stay ahead of the first open(): returning later would leave a Condition element begun in
  // the document.
  if (!conditionTargets(*this, c, eventName, int32_t(scenario_.events.size()), point, signal))
    return false;

  // The delay belongs to the event, so all its conditions carry the same one, while k keeps their
  // names apart. Edge "none" lets a condition count as met whenever it holds, even if it held from
  // the start.
  xml.open("Condition")
      .attr("name", eventName + "_c" + std::to_string(k))
      .attr("delay", valueText(prefix + ".delay", event.delay, 1.0, 0.0))
      .attr("conditionEdge", "none");
  switch (c.kind) {
    case kTriggerAtTime:
    case kTriggerSignalStep:
    case kTriggerAfterEvent: {
      // An event that went on with the actor's own lane change ends with it.
      const int32_t joined = c.kind == kTriggerAfterEvent && c.end ? standInFor(c.event) : -1;
      // Three outcomes: the run event that stands in for the awaited one, the awaited event's own
      // name, or an empty text for time and light conditions, which do not read it. Waiting for an
      // event's start always uses its own name.
      const std::string ref = joined >= 0 ? runEventName(runEvents_[size_t(joined)])
                              : c.kind == kTriggerAfterEvent ? scenario_.eventName(c.event)
                                                             : std::string();
      writeValueCondition(xml, c, v, signal, ref);
      break;
    }
    default:
      writeEntityCondition(xml, *this, c, subject, other, v, valuePath, point, actors);
      break;
  }
  xml.close();
  return true;
}

}  // namespace tarvane
