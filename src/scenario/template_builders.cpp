/*
 * Fills in ready-made traffic scenarios around a chosen place on a road. A builder checks that the
 * place has the lanes and room it needs, adds the ego, then the other actors, their events and the
 * duration. It returns false when the place does not suit, sometimes after actors have been added,
 * so the output counts only on true. Parameters reach actors and events by index, as in
 * "actor.1.lateral", which makes the order of the add calls part of the result. templateRows pairs
 * the builders with their ids and texts.
 */
#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "geometry/junction_topology.h"
#include "model/actor_kind.h"
#include "model/country.h"
#include "model/enums.h"
#include "scenario/template_place.h"

// One builder per scenario template, and at the end the templates, each
// beside its builder. Actor 0 is always the ego; distances
// are measured along the ego's driving direction.

namespace tarvane {

namespace {

// Compared with the result of resolveApproachRule in junction(), so it must match the number that
// function uses for a stop sign.
constexpr int32_t kStopRule = 3;
// A quarter of a 1.9 m car's width: the 25 % and 75 % impact points.
constexpr float kNcapQuarterOffset = 0.475f;
// Room, m, a lane change for an exit leaves before the gore.
constexpr float kChangeRoom = 10.0f;

// Like changeSpeed, fills in only the action; the actor and the trigger come from the addEvent
// call that made the event.
void changeLane(ScenarioEvent& e, int32_t lane, float duration) {
  e.action = kActionChangeLane;
  e.lane = lane;
  e.duration = duration;
}

void changeSpeed(ScenarioEvent& e, float target, float duration) {
  e.action = kActionChangeSpeed;
  e.target = target;
  e.duration = duration;
}

// Triggered at time 0 so that the choice of road is in force from the start, well before the actor
// reaches the junction.
void takeRoad(TemplateBuild& b, int32_t actor, uint32_t road) {
  ScenarioEvent& e = b.addEvent(actor, kTriggerAtTime, 0.0f);
  e.action = kActionTakeRoad;
  e.road = road;
  e.duration = 0.0f;
}

// The ego closes at 22.2 - 16.7 = 5.5 m/s, so the 60 m between the two has shrunk to about 38 m
// when the lead starts braking at 4 s.
bool rearEnd(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(110.0f)) return false;
  b.addEgo(22.2f);
  const int32_t lead = b.addActor("Lead", kCar, p.L, p.at(60.0f), 16.7f);
  ScenarioEvent& e = b.addEvent(lead, kTriggerAtTime, 4.0f);
  e.action = kActionStop;
  e.duration = 3.0f;
  b.out.duration = 20.0f;
  return true;
}

bool cutIn(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  const int32_t n = p.neighbourLane(p.L, true);
  if (n < 0) return b.fail("A cut-in needs a second lane in the ego's direction.");
  if (!b.needsAhead(150.0f)) return false;
  b.addEgo(22.2f);
  const int32_t cutter = b.addActor("Cutter", kCar, n, p.at(40.0f), 20.8f);
  // The last argument, 0, measures the distance to the ego. Closing at 1.4 m/s, the 40 m start
  // distance falls to 30 m after about 7 s, which leaves time for the 3 s change within the 20 s
  // run.
  changeLane(b.addEvent(cutter, kTriggerCloserThan, 30.0f, 0), p.L, 3.0f);
  b.out.duration = 20.0f;
  return true;
}

bool laneChange(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  const int32_t n = p.neighbourLane(p.L, true);
  if (n < 0) return b.fail("A lane change needs a second lane in the ego's direction.");
  // needsAhead is given only a distance ahead, so this builder tests both directions itself and
  // passes both lengths to wantsRoom before failing.
  if (p.ahead < 150.0f || p.behind < 25.0f) {
    b.wantsRoom(150.0f, 25.0f);
    return b.fail("A lane change needs 150 m ahead and 25 m behind the ego.");
  }
  b.addEgo(22.2f);
  // The faster car gains 2.8 m/s, so it is about 11.6 m behind when the ego starts to move over at
  // 3 s.
  b.addActor("Faster", kCar, n, p.at(-20.0f), 25.0f);
  changeLane(b.addEvent(0, kTriggerAtTime, 3.0f), n, 4.0f);
  b.out.duration = 15.0f;
  return true;
}

// Looks first for a neighbouring lane that really ends ahead and times the merge to that end.
// Without one, a car in an ordinary neighbouring lane merges after a fixed distance.
bool merging(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  const Profile& profile = p.road->profile;
  int32_t ending = -1;
  float endsAt = 0.0f;
  for (int32_t m : {p.L - 1, p.L + 1}) {
    if (!p.drivable(m) || p.laneSign(m) != p.dir) continue;
    const float nominal = profile.lanes[size_t(m)].width;
    // A lane counts as ending if it has over 90 % of its nominal width at the ego and under 0.5 m
    // at some point ahead. A 3.5 m lane must thus be wider than 3.15 m beside the ego, which rules
    // out one already tapering there. The scan goes in 2 m steps, so endsAt is the first sampled
    // point past the end.
    for (float d = 10.0f; d < p.ahead; d += 2.0f)
      if (profile.laneWidthAt(m, p.at(d)) < 0.5f && profile.laneWidthAt(m, p.s) > 0.9f * nominal) {
        ending = m;
        endsAt = d;
        break;
      }
    if (ending >= 0) break;
  }
  b.addEgo(19.4f);
  if (ending >= 0) {
    if (endsAt < 70.0f) return b.fail("The ending lane needs 70 m before it ends.");
    const int32_t merger = b.addActor("Merger", kCar, ending, p.at(10.0f), 19.4f);
    // The merger starts 10 m ahead of the ego, so it begins the change 35 m before the end: with
    // endsAt at 100 it travels 55 m and is then at 65 m.
    changeLane(b.addEvent(merger, kTriggerAfterTravelling, endsAt - 45.0f), p.L, 3.0f);
  } else {
    const int32_t n = p.neighbourLane(p.L, false);
    if (n < 0) return b.fail("Merging needs a second lane in the ego's direction.");
    if (!b.needsAhead(140.0f)) return false;
    const int32_t merger = b.addActor("Merger", kCar, n, p.at(10.0f), 19.4f);
    changeLane(b.addEvent(merger, kTriggerAfterTravelling, 50.0f), p.L, 3.0f);
  }
  b.out.duration = 15.0f;
  return true;
}

bool pedestrian(TemplateBuild& b, bool sudden) {
  const TemplatePlace& p = b.place;
  // The 20 m added below keep road beyond the crossing point, giving the 65 m and 90 m named in
  // the templates' requirements.
  const float d = sudden ? 45.0f : 70.0f;
  if (!b.needsAhead(d + 20.0f)) return false;
  b.addEgo(13.9f);
  const SidewalkPlace walk = sidewalkBeside(p, p.L, true);
  const int32_t ped = b.addActor("Pedestrian", kPedestrian, walk.lane, p.at(d), 0.0f);
  b.out.actors[size_t(ped)].lateral = walk.lateral;
  // At 13.9 m/s the ego needs about 1.4 s for 20 m and 3.2 s for 45 m; that is the warning it gets
  // in the sudden and the ordinary case.
  ScenarioEvent& e = b.addEvent(ped, kTriggerCloserThan, sudden ? 20.0f : 45.0f, 0);
  e.action = kActionWalkAcross;
  e.target = sudden ? 3.0f : 1.4f;
  e.duration = 2.0f;
  b.out.duration = 20.0f;
  return true;
}

bool crossingPedestrian(TemplateBuild& b) { return pedestrian(b, false); }
bool suddenPedestrian(TemplateBuild& b) { return pedestrian(b, true); }

bool oncoming(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  const int32_t o = p.oppositeLane(p.L);
  if (o < 0) return b.fail("An oncoming vehicle needs a lane in the other direction.");
  // The 170 m hold the oncoming car's start at 160 m with 10 m to spare. Closing at 33.4 m/s, the
  // two meet after about 4.8 s.
  if (!b.needsAhead(170.0f)) return false;
  b.addEgo(16.7f);
  b.addActor("Oncoming", kCar, o, p.at(160.0f), 16.7f);
  b.out.duration = 12.0f;
  return true;
}

bool wrongWay(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(190.0f)) return false;
  b.addEgo(22.2f);
  const int32_t other = b.addActor("WrongWay", kCar, p.L, p.at(180.0f), 13.9f);
  // The car stands in the ego's own lane, so it must be reversed to drive against that lane's
  // direction.
  b.out.actors[size_t(other)].reverse = true;
  const int32_t n = p.neighbourLane(p.L, false);
  // The two close at 36.1 m/s, so the distance drops from 180 m to 70 m in about 3 s. The ego then
  // swerves into a neighbouring lane, or brakes to 5 m/s where there is none.
  ScenarioEvent& e = b.addEvent(0, kTriggerCloserThan, 70.0f, other);
  if (n >= 0)
    changeLane(e, n, 2.5f);
  else
    changeSpeed(e, 5.0f, 3.0f);
  b.out.duration = 10.0f;
  return true;
}

bool emergency(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  // Called before either test, so both lengths are passed on whichever of them fails.
  b.wantsRoom(150.0f, 55.0f);
  if (p.behind < 55.0f) return b.fail("An emergency vehicle needs 55 m of lane behind the ego.");
  if (!b.needsAhead(150.0f)) return false;
  b.addEgo(16.7f);
  const int32_t amb = b.addActor("Ambulance", kEmergency, p.L, p.at(-50.0f), 27.8f);
  const int32_t n = p.neighbourLane(p.L, false);
  // The ambulance gains 11.1 m/s and comes within 35 m after about 1.4 s; the ego then changes
  // lane, or slows to 4 m/s where it has no lane to move into.
  ScenarioEvent& e = b.addEvent(0, kTriggerCloserThan, 35.0f, amb);
  if (n >= 0)
    changeLane(e, n, 3.0f);
  else
    changeSpeed(e, 4.0f, 3.0f);
  b.out.duration = 15.0f;
  return true;
}

// A place x metres before the node on the arm's rightmost arriving lane.
bool placeBeforeJunction(const TemplatePlace& p, const JunctionArm& arm, float x, LanePos& at) {
  const Road* road = p.net->findRoad(arm.road);
  float start = 0.0f, end = 0.0f;
  // The test for arriving lanes must come before back() below, which is undefined on an empty
  // list; usableRange fills start and end.
  if (!road || arm.lanesIn.empty() || !usableRange(*p.net, *p.cache, *road, start, end))
    return false;
  at.road = arm.road;
  at.lane = arm.lanesIn.back();
  // Moving away from the node lowers s when the road ends there and raises it when the road starts
  // there. The place is kept 3 m inside the usable range: with arm.s 200 and start 0, x = 50 gives
  // 150 but x = 220 gives 3. On a short road the vehicle therefore starts nearer than asked and
  // arrives early.
  at.s = arm.atEnd ? std::max(arm.s - x, start + 3.0f) : std::min(arm.s + x, end - 3.0f);
  return true;
}

// Callers try straight on first and use this wider mask as the fallback.
constexpr uint8_t kForward = TurnLeft | TurnStraight | TurnRight;

// The first connection from the road (and lane, unless anyLane) whose turn
// is in the mask; null when none is.
const LaneConnection* firstFrom(PlaceSearchMemo::Junction& j, uint32_t road, int32_t lane,
                                bool anyLane, uint8_t mask) {
  // Answers come from two lazily filled caches that hold pointers or indices into j.connections.
  // The connections must therefore be complete before the first call and must not change
  // afterwards.
  const std::vector<LaneConnection>& conns = j.connections;
  if (anyLane) {
    // The mask is part of the key because the answer depends on it. A null result is stored as
    // well, so a road without a matching turn is not searched again.
    auto [at, fresh] = j.firstOfRoad.try_emplace({road, mask}, nullptr);
    if (fresh)
      for (const LaneConnection& c : conns)
        if (c.fromRoad == road && (c.turn & mask) != 0) {
          at->second = &c;
          break;
        }
    return at->second;
  }
  // The index is built once per junction, on the first lane-specific question. Its lists keep the
  // order of the connections, so the first match is the same one a full scan would find.
  if (!j.indexed) {
    for (size_t i = 0; i < conns.size(); ++i)
      j.byLane[{conns[i].fromRoad, conns[i].fromLane}].push_back(uint32_t(i));
    j.indexed = true;
  }
  const auto it = j.byLane.find({road, lane});
  if (it == j.byLane.end()) return nullptr;
  for (const uint32_t i : it->second)
    if ((conns[i].turn & mask) != 0) return &conns[i];
  return nullptr;
}

// The node's arms, kept in the search's memo where there is one: a search
// over many places meets the same node again and again.
PlaceSearchMemo::Junction* nodeLists(const TemplatePlace& p, uint32_t node,
                                     PlaceSearchMemo::Junction& own) {
  // Without a memo the arms go into the caller's own object, and the returned pointer is good only
  // as long as that object lives.
  if (!p.memo) {
    own.arms = junctionArms(*p.net, *p.cache, node);
    return &own;
  }
  // try_emplace reports whether the node is new, so its arms are worked out once and reused for
  // later places. Connections are left to the caller that needs them.
  auto [at, fresh] = p.memo->junctions.try_emplace(node);
  if (fresh) at->second.arms = junctionArms(*p.net, *p.cache, node);
  return &at->second;
}

enum JunctionKind { RedLight, StopSign, UnprotectedLeft, Roundabout };

// Works in a fixed order: find the ego's arm, choose an opposing or crossing arm that fits the
// kind, choose the ego's turn, settle its start speed, and only then place the other vehicle. That
// last step needs the final speed, because the distance is derived from the ego's arrival time.
bool junction(TemplateBuild& b, JunctionKind kind) {
  const TemplatePlace& p = b.place;
  const Network& net = *p.net;
  const Node* node = net.findNode(p.nodeAhead);
  if (!node || !node->isJunction(net))
    return b.fail(b.tpl.title + " needs " + b.tpl.requirement + ".");
  if (kind == RedLight && node->control != ControlSignals)
    return b.fail("A traffic-light violation needs a signal-controlled junction ahead of the ego.");
  if (kind == Roundabout && node->control != ControlRoundabout)
    return b.fail("A roundabout conflict needs a roundabout ahead of the ego.");
  if (p.toNode < 25.0f || p.toNode > 400.0f)
    return b.fail("Start the ego 25 - 400 m before the junction.");

  PlaceSearchMemo::Junction own;
  PlaceSearchMemo::Junction* lists = nodeLists(p, node->id, own);
  const std::vector<JunctionArm>& arms = lists->arms;
  // A road can begin and end at the same node, so the arm must match in its end as well as its
  // road; driving towards growing s leads to the road's end.
  const uint8_t egoEnd = p.dir > 0 ? 1 : 0;
  const JunctionArm* egoArm = nullptr;
  for (const JunctionArm& a : arms)
    if (a.road == p.R && a.atEnd == egoEnd) {
      egoArm = &a;
      break;
    }
  if (!egoArm) return b.fail("The ego's lane does not reach the junction.");

  const JunctionArm* otherArm = nullptr;
  for (const JunctionArm& a : arms) {
    if (&a == egoArm || a.lanesIn.empty()) continue;
    // With unit headings, an absolute value below 0.6 means the roads cross at roughly 53 to 127
    // degrees, and a value below -0.7 means they face each other at more than about 134 degrees. A
    // roundabout accepts the first other arm with arriving lanes.
    const float c = glm::dot(a.heading, egoArm->heading);
    bool fits = true;
    if (kind == RedLight) fits = std::fabs(c) < 0.6f;
    if (kind == StopSign)
      fits =
          std::fabs(c) < 0.6f && resolveApproachRule(net, *p.cache, node->id, a.road) == kStopRule;
    if (kind == UnprotectedLeft) fits = c < -0.7f;
    if (fits) {
      otherArm = &a;
      break;
    }
  }
  if (!otherArm) {
    if (kind == StopSign)
      return b.fail(
          "A stop-sign violation needs a road with a stop sign crossing the ego's path (Junction "
          "Editor: set it to Stop).");
    if (kind == UnprotectedLeft)
      return b.fail("An unprotected left turn needs a road opposite the ego's at the junction.");
    return b.fail(b.tpl.title + " needs another road arriving at the junction.");
  }

  // Left until the arms have passed, so unsuitable places do not pay for it, and done once per
  // junction when a memo is shared. It must come before the first firstFrom call, which would
  // otherwise cache empty answers.
  if (!lists->connected) {
    lists->connections = laneConnections(net, *p.cache, node->id, false, false);
    lists->connected = true;
  }
  const LaneConnection* egoConn = nullptr;
  int32_t egoLane = p.L;
  float egoSpeed = 13.9f;
  if (kind == UnprotectedLeft) {
    // The turn across the oncoming traffic: right where traffic keeps left.
    const bool keepsLeft = findCountry(net.country).drivesLeft;
    // Any lane of the ego's road will do here, so the ego may be moved from the chosen lane to the
    // one the turn starts from.
    egoConn = firstFrom(*lists, p.R, 0, true, keepsLeft ? TurnRight : TurnLeft);
    if (!egoConn)
      return b.fail(std::string("The ego's road has no ") + (keepsLeft ? "right" : "left") +
                    " turn at that junction.");
    egoLane = egoConn->fromLane;
    egoSpeed = 11.1f;
  } else {
    egoConn = firstFrom(*lists, p.R, p.L, false, TurnStraight);
    // This may still be null; the ego then gets no road to take, and the scenario is built all the
    // same.
    if (!egoConn) egoConn = firstFrom(*lists, p.R, p.L, false, kForward);
  }
  b.addEgo(egoSpeed, egoLane);
  // An ego whose place allows less starts at that, and the other vehicle
  // further off for it.
  Scenario probe;
  // The probe holds just the ego and its turn, so the allowed speed is judged along the way it
  // will really drive.
  probe.actors.push_back(b.out.actors[0]);
  if (egoConn) {
    ScenarioEvent& e = probe.events.emplace_back();
    e.action = kActionTakeRoad;
    e.road = egoConn->toRoad;
  }
  const float allowed = startSpeedAllowed(net, *p.cache, probe, 0, p.memo);
  if (egoSpeed > allowed) {
    // One that must stop before the junction meets no one there.
    if (!(allowed >= 1.0f)) return b.fail("The ego's way ahead has no room to reach the junction.");
    egoSpeed = allowed;
    b.out.actors[0].speed = allowed;
    b.slowed = true;
  }

  // The other vehicle reaches the junction when the ego does.
  const float t = p.toNode / egoSpeed;
  LanePos at;
  // With 100 m to the node at 13.9 m/s the ego takes 7.2 s and the other car starts 100 m back. If
  // the ego is held to 6.95 m/s it takes 14.4 s, and the other car starts 200 m back.
  if (!placeBeforeJunction(p, *otherArm, 13.9f * t, at))
    return b.fail("The other road has no lane towards the junction.");
  const char* name = kind == RedLight ? "RedRunner" : kind == StopSign ? "StopRunner" : "Other";
  const int32_t other = b.addActor(name, kCar, at.lane, at.s, 13.9f, at.road);

  if (egoConn) takeRoad(b, 0, egoConn->toRoad);
  const LaneConnection* otherConn = firstFrom(*lists, at.road, at.lane, false, TurnStraight);
  // If its own lane has no straight connection, the other car borrows the target road of any
  // forward turn from its road; the lane number 0 is ignored when anyLane is true.
  if (!otherConn) otherConn = firstFrom(*lists, at.road, 0, true, kForward);
  if (otherConn) takeRoad(b, other, otherConn->toRoad);
  b.out.duration = t + 15.0f;
  return true;
}

bool redLight(TemplateBuild& b) { return junction(b, RedLight); }
bool stopSign(TemplateBuild& b) { return junction(b, StopSign); }
bool unprotectedLeft(TemplateBuild& b) { return junction(b, UnprotectedLeft); }
bool roundabout(TemplateBuild& b) { return junction(b, Roundabout); }

// Where the lanes beyond the ego's, on its right, open further on (an exit
// lane before its gore), the ego moves into the outermost of them once it is
// a car wide and has stopped widening, so that it reaches the gore in the
// lane the exit leaves from.
void moveOverToExitLane(TemplateBuild& b, int32_t lane, float speed) {
  const TemplatePlace& p = b.place;
  const std::vector<ProfileLane>& lanes = p.road->profile.lanes;
  int32_t outer = -1;
  // Steps outwards from the ego's lane and stops at the first lane that is not drivable or runs
  // the other way, so outer is the last lane of the unbroken run, or -1 when there is none.
  for (int32_t k = lane + p.dir; k >= 0 && k < int32_t(lanes.size()); k += p.dir) {
    if (!lanes[size_t(k)].isDrivable() || p.laneSign(k) != p.dir) break;
    outer = k;
  }
  if (outer < 0) return;
  const auto width = [&](float d) { return p.road->profile.laneWidthAt(outer, p.at(d)); };
  for (float d = 0.0f; d < p.ahead; d += 2.0f) {
    if (width(d) < carLaneWidth()) continue;
    // Into a lane still widening a player moves with its centre from the
    // first step and turns when the taper ends: start where it stops
    // widening if the change is still over before the gore.
    constexpr float kChange = 3.0f, kSettled = 0.02f;
    // The lane change has to be over before whichever comes first, the end of the known way ahead
    // or the node.
    const float gore = std::min(p.ahead, p.toNode);
    for (float w = d; w + 2.0f < gore; w += 2.0f)
      if (width(w + 2.0f) - width(w) < kSettled) {
        // At 22.2 m/s the change takes 66.6 m and the margin adds 10 m, so with the gore at 200 m
        // a start is accepted up to about 123 m. If the lane settles later than that, or not at
        // all before the gore, d stays at the first point that is wide enough for a car.
        if (w + kChange * speed + kChangeRoom <= gore) d = w;
        break;
      }
    changeLane(b.addEvent(0, kTriggerAfterTravelling, d), outer, kChange);
    // One change is enough; if the lane does not become wide enough in the range, the loop ends
    // without adding an event.
    return;
  }
}

bool highway(TemplateBuild& b, bool merge) {
  const TemplatePlace& p = b.place;
  const Network& net = *p.net;
  const Node* node = net.findNode(p.nodeAhead);
  if (!node || !node->split) return b.fail(b.tpl.title + " needs " + b.tpl.requirement + ".");
  // The trunk is the single road on one side of the split. An exit scenario starts on it, while a
  // merging ego must start on one of the roads that run into it.
  const bool onTrunk = node->trunk == p.R;
  if (merge && onTrunk) return b.fail("Start the ego on the entrance ramp, before it joins.");
  if (!merge && !onTrunk) return b.fail("Start the ego on the motorway before the exit.");
  if (p.toNode < 40.0f || p.toNode > 500.0f)
    return b.fail("Start the ego 40 - 500 m before the gore.");
  PlaceSearchMemo::Junction own;
  PlaceSearchMemo::Junction* lists = nodeLists(p, node->id, own);
  const std::vector<JunctionArm>& arms = lists->arms;

  if (merge) {
    const JunctionArm* ramp = nullptr;
    const JunctionArm* motorway = nullptr;
    for (const JunctionArm& a : arms) {
      if (a.road == node->trunk || a.lanesIn.empty()) continue;
      // Of the arriving roads besides the trunk, the one with the fewest lanes is taken as the
      // ramp and the one with the most as the motorway. With equal counts both strict comparisons
      // keep the same first arm, and the test below rejects the place.
      if (!ramp || a.lanesIn.size() < ramp->lanesIn.size()) ramp = &a;
      if (!motorway || a.lanesIn.size() > motorway->lanesIn.size()) motorway = &a;
    }
    if (!ramp || !motorway || ramp == motorway)
      return b.fail("No motorway lanes arrive beside the ramp.");
    if (ramp->road != p.R) return b.fail("Start the ego on the entrance ramp, before it joins.");
    b.addEgo(19.4f);
    LanePos at;
    // The motorway car is set back by the ego's travel time at its own 25 m/s: 97 m to the node
    // take the ego 5 s, so the car starts 125 m before it.
    if (!placeBeforeJunction(p, *motorway, p.toNode / 19.4f * 25.0f, at))
      return b.fail("The motorway has no lane towards the gore.");
    b.addActor("Motorway", kCar, at.lane, at.s, 25.0f, at.road);
  } else {
    const JunctionArm* exit = nullptr;
    size_t fewest = 99;
    // The exit is the departing road with the fewest lanes, the first one on a tie; the ego's own
    // road is passed over.
    for (const JunctionArm& a : arms)
      if (a.road != p.R && !a.lanesOut.empty() && a.lanesOut.size() < fewest) {
        exit = &a;
        fewest = a.lanesOut.size();
      }
    if (!exit) return b.fail("No exit ramp leaves at that gore.");
    // The ego keeps to the outermost lane on its right.
    int32_t q = p.L;
    for (;;) {
      const int32_t n = p.neighbourLane(q, false);
      // A step must land farther from p.L than the lane already reached, so the loop cannot go
      // back and forth for ever. With p.L at 2, a step to 3 is kept, and an answer of 2 after it
      // ends the search.
      if (n < 0 || std::abs(n - p.L) <= std::abs(q - p.L)) break;
      q = n;
    }
    b.addEgo(22.2f, q);
    takeRoad(b, 0, exit->road);
    moveOverToExitLane(b, q, 22.2f);
    // Where there is a lane beside the ego, a faster car carries on in it; otherwise a slower car
    // is put 40 m ahead in the ego's own lane.
    const int32_t through = p.neighbourLane(q, true);
    if (through >= 0)
      b.addActor("Through", kCar, through, p.at(15.0f), 25.0f);
    else
      b.addActor("Lead", kCar, q, p.at(40.0f), 20.0f);
  }
  // Reckoned at 20 m/s to the gore plus 12 s for what follows: 400 m give 32 s.
  b.out.duration = p.toNode / 20.0f + 12.0f;
  return true;
}

bool highwayMerge(TemplateBuild& b) { return highway(b, true); }
bool highwayExit(TemplateBuild& b) { return highway(b, false); }

bool overtaking(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  int32_t lane = p.neighbourLane(p.L, true);
  // A lane in the ego's direction is preferred; the oncoming lane is used only when there is none.
  if (lane < 0) lane = p.oppositeLane(p.L);
  if (lane < 0) return b.fail("Overtaking needs a second lane.");
  if (!b.needsAhead(260.0f)) return false;
  b.addEgo(25.0f);
  const int32_t slow = b.addActor("Slow", kTruck, p.L, p.at(50.0f), 13.9f);
  changeLane(b.addEvent(0, kTriggerCloserThan, 30.0f, slow), lane, 3.0f);
  // Holding 25 m/s, the ego has travelled 170 m after 6.8 s. The truck is then about 144.5 m from
  // the ego's start, so the ego pulls in some 25 m ahead of it.
  changeLane(b.addEvent(0, kTriggerAfterTravelling, 170.0f), p.L, 3.0f);
  b.out.duration = 14.0f;
  return true;
}

bool followLead(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(230.0f)) return false;
  b.addEgo(13.9f);
  const int32_t lead = b.addActor("Lead", kCar, p.L, p.at(40.0f), 8.3f);
  // 40 m at 13.9 m/s is a gap of about 2.9 s, already below the trigger's 3 s, so gap keeping
  // starts early in the run.
  ScenarioEvent& e = b.addEvent(0, kTriggerTimeGap, 3.0f, lead);
  e.action = kActionKeepGap;
  e.other = lead;
  e.gap = 2.0f;
  // Makes the gap of 2 above count as seconds instead of metres.
  e.timeGap = true;
  ScenarioCriterion ttc;
  ttc.kind = kCriterionTimeToCollision;
  ttc.actor = -1;
  ttc.value = 2.0f;
  b.out.criteria.push_back(ttc);
  b.out.duration = 20.0f;
  return true;
}

int32_t addNcapTarget(TemplateBuild& b, const char* name, int32_t kind, const char* catalog,
                      int32_t lane, float s, float speed, float lateral = 0.0f) {
  // In the builders that use this, the target is the first actor after the ego and so has index 1,
  // which their "actor.1" parameter paths rely on.
  const int32_t i = b.addActor(name, kind, lane, s, speed);
  b.out.actors[size_t(i)].catalog = catalog;
  b.out.actors[size_t(i)].lateral = lateral;
  return i;
}

void egoSpeedRange(TemplateBuild& b, float loKmh, float hiKmh, float stepKmh) {
  // The nominal value is read from the ego, so addEgo must have run. Limits are given in km/h and
  // stored in m/s.
  b.out.addParameter("EgoSpeed", 1, b.out.actors[0].speed, kDistRange, kmh(loKmh), kmh(hiKmh),
                     kmh(stepKmh), {}, "actor.0.speed");
}

bool carToCarRear(TemplateBuild& b, bool moving) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(moving ? 260.0f : 140.0f)) return false;
  b.addEgo(kmh(50.0f));
  addNcapTarget(b, "Target", kCar, "ncap-gvt", p.L, p.at(moving ? 80.0f : 100.0f),
                moving ? kmh(20.0f) : 0.0f);
  egoSpeedRange(b, moving ? 30.0f : 10.0f, 80.0f, 10.0f);
  // 0.95 m is half the width of a 1.9 m car, so the three values give full overlap and half
  // overlap on either side.
  b.out.addParameter("TargetOffset", 2, 0.0f, kDistList, 0.0f, 0.0f, 1.0f, {0.0f, 0.95f, -0.95f},
                     "actor.1.lateral");
  // Long enough for the slowest ego in the range: at 10 km/h it needs 36 s for the 100 m to a
  // standing target, and at 30 km/h it needs about 29 s to close 80 m on one moving at 20 km/h.
  b.out.duration = moving ? 30.0f : 40.0f;
  return true;
}

bool ccrs(TemplateBuild& b) { return carToCarRear(b, false); }
bool ccrm(TemplateBuild& b) { return carToCarRear(b, true); }

bool ccrb(TemplateBuild& b) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(260.0f)) return false;
  b.addEgo(kmh(50.0f));
  const int32_t target = addNcapTarget(b, "Target", kCar, "ncap-gvt", p.L, p.at(40.0f), kmh(50.0f));
  ScenarioEvent& e = b.addEvent(target, kTriggerAtTime, 2.0f);
  e.action = kActionStop;
  // Speed divided by deceleration: 13.9 m/s at 6 m/s^2 is about 2.3 s, matching the nominal
  // TargetDecel below. That parameter's path names event 0, so this stop must stay the first
  // event.
  e.duration = kmh(50.0f) / 6.0f;
  b.out.addParameter("Gap", 2, 40.0f, kDistList, 0.0f, 0.0f, 1.0f, {12.0f, 40.0f}, "actor.1.ahead");
  b.out.addParameter("TargetDecel", 4, 6.0f, kDistList, 0.0f, 0.0f, 1.0f, {2.0f, 6.0f},
                     "event.0.decel");
  b.out.duration = 14.0f;
  return true;
}

bool crossingAdult(TemplateBuild& b, bool farSide) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(80.0f)) return false;
  b.addEgo(kmh(40.0f));
  const SidewalkPlace walk = sidewalkBeside(p, p.L, !farSide);
  const float meet = p.at(50.0f);
  const int32_t ped =
      addNcapTarget(b, "Pedestrian", kPedestrian, "ncap-ept", walk.lane, meet, 0.0f, walk.lateral);
  ScenarioEvent& e = b.addEvent(ped, kTriggerAtTime, 0.0f);
  e.action = kActionArriveInSync;
  e.other = 0;
  e.target = farSide ? kmh(6.5f) : kmh(5.0f);
  e.syncAt = {p.R, p.L, meet, 0.0f};
  // The ego's point lies 2.3 m before the meeting point as seen in its driving direction; the sign
  // of p.dir takes care of that. With meet at 250 it is 247.7 when driving towards growing s and
  // 252.3 the other way.
  e.masterAt = {p.R, p.L, meet - float(p.dir) * 2.3f, 0.0f};
  egoSpeedRange(b, 20.0f, 60.0f, 10.0f);
  // Both branches vary where across the ego's lane the pedestrian arrives, through the
  // synchronised event, which must stay event 0. The far side keeps to the centre, while the near
  // side tries one offset to each side of it.
  if (farSide) {
    b.out.addParameter("ImpactOffset", 2, 0.0f, kDistFixed, 0.0f, 0.0f, 1.0f, {},
                       "event.0.syncat.lateral");
  } else {
    const float offset = p.side * kNcapQuarterOffset;
    b.out.addParameter("ImpactOffset", 2, offset, kDistList, 0.0f, 0.0f, 1.0f, {offset, -offset},
                       "event.0.syncat.lateral");
  }
  b.out.duration = 16.0f;
  return true;
}

bool cpna(TemplateBuild& b) { return crossingAdult(b, false); }
bool cpfa(TemplateBuild& b) { return crossingAdult(b, true); }

bool alongLane(TemplateBuild& b, bool cyclist) {
  const TemplatePlace& p = b.place;
  if (!b.needsAhead(160.0f)) return false;
  b.addEgo(kmh(40.0f));
  if (cyclist)
    addNcapTarget(b, "Cyclist", kBicycle, "ncap-ebt", p.L, p.at(60.0f), kmh(15.0f));
  else
    addNcapTarget(b, "Pedestrian", kPedestrian, "ncap-ept", p.L, p.at(60.0f), kmh(5.0f));
  egoSpeedRange(b, cyclist ? 25.0f : 20.0f, 60.0f, cyclist ? 5.0f : 10.0f);
  const float offset = p.side * kNcapQuarterOffset;
  b.out.addParameter("TargetOffset", 2, offset, kDistList, 0.0f, 0.0f, 1.0f, {offset, 0.0f},
                     "actor.1.lateral");
  b.out.duration = 20.0f;
  return true;
}

bool cpla(TemplateBuild& b) { return alongLane(b, false); }
bool cbla(TemplateBuild& b) { return alongLane(b, true); }

}  // namespace

std::span<const TemplateRow> templateRows() {
  // Static storage keeps the rows alive after the return, which the returned span needs because it
  // does not own them.
  static const TemplateRow rows[] = {
      {{"rear-end", "Rear-end", "The vehicle ahead brakes hard to a stop.",
        "a lane with 110 m ahead", false},
       rearEnd},
      {{"cut-in", "Cut-in",
        "A vehicle in the next lane changes into the ego's lane just ahead of it.",
        "two lanes in the same direction", false},
       cutIn},
      {{"lane-change", "Lane change",
        "The ego changes lane in front of a faster vehicle in the target lane.",
        "two lanes in the same direction", false},
       laneChange},
      {{"merging", "Merging", "A vehicle whose lane ends merges into the next lane.",
        "two lanes in the same direction (ideally one ending)", false},
       merging},
      {{"crossing-pedestrian", "Crossing pedestrian", "A pedestrian crosses the road ahead.",
        "a road with 90 m ahead", false},
       crossingPedestrian},
      {{"sudden-pedestrian", "Pedestrian suddenly enters",
        "A pedestrian runs into the road close in front of the ego.", "a road with 65 m ahead",
        false},
       suddenPedestrian},
      {{"oncoming", "Oncoming vehicle", "A vehicle comes the other way in the opposite lane.",
        "a two-way road with 170 m ahead", false},
       oncoming},
      {{"wrong-way", "Wrong-way vehicle", "A vehicle drives towards the ego in the ego's own lane.",
        "a lane with 190 m ahead", false},
       wrongWay},
      {{"emergency", "Emergency vehicle",
        "An emergency vehicle comes up fast from behind; the ego makes way.",
        "a lane with 50 m behind", false},
       emergency},
      {{"red-light", "Traffic-light violation",
        "A vehicle on a crossing road runs the red light as the ego crosses.",
        "a signal-controlled junction ahead", false},
       redLight},
      {{"stop-sign", "Stop-sign violation",
        "A vehicle drives through its stop sign as the ego crosses.",
        "a junction ahead where a road has a stop sign", false},
       stopSign},
      {{"unprotected-left", "Unprotected left turn",
        "The ego turns left across an oncoming vehicle.",
        "a junction ahead with a left turn and an opposite road", false},
       unprotectedLeft},
      {{"roundabout", "Roundabout conflict",
        "A vehicle enters the roundabout as the ego reaches it.", "a roundabout ahead", false},
       roundabout},
      {{"highway-merge", "Highway merge",
        "The ego joins the motorway from an entrance ramp beside a vehicle on it.",
        "an entrance ramp ahead (Lanes > Ramps)", false},
       highwayMerge},
      {{"highway-exit", "Highway exit",
        "The ego leaves the motorway at an exit while a vehicle carries on beside it.",
        "an exit ramp ahead (Lanes > Ramps)", false},
       highwayExit},
      {{"overtaking", "Overtaking", "The ego overtakes a slower vehicle and pulls back in.",
        "a second lane to overtake in (same or opposite direction)", false},
       overtaking},
      {{"follow-lead", "Follow a slower vehicle",
        "The ego closes up on a slower vehicle and keeps a two-second gap.",
        "a lane with 230 m ahead", false},
       followLead},
      {{"ncap-ccrs", "AEB car-to-car rear, stationary (CCRs)",
        "The ego approaches a stationary target car: ego 10 - 80 km/h, overlap 100 % / 50 %.",
        "a lane with 140 m ahead", true},
       ccrs},
      {{"ncap-ccrm", "AEB car-to-car rear, moving (CCRm)",
        "The ego approaches a target driving at 20 km/h: ego 30 - 80 km/h, overlap 100 % / 50 %.",
        "a lane with 260 m ahead", true},
       ccrm},
      {{"ncap-ccrb", "AEB car-to-car rear, braking (CCRb)",
        "Both at 50 km/h; the target brakes at 2 or 6 m/s^2, 12 or 40 m ahead.",
        "a lane with 260 m ahead", true},
       ccrb},
      {{"ncap-cpna", "AEB pedestrian, near side (CPNA)",
        "An adult walks out from the near side at 5 km/h into the car's path (25 % / 75 %): ego "
        "20 - 60 km/h.",
        "a road with 80 m ahead", true},
       cpna},
      {{"ncap-cpfa", "AEB pedestrian, far side (CPFA)",
        "An adult runs out from the far side at 6.5 km/h into the car's path (50 %): ego 20 - 60 "
        "km/h.",
        "a road with 80 m ahead", true},
       cpfa},
      {{"ncap-cpla", "AEB pedestrian, longitudinal (CPLA)",
        "An adult walks ahead along the lane at 5 km/h (25 % / 50 %): ego 20 - 60 km/h.",
        "a lane with 160 m ahead", true},
       cpla},
      {{"ncap-cbla", "AEB cyclist, longitudinal (CBLA)",
        "A cyclist rides ahead along the lane at 15 km/h (25 % / 50 %): ego 25 - 60 km/h.",
        "a lane with 160 m ahead", true},
       cbla},
  };
  // Stops the build when a row is added or removed without changing the count; it does not check
  // the order of the rows or that their ids differ.
  static_assert(std::extent_v<decltype(rows)> == size_t(kScenarioTemplateCount),
                "one row per template");
  return rows;
}

}  // namespace tarvane
