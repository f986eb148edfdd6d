#include "geometry/road_station.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

void expectSameBits(vec3 a, vec3 b) {
  for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(a[c]), bits(b[c])) << c;
}

// Distances in the order a painted item asks them: repeats, a return to the
// one before last, both zeros, past both ends, and a new one after a
// return; every answer must be that of the curve and the profile asked
// directly.
TEST(RoadStations, AnswerAsTheCurveAndTheProfileDoBitForBit) {
  RoadCurve curve = sampleCurve({vec3(-30, 0, 5), vec3(0, 2, 0), vec3(25, 1, 18)});
  for (size_t i = 0; i < curve.frames.size(); ++i) curve.frames[i].bank = 0.01f * float(i % 5);
  Profile profile = profileOf({laneOf(LaneSidewalk, 2.0f, 0.15f), laneOf(LaneDriving, 3.5f),
                               laneOf(LaneDriving, 3.25f, 0.0f, -1), laneOf(LaneShoulder, 1.0f)});
  profile.easeA.a = 4.0f;
  profile.easeA.len = 20.0f;
  profile.easeA.d.assign(profile.lanes.size() + 1, 0.0f);
  profile.easeA.d[2] = 1.5f;

  const float L = curve.length;
  const float s[] = {3.0f, 3.0f,  17.5f, 3.0f, 17.5f, 17.5f, 0.0f, -0.0f, 0.0f, -2.0f,
                     L,    L + 1, 9.0f,  3.0f, 9.0f,  L / 2, 3.0f, L / 2, 11.0f};
  const float t[] = {-5.0f, -2.9f, 0.0f, 0.1f, 2.5f, 3.3f, 7.0f, -8.0f};
  RoadStations stations(curve, &profile);
  RoadStations bare(curve, nullptr);
  int k = 0;
  for (float d : s) {
    SCOPED_TRACE(d);
    const CurveFrame want = curve.frameAt(d);
    const CurveFrame& got = stations.frame(d);
    expectSameBits(got.pos, want.pos);
    expectSameBits(got.tangent, want.tangent);
    expectSameBits(got.lateral, want.lateral);
    EXPECT_EQ(bits(got.s), bits(want.s));
    expectSameBits(stations.up(d), glm::normalize(glm::cross(want.lateral, want.tangent)));
    for (int j = 0; j < 2; ++j, ++k) {
      const float across = t[size_t(k) % std::size(t)];
      EXPECT_EQ(bits(stations.height(d, across)), bits(profile.laneHeightAt(d, across)));
      EXPECT_EQ(bare.height(d, across), 0.0f);
    }
  }
}

}  // namespace
