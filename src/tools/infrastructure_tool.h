#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/network.h"
#include "tools/infrastructure_state.h"
#include "tools/item_ref.h"

namespace tarvane {

// The barriers one placement on the road would make over sA .. sB, t being
// the lateral offset of the click that decides the side; not yet in the map
// (id 0). Empty when the road is missing.
std::vector<Barrier> barrierLayout(const Network& network, const InfrastructureState& options,
                                   uint32_t road, float sA, float sB, float t);

// True when the lateral offset t lies right of the middle between the
// profile's curb edges.
bool clickOnRightSide(const Profile& profile, float t);

// Removes the id from the list when present, else appends it.
void toggleId(std::vector<uint32_t>& list, uint32_t id);

// A barrier or tunnel stretch shorter than these is refused.
inline constexpr float kMinBarrierStretch = 1.0f;
inline constexpr float kMinTunnelLength = 4.0f;

// Which of an item hit and a road hit a tool's click goes to: the item when
// there is one and it lies at most slack metres behind the road.
bool itemBeatsRoad(const PickHit& item, const PickHit& road, float slack);

// The Traffic tool's winner: the road, unless a node or junction hit lies in
// front of it or is a node handle (those report the eye distance - 1000 m).
bool trafficRoadWins(const PickHit& node, const PickHit& road);

// Why a tunnel's second click is refused; nullptr when it is accepted.
const char* tunnelEndRefusal(uint32_t pendingRoad, float pendingS, uint32_t road, float s);

}  // namespace tarvane

namespace tarvane {

struct GeoCache;

// The stretches (s0, s1) of a road of this length to tunnel, from samples
// every 2 m: a run of underground samples at least 8 m long, 2 m added at
// each end and clamped to the road.
std::vector<vec2> undergroundRuns(float length, const std::function<bool(float)>& underground);

// The tunnels the scan adds where roads run under the terrain (above their
// tunnel crown) and no tunnel of theirs lies within 1 m; not yet in the map
// (id 0). diameter 0 or less: each road's width + 2 m, kept automatic.
std::vector<Tunnel> undergroundTunnels(const Network& network, const GeoCache& cache,
                                       float diameter);

}  // namespace tarvane

namespace tarvane {

// "%.0f m long, from %.1f to %.1f m along the road", the ends in order.
std::string spanSummary(float s0, float s1);

// How far the pier's top stands above the ground; false without its road's geometry.
bool pierHeight(const Network& network, const GeoCache& cache, const Pier& pier, float& height);

}  // namespace tarvane
