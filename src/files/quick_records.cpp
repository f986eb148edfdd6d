/*
 * Reads one road, node or pier from a flat tape of JSON events into the model's structs, and
 * returns false when a record holds something it does not cover, leaving that to the full reader.
 * quickRoad, quickNode and quickPier start from default values and call forEachMember, which
 * matches keys against a table and hands the listed ones to a switch that converts the value. The
 * enum beside a table numbers its keys, and the same numbers are the bits of seen, by which
 * required keys are checked at the end. A false result can leave the output half filled.
 */
#include "files/quick_records.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "files/json_internal.h"
#include "files/profile_json.h"
#include "model/enums.h"

namespace tarvane {

namespace {

using Kind = JsonTape::Kind;
using Event = JsonTape::Event;

// ---- Values, converted as the library's reader converts them ----------------

// The number or boolean as the library holds it; false for any other kind.
bool numberValue(const Event& e, Json& v) {
  // Booleans pass as numbers, so takeF32, takeI32 and takeU32 accept true, whereas takeBool
  // refuses 1. Strings, null and containers are refused.
  switch (e.kind) {
    case Kind::Integer:
      v = Json(e.integer);
      return true;
    case Kind::Unsigned:
      v = Json(e.unsigned_);
      return true;
    case Kind::Float:
      v = Json(e.real);
      return true;
    case Kind::Boolean:
      v = Json(e.boolean);
      return true;
    default:
      return false;
  }
}

// Null would take the key's default: rare enough to leave to the full reader,
// as a value beyond the float range, which it refuses.
bool takeF32(const Event& e, float& out) {
  Json v;
  if (!numberValue(e, v)) return false;
  const float f = jsonToFloat(v);
  if (!std::isfinite(f)) return false;
  // The output is written only after both tests, so a refused value leaves the default in place.
  out = f;
  return true;
}

bool takeI32(const Event& e, int32_t& out) {
  Json v;
  if (!numberValue(e, v)) return false;
  out = jsonI32(v);
  return true;
}

bool takeU32(const Event& e, uint32_t& out) {
  Json v;
  if (!numberValue(e, v)) return false;
  out = jsonU32(v);
  return true;
}

bool takeBool(const Event& e, bool& out) {
  // No conversion from numbers: a flag written as 0 or 1 sends the record to the full reader.
  if (e.kind != Kind::Boolean) return false;
  out = e.boolean;
  return true;
}

bool takeString(const JsonTape& tape, const Event& e, std::string& out) {
  if (e.kind != Kind::String) return false;
  out.assign(tape.text(e));
  return true;
}

// A point: an array of exactly three numbers.
bool takeVec3(const JsonTape& tape, size_t at, vec3& out) {
  // For a container, size is the index of its closing event. Three plain values sit at at + 1 to
  // at + 3, which puts the end at at + 4. A nested container could produce the same size, but
  // takeF32 then refuses it.
  if (tape[at].kind != Kind::Array || tape[at].size != at + 4) return false;
  return takeF32(tape[at + 1], out.x) && takeF32(tape[at + 2], out.y) &&
         takeF32(tape[at + 3], out.z);
}

// A list the full reader takes as none: null or an empty array.
bool noList(const JsonTape& tape, size_t at) {
  const Event& e = tape[at];
  return e.kind == Kind::Null || (e.kind == Kind::Array && e.size == at + 1);
}

// Calls take(element index) for each element of the list at `at` (null is
// none, as for the full reader); false when it is something else or take
// gives up. `count` receives the number of elements first.
template <class Take>
bool forEachElement(const JsonTape& tape, size_t at, Take&& take, size_t* count = nullptr) {
  // Null leaves count untouched, so callers set it to 0 beforehand.
  if (tape[at].kind == Kind::Null) return true;
  if (tape[at].kind != Kind::Array) return false;
  const size_t end = tape[at].size;
  // The extra walk lets a caller reserve memory, or refuse a list that is too long, before the
  // first element is read.
  if (count) {
    *count = 0;
    for (size_t i = at + 1; i < end; i = tape.next(i)) ++*count;
  }
  for (size_t i = at + 1; i < end; i = tape.next(i))
    if (!take(i)) return false;
  return true;
}

// Calls field(key's index in `keys`, value index) for each member of the
// object at `at` whose key is listed; other keys are passed over, as the
// full reader passes them over. A listed key that comes twice makes it give
// up (the library keeps the last). `seen` receives the listed keys found.
template <size_t N, class Field>
bool forEachMember(const JsonTape& tape, size_t at, const std::string_view (&keys)[N],
                   Field&& field, uint64_t& seen) {
  // Each key needs its own bit in the 64 of seen.
  static_assert(N <= 64);
  seen = 0;
  if (tape[at].kind != Kind::Object) return false;
  const size_t end = tape[at].size;
  // The key is at i and its value at i + 1; next(i + 1) steps over the whole value, nested content
  // included, to the following key.
  for (size_t i = at + 1; i < end; i = tape.next(i + 1)) {
    const std::string_view key = tape.text(tape[i]);
    size_t k = 0;
    while (k < N && keys[k] != key) ++k;
    if (k == N) continue;
    if (seen & (uint64_t(1) << k)) return false;
    seen |= uint64_t(1) << k;
    // Fields arrive in the order of the record, not of the table, so a value that depends on
    // another key has to be put aside until the loop is over, as takeProfile and quickNode do.
    if (!field(k, i + 1)) return false;
  }
  return true;
}

// With seen = 0b101, keys 0 and 2 were found and key 1 was not.
constexpr bool has(uint64_t seen, size_t key) { return (seen >> key) & 1; }

// ---- Lane profiles ------------------------------------------------------------

enum LaneKey : size_t {
  kLaneType,
  kLaneWidth,
  kLaneDir,
  kLaneHeight,
  kLaneArrows,
  kLaneStopLine,
  kLaneCrosswalk,
  kLaneLightsLeft,
  kLaneLightsRight,
  kLaneTreesLeft,
  kLaneTreesRight,
  kLaneTurns,
  kLaneSpeed,
};
// Must list the names in the order of LaneKey. The assertion below compares only the number of
// entries, so two swapped names would still compile and send values to the wrong fields. The same
// holds for the other key tables.
constexpr std::string_view kLaneKeys[] = {
    "type",       "width",       "dir",       "height",     "arrows", "stopLine", "crosswalk",
    "lightsLeft", "lightsRight", "treesLeft", "treesRight", "turns",  "speed"};
static_assert(std::size(kLaneKeys) == kLaneSpeed + 1, "one key per name");

// The caller passes a lane already filled from the defaults; a key that is absent leaves its field
// as it was. That is why seen is not looked at afterwards: no lane key is required.
bool takeLane(const JsonTape& tape, size_t at, ProfileLane& lane) {
  int32_t number = 0;
  uint64_t seen = 0;
  return forEachMember(
      tape, at, kLaneKeys,
      [&](size_t key, size_t v) {
        const Event& e = tape[v];
        switch (key) {
          case kLaneType:
            if (e.kind != Kind::String) return false;
            lane.type = laneTypeIndex(tape.text(e));
            return true;
          case kLaneWidth:
            return takeF32(e, lane.width);
          case kLaneDir:
            if (!takeI32(e, number)) return false;
            // Out of range values are pulled in rather than refused: 5 becomes 1 and -7 becomes
            // -1.
            lane.dir = std::clamp(number, -1, 1);
            return true;
          case kLaneHeight:
            return takeF32(e, lane.height);
          case kLaneArrows:
            return takeBool(e, lane.arrows);
          case kLaneStopLine:
            return takeBool(e, lane.stopLine);
          case kLaneCrosswalk:
            return takeBool(e, lane.crosswalk);
          case kLaneLightsLeft:
            return takeBool(e, lane.lightsLeft);
          case kLaneLightsRight:
            return takeBool(e, lane.lightsRight);
          case kLaneTreesLeft:
            return takeBool(e, lane.treesLeft);
          case kLaneTreesRight:
            return takeBool(e, lane.treesRight);
          case kLaneTurns:
            if (!takeI32(e, number)) return false;
            // Keeps the low eight bits, so 257 becomes 1.
            lane.turns = static_cast<uint8_t>(number & 0xFF);
            return true;
          default:
            // Speed has no case label of its own. A key added to LaneKey without a case would land
            // here and overwrite the speed.
            return takeF32(e, lane.speed);
        }
      },
      seen);
}

// The last four must stay together and in this order, because takeProfile uses their distance from
// kProfileEaseA as an index into later.
enum ProfileKey : size_t {
  kProfileName,
  kProfileLanes,
  kProfileMarks,
  kProfileOffset,
  kProfilePin,
  // Read once the lanes are known: they must fit the boundaries.
  kProfileEaseA,
  kProfileEaseB,
  kProfileShape,
  kProfileSpans,
};
constexpr std::string_view kProfileKeys[] = {"name",  "lanes", "marks", "offset", "pin",
                                             "easeA", "easeB", "shape", "spans"};
static_assert(std::size(kProfileKeys) == kProfileSpans + 1, "one key per name");

enum EaseKey : size_t { kEaseA, kEaseLen, kEaseD, kEaseGore };
constexpr std::string_view kEaseKeys[] = {"a", "len", "d", "gore"};
static_assert(std::size(kEaseKeys) == kEaseGore + 1, "one key per name");

// An ease whose offsets do not match the boundaries keeps only a and gore.
bool takeEase(const JsonTape& tape, size_t at, size_t boundaries, ProfileEase& e) {
  uint64_t seen = 0;
  const bool read = forEachMember(
      tape, at, kEaseKeys,
      [&](size_t key, size_t v) {
        switch (key) {
          case kEaseA:
            return takeF32(tape[v], e.a);
          case kEaseLen:
            return takeF32(tape[v], e.len);
          case kEaseD:
            // Null is refused here, as by the full reader.
            return tape[v].kind == Kind::Array && forEachElement(tape, v, [&](size_t x) {
                     return takeF32(tape[x], e.d.emplace_back());
                   });
          default:
            return takeF32(tape[v], e.gore);
        }
      },
      seen);
  if (!read) return false;
  // Three lanes have four boundaries, so d needs exactly four offsets. With another number the
  // length goes to 0 together with the list, while the record as a whole is still accepted.
  if (e.d.size() != boundaries) {
    e.len = 0.0f;
    e.d.clear();
  }
  return true;
}

// Per-boundary lists of points, each an array of `least` to `most` numbers
// read by take(point index, item); each list sorted by `key`, and all
// dropped when they do not match the boundaries.
template <class T, class Take, class Key>
bool takeBoundaryLists(const JsonTape& tape, size_t at, size_t boundaries, size_t least,
                       size_t most, std::vector<std::vector<T>>& lists, Take&& take, Key&& key) {
  const bool read = forEachElement(tape, at, [&](size_t boundary) {
    // The list is added before its content is read, so a boundary given as null or as an empty
    // array still counts, and the lists after it keep their positions.
    std::vector<T>& list = lists.emplace_back();
    return forEachElement(tape, boundary, [&](size_t point) {
      // Counts events between the brackets, which equals the number of items when they are plain
      // values; nested ones are refused by the take functions. The figure means something only for
      // an array, hence the kind test beside it.
      const size_t n = tape[point].size - point - 1;
      if (tape[point].kind != Kind::Array || n < least || n > most) return false;
      return take(point, list.emplace_back());
    });
  });
  if (!read) return false;
  // The sort keys come from takeF32 and are therefore finite, which the comparison needs to give a
  // consistent order. Points with equal keys stay in the order of the record.
  for (std::vector<T>& list : lists)
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return key(a) < key(b); });
  // A wrong number of lists drops them without refusing the profile: with four boundaries, three
  // lists leave none.
  if (lists.size() != boundaries) lists.clear();
  return true;
}

// A width point: [s, offset] or [s, offset, shape].
bool takeWidthPoint(const JsonTape& tape, size_t at, WidthPoint& w) {
  // takeBoundaryLists has already made sure of two or three items, so these reads and the one at
  // at + 3 stay within the array or on its closing event.
  if (!takeF32(tape[at + 1], w.s) || !takeF32(tape[at + 2], w.offset)) return false;
  // With two items the closing event is at at + 3, and the shape keeps its default.
  if (tape[at + 3].kind == Kind::EndArray) return true;
  int32_t shape = 0;
  if (!takeI32(tape[at + 3], shape)) return false;
  w.shape = static_cast<uint8_t>(std::clamp(shape, 0, 3));
  return true;
}

// A mark span: [s0, s1, mark].
bool takeMarkSpan(const JsonTape& tape, size_t at, MarkSpan& m) {
  if (!takeF32(tape[at + 1], m.s0) || !takeF32(tape[at + 2], m.s1) ||
      !takeI32(tape[at + 3], m.mark))
    return false;
  // An unknown mark number is moved to the nearest valid one, as in the profile's marks list.
  m.mark = std::clamp(m.mark, 0, kMarkingCount - 1);
  return true;
}

// Lanes, ease offsets, width points and spans are appended to what p already holds, so the default
// profile must come without them. Ease, shape and spans are read in a second step, because the
// record may name them before its lanes.
bool takeProfile(const JsonTape& tape, size_t at, const QuickDefaults& defaults, Profile& p) {
  p.marks.clear();  // the defaults hold those fitted to no lanes
  int32_t pin = -1;
  size_t later[4] = {};  // eases, width points and spans: their value's index
  uint64_t seen = 0;
  const bool read = forEachMember(
      tape, at, kProfileKeys,
      [&](size_t key, size_t v) {
        switch (key) {
          case kProfileName:
            return takeString(tape, tape[v], p.name);
          case kProfileLanes: {
            size_t count = 0;
            return forEachElement(
                tape, v,
                [&](size_t lane) {
                  // This throws instead of returning false, so an overlong list ends the reading
                  // altogether rather than falling back to the full reader. The count is known
                  // before the first lane, so nothing has been reserved by then.
                  if (count > kMaxProfileLanes) throw TooManyLanes();
                  // True only for the first lane, so the memory is reserved once.
                  if (p.lanes.empty()) p.lanes.reserve(count);
                  return takeLane(tape, lane, p.lanes.emplace_back(defaults.lane));
                },
                &count);
          }
          case kProfileMarks: {
            size_t count = 0;
            return forEachElement(
                tape, v,
                [&](size_t m) {
                  int32_t mark = 0;
                  if (!takeI32(tape[m], mark)) return false;
                  if (p.marks.empty()) p.marks.reserve(count + 1);
                  p.marks.push_back(std::clamp(mark, 0, kMarkingCount - 1));
                  return true;
                },
                &count);
          }
          case kProfileOffset:
            return takeF32(tape[v], p.offset);
          case kProfilePin:
            return takeI32(tape[v], pin);
          default:
            // Only the position is kept. It stays valid because the tape is const here and is not
            // changed between the two steps.
            later[key - kProfileEaseA] = v;
            return true;
        }
      },
      seen);
  if (!read) return false;
  // Has to wait for the lane count. With 3 lanes a pin of 7 becomes 3, and a missing one stays -1.
  p.pin = std::clamp(pin, -1, static_cast<int32_t>(p.lanes.size()));
  const size_t boundaries = p.lanes.size() + 1;
  // Index 0 is the opening event of the road itself, so a value's index is never 0 and 0 can stand
  // for an absent key.
  if (later[0] && !takeEase(tape, later[0], boundaries, p.easeA)) return false;
  if (later[1] && !takeEase(tape, later[1], boundaries, p.easeB)) return false;
  if (later[2] && !takeBoundaryLists(
                      tape, later[2], boundaries, 2, 3, p.shape,
                      [&](size_t point, WidthPoint& w) { return takeWidthPoint(tape, point, w); },
                      [](const WidthPoint& w) { return w.s; }))
    return false;
  if (later[3] && !takeBoundaryLists(
                      tape, later[3], boundaries, 3, 3, p.spans,
                      [&](size_t point, MarkSpan& m) { return takeMarkSpan(tape, point, m); },
                      [](const MarkSpan& m) { return m.s0; }))
    return false;
  // Comes last, when both lanes and marks are in; the marks list was taken at whatever length it
  // had.
  p.fitToLanes();
  return true;
}

// ---- Roads --------------------------------------------------------------------

enum RoadKey : size_t {
  kRoadId,
  kRoadA,
  kRoadB,
  kRoadProfile,
  kRoadCtrl,
  kRoadArrows,
  kRoadBank,
  kRoadBankMax,
  kRoadBankMode,
  kRoadCrosswalkA,
  kRoadCrosswalkB,
  kRoadLightModel,
  kRoadLightSpacing,
  kRoadLightsLeft,
  kRoadLightsRight,
  kRoadOffA,
  kRoadOffB,
  kRoadStopLineA,
  kRoadStopLineB,
  kRoadTreeModel,
  kRoadTreeSpacing,
  kRoadTreesLeft,
  kRoadTreesRight,
  kRoadPillars,
};
// The order follows RoadKey, not the alphabet or the order in a record; forEachMember finds a key
// wherever it stands.
constexpr std::string_view kRoadKeys[] = {
    "id",           "a",          "b",           "profile",    "ctrl",       "arrows",
    "bank",         "bankMax",    "bankMode",    "crosswalkA", "crosswalkB", "lightModel",
    "lightSpacing", "lightsLeft", "lightsRight", "offA",       "offB",       "stopLineA",
    "stopLineB",    "treeModel",  "treeSpacing", "treesLeft",  "treesRight", "pillars"};
static_assert(std::size(kRoadKeys) == kRoadPillars + 1, "one key per name");

// ---- Nodes --------------------------------------------------------------------

enum NodeKey : size_t {
  kNodeId,
  kNodePos,
  kNodeBindNode,
  kNodeBindWorld,
  kNodeControl,
  kNodeTrafficLights,
  kNodeCornerRadius,
  kNodeIslandRadius,
  kNodeRoundaboutRadius,
  kNodeSignalOffset,
  kNodeSplit,
  kNodeTrunk,
  kNodeManualLinks,
  // Lists the quick reader takes only when they are empty.
  kNodeBanned,
  kNodePhases,
  kNodeLinks,
  kNodeRules,
  // Left to the full reader.
  kNodeProgram,
};
// The names the quick reader cannot handle are listed on purpose. An unlisted key is passed over
// in silence, so leaving out "program" would lose that data instead of handing the node to the
// full reader.
constexpr std::string_view kNodeKeys[] = {
    "id",           "pos",          "bindNode",         "bindWorld",    "control", "trafficLights",
    "cornerRadius", "islandRadius", "roundaboutRadius", "signalOffset", "split",   "trunk",
    "manualLinks",  "banned",       "phases",           "links",        "rules",   "program"};
static_assert(std::size(kNodeKeys) == kNodeProgram + 1, "one key per name");

// ---- Piers --------------------------------------------------------------------

enum PierKey : size_t { kPierId, kPierLateral, kPierRoad, kPierS, kPierWidth };
constexpr std::string_view kPierKeys[] = {"id", "lateral", "road", "s", "width"};
static_assert(std::size(kPierKeys) == kPierWidth + 1, "one key per name");

}  // namespace

bool quickRoad(const JsonTape& tape, const QuickDefaults& defaults, Road& r, bool& pillars) {
  if (tape.empty()) return false;
  // Overwrites whatever r held, so a Road can be reused from one record to the next. Control
  // points and lanes are appended afterwards, which requires both lists to be empty in the default
  // road.
  r = defaults.road;
  // Stays true when the record does not mention pillars. The flag is returned beside the road
  // because it is not stored in it here.
  pillars = true;
  uint64_t seen = 0;
  const bool read = forEachMember(
      tape, 0, kRoadKeys,
      [&](size_t key, size_t v) {
        const Event& e = tape[v];
        switch (key) {
          case kRoadId:
            return takeU32(e, r.id);
          case kRoadA:
            return takeU32(e, r.a);
          case kRoadB:
            return takeU32(e, r.b);
          case kRoadProfile:
            return takeProfile(tape, v, defaults, r.profile);
          case kRoadCtrl: {
            size_t count = 0;
            return forEachElement(
                tape, v,
                [&](size_t p) {
                  // The size is fixed before the first point is added, so the reference handed to
                  // takeVec3 is not followed by repeated reallocations for long roads.
                  if (r.ctrl.empty()) r.ctrl.reserve(count);
                  return takeVec3(tape, p, r.ctrl.emplace_back());
                },
                &count);
          }
          case kRoadArrows:
            return takeBool(e, r.arrows);
          case kRoadBank:
            return takeF32(e, r.bank);
          case kRoadBankMax:
            return takeF32(e, r.bankMax);
          case kRoadBankMode:
            if (!takeI32(e, r.bankMode)) return false;
            // A mode outside 0 to BankFixed is moved to the nearer end, not refused.
            r.bankMode = std::clamp(r.bankMode, 0, int32_t(BankFixed));
            return true;
          case kRoadCrosswalkA:
            return takeBool(e, r.crosswalkA);
          case kRoadCrosswalkB:
            return takeBool(e, r.crosswalkB);
          case kRoadLightModel:
            return takeI32(e, r.lightModel);
          case kRoadLightSpacing:
            return takeF32(e, r.lightSpacing);
          case kRoadLightsLeft:
            return takeBool(e, r.lightsLeft);
          case kRoadLightsRight:
            return takeBool(e, r.lightsRight);
          case kRoadOffA:
            return takeF32(e, r.offA);
          case kRoadOffB:
            return takeF32(e, r.offB);
          case kRoadStopLineA:
            return takeBool(e, r.stopLineA);
          case kRoadStopLineB:
            return takeBool(e, r.stopLineB);
          case kRoadTreeModel:
            return takeI32(e, r.treeModel);
          case kRoadTreeSpacing:
            return takeF32(e, r.treeSpacing);
          case kRoadTreesLeft:
            return takeBool(e, r.treesLeft);
          case kRoadTreesRight:
            return takeBool(e, r.treesRight);
          default:
            return takeBool(e, pillars);
        }
      },
      seen);
  // Ids, ends and profile are required; the full reader names a missing one.
  return read && has(seen, kRoadId) && has(seen, kRoadA) && has(seen, kRoadB) &&
         has(seen, kRoadProfile);
}

bool quickNode(const JsonTape& tape, const QuickDefaults& defaults, Node& n) {
  if (tape.empty()) return false;
  n = defaults.node;
  // Points into the tape's text and is used up before the function returns, so no copy is made.
  std::string_view control;
  // Held back like control, since the two can come in either order and the choice between them
  // needs both.
  bool trafficLights = false;
  uint64_t seen = 0;
  const bool read = forEachMember(
      tape, 0, kNodeKeys,
      [&](size_t key, size_t v) {
        const Event& e = tape[v];
        switch (key) {
          case kNodeId:
            return takeU32(e, n.id);
          case kNodePos:
            return takeVec3(tape, v, n.pos);
          case kNodeBindNode:
            return takeU32(e, n.bindNode);
          case kNodeBindWorld:
            return takeString(tape, e, n.bindWorld);
          case kNodeControl:
            if (e.kind != Kind::String) return false;
            control = tape.text(e);
            return true;
          case kNodeTrafficLights:
            return takeBool(e, trafficLights);
          case kNodeCornerRadius:
            return takeF32(e, n.cornerRadius);
          case kNodeIslandRadius:
            return takeF32(e, n.islandRadius);
          case kNodeRoundaboutRadius:
            return takeF32(e, n.roundaboutRadius);
          case kNodeSignalOffset:
            return takeF32(e, n.signalOffset);
          case kNodeSplit:
            return takeBool(e, n.split);
          case kNodeTrunk:
            return takeU32(e, n.trunk);
          case kNodeManualLinks:
            return takeBool(e, n.manualLinks);
          case kNodeBanned:
          case kNodePhases:
          case kNodeLinks:
          case kNodeRules:
            // An empty list equals the default, so it can be passed without reading. One with
            // content makes the whole node go to the full reader.
            return noList(tape, v);
          default:
            // Reached only by kNodeProgram: its mere presence is enough to give up, even if the
            // value is null.
            return false;
        }
      },
      seen);
  // Only id and position are required; the other fields keep the values of the default node.
  if (!read || !has(seen, kNodeId) || !has(seen, kNodePos)) return false;
  // The control label wins over the older flag wherever the two stand in the record. With neither,
  // or with the flag false, the default node's control stays.
  if (!control.empty())
    n.control = junctionControlFromLabel(control);
  else if (trafficLights)
    n.control = ControlSignals;  // maps from before the control list
  return true;
}

bool quickPier(const JsonTape& tape, Pier& p) {
  if (tape.empty()) return false;
  // Piers take the struct's own initial values, which is why no QuickDefaults is passed in.
  p = Pier();
  uint64_t seen = 0;
  const bool read = forEachMember(
      tape, 0, kPierKeys,
      [&](size_t key, size_t v) {
        const Event& e = tape[v];
        switch (key) {
          case kPierId:
            return takeU32(e, p.id);
          case kPierLateral:
            return takeF32(e, p.lateral);
          case kPierRoad:
            return takeU32(e, p.road);
          case kPierS:
            return takeF32(e, p.s);
          case kPierWidth:
            return takeF32(e, p.width);
          default:
            // All five keys have a case above, so this answers only for a key added to the enum
            // later: the record is refused until a case exists for it.
            return false;
        }
      },
      seen);
  // A pier needs only its id; a missing road or width does not refuse the record.
  return read && has(seen, kPierId);
}

}  // namespace tarvane
