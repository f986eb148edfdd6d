#include "openscenario/xosc_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <new>
#include <string_view>

#include "diag/input_file.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/utf8_text.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

constexpr size_t kLongestName = 60;        // bytes of a scenario name
constexpr float kRouteStartReach = 3.0f;   // metres: a first waypoint nearer is the start itself
constexpr float kLateralSnapZero = 0.15f;  // metres: a start nearer its lane's centre is on it

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

std::string attrText(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

// Blanks in an entity name would not survive as an identifier of the model.
std::string actorNameOf(const std::string& written) {
  std::string name = repairUtf8(written);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// A binding path "event.<old>..." with the old index moved to its new one.
bool movedEventPath(std::string& path, const std::vector<int32_t>& newIndex) {
  static const std::string prefix = "event.";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t dot = path.find('.', prefix.size());
  const std::string number = path.substr(prefix.size(), dot - prefix.size());
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const size_t old = size_t(std::stoul(number));
  if (old >= newIndex.size()) return false;
  path =
      prefix + std::to_string(newIndex[old]) + (dot == std::string::npos ? "" : path.substr(dot));
  return true;
}

// Puts events written as <actor>_e<number> back in the order of their
// numbers; any other name, or two equal numbers, keeps the file's order.
void restoreEventOrder(Scenario& sc) {
  const size_t n = sc.events.size();
  if (n == 0) return;
  std::vector<uint64_t> numbers(n);
  for (size_t i = 0; i < n; ++i) {
    const ScenarioEvent& e = sc.events[i];
    const size_t at = e.name.find("_e");
    if (at == std::string::npos) return;
    const std::string owner =
        e.actor >= 0 && size_t(e.actor) < sc.actors.size() ? sc.actors[size_t(e.actor)].name : "";
    if (e.name.compare(0, at, owner) != 0 || at != owner.size()) return;
    const std::string digits = e.name.substr(at + 2);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;
    // A number too long for 64 bits is no event number of ours.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), numbers[i]);
    if (r.ec != std::errc()) return;
  }
  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return numbers[size_t(a)] < numbers[size_t(b)]; });
  for (size_t i = 1; i < n; ++i)
    if (numbers[size_t(order[i])] == numbers[size_t(order[i - 1])]) return;
  std::vector<int32_t> newIndex(n);
  std::vector<ScenarioEvent> sorted;
  sorted.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    newIndex[size_t(order[k])] = int32_t(k);
    sorted.push_back(std::move(sc.events[size_t(order[k])]));
  }
  sc.events = std::move(sorted);
  for (ScenarioEvent& e : sc.events)
    for (ScenarioCondition& c : e.when)
      if (c.kind == kTriggerAfterEvent && c.event >= 0 && size_t(c.event) < n)
        c.event = newIndex[size_t(c.event)];
  for (ScenarioBinding& b : sc.bindings) movedEventPath(b.field, newIndex);
}

}  // namespace

std::string repairUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

void OscImport::note(const std::string& text) {
  if (!notes) return;
  const std::string clean = repairUtf8(text);
  if (std::find(notes->begin(), notes->end(), clean) == notes->end()) notes->push_back(clean);
}

void OscImport::bindParameter(const std::string& name, const std::string& path) {
  const auto it = paramIndex.find(name);
  if (it == paramIndex.end()) return;
  scenario.bindings.push_back(ScenarioBinding{path, it->second});
}

int32_t OscImport::entityOf(const std::string& name) const {
  const auto it = entityIndex.find(name);
  return it != entityIndex.end() ? it->second : -1;
}

int32_t OscImport::otherEntity(const std::string& written, const std::string& who) {
  const int32_t other = entityOf(written);
  if (other < 0)
    note(who +
         (written.empty() ? " names no entity" : " names " + written + ", not an entity here") +
         ": left out.");
  return other;
}

int32_t OscImport::entityKind(const pugi::xml_node& object, std::string& catalog) {
  if (const pugi::xml_node ref = object.child("CatalogReference")) {
    const std::string entry = attrText(ref, "entryName");
    if (const ActorKind* kind = findActorKind(entry)) {
      catalog = kind->id;
      return kind->kind;
    }
    const std::string catalogName = attrText(ref, "catalogName");
    const std::string lower = lowerAscii(entry);
    if (catalogName.find("Pedestrian") != std::string::npos) return kPedestrian;
    if (lower.find("ped") != std::string::npos) return kPedestrian;
    if (catalogName.find("Misc") != std::string::npos) return kObstacle;
    if (lower.find("truck") != std::string::npos) return 1;
    if (lower.find("bus") != std::string::npos) return 2;
    if (lower.find("bike") != std::string::npos) return 4;
    if (lower.find("cycl") != std::string::npos) return 4;
    note("Catalogue entry " + entry + " read as a car.");
    return 0;
  }
  if (object.child("Pedestrian")) return kPedestrian;
  if (object.child("MiscObject")) return kObstacle;
  if (const pugi::xml_node vehicle = object.child("Vehicle")) {
    const std::string category = attrText(vehicle, "vehicleCategory");
    if (category == "truck" || category == "semitrailer" || category == "trailer") return 1;
    if (category == "bus") return 2;
    if (category == "motorbike") return 3;
    if (category == "bicycle") return 4;
    for (const pugi::xml_node p : vehicle.child("Properties").children("Property"))
      if (attrText(p, "name") == "emergency") return 6;
    return 0;
  }
  return 0;
}

namespace {

// Step 3: each declaration can use the ones declared before it.
void readParameters(OscImport& im, const pugi::xml_node& root) {
  Scenario& sc = im.scenario;
  for (const pugi::xml_node d :
       root.child("ParameterDeclarations").children("ParameterDeclaration")) {
    ScenarioParameter p;
    const std::string name = attrText(d, "name");
    p.name = repairUtf8(name);
    p.value = float(im.evaluateFloat(d.attribute("value"), 0.0));
    im.paramValues[name] = double(p.value);
    im.paramIndex[name] = int32_t(sc.params.size());
    sc.params.push_back(p);
  }
}

// Step 4: the OpenDRIVE file that lane positions refer to.
void readRoadNetwork(OscImport& im, const pugi::xml_node& root, const std::string& folder) {
  const std::string odrPath = attrText(root.child("RoadNetwork").child("LogicFile"), "filepath");
  if (odrPath.empty()) return;
  const std::filesystem::path given(odrPath);
  const std::string full =
      given.is_absolute() ? odrPath : (std::filesystem::path(folder) / given).string();
  // The reader opens the file through the bounded opener; whatever it
  // throws (a pipe, a huge file, a broken document, lack of memory) leaves
  // the import without lane positions, never without the map.
  try {
    im.odrMap = readXodrFile(full);
  } catch (...) {
    im.odrMap.reset();
  }
  if (!im.odrMap)
    im.note("Its OpenDRIVE (" + odrPath + ") could not be read: only world positions are placed.");
}

// Step 5.
void readEntities(OscImport& im, const pugi::xml_node& root) {
  Scenario& sc = im.scenario;
  for (const pugi::xml_node object : root.child("Entities").children("ScenarioObject")) {
    ScenarioActor actor;
    const std::string written = attrText(object, "name");
    actor.name = actorNameOf(written);
    actor.kind = im.entityKind(object, actor.catalog);
    if (actor.kind == kPedestrian || actor.kind == kObstacle) actor.speed = 0.0f;
    im.entityIndex[written] = int32_t(sc.actors.size());
    sc.actors.push_back(actor);
  }
}

// Step 7, a TeleportAction: true when the actor was placed.
bool readStart(OscImport& im, const pugi::xml_node& teleport, int32_t index, ScenarioActor& actor) {
  const pugi::xml_node position = teleport.child("Position");
  const bool walker = actor.kind == kPedestrian || actor.kind == kObstacle;
  vec3 point(0.0f);
  float heading = 0.0f;
  LanePos pos;
  bool against = false;
  if (!im.positionToWorld(position, point, heading) ||
      !im.snapToLane(point, heading, pos, against, walker)) {
    im.note(actor.name + "'s start is not on this map's lanes.");
    return false;
  }
  actor.road = pos.road;
  actor.lane = pos.lane;
  actor.s = pos.s;
  actor.lateral = std::fabs(pos.lateral) < kLateralSnapZero ? 0.0f : pos.lateral;
  actor.reverse = against && actor.kind != kPedestrian;
  const pugi::xml_node lane = position.child("LanePosition");
  const std::string s = attrText(lane, "s");
  if (s.size() >= 2 && s[0] == '$' && s[1] != '{')
    im.note("A start station given as a parameter (" + s + ") was read as its value.");
  if (lane)
    im.startLanes[index] = {attrText(lane, "roadId"), im.evaluate(lane.attribute("s"), 0.0)};
  return true;
}

// Step 7, an AssignRouteAction.
void readStartRoute(OscImport& im, const pugi::xml_node& route, ScenarioActor& actor) {
  actor.route.clear();
  int32_t total = 0, missed = 0;
  for (const pugi::xml_node w : route.child("Route").children("Waypoint")) {
    ++total;
    vec3 point(0.0f);
    float heading = 0.0f;
    LanePos pos;
    bool against = false;
    if (im.positionToWorld(w.child("Position"), point, heading) &&
        im.snapToLane(point, heading, pos, against, false))
      actor.route.push_back(pos);
    else
      ++missed;
  }
  if (missed > 0)
    im.note(actor.name + "'s route: " + std::to_string(missed) + " of " + std::to_string(total) +
            " waypoints are not on this map's lanes.");
  if (route.child("CatalogReference"))
    im.note(actor.name + "'s route comes from a catalogue, which is not read.");
}

// Step 7: the private actions of Init; placed marks the actors given a start.
void readStarts(OscImport& im, const pugi::xml_node& init, std::vector<bool>& placed) {
  Scenario& sc = im.scenario;
  for (const pugi::xml_node priv : init.children("Private")) {
    const int32_t i = im.entityOf(attrText(priv, "entityRef"));
    if (i < 0) {
      if (priv.child("PrivateAction"))
        im.note("Start actions for " + repairUtf8(attrText(priv, "entityRef")) +
                " (not an entity here) were left out.");
      continue;
    }
    const std::string prefix = "actor." + std::to_string(i);
    for (const pugi::xml_node pa : priv.children("PrivateAction")) {
      ScenarioActor& actor = sc.actors[size_t(i)];
      if (const pugi::xml_node teleport = pa.child("TeleportAction")) {
        if (readStart(im, teleport, i, actor)) placed[size_t(i)] = true;
      } else if (const pugi::xml_node speed = pa.child("LongitudinalAction").child("SpeedAction")) {
        if (!speed.child("SpeedActionTarget").child("AbsoluteTargetSpeed"))
          im.note("A relative speed change was left out.");
        std::string name;
        const pugi::xml_attribute value =
            speed.child("SpeedActionTarget").child("AbsoluteTargetSpeed").attribute("value");
        const double v = im.evaluateFloat(value, double(actor.speed), &name);
        // No actor of ours starts backwards: it keeps the speed it had.
        if (v < 0.0) {
          im.note(actor.name + "'s speed change at the start to a negative absolute speed (" +
                  value.value() + "): left out.");
          continue;
        }
        actor.speed = float(v);
        if (!name.empty()) im.bindParameter(name, prefix + ".speed");
      } else if (const pugi::xml_node route =
                     pa.child("RoutingAction").child("AssignRouteAction")) {
        readStartRoute(im, route, actor);
      } else if (pa.child("ControllerAction")) {
        actor.control = 1;
      } else if (const pugi::xml_node vis = pa.child("VisibilityAction")) {
        if (attrText(vis, "graphics") == "false") sc.hidden.push_back(i);
      } else {
        // Named by its own kind, not by the group it is of.
        pugi::xml_node kind = pa.first_child();
        if (std::string_view(kind.first_child().name()).ends_with("Action"))
          kind = kind.first_child();
        im.note(std::string("A ") + kind.name() + " at the start was left out.");
      }
    }
  }
}

// Step 8: a route's first waypoint at the start itself is no waypoint.
void dropRouteStarts(Scenario& sc) {
  for (ScenarioActor& actor : sc.actors)
    if (!actor.route.empty() && actor.route.front().road == actor.road &&
        std::fabs(actor.route.front().s - actor.s) < kRouteStartReach)
      actor.route.erase(actor.route.begin());
}

// Step 10.
void chooseEgo(Scenario& sc) {
  int32_t ego = -1;
  for (size_t i = 0; i < sc.actors.size() && ego < 0; ++i) {
    const std::string lower = lowerAscii(sc.actors[i].name);
    if (lower == "ego" || lower.find("hero") != std::string::npos) ego = int32_t(i);
  }
  for (size_t i = 0; i < sc.actors.size() && ego < 0; ++i)
    if (sc.actors[i].control == 1) ego = int32_t(i);
  sc.actors[size_t(std::max(ego, 0))].ego = true;
}

// Step 11.1: what the actions of one story Event have in common.
struct EventActions {
  bool trajectory = false;        // a trajectory to follow
  bool planChange = false;        // a change of a signal controller's plan
  double trajectorySpeed = -1.0;  // the last speed target, for the trajectory
  std::string trajectoryParam;    // the parameter that speed names
};

EventActions surveyEvent(OscImport& im, const pugi::xml_node& ev) {
  EventActions out;
  for (const pugi::xml_node a : ev.children("Action")) {
    const pugi::xml_node pa = a.child("PrivateAction");
    if (pa.child("RoutingAction").child("FollowTrajectoryAction")) out.trajectory = true;
    const pugi::xml_attribute v = pa.child("LongitudinalAction")
                                      .child("SpeedAction")
                                      .child("SpeedActionTarget")
                                      .child("AbsoluteTargetSpeed")
                                      .attribute("value");
    if (v) {
      out.trajectoryParam.clear();
      out.trajectorySpeed = im.evaluateFloat(v, -1.0, &out.trajectoryParam);
    }
    if (a.child("GlobalAction")
            .child("InfrastructureAction")
            .child("TrafficSignalAction")
            .child("TrafficSignalControllerAction"))
      out.planChange = true;
  }
  return out;
}

// Step 11.4 and 11.5: the event's start trigger, read anew for every action.
void readTrigger(OscImport& im, const pugi::xml_node& trigger, ScenarioEvent& event,
                 int32_t index) {
  const size_t groups = size_t(std::distance(trigger.children("ConditionGroup").begin(),
                                             trigger.children("ConditionGroup").end()));
  for (const pugi::xml_node g : trigger.children("ConditionGroup")) {
    int32_t k = 0;
    for (const pugi::xml_node c : g.children("Condition")) {
      if (groups > 1 && k > 0) {
        im.note(
            "A trigger with several groups of several conditions was simplified to one condition "
            "per group.");
        break;
      }
      ++k;
      im.readCondition(c, event, index);
    }
  }
  event.any = groups > 1;
  if (event.when.empty()) {
    ScenarioCondition now;
    now.kind = kTriggerAtTime;
    now.value = 0.0f;
    event.when.push_back(now);
  }
}

// Step 11: every accepted action of a story Event becomes one event.
void readStoryEvent(OscImport& im, const pugi::xml_node& ev, int32_t actor,
                    const std::string& entity) {
  Scenario& sc = im.scenario;
  const EventActions survey = surveyEvent(im, ev);
  const std::string eventName = repairUtf8(attrText(ev, "name"));
  int32_t accepted = 0;
  bool speedLeft = false;  // a speed change of the Event waits for a path
  for (const pugi::xml_node a : ev.children("Action")) {
    if (survey.trajectory &&
        a.child("PrivateAction").child("LongitudinalAction").child("SpeedAction")) {
      speedLeft = true;
      continue;
    }
    if (survey.planChange && a.child("GlobalAction")
                                 .child("InfrastructureAction")
                                 .child("TrafficSignalAction")
                                 .child("TrafficSignalStateAction"))
      continue;
    const int32_t index = int32_t(sc.events.size());
    ScenarioEvent event;
    event.actor = actor;
    event.name = eventName;  // for the notes on an action left out
    const pugi::xml_node joined = standInLaneEnd(a, ev.parent().parent(), entity);
    if (!im.readAction(joined ? joined : a, event, index, actor)) continue;
    // What waits on the end of the change it went on with waits on its own.
    if (joined) im.eventIndex[attrText(a, "name")] = index;
    if ((event.action == kActionWalkAcross || event.action == kActionFollowPath) &&
        survey.trajectorySpeed > 0.0) {
      // The speed of the walk or the path rides on its trajectory.
      speedLeft = false;
      event.target = float(survey.trajectorySpeed);
      if (!survey.trajectoryParam.empty())
        im.bindParameter(survey.trajectoryParam, "event." + std::to_string(index) + ".target");
    }
    event.name = accepted == 0 ? eventName : eventName + "_" + std::to_string(accepted);
    if (accepted == 0) im.eventIndex[eventName] = index;
    ++accepted;
    readTrigger(im, ev.child("StartTrigger"), event, index);
    sc.events.push_back(std::move(event));
  }
  // Without a path taken, or at no speed one can take, it is gone.
  if (speedLeft)
    im.note(sc.actors[size_t(actor)].name + "'s speed change" +
            (eventName.empty() ? "" : " in " + eventName) + " sets no path's speed: left out.");
}

// The names, each run of one prefix with numbers in a row as its first and
// last: a_way0 to a_way3, b_way1.
std::string namesInRuns(const std::vector<std::string>& names) {
  const auto split = [](const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    long long number = -1;  // none, or too long to count on from
    if (name.size() - digits <= 15)
      std::from_chars(name.data() + digits, name.data() + name.size(), number);
    return std::pair{name.substr(0, digits), number};
  };
  std::string text;
  for (size_t i = 0; i < names.size();) {
    const auto [prefix, first] = split(names[i]);
    size_t j = i + 1;
    for (long long next = first + 1; first >= 0 && j < names.size(); ++j, ++next)
      if (split(names[j]) != std::pair{prefix, next}) break;
    if (!text.empty()) text += ", ";
    text += names[i];
    if (j - i > 1) text += " to " + names[j - 1];
    i = j;
  }
  return text;
}

// Step 11. The writer's own events from its run are left to the simulator,
// with a note that names them.
void readStories(OscImport& im, const pugi::xml_node& story) {
  std::vector<std::string> left;
  for (const pugi::xml_node st : story.children("Story"))
    for (const pugi::xml_node act : st.children("Act"))
      for (const pugi::xml_node group : act.children("ManeuverGroup")) {
        const int32_t actor =
            im.entityOf(attrText(group.child("Actors").child("EntityRef"), "entityRef"));
        if (actor < 0) {
          im.note("A maneuver group for several actors (or none) was left out.");
          continue;
        }
        const std::string entity = attrText(group.child("Actors").child("EntityRef"), "entityRef");
        for (const pugi::xml_node maneuver : group.children("Maneuver"))
          for (const pugi::xml_node ev : maneuver.children("Event")) {
            if (writerRunEvent(ev, entity))
              left.push_back(repairUtf8(attrText(ev, "name")));
            else
              readStoryEvent(im, ev, actor, entity);
          }
      }
  if (!left.empty()) im.note(kRunEventsLeftNote + namesInRuns(left) + ".");
}

// Step 12: After-event conditions get the events they wait for.
void resolveEventRefs(OscImport& im) {
  for (const PendingEventRef& ref : im.pendingEventRefs) {
    const auto it = im.eventIndex.find(ref.name);
    if (it != im.eventIndex.end())
      im.scenario.events[size_t(ref.event)].when[size_t(ref.condition)].event = it->second;
    else
      im.note("A condition waiting for " + ref.name +
              " (not an event here) was kept but never fires.");
  }
}

// Step 14.
void readDuration(OscImport& im, const pugi::xml_node& story) {
  const pugi::xml_node stop = story.child("StopTrigger").child("ConditionGroup");
  for (const pugi::xml_node c : stop.children("Condition"))
    if (const pugi::xml_node t = c.child("ByValueCondition").child("SimulationTimeCondition"))
      im.scenario.duration = float(std::max(im.evaluateFloat(t.attribute("value"), 30.0), 1.0));
}

}  // namespace

bool readOscDocument(OscImport& im, const pugi::xml_document& doc, const std::string& folder,
                     std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  Scenario& sc = im.scenario;

  // 1. Root.
  const pugi::xml_node root = doc.document_element();
  if (!root || std::string(root.name()) != "OpenSCENARIO") return fail("not an OpenSCENARIO file");
  const pugi::xml_node story = root.child("Storyboard");
  if (!story)
    return fail(root.child("ParameterValueDistribution")
                    ? "this is a parameter distribution: open the scenario it names"
                    : "no storyboard in the file");

  // 2. Name.
  const std::string description = repairUtf8(attrText(root.child("FileHeader"), "description"));
  sc.name = description.empty() ? "Imported" : utf8Prefix(description, kLongestName);
  sc.kind = "imported";

  readParameters(im, root);
  readRoadNetwork(im, root, folder);
  readEntities(im, root);
  if (sc.actors.empty()) return fail("no entities in the scenario");

  // 6. Environment; any other global action at the start is named as left out.
  const pugi::xml_node init = story.child("Init").child("Actions");
  for (const pugi::xml_node g : init.children("GlobalAction")) {
    if (const pugi::xml_node env = g.child("EnvironmentAction").child("Environment"))
      readOscEnvironment(env, sc.environment);
    else
      im.note(std::string("A global ") + g.first_child().name() + " at the start was left out.");
  }

  std::vector<bool> placed(sc.actors.size(), false);
  readStarts(im, init, placed);
  dropRouteStarts(sc);
  // 9. Placement.
  for (size_t i = 0; i < sc.actors.size(); ++i)
    if (!placed[i]) return fail(sc.actors[i].name + " has no start on this map's lanes");
  chooseEgo(sc);

  readStories(im, story);
  resolveEventRefs(im);
  restoreEventOrder(sc);  // 13. our own files' event order
  readDuration(im, story);
  sc.applyParameters();  // 15. parameters into their fields
  return true;
}

bool importOpenScenario(const Network& network, const GeoCache& cache, const std::string& path,
                        Scenario& scenario, std::vector<std::string>* notes, std::string* error) {
  // A failure of any step, lack of memory among them, fails the import
  // alone: the open map and the caller's scenario stay as they were.
  try {
    std::string text, why;
    if (!readInputFile(path, kDocumentMaxBytes, text, &why)) {
      if (error) *error = "could not read the file: " + why;
      return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) {
      if (error) *error = std::string("could not read the file: ") + r.description();
      return false;
    }
    text = std::string();  // the document holds its own copy
    OscImport im(network, cache, notes);
    if (!readOscDocument(im, doc, std::filesystem::path(path).parent_path().string(), error))
      return false;
    scenario = std::move(im.scenario);
    return true;
  } catch (const std::bad_alloc&) {
    if (error) *error = "not enough memory to import " + path;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

}  // namespace tarvane
