#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/network.h"

namespace tarvane {

// ---- Approaches and axes ----------------------------------------------------

// One or two indices into a node's JunctionArm list: two arms facing each
// other across the junction, or one arm on its own.
using SignalAxis = std::vector<int32_t>;

// The compass side of the junction the arm lies on ("North", "North-east",
// ...), against true north when the map is georeferenced.
std::string approachName(const Network& network, const JunctionArm& arm);
// The approach names of the axis's arms joined by "/".
std::string axisName(const Network& network, const std::vector<JunctionArm>& arms,
                     const SignalAxis& axis);
// The arms' roads in axis order; arrivingOnly leaves out arms nothing arrives on.
std::vector<uint32_t> axisRoads(const std::vector<JunctionArm>& arms, const SignalAxis& axis,
                                bool arrivingOnly);
// Facing arms in pairs, then the arms left over, those with more arriving
// lanes first (the main axis leads); arms without drivable lanes are in none.
// Pairs equally opposed keep the order they were formed in, so a map always
// gives the same axes.
std::vector<SignalAxis> junctionAxes(const std::vector<JunctionArm>& arms);

// An opaque colour, 8 bits a channel.
struct SignalColour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const SignalColour&) const = default;
};
// How a SignalState is drawn; flashing amber darkens while blinkOn is false.
SignalColour signalStateColour(int32_t state, bool blinkOn);

// ---- Checks -----------------------------------------------------------------

// One problem of a node's signal program, in the words shown to the user.
struct SignalProblem {
  bool error = false;  // else a warning
  int32_t stage = -1;
  int32_t group = -1;
  int32_t other = -1;  // the second group of a crossing or merging pair
  std::string message;
};

// The group is Green, Amber or Flashing amber in the stage (a missing state is Red).
bool releasedIn(const SignalStage& stage, int32_t group);

// The problems of the node's program against the junction as it is now;
// empty when the node does not exist or its program is not enabled.
std::vector<SignalProblem> checkSignalProgram(const Network& network, const GeoCache& cache,
                                              uint32_t node);
// The same with the node's arms, its connections in force and their
// conflicts known already.
std::vector<SignalProblem> checkSignalProgram(const Network& network, const Node& node,
                                              const std::vector<JunctionArm>& arms,
                                              const std::vector<LaneConnection>& connections,
                                              const std::vector<LaneConflict>& conflicts);

// ---- Templates --------------------------------------------------------------

inline constexpr int32_t kSignalTemplateCount = 5;
// The template's name and its description; "?" and "" for another index.
const char* signalTemplateName(int32_t index);
const char* signalTemplateText(int32_t index);
// A new, enabled program for the node from the template, greens of
// `green` seconds where the template does not fix them, keeping the offset
// of the node's program. The map is not changed.
SignalProgram buildSignalTemplate(const Network& network, const GeoCache& cache, uint32_t node,
                                  int32_t templateIndex, float green);

}  // namespace tarvane
