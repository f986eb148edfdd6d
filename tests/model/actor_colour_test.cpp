/*
 * Checks that an actor's colour depends on the ego flag before its kind, and that the requested
 * alpha fills the top byte.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "model/actor_kind.h"
#include "model/scenario.h"

using namespace tarvane;

namespace {

// Red takes the lowest byte and alpha the highest; a colour component above 255 would spill into
// its neighbour.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

TEST(ActorColour, ByEgoThenKind) {
  struct Case {
    int32_t kind;
    bool ego;
    uint32_t colour;
  };
  const Case cases[] = {
      {kPedestrian, true, rgba(110, 230, 130, 200)},  // the ego whatever its kind
      {kCar, false, rgba(255, 175, 70, 200)},         {kBicycle, false, rgba(255, 175, 70, 200)},
      {kPedestrian, false, rgba(120, 190, 255, 200)}, {kEmergency, false, rgba(255, 90, 80, 200)},
      {kObstacle, false, rgba(230, 230, 120, 200)},
  };
  for (const Case& c : cases) {
    ScenarioActor actor;
    actor.kind = c.kind;
    actor.ego = c.ego;
    EXPECT_EQ(actor.colour(200), c.colour) << c.kind << " " << c.ego;
  }
  ScenarioActor actor;
  EXPECT_EQ(actor.colour(255) >> 24, 255u);
  // Without a cap, 400 would wrap to 400 - 256 = 144 in the top byte.
  EXPECT_EQ(actor.colour(400) >> 24, 255u);
}

}  // namespace
