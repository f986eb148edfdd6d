/*
 * Imports small OpenSCENARIO documents, most of them put together from text by helpers, and checks
 * the scenario, the notes and the error that come out. Most tests place their actors by world
 * position on one shared straight road, so that no OpenDRIVE file is needed; the last one writes
 * that file itself to use lane positions. They draw a line between two outcomes: a document that
 * cannot be used fails with an error and leaves the scenario as it was, while a part that cannot
 * be used is left out or simplified with a note. Notes are compared as whole lists, so both their
 * order and their number matter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "files/map_file.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "support/special_inputs.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

// Whole documents read onto a map.

namespace {

// Built on first use and shared by the tests, which must leave it unchanged; one that needs to
// alter the network takes a copy.
const StraightRoadMap& straightMap() {
  static const StraightRoadMap m = straightRoadMap();
  return m;
}

// A start on eastbound lane 4 at s.
std::string startAt(float s, int32_t lane = 4) {
  // The point is the centre of the lane at that station, so the imported actor is expected to have
  // no lateral offset. The heading comes from the road and not from the lane, which is why a start
  // on lane 1 reads as reversed.
  const StraightRoadMap& m = straightMap();
  return worldAt(m, m.road, s, laneCentre(m, m.road, lane, s));
}

// The name has to match the one given to teleport and group, since starts and events find their
// actor by it.
const std::string kImportCar = entity("car");

}  // namespace

// The error is compared only up to the length of the expected text, because the XML parser adds
// its own description after the prefix in the first case.
TEST(XoscImport, EachErrorText) {
  const StraightRoadMap& m = straightMap();
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // Each document gets one step further than the one before: XML, root element, kind of document,
  // storyboard, entities, and at last a start for every entity. In the last case the car has a
  // start and the second entity has none, and the error names it with its blank turned into an
  // underscore.
  const Case cases[] = {
      {"not XML", "<OpenSCENARIO", "could not read the file: "},
      {"another root", "<?xml version=\"1.0\"?><Scenario><Storyboard/></Scenario>",
       "not an OpenSCENARIO file"},
      {"a distribution", "<OpenSCENARIO><FileHeader/><ParameterValueDistribution/></OpenSCENARIO>",
       "this is a parameter distribution: open the scenario it names"},
      {"no storyboard", "<OpenSCENARIO><FileHeader/></OpenSCENARIO>", "no storyboard in the file"},
      {"no entities", oscDocument("", ""), "no entities in the scenario"},
      {"no start", oscDocument(kImportCar + entity("Lead car"), teleport("car", startAt(50.0f))),
       "Lead_car has no start on this map's lanes"},
  };
  for (const Case& c : cases) {
    const ImportResult r = importText(m, c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.what;
    // A fresh Scenario gives the expected name, so a failed import must not have written the name
    // it read.
    EXPECT_EQ(r.scenario.name, Scenario().name) << c.what << ": the scenario stays untouched";
  }
  // The prefix check above would pass on the bare prefix; this asks for the parser's text behind
  // it.
  EXPECT_GT(importText(m, cases[0].text).error.size(), cases[0].error.size())
      << "with the parser's description";
}

// The scenario file and the OpenDRIVE file it names, each a pipe, a folder,
// a link loop, a locked file, nothing, or 64 GB of nothing: the scenario file
// fails the import at once with its cause; the OpenDRIVE file leaves the
// import its note and world positions. Neither ends the program.
TEST(XoscImport, SpecialFilesEndAtOnceWithTheirCause) {
  const StraightRoadMap& m = straightMap();
  TempFolder t;
  std::vector<SpecialInput> inputs = makeSpecialInputs(t, ".xosc");
  // 64 shifted by 30 is 68,719,476,736 bytes, hence 68.7 GB in the message, which counts in
  // thousands. The cast comes before the shift because the result does not fit an int.
  inputs.push_back({"64 GB sparse", makeSparseFile(t, "big.xosc", off_t(64) << 30),
                    "too large (68.7 GB; at most 1.0 GB)"});
  const std::string placed = oscDocument(kImportCar, teleport("car", startAt(50.0f)));
  for (const SpecialInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const auto started = std::chrono::steady_clock::now();
    // Root may read a file whatever its permission bits, so the locked file needs another user to
    // be refused. The outcome is packed into one string, the only thing handed back: a read flag,
    // the error and the scenario's name, parted by bars.
    const std::optional<std::string> ran = asOtherUser([&] {
      Scenario s;
      std::string why;
      const bool read = importOpenScenario(m.net, m.cache, input.path, s, nullptr, &why);
      return (read ? "read|" : "|") + why + "|" + s.name;
    });
    ASSERT_TRUE(ran) << "cannot run as another user";
    // Nothing before the first bar means the import was refused, and the default name at the end
    // means the scenario was left alone.
    EXPECT_EQ(*ran, "|could not read the file: " + input.path + ": " + input.reason + "|" +
                        Scenario().name);
    // The bound tells a refusal from an attempt to read: going through 64 GB of zeros would take
    // far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kRefusalBound);

    // The same file named as the scenario's OpenDRIVE.
    const std::string named =
        "<RoadNetwork><LogicFile filepath=\"" + input.path + "\"/></RoadNetwork><Entities>";
    std::string doc = placed;
    // The 10 characters of the Entities tag are replaced by the road network followed by that same
    // tag, which puts the network before the entities. The edit is made on a copy, as the next
    // input starts from the plain document again.
    doc.replace(doc.find("<Entities>"), 10, named);
    const std::optional<std::string> logic = asOtherUser([&] {
      const ImportResult r = importText(m, doc);
      std::string text = (r.ok ? "read|" : "|") + r.error;
      for (const std::string& note : r.notes) text += "|" + note;
      return text + "|" + std::to_string(r.scenario.actors.size());
    });
    ASSERT_TRUE(logic) << "cannot run as another user";
    // The car still counts as one actor because its start is a world position, which needs no
    // OpenDRIVE file.
    EXPECT_EQ(*logic, "read||Its OpenDRIVE (" + input.path +
                          ") could not be read: only world positions are placed.|1");
  }
  // The big file must still have its full size, so neither import has cut it short or written to
  // it.
  EXPECT_EQ(std::filesystem::file_size(t / "big.xosc"), uint64_t(64) << 30);
}

// Three entities cover the ways an actor is told apart: a controller on the first, a blank in the
// name of the second, and a name that marks the third as the ego.
TEST(XoscImport, EntitiesStartsAndTheEgo) {
  const StraightRoadMap& m = straightMap();
  // The car's speed is a parameter reference, so it should arrive both as the value 13.9 and as a
  // binding.
  const std::string init =
      teleport("car", startAt(50.0f),
               "<PrivateAction><LongitudinalAction><SpeedAction><SpeedActionTarget>"
               "<AbsoluteTargetSpeed value=\"$Speed\"/></SpeedActionTarget></SpeedAction>"
               "</LongitudinalAction></PrivateAction><PrivateAction><ControllerAction/>"
               "</PrivateAction>") +
      teleport("Lead car", startAt(80.0f),
               "<PrivateAction><VisibilityAction graphics=\"false\"/></PrivateAction>") +
      teleport("Hero_1", startAt(120.0f, 1));
  // Two entities use the same catalogue entry, to show that its note is given once.
  const std::string entities =
      kImportCar +
      entity("Lead car", "<CatalogReference catalogName=\"c\" entryName=\"limousine\"/>") +
      entity("Hero_1", "<CatalogReference catalogName=\"c\" entryName=\"limousine\"/>");
  const ImportResult r = importText(
      m, oscDocument(entities, init, "", "<ParameterDeclaration name=\"Speed\" value=\"13.9\"/>"));
  ASSERT_TRUE(r.ok) << r.error;
  const Scenario& s = r.scenario;
  ASSERT_EQ(s.actors.size(), 3u);
  EXPECT_EQ(s.name, "test");
  EXPECT_EQ(s.kind, "imported");
  EXPECT_EQ(s.actors[1].name, "Lead_car");
  // The hidden list holds actor indices, so the second entity is 1. The start and the visibility
  // action refer to it by the name with the blank, and must still find it after it was renamed.
  EXPECT_EQ(s.hidden, std::vector<int32_t>{1}) << "its reference with the blank found it";
  EXPECT_TRUE(s.actors[2].ego) << "Hero_1 over the externally driven car";
  EXPECT_FALSE(s.actors[0].ego);
  EXPECT_EQ(s.actors[0].control, 1);
  // Exact equality holds because the text 13.9 and the literal both give the float nearest to that
  // number.
  EXPECT_EQ(s.actors[0].speed, 13.9f);
  ASSERT_EQ(s.bindings.size(), 1u);
  // A binding names its field by the actor's index, not by its name.
  EXPECT_EQ(s.bindings[0].field, "actor.0.speed");
  EXPECT_EQ(s.actors[0].lane, 4);
  EXPECT_NEAR(s.actors[0].s, 50.0f, 0.05f);
  // Compared exactly: whatever rounding is left from finding the lane at a world point must not
  // show up as an offset.
  EXPECT_EQ(s.actors[0].lateral, 0.0f);
  EXPECT_FALSE(s.actors[0].reverse);
  EXPECT_EQ(s.actors[2].lane, 1);
  EXPECT_TRUE(s.actors[2].reverse) << "facing east on a westbound lane";
  EXPECT_EQ(r.notes, std::vector<std::string>{"Catalogue entry limousine read as a car."})
      << "one note however often met";

  // Without a name that says so, nor a controller, the first actor is the ego.
  const ImportResult plain =
      importText(m, oscDocument(kImportCar + entity("b"),
                                teleport("car", startAt(50.0f)) + teleport("b", startAt(90.0f))));
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_TRUE(plain.scenario.actors[0].ego);
  EXPECT_FALSE(plain.scenario.actors[1].ego);
}

// A waypoint 2 m ahead of the start is dropped and one 3 m ahead is kept, so the limit lies
// between them. With the first waypoint at 52 m only the one at 300 m remains; with it at 53 m
// both do. The third lies off the map and goes in either case.
TEST(XoscImport, RouteWaypointAtTheStartGoes) {
  const StraightRoadMap& m = straightMap();
  for (const auto& [ahead, kept] : {std::pair{2.0f, 1u}, {3.0f, 2u}}) {
    const std::string route =
        "<PrivateAction><RoutingAction><AssignRouteAction><Route name=\"r\">"
        "<Waypoint>" +
        startAt(50.0f + ahead) + "</Waypoint><Waypoint>" + startAt(300.0f) +
        "</Waypoint><Waypoint><Position><WorldPosition x=\"0\" y=\"900\"/></Position></Waypoint>"
        "</Route></AssignRouteAction></RoutingAction></PrivateAction>";
    const ImportResult r =
        importText(m, oscDocument(kImportCar, teleport("car", startAt(50.0f), route)));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.scenario.actors[0].route.size(), kept) << ahead;
    // The note is the same in both rounds: it counts the waypoint off the map, while the one
    // dropped for being at the start is not mentioned.
    EXPECT_EQ(r.notes, std::vector<std::string>{
                           "car's route: 1 of 3 waypoints are not on this map's lanes."});
  }
}

// Events are referred to by name in the document and by index in the scenario, so each block
// checks that splitting, sorting or dropping parts leaves the indices pointing at the right event.
TEST(XoscImport, EventsTheirNamesOrderAndTriggers) {
  const StraightRoadMap& m = straightMap();
  // The ego comes first and so is actor 0, the car actor 1, which the indices below rely on.
  const std::string init = teleport("ego", startAt(50.0f)) + teleport("car", startAt(90.0f));
  const std::string entities = entity("ego") + kImportCar;
  // Waits for the named event to end. The name goes in unchecked, so a test can also ask for an
  // event that does not exist.
  auto afterEvent = [](const std::string& name) {
    return "<ConditionGroup><Condition "
           "name=\"c\"><ByValueCondition><StoryboardElementStateCondition "
           "storyboardElementType=\"event\" storyboardElementRef=\"" +
           name + "\" state=\"endTransition\"/></ByValueCondition></Condition></ConditionGroup>";
  };

  // One Event of three actions gives three events; the first keeps its name.
  {
    const std::string story =
        tarvane::group("ego", event("brake", speedTo("5") + speedTo("3") + speedTo("0"))) +
        tarvane::group("car", event("follow", speedTo("9"), afterEvent("brake")) +
                                  event("lost", speedTo("8"), afterEvent("nothing")));
    const ImportResult r = importText(m, oscDocument(entities, init, story));
    ASSERT_TRUE(r.ok) << r.error;
    const Scenario& s = r.scenario;
    // Three events from the actions of the first, and one from each of the car's two.
    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events[0].name, "brake");
    EXPECT_EQ(s.events[1].name, "brake_1");
    EXPECT_EQ(s.events[2].name, "brake_2");
    // A speed change to 0 reads as a stop.
    EXPECT_EQ(s.events[2].action, kActionStop);
    EXPECT_EQ(s.events[3].actor, 1);
    // The document's name for the split event leads to the first of its three parts, index 0, and
    // the two added events before this one shift its own index to 3.
    EXPECT_EQ(s.events[3].when[0].event, 0) << "waits for the first";
    // A name that matches no event gives the index -1; the condition stays, so the event does not
    // start at once.
    EXPECT_EQ(s.events[4].when[0].event, -1);
    EXPECT_EQ(r.notes,
              std::vector<std::string>{
                  "A condition waiting for nothing (not an event here) was kept but never fires."});
  }

  // Our own event names put the events back in their order, and what
  // refers to them follows.
  const std::string params = "<ParameterDeclaration name=\"V\" value=\"7\"/>";
  // The file lists number 2, then number 0, then the event whose name is passed in. The last name
  // alone decides whether the three are sorted.
  auto ordered = [&](const char* last) {
    const std::string story =
        tarvane::group("ego", event("ego_e2", speedTo("2"), afterEvent("ego_e0")) +
                                  event("ego_e0", speedTo("$V")) +
                                  event(last, speedTo("1"), afterEvent("ego_e2")));
    return importText(m, oscDocument(entities, init, story, params));
  };
  {
    const ImportResult r = ordered("ego_e1");
    ASSERT_TRUE(r.ok) << r.error;
    const Scenario& s = r.scenario;
    ASSERT_EQ(s.events.size(), 3u);
    // Sorting by the number in the name moves the file's second event to index 0, its third to 1
    // and its first to 2.
    EXPECT_EQ(s.events[0].target, 7.0f);
    EXPECT_EQ(s.events[1].target, 1.0f);
    EXPECT_EQ(s.events[2].target, 2.0f);
    // The wait on ego_e2 must follow that event from file position 0 to index 2, and the wait on
    // ego_e0 from position 1 to index 0.
    EXPECT_EQ(s.events[1].when[0].event, 2);
    EXPECT_EQ(s.events[2].when[0].event, 0);
    ASSERT_EQ(s.bindings.size(), 1u);
    // The event using $V was second in the file, so its binding has to move from event.1 to
    // event.0 along with it.
    EXPECT_EQ(s.bindings[0].field, "event.0.target");
  }
  // Each name spoils the pattern in its own way: letters after the number, another actor's name, a
  // number already taken, and a number too long for an integer. One such name is enough to leave
  // all three events in the file's order.
  for (const char* other : {"ego_e1x", "car_e1", "ego_e0", "ego_e1234567890123456789012345"}) {
    const ImportResult r = ordered(other);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.scenario.events[0].target, 2.0f) << other << ": the file's order stays";
    EXPECT_EQ(r.scenario.bindings[0].field, "event.1.target") << other;
  }

  // Several groups: the first condition of each, any of them; an event whose
  // only condition is left out starts at once.
  {
    // Conditions within a group must all hold, while one group is enough. The scenario has a
    // single any-or-all choice, so of (4 and 5) or (6 and 7) it keeps 4 or 6.
    const std::string groups = "<ConditionGroup>" + atTime("4") + atTime("5") +
                               "</ConditionGroup><ConditionGroup>" + atTime("6") + atTime("7") +
                               "</ConditionGroup>";
    const std::string dropped =
        "<ConditionGroup><Condition><ByValueCondition><ParameterCondition/></ByValueCondition>"
        "</Condition></ConditionGroup>";
    const std::string story =
        tarvane::group("ego", event("a", speedTo("3"), groups) + event("b", speedTo("4"), groups) +
                                  event("c", speedTo("5"), dropped));
    // The empty description and the stop time of 0.5 are there for the name and duration checks
    // below.
    const ImportResult r =
        importText(m, oscDocument(entities, init, story, "", "description=\"\"",
                                  "<ConditionGroup>" + atTime("0.5") + "</ConditionGroup>"));
    ASSERT_TRUE(r.ok) << r.error;
    const Scenario& s = r.scenario;
    ASSERT_EQ(s.events.size(), 3u);
    ASSERT_EQ(s.events[0].when.size(), 2u);
    EXPECT_EQ(s.events[0].when[0].value, 4.0f);
    EXPECT_EQ(s.events[0].when[1].value, 6.0f);
    EXPECT_TRUE(s.events[0].any);
    ASSERT_EQ(s.events[2].when.size(), 1u);
    // The event must not be left without a condition, nor wait for one that was dropped: it gets a
    // start at time 0.
    EXPECT_EQ(s.events[2].when[0].kind, kTriggerAtTime);
    EXPECT_EQ(s.events[2].when[0].value, 0.0f);
    EXPECT_EQ(s.duration, 1.0f);
    EXPECT_EQ(s.name, "Imported");
    // Two events carry the same groups, yet the simplification is noted once.
    EXPECT_EQ(r.notes,
              (std::vector<std::string>{
                  "A trigger with several groups of several conditions was simplified to one "
                  "condition per group.",
                  "A ParameterCondition was left out."}));
  }
}

TEST(XoscImport, TextsThatWouldNotSave) {
  const StraightRoadMap& m = straightMap();
  // 59 bytes, then a 3-byte character across the 60-byte cut; a name with a
  // byte that is no UTF-8.
  const std::string longName = std::string(59, 'a') + "\xE2\x82\xAC" + "b";
  // The name has 63 bytes and the limit is 60. A plain cut would keep the first byte of the 3-byte
  // character, so the whole character goes and 59 bytes remain.
  const ImportResult r =
      importText(m, oscDocument(entity("c\xFFr"), teleport("c\xFFr", startAt(50.0f)), "",
                                "<ParameterDeclaration name=\"p\xFE\" value=\"1\"/>",
                                "description=\"" + longName + "\""));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.scenario.name, std::string(59, 'a'));
  // The byte that is not valid UTF-8 becomes U+FFFD, three bytes long. The start refers to the
  // entity by the same raw bytes and must still find it.
  EXPECT_EQ(r.scenario.actors[0].name, "c\xEF\xBF\xBDr");
  EXPECT_EQ(r.scenario.params[0].name, "p\xEF\xBF\xBD");

  // The map with it saves and reads back equal.
  Network net = m.net;
  // A copy of the network takes the scenario, because the map itself is shared between tests.
  net.scenarios.push_back(r.scenario);
  TempFolder t;
  std::string error;
  ASSERT_TRUE(saveMapFile(net, t / "m.json", &error)) << error;
  Network back;
  ASSERT_TRUE(loadMapFile(back, t / "m.json", &error)) << error;
  ASSERT_EQ(back.scenarios.size(), 1u);
  EXPECT_EQ(back.scenarios[0].name, r.scenario.name);
  EXPECT_EQ(back.scenarios[0].actors[0].name, r.scenario.actors[0].name);
  // Comparing the full text of both networks covers every saved field, beyond the two names
  // checked above.
  EXPECT_EQ(mapToJsonText(back, 0, false), mapToJsonText(net, 0, false));
}

TEST(XoscImport, HostileValuesAreReadSafely) {
  const StraightRoadMap& m = straightMap();
  TempFolder t;
  // A named pipe without a writer makes a plain open for reading wait without end, so the import
  // has to notice what it is before reading.
  ASSERT_EQ(mkfifo((t / "pipe.xodr").c_str(), 0600), 0);
  // The first event number is too long for any integer type and the second target is beyond even a
  // double; both must be handled without overflow.
  const std::string story =
      tarvane::group("car", event("car_e1234567890123456789012345", speedTo("nan")) +
                                event("car_e1", speedTo("1e999")));
  // The car is given two starts. The first has a lane number far outside 32 bits and is refused
  // with a note, the second is a world position and places it. The pipe is named without a folder,
  // so it is looked for beside the scenario file.
  const std::string doc =
      "<?xml version=\"1.0\"?><OpenSCENARIO><FileHeader description=\"h\"/><RoadNetwork>"
      "<LogicFile filepath=\"pipe.xodr\"/></RoadNetwork><Entities>" +
      kImportCar + "</Entities><Storyboard><Init><Actions>" +
      teleport("car", "<Position><LanePosition roadId=\"1\" laneId=\"1e30\" s=\"5\"/></Position>") +
      teleport("car", startAt(50.0f)) + "</Actions></Init><Story name=\"s\">" + story +
      "</Story><StopTrigger><ConditionGroup>" + atTime("nan") +
      "</ConditionGroup></StopTrigger></Storyboard></OpenSCENARIO>";
  t.file("s.xosc", doc);
  Scenario s;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(importOpenScenario(m.net, m.cache, t / "s.xosc", s, &notes, &error)) << error;
  // The stop time is the text nan, so the duration must come out as 30 and not as a value that
  // compares false with everything.
  EXPECT_EQ(s.duration, 30.0f) << "a duration that is no number is none";
  ASSERT_EQ(s.events.size(), 0u) << "targets that are no number are relative, hence left out";
  // Both speed events are dropped but share one note.
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          "Its OpenDRIVE (pipe.xodr) could not be read: only world positions are placed.",
          "car's start is not on this map's lanes.", "A relative speed change was left out."}));
}

// 1e39 is a double but no float: read into a float field it would be an
// infinity (a stop time of it ran 0 s and saved as 30), so it is no value.
TEST(XoscImport, NumbersBeyondTheFloatRangeAreAbsent) {
  const StraightRoadMap& m = straightMap();
  const std::string startSpeed =
      "<PrivateAction><LongitudinalAction><SpeedAction><SpeedActionTarget>"
      "<AbsoluteTargetSpeed value=\"-1e39\"/></SpeedActionTarget></SpeedAction>"
      "</LongitudinalAction></PrivateAction>";
  // The largest float is about 3.4e38, so the delay of 3.5e38 lies just beyond it. The first event
  // loses its target; the second keeps its target and loses both the time and the delay of its
  // condition.
  const std::string story = tarvane::group(
      "car", event("car_e0", speedTo("1e39")) +
                 event("car_e1", speedTo("5"),
                       "<ConditionGroup>" + atTime("1e39", "3.5e38") + "</ConditionGroup>"));
  const std::string stop = "<ConditionGroup>" + atTime("1e39") + "</ConditionGroup>";
  const ImportResult r = importText(
      m, oscDocument(kImportCar, teleport("car", startAt(50.0f), startSpeed), story,
                     "<ParameterDeclaration name=\"Big\" parameterType=\"double\" value=\"1e39\"/>",
                     "description=\"big\"", stop));
  ASSERT_TRUE(r.ok) << r.error;
  const Scenario& s = r.scenario;
  EXPECT_EQ(s.duration, 30.0f);
  ASSERT_EQ(s.params.size(), 1u);
  EXPECT_EQ(s.params[0].value, 0.0f);
  // Compared with a fresh actor, so the test follows the default if that changes. A negative
  // number beyond the range is treated like a positive one.
  EXPECT_EQ(s.actors[0].speed, ScenarioActor{}.speed);
  // A speed target of none is a relative change, left out; the other event
  // starts at once (time 0) with no delay.
  ASSERT_EQ(s.events.size(), 1u);
  ASSERT_EQ(s.events[0].when.size(), 1u);
  EXPECT_EQ(s.events[0].when[0].value, 0.0f);
  EXPECT_EQ(s.events[0].delay, 0.0f);
  // Six values in the document lie beyond the range: the parameter, the start speed, a target, a
  // time, a delay and the stop time. The note still appears once.
  EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), kOversizedNumberNote), 1) << r.notes.size();
  // Just inside the range a number stays what it says.
  const ImportResult inside = importText(
      m, oscDocument(kImportCar, teleport("car", startAt(50.0f)), "", "", "description=\"big\"",
                     "<ConditionGroup>" + atTime("3e38") + "</ConditionGroup>"));
  ASSERT_TRUE(inside.ok) << inside.error;
  // 3e38 is below the largest float and is kept as it is, so the check is on the range and not on
  // what makes a sensible duration.
  EXPECT_EQ(inside.scenario.duration, 3e38f);
  EXPECT_TRUE(inside.notes.empty());
}

// Every cause for a note occurs twice: two starts at $S, two lane offsets, two signal actions and
// two groups without actors.
TEST(XoscImport, EachNoteOnceHoweverOftenMet) {
  const StraightRoadMap& m = straightMap();
  OdrStats stats;
  const std::string odr = openDriveText(m.net, m.cache, stats);
  // The export numbers roads in its own way, so the road in the lane position must come from the
  // mapping that openDriveText fills in, not from the map.
  const std::string road = std::to_string(stats.roadMap.at(m.road).road);
  const std::string lanePlace = "<Position><LanePosition roadId=\"" + road +
                                "\" laneId=\"-1\" offset=\"0\" s=\"$S\"/></Position>";
  const std::string offset =
      "<Action><PrivateAction><LateralAction><LaneOffsetAction><LaneOffsetTarget>"
      "<AbsoluteTargetLaneOffset value=\"$S\"/></LaneOffsetTarget></LaneOffsetAction>"
      "</LateralAction></PrivateAction></Action>";
  const std::string plan =
      "<Action><GlobalAction><InfrastructureAction><TrafficSignalAction>"
      "<TrafficSignalControllerAction trafficSignalControllerRef=\"x\" phase=\"p\"/>"
      "</TrafficSignalAction></InfrastructureAction></GlobalAction></Action>";
  const std::string nobody =
      "<Act name=\"b\"><ManeuverGroup name=\"g\"><Actors/></ManeuverGroup></Act>";
  // Event a has two offsets and a signal action, event b only a signal action. With the signal
  // actions left out, b vanishes and a gives two events, a and a_1.
  const std::string story =
      tarvane::group("car", event("a", offset + offset + plan) + event("b", plan)) + nobody +
      nobody;
  const std::string doc =
      "<OpenSCENARIO><FileHeader description=\"n\"/><ParameterDeclarations>"
      "<ParameterDeclaration name=\"S\" value=\"40\"/></ParameterDeclarations><RoadNetwork>"
      "<LogicFile filepath=\"map.xodr\"/></RoadNetwork><Entities>" +
      kImportCar + entity("other") + "</Entities><Storyboard><Init><Actions>" +
      teleport("car", lanePlace) + teleport("other", lanePlace) + "</Actions></Init><Story>" +
      story + "</Story></Storyboard></OpenSCENARIO>";
  const ImportResult r = importText(m, doc, {{"map.xodr", odr}});
  ASSERT_TRUE(r.ok) << r.error;
  // A written road may begin at another station than the map's road; the offset kept in the
  // mapping turns the document's 40 m back into the map's own station.
  EXPECT_NEAR(r.scenario.actors[0].s, 40.0f + float(stats.roadMap.at(m.road).sOffset), 0.05f)
      << "placed at the parameter's value";
  ASSERT_EQ(r.scenario.events.size(), 2u);
  EXPECT_EQ(r.scenario.events[1].name, "a_1");
  // The sign is turned on import: the document's lane offset of 40 is -40 in the scenario.
  EXPECT_FLOAT_EQ(r.scenario.events[0].offset, -40.0f);
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "A start station given as a parameter ($S) was read as its value.",
                         "A lane offset parameter was read as its value.",
                         "A signal action names a plan this map does not have.",
                         "A maneuver group for several actors (or none) was left out."}));
}
