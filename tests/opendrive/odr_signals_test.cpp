// Signals, controllers and signal programs of the written document.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "model/catalog.h"
#include "odr_fixtures.h"
#include "odr_structure.h"
#include "opendrive/odr_export.h"
#include "opendrive/xml_attr.h"

using namespace tarvane;

namespace {

// Walks the roads in document order and each road's signals in theirs, so lists built from the
// result can be compared element by element. The nodes are handles into the document, which must
// outlive the vector.
std::vector<pugi::xml_node> signalsOf(const pugi::xml_document& doc) {
  std::vector<pugi::xml_node> all;
  for (const pugi::xml_node& road : doc.child("OpenDRIVE").children("road"))
    for (const pugi::xml_node& sig : road.child("signals").children("signal")) all.push_back(sig);
  return all;
}

// Looks a sign kind up by its properties, so the test does not depend on its place in the
// catalogue. Shape 7 is matched against signalHead, the first kind that fits wins, and -1 means
// none does; check for that before using the result as an index.
int32_t signKindWithShape(bool signalHead, bool hasValue) {
  const std::vector<SignKind>& kinds = signKinds();
  for (size_t i = 0; i < kinds.size(); ++i)
    if ((kinds[i].shape == 7) == signalHead && kinds[i].hasValue == hasValue) return int32_t(i);
  return -1;
}

}  // namespace

// With no phases given, each of the four arms gets a turn of its own: one light, one controller,
// and the steps green, yellow and all-red, so 4 x 3 = 12 recorded phases.
TEST(OdrSignals, TrafficLightsWithoutProgramCycleOnePhaseEach) {
  Star star = fourArms(ControlSignals);
  const OdrExportResult r = exportToText(star.net);
  ASSERT_EQ(odrStructureProblem(r.text), "");
  pugi::xml_document doc;
  doc.load_string(r.text.c_str());
  std::vector<std::string> lights;
  for (const pugi::xml_node& sig : signalsOf(doc)) {
    // Stop lines and other markings are written as signals too, so the exact name picks out the
    // lights.
    if (attr(sig, "name") != "Traffic light") continue;
    EXPECT_EQ(attr(sig, "type"), "1000001");
    EXPECT_EQ(attr(sig, "country"), "OpenDRIVE");
    EXPECT_EQ(attr(sig, "dynamic"), "yes");
    lights.push_back(attr(sig, "id"));
  }
  ASSERT_EQ(lights.size(), 4u);

  const pugi::xml_node root = doc.child("OpenDRIVE");
  int32_t j = 0;
  for (const pugi::xml_node& c : root.children("controller")) {
    // Counting inside the comparison checks order as well as number: the names must run from phase
    // 0 upwards in document order.
    EXPECT_EQ(attr(c, "name"), "junction 1 phase " + std::to_string(j++));
    EXPECT_EQ(attr(c.child("control"), "type"), "0");
  }
  EXPECT_EQ(j, 4);
  const pugi::xml_node junction = root.child("junction");
  int32_t refs = 0;
  // The junction refers to the same four controllers, with sequence numbers 0 to 3 in the order
  // they are listed.
  for (const pugi::xml_node& c : junction.children("controller"))
    EXPECT_EQ(attr(c, "sequence"), std::to_string(refs++));
  EXPECT_EQ(refs, 4);
  // The userData element carries a signal program, and this junction has none to carry.
  EXPECT_FALSE(junction.child("userData"));

  ASSERT_EQ(r.stats.controllers.size(), 1u);
  const OdrController& rec = r.stats.controllers[0];
  EXPECT_EQ(rec.junction, 1);
  EXPECT_EQ(rec.node, star.centre);
  EXPECT_EQ(rec.signalIds.size(), 4u);
  EXPECT_TRUE(rec.lamps.empty());
  EXPECT_EQ(rec.approaches.size(), 4u);
  // An ASSERT, because the loop below indexes the first three phases.
  ASSERT_EQ(rec.phases.size(), 12u);
  // The first arm's turn takes 25 + 3 + 2 = 30 s. Through all of it only that arm's own light
  // changes, and the other three stay red.
  const struct {
    const char* name;
    double duration;
    const char* own;
  } first[] = {{"phase0_green", 25.0, "green"},
               {"phase0_yellow", 3.0, "yellow"},
               {"phase0_allred", 2.0, "red"}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rec.phases[k].name, first[k].name);
    EXPECT_EQ(rec.phases[k].duration, first[k].duration);
    EXPECT_EQ(rec.phases[k].states, (std::vector<std::string>{first[k].own, "red", "red", "red"}));
  }
}

// Two phases over four arms: lights whose roads share a phase change together, and the number of
// controllers follows the phases, not the lights.
TEST(OdrSignals, SimplePhasesGroupTheirRoadsLights) {
  Star star = fourArms(ControlSignals);
  Node& node = *star.net.findNode(star.centre);
  SignalPhase ew;
  ew.roads = {star.roads[0], star.roads[2]};
  ew.green = 30.0f;
  // An all-red time of zero leaves the step out instead of writing one with no length. That is why
  // phase0 has two steps in the expected names, while phase1, which keeps the default times, has
  // three.
  ew.allRed = 0.0f;
  SignalPhase ns;
  // 9999 is no arm of this junction. A phase may hold such an id, and the export must still pass
  // the structure check.
  ns.roads = {star.roads[1], star.roads[3], 9999};
  node.phases = {ew, ns};
  node.signalOffset = 7.0f;
  const OdrExportResult r = exportToText(star.net);
  ASSERT_EQ(odrStructureProblem(r.text), "");
  ASSERT_EQ(r.stats.controllers.size(), 1u);
  const OdrController& rec = r.stats.controllers[0];
  EXPECT_EQ(rec.offset, 7.0);
  std::vector<std::string> names;
  for (const OdrPhase& p : rec.phases) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"phase0_green", "phase0_yellow", "phase1_green",
                                             "phase1_yellow", "phase1_allred"}));
  EXPECT_EQ(rec.phases[0].duration, 30.0);
  // The states stand in the order of the arms, so green at places 0 and 2 is the pair put into the
  // first phase.
  EXPECT_EQ(rec.phases[0].states, (std::vector<std::string>{"green", "red", "green", "red"}));
  // Two phases give controllers 0 and 1 and no third, where the same junction without phases gets
  // four.
  EXPECT_NE(r.text.find("name=\"junction 1 phase 1\""), std::string::npos);
  EXPECT_EQ(r.text.find("name=\"junction 1 phase 2\""), std::string::npos);
}

TEST(OdrSignals, SignalProgramHeadsControllersAndUserData) {
  const Network net = programJunction(presetNamed("Avenue 4-lane divided"));
  const OdrExportResult r = exportToText(net);
  ASSERT_EQ(odrStructureProblem(r.text), "");
  pugi::xml_document doc;
  doc.load_string(r.text.c_str());
  const pugi::xml_node root = doc.child("OpenDRIVE");

  int32_t pedestrians = 0;
  std::vector<std::string> orientations;
  for (const pugi::xml_node& sig : signalsOf(doc)) {
    const std::string name = attr(sig, "name");
    if (name == "Pedestrian light (Walk)") {
      ++pedestrians;
      orientations.push_back(attr(sig, "orientation"));
      EXPECT_EQ(attr(sig, "type"), "1000002");
    }
    if (name == "Traffic light (Side left)") {
      EXPECT_TRUE(sig.child("validity")) << "only the left-turning lanes";
    }
    // The head above serves only some lanes and must list them in a validity record; this one is
    // not limited to certain lanes, so it must have none.
    if (name == "Traffic light (Main &amp; co)" || name == "Traffic light (Main & co)") {
      EXPECT_FALSE(sig.child("validity"));
    }
  }
  EXPECT_EQ(pedestrians, 2);
  // The two pedestrian heads face opposite ways along their road; the order is that of the
  // document.
  EXPECT_EQ(orientations, (std::vector<std::string>{"-", "+"}));

  std::vector<std::string> controllers;
  for (const pugi::xml_node& c : root.children("controller"))
    controllers.push_back(attr(c, "name"));
  EXPECT_EQ(controllers, (std::vector<std::string>{"junction 1 Main & co", "junction 1 Side left",
                                                   "junction 1 Walk"}));

  const pugi::xml_node data = root.child("junction").child("userData");
  EXPECT_EQ(attr(data, "code"), "tarvane:signalProgram");
  EXPECT_EQ(attr(data, "value"), "junction 1");
  const pugi::xml_node program = data.child("program");
  EXPECT_EQ(attr(program, "offset"), "4");
  EXPECT_EQ(attr(program, "cycle"), "35.5");
  std::vector<std::string> groupControllers;
  for (const pugi::xml_node& g : program.children("group"))
    groupControllers.push_back(attr(g, "controller"));
  // The fourth group has no controller among the three above. It is still written, with -1 in
  // place of an id, so the program's list of groups stays whole.
  EXPECT_EQ(groupControllers, (std::vector<std::string>{"1", "2", "3", "-1"}));
  std::vector<std::string> detectors;
  for (const pugi::xml_node& d : program.children("detector"))
    detectors.push_back(attr(d, "index") + attr(d, "type"));
  // Index and type are joined for a short comparison. Index 1 is absent and the push button keeps
  // its 2, so the written detectors are not renumbered.
  EXPECT_EQ(detectors, (std::vector<std::string>{"0loop", "2pushButton"}));
  const pugi::xml_node stageB = program.find_child_by_attribute("stage", "name", "B");
  EXPECT_EQ(attr(stageB, "actuated"), "true");
  // The userData keeps the word Amber, while the recorded phase further down calls the same state
  // yellow.
  EXPECT_EQ(attr(stageB.child("state"), "value"), "Amber");

  ASSERT_EQ(r.stats.controllers.size(), 1u);
  const OdrController& rec = r.stats.controllers[0];
  // Six heads: four with three lamps, then the two pedestrian ones with two. Each phase's states
  // below have one entry per head in this same order, the first group's two heads leading.
  EXPECT_EQ(rec.lamps, (std::vector<int32_t>{3, 3, 3, 3, 2, 2}));
  EXPECT_EQ(rec.offset, 4.0);
  EXPECT_EQ(rec.approaches.size(), 4u);
  ASSERT_EQ(rec.phases.size(), 2u);
  EXPECT_TRUE(rec.phases[1].actuated);
  // Stage B names only the first group: the others show red.
  EXPECT_EQ(rec.phases[1].states,
            (std::vector<std::string>{"yellow", "yellow", "red", "red", "red", "red"}));
}

TEST(OdrSignals, ProgramNamesAreEscapedOnce) {
  // Each name, as the user typed it, must read back as it is.
  const char* const names[] = {"Main & co", "say \"go\"", "<left>", "a&amp;b", "x\x01y"};
  // The name with &amp; typed in it is the telling one: written without escaping it would read
  // back as a&b. Escaping twice shows in the first name, which would read back as Main &amp; co.
  for (const char* name : names) {
    Network net = programJunction(presetNamed("Avenue 4-lane divided"));
    for (Node& n : net.nodes) {
      // Nodes without a program are passed over, since the lines below index its first group,
      // stage and detector.
      if (!n.program.enabled) continue;
      n.program.groups[0].name = name;
      n.program.stages[0].name = name;
      n.program.detectors[0].name = name;
    }
    const OdrExportResult r = exportToText(net);
    ASSERT_EQ(odrStructureProblem(r.text), "") << name;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(r.text.c_str())) << name;
    // XML 1.0 has no way to hold the character U+0001, not even as a reference, so it is dropped
    // and xy is what must read back.
    const std::string clean = std::string(name) == "x\x01y" ? "xy" : name;
    const pugi::xml_node root = doc.child("OpenDRIVE");
    const pugi::xml_node program = root.child("junction").child("userData").child("program");
    EXPECT_EQ(attr(program.child("group"), "name"), clean);
    EXPECT_EQ(attr(program.child("stage"), "name"), clean);
    EXPECT_EQ(attr(program.child("detector"), "name"), clean);
    EXPECT_EQ(attr(root.child("controller"), "name"), "junction 1 " + clean);
    // A group's name reaches the file by three ways, the userData, the controller and the head,
    // and each has to escape it once.
    bool headNamed = false;
    for (const pugi::xml_node& sig : signalsOf(doc))
      headNamed = headNamed || attr(sig, "name") == "Traffic light (" + clean + ")";
    EXPECT_TRUE(headNamed) << name;
  }
}

TEST(OdrSignals, CatalogueSignsTakeTheLastIdsAndSinglePrecisionSizes) {
  const int32_t head = signKindWithShape(true, false);
  const int32_t speed = signKindWithShape(false, true);
  ASSERT_GE(head, 0);
  ASSERT_GE(speed, 0);
  Star star = fourArms(ControlSignals);
  const uint32_t road = star.roads[0];
  Sign a;
  a.id = star.net.nextId++;
  a.road = road;
  a.s = 30.0f;
  a.lateral = 4.0f;
  a.kind = head;
  Sign b = a;
  b.id = star.net.nextId++;
  b.kind = speed;
  b.value = 70.0f;
  b.facing = -1;
  Sign outside = a;
  outside.id = star.net.nextId++;
  // One past the last valid index, so this sign has no catalogue entry and must be left out of the
  // file.
  outside.kind = int32_t(signKinds().size());
  star.net.signs = {a, b, outside};
  const OdrExportResult r = exportToText(star.net);
  ASSERT_EQ(odrStructureProblem(r.text), "");
  pugi::xml_document doc;
  doc.load_string(r.text.c_str());
  const std::vector<pugi::xml_node> all = signalsOf(doc);
  int32_t highest = 0;
  for (const pugi::xml_node& sig : all) highest = std::max(highest, sig.attribute("id").as_int());
  EXPECT_EQ(r.stats.signals, int32_t(all.size()));
  // The structure check has found the ids unique, so a highest id equal to the count means they
  // run from 1 without a gap.
  EXPECT_EQ(highest, int32_t(all.size()));

  const pugi::xml_node roadNode =
      doc.child("OpenDRIVE")
          .find_child_by_attribute("road", "name", ("road " + std::to_string(road)).c_str());
  const pugi::xml_node headSig = roadNode.child("signals").find_child_by_attribute(
      "signal", "name", signKinds()[size_t(head)].name.c_str());
  const pugi::xml_node speedSig = roadNode.child("signals").find_child_by_attribute(
      "signal", "name", signKinds()[size_t(speed)].name.c_str());
  ASSERT_TRUE(headSig && speedSig);
  // The two signs come after the signals of the junction, in the order of net.signs. Had the sign
  // of unknown kind been written, it would have taken the highest id and moved both down.
  EXPECT_EQ(attr(headSig, "id"), std::to_string(highest - 1));
  EXPECT_EQ(attr(speedSig, "id"), std::to_string(highest));
  // A size held in single precision is written as its nearest float, so 1.1 becomes 1.10000002.
  // The width 0.35 would become 0.349999994 that way, so it must not pass through a float.
  EXPECT_EQ(attr(headSig, "height"), "1.10000002");
  EXPECT_EQ(attr(headSig, "zOffset"), "2.04999995");
  EXPECT_EQ(attr(headSig, "width"), "0.35");
  EXPECT_EQ(attr(headSig, "dynamic"), "yes");
  // The map's lateral 4 is written as t = -4: the two count sideways in opposite directions.
  EXPECT_EQ(attr(headSig, "t"), "-4");
  EXPECT_EQ(attr(headSig, "orientation"), "+");
  // This is one float step above 1.75, a trace of single-precision arithmetic; the same sum done
  // in double would change the text.
  EXPECT_EQ(attr(speedSig, "zOffset"), "1.75000012");
  EXPECT_EQ(attr(speedSig, "height"), "0.800000012");
  EXPECT_EQ(attr(speedSig, "width"), "0.800000012");
  EXPECT_EQ(attr(speedSig, "value"), "70");
  EXPECT_EQ(attr(speedSig, "unit"), "km/h");
  EXPECT_EQ(attr(speedSig, "orientation"), "-");
}

TEST(OdrSignals, MarkingSignalsNameTheirArrows) {
  const struct {
    uint8_t kind;
    uint8_t turns;
    const char* name;
    const char* type;
    const char* text;
  } cases[] = {{3, 0, "Stop line", "294", ""},
               {4, 0, "Give-way line", "341", ""},
               {6, TurnLeft | TurnStraight, "Arrow left straight", "297", "LS"},
               {6, TurnRight, "Arrow right", "297", "R"}};
  const Network net;
  const GeoCache cache;
  for (const auto& c : cases) {
    // A new export for each case starts the signal count again, which is why the id and the count
    // are 1 every time.
    OdrExport ex{net, cache};
    ORoad record;
    MeshTag tag;
    tag.kind = c.kind;
    tag.turns = c.turns;
    TagMeasure m;
    m.s = 3.0;
    m.width = 2.5;
    m.lane = -1;
    addMarkingSignal(ex, record, tag, m);
    ASSERT_EQ(record.signals.size(), 1u);
    const OSignal& sig = record.signals[0];
    EXPECT_EQ(sig.name, c.name);
    EXPECT_EQ(sig.type, c.type);
    EXPECT_EQ(sig.text, c.text);
    EXPECT_EQ(sig.subtype, "-1");
    EXPECT_EQ(sig.country, "DE");
    EXPECT_EQ(sig.zOffset, 0.0);
    EXPECT_EQ(sig.height, 0.0);
    EXPECT_EQ(sig.width, 2.5);
    EXPECT_EQ(sig.validity, (std::vector<int32_t>{-1}));
    EXPECT_EQ(sig.id, 1);
    EXPECT_EQ(ex.stats.signals, 1);
  }
}

TEST(OdrSignals, SignsOfAShortRoadBetweenJunctionsStayOnIt) {
  // Junctions closer and closer: the street between them is written a few
  // metres long, then less than one, and its signs stay on it.
  for (const int32_t control : {ControlAllWayStop, ControlSignals, ControlYield}) {
    double shortest = 1e9;
    // Steps of 0.25 are exact in a float, so the sweep makes 38 / 0.25 + 1 = 153 maps for each
    // control, with no drift in the gap.
    for (float gap = 2.0f; gap <= 40.0f; gap += 0.25f) {
      const OdrExportResult r = exportToText(junctionsApart(gap, control));
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_string(r.text.c_str()));
      for (const pugi::xml_node& road : doc.child("OpenDRIVE").children("road")) {
        const double length = road.attribute("length").as_double();
        const pugi::xml_node signs = road.child("signals");
        // Only roads outside junctions that carry a signal count towards the shortest; connecting
        // roads are left out, though their signs are checked too.
        if (signs.child("signal") && road.attribute("junction").as_int() < 0)
          shortest = std::min(shortest, length);
        for (const pugi::xml_node& sig : signs.children("signal")) {
          const double s = sig.attribute("s").as_double();
          EXPECT_TRUE(s >= 0.0 && s <= length)
              << "control " << control << ", gap " << gap << ": " << attr(sig, "name") << " at s "
              << s << " of road " << attr(road, "id") << " of " << length << " m";
        }
      }
    }
    // Guards the sweep itself: unless a road with signs came out under a metre, the hard case was
    // not reached. With no signs at all the value stays at 1e9 and this fails as well.
    EXPECT_LT(shortest, 1.0) << "control " << control;
  }
}
