#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export_report.h"
#include "export/lanelet_model.h"
#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Scenario;
struct ActorPose;

// What a CommonRoad file says, gathered before anything is printed. Ids
// are numbered as the file gives them: the lanelets from 1, then the signs,
// then per signalled junction its lights, its intersection and the
// intersection's incomings, then the obstacles in actor order and last the
// planning problem. Points are map points (x east, -z north).

struct CommonRoadSign {
  int64_t id = 0;
  double speed = 0.0;  // m/s
  vec3 at{0.0f};
};

struct CommonRoadLight {
  struct Step {
    int64_t duration = 0;  // time steps of 0.1 s
    const char* colour = "red";
  };
  int64_t id = 0;
  std::vector<Step> cycle;
  vec3 at{0.0f};
};

struct CommonRoadIncoming {
  int64_t id = 0;
  std::vector<int64_t> lanelets;                   // lanelet ids arriving
  std::array<std::vector<int64_t>, 3> successors;  // right, straight, left
};

struct CommonRoadIntersection {
  int64_t id = 0;
  std::vector<CommonRoadIncoming> incomings;
};

struct CommonRoadState {
  vec3 position{0.0f};
  double orientation = 0.0;  // radians from east, counter-clockwise
  int32_t step = 0;          // of 0.1 s
  double velocity = 0.0;
  double acceleration = 0.0;
};

struct CommonRoadObstacle {
  int64_t id = 0;
  bool still = false;  // a static obstacle, without trajectory
  const char* type = "unknown";
  double length = 0.0;
  double width = 0.0;
  CommonRoadState initial;
  std::vector<CommonRoadState> trajectory;
};

// Either the ego's run (from its first pose to a rectangle around its last)
// or, without an ego, a drive along one lanelet.
struct CommonRoadProblem {
  int64_t id = 0;
  bool fromRun = false;
  vec3 start{0.0f};
  double orientation = 0.0;
  double velocity = 0.0;  // fromRun only; else 0
  // fromRun: the goal rectangle and the last step of the goal interval.
  double goalOrientation = 0.0;
  vec3 goalCentre{0.0f};
  int64_t intervalEnd = 0;
  int64_t goalLanelet = 0;  // the lanelet id to drive along, when not fromRun
};

struct CommonRoadDocument {
  LaneletModel model;
  std::vector<std::vector<int64_t>> signRefs;   // per lanelet
  std::vector<std::vector<int64_t>> lightRefs;  // per lanelet
  std::vector<CommonRoadSign> signs;
  std::vector<CommonRoadLight> lights;
  std::vector<CommonRoadIntersection> intersections;
  std::vector<CommonRoadObstacle> obstacles;  // in actor order
  CommonRoadProblem problem;
  double latitude = 0.0;
  double longitude = 0.0;
  ExportReport counts;
};

// Gathers the file of the map (and scenario, when given); false when the
// map has no lanelet.
bool gatherCommonRoad(const Network& network, const GeoCache& cache, const Scenario* scenario,
                      CommonRoadDocument& doc);

// The state of a simulated pose at a time step.
CommonRoadState commonRoadStateOf(const ActorPose& pose, int32_t step);

// The lineMarking value of a Marking.
const char* lineMarkingName(int32_t mark);

}  // namespace tarvane
