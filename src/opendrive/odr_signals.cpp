/*
 * Puts signs, lights and painted markings on the exported roads and builds the controllers that
 * switch the lights. For a junction, addJunctionSignals first places the heads or signs on the
 * approach roads and collects their ids, then turns those ids into controller elements, references
 * in the junction's text and an OdrController record. A usable signal program takes one route
 * through both steps, plain signs and phase lights the other. Signal and controller ids come from
 * counters in OdrExport that every caller shares. Catalogue signs hold id 0 until
 * numberRemainingSignals runs, which must come after all other signals are placed.
 */
#include <algorithm>
#include <map>

#include "diag/text_format.h"
#include "export/xml_text.h"
#include "geometry/junction_topology.h"
#include "model/catalog.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_road.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kSignBeyondLanes = 0.8;  // metres outside the arriving lanes
constexpr double kPedestrianBeyond = 1.0;
// Catalogue kinds of this shape are exported as dynamic and take the dimensions of a light head
// instead of a sign plate.
constexpr int32_t kSignalHeadShape = 7;
// Values of SignalGroup::kind; a group of any other kind is handled as a vehicle group.
constexpr int32_t kPedestrianGroup = 1;
constexpr int32_t kBicycleGroup = 2;

// An empty list gives 0, so a pedestrian head on a side without lanes still stands
// kPedestrianBeyond from lane 0.
double sumWidths(const std::vector<OLaneRef>& lanes) {
  double ws = 0.0;
  for (const OLaneRef& l : lanes) ws += l.width;
  return ws;
}

// The side of lane 0 (+1 left, -1 right) where the lanes arriving at a
// road end lie: the right at the end unless the road is driven on the left.
double arrivingSide(const ORoad& road, bool atStart) {
  // Arriving traffic runs along the reference line at the end, against it at the start.
  return sideRunsAlong(true, road.leftHand) == !atStart ? 1.0 : -1.0;
}

// t of a point beyond lanes of width w on one side of lane 0 at lo.
double besideLanes(double lo, double side, double w, double beyond) {
  // With lo 0, side -1, w 3.5 and beyond 0.8, t is -4.3; with side +1 it is 4.3.
  return side > 0.0 ? lo + w + beyond : lo - w - beyond;
}

// A sign beside the arriving lanes of a road end, facing its traffic.
OSignal approachSign(const ORoad& road, bool atStart, double ws, int32_t id) {
  // Fills in only the id, place and orientation; name, type and any light dimensions are left to
  // the caller.
  OSignal sig;
  sig.id = id;
  const double lo = road.laneOffsetStart;
  sig.s = endSignalS(road.length, atStart);
  sig.t = besideLanes(lo, arrivingSide(road, atStart), ws, kSignBeyondLanes);
  sig.orientation = atStart ? "-" : "+";
  return sig;
}

// A state without a case of its own reads "red", so an unexpected value holds traffic rather than
// releasing it.
const char* stateText(int32_t state) {
  switch (state) {
    case SignalGreen:
      return "green";
    case SignalAmber:
      return "yellow";
    case SignalRedAmber:
      return "red;yellow";
    case SignalFlashingAmber:
      return "yellow flashing";
    case SignalOff:
      return "off";
    default:
      return "red";
  }
}

void controllerText(OdrExport& ex, int32_t id, const std::string& name,
                    const std::vector<int32_t>& signals) {
  std::string t;
  {
    // The block ends the XmlOut's life before t is moved out, as the writer holds on to t and the
    // controller element has no close call of its own.
    XmlOut xml(t, &writeOdrNumber, 1);
    xml.open("controller").attr("id", id).attr("name", name).body();
    for (const int32_t s : signals)
      xml.open("control").attr("signalId", s).attr("type", "0").close();
  }
  // Kept apart from the junction's text because the document places controllers between the node
  // pass's roads and the junctions.
  ex.controllerTexts.push_back(std::move(t));
}

// Goes into the junction's own content and names a controller by id; sequence is the index of its
// group or phase, so it has gaps where one of them got no controller.
void controllerReference(OdrJunction& j, int32_t id, int32_t sequence) {
  XmlOut xml(j.text, &writeOdrNumber, kJunctionContentDepth);
  xml.open("controller").attr("id", id).attr("type", "0").attr("sequence", sequence).close();
}

const char* groupKindName(int32_t kind) {
  if (kind == kPedestrianGroup) return "pedestrian";
  if (kind == kBicycleGroup) return "bicycle";
  return "vehicle";
}

void writeProgramGroups(XmlOut& xml, const SignalProgram& program,
                        const std::map<int32_t, int32_t>& groupController) {
  // The index written here is the number that the stages' state elements use for their group. A
  // group that got no heads has no entry in groupController and is written with controller -1.
  for (size_t g = 0; g < program.groups.size(); ++g) {
    const SignalGroup& group = program.groups[g];
    const auto c = groupController.find(int32_t(g));
    xml.open("group").attr("index", g).attr("name", group.name);
    xml.attr("kind", groupKindName(group.kind)).attr("turns", group.turns);
    xml.attr("controller", c == groupController.end() ? -1 : c->second).close();
  }
}

void writeProgramDetectors(XmlOut& xml, const OdrExport& ex,
                           const std::map<uint32_t, NodeEnd>& endOf, const SignalProgram& program) {
  // A detector on a road that does not end at this junction is left out, but d still counts it, so
  // the indexes written agree with the detector numbers in the stages' calls.
  for (size_t d = 0; d < program.detectors.size(); ++d) {
    const SignalDetector& det = program.detectors[d];
    const auto e = endOf.find(det.road);
    if (e == endOf.end()) continue;
    const ORoad& road = ex.roads[size_t(e->second.index)];
    // The distance is measured back from the junction. On a road 100 long, a detector at distance
    // 30 gets s = 70 when the road's end is at the junction and s = 30 when its start is; one
    // further away than the road is long is held at the far end.
    const double s =
        std::clamp(e->second.atStart ? double(det.distance) : road.length - double(det.distance),
                   0.0, road.length);
    // det.lane is a position in laneIds, not a lane id; a position outside the list is written as
    // lane 0.
    const int32_t lane = det.lane >= 0 && size_t(det.lane) < road.laneIds.size()
                             ? road.laneIds[size_t(det.lane)]
                             : 0;
    // Writes the exported road's id, while det.road holds the map road's id.
    xml.open("detector").attr("index", d).attr("name", det.name).attr("road", road.id);
    xml.attr("s", s).attr("length", double(det.length)).attr("lane", lane);
    xml.attr("type", det.button ? "pushButton" : "loop").close();
  }
}

void writeProgramStages(XmlOut& xml, const SignalProgram& program) {
  for (const SignalStage& stage : program.stages) {
    xml.open("stage").attr("name", stage.name).attr("duration", double(stage.duration));
    if (stage.actuated) {
      xml.attr("actuated", "true").attr("minGreen", double(stage.minGreen));
      xml.attr("maxGreen", double(stage.maxGreen)).attr("gap", double(stage.gap));
    }
    xml.body();
    for (size_t g = 0; g < stage.states.size(); ++g)
      xml.open("state").attr("group", g).attr("value", signalStateName(stage.states[g])).close();
    for (const int32_t d : stage.detectors) xml.open("call").attr("detector", d).close();
    xml.close();
  }
}

// The node's signal program as user data of the junction, appended to its content.
void writeSignalProgram(const OdrExport& ex, const std::map<uint32_t, NodeEnd>& endOf,
                        const Node& node, OdrJunction& junction,
                        const std::map<int32_t, int32_t>& groupController) {
  const SignalProgram& program = node.program;
  float cycle = 0.0f;
  // A negative duration counts as nothing: stages of 20, -5 and 30 give a cycle of 50.
  for (const SignalStage& stage : program.stages) cycle += std::max(stage.duration, 0.0f);
  XmlOut xml(junction.text, &writeOdrNumber, kJunctionContentDepth);
  xml.open("userData").attr("code", "tarvane:signalProgram");
  xml.attr("value", "junction " + std::to_string(junction.id));
  xml.open("program").attr("offset", double(program.offset)).attr("cycle", double(cycle)).body();
  writeProgramGroups(xml, program, groupController);
  writeProgramDetectors(xml, ex, endOf, program);
  writeProgramStages(xml, program);
  xml.close().close();
}

// Heads of every program group at the junction's approaches.
void programHeads(OdrExport& ex, const Node& node, const std::map<uint32_t, NodeEnd>& endOf,
                  std::vector<std::vector<int32_t>>& groupSignals,
                  std::map<uint32_t, std::pair<int32_t, int32_t>>& leadSignal) {
  // Needed only for the lane limits of heads whose group serves particular turns.
  const std::vector<JunctionArm> arms = junctionArms(ex.network, ex.cache, node.id);
  const std::vector<SignalGroup>& groups = node.program.groups;
  for (size_t g = 0; g < groups.size(); ++g) {
    const SignalGroup& group = groups[g];
    for (const uint32_t r : group.roads) {
      const auto found = endOf.find(r);
      // A group may name roads that do not end at this junction or were not exported; they get no
      // head.
      if (found == endOf.end()) continue;
      const NodeEnd e = found->second;
      ORoad& road = ex.roads[size_t(e.index)];
      const double lo = road.laneOffsetStart;
      const std::vector<OLaneRef> arriving = arrivingLanes(ex.roads, e);
      const double wa = sumWidths(arriving);
      const double wl = sumWidths(leavingLanes(ex.roads, e));
      const std::string o = e.atStart ? "-" : "+";
      const std::string o2 = e.atStart ? "+" : "-";
      const double side = arrivingSide(road, e.atStart);
      // Pedestrian lights come in pairs, one beyond the arriving lanes and one beyond the leaving
      // lanes, with opposite orientations. At the end of a road driven on the right with lane 0 at
      // t = 0 and 3.5 of lanes each way, they stand at t = -4.5 and 4.5.
      if (group.kind == kPedestrianGroup) {
        addSignalHead(road, e.atStart, besideLanes(lo, side, wa, kPedestrianBeyond), o,
                      "Pedestrian light", group.name, "1000002", 1.6, 0.6, groupSignals[g],
                      ex.nextSignalId, ex.stats);
        addSignalHead(road, e.atStart, besideLanes(lo, -side, wl, kPedestrianBeyond), o2,
                      "Pedestrian light", group.name, "1000002", 1.6, 0.6, groupSignals[g],
                      ex.nextSignalId, ex.stats);
        continue;
      }
      // Checked after the pedestrian case, so a road that only leaves the junction still gets its
      // pedestrian lights but no vehicle or bicycle light.
      if (arriving.empty()) continue;
      const bool bicycle = group.kind == kBicycleGroup;
      OSignal& head =
          addSignalHead(road, e.atStart, besideLanes(lo, side, wa, kSignBeyondLanes), o,
                        bicycle ? "Bicycle light" : "Traffic light", group.name, "1000001",
                        bicycle ? 1.8 : 2.5, 0.9, groupSignals[g], ex.nextSignalId, ex.stats);
      // A bicycle light never becomes the lead signal of its approach and gets no lane limits.
      if (bicycle) continue;
      // Ranks how well a head stands for its whole approach: 2 without turn bits, 1 when the turns
      // include straight on, 0 when they do not. A left-only head thus gives way to one for
      // straight and right.
      const int32_t rank = group.turns == 0 ? 2 : (group.turns & TurnStraight) ? 1 : 0;
      const auto lead = leadSignal.find(r);
      // The comparison is strict, so among heads of equal rank the first group in the program
      // keeps the lead.
      if (lead == leadSignal.end() || lead->second.second < rank) leadSignal[r] = {head.id, rank};
      if (group.turns == 0) continue;
      for (const JunctionArm& arm : arms) {
        if (arm.road != r) continue;
        std::vector<int32_t> lanes;
        for (const int32_t lane : arm.lanesIn) {
          if (lane < 0 || size_t(lane) >= road.laneIds.size()) continue;
          // One shared turn is enough: a lane for straight and right belongs to a right-turn group
          // as well as to a straight one.
          if (laneTurnMask(ex.network, ex.cache, node.id, r, lane) & group.turns)
            lanes.push_back(road.laneIds[size_t(lane)]);
        }
        // The head is limited to the matching lanes only when they are fewer than the arm's
        // incoming lanes. With three lanes in and two matching, validity lists those two; with all
        // three matching it stays as it was.
        if (lanes.size() < arm.lanesIn.size()) head.validity = lanes;
      }
    }
  }
}

// Signs, or lights without a program, at the approaches of a junction;
// the lights' ids in approach order and by map road.
void approachSigns(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                   std::vector<int32_t>& phaseSignals, std::map<uint32_t, int32_t>& roadSignal) {
  const int32_t control = node.control;
  for (const NodeEnd& e : ends) {
    const std::vector<OLaneRef> arriving = arrivingLanes(ex.roads, e);
    if (arriving.empty()) continue;
    ORoad& road = ex.roads[size_t(e.index)];
    const int32_t rule = resolveApproachRule(ex.network, ex.cache, node.id, road.mapRoad);
    // At a priority junction only rules 2 and 3 call for a sign. Skipping here, before
    // nextSignalId is advanced, uses up no id.
    if (control == ControlPriority && rule != 2 && rule != 3) continue;
    OSignal sig = approachSign(road, e.atStart, sumWidths(arriving), ex.nextSignalId++);
    // Rule 3 means a stop sign unless the junction has lights, and an all-way stop gives one
    // whatever the rule. The other approaches without lights that get this far give way.
    if (control == ControlAllWayStop || (control != ControlSignals && rule == 3)) {
      sig.name = "Stop";
      sig.type = "206";
    } else if (control != ControlSignals) {
      sig.name = "Give way";
      sig.type = "205";
    } else {
      sig.name = "Traffic light";
      sig.type = "1000001";
      sig.dynamic = true;
      sig.zOffset = 2.5;
      sig.height = 0.9;
      sig.width = 0.3;
      // Both lists take the id before sig is moved into the road below. The order of phaseSignals
      // becomes the order of the record's signalIds and of the states in each phase.
      phaseSignals.push_back(sig.id);
      roadSignal[road.mapRoad] = sig.id;
    }
    road.signals.push_back(std::move(sig));
    ++ex.stats.signals;
  }
}

// One controller per program group with heads, and the controller record.
void programControllers(OdrExport& ex, const SignalProgram& program,
                        const std::vector<std::vector<int32_t>>& groupSignals,
                        const std::map<uint32_t, std::pair<int32_t, int32_t>>& leadSignal,
                        OdrJunction& junction, const std::string& prefix, OdrController& rec,
                        std::map<int32_t, int32_t>& groupController) {
  // Approaches come out in order of map road id, each with the head that programHeads ranked
  // highest there.
  for (const auto& [road, lead] : leadSignal) rec.approaches.push_back({road, lead.first});
  rec.offset = program.offset;
  for (size_t g = 0; g < program.groups.size(); ++g) {
    const int32_t lamps = program.groups[g].kind == kPedestrianGroup ? 2 : 3;
    // Lists the heads group by group, with one lamps entry for each id. The phases below rely on
    // this order.
    for (const int32_t id : groupSignals[g]) {
      rec.signalIds.push_back(id);
      rec.lamps.push_back(lamps);
    }
  }
  for (const SignalStage& stage : program.stages) {
    OdrPhase phase;
    phase.name = stage.name;
    phase.duration = stage.duration;
    phase.actuated = stage.actuated;
    for (size_t g = 0; g < program.groups.size(); ++g) {
      // A stage with fewer states than there are groups shows red to the rest.
      const char* state = g < stage.states.size() ? stateText(stage.states[g]) : "red";
      // Repeats the group's state once for each of its heads, so that states[i] belongs to
      // signalIds[i]. Groups with heads {10, 11} and {12} in a stage of green and red give green,
      // green, red.
      phase.states.insert(phase.states.end(), groupSignals[g].size(), state);
    }
    rec.phases.push_back(std::move(phase));
  }
  for (size_t g = 0; g < program.groups.size(); ++g) {
    // A group without heads takes no controller id and stays out of groupController, which
    // writeProgramGroups then shows as -1.
    if (groupSignals[g].empty()) continue;
    const int32_t id = ex.nextControllerId++;
    controllerText(ex, id, prefix + " " + program.groups[g].name, groupSignals[g]);
    groupController[int32_t(g)] = id;
    controllerReference(junction, id, int32_t(g));
  }
}

// One controller per phase group of lights (the node's phases, or one a
// light), and the controller record.
void phaseControllers(OdrExport& ex, const Node& node, const std::vector<int32_t>& phaseSignals,
                      const std::map<uint32_t, int32_t>& roadSignal, OdrJunction& junction,
                      const std::string& prefix, OdrController& rec) {
  // Reached for junctions with signs only as well; both signal lists are then empty and no
  // controller comes of it.
  for (const auto& [road, id] : roadSignal) rec.approaches.push_back({road, id});
  rec.offset = node.signalOffset;
  rec.signalIds = phaseSignals;
  struct PhaseGroup {
    std::vector<int32_t> lights;
    double green, yellow, allRed;
  };
  std::vector<PhaseGroup> groups;
  // Without phases on the node each light gets a turn alone, 25 + 3 + 2 = 30 long, so four lights
  // make a cycle of 120.
  if (node.phases.empty()) {
    for (const int32_t id : phaseSignals) groups.push_back({{id}, 25.0, 3.0, 2.0});
  } else {
    for (const SignalPhase& p : node.phases) {
      PhaseGroup g{{}, p.green, p.yellow, p.allRed};
      for (const uint32_t r : p.roads) {
        const auto it = roadSignal.find(r);
        if (it != roadSignal.end()) g.lights.push_back(it->second);
      }
      // A phase is kept even when none of its roads has a light. Its time still passes with every
      // light red, and the phases after it keep their numbers.
      groups.push_back(std::move(g));
    }
  }
  for (size_t j = 0; j < groups.size(); ++j) {
    const PhaseGroup& g = groups[j];
    const std::pair<const char*, double> times[] = {
        {"green", g.green}, {"yellow", g.yellow}, {"allred", g.allRed}};
    for (const auto& [what, duration] : times) {
      // Written as a negated comparison so that a NaN duration is dropped together with zero and
      // negative ones.
      if (!(duration > 0.0)) continue;
      OdrPhase phase;
      phase.name = "phase" + std::to_string(j) + "_" + what;
      phase.duration = duration;
      // In the all-red part the phase's own lights show red too; in the other parts the state's
      // name is also the part's name.
      const std::string own = std::string(what) == "allred" ? "red" : what;
      // Goes through all lights in signalIds order, not just the phase's own, since each phase
      // must give a state for every signal of the record.
      for (const int32_t id : phaseSignals) {
        const bool in = std::find(g.lights.begin(), g.lights.end(), id) != g.lights.end();
        phase.states.push_back(in ? own : "red");
      }
      rec.phases.push_back(std::move(phase));
    }
  }
  for (size_t j = 0; j < groups.size(); ++j) {
    // Numbers may skip: if phase 1 has no lights, the controllers are named for phases 0 and 2 and
    // carry those sequences.
    if (groups[j].lights.empty()) continue;
    const int32_t id = ex.nextControllerId++;
    controllerText(ex, id, prefix + " phase " + std::to_string(j), groups[j].lights);
    controllerReference(junction, id, int32_t(j));
  }
}

}  // namespace

void addMarkingSignal(OdrExport& ex, ORoad& record, const MeshTag& tag, const TagMeasure& m) {
  OSignal sig;
  if (tag.kind == kStopLineTag) {
    sig.name = "Stop line";
    sig.type = "294";
  } else if (tag.kind == kYieldLineTag) {
    sig.name = "Give-way line";
    sig.type = "341";
  } else if (tag.kind == kArrowTag) {
    sig.name = "Arrow";
    sig.type = "297";
    // Name and text grow together in the fixed order left, straight, right: an arrow for left and
    // straight becomes "Arrow left straight" with text "LS".
    if (tag.turns & TurnLeft) sig.name += " left", sig.text += "L";
    if (tag.turns & TurnStraight) sig.name += " straight", sig.text += "S";
    if (tag.turns & TurnRight) sig.name += " right", sig.text += "R";
  } else {
    // Tags of other kinds leave before an id is taken, so they make no gap in the numbering.
    return;
  }
  sig.id = ex.nextSignalId++;
  sig.s = m.s;
  sig.t = m.t;
  sig.orientation = m.orientation;
  sig.zOffset = 0.0;
  sig.height = 0.0;
  sig.width = m.width;
  // Lane 0 means that no single lane was measured, and the marking then carries no lane limit.
  if (m.lane != 0) sig.validity.push_back(m.lane);
  record.signals.push_back(std::move(sig));
  ++ex.stats.signals;
}

void addCatalogueSigns(OdrExport& ex, const OdrStretch& stretch, ORoad& record) {
  const std::vector<SignKind>& kinds = signKinds();
  // s in the record counts plan length from the start of the written stretch, so the plan length
  // up to s0 is taken off each sign.
  const double p0 = stretch.plan.toPlan(stretch.s0);
  for (const Sign& sign : ex.network.signs) {
    if (sign.road != stretch.road.id || sign.kind < 0 || size_t(sign.kind) >= kinds.size())
      continue;
    const SignKind& kind = kinds[size_t(sign.kind)];
    OSignal sig;
    sig.id = 0;  // numbered once every other signal has its id
    sig.name = kind.name;
    sig.type = kind.odrType;
    sig.subtype = kind.odrSubtype;
    // The clamp moves a sign outside the written stretch to its nearer end. It needs the final
    // record.length, so the reference line must be fitted before this runs.
    sig.s = std::clamp(stretch.plan.toPlan(sign.s) - p0, 0.0, record.length);
    // A sign on the part a roundabout's mouth cut away stands at the new mouth.
    const double off = std::max(stretch.s0 - double(sign.s), double(sign.s) - stretch.s1);
    // off is positive only for a sign outside the stretch. With s0 at 12 and a cut of 4, a sign at
    // 9 is off by 3 and noted; one at 5 is off by 7, more than the cut explains, and moves without
    // a note.
    if (off > 0.05 && off <= std::max(stretch.cutStart, stretch.cutEnd) + 0.05)
      ex.stats.notes.push_back(
          formatText("road %u: %s sign %u moves %.1f m to where the "
                     "roundabout's mouth moved out along the road",
                     stretch.road.id, kind.name.c_str(), sign.id, off));
    // The map's lateral grows to the right and t to the left, so a lateral of 4 becomes t = -4.
    sig.t = -double(sign.lateral);
    sig.orientation = sign.facing > 0 ? "+" : "-";
    if (kind.hasValue) {
      sig.value = sign.value;
      sig.unit = "km/h";
    }
    sig.dynamic = kind.shape == kSignalHeadShape;
    // Heights are the single-precision values the sign meshes use.
    if (kind.shape == kSignalHeadShape) {
      const float h = 1.1f;
      sig.height = h;
      // zOffset lies half the height below the centre: 2.6 - 0.55 = 2.05 for a head, and 2.15 -
      // 0.4 = 1.75 for a plate in the other branch.
      sig.zOffset = 2.6f - h / 2.0f;
      sig.width = 0.35;
    } else {
      const float h = 0.8f;
      sig.height = h;
      sig.zOffset = 2.15f - h / 2.0f;
      sig.width = 0.8f;
    }
    record.signals.push_back(std::move(sig));
  }
}

void numberRemainingSignals(OdrExport& ex) {
  for (ORoad& road : ex.roads)
    for (OSignal& sig : road.signals)
      if (sig.id == 0) {
        // Id 0 marks a signal still to be numbered. It is counted in the statistics here, as
        // addCatalogueSigns does not count it.
        sig.id = ex.nextSignalId++;
        ++ex.stats.signals;
      }
}

void addRoundaboutArmSigns(OdrExport& ex, const NodeEnd& end) {
  const std::vector<OLaneRef> arriving = arrivingLanes(ex.roads, end);
  // An arm that only leads out of the ring gets no signs and uses no ids.
  if (arriving.empty()) return;
  ORoad& road = ex.roads[size_t(end.index)];
  OSignal giveWay = approachSign(road, end.atStart, sumWidths(arriving), ex.nextSignalId++);
  giveWay.name = "Give way";
  giveWay.type = "205";
  // Copied before giveWay is moved away, so both signs share s, t and orientation.
  OSignal ring = giveWay;
  ring.id = ex.nextSignalId++;
  ring.name = "Roundabout";
  ring.type = "215";
  ring.zOffset = 1.0;
  road.signals.push_back(std::move(giveWay));
  road.signals.push_back(std::move(ring));
  ex.stats.signals += 2;
}

void addJunctionSignals(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                        OdrJunction& junction) {
  const int32_t control = node.control;
  // Two roads meeting are a mere joint, so fewer than three ends get no signals whatever the
  // control says.
  if (ends.size() < 3 || (control != ControlPriority && control != ControlSignals &&
                          control != ControlAllWayStop && control != ControlYield))
    return;
  const SignalProgram& program = node.program;
  // A program lacking groups or stages cannot run, and the junction then falls back to the node's
  // phases.
  const bool usesProgram = control == ControlSignals && program.enabled &&
                           !program.groups.empty() && !program.stages.empty();
  // One list for each program group, made beforehand because programHeads and programControllers
  // index it by group number.
  std::vector<std::vector<int32_t>> groupSignals(usesProgram ? program.groups.size() : 0);
  std::map<int32_t, int32_t> groupController;
  std::map<uint32_t, std::pair<int32_t, int32_t>> leadSignal;
  std::vector<int32_t> phaseSignals;
  std::map<uint32_t, int32_t> roadSignal;
  std::map<uint32_t, NodeEnd> endOf;
  // Groups, phases and detectors name map roads, while ends refer to positions in ex.roads; this
  // map leads from one to the other.
  for (const NodeEnd& e : ends) endOf[ex.roads[size_t(e.index)].mapRoad] = e;

  if (usesProgram)
    programHeads(ex, node, endOf, groupSignals, leadSignal);
  else
    approachSigns(ex, node, ends, phaseSignals, roadSignal);

  OdrController rec;
  rec.junction = junction.id;
  rec.node = node.id;
  const std::string prefix = "junction " + std::to_string(junction.id);
  if (usesProgram)
    programControllers(ex, program, groupSignals, leadSignal, junction, prefix, rec,
                       groupController);
  else
    phaseControllers(ex, node, phaseSignals, roadSignal, junction, prefix, rec);
  // Junctions with signs only end here with no signal ids, and their record is dropped even if the
  // node's phases filled in some timing.
  if (!rec.signalIds.empty()) ex.stats.controllers.push_back(std::move(rec));
  // Must follow programControllers, which fills the groupController that the group elements refer
  // to.
  if (usesProgram) writeSignalProgram(ex, endOf, node, junction, groupController);
}

}  // namespace tarvane
