/*
 * Checks the helpers that turn a scenario's environment into panel texts, clamped values, a sun
 * compass and frame lighting. The sun tests call sunPosition for the same place, date and hour as
 * the helper under test, so they check how the result is used and not the astronomy itself. The
 * last test goes through frameSettings, where the scenario's light reaches the frame only while
 * the editor's tool, mode, selection and flags all allow it.
 */
#include "editor/scenario_weather.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "render/sun_position.h"

using namespace tarvane;

namespace {

TEST(ScenarioTrafficTexts, CountsAndSeeds) {
  // Zero has its own word, and the noun stays plural even for one.
  EXPECT_EQ(vehicleCountText(0), "none");
  EXPECT_EQ(vehicleCountText(1), "1 vehicles");
  EXPECT_EQ(vehicleCountText(200), "200 vehicles");
  // Negative input becomes 0 before it turns unsigned; a bare cast of -5 would give 4294967291.
  EXPECT_EQ(trafficSeedFromInput(-5), 0u);
  EXPECT_EQ(trafficSeedFromInput(0), 0u);
  EXPECT_EQ(trafficSeedFromInput(1), 1u);
  EXPECT_EQ(trafficSeedFromInput(101), 101u);
}

TEST(ScenarioWeatherTexts, ClockCloudAndFog) {
  struct Case {
    float hour;
    const char* text;
  };
  // Hours are rounded to the nearest minute: 7.999 h is 479.94 minutes, so 480 and 08:00, while
  // 23.99 h is 1439.4 minutes and stays at 23:59.
  const Case cases[] = {
      {7.5f, "07:30"}, {0.25f, "00:15"}, {0.0f, "00:00"}, {7.999f, "08:00"}, {23.99f, "23:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(clockText(c.hour), c.text) << c.hour;
  EXPECT_EQ(cloudText(0), "clear");
  EXPECT_EQ(cloudText(3), "3 / 8");
  EXPECT_EQ(cloudText(8), "overcast");
  EXPECT_EQ(fogText(0.0f), "none");
  EXPECT_EQ(fogText(250.0f), "seen to 250 m");
}

TEST(ScenarioWeatherEdits, DateIsClamped) {
  using Date = std::array<int32_t, 3>;
  // Year, month and day are each limited on their own, to 1900-2200, 1-12 and 1-31.
  EXPECT_EQ(clampScenarioDate(Date{2300, 13, 0}), (Date{2200, 12, 1}));
  EXPECT_EQ(clampScenarioDate(Date{1800, -2, 40}), (Date{1900, 1, 31}));
  EXPECT_EQ(clampScenarioDate(Date{2026, 6, 21}), (Date{2026, 6, 21}));
}

TEST(ScenarioWeatherEdits, PrecipitationSetsGripAndSurface) {
  ScenarioEnvironment env;
  // A rate of zero counts as not set, so choosing a kind of precipitation fills in that kind's own
  // rate.
  env.precipRate = 0.0f;
  setPrecipitation(env, 1);
  EXPECT_EQ(env.precip, 1);
  EXPECT_FLOAT_EQ(env.precipRate, 4.0f);
  EXPECT_FLOAT_EQ(env.friction, 0.7f);
  EXPECT_EQ(env.wetness, 2);  // wet with puddles
  setPrecipitation(env, 0);
  EXPECT_FLOAT_EQ(env.friction, 1.0f);
  EXPECT_EQ(env.wetness, 0);
  EXPECT_FLOAT_EQ(env.precipRate, 4.0f);  // kept
  setPrecipitation(env, 2);               // a rate already there stays
  EXPECT_FLOAT_EQ(env.precipRate, 4.0f);
  EXPECT_FLOAT_EQ(env.friction, 0.3f);
  // Without this reset the 4.0 from the first kind would be kept and the second kind's default of
  // 1.0 would not show.
  env.precipRate = 0.0f;
  setPrecipitation(env, 2);
  EXPECT_FLOAT_EQ(env.precipRate, 1.0f);
}

TEST(ScenarioSunCompass, PlacesTheSunForTheMap) {
  ScenarioEnvironment env;
  env.date = {2026, 6, 21};
  env.hour = 9.0f;
  Network net;
  double azimuth = 0.0, elevation = 0.0;
  // The network has no origin yet, so the compass is expected to fall back to these coordinates.
  sunPosition(48.2, 16.37, 2026, 6, 21, 9.0, azimuth, elevation);
  SunCompass c = sunCompass(net, env);
  EXPECT_DOUBLE_EQ(c.azimuth, azimuth);
  EXPECT_DOUBLE_EQ(c.elevation, elevation);
  EXPECT_EQ(c.look, 2);
  // Morning: east of north, above the centre, nearer it the higher the sun.
  EXPECT_GT(c.x, 0.0f);
  // The compass is a disc of radius 16 with the zenith at its centre: an elevation of 45 degrees
  // lands 8 from the centre, and 0 degrees on the rim.
  EXPECT_NEAR(std::hypot(c.x, c.y), 16.0f * (1.0f - float(elevation) / 90.0f), 1e-3f);
  EXPECT_NE(c.caption.find("sun " + std::to_string(int(std::lround(elevation)))), std::string::npos)
      << c.caption;

  net.geoOrigin.valid = true;
  net.geoOrigin.lat = -33.9;
  net.geoOrigin.lon = 151.2;
  sunPosition(-33.9, 151.2, 2026, 6, 21, 9.0, azimuth, elevation);
  c = sunCompass(net, env);
  EXPECT_DOUBLE_EQ(c.azimuth, azimuth);

  env.hour = 0.5f;
  // A fresh Network drops the southern origin set above, so the fallback place is used again.
  EXPECT_EQ(sunCompass(Network{}, env).look, 0);  // midnight in June at 48 degrees north
}

TEST(ScenarioLight, FrameTakesTheScenariosSun) {
  ScenarioEnvironment env;
  env.enabled = true;
  env.hour = 15.0f;
  env.cloud = 3;
  env.fog = 400.0f;
  double azimuth = 0.0, elevation = 0.0;
  sunPosition(48.2, 16.37, env.date[0], env.date[1], env.date[2], 15.0, azimuth, elevation);
  RenderSettings frame;
  applyScenarioLight(env, 48.2, 16.37, 10.0, frame);
  // The fourth argument is added to the azimuth before the sum is taken from 180: an azimuth of
  // 230 would give 180 - 240 = -60.
  EXPECT_NEAR(frame.sunAzimuth, 180.0 - (azimuth + 10.0), 1e-3);
  EXPECT_NEAR(frame.sunElevation, elevation, 1e-3);
  EXPECT_NEAR(frame.daylight, 1.0f, 1e-6f);  // well above the horizon
  // Cloud is counted in eighths, so 3 / 8 = 0.375.
  EXPECT_FLOAT_EQ(frame.overcast, 0.375f);
  EXPECT_FLOAT_EQ(frame.scenarioFog, 400.0f);

  env.hour = 0.5f;  // night
  applyScenarioLight(env, 48.2, 16.37, 0.0, frame);
  EXPECT_FLOAT_EQ(frame.daylight, 0.0f);
  // The real sun is below the horizon here, but the frame gets an elevation of 2 degrees and the
  // darkness comes from daylight alone.
  EXPECT_FLOAT_EQ(frame.sunElevation, 2.0f);

  // Twilight: daylight grows from -6 degrees.
  bool twilight = false;
  // Steps of three minutes move the sun by about half a degree at most at this latitude, so the
  // search cannot jump over the one-degree window.
  for (float hour = 19.0f; hour < 23.0f; hour += 0.05f) {
    sunPosition(48.2, 16.37, env.date[0], env.date[1], env.date[2], hour, azimuth, elevation);
    if (elevation > -4.0 || elevation < -5.0) continue;
    env.hour = hour;
    applyScenarioLight(env, 48.2, 16.37, 0.0, frame);
    // The slope is 1/16 per degree: at -4.5 degrees daylight is 1.5 * 0.0625 = 0.09375.
    EXPECT_NEAR(frame.daylight, (elevation + 6.0) * 0.0625, 1e-4);
    twilight = true;
    break;
  }
  // Fails if no hour fell in the window, since the loop would then have checked nothing.
  EXPECT_TRUE(twilight);
}

TEST(ScenarioLight, OnlyWhileTheToolShowsIt) {
  Editor editor{nullptr};
  Scenario scenario;
  scenario.environment.enabled = true;
  scenario.environment.hour = 0.5f;
  editor.network.scenarios.push_back(scenario);
  selectScenario(editor, 0);
  editor.tool = ToolScenarios;
  editor.mode = ModeEdit;
  const float plain = RenderSettings{}.daylight;
  // With all conditions met the night hour gives 0; each case below breaks one condition and
  // expects the default daylight instead.
  EXPECT_FLOAT_EQ(frameSettings(editor, 0.0).daylight, 0.0f);
  struct Case {
    const char* what;
    std::function<void(Editor&)> change;
  };
  const Case cases[] = {
      {"flag off", [](Editor& e) { e.scenarioPanel.showScenarioWeather = false; }},
      {"other tool", [](Editor& e) { e.tool = ToolSelect; }},
      {"view mode", [](Editor& e) { e.mode = ModeView; }},
      {"no selection", [](Editor& e) { selectScenario(e, -1); }},
      {"environment off", [](Editor& e) { e.network.scenarios[0].environment.enabled = false; }},
  };
  for (const Case& c : cases) {
    c.change(editor);
    EXPECT_FLOAT_EQ(frameSettings(editor, 0.0).daylight, plain) << c.what;
    // Puts back everything a case may have changed, so the next one again differs in a single
    // condition.
    editor.scenarioPanel.showScenarioWeather = true;
    editor.tool = ToolScenarios;
    editor.mode = ModeEdit;
    selectScenario(editor, 0);
    editor.network.scenarios[0].environment.enabled = true;
  }
}

}  // namespace
