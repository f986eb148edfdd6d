/*
 * Edits signals, turn bans, lane directions and speeds for the junctions and roads listed in
 * e.traffic, and builds signal phases from the roads that meet at a node. An edit made here pushes
 * its undo entry before it touches the network and ends in finishTrafficEdit, which flags the
 * document and the roads at the chosen junctions. Phase removal and phase membership go through
 * the junction edit helpers instead, and finish only when those report a change. The phase
 * builders, setLaneDirections and directionSpeed know nothing of the editor, so they work on
 * whatever network or profile they are given.
 */
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/junction_edits.h"
#include "editor/traffic.h"
#include "model/country.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// addTrafficPhase writes the same 25, 3 and 2 as literals, so a change to these defaults has to be
// made there too.
constexpr float kPhaseGreen = 25.0f;
constexpr float kPhaseYellow = 3.0f;
constexpr float kPhaseAllRed = 2.0f;
constexpr float kApproachProbe = 3.0f;  // metres from the road end
constexpr float kOppositeDot = -0.7f;   // facing each other at about 135 degrees or more
constexpr float kSameSpeed = 0.5f;      // km/h

SignalPhase phaseOf(std::vector<uint32_t> roads) {
  SignalPhase p;
  p.roads = std::move(roads);
  p.green = kPhaseGreen;
  p.yellow = kPhaseYellow;
  p.allRed = kPhaseAllRed;
  return p;
}

// Runs fn on every drivable lane of the selected roads that runs that way.
template <typename Fn>
void eachDirectionLane(Network& network, const std::vector<uint32_t>& roads, int32_t dir, Fn fn) {
  for (const uint32_t id : roads)
    if (Road* road = network.findRoad(id))
      for (ProfileLane& lane : road->profile.lanes)
        if (lane.isDrivable() && lane.dir == dir) fn(*road, lane);
}

}  // namespace

// Gives each road its own green, in the order roadsAtNode lists them. A node without roads gets an
// empty list.
std::vector<SignalPhase> phasePerApproach(const Network& network, uint32_t node) {
  std::vector<SignalPhase> phases;
  for (const uint32_t road : network.roadsAtNode(node)) phases.push_back(phaseOf({road}));
  return phases;
}

// Pairs greedily: each approach still free takes the free approach that faces it most directly,
// and one without a partner gets a phase alone. A crossroads gives two phases, a T junction gives
// one pair and one single. The result depends on the order of roadsAtNode, because earlier
// approaches choose first.
std::vector<SignalPhase> oppositeApproachPhases(const Network& network, const GeoCache& cache,
                                                uint32_t node) {
  const Node* n = network.findNode(node);
  if (!n) return {};
  struct Approach {
    uint32_t road = 0;
    vec2 dir{1.0f, 0.0f};
    bool used = false;
  };
  std::vector<Approach> approaches;
  for (const uint32_t id : network.roadsAtNode(node)) {
    const Road* road = network.findRoad(id);
    const RoadGeo* geo = cache.findRoad(id);
    if (!road || !geo) continue;
    // The curve is measured from end a, so at end b the probe counts back from the length: a 50 m
    // road ending here is sampled at 47 m.
    const float s = road->a == node ? kApproachProbe : geo->curve.length - kApproachProbe;
    const vec3 p = geo->curve.frameAt(s).pos;
    vec2 d(p.x - n->pos.x, p.z - n->pos.z);
    const float length = glm::length(d);
    // A probe that lands on the node has no direction, and dividing by its length would give NaN,
    // so it falls back to +x.
    d = length > 0.001f ? d / length : vec2(1.0f, 0.0f);
    approaches.push_back(Approach{id, d, false});
  }
  std::vector<SignalPhase> phases;
  for (size_t i = 0; i < approaches.size(); ++i) {
    if (approaches[i].used) continue;
    approaches[i].used = true;
    std::vector<uint32_t> roads{approaches[i].road};
    int32_t partner = -1;
    // Starting at the threshold means that only a dot below -0.7 can win. With candidates at -0.8
    // and -0.95 the second is taken, and on a tie the earlier one stays.
    float lowest = kOppositeDot;
    for (size_t j = 0; j < approaches.size(); ++j) {
      if (approaches[j].used) continue;
      const float dot = glm::dot(approaches[i].dir, approaches[j].dir);
      if (dot < lowest) {
        lowest = dot;
        partner = int32_t(j);
      }
    }
    if (partner >= 0) {
      approaches[size_t(partner)].used = true;
      roads.push_back(approaches[size_t(partner)].road);
    }
    phases.push_back(phaseOf(std::move(roads)));
  }
  return phases;
}

// Leaves lanes whose type carries no traffic as they are, though they still count towards the
// middle of the road. Any choice other than the two one-way ones splits the road into two
// directions.
void setLaneDirections(Profile& profile, int32_t choice, bool drivesLeft) {
  const float half = float(profile.lanes.size()) / 2.0f;
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    ProfileLane& lane = profile.lanes[i];
    if (!laneType(lane.type)->traffic) continue;
    if (choice == DirectionAToB) {
      lane.dir = 1;
    } else if (choice == DirectionBToA) {
      lane.dir = -1;
    } else {
      // The lane's centre decides its side. Four lanes give -1, -1, 1, 1, while three give -1, 1,
      // 1, so an odd middle lane joins the upper half. Driving on the left flips every sign.
      const int32_t dir = float(i) + 0.5f < half ? -1 : 1;
      lane.dir = drivesLeft ? -dir : dir;
    }
  }
}

// The first matching lane sets the reference, and later ones are compared with it, not with each
// other. Speeds of 50 and 50.4 count as equal, 50 and 51 as mixed. If no lane matches, any stays
// false.
DirectionSpeed directionSpeed(const Network& network, const std::vector<uint32_t>& roads,
                              int32_t dir) {
  DirectionSpeed out;
  for (const uint32_t id : roads) {
    const Road* road = network.findRoad(id);
    if (!road) continue;
    for (const ProfileLane& lane : road->profile.lanes) {
      if (!lane.isDrivable() || lane.dir != dir) continue;
      if (!out.any) {
        out.any = true;
        out.reference = lane.speed;
      } else if (std::fabs(lane.speed - out.reference) > kSameSpeed) {
        out.mixed = true;
      }
    }
  }
  return out;
}

// Marks the roads at the chosen junctions only. Edits that work on e.traffic.roads must mark those
// themselves.
void finishTrafficEdit(Editor& e) {
  e.dirty = true;
  for (const uint32_t node : e.traffic.nodes)
    for (const uint32_t road : e.network.roadsAtNode(node)) e.markRoadDirty(road);
}

void setTrafficControl(Editor& e, int32_t control) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.nodes)
    if (Node* node = e.network.findNode(id)) node->control = control;
  finishTrafficEdit(e);
}

void allowEveryTurn(Editor& e) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.nodes)
    if (Node* node = e.network.findNode(id)) node->banned.clear();
  finishTrafficEdit(e);
}

void banUTurns(Editor& e) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.nodes) {
    Node* node = e.network.findNode(id);
    if (!node) continue;
    for (const uint32_t road : e.network.roadsAtNode(id)) {
      // A U-turn is a movement from a road back to itself. The search keeps a repeated call from
      // listing the pair twice.
      const std::pair<uint32_t, uint32_t> pair{road, road};
      if (std::find(node->banned.begin(), node->banned.end(), pair) == node->banned.end())
        node->banned.push_back(pair);
    }
  }
  finishTrafficEdit(e);
}

// Replaces the whole phase list of each junction, including phases that were set by hand.
void onePhasePerApproach(Editor& e) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.nodes)
    if (Node* node = e.network.findNode(id)) node->phases = phasePerApproach(e.network, id);
  finishTrafficEdit(e);
}

void pairOppositeApproaches(Editor& e) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.nodes)
    if (Node* node = e.network.findNode(id))
      node->phases = oppositeApproachPhases(e.network, e.geoCache, id);
  finishTrafficEdit(e);
}

void addTrafficPhase(Editor& e, uint32_t node) {
  // Checked before pushUndo, so an unknown node leaves no empty undo step behind.
  if (!e.network.findNode(node)) return;
  e.pushUndo();
  e.network.findNode(node)->phases.push_back(SignalPhase{{}, 25.0f, 3.0f, 2.0f});
  finishTrafficEdit(e);
}

void removeTrafficPhase(Editor& e, uint32_t node, int32_t phase) {
  if (junctionRemovePhase(e, node, phase)) finishTrafficEdit(e);
}

void setTrafficPhaseRoad(Editor& e, uint32_t node, int32_t phase, uint32_t road, bool on) {
  if (junctionSetPhaseRoad(e, node, phase, road, on)) finishTrafficEdit(e);
}

void setMovementAllowed(Editor& e, uint32_t node, uint32_t from, uint32_t to, bool allowed) {
  Node* n = e.network.findNode(node);
  if (!n) return;
  e.pushUndo();
  n = e.network.findNode(node);
  const std::pair<uint32_t, uint32_t> pair{from, to};
  if (allowed)
    std::erase(n->banned, pair);
  else
    n->banned.push_back(pair);
  finishTrafficEdit(e);
}

// Marks each road here as well, since a chosen road need not meet any of the chosen junctions.
void setRoadDirections(Editor& e, int32_t choice) {
  e.pushUndo();
  const bool left = findCountry(e.network.country).drivesLeft;
  for (const uint32_t id : e.traffic.roads) {
    if (Road* road = e.network.findRoad(id)) {
      setLaneDirections(road->profile, choice, left);
      e.markRoadDirty(id);
    }
  }
  finishTrafficEdit(e);
}

void reverseEveryLane(Editor& e) {
  e.pushUndo();
  for (const uint32_t id : e.traffic.roads) {
    if (Road* road = e.network.findRoad(id)) {
      // Negation leaves a lane with direction 0 at 0.
      for (ProfileLane& lane : road->profile.lanes) lane.dir = -lane.dir;
      e.markRoadDirty(id);
    }
  }
  finishTrafficEdit(e);
}

void setTrafficLaneDirection(Editor& e, uint32_t road, int32_t lane, int32_t dir) {
  const Road* r = e.network.findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return;
  e.pushUndo();
  // Keeps the direction within -1, 0 and 1, so a 5 is stored as 1.
  e.network.findRoad(road)->profile.lanes[size_t(lane)].dir = std::clamp(dir, -1, 1);
  e.markRoadDirty(road);
  finishTrafficEdit(e);
}

// Pushes no undo entry, so that a caller can write several values under one entry of its own. For
// a single undoable change use setDirectionSpeed.
void writeDirectionSpeed(Editor& e, int32_t dir, float kmh) {
  eachDirectionLane(e.network, e.traffic.roads, dir, [&](Road& road, ProfileLane& lane) {
    lane.speed = kmh;
    e.markRoadDirty(road.id);
  });
  finishTrafficEdit(e);
}

void setDirectionSpeed(Editor& e, int32_t dir, float kmh) {
  e.pushUndo();
  writeDirectionSpeed(e, dir, kmh);
}

}  // namespace tarvane
