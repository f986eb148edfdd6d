/*
 * Parses what the exporter writes alongside a scenario and compares it, by XPath and JSON lookups,
 * with literal values or with what the editor itself would run: catalogues of actor kinds,
 * distributions of parameter values and a criteria list. Parameters made by distParam go through
 * distributionOf into XML, which is then either read attribute by attribute or walked as a player
 * would walk it and held against parameterValues. Many numbers are compared as text, so a change
 * in how digits are printed fails here even when the value is the same. The tests build their own
 * scenarios and documents and only read the table of actor kinds.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"
#include "scenario/variants.h"
#include "support/sample_maps.h"
#include "support/temp_folder.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// The catalogues, the parameter value distribution and the criteria file.

namespace {

// Looks only at elements with the given tag, wherever they stand in the document, so an entry
// written under another tag is missing from the result rather than reported.
std::vector<std::string> entryNames(const pugi::xml_document& doc, const char* tag) {
  std::vector<std::string> names;
  for (const pugi::xpath_node& n : doc.select_nodes((std::string("//") + tag + "/@name").c_str()))
    names.push_back(n.attribute().value());
  return names;
}

// The actor kinds of the catalogue, by base kind, in table order.
std::vector<std::string> kindIds(bool (*take)(int32_t)) {
  // The expected ids come from the same table the catalogues are compared with, so a new kind
  // extends this list by itself, while the literal counts in the catalogue test have to be raised
  // by hand.
  std::vector<std::string> ids;
  for (const ActorKind& k : actorKinds())
    if (take(k.kind)) ids.push_back(k.id);
  return ids;
}

// The value is set to `lo`, which is what a parameter falls back on when it has nothing to spread:
// the empty list made with lo = 7 is expected to give the single element 7. The bounds and step
// are stored as given, reversed or negative ones included, since putting them in order is part of
// what the cases check.
ScenarioParameter distParam(const char* name, int32_t dist, float lo, float hi, float step,
                            std::vector<float> list = {}) {
  ScenarioParameter p;
  p.name = name;
  p.value = lo;
  p.dist = dist;
  p.lo = lo;
  p.hi = hi;
  p.step = step;
  p.list = std::move(list);
  return p;
}

// The scenario holds a name and parameters but no actors, which is enough for the distribution
// text. The default 10 runs and seed 1 are the values the stochastic case looks for, and the name
// "Dist" returns in the header as "Dist variants". The text is empty when no parameter is
// distributed.
std::string distributionOf(std::vector<ScenarioParameter> params, int32_t runs = 10,
                           uint32_t seed = 1) {
  Scenario s;
  s.name = "Dist";
  s.params = std::move(params);
  return parameterDistributionText(s, "run.xosc", runs, seed);
}

}  // namespace

TEST(XoscCatalog, EachCatalogueHoldsItsKindsInTableOrder) {
  struct Case {
    const char* name;
    bool pedestrians;
    bool objects;
    const char* tag;
    bool (*take)(int32_t);
    size_t count;
  };
  // The three predicates split the table without overlap. A vehicle is whatever is neither
  // pedestrian nor obstacle, so a new base kind would be expected among the vehicles until these
  // conditions change.
  const Case cases[] = {
      {kVehicleCatalog, false, false, "Vehicle",
       [](int32_t k) { return k != kPedestrian && k != kObstacle; }, 14},
      {kPedestrianCatalog, true, false, "Pedestrian", [](int32_t k) { return k == kPedestrian; },
       3},
      {kMiscObjectCatalog, false, true, "MiscObject", [](int32_t k) { return k == kObstacle; }, 4},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(catalogText(c.name, c.pedestrians, c.objects).c_str())) << c.name;
    EXPECT_EQ(attrAt(doc, "/OpenSCENARIO/Catalog/@name"), c.name);
    EXPECT_EQ(attrAt(doc, "//FileHeader/@description"), c.name);
    // Counts children of any tag, where the name comparison sees only the expected one. Together
    // they catch an entry of the wrong type, and the literal count keeps two equally short lists
    // from passing as equal.
    EXPECT_EQ(countOf(doc, "/OpenSCENARIO/Catalog/*"), int(c.count)) << c.name;
    EXPECT_EQ(entryNames(doc, c.tag), kindIds(c.take)) << c.name;
  }
}

TEST(XoscCatalog, EntriesFromTheKindsRows) {
  pugi::xml_document vehicles, people, objects;
  ASSERT_TRUE(vehicles.load_string(catalogText(kVehicleCatalog, false, false).c_str()));
  ASSERT_TRUE(people.load_string(catalogText(kPedestrianCatalog, true, false).c_str()));
  ASSERT_TRUE(objects.load_string(catalogText(kMiscObjectCatalog, false, true).c_str()));
  const std::string car = "//Vehicle[@name='car']";
  // The document is held by reference because a pugixml document cannot be copied; the three above
  // outlive the table. Expected values are strings, so 4.6 must be written as "4.6" and not with
  // the extra digits of its single-precision value. The box centre's z of 0.75 is half the car's
  // height of 1.5 m.
  const struct {
    const pugi::xml_document& doc;
    std::string xpath;
    const char* value;
  } cases[] = {
      // 4.6 x 1.9 x 1.5 m, centred where the document places it.
      {vehicles, car + "/BoundingBox/Center/@x", "0"},
      {vehicles, car + "/BoundingBox/Center/@y", "0"},
      {vehicles, car + "/BoundingBox/Center/@z", "0.75"},
      {vehicles, car + "/BoundingBox/Dimensions/@length", "4.6"},
      {vehicles, car + "/Axles/FrontAxle/@trackWidth", "1.615"},
      {vehicles, car + "/Axles/FrontAxle/@positionX", "2.8"},
      {vehicles, car + "/Axles/RearAxle/@positionX", "0"},
      {vehicles, car + "/Performance/@maxSpeed", "69"},
      {vehicles, car + "/@vehicleCategory", "car"},
      {vehicles, "//Vehicle[@name='motorbike']/@vehicleCategory", "motorbike"},
      {people, "//Pedestrian[@name='child']/@mass", "30"},
      {people, "//Pedestrian[@name='pedestrian']/@mass", "80"},
      {people, "//Pedestrian[@name='ncap-ept']/@mass", "80"},
      {people, "//Pedestrian[@name='child']/BoundingBox/Center/@x", "0"},
      {objects, "//MiscObject[@name='cone']/@mass", "10"},
      {objects, "//MiscObject[@name='cone']/BoundingBox/Center/@x", "0"},
      {objects, "//MiscObject[@name='cone']/BoundingBox/Center/@z", "0.35"},
  };
  for (const auto& c : cases) EXPECT_EQ(attrAt(c.doc, c.xpath), c.value) << c.xpath;

  std::vector<std::string> emergency;
  for (const pugi::xpath_node& n :
       vehicles.select_nodes("//Vehicle[Properties/Property/@name='emergency']/@name"))
    emergency.push_back(n.attribute().value());
  // The whole list is compared, so an emergency property on any further vehicle fails just as a
  // missing one does.
  EXPECT_EQ(emergency, (std::vector<std::string>{"ambulance", "police", "firetruck"}));
}

TEST(XoscCatalog, ShortWheelbaseSetsTheFrontAxleHalfAMetreIn) {
  for (const float wheelbase : {0.0f, 0.3f}) {
    // A copy of the first row, so that changing the wheelbase leaves the shared table as it was
    // for other tests.
    ActorKind k = actorKinds().front();
    k.wheelbase = wheelbase;
    pugi::xml_document doc;
    // Writes one entry by itself, without a catalogue around it, which lets the test use a kind
    // that is not in the table.
    ASSERT_TRUE(parseFragment(doc, xmlOf([&](XmlOut& xml) { writeCatalogEntry(xml, k); })));
    EXPECT_EQ(attrAt(doc, "//FrontAxle/@positionX"), "0.5") << wheelbase;
  }
}

TEST(XoscDistribution, BlocksByKind) {
  struct Case {
    const char* name;
    std::vector<ScenarioParameter> params;
    std::vector<std::pair<std::string, std::string>> expected;  // xpath, value
  };
  // Prefixes for the XPath of the two forms a distribution can take; a case appends the part of
  // the block it is about.
  const std::string det = "//Deterministic/DeterministicSingleParameterDistribution";
  const std::string sto = "//Stochastic/StochasticDistribution";
  // A range is expected in rising order whatever the sign of its step: 10 down to 5 by -2.5 runs
  // 10, 7.5 and 5, so the limits are 5 and 10 + 1.25 = 11.25. From 0 to 1 by 0.3 the last value is
  // 0.9, and 0.9 + 0.15 in single precision prints as 1.0500001. The cut lies at 1000 values: 0 to
  // 999 by 1 is still a range, while 0 to 5000 becomes a set ending at 999.
  const Case cases[] = {
      // The upper limit half a step past the last value the editor runs.
      {"a range walked downwards",
       {distParam("gap", kDistRange, 10.0f, 5.0f, -2.5f)},
       {{det + "/@parameterName", "gap"},
        {det + "/DistributionRange/@stepWidth", "2.5"},
        {det + "/DistributionRange/Range/@lowerLimit", "5"},
        {det + "/DistributionRange/Range/@upperLimit", "11.25"}}},
      {"a range stopping short of its upper bound",
       {distParam("gap", kDistRange, 0.0f, 1.0f, 0.3f)},
       {{det + "/DistributionRange/@stepWidth", "0.3"},
        {det + "/DistributionRange/Range/@upperLimit", "1.0500001"}}},
      // Every digit the value has, not 6 of them.
      {"bounds and step of a speed in km/h",
       {distParam("v", kDistRange, 10.0f / 3.6f, 80.0f / 3.6f, 10.0f / 3.6f)},
       {{det + "/DistributionRange/@stepWidth", "2.777778"},
        {det + "/DistributionRange/Range/@lowerLimit", "2.777778"},
        {det + "/DistributionRange/Range/@upperLimit", "23.611113"}}},
      // A step of 0 would never end a player's walk: the one value the editor runs.
      {"a step of zero",
       {distParam("gap", kDistRange, 0.04f, 0.05f, 0.0f)},
       {{"count(//DistributionRange)", "0"},
        {"count(" + det + "/DistributionSet/Element)", "1"},
        {det + "/DistributionSet/Element/@value", "0.04"}}},
      // Past the editor's most values, the values it runs.
      {"a range too long to walk",
       {distParam("gap", kDistRange, 0.0f, 5000.0f, 1.0f)},
       {{"count(" + det + "/DistributionSet/Element)", "1000"},
        {det + "/DistributionSet/Element[1000]/@value", "999"},
        {"count(//DistributionRange)", "0"}}},
      {"exactly the most values",
       {distParam("gap", kDistRange, 0.0f, 999.0f, 1.0f)},
       {{det + "/DistributionRange/Range/@upperLimit", "999.5"}}},
      {"a list, fixed parameters without a block",
       {distParam("fixed", kDistFixed, 1.0f, 2.0f, 1.0f),
        distParam("G-ap", kDistList, 0.0f, 0.0f, 1.0f, {3.0f, 1.5f})},
       {{"count(" + det + ")", "1"},
        {det + "/@parameterName", "G_ap"},
        {det + "/DistributionSet/Element[2]/@value", "1.5"}}},
      {"a list keeps every digit",
       {distParam("v", kDistList, 0.0f, 0.0f, 1.0f, {50.0f / 3.6f})},
       {{det + "/DistributionSet/Element/@value", "13.888889"}}},
      {"an empty list runs its value",
       {distParam("gap", kDistList, 7.0f, 0.0f, 1.0f)},
       {{det + "/DistributionSet/Element/@value", "7"}}},
      // One random parameter makes the whole file stochastic.
      {"stochastic",
       {distParam("gap", kDistRange, 10.0f, 5.0f, 2.5f),
        distParam("speed", kDistRandom, 30.0f, 20.0f, 1.0f),
        distParam("list", kDistList, 0.0f, 0.0f, 1.0f, {1.0f, 2.0f}),
        distParam("fixed", kDistFixed, 1.0f, 2.0f, 1.0f)},
       {{"count(//Deterministic)", "0"},
        {"count(" + sto + ")", "3"},
        {"//Stochastic/@numberOfTestRuns", "10"},
        {"//Stochastic/@randomSeed", "1"},
        {sto + "[@parameterName='gap']/UniformDistribution/Range/@lowerLimit", "5"},
        {sto + "[@parameterName='speed']/UniformDistribution/Range/@upperLimit", "30"},
        {"count(" + sto + "[@parameterName='list']/ProbabilityDistributionSet/Element)", "2"},
        {"count(//Element[@weight!='1'])", "0"}}},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(distributionOf(c.params).c_str())) << c.name;
    EXPECT_EQ(attrAt(doc, "//ScenarioFile/@filepath"), "run.xosc");
    EXPECT_EQ(attrAt(doc, "//FileHeader/@description"), "Dist variants");
    for (const auto& [xpath, value] : c.expected) {
      // An expectation may be a path to an attribute or an expression such as count(...). The
      // latter yields a number, not nodes, so it is evaluated to a string, giving "1000" for a
      // count of a thousand.
      const pugi::xpath_query q(xpath.c_str());
      const std::string got = q.return_type() == pugi::xpath_type_node_set
                                  ? attrAt(doc, xpath)
                                  : std::string(q.evaluate_string(doc).c_str());
      EXPECT_EQ(got, value) << c.name << ": " << xpath;
    }
  }
}

namespace {

// The values a player walks from a deterministic block: a set as written,
// a range from its lower limit by its step, in double precision, while
// below the upper limit (plus 1e-10), as a player reads it.
std::vector<double> playerWalk(const pugi::xml_node& block) {
  std::vector<double> values;
  // A missing child is a null node in pugixml, and its children are an empty range, so a block
  // without a set simply adds nothing here.
  for (const pugi::xml_node e : block.child("DistributionSet").children("Element"))
    values.push_back(std::strtod(e.attribute("value").value(), nullptr));
  const pugi::xml_node range = block.child("DistributionRange");
  if (!range) return values;
  const double step = std::strtod(range.attribute("stepWidth").value(), nullptr);
  const double lower = std::strtod(range.child("Range").attribute("lowerLimit").value(), nullptr);
  const double upper = std::strtod(range.child("Range").attribute("upperLimit").value(), nullptr);
  // The size check ends the walk even if the step were 0. It lets through one value more than the
  // maximum, so a range that runs on too far shows as a difference in size instead of being cut to
  // the right length.
  for (double v = lower; v < upper + 1e-10 && values.size() <= size_t(kMaxRangeValues); v += step)
    values.push_back(v);
  return values;
}

// The assertions return from this helper alone, so after a failure the caller still goes on to its
// next case. The name is passed along to tell the cases apart in the messages.
void expectPlayerWalksTheEditorsValues(const ScenarioParameter& p, const std::string& name) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(distributionOf({p}).c_str())) << name;
  const std::vector<double> walked =
      playerWalk(doc.select_node("//DeterministicSingleParameterDistribution").node());
  const std::vector<float> editor = parameterValues(p, 1, 1);
  // Also guards the indexing below. If the document had no block, the null node would give an
  // empty walk and fail here.
  ASSERT_EQ(walked.size(), editor.size()) << name;
  // The tolerance is 1e-5 up to a magnitude of 1 and grows with the value beyond that, about 0.01
  // at 999. The player adds up a step read from decimal text in double precision, while the
  // editor's values are floats, so exact equality cannot be asked.
  for (size_t k = 0; k < editor.size(); ++k)
    EXPECT_NEAR(walked[k], double(editor[k]), 1e-5 * std::max(1.0, std::fabs(double(editor[k]))))
        << name << " value " << k;
}

}  // namespace

// A player that walks the written range runs the editor's values, neither
// dropping the top one to rounding nor adding one past it.
TEST(XoscDistribution, PlayerWalksTheEditorsValues) {
  struct Case {
    const char* name;
    float lo, hi, step;
  };
  // The first row shows why the limit needs its half step: the written 2.777778 added up to the
  // eighth value gives 22.222224, just above 80 / 3.6, so a limit at the bound itself would lose
  // the top speed. With the limit at 23.611113 it is kept, and the next value, about 25, stays
  // out.
  const Case cases[] = {
      {"km/h 10 to 80 by 10", 10.0f / 3.6f, 80.0f / 3.6f, 10.0f / 3.6f},
      {"km/h 30 to 80 by 10", 30.0f / 3.6f, 80.0f / 3.6f, 10.0f / 3.6f},
      {"tenths, each above its decimal", 0.1f, 0.7f, 0.1f},
      {"thirds", 0.0f, 1.0f, 1.0f / 3.0f},
      {"stops short of the bound", 0.0f, 1.0f, 0.3f},
      {"reaches the bound", 0.0f, 1.0f, 0.25f},
      {"downwards", 10.0f, 5.0f, -2.5f},
      {"negative values", -3.3f, 3.3f, 1.1f},
      {"a step below the least", 0.0f, 0.05f, 0.00001f},
      {"equal bounds", 4.0f, 4.0f, 1.0f},
      {"no step", 2.0f, 9.0f, 0.0f},
      {"cut at the most values", 0.0f, 5000.0f, 1.0f},
  };
  for (const Case& c : cases)
    expectPlayerWalksTheEditorsValues(distParam("p", kDistRange, c.lo, c.hi, c.step), c.name);
  // A list is compared place by place, so its order counts. This one is neither sorted nor free of
  // negative values.
  expectPlayerWalksTheEditorsValues(
      distParam("list", kDistList, 0.0f, 0.0f, 1.0f, {13.9f, 50.0f / 3.6f, -0.95f}), "a list");
}

// The Euro NCAP car-to-car rear tests run every ego speed of their range in
// the player as in the editor: CCRs 8 speeds by 3 offsets, CCRm 6 by 3.
TEST(XoscDistribution, NcapRangesRunEveryVariant) {
  const StraightRoadMap m = straightRoadMap();
  // The first element spells out std::pair so that the type of the list can be deduced; the
  // second, a bare brace list, is converted to it.
  for (const auto& [id, variants] : {std::pair{"ncap-ccrs", 24u}, {"ncap-ccrm", 18u}}) {
    int32_t index = 0;
    ASSERT_TRUE(findScenarioTemplate(id, index));
    Scenario s;
    std::string error;
    ASSERT_TRUE(buildScenario(index, m.net, m.cache, 0, 0, 0.0f, s, &error)) << id << error;
    EXPECT_EQ(sampleVariants(s, 1, 1, 1000).size(), variants) << id;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(parameterDistributionText(s, "run.xosc", 10, 1).c_str())) << id;
    // Each block varies independently of the others, so the number of runs is the product of their
    // sizes, starting from 1: 8 speeds by 3 offsets give 24, and 6 by 3 give 18.
    size_t walked = 1;
    for (const pugi::xpath_node& n : doc.select_nodes("//DeterministicSingleParameterDistribution"))
      walked *= playerWalk(n.node()).size();
    EXPECT_EQ(walked, variants) << id;
  }
}

TEST(XoscDistribution, RunsAndNothingToDistribute) {
  // No parameters at all and fixed ones alone both give an empty text rather than a document with
  // no blocks.
  EXPECT_EQ(distributionOf({}), "");
  EXPECT_EQ(distributionOf({distParam("fixed", kDistFixed, 1.0f, 2.0f, 1.0f)}), "");
  pugi::xml_document doc;
  // A request for 0 runs is written as 1. The seed lies above 2147483647, the largest signed
  // 32-bit value, so it would come out negative if it passed through an int on the way.
  ASSERT_TRUE(doc.load_string(
      distributionOf({distParam("s", kDistRandom, 1.0f, 2.0f, 1.0f)}, 0, 4000000000u).c_str()));
  EXPECT_EQ(attrAt(doc, "//Stochastic/@numberOfTestRuns"), "1");
  EXPECT_EQ(attrAt(doc, "//Stochastic/@randomSeed"), "4000000000");
}

// The document drives the defaults' courses (the gap the ego closes up to,
// the way through the town): a lead of another speed closes up otherwise,
// and the export says which variants the distribution file plays so.
TEST(XoscDistribution, TheExportNamesTheVariantsPlayedOnTheDefaultsCourse) {
  ScenarioMap m;
  std::string error;
  ASSERT_TRUE(loadSampleMap("town-and-motorway", m.net, &error)) << error;
  m.build();
  int32_t index = 0;
  ASSERT_TRUE(findScenarioTemplate("follow-lead", index));
  Scenario s;
  ASSERT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s, &error)) << error;
  // The speed the template gives the second actor, and so the one for which the exported course is
  // right. It heads the list in both cases below: of its three speeds the other two are reported,
  // with 11 as the first of them, and alone it gives nothing to report.
  const float lead = s.actors[1].speed;
  const struct {
    std::vector<float> speeds;
    std::string said;  // empty: nothing to say
  } cases[] = {
      {{lead, 11.0f, 5.0f},
       "run_variants.xosc plays 2 of 3 variants on the defaults' course "
       "(the first: LeadSpeed = 11); export the variants as separate files "
       "to play each as here"},
      {{lead}, ""},
  };
  for (const auto& c : cases) {
    // Copied for each case, so that the parameter added for one is not there in the next or in the
    // export without parameters at the end.
    Scenario variants = s;
    variants.addParameter("LeadSpeed", 1, lead, kDistList, 0.0f, 0.0f, 1.0f, c.speeds,
                          "actor.1.speed");
    TempFolder t;
    // Filled beforehand to show that the export clears the note when it has nothing to say,
    // instead of leaving the caller's old text in place.
    std::string note = "stale";
    ASSERT_TRUE(exportOpenScenario(m.net, m.cache, variants, t / "run.xosc", &error, {}, &note))
        << error;
    EXPECT_EQ(note, c.said);
  }
  // Nothing distributed, nothing to say.
  TempFolder t;
  std::string note = "stale";
  ASSERT_TRUE(exportOpenScenario(m.net, m.cache, s, t / "run.xosc", &error, {}, &note)) << error;
  EXPECT_EQ(note, "");
}

TEST(XoscCriteria, TheFileAJudgeReads) {
  const StraightRoadMap m = straightRoadMap();
  Scenario s;
  s.name = "Judged";
  s.actors = {actorAt("Ego", m.road, 4, 20.0f), actorAt("Lead", m.road, 4, 60.0f)};
  s.actors[0].ego = true;
  ScenarioCriterion none;  // no valid actor: the ego
  none.value = 0.1f;
  ScenarioCriterion stops;
  stops.kind = kCriterionStopsBefore;
  stops.actor = 1;
  stops.at = {m.road, 4, 100.0f, 0.0f};
  // Copied from the valid criterion so that the road is the only difference. The text is still
  // expected to be produced: the criterion stays in the list and merely goes without a position.
  ScenarioCriterion lost = stops;  // a road that is gone
  lost.at.road = 999;
  s.criteria = {none, stops, lost};
  std::string text;
  std::string error;
  ASSERT_TRUE(criteriaJsonText(m.net, m.cache, s, text, &error)) << error;
  // Sorted keys, indented by two, one line feed at the end.
  EXPECT_EQ(text, nlohmann::json::parse(text).dump(2) + "\n");
  // 0.1f widened to double is 0.10000000149011612, and the file carries that exact value, not the
  // rounded 0.1.
  EXPECT_NE(text.find("\"value\": 0.10000000149011612"), std::string::npos) << text;
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["scenario"], "Judged");
  // An empty tag list leaves the key out altogether instead of writing an empty array.
  EXPECT_FALSE(doc.contains("tags"));
  const nlohmann::json& c = doc["criteria"];
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0]["kind"], "No collision");
  EXPECT_EQ(c[0]["entity"], "Ego");
  EXPECT_FALSE(c[0].contains("position"));
  EXPECT_EQ(c[1]["kind"], "Stops before");
  EXPECT_EQ(c[1]["entity"], "Lead");
  vec3 p;
  ASSERT_TRUE(lanePositionToWorld(m.net, m.cache, stops.at, p));
  // The map has y up and z south, while the file has z up and y north, so y in the file is the
  // map's z negated and z is the map's y. The floats are widened without rounding, which is why
  // the comparison can be this strict.
  EXPECT_DOUBLE_EQ(c[1]["position"]["x"].get<double>(), double(p.x));
  EXPECT_DOUBLE_EQ(c[1]["position"]["y"].get<double>(), -double(p.z));
  EXPECT_DOUBLE_EQ(c[1]["position"]["z"].get<double>(), double(p.y));
  // Keeps the sign check above meaningful: were z zero here, a y written without the negation
  // would pass as well.
  EXPECT_NE(p.z, 0.0f);
  EXPECT_FALSE(c[2].contains("position"));
}

TEST(XoscCriteria, EntityTagsAndRefusedText) {
  const StraightRoadMap m = straightRoadMap();
  Scenario s;
  s.actors = {actorAt("A", m.road, 4, 20.0f), actorAt("B", m.road, 4, 60.0f),
              actorAt("C", m.road, 4, 90.0f)};
  // A default criterion names no valid actor, so its entity depends entirely on which actors are
  // marked as ego. The same scenario is written first with none marked and then with two.
  s.criteria = {ScenarioCriterion{}};
  s.tags = {"night", "ADAS"};
  std::string text;
  ASSERT_TRUE(criteriaJsonText(m.net, m.cache, s, text));
  nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["criteria"][0]["entity"], "");  // no ego at all
  EXPECT_EQ(doc["tags"], (nlohmann::json{"night", "ADAS"}));
  s.actors[0].ego = true;
  s.actors[2].ego = true;  // the last ego judges
  ASSERT_TRUE(criteriaJsonText(m.net, m.cache, s, text));
  EXPECT_EQ(nlohmann::json::parse(text)["criteria"][0]["entity"], "C");

  // Bytes that are not UTF-8: the library's message, no exception.
  s.name = "bad \xff name";
  std::string error;
  // The byte 0xff cannot occur in UTF-8, so the JSON library refuses to serialise the name. The
  // caller must see that as a false return with the message in `error`, the same way as other
  // failures.
  EXPECT_FALSE(criteriaJsonText(m.net, m.cache, s, text, &error));
  EXPECT_NE(error.find("invalid UTF-8"), std::string::npos) << error;
}
