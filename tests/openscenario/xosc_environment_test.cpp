/*
 * Checks how a scenario's environment is exported: date and time, weather, road condition, sun,
 * and the place of the action in the whole document. Most checks write the action for one
 * ScenarioEnvironment, parse it and compare a single attribute as text, so number formatting is
 * covered as well. The minor version to write comes from currentOscOptions(), which is state of
 * the thread and outlives a test, so the tests that change it set it back.
 */
#include "openscenario/xosc_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "render/sun_position.h"
#include "xosc_fixtures.h"

using namespace tarvane;

namespace {

// EXPECT and not ASSERT, because a fatal assertion returns without a value and would not compile
// here. After a failed parse the caller still gets the document and goes on with its own
// comparison.
pugi::xml_document environmentDoc(const Network& net, const ScenarioEnvironment& e) {
  pugi::xml_document d;
  EXPECT_TRUE(parseFragment(d, environmentAction(net, e, 4)));
  return d;
}

}  // namespace

TEST(XoscEnvironment, DateAndTime) {
  struct Case {
    float hour;
    const char* text;
  };
  // The whole hour is held to 0 to 23 while the fraction keeps its minutes: 25.5 gives 23:30 and
  // -0.5 gives 00:30. Just under midnight stays 23:59:59 and does not round up to an hour 24.
  const Case cases[] = {
      {12.5f, "2026-06-21T12:30:00"},
      {25.0f, "2026-06-21T23:00:00"},
      {-1.0f, "2026-06-21T00:00:00"},
      {0.0f, "2026-06-21T00:00:00"},
      {7.25f, "2026-06-21T07:15:00"},
      {23.999999f, "2026-06-21T23:59:59"},
      {25.5f, "2026-06-21T23:30:00"},
      {-0.5f, "2026-06-21T00:30:00"},
      // Hours a float cannot hold exactly keep their minute.
      {7.2f, "2026-06-21T07:12:00"},
      {18.1f, "2026-06-21T18:06:00"},
      {10.0f + 1.0f / 3.0f, "2026-06-21T10:20:00"},
  };
  ScenarioEnvironment e;
  for (const Case& c : cases) {
    e.hour = c.hour;
    EXPECT_EQ(environmentDateTime(e), c.text) << c.hour;
  }
  // The year is padded to four digits, as an XML dateTime requires.
  e.date = {812, 1, 2};
  e.hour = 9.0f;
  EXPECT_EQ(environmentDateTime(e), "0812-01-02T09:00:00");
}

TEST(XoscEnvironment, WeatherAndRoad) {
  const Network net;
  struct Case {
    const char* name;
    std::function<void(ScenarioEnvironment&)> setup;
    const char* xpath;
    const char* expected;
  };
  const Case cases[] = {
      {"no fog", [](ScenarioEnvironment& e) { e.fog = 0.0f; }, "//Fog/@visualRange", "100000"},
      {"fog", [](ScenarioEnvironment& e) { e.fog = 250.0f; }, "//Fog/@visualRange", "250"},
      {"cloud beyond eight", [](ScenarioEnvironment& e) { e.cloud = 11; },
       "//Weather/@fractionalCloudCover", "eightOktas"},
      {"no cloud", [](ScenarioEnvironment& e) { e.cloud = -2; }, "//Weather/@fractionalCloudCover",
       "zeroOktas"},
      {"20 degrees", [](ScenarioEnvironment& e) { e.temperature = 20.0f; },
       "//Weather/@temperature", "293.15"},
      {"pressure", [](ScenarioEnvironment&) {}, "//Weather/@atmosphericPressure", "101325"},
      {"rain without a rate",
       [](ScenarioEnvironment& e) {
         // This row and the next show that an intensity above 0 needs both a kind of precipitation
         // and a rate.
         e.precip = 1;
         e.precipRate = 0.0f;
       },
       "//Precipitation/@precipitationIntensity", "0"},
      {"a rate without rain",
       [](ScenarioEnvironment& e) {
         e.precip = 0;
         e.precipRate = 5.0f;
       },
       "//Precipitation/@precipitationIntensity", "0"},
      {"snow",
       [](ScenarioEnvironment& e) {
         e.precip = 2;
         e.precipRate = 3.0f;
       },
       "//Precipitation[@precipitationType='snow']/@precipitationIntensity", "3"},
      {"wind in radians",
       [](ScenarioEnvironment& e) {
         // The direction is the second value, in degrees: 180 becomes pi, written with six
         // significant digits.
         e.wind = {4.0f, 180.0f};
       },
       "//Wind/@direction", "3.14159"},
      {"wind speed",
       [](ScenarioEnvironment& e) {
         e.wind = {4.0f, 180.0f};
       },
       "//Wind/@speed", "4"},
      {"animated", [](ScenarioEnvironment& e) { e.animate = true; }, "//TimeOfDay/@animation",
       "true"},
      {"wetness beyond the table", [](ScenarioEnvironment& e) { e.wetness = 9; },
       "//RoadCondition/@wetness", "highFlooded"},
      {"friction", [](ScenarioEnvironment& e) { e.friction = 0.6f; },
       "//RoadCondition/@frictionScaleFactor", "0.6"},
  };
  for (const Case& c : cases) {
    ScenarioEnvironment e;
    c.setup(e);
    EXPECT_EQ(attrAt(environmentDoc(net, e), c.xpath), c.expected) << c.name;
  }
}

TEST(XoscEnvironment, SunFromTheGeoreferenceAndTheVersion) {
  ScenarioEnvironment e;
  e.hour = 17.5f;
  e.cloud = 11;  // named as eight, lit with eleven
  Network plain;
  double azimuth = 0.0, elevation = 0.0;
  // A network without a georeference is expected to be lit as at latitude 48.2, longitude 16.37.
  // The expected values come from the same sun functions, so the test pins the place, hour, units
  // and attribute, not the astronomy.
  sunPosition(48.2, 16.37, 2026, 6, 21, 17.5, azimuth, elevation);
  const double lux = sunIlluminance(elevation, 11);
  // The version must be set before the action is written: minor 2 names the light intensity, minor
  // 3 illuminance, with the same lux value in both.
  currentOscOptions().oscMinor = 2;
  pugi::xml_document d = environmentDoc(plain, e);
  EXPECT_EQ(attrAt(d, "//Sun/@azimuth"), numberText(azimuth * kPiD / 180.0));
  EXPECT_EQ(attrAt(d, "//Sun/@elevation"), numberText(elevation * kPiD / 180.0));
  EXPECT_EQ(attrAt(d, "//Sun/@intensity"), numberText(lux));
  EXPECT_EQ(attrAt(d, "//Sun/@illuminance"), "(none)");
  currentOscOptions().oscMinor = 3;
  d = environmentDoc(plain, e);
  // Set back before the comparisons; the placed network below is also written with minor 2.
  currentOscOptions().oscMinor = 2;
  EXPECT_EQ(attrAt(d, "//Sun/@illuminance"), numberText(lux));
  EXPECT_EQ(attrAt(d, "//Sun/@intensity"), "(none)");

  Network placed;
  placed.geoOrigin.valid = true;
  placed.geoOrigin.lat = -33.9;
  placed.geoOrigin.lon = 151.2;
  sunPosition(-33.9, 151.2, 2026, 6, 21, 17.5, azimuth, elevation);
  EXPECT_EQ(attrAt(environmentDoc(placed, e), "//Sun/@elevation"),
            numberText(elevation * kPiD / 180.0));
}

TEST(XoscEnvironment, InTheDocumentAfterTheTraffic) {
  const XoscMap<StraightRoadMap> x(straightRoadMap());
  Scenario s;
  s.actors = {actorAt("Ego", x.map.road, 4, 50.0f)};
  s.traffic.vehicles = 3;
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(documentOf(x.map, x.stats, s).c_str()));
  EXPECT_EQ(countOf(d, "//EnvironmentAction"), 0);
  s.environment.enabled = true;
  ASSERT_TRUE(d.load_string(documentOf(x.map, x.stats, s).c_str()));
  std::vector<std::string> order;
  // Flattens each child of Actions to its own name and that of its first child, so one comparison
  // covers both kind and order.
  for (const pugi::xml_node n : d.select_node("//Init/Actions").node().children())
    order.push_back(std::string(n.name()) + "/" + n.first_child().name());
  EXPECT_EQ(order,
            (std::vector<std::string>{"GlobalAction/TrafficAction",
                                      "GlobalAction/EnvironmentAction", "Private/PrivateAction"}));
}

TEST(XoscOptions, EachThreadHasItsOwn) {
  currentOscOptions().oscMinor = 3;
  int32_t seen = 0;
  // The join comes before seen is read, so the other thread's write is complete by then. That
  // thread finds the default 2, not the 3 set here.
  std::thread([&] { seen = currentOscOptions().oscMinor; }).join();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(currentOscOptions().oscMinor, 3);
  currentOscOptions() = OscOptions{};
}
