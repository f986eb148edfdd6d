/*
 * Checks that a refused ramp or branch returns 0, gives its exact message and leaves no trace in
 * the map. Each case builds a fresh fixture road, takes the map's saved text, runs one operation
 * and compares the text again. Some refusals come only after the road has been reversed or given a
 * lane, so they pass only if that work is undone. A last test makes a ramp that succeeds on the
 * same fixture, which shows that the text comparison does notice a change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/map_file.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/network.h"
#include "model/ramps.h"

using namespace tarvane;

// A refused ramp or branch leaves the map exactly as the file would store it.

namespace {

Profile preset(const std::string& name) {
  for (const Profile& p : builtinLanePresets())
    if (p.name == name) return p;
  // An unknown name gives a profile without lanes, not an error.
  return {};
}

// For the cases that need fewer lanes than the highway has: one lane cannot be split, and two
// leave little to branch from.
Profile oneWay(int n) {
  Profile p;
  for (int i = 0; i < n; ++i) {
    ProfileLane lane;
    lane.dir = 1;
    p.lanes.push_back(lane);
  }
  p.fitToLanes();
  return p;
}

// A 600 m straight road along +x with a sign, a barrier piece and a route
// on it, so that a reversal or a cut that is not undone shows in the text.
struct Fixture {
  // Held by value, so each fixture is a map of its own and a case cannot disturb the next.
  Network net;
  uint32_t road = 0;
};

Fixture fixture(const Profile& profile) {
  Fixture f;
  const uint32_t a = f.net.addNode({0, 0, 0});
  const uint32_t b = f.net.addNode({600, 0, 0});
  f.road = f.net.addRoad(a, b, profile);
  Sign sign;
  // Signs and barriers are pushed straight into the lists, so they must take their ids from the
  // map's counter to stay distinct.
  sign.id = f.net.nextId++;
  sign.road = f.road;
  sign.s = 420.0f;
  sign.lateral = 12.0f;
  f.net.signs.push_back(sign);
  Barrier barrier;
  barrier.id = f.net.nextId++;
  barrier.road = f.road;
  // Most cases work at 400 m. A cut there would split this barrier and the route, and leave the
  // sign at 420 m on the far part.
  barrier.s0 = 100.0f;
  barrier.s1 = 500.0f;
  f.net.barriers.push_back(barrier);
  Route route;
  route.points = {LanePos{f.road, 8, 50.0f, 0.0f}, LanePos{f.road, 8, 550.0f, 0.0f}};
  f.net.routes.push_back(route);
  return f;
}

// A width point at s on the boundaries right of lane 9 of the highway.
Profile highwayWithWidthPoint(float s, float shift) {
  Profile p = preset("Highway 3+3");
  // One boundary more than there are lanes: boundary k lies left of lane k and k + 1 right of it,
  // so the boundaries right of lane 9 start at 10.
  p.shape.assign(p.lanes.size() + 1, {});
  // Moving all the outer boundaries by the same amount changes the width of lane 9 alone. A shift
  // of 0 changes no width, but the point still counts as a lane change.
  for (size_t k = 10; k < p.shape.size(); ++k) p.shape[k].push_back({s, shift, 0});
  return p;
}

RampOptions kindOf(int32_t kind, float angle = 30.0f) {
  RampOptions o;
  o.kind = kind;
  o.angle = angle;
  return o;
}

}  // namespace

TEST(RampRefusals, EveryMessageLeavesTheSavedTextAlone) {
  using Op = std::function<uint32_t(Network&, uint32_t, std::string*)>;
  auto ramp = [](int32_t lane, float s, RampOptions o) -> Op {
    // Captures by copy, because the operation runs long after the arguments of the outer call are
    // gone.
    return [=](Network& net, uint32_t road, std::string* error) {
      // A refusal must not write to the note either, so a marker is put in to be found again.
      std::string note = "untouched";
      const uint32_t id = net.addRamp(road, lane, s, o, error, &note);
      EXPECT_EQ(note, "untouched");
      return id;
    };
  };
  auto branch = [](uint32_t roadDelta, int32_t lane, float s, std::vector<vec3> pts) -> Op {
    return [=](Network& net, uint32_t road, std::string* error) {
      // The fixture's road id is known only when the case runs, so a case gives a difference: 0
      // for the road itself, 99 for an id that is not in the map.
      return net.branchRoad(road + roadDelta, lane, s, pts, error);
    };
  };
  const std::vector<vec3> toTheRight = {{450, 0, 40}};
  struct Case {
    const char* name;
    Profile profile;
    Op op;
    const char* message;
  };
  const Profile hw = preset("Highway 3+3");
  // Lane 2 runs against the road, so its distances count from the other end: 599 on the 600 m road
  // is 1 m from the start, 3 stands for 597 and 5 for 595. These cases mirror the ones on lane 8
  // and expect the same messages.
  const Case cases[] = {
      {"lane outside", hw, ramp(11, 400, kindOf(Exit)), "No such lane."},
      {"a shoulder", hw, ramp(0, 400, kindOf(Exit)),
       "Pick a driving lane: ramps leave from and join the traffic."},
      {"branch: no road", hw, branch(99, 8, 400, toTheRight), "No such road."},
      {"lane split of one lane", oneWay(1), ramp(0, 400, kindOf(LaneSplit)),
       "A road needs at least two lanes to branch one off."},
      {"branch: lane outside", hw, branch(0, 11, 400, toTheRight), "No such lane."},
      {"lane split at 1 m", hw, ramp(8, 1, kindOf(LaneSplit)),
       "Branch further from the road's ends (at least 2 m)."},
      {"lane split at 1 m, reversed first", hw, ramp(2, 599, kindOf(LaneSplit)),
       "Branch further from the road's ends (at least 2 m)."},
      {"branch: nothing drawn", hw, branch(0, 8, 400, {}), "Draw where the new road goes."},
      {"branch: every lane", hw, branch(0, 0, 400, toTheRight),
       "That would branch off every lane; pick a lane nearer the edge."},
      {"exit straight on, after its lane was added", oneWay(2), ramp(1, 400, kindOf(Exit, 0.0f)),
       "That would branch off every lane; pick a lane nearer the edge."},
      {"ramp: no road", hw,
       [](Network& net, uint32_t road, std::string* error) {
         // Written out because the ramp helper has no way to name another road.
         return net.addRamp(road + 99, 8, 400, RampOptions{}, error);
       },
       "No such road."},
      {"exit at the end", hw, ramp(8, 597, kindOf(Exit)),
       "Place the gore at least 4 m before the road's end."},
      {"exit at the end, reversed first", hw, ramp(2, 3, kindOf(Exit)),
       "Place the gore at least 4 m before the road's end."},
      {"exit without room", hw, ramp(8, 9.9f, kindOf(Exit)),
       "There is no room for a deceleration lane before this gore: move it along the road."},
      {"exit over a lane change", highwayWithWidthPoint(300, 0.0f), ramp(8, 400, kindOf(Exit)),
       "Another lane change overlaps the deceleration lane: move the gore along."},
      {"entrance at the start", hw, ramp(8, 3, kindOf(Entrance)),
       "Place the gore at least 4 m after the road's start."},
      {"entrance without room", hw, ramp(8, 595, kindOf(Entrance)),
       "There is no room for an acceleration lane after this gore: move it back along the road."},
      {"entrance without room, reversed first", hw, ramp(2, 5, kindOf(Entrance)),
       "There is no room for an acceleration lane after this gore: move it back along the road."},
      {"entrance over a lane change", highwayWithWidthPoint(450, 0.0f),
       ramp(8, 400, kindOf(Entrance)),
       "Another lane change overlaps the acceleration lane: move the gore along."},
      {"entrance beside a narrowed lane", highwayWithWidthPoint(590, -0.3f),
       ramp(8, 400, kindOf(Entrance)),
       "The outer lane is not at full width along the acceleration lane."},
  };
  for (const Case& c : cases) {
    Fixture f = fixture(c.profile);
    const std::string before = mapToJsonText(f.net, 1, true);
    std::string error;
    EXPECT_EQ(c.op(f.net, f.road, &error), 0u) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_EQ(mapToJsonText(f.net, 1, true), before) << c.name;
    // Without an error text to write to the refusal is the same.
    EXPECT_EQ(c.op(f.net, f.road, nullptr), 0u) << c.name;
    // The second run uses the same map, which works only because the first refusal left it
    // unchanged.
    EXPECT_EQ(mapToJsonText(f.net, 1, true), before) << c.name;
  }
}

TEST(RampRefusals, ARampThatGoesAheadChangesTheText) {
  // The same fixture accepts a ramp, so the cases above refuse for their reason.
  Fixture f = fixture(preset("Highway 3+3"));
  const std::string before = mapToJsonText(f.net, 1, true);
  std::string error;
  // Lane 2 again, so the accepted ramp takes the path with the reversal.
  ASSERT_NE(f.net.addRamp(f.road, 2, 200, RampOptions{}, &error), 0u) << error;
  EXPECT_NE(mapToJsonText(f.net, 1, true), before);
  Network read;
  ASSERT_TRUE(mapFromJsonText(read, mapToJsonText(f.net, 1, true), &error)) << error;
  // Reading the text and writing it again must give the same text, so the new ramp survives a save
  // and a load.
  EXPECT_EQ(mapToJsonText(read, 1, true), mapToJsonText(f.net, 1, true));
}
