#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/finding.h"
#include "model/network.h"

namespace tarvane {

// The windowless half of the Inspector's join and lane-split sections.

// Steps up to this many metres count as in line.
inline constexpr float kInLineStep = 0.05f;

// The two roads meeting end to end at a node: false unless exactly two road
// ends meet there and they belong to two different roads (a loop has none).
bool joinRoads(const Network& network, uint32_t node, uint32_t& first, uint32_t& second);

// The fix that eases `road` into line at the node, labelled for the join
// section ("Ease road 7 into road 3") or, with other 0, for the split one
// ("Ease road 7 into line").
FixAction easeFix(uint32_t node, uint32_t road, uint32_t other);
// The gore fixes of a split node: filling, or first giving the road without
// one an edge.
FixAction goreFix(uint32_t node, bool giveEdge);

// The branches of a split node: the roads at it other than its trunk, in
// road order.
std::vector<uint32_t> splitBranches(const Network& network, const Node& node);
// "Road %u divides into roads %u and %u" when the trunk ends at the node,
// else "Roads %u and %u join into road %u"; empty without two branches.
std::string splitFlowText(const Network& network, const Node& node);

}  // namespace tarvane
