/*
 * Checks dragging the ends of a stretch along a road: picking a handle on the screen, grabbing the
 * stretch by kind and id, moving one end, and the status text. Each step is tested alone with
 * plain numbers.
 */
#include "tools/span_drag.h"

#include <gtest/gtest.h>

#include "model/network.h"

namespace tarvane {
namespace {

TEST(MoveSpanEnd, KeepsMinimumLengthAndSnapsToRoadEnds) {
  struct Case {
    const char* what;
    // 0 drags s0 and 1 drags s1; the other end stays put. An end dragged past its partner stops at
    // the minimum length, so a start pulled to 70 with 4 m to keep ends at 40 - 4 = 36.
    int32_t end;
    float g;
    float minLength;
    float s0, s1;
  };
  // Stretch 10 .. 40 on a 100 m road.
  const Case cases[] = {
      {"barrier end onto its start", 1, 5.0f, 1.0f, 10.0f, 11.0f},
      {"tunnel end onto its start", 1, 5.0f, 4.0f, 10.0f, 14.0f},
      {"end 1.5 m before the road's end", 1, 98.5f, 1.0f, 10.0f, 100.0f},
      {"end past the road", 1, 130.0f, 1.0f, 10.0f, 100.0f},
      {"start 1.5 m from the road's start", 0, 1.5f, 1.0f, 0.0f, 40.0f},
      {"start past the end", 0, 70.0f, 4.0f, 36.0f, 40.0f},
      {"end moved freely", 1, 80.0f, 1.0f, 10.0f, 80.0f},
  };
  for (const Case& c : cases) {
    float s0 = 10.0f, s1 = 40.0f;
    moveSpanEnd(s0, s1, c.end, c.g, 100.0f, c.minLength);
    EXPECT_FLOAT_EQ(s0, c.s0) << c.what;
    EXPECT_FLOAT_EQ(s1, c.s1) << c.what;
  }
}

TEST(MoveSpanEnd, StaysOnAShortRoad) {
  // A tunnel on a 3 m road cannot keep 4 m: it keeps to the road.
  float s0 = 0.0f, s1 = 3.0f;
  // The minimum asks for s1 = 4, but the road's end at 3 wins.
  moveSpanEnd(s0, s1, 1, 1.0f, 3.0f, 4.0f);
  EXPECT_FLOAT_EQ(s0, 0.0f);
  EXPECT_FLOAT_EQ(s1, 3.0f);
}

TEST(SpanHandleUnder, StartWinsWhenBothAreInReach) {
  const vec2 start(100, 100), end(104, 100);
  // The cursor is about 9.9 px from both handles, so the tie goes to the start. At (112, 100) the
  // start is 12 px away and out of reach, the end 8 px.
  EXPECT_EQ(spanHandleUnder(true, start, true, end, vec2(102, 109.7f)), 0);
  EXPECT_EQ(spanHandleUnder(true, start, true, end, vec2(112, 100)), 1);
  EXPECT_EQ(spanHandleUnder(false, start, true, end, vec2(100, 100)), 1);
  EXPECT_EQ(spanHandleUnder(true, start, true, end, vec2(130, 100)), -1);
}

TEST(GrabSpan, ClearsTheAutomaticFlagOfATunnel) {
  Network net;
  Tunnel tunnel;
  tunnel.id = 5;
  tunnel.road = 3;
  tunnel.autoPlaced = true;
  net.tunnels.push_back(tunnel);
  const SpanStretch stretch = grabSpan(net, ItemTunnel, 5);
  ASSERT_NE(stretch.s0, nullptr);
  EXPECT_EQ(stretch.road, 3u);
  EXPECT_FALSE(net.tunnels[0].autoPlaced);
  // Ids are looked up per kind: 5 is a tunnel, so no barrier is found and s0 is null.
  EXPECT_EQ(grabSpan(net, ItemBarrier, 5).s0, nullptr);
  EXPECT_EQ(spanStatus(ItemBarrier, 10.0f, 80.0f), "Barrier: 10.0 - 80.0 m");
  EXPECT_EQ(spanStatus(ItemTunnel, 0.0f, 4.0f), "Tunnel: 0.0 - 4.0 m");
}

}  // namespace
}  // namespace tarvane
