/*
 * Supplies the join and split sections with the roads at a node, ready-made fixes and a line of
 * text. It only reads the network: a fix is a record of kind, ids and label for other code to
 * carry out.
 */
#include "editor/join_sections.h"

#include <cstdio>

namespace tarvane {

// The outputs are written only on success. The checks after the degree catch a loop, whether its
// road is listed once or twice.
bool joinRoads(const Network& network, uint32_t node, uint32_t& first, uint32_t& second) {
  if (network.nodeDegree(node) != 2) return false;
  const std::vector<uint32_t> roads = network.roadsAtNode(node);
  if (roads.size() != 2 || roads[0] == roads[1]) return false;
  first = roads[0];
  second = roads[1];
  return true;
}

// `other` only shapes the label; the fix itself carries just the node and the road to ease.
FixAction easeFix(uint32_t node, uint32_t road, uint32_t other) {
  FixAction fix;
  fix.kind = 22;
  fix.id = int32_t(node);
  fix.id2 = int32_t(road);
  fix.label = "Ease road " + std::to_string(road) +
              (other ? " into road " + std::to_string(other) : std::string(" into line"));
  return fix;
}

FixAction goreFix(uint32_t node, bool giveEdge) {
  FixAction fix;
  fix.kind = 23;
  fix.id = int32_t(node);
  fix.value = giveEdge ? 1.0f : 0.0f;
  fix.label = giveEdge ? "Give the road without one an edge there too, and fill the gore"
                       : "Fill the gore (and ease both roads into line)";
  return fix;
}

std::vector<uint32_t> splitBranches(const Network& network, const Node& node) {
  std::vector<uint32_t> branches;
  for (uint32_t road : network.roadsAtNode(node.id))
    if (road != node.trunk) branches.push_back(road);
  return branches;
}

std::string splitFlowText(const Network& network, const Node& node) {
  const std::vector<uint32_t> b = splitBranches(network, node);
  if (b.size() != 2) return {};
  const Road* trunk = network.findRoad(node.trunk);
  char text[96];
  // The trunk's b end at the node means it runs into the split. With trunk 5 and branches 6 and 7
  // the text is "Road 5 divides into roads 6 and 7".
  if (trunk && trunk->b == node.id)
    std::snprintf(text, sizeof text, "Road %u divides into roads %u and %u", node.trunk, b[0],
                  b[1]);
  else
    std::snprintf(text, sizeof text, "Roads %u and %u join into road %u", b[0], b[1], node.trunk);
  return text;
}

}  // namespace tarvane
