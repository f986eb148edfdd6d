/*
 * Turns a scenario into indented DSL 2.0 text, gathered in one string, and writes it next to an
 * OpenDRIVE map. The map has to be written first, because that fills the stats from which the text
 * takes its road and lane ids. One identifier is derived per actor, and the same list, indexed
 * like the actors, serves the declarations, start places, conditions and actions, so that
 * references match. What has no 2.0 form leaves a placeholder in the text and a line in the
 * caller's notes, which end up in the report.
 */
#include "openscenario/osc2_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "export/text_number.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_bundle.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

constexpr float kShortestAction = 0.1f;  // seconds: no 2.0 action lasts 0
constexpr int32_t kOsc2OdrMinor = 6;
const char* const kClosingNote = "OpenSCENARIO 2.0 is a draft translation: no 2.0 tool checked it";

// printf's fixed notation without a sign on a value that rounds to zero.
std::string decimals(double value, int places) {
  std::string text = fixedText(value, places);
  // The sign goes only if nothing but "-", "0" and "." is in the text: "-0.0" becomes "0.0", while
  // "-0.5" keeps its sign because of the 5.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// Plain ranges instead of std::isalnum, so the answer does not change with the locale and the
// bytes of a UTF-8 letter outside ASCII do not count.
bool asciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A text of the user's on one comment line: a line break would end the
// comment and make the rest a statement.
std::string flatText(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// Every line of the text as a comment line of its own.
void commentLines(std::string& out, const std::string& text) {
  // An empty text still gives one "# " line, since the loop writes before it tests for the end.
  size_t from = 0;
  for (;;) {
    const size_t end = text.find_first_of("\r\n", from);
    out += "# " + text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    out += '\n';
    if (end == std::string::npos) return;
    // A "\r\n" pair is skipped as one break; taken as two it would add an empty comment line
    // between the halves.
    from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void line(std::string& out, int indent, const std::string& text) {
  out.append(size_t(indent), ' ');
  out += text;
  out += '\n';
}

// A kind without a case of its own is declared as a plain vehicle, so every actor gets some type.
const char* actorType(int32_t kind) {
  switch (kind) {
    case kPedestrian:
      return "person";
    case kBicycle:
      return "cyclist";
    case kObstacle:
      return "stationary_object";
    case kTruck:
      return "truck";
    case kBus:
      return "bus";
    case kMotorbike:
      return "motorcycle";
    default:
      return "vehicle";
  }
}

// The identifier at index i belongs to the actor at index i, and no two are equal. Actors named
// "Car 1", "car-1" and "CAR 1" all reduce to "car_1" and come out as "car_1", "car_1_2" and
// "car_1_2_2".
std::vector<std::string> actorIdentifiers(const Scenario& scenario) {
  std::vector<std::string> ids;
  std::set<std::string> taken;
  for (const ScenarioActor& a : scenario.actors) {
    std::string id = oscIdentifier(a.ego ? "ego" : a.name);
    while (taken.count(id)) id += "_2";
    taken.insert(id);
    ids.push_back(id);
  }
  return ids;
}

// The 2.0 texts of one event's conditions, in order; notes gets what was
// not translated.
std::vector<std::string> conditionTexts(const ScenarioEvent& event,
                                        const std::vector<std::string>& ids,
                                        std::vector<std::string>& notes) {
  // One text is pushed per condition, translated or not, so the caller can join them without
  // looking at the kinds.
  std::vector<std::string> texts;
  for (const ScenarioCondition& c : event.when) {
    // An index outside the actor list falls back to the event's own actor, and then to "ego".
    const std::string s = oscActorName(ids, c.subject, event.actor);
    const std::string o = oscActorName(ids, c.other, event.actor);
    const std::string t1 = decimals(double(c.value), 1);
    const std::string t2 = decimals(double(c.value), 2);
    // Read by the two speed comparisons alone; the other kinds have their comparison fixed in the
    // text.
    const std::string rule = c.greater ? ">" : "<";
    switch (c.kind) {
      case kTriggerAtTime:
        texts.push_back("elapsed(" + t2 + "s)");
        break;
      case kTriggerCloserThan:
        texts.push_back("distance_between(" + s + ", " + o + ") < " + t1 + "m");
        break;
      case kTriggerAfterTravelling:
        texts.push_back(s + ".state.distance_travelled >= " + t1 + "m");
        break;
      case kTriggerTimeToCollision:
        texts.push_back("time_to_collision(" + s + ", " + o + ") < " + t2 + "s");
        break;
      case kTriggerTimeGap:
        texts.push_back("time_headway(" + s + ", " + o + ") < " + t2 + "s");
        break;
      case kTriggerRelativeSpeed:
        texts.push_back(s + ".state.speed - " + o + ".state.speed " + rule + " " +
                        oscSpeedText(c.value));
        break;
      case kTriggerSpeed:
        texts.push_back(s + ".state.speed " + rule + " " + oscSpeedText(c.value));
        break;
      case kTriggerCollides:
        texts.push_back("collision(" + s + ")");
        break;
      case kTriggerStandsStill:
        texts.push_back(s + ".state.speed < 0.1kph  # for " + t1 + "s");
        break;
      case kTriggerAfterEvent:
        // Has to match the label that openScenario2Text puts before each event, "e" and the index:
        // event 3 is waited on as "e3.end" or "e3.start".
        texts.push_back("e" + std::to_string(c.event) + (c.end ? ".end" : ".start"));
        break;
      default: {
        const std::string label = triggerKindName(c.kind);
        texts.push_back("true  # " + label + " (not translated)");
        notes.push_back("condition \"" + label + "\" is not translated");
      }
    }
  }
  return texts;
}

// The arguments of event k's lane change, counted from the lane its actor
// is in when it fires (where its last earlier change led, else its start
// lane) to the side its driver sees in that lane's direction of travel. A
// count other than one lane is written before the side.
std::string laneChangeArguments(const Network& network, const Scenario& scenario, int32_t k) {
  const ScenarioEvent& e = scenario.events[size_t(k)];
  const int32_t actor = e.actor < 1 ? 0 : e.actor;
  if (actor >= int32_t(scenario.actors.size())) return "lane_change_side!right";
  const ScenarioActor& who = scenario.actors[size_t(actor)];
  const Road* road = network.findRoad(who.road);
  // A missing road counts as having no lanes, so the test below returns early and the code after
  // it can use the road pointer.
  const int32_t count = road ? int32_t(road->profile.lanes.size()) : 0;
  auto onRoad = [count](int32_t lane) { return lane >= 0 && lane < count; };
  // Without two valid lanes the direction of travel is not looked up: the indices alone decide,
  // the lower one being left, and no count is written.
  if (!onRoad(who.lane) || !onRoad(e.lane))
    return e.lane < who.lane ? "lane_change_side!left" : "lane_change_side!right";
  int32_t from = who.lane;
  // Takes list order as the order of firing, and the last match wins: starting in lane 0 with
  // earlier changes to 1 and then 2, event k counts from lane 2.
  for (int32_t i = 0; i < k; ++i) {
    const ScenarioEvent& earlier = scenario.events[size_t(i)];
    if ((earlier.actor < 1 ? 0 : earlier.actor) == actor && earlier.action == kActionChangeLane &&
        onRoad(earlier.lane))
      from = earlier.lane;
  }
  // Lanes are listed from the left edge looking along s: a driver going
  // that way has the lower indices on the left.
  const bool along = road->laneDirection(from) * (who.reverse ? -1 : 1) > 0;
  // Positive means left for the driver. From lane 2 to lane 0 along s gives 2 and "2,
  // lane_change_side!left"; the same move by a driver going against s gives -2 and "2,
  // lane_change_side!right".
  const int32_t left = along ? from - e.lane : e.lane - from;
  const std::string side = left > 0 ? "lane_change_side!left" : "lane_change_side!right";
  const int32_t lanes = std::abs(left);
  return lanes == 1 ? side : std::to_string(lanes) + ", " + side;
}

// Writes event k's action at indent 16 with its modifiers at 20, which nests them under the event
// label that the caller wrote at 12. Indentation is the block structure of the language, so these
// numbers have to move together.
void actionLines(std::string& out, const Network& network, const Scenario& scenario, int32_t k,
                 const std::vector<std::string>& ids, std::vector<std::string>& notes) {
  const ScenarioEvent& e = scenario.events[size_t(k)];
  const std::string a = oscActorName(ids, e.actor, e.actor);
  // A duration of 0 or below is raised to the floor and reads "duration(0.10s)".
  const std::string duration =
      "duration(" + decimals(double(std::max(e.duration, kShortestAction)), 2) + "s)";
  switch (e.action) {
    case kActionChangeSpeed:
      line(out, 16, a + ".change_speed(" + oscSpeedText(e.target) + ") with:");
      line(out, 20, duration);
      return;
    case kActionChangeLane:
      line(out, 16, a + ".change_lane(" + laneChangeArguments(network, scenario, k) + ") with:");
      line(out, 20, duration);
      return;
    case kActionStop:
      line(out, 16, a + ".change_speed(0kph) with:");
      line(out, 20, duration);
      return;
    case kActionWalkAcross:
      line(out, 16, a + ".walk() with:");
      line(out, 20, "speed(" + oscSpeedText(e.target) + ")");
      return;
    case kActionKeepGap:
      line(out, 16, a + ".drive() with:");
      // The kind of gap picks both the name and the unit: a gap of 2 gives "keep_time_gap(car,
      // 2.0s)" or "keep_space_gap(car, 2.0m)".
      line(out, 20,
           std::string("keep_") + (e.timeGap ? "time" : "space") + "_gap(" +
               oscActorName(ids, e.other, e.actor) + ", " + decimals(double(e.gap), 1) +
               (e.timeGap ? "s" : "m") + ")");
      return;
    case kActionMoveSideways:
      line(out, 16, a + ".drive() with:");
      line(out, 20, "lateral(" + decimals(double(e.offset), 2) + "m, line: center)");
      line(out, 20, duration);
      return;
    default: {
      // The name lands behind a "#" in the text, so its line breaks have to go first. The bare
      // drive gives the event a statement even if it has no wait.
      const std::string name = flatText(scenario.eventName(k));
      line(out, 16, a + ".drive()  # " + name + ": not translated");
      notes.push_back("an action of event " + name + " is not translated");
    }
  }
}

}  // namespace

std::string oscIdentifier(const std::string& text) {
  std::string id;
  for (const char c : text)
    id += asciiAlnum(c) ? char(std::tolower(static_cast<unsigned char>(c))) : '_';
  // "2nd Car" becomes "a_2nd_car", as an identifier may not begin with a digit.
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(0, "a_");
  return id;
}

std::string oscSpeedText(float speed) {
  const float kph = speed * 3.6f;
  return decimals(double(kph), 1) + "kph";
}

// The list is indexed by actor, as actorIdentifiers builds it; with an empty list the answer is
// "ego".
std::string oscActorName(const std::vector<std::string>& ids, int32_t a, int32_t b) {
  if (a >= 0 && a < int32_t(ids.size())) return ids[size_t(a)];
  if (b >= 0 && b < int32_t(ids.size())) return ids[size_t(b)];
  return "ego";
}

std::string openScenario2Text(const Network& network, const GeoCache& cache,
                              const Scenario& scenario, const OdrStats& stats,
                              const std::string& odrFile, std::vector<std::string>& notes) {
  const std::vector<std::string> ids = actorIdentifiers(scenario);
  // Its plan lengths give s on the written roads, as the 1.x document's do.
  const XoscWriter places(network, cache, scenario, stats);
  std::string out;
  commentLines(out, scenario.name + ": exported by Tarvane as ASAM OpenSCENARIO DSL 2.0.");
  commentLines(out,
               "A draft translation of the scenario (the OpenSCENARIO 1.x export is the "
               "reference); the road network is " +
                   odrFile + ".");
  if (!scenario.notes.empty()) commentLines(out, scenario.notes);
  line(out, 0, "import osc.standard.all");
  line(out, 0, "");
  // The space after the prefix becomes "_", so "Cut In" gives "tarvane_cut_in". With the prefix a
  // name that begins with a digit needs no "a_".
  line(out, 0, "scenario " + oscIdentifier("tarvane " + scenario.name) + ":");
  line(out, 4, "map: map with:");
  std::string quoted;
  for (const char c : odrFile) {
    // A quote or backslash in the file name would otherwise end or alter the string literal.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  line(out, 8, "keep(it.map_file == \"" + quoted + "\")");
  for (size_t i = 0; i < scenario.actors.size(); ++i)
    line(out, 4, ids[i] + ": " + actorType(scenario.actors[i].kind));
  line(out, 0, "");
  // Serial puts the two blocks one after the other: the actors are placed within the first 0.1 s,
  // then the events begin.
  line(out, 4, "do serial:");
  line(out, 8, "start: parallel(duration: 0.1s):");
  for (size_t i = 0; i < scenario.actors.size(); ++i) {
    const ScenarioActor& actor = scenario.actors[i];
    const auto it = stats.roadMap.find(actor.road);
    // An actor whose road or lane was not written has no ids to refer to and gets no start lines.
    // The lane test also guards the index into laneIds below.
    if (it == stats.roadMap.end() || actor.lane < 0 ||
        actor.lane >= int32_t(it->second.laneIds.size()))
      continue;
    const OdrRoadRef& ref = it->second;
    // The place is held within the written road. The inner max keeps the upper bound from falling
    // below 0, which std::clamp does not allow.
    const double s =
        std::clamp(places.planS(actor.road, double(actor.s)), 0.0, std::max(ref.length, 0.0));
    const std::string position = "odr_position(road: " + std::to_string(ref.road) +
                                 ", lane: " + std::to_string(ref.laneIds[size_t(actor.lane)]) +
                                 ", s: " + decimals(s, 2) + "m)";
    if (actor.kind == kObstacle) {
      line(out, 12, ids[i] + ".place(position: " + position + ")");
      continue;
    }
    line(out, 12, ids[i] + (actor.kind == kPedestrian ? ".walk() with:" : ".drive() with:"));
    line(out, 16, "position(" + position + ", at: start)");
    line(out, 16, "speed(" + oscSpeedText(actor.speed) + ", at: start)");
  }
  // Without events the header is left out, as it would open a block with nothing in it.
  if (!scenario.events.empty()) line(out, 8, "events: parallel:");
  for (size_t k = 0; k < scenario.events.size(); ++k) {
    const ScenarioEvent& e = scenario.events[k];
    line(out, 12, "e" + std::to_string(k) + ": serial:");
    const std::vector<std::string> texts = conditionTexts(e, ids, notes);
    std::string joined;
    for (const std::string& t : texts)
      joined += (joined.empty() ? "" : e.any ? " or " : " and ") + t;
    if (!joined.empty()) line(out, 16, "wait " + joined);
    // A wait line of its own after the conditions, so the delay begins once they hold; without
    // conditions it is the only wait.
    if (e.delay > 0.0f) line(out, 16, "wait elapsed(" + decimals(double(e.delay), 2) + "s)");
    actionLines(out, network, scenario, int32_t(k), ids, notes);
  }
  return out;
}

bool exportOpenScenario2(const Network& network, const GeoCache& cache, const Scenario& scenario,
                         const std::string& path, std::string* error, ExportReport* report) {
  namespace fs = std::filesystem;
  // Tested before anything is written, so a refused path leaves no map behind.
  if (namesItsOwnMap(path, error)) return false;
  const std::string xodr = fs::path(path).replace_extension(".xodr").string();
  OdrOptions odr;
  odr.revMinor = kOsc2OdrMinor;
  OdrStats stats;
  // Fills stats, which both the notes and the text below read.
  if (!exportOpenDrive(network, cache, xodr, error, &stats, odr)) return false;
  // The places the text moves come first: the export job shows the first note.
  std::vector<std::string> notes;
  const std::string moved = joinedNotes(mouthMoveNotes(scenario, stats, true, &cache));
  if (!moved.empty()) notes.push_back(moved);
  // The map goes in by file name without its folder, so the pair can be moved together.
  const std::string text =
      openScenario2Text(network, cache, scenario, stats, fs::path(xodr).filename().string(), notes);
  if (!writeBundleFile(path, text, error)) return false;
  notes.push_back(kClosingNote);
  // The report is optional; without one the notes are dropped.
  if (report) {
    ExportReport found;
    found.notes = std::move(notes);
    report->takeCounts(found);
  }
  return true;
}

}  // namespace tarvane
