#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/autopilot_run.h"
#include "drive/drive_session.h"
#include "geometry/geo_cache.h"
#include "geometry/lane_graph.h"
#include "model/network.h"
#include "model/scenario.h"
#include "sim/scenario_sim.h"

namespace tarvane {

// The texts and choices of the driving HUD, built per frame from the drive
// without a window; drive/ui/ draws them.

// Colours packed as the interface library packs them (red in the low byte).
constexpr uint32_t hudColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a << 24) | (b << 16) | (g << 8) | r;
}
inline constexpr uint32_t kCardRed = hudColour(255, 95, 80, 255);
inline constexpr uint32_t kCardAmber = hudColour(255, 185, 90, 255);
inline constexpr uint32_t kCardBlue = hudColour(120, 190, 255, 255);
inline constexpr uint32_t kCardWhite = hudColour(255, 255, 255, 255);

struct GuidanceCard {
  std::string title;
  std::string detail;  // may be empty
  uint32_t colour = kCardWhite;
};

// The Editor's driving switches the cards read.
struct HudSwitches {
  bool laneGuidance = true;
  bool navigate = true;
};

// Routes further than this are not announced: the card reads "Follow the road".
inline constexpr float kGuidanceReach = 3000.0f;

// This frame's cards, top down: the lane state, the lane's end, the route's
// next instruction and the drive's message. route is the navigated route
// (empty: none); graph is read only for the plan's forks and may be null
// while the plan has no legs; now the interface time.
std::vector<GuidanceCard> guidanceCards(const DriveSession& session, const Network& network,
                                        LaneGraph* graph, const std::vector<LanePos>& route,
                                        const HudSwitches& switches, double now);
// "In 940 m" up to 950 m (rounded to 10 m, not below 0), then "In 1.0 km".
std::string guidanceDistance(float metres);

// Above the limit by more than 5 % and 2 km/h; never without a limit.
bool overSpeedLimit(float speedKmh, float limitKmh);
// The advance sign shows from 0 m up to, not including, 400 m.
bool showNextLimitSign(float distance);
// "R", "N" or the gear's number.
std::string gearLabel(int32_t gear);
// "AUTOPILOT  50 km/h" or "CRUISE ..." in the current country's unit.
std::string assistBadge(const DriveSession& session);

// The replay's speed: "paused", "x1" at real speed (and faster), else
// "x0.25" for a quarter.
std::string replaySpeedLabel(bool paused, float speed);
// The last finding whose stretch, widened by 2 s each side, holds t; -1 none.
int32_t replayFindingAt(const DriveVerdict& verdict, float t);
// "HIGHLIGHTS  x0.25  3.2 / 41.0 s".
std::string replayStateLine(const DriveSession& session);

// What the OpenDRIVE export wrote for the car's road: its road id, the s
// where the map road's piece begins in it and the lane ids by lane index.
struct ExportedRoad {
  bool found = false;
  int32_t road = 0;
  double sOffset = 0.0;
  std::vector<int32_t> laneIds;
};
// The lane-position panel's first line.
std::string lanePositionLine(const LaneLocation& at, const ExportedRoad& exported);
// Its second line on a road: the map's road and lane, the offset from the
// lane's centre and the heading to the lane; empty off the roads.
std::string laneDetailLine(const Network& network, const GeoCache& cache, const LaneLocation& at,
                           float yaw);

// The live scenario's lines below its title: the ego's collisions, then
// the criteria as judged so far.
struct ScenarioHudLine {
  std::string text;
  int32_t kind = 0;  // 0 a collision, 1 a passed criterion, 2 a failed one
};
std::vector<ScenarioHudLine> scenarioHudLines(const Scenario& scenario, int32_t ego,
                                              const ScenarioRun& run);
inline constexpr const char* kScenarioEndedText =
    "The scenario has ended: E to go back, or keep driving (Esc: the menu).";

inline constexpr const char* kDriveKeyHelp =
    "W/S drive   A/D steer   Space handbrake   Shift boost   C cruise   G autopilot   mouse look  "
    " R reset   E leave   Esc menu";
inline constexpr const char* kReplayKeyHelp =
    "Space pause   left / right: findings   R real speed   mouse look   wheel zoom   Esc back";

}  // namespace tarvane
