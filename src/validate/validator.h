#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag/text_format.h"
#include "model/finding.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Node;
struct LaneFlowIssue;

// Runs every check over the map; the cache must be current. Never fails.
ValidationReport validateMap(const Network& network, const GeoCache& cache, bool deep,
                             const std::string& simulator);

// With TARVANE_PROFILE set, prints the time since the previous mark under the label.
void profileMark(const char* label);

// The check families, each appending to the list.
void checkTraffic(const Network& network, const GeoCache& cache, std::vector<Finding>& findings);
void checkCrossings(const Network& network, const GeoCache& cache, std::vector<Finding>& findings);
// Runs the lane-width, bridge and dead-end checks too.
void checkGeometry(const Network& network, const GeoCache& cache, std::vector<Finding>& findings);
void checkObjects(const Network& network, const GeoCache& cache, std::vector<Finding>& findings);
void checkJoins(const Network& network, std::vector<Finding>& findings);
// Writes the map as OpenDRIVE to a private temporary file, reads it back and
// judges what a simulator would see (validate/odr_read_back.h).
void checkOpenDriveRoundTrip(const Network& network, const GeoCache& cache,
                             std::vector<Finding>& findings);

// One lane-flow issue as a finding with its fixes.
Finding laneFlowFinding(const Network& network, const GeoCache& cache, const Node& node,
                        const LaneFlowIssue& issue);
// Why a lane has no way out of a junction; may append the fix that mends it.
std::string explainNoSuccessor(const Network& network, const GeoCache& cache, const Node& node,
                               uint32_t road, int32_t lane, std::vector<FixAction>& fixes);

// Carries out one fix; true when the map changed (see the fix table). The
// windowless commands pass a pier spacing of 24 m.
bool applyFix(Network& network, GeoCache& cache, const FixAction& fix, float pierSpacing,
              uint32_t* createdNode = nullptr);

// What a run of one-click fixes did: the lines to show, in order ("fixed
// <code> <label>" and "<code>: no fix improves this"), and the count applied.
struct FixRun {
  std::vector<std::string> lines;
  int32_t fixed = 0;
};

// Applies one-click fixes to the map one at a time, validating after each:
// a fix is kept only when the findings afterwards are fewer (errors, then
// warnings, then notes), else the map and cache are put back. No fix is
// tried twice on the same item, and at most kMaxFixes are applied. The
// candidates are the findings with the code, or without one every error and
// warning. The cache must be current; it is kept current.
FixRun fixMap(Network& network, GeoCache& cache, const std::string& code,
              const std::string& simulator);

inline constexpr int32_t kMaxFixes = 200;
// Each trial validates the whole map: fixes that do not help are tried at
// most this often in one run.
inline constexpr int32_t kMaxFixTrials = 1000;

}  // namespace tarvane
