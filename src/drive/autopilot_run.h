#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/autopilot.h"
#include "drive/car_state.h"
#include "drive/drive_judge.h"
#include "geometry/geo_cache.h"
#include "geometry/lane_graph.h"
#include "model/lane_pos.h"
#include "model/network.h"
#include "model/scenario.h"
#include "sim/scenario_sim.h"

namespace tarvane {

// A route, or a scenario's ego among its traffic, driven to the end by the
// autopilot without a window: the drive world, the car physics and the
// judge stepped at 1/60 s as fast as the processor goes, recorded for replay.

struct AutopilotRequest {
  int32_t mode = 0;                    // the autopilot's and the judge's mode
  std::vector<LanePos> waypoints;      // a route run
  const Scenario* scenario = nullptr;  // a scenario run when set
  float timeLimit = 0.0f;              // s; 0 or less: chosen from the path or the scenario
};

// One recorded step.
struct DriveSample {
  float time = 0.0f;
  CarState car;
  float targetSpeed = 0.0f;
  uint8_t reason = 0;
  int32_t nearest = 0;  // low 32 bits of the autopilot's nearest point
};

struct AutopilotRun {
  bool ok = false;  // false: refused, with the reason in text
  bool completed = false;
  std::string text;
  DriveVerdict verdict;
  std::vector<DriveSample> samples;  // one per step, by time
  std::shared_ptr<ScenarioRun> scenarioRun;
  int32_t egoIndex = -1;

  // The last sample not after t, the first for t before it; null when none.
  const DriveSample* sampleAt(float t) const;
};

// The path a run follows and the lane's half width at each point.
struct RunPath {
  AutopilotPath path;
  std::vector<float> halfWidths;  // m
};

// The map's cache must be up to date and the drive world's model hooks
// bound; the drive world is built and cleared here. A refusal touches no
// drive-world state.
AutopilotRun runAutopilot(const Network& network, const GeoCache& cache,
                          const AutopilotRequest& request);
// The way ahead from a lane position, straight on at junctions; it ends at
// the goal where no way but a U-turn leads on.
RunPath buildLanePath(const Network& network, LaneGraph& graph, const LaneState& lane, float s,
                      float length);
// Straight on where the node allows it, else the first turn; null where
// only a U-turn leads on.
const LaneStep* wayAhead(const std::vector<LaneStep>& ways);
// Why a planned route cannot be driven, in the words both the live and the
// headless autopilot give ("The route has no legal way: ...", "The route
// cannot be driven: ..."); empty when it can.
std::string routeRefusal(const Network& network, const RoutePlan& plan);
// The number of the plan's legs the car can drive in turn: the legs before
// one it cannot turn into, all of them when there is none.
size_t drivableLegs(const Network& network, const RoutePlan& plan);
// The way along a planned route; a NaN s starts at the first leg's start.
RunPath buildRoutePath(const Network& network, LaneGraph& graph, const RoutePlan& plan, float s);

// The judge's onRoad and inJunction for a car at where, on a stretch of its
// path through a junction or not: inside a junction's stretch a car on the
// arm's road counts as in the junction, and one on neither is off the road
// as anywhere else.
void setJudgeSurface(JudgeSample& sample, const LaneLocation& where, bool junctionStretch);

// The run's time limit: the request's when above 0; else the scenario's
// duration, at most the simulator's longest run (0 when it is no number), or
// for a route 60 s plus a third of the path's length in metres as seconds.
float runTimeLimit(const AutopilotRequest& request, float pathLength);

// What ends a run that still has time: standing too long, or off every road
// and junction too long.
struct RunEndWatch {
  float stoppedTime = 0.0f;
  float offRoadTime = 0.0f;
  bool leftRoad = false;  // off the road and its junctions for a moment at least
  // One step of dt; the outcome text when the run ends here, else empty.
  std::string update(float speed, bool onRoadOrJunction, float dt);
};
// Whether a route run has arrived: a path ending at its goal, the car within
// 8 m in plan of its last point and slower than 0.5 m/s.
bool runArrived(const AutopilotPath& path, vec3 position, float speed);
// A finding for every contact in which the ego is one party.
std::vector<DriveFinding> egoContactFindings(const Scenario& scenario, int32_t ego,
                                             const std::vector<SimContact>& contacts);
// The sentence on the road's slope near a finding, when the path explains
// it; empty otherwise.
std::string gradeNote(const std::vector<vec3>& points, LaneGraph& graph, vec3 position);

}  // namespace tarvane
