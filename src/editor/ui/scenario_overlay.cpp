// The selected scenario over the viewport: its actors as the run plays,
// their trails, the trigger rings and points, paths, signal lamps,
// background traffic and contacts.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "geometry/junction_topology.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/country.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

constexpr ImU32 kOverlayPlaceColour = IM_COL32(110, 230, 130, 255);
constexpr ImU32 kOverlayPassColour = IM_COL32(110, 220, 130, 230);
constexpr ImU32 kOverlayFailColour = IM_COL32(255, 90, 75, 230);
constexpr ImU32 kOverlayTrafficColour = IM_COL32(190, 190, 200, 170);
constexpr ImU32 kOverlayPathHint = IM_COL32(255, 255, 255, 230);
constexpr int32_t kOverlayRingSegments = 48;
constexpr float kOverlayPi = 3.14159265f;

ImU32 overlayDark(int alpha) { return IM_COL32(12, 12, 14, alpha); }
ImVec2 overlayIm(vec2 p) { return ImVec2(p.x, p.y); }
ImVec2 overlayOffset(vec2 p, float dx, float dy) { return ImVec2(p.x + dx, p.y + dy); }
vec3 liftedBy(vec3 p, float h) { return p + vec3(0.0f, h, 0.0f); }

// The lamp colour of a signal state.
ImU32 overlayLamp(int32_t state) {
  if (state == SignalGreen) return IM_COL32(90, 220, 110, 255);
  if (state == SignalRedAmber || state == SignalAmber) return IM_COL32(245, 195, 60, 255);
  return IM_COL32(235, 70, 60, 255);
}

// Draws the polygon of a plan rectangle along dir when every corner shows.
bool overlayPlanBox(const Editor& e, ImDrawList* list, vec3 centre, vec3 dir, float length,
                    float width, ImU32 fill, ImU32 outline) {
  vec3 f(dir.x, 0.0f, dir.z);
  const float l = glm::length(f);
  f = l > 1e-5f ? f / l : vec3(0.0f, 0.0f, -1.0f);
  const vec3 side(-f.z, 0.0f, f.x);
  const vec3 corners[4] = {centre + f * (length * 0.5f) + side * (width * 0.5f),
                           centre + f * (length * 0.5f) - side * (width * 0.5f),
                           centre - f * (length * 0.5f) - side * (width * 0.5f),
                           centre - f * (length * 0.5f) + side * (width * 0.5f)};
  ImVec2 px[4];
  for (int i = 0; i < 4; ++i) {
    vec2 p;
    if (!e.worldToScreen(corners[i], p)) return false;
    px[i] = overlayIm(p);
  }
  list->AddQuadFilled(px[0], px[1], px[2], px[3], fill);
  if (outline != 0) list->AddPolyline(px, 4, outline, ImDrawFlags_Closed, 1.5f);
  return true;
}

}  // namespace

void Editor::drawScenarioOverlay(ImDrawList* list) {
  const ScenarioPanelState& p = scenarioPanel;
  const ScenarioToolState& t = scenarioTool;
  vec2 px, px2;

  if ((p.placeTemplate || p.pickArmed) && hover.kind == ItemLane &&
      worldToScreen(liftedBy(hover.point, 0.3f), px)) {
    list->AddCircle(overlayIm(px), 10.0f, kOverlayPlaceColour, 0, 2.5f);
    list->AddText(overlayOffset(px, 14.0f, -8.0f), kOverlayPlaceColour,
                  p.placeTemplate ? "Ego starts here" : "This point");
  }

  const Scenario* scenario = selectedScenario();
  if (!scenario) return;
  const std::shared_ptr<const ScenarioRun> runPtr = scenarioRun();
  if (!runPtr || runPtr->frames.empty()) return;
  const ScenarioRun& run = *runPtr;
  const bool live = p.timelineTime > 0.01f;
  const size_t frame = size_t(run.frameAt(p.timelineTime));
  const int32_t actorCount = int32_t(scenario->actors.size());
  auto hovered = [&](int32_t kind, int32_t actor, int32_t index, int32_t sub) {
    if (t.hoveredHandle < 0 || size_t(t.hoveredHandle) >= t.handles.size()) return false;
    const ScenarioHandle& h = t.handles[size_t(t.hoveredHandle)];
    return h.kind == kind && h.actor == actor && h.index == index && h.sub == sub;
  };
  auto actorName = [&](int32_t a) {
    return a >= 0 && a < actorCount ? scenario->actors[size_t(a)].name : std::string("?");
  };

  // Trails.
  std::vector<ImVec2> points;
  for (int32_t a = 0; a < actorCount; ++a) {
    points.clear();
    for (const std::vector<ActorPose>& f : run.frames) {
      if (size_t(a) >= f.size() || !f[size_t(a)].active) continue;
      if (worldToScreen(liftedBy(f[size_t(a)].position, 0.15f), px))
        points.push_back(overlayIm(px));
    }
    if (points.size() >= 2)
      list->AddPolyline(points.data(), int(points.size()), scenario->actors[size_t(a)].colour(60),
                        ImDrawFlags_None, 2.0f);
  }

  // Events.
  for (int32_t e = 0; e < int32_t(scenario->events.size()); ++e) {
    const ScenarioEvent& event = scenario->events[size_t(e)];
    const ActorPose* own = startPose(run, event.actor);
    if (!own || event.actor >= actorCount) continue;
    const ScenarioActor& actor = scenario->actors[size_t(event.actor)];
    const ImU32 colour = actor.colour(e == p.selectedEvent ? 255 : 170);
    for (int32_t c = 0; c < int32_t(event.when.size()); ++c) {
      const ScenarioCondition& cond = event.when[size_t(c)];
      if (cond.kind == kTriggerCloserThan) {
        const int32_t subject = conditionSubject(event, cond);
        const ActorPose* pose = startPose(run, subject);
        if (!pose) continue;
        const bool hot = hovered(kHandleRing, subject, e, c);
        const vec3 centre = liftedBy(pose->position, 0.2f);
        for (int32_t k = 0; k + 1 <= kOverlayRingSegments; k += 2) {
          const float a0 = float(k) * 2.0f * kOverlayPi / float(kOverlayRingSegments);
          const float a1 = float(k + 1) * 2.0f * kOverlayPi / float(kOverlayRingSegments);
          if (worldToScreen(centre + vec3(std::cos(a0), 0.0f, std::sin(a0)) * cond.value, px) &&
              worldToScreen(centre + vec3(std::cos(a1), 0.0f, std::sin(a1)) * cond.value, px2))
            list->AddLine(overlayIm(px), overlayIm(px2), colour, hot ? 3.0f : 1.5f);
        }
        if (!worldToScreen(centre + vec3(cond.value, 0.0f, 0.0f), px)) continue;
        list->AddCircleFilled(overlayIm(px), hot ? 7.0f : 5.0f, colour);
        char text[256];
        std::snprintf(text, sizeof text, "%s: when %s is within %.0f m: %s", actor.name.c_str(),
                      actorName(cond.other).c_str(), double(cond.value),
                      actionKindName(event.action));
        list->AddText(overlayOffset(px, 10.0f, -6.0f), colour, text);
      } else if (cond.kind == kTriggerReachesPoint) {
        vec3 at;
        if (cond.at.road == 0 || !lanePositionToWorld(network, geoCache, cond.at, at) ||
            !worldToScreen(liftedBy(at, 0.3f), px))
          continue;
        list->AddCircle(overlayIm(px), hovered(kHandlePoint, -1, e, c) ? 9.0f : 7.0f, colour, 0,
                        2.0f);
        list->AddLine(overlayOffset(px, -5.0f, 0.0f), overlayOffset(px, 5.0f, 0.0f), colour, 1.5f);
        list->AddLine(overlayOffset(px, 0.0f, -5.0f), overlayOffset(px, 0.0f, 5.0f), colour, 1.5f);
        list->AddText(overlayOffset(px, 10.0f, -6.0f), colour, (actor.name + " reaches").c_str());
      }
    }
    vec2 from;
    const bool fromShown = worldToScreen(liftedBy(own->position, 0.3f), from);
    if (event.action == kActionArriveInSync) {
      vec3 at;
      if (event.syncAt.road != 0 && lanePositionToWorld(network, geoCache, event.syncAt, at) &&
          worldToScreen(liftedBy(at, 0.3f), px)) {
        list->AddCircleFilled(overlayIm(px), hovered(kHandleSyncPoint, -1, e, -1) ? 8.0f : 6.0f,
                              colour);
        if (fromShown) list->AddLine(overlayIm(from), overlayIm(px), actor.colour(110), 1.5f);
        list->AddText(overlayOffset(px, 10.0f, -6.0f), colour,
                      (actor.name + " meets here").c_str());
      }
      const ActorPose* master = startPose(run, event.other);
      if (event.other >= 0 && event.other < actorCount && event.masterAt.road != 0 &&
          lanePositionToWorld(network, geoCache, event.masterAt, at) &&
          worldToScreen(liftedBy(at, 0.3f), px)) {
        const ScenarioActor& m = scenario->actors[size_t(event.other)];
        list->AddCircle(overlayIm(px), hovered(kHandleMasterPoint, -1, e, -1) ? 9.0f : 7.0f,
                        m.colour(220), 0, 2.0f);
        if (master && worldToScreen(liftedBy(master->position, 0.3f), px2))
          list->AddLine(overlayIm(px2), overlayIm(px), m.colour(110), 1.5f);
        list->AddText(overlayOffset(px, 10.0f, 8.0f), m.colour(220),
                      ("as " + m.name + " gets here").c_str());
      }
    }
    if (event.action == kActionFollowPath && !event.path.empty()) {
      points.clear();
      if (fromShown) points.push_back(overlayIm(from));
      for (const vec3& q : event.path)
        if (worldToScreen(liftedBy(q, 0.3f), px)) points.push_back(overlayIm(px));
      if (points.size() >= 2)
        list->AddPolyline(points.data(), int(points.size()), colour, ImDrawFlags_None, 2.0f);
      for (int32_t i = 0; i < int32_t(event.path.size()); ++i)
        if (worldToScreen(liftedBy(event.path[size_t(i)], 0.3f), px))
          list->AddCircleFilled(overlayIm(px), hovered(kHandlePathPoint, -1, e, i) ? 7.0f : 5.0f,
                                colour);
    }
    if (event.action == kActionChangeLane && fromShown) {
      const Road* road = network.findRoad(actor.road);
      const RoadGeo* geo = geoCache.findRoad(actor.road);
      if (!road || !geo || !namesLane(event.lane, int32_t(road->profile.lanes.size()))) continue;
      const bool against = namesLane(actor.lane, int32_t(road->profile.lanes.size())) &&
                           road->profile.lanes[size_t(actor.lane)].dir < 0;
      const float s = std::clamp(actor.s + (against ? -25.0f : 25.0f), 0.0f, geo->curve.length);
      vec3 target;
      if (!lanePositionToWorld(network, geoCache, LanePos{actor.road, event.lane, s, 0.0f},
                               target) ||
          !worldToScreen(liftedBy(target, 0.3f), px))
        continue;
      const float mid = (from.x + px.x) * 0.5f;
      list->AddBezierCubic(overlayIm(from), ImVec2(mid, from.y), ImVec2(mid, px.y), overlayIm(px),
                           colour, 2.0f);
      list->AddCircleFilled(overlayIm(px), 4.0f, colour);
    }
  }

  // Criteria points.
  for (int32_t c = 0; c < int32_t(scenario->criteria.size()); ++c) {
    const ScenarioCriterion& crit = scenario->criteria[size_t(c)];
    if (crit.kind != kCriterionStopsBefore && crit.kind != kCriterionReaches) continue;
    vec3 at;
    if (crit.at.road == 0 || !lanePositionToWorld(network, geoCache, crit.at, at) ||
        !worldToScreen(liftedBy(at, 0.3f), px))
      continue;
    const bool passed = size_t(c) < run.results.size() && run.results[size_t(c)].passed;
    const ImU32 colour = passed ? kOverlayPassColour : kOverlayFailColour;
    list->AddRect(overlayOffset(px, -7.0f, -7.0f), overlayOffset(px, 7.0f, 7.0f), colour, 2.0f, 0,
                  hovered(kHandleCriterion, -1, c, -1) ? 3.0f : 2.0f);
    list->AddText(overlayOffset(px, 10.0f, -6.0f), colour,
                  crit.kind == kCriterionStopsBefore ? "stop before" : "reach");
  }

  // Signal lamps.
  for (size_t n = 0; n < run.signalNodes.size(); ++n) {
    const int32_t step = frame < run.signalSteps.size() && n < run.signalSteps[frame].size()
                             ? run.signalSteps[frame][n]
                             : -1;
    if (step < 0) continue;
    const std::vector<SignalPlanStep> plan =
        junctionSignalPlan(network, geoCache, run.signalNodes[n]);
    if (size_t(step) >= plan.size()) continue;
    for (const JunctionArm& arm : junctionArms(network, geoCache, run.signalNodes[n])) {
      for (const auto& [road, state] : plan[size_t(step)].states) {
        if (road != arm.road) continue;
        if (!worldToScreen(liftedBy(arm.position - arm.heading * 2.0f, 3.0f), px)) continue;
        list->AddCircleFilled(overlayIm(px), 5.0f, overlayLamp(state));
        list->AddCircle(overlayIm(px), 5.0f, overlayDark(220), 0, 1.5f);
      }
    }
  }

  // Background traffic while the run plays.
  if (live && frame < run.trafficFrames.size())
    for (const ActorPose& pose : run.trafficFrames[frame])
      if (pose.active)
        overlayPlanBox(*this, list, liftedBy(pose.position, 0.4f), pose.direction, 4.6f, 1.9f,
                       kOverlayTrafficColour, 0);

  // Actors: the start pose as a ghost while playing, then the pose now.
  for (int32_t a = 0; a < actorCount; ++a) {
    const ActorPose* start = startPose(run, a);
    if (!start) continue;
    const ScenarioActor& actor = scenario->actors[size_t(a)];
    const ActorPose now = run.poseAt(a, p.timelineTime);
    const int32_t alpha = hovered(kHandleActor, a, -1, -1) ? 255 : (now.visible ? 230 : 60);
    for (int pass = live ? 0 : 1; pass < 2; ++pass) {
      const ActorPose& pose = pass == 0 ? *start : now;
      if (pass == 1 && !pose.active) continue;
      const ImU32 colour = actor.colour(pass == 0 ? 70 : alpha);
      const vec3 at = liftedBy(pose.position, 0.4f);
      if (actor.kind == 5 || actor.kind == 7) {
        if (actor.kind == 5) {
          if (!worldToScreen(liftedBy(at, 0.5f), px)) continue;
          list->AddCircleFilled(overlayIm(px), 6.0f, colour);
        } else {
          if (!worldToScreen(at, px)) continue;
          list->AddTriangleFilled(overlayOffset(px, -6.0f, 5.0f), overlayOffset(px, 6.0f, 5.0f),
                                  overlayOffset(px, 0.0f, -7.0f), colour);
        }
        list->AddCircle(overlayIm(px), 6.0f, overlayDark(220), 0, 1.5f);
      } else {
        const ActorKind& kind = actor.kindInfo();
        if (!overlayPlanBox(*this, list, at, pose.direction, kind.length, kind.width, colour,
                            overlayDark(230)))
          continue;
        vec3 f(pose.direction.x, 0.0f, pose.direction.z);
        const float l = glm::length(f);
        f = l > 1e-5f ? f / l : vec3(0.0f, 0.0f, -1.0f);
        if (worldToScreen(at, px) && worldToScreen(at + f * (kind.length * 0.5f + 1.5f), px2))
          list->AddLine(overlayIm(px), overlayIm(px2), overlayDark(255), 2.0f);
      }
      if (pass == 0) continue;
      if (!worldToScreen(liftedBy(pose.position, 2.0f), px)) continue;
      char text[200];
      std::snprintf(text, sizeof text, withSpeedUnit("%s  %.0f km/h%s").c_str(), actor.name.c_str(),
                    double(msToDisplay(live ? pose.speed : actor.speed)),
                    actor.control == 1 ? "  (driven from outside)" : "");
      const ImVec2 size = ImGui::CalcTextSize(text);
      const ImVec2 corner(px.x - size.x * 0.5f, px.y - size.y);
      list->AddRectFilled(ImVec2(corner.x - 5.0f, corner.y - 6.0f),
                          ImVec2(corner.x + size.x + 5.0f, px.y), overlayDark(200), 4.0f);
      list->AddText(corner, actor.colour(255), text);
    }
  }

  // Contacts.
  for (const SimContact& c : run.contacts) {
    if (!worldToScreen(liftedBy(c.point, 0.6f), px)) continue;
    const ImU32 colour = IM_COL32(255, 70, 60, p.timelineTime >= c.time ? 255 : 120);
    list->AddLine(overlayOffset(px, -7.0f, -7.0f), overlayOffset(px, 7.0f, 7.0f), colour, 3.0f);
    list->AddLine(overlayOffset(px, -7.0f, 7.0f), overlayOffset(px, 7.0f, -7.0f), colour, 3.0f);
  }

  if (p.pathDrawEvent >= 0)
    list->AddText(ImVec2(mousePos.x + 14.0f, mousePos.y + 8.0f), kOverlayPathHint,
                  "click to add a path point (Enter ends)");
}

}  // namespace tarvane
