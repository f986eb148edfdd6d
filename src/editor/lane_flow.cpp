// The map's lane-flow problems, kept as long as the map does not change, and
// what the conflicts list and the junction cards make of them.
#include <algorithm>

#include "editor/editor.h"
#include "editor/traffic.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr float kCardLift = 1.2f;       // metres above the problem
constexpr float kShowDistance = 90.0f;  // "Show" zooms in no farther out than this

}  // namespace

const std::vector<LaneFlowIssue>& Editor::laneFlowCache() {
  if (!flowStale) return traffic.flowIssues;
  traffic.flowIssues = laneFlowIssues(network, geoCache, 0);
  traffic.flowFindings.clear();
  traffic.flowFindings.reserve(traffic.flowIssues.size());
  for (const LaneFlowIssue& issue : traffic.flowIssues) {
    if (const Node* node = network.findNode(issue.node)) {
      traffic.flowFindings.push_back(laneFlowFinding(network, geoCache, *node, issue));
    } else {
      // The problem keeps its own text; without its node there is nothing to fix.
      Finding placeholder;
      placeholder.severity = 1;
      traffic.flowFindings.push_back(placeholder);
    }
  }
  flowStale = false;
  ++traffic.flowRebuilds;
  return traffic.flowIssues;
}

std::vector<MapMarker> flowMarkers(Editor& editor, uint32_t node) {
  const std::vector<LaneFlowIssue>& issues = editor.laneFlowCache();
  std::vector<MapMarker> markers;
  const Node* junction = editor.network.findNode(node);
  vec2 centre(0.0f);
  const bool centred = junction && editor.worldToScreen(junction->pos, centre);
  for (size_t i = 0; i < issues.size(); ++i) {
    const LaneFlowIssue& issue = issues[i];
    if (issue.node != node) continue;
    vec2 screen(0.0f);
    if (!editor.worldToScreen(issue.position + vec3(0.0f, kCardLift, 0.0f), screen)) continue;
    const Finding& finding = editor.traffic.flowFindings[i];
    MapMarker m;
    m.key = "flag" + std::to_string(i);
    m.screen = screen;
    m.severity = finding.severity == 0 ? 0 : 1;
    m.text = finding.message.empty() ? issue.message : finding.message;
    m.actions = finding.fixes;
    m.dir = centred ? screen - centre : vec2(0.0f);
    markers.push_back(std::move(m));
  }
  return markers;
}

void showFlowIssue(Editor& editor, size_t index) {
  const std::vector<LaneFlowIssue>& issues = editor.laneFlowCache();
  if (index >= issues.size()) return;
  editor.traffic.nodes = {issues[index].node};
  editor.traffic.roads.clear();
  editor.camera.target = issues[index].position;
  editor.camera.distance = std::min(editor.camera.distance, kShowDistance);
}

}  // namespace tarvane
