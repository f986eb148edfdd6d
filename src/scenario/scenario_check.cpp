/*
 * Looks through a scenario for references that no longer hold against the road network or the
 * scenario's own lists, and collects one sentence for the user per problem. checkScenario is the
 * entry: it passes a single list through the actor, event and parameter checks, which only append
 * to it, so a problem found early does not stop later checks. Actors, events and parameters refer
 * to one another by position in their vectors, roads by an id looked up in the network.
 */
#include "scenario/scenario_check.h"

#include <set>

#include "model/actor_kind.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// The sign is tested first, so a negative index fails whatever the count; with a count of 0 no
// index passes.
bool validIndex(int32_t i, size_t count) { return i >= 0 && i < int32_t(count); }

// The lane is only looked up once the road is found, as findRoad gives null for an unknown id.
bool onMap(const Network& net, uint32_t road, int32_t lane) {
  const Road* r = net.findRoad(road);
  return r && validIndex(lane, r->profile.lanes.size());
}

void checkActors(const Network& net, const Scenario& sc, std::vector<std::string>& out) {
  std::set<std::string> seen;
  std::set<std::string> reported;
  for (const ScenarioActor& a : sc.actors) {
    const std::string& A = a.name;
    // The second set keeps this to one message per name: of three actors called A, the first
    // enters seen, the second enters reported and gives the message, the third fails both inserts
    // and stays silent.
    if (!seen.insert(A).second && reported.insert(A).second)
      out.push_back("Two actors are called " + A + ".");
    const Road* road = net.findRoad(a.road);
    // A missing road hides the lane check, which needs the road's profile.
    if (!road)
      out.push_back(A + " starts on a road that no longer exists.");
    else if (!validIndex(a.lane, road->profile.lanes.size()))
      out.push_back(A + " starts on a lane that no longer exists.");
    // Waypoints are numbered from 1 in the message, so k = 0 reads as waypoint 1.
    for (size_t k = 0; k < a.route.size(); ++k)
      if (!onMap(net, a.route[k].road, a.route[k].lane))
        out.push_back(A + "'s route: waypoint " + std::to_string(k + 1) +
                      " is on a road or lane that no longer exists.");
    if (!a.route.empty() && (a.kind == kPedestrian || a.kind == kObstacle))
      out.push_back(A + " has a route, but only vehicles follow one.");
  }
}

void checkCondition(const Network& net, const Scenario& sc, int32_t index,
                    const ScenarioCondition& c, const std::string& E,
                    std::vector<std::string>& out) {
  const size_t actors = sc.actors.size();
  // Only these four kinds have their other actor checked; for the rest its index may hold
  // anything.
  const bool measuresTo = c.kind == kTriggerCloserThan || c.kind == kTriggerTimeToCollision ||
                          c.kind == kTriggerTimeGap || c.kind == kTriggerRelativeSpeed;
  if (measuresTo && !validIndex(c.other, actors))
    out.push_back(E + ": its condition measures to nobody.");
  // A negative subject is the event's own actor.
  if (c.subject >= int32_t(actors))
    out.push_back(E + ": its condition is about an actor that does not exist.");
  if (c.kind == kTriggerReachesPoint && !net.findRoad(c.at.road))
    out.push_back(E + ": the point it waits for is not on the map.");
  if (c.kind == kTriggerSignalStep) {
    // Without signals at the node the road is not looked at, so one condition gives one message
    // here. Otherwise the road must exist and have the node at either end.
    if (!net.hasSignals(c.node)) {
      out.push_back(E + ": waits for a signal at a junction without signals.");
    } else {
      const Road* road = net.findRoad(c.road);
      if (!road || (road->a != c.node && road->b != c.node))
        out.push_back(E + ": waits for the light of a road that does not reach the junction.");
    }
  }
  // An event waiting for itself, c.event equal to index, is reported like a missing one.
  if (c.kind == kTriggerAfterEvent && (!validIndex(c.event, sc.events.size()) || c.event == index))
    out.push_back(E + ": waits for an event that does not exist.");
}

void checkEvents(const Network& net, const Scenario& sc, std::vector<std::string>& out) {
  const size_t actors = sc.actors.size();
  for (int32_t i = 0; i < int32_t(sc.events.size()); ++i) {
    const ScenarioEvent& e = sc.events[size_t(i)];
    const std::string E = sc.eventName(i);
    if (!validIndex(e.actor, actors)) out.push_back("An event belongs to no actor.");
    for (const ScenarioCondition& c : e.when) checkCondition(net, sc, i, c, E, out);
    if (e.action == kActionTakeRoad && !net.findRoad(e.road))
      out.push_back(E + ": the route goes to a road that no longer exists.");
    // Naming the event's own actor counts as naming nobody.
    if ((e.action == kActionKeepGap || e.action == kActionArriveInSync) &&
        (!validIndex(e.other, actors) || e.other == e.actor))
      out.push_back(E + ": names no other actor to follow / meet.");
    if (e.action == kActionArriveInSync &&
        (!net.findRoad(e.syncAt.road) || !net.findRoad(e.masterAt.road)))
      out.push_back(E + ": its meeting points are not on the map.");
    if (e.action == kActionFollowPath && e.path.empty())
      out.push_back(E + ": the path has no points.");
    if (e.action == kActionSetSignal && !net.hasSignals(e.node))
      out.push_back(E + ": sets the signals of a junction without any.");
  }
}

void checkParameters(const Scenario& sc, std::vector<std::string>& out) {
  std::set<std::string> seen;
  std::set<std::string> reported;
  for (const ScenarioParameter& p : sc.params) {
    // An empty name yields 0, which is neither letter nor underscore, and so is reported.
    const unsigned char first = p.name.empty() ? 0 : (unsigned char)p.name[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!letter && first != '_') out.push_back("A parameter's name must start with a letter.");
    if (!seen.insert(p.name).second && reported.insert(p.name).second)
      out.push_back("Two parameters are called " + p.name + ".");
  }
  for (const ScenarioBinding& b : sc.bindings)
    if (!validIndex(b.param, sc.params.size()))
      out.push_back("A field is bound to a parameter that does not exist.");
}

}  // namespace

std::vector<std::string> checkScenario(const Network& network, const Scenario& scenario) {
  std::vector<std::string> out;
  checkActors(network, scenario, out);
  int32_t egos = 0;
  for (const ScenarioActor& a : scenario.actors) egos += a.ego ? 1 : 0;
  // Reported for none as well as for two or more.
  if (egos != 1) out.push_back("A scenario has exactly one ego.");
  checkEvents(network, scenario, out);
  checkParameters(scenario, out);
  return out;
}

}  // namespace tarvane
