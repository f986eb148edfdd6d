/*
 * Supplies the preview run of the selected scenario and the boxes with which props block sight in
 * simulations. Each prop's shape becomes one turned box on the ground plane, or none when it is
 * too low or too thin. refreshPropObstacles keeps the list in the panel, and a PropOccluderScope
 * lends it to the simulation for the scope's lifetime. scenarioRun simulates inside such a scope
 * and caches the run.
 */
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/scenario_panel.h"
#include "files/scenario_json.h"
#include "geometry/prop_placement.h"

namespace tarvane {

namespace {

// Props lower than this never hide anyone; the band read reaches this high.
constexpr float kOccluderMinHeight = 1.5f;
constexpr float kOccluderEyeHeight = 2.5f;
constexpr float kOccluderMinHalf = 0.4f;
constexpr float kRunStep = 0.05f;

}  // namespace

bool propSightBox(const Prop& prop, const PropShapeLookup& shapes, SightOccluder& box) {
  PropModelShape shape;
  if (!shapes || !shapes(prop.model, shape)) return false;
  const mat4 m = propMatrix(prop);
  const float scaleX = glm::length(vec3(m[0]));
  const float scaleY = glm::length(vec3(m[1]));
  const float scaleZ = glm::length(vec3(m[2]));
  const float height = scaleY * (shape.boundsMax.y - shape.boundsMin.y);
  // Negated so that a NaN height is turned away too.
  if (!(height >= kOccluderMinHeight)) return false;
  // The band that reaches the eye height above the base: a tree's trunk,
  // not its crown.
  const int32_t band = std::clamp(int32_t(std::ceil(kOccluderEyeHeight / height * 8.0f)) - 1, 0, 7);
  // The height is cut into eight bands. For 10 m, 2.5 / 10 * 8 = 2 gives band 1; for 2 m the sum
  // gives 9, clamped to the top band 7.
  const vec2 lo = shape.footprintMin[band];
  const vec2 hi = shape.footprintMax[band];
  if (!(hi.x > lo.x) || !(hi.y > lo.y)) return false;
  const vec2 mid = 0.5f * (lo + hi);
  const vec4 centre = m * vec4(mid.x, 0.0f, mid.y, 1.0f);
  const vec2 axis(m[0].x, m[0].z);
  const float halfLength = 0.5f * (hi.x - lo.x) * scaleX;
  const float halfWidth = 0.5f * (hi.y - lo.y) * scaleZ;
  // One side long enough is sufficient: half sizes of 3 by 0.1 stay, 0.2 by 0.2 is dropped.
  if (halfLength < kOccluderMinHalf && halfWidth < kOccluderMinHalf) return false;
  box.centre = vec2(centre.x, centre.z);
  // Takes the scale out of the axis; the floor avoids a division by zero when the axis has no
  // length on the ground.
  box.axis = axis / std::max(glm::length(axis), 1e-6f);
  box.halfLength = halfLength;
  box.halfWidth = halfWidth;
  box.bottom = prop.pos.y;
  box.top = prop.pos.y + height;
  return true;
}

std::vector<SightOccluder> propSightBoxes(const Network& network, const PropShapeLookup& shapes) {
  std::vector<SightOccluder> boxes;
  SightOccluder box;
  for (const Prop& prop : network.props)
    if (propSightBox(prop, shapes, box)) boxes.push_back(box);
  return boxes;
}

// Brings the props' sight boxes up to date with the map.
void Editor::refreshPropObstacles() {
  ScenarioPanelState& p = scenarioPanel;
  const int64_t props = int64_t(network.props.size());
  // The prop count is compared as well, which catches props added or removed while the counter
  // stood still.
  if (p.occluderCounter == editCounter && p.occluderProps == props) return;
  p.occluderCounter = editCounter;
  p.occluderProps = props;
  p.propOccluders = propSightBoxes(network, propShapes);
}

PropOccluderScope::PropOccluderScope(Editor& editor) {
  editor.refreshPropObstacles();
  // Hands over the address of the panel's own list, so the editor must outlive the scope.
  setSightOccluders(&editor.scenarioPanel.propOccluders);
}

// Sets none rather than what was set before, so scopes must not be nested.
PropOccluderScope::~PropOccluderScope() { setSightOccluders(nullptr); }

// The preview run of the selected scenario, simulated only when the
// scenario or the map changed; none without a valid selection.
std::shared_ptr<const ScenarioRun> Editor::scenarioRun() {
  ScenarioPanelState& p = scenarioPanel;
  const int32_t index = p.selectedScenario;
  if (index < 0 || size_t(index) >= network.scenarios.size()) return nullptr;
  const Scenario& scenario = network.scenarios[size_t(index)];
  std::string text = scenarioToJsonText(scenario);
  // Comparing the JSON text catches changes to the scenario that leave the edit counter alone.
  if (p.cachedRun && text == p.cachedRunText && editCounter == p.cachedRunCounter)
    return p.cachedRun;
  std::shared_ptr<ScenarioRun> run;
  {
    PropOccluderScope occluders(*this);
    run = std::make_shared<ScenarioRun>(runScenario(network, geoCache, scenario, kRunStep));
  }
  // Callers still holding the previous run keep it alive through their own pointer.
  p.cachedRun = run;
  p.cachedRunText = std::move(text);
  p.cachedRunCounter = editCounter;
  return p.cachedRun;
}

}  // namespace tarvane
