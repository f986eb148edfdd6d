/*
 * Finds places where road edges fail to line up and appends a finding with proposed fixes for
 * each. A plain node is checked when exactly two different roads meet there, a split when exactly
 * three do. joinStep and goreGap supply the measurements, one tolerance decides, and ease builds
 * the fix for a single road.
 */
#include "model/join_fit.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

// In metres, as the messages print it. It limits both edge steps and gore gaps, and a value equal
// to it still passes.
constexpr float kJoinTolerance = 0.05f;

FixAction ease(uint32_t node, uint32_t road, const std::string& label) {
  return makeFix(22, label, node, road);
}

}  // namespace

void checkJoins(const Network& network, std::vector<Finding>& findings) {
  for (const Node& node : network.nodes) {
    const std::vector<uint32_t> roads = network.roadsAtNode(node.id);
    if (!node.split) {
      // Equal ids mean one road holds both places, so there is no pair to compare.
      if (roads.size() != 2 || roads[0] == roads[1]) continue;
      const uint32_t a = roads[0], b = roads[1];
      // The step is measured for either road and the larger result counts, so one bad side is
      // enough to report.
      const float step = std::max(joinStep(network, node.id, b), joinStep(network, node.id, a));
      if (step <= kJoinTolerance) continue;
      Finding& f = addFinding(
          findings, 1, "join-out-of-line",
          formatText("%s and %s meet out of line at point %u: their lanes differ there (width, "
                     "position, or a lane only one has), so edges step by up to %.2f m.",
                     validation::roadLabel(a).c_str(), validation::roadLabel(b).c_str(), node.id,
                     double(step)),
          2, node.id, node.pos);
      const std::string sa = std::to_string(a), sb = std::to_string(b);
      f.fixes.push_back(ease(node.id, b, "Ease road " + sb + " into line with road " + sa));
      f.fixes.push_back(ease(node.id, a, "Ease road " + sa + " into line with road " + sb));
      continue;
    }
    if (roads.size() != 3) continue;
    for (uint32_t r : roads) {
      // The branches are reported against the trunk, so the trunk gets no finding of its own.
      if (r == node.trunk) continue;
      const float step = joinStep(network, node.id, r);
      if (step <= kJoinTolerance) continue;
      Finding& f = addFinding(
          findings, 1, "split-out-of-line",
          formatText("%s's lanes start out of line with road %u's at the split (their edges "
                     "step by up to %.2f m).",
                     validation::roadLabel(r).c_str(), node.trunk, double(step)),
          2, node.id, node.pos);
      f.fixes.push_back(ease(node.id, r, "Ease road " + std::to_string(r) + " into line"));
    }
    bool onlyOne = false;
    const float gap = goreGap(network, node.id, &onlyOne);
    if (gap <= kJoinTolerance) continue;
    Finding& f = addFinding(
        findings, 1, "gore-open",
        formatText("The gore at split %u is open: the edges facing it (sidewalk, shoulder...) "
                   "leave up to %.2f m of gap or overlap between the roads.",
                   node.id, double(gap)),
        2, node.id, node.pos);
    // This fix is listed first when goreGap has set onlyOne; the plain fill below is offered
    // either way.
    if (onlyOne)
      f.fixes.push_back(makeFix(23,
                                "Give the road without one an edge there too, and fill the gore",
                                node.id, 0, -1, 1.0f));
    f.fixes.push_back(makeFix(
        23, "Fill the gore with the edges facing it (both roads eased into line first)", node.id));
  }
}

}  // namespace tarvane
